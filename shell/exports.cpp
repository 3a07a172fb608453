// The plug-in's exports. Each one catches everything: no exception may reach
// the host.
#include <string_view>

#include "frame.h"
#include "host.h"
#include "plugin.h"
#include "state.h"

namespace shell {

namespace {

template <class Fn>
void Store(Fn& slot, void* service) {
  slot = reinterpret_cast<Fn>(service);
}

// Puts a looked-up service into the slot of its name.
void StoreNamed(std::string_view name, void* service) {
  ModuleState& m = gModule;
  if (name == "ShowMsg") Store(m.ShowMsg, service);
  else if (name == "HTTPHead") Store(m.HTTPHead, service);
  else if (name == "GetHeaders") Store(m.GetHeaders, service);
  else if (name == "SimpleOptions") Store(m.SimpleOptions, service);
  else if (name == "RelocationMode") Store(m.RelocationMode, service);
  else if (name == "WaitTime") Store(m.WaitTime, service);
  else if (name == "SetCookie") Store(m.SetCookie, service);
}

}  // namespace

void Bind(HostGetFn get, HostPostFn post, HostLogFn log, HostGetProcFn get_proc,
          HostSaveFileFn save_file, HostReplyFn reply, uint32_t debug_flag, const char* dir) {
  ModuleState& m = gModule;
  m.HostGet = get;
  m.HostPost = post;
  m.HostLog = log;
  m.HostSaveFile = save_file;
  m.HostReply = reply;
  m.HostGetProc = get_proc;
  for (const char* const* name = kPlugin.lookups; *name; ++name)
    StoreNamed(*name, m.HostGetProc ? m.HostGetProc(*name) : nullptr);
  m.DebugMode = (debug_flag & 0xFFu) == 1;  // only the low byte of the slot counts
  m.PluginDir = dir ? dir : "";
  Reply(kPlugin.registration);  // last: every slot is filled when the host hears of us
}

}  // namespace shell

PLG_EXPORT void PLG_CALL PlgInit(HostGetFn get, HostPostFn post, HostLogFn log,
                                 HostGetProcFn get_proc, HostSaveFileFn save_file,
                                 HostReplyFn reply, uint32_t debug_flag, const char* dir) {
  try {
    shell::Bind(get, post, log, get_proc, save_file, reply, debug_flag, dir);
  } catch (...) {
  }
}

PLG_EXPORT void PLG_CALL PlgDestroy() {
  shell::gModule.HostGet = nullptr;
  shell::gModule.HostPost = nullptr;
}

PLG_EXPORT void PLG_CALL PlgGetAbout() {
  try {
    shell::ShowMessage(shell::kPlugin.about);
  } catch (...) {
  }
}

PLG_EXPORT void PLG_CALL PlgGetDirectLink(const char* link) {
  try {
    shell::RunRequest(link);
  } catch (...) {
  }
}

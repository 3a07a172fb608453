// The plug-in's exports. Each one catches everything: no exception may reach
// the host.
#include <string_view>

#include "frame.h"
#include "host.h"
#include "plugin.h"
#include "state.h"

namespace shell {

namespace {

// Puts a looked-up service into the slot of its name.
void StoreNamed(std::string_view name, void* service) {
#define PLG_STORE(slot) \
  if (name == #slot) gModule.slot = reinterpret_cast<slot##Fn>(service);
  PLG_NAMED_SERVICES(PLG_STORE)
#undef PLG_STORE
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

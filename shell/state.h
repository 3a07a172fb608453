// All module-wide state of one plug-in. Each .plg links its own copy; nothing
// else in a plug-in outlives a call. Not guarded: the host makes one call at
// a time into a plug-in.
#pragma once

#include <string>

#include "plugin_api.h"

namespace shell {

struct ModuleState {
  // Handed to PlgInit. PlgDestroy drops the two transfer services.
  HostGetFn HostGet = nullptr;
  HostPostFn HostPost = nullptr;
  HostLogFn HostLog = nullptr;
  HostGetProcFn HostGetProc = nullptr;
  HostSaveFileFn HostSaveFile = nullptr;
  HostReplyFn HostReply = nullptr;

  // Looked up by name at PlgInit; null when the host does not know the name.
  ShowMsgFn ShowMsg = nullptr;
  HTTPHeadFn HTTPHead = nullptr;
  GetHeadersFn GetHeaders = nullptr;
  SimpleOptionsFn SimpleOptions = nullptr;
  RelocationModeFn RelocationMode = nullptr;
  WaitTimeFn WaitTime = nullptr;
  SetCookieFn SetCookie = nullptr;

  bool DebugMode = false;
  std::string PluginDir;   // prefix of every file path, trailing separator included
  std::string PageBuffer;  // what PageSink received last
};

extern ModuleState gModule;

}  // namespace shell

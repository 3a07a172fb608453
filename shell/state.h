// All module-wide state of one plug-in. Each .plg links its own copy; nothing
// else in a plug-in outlives a call. Not guarded: the host makes one call at
// a time into a plug-in.
#pragma once

#include <string>

#include "service_list.h"

namespace shell {

// Members bear the names the host interface gives them.
struct ModuleState {
#define PLG_SLOT(name) name##Fn name = nullptr;
  // Handed to PlgInit. PlgDestroy drops the two transfer services.
  PLG_INIT_SERVICES(PLG_SLOT)
  // Looked up by name at PlgInit; null when the host does not know the name.
  PLG_NAMED_SERVICES(PLG_SLOT)
#undef PLG_SLOT

  bool DebugMode = false;
  std::string PluginDir;   // prefix of every file path, trailing separator included
  std::string PageBuffer;  // what PageSink received last
};

extern ModuleState gModule;

}  // namespace shell

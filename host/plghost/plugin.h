// One loaded plug-in: its library, its exports, what it registered, and its
// page session. The services read the calling plug-in's name and session
// from here; loading, binding and unloading are the registry's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin_api.h"
#include "session.h"

namespace plghost {

class RunContext;

struct Plugin {
  std::string name;  // the file name without ".plg"
  std::string path;
  void* handle = nullptr;
  PlgInitFn init = nullptr;
  PlgVoidFn destroy = nullptr;
  PlgVoidFn about = nullptr;
  PlgVoidFn options = nullptr;  // null: no options dialog
  PlgGetDirectLinkFn get_direct_link = nullptr;

  std::string registration;        // as handed over at PlgInit
  std::vector<std::string> names;  // host names (and paths) it serves
  std::string folder;              // the plug-in folder, ending with "/"
  // Its page transfers; its downloads share the cookies.
  std::unique_ptr<Session> session;
  RunContext* run = nullptr;  // the run that bound it

  // The account file, by the convention: "DravikP" keeps "DravikL.txt".
  std::string AccountFile() const;
  // The same with the folder's absolute path: its name in the state file.
  std::string StateKey() const;
  std::string absolute_folder;  // ending with "/"

  // Calls PlgDestroy inside the run's context and unloads the library
  // (registry.cpp, which binds it too).
  ~Plugin();
};

}  // namespace plghost

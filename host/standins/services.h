// The stand-in services, one a plug-in of plugins/list.h. Each mounts its
// pages on its own server; the accounts, GOLD numbers and file ids they know
// are listed in host/README.md.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "site.h"

namespace standins {

// What a stand-in's own file defines, as `extern const Standin <Plugin>`
// (standins::DravikP in dravik.cpp): a listed plug-in without one fails the
// link with its name.
struct Standin {
  const char* plugin;  // the plug-in that serves it, "DravikP"
  // The host names that reach it, the main one first.
  std::vector<std::string> (*hosts)(const Site& site);
  void (*mount)(httplib::Server& server, Site& site);
  // The path of its links before the file id ("/file/"), and the demo
  // accounts it accepts, blank-separated, the first the demo's.
  const char* link_path;
  const char* accounts;
};

struct Service {
  const char* plugin;
  std::vector<std::string> hosts;
  void (*mount)(httplib::Server& server, Site& site);
  const char* link_path;
  const char* accounts;
};

// In the order of plugins/list.h.
std::vector<Service> AllServices(const Site& site);

// The login:password pairs that the services with logins accept.
bool KnownAccount(const std::string& login, const std::string& password);

}  // namespace standins

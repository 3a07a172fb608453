// The six stand-in services. Each mounts its pages on its own server; the
// accounts, GOLD numbers and file ids they know are listed in host/README.md.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "site.h"

namespace standins {

struct Service {
  const char* plugin;              // the plug-in that serves it, "DravikP"
  std::vector<std::string> hosts;  // host names that reach it
  void (*mount)(httplib::Server& server, Site& site);
};

// In the order of the plug-ins: DravikP, QuillaxP, BrondelP, MarzetP,
// CorvathP, PellitonP. PellitonP's numbered download servers "dlN." are
// added by the caller, one per load figure.
std::vector<Service> AllServices();

void MountDravik(httplib::Server& server, Site& site);
void MountQuillax(httplib::Server& server, Site& site);
void MountBrondel(httplib::Server& server, Site& site);
void MountMarzet(httplib::Server& server, Site& site);
void MountCorvath(httplib::Server& server, Site& site);
void MountPelliton(httplib::Server& server, Site& site);

// The login:password pairs that the services with logins accept.
bool KnownAccount(const std::string& login, const std::string& password);

}  // namespace standins

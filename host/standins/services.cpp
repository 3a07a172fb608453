/*
 * Expands the plug-in list's X-macro into one Standin reference per plug-in, copies each into a
 * Service, and checks the two logins shared by the name-based services.
 */
#include "services.h"

#include "list.h"

namespace standins {

// Each defined in the stand-in's own file.
#define PLG_DECLARE_STANDIN(name, dialog) extern const Standin name;
PLG_PLUGINS(PLG_DECLARE_STANDIN)
#undef PLG_DECLARE_STANDIN

std::vector<Service> AllServices(const Site& site) {
#define PLG_STANDIN_ENTRY(name, dialog) &name,
  const Standin* const all[] = {PLG_PLUGINS(PLG_STANDIN_ENTRY)};
#undef PLG_STANDIN_ENTRY
  std::vector<Service> services;
  for (const Standin* s : all) services.push_back({s->plugin, s->hosts(site), s->mount, s->link_path, s->accounts});
  return services;
}

bool KnownAccount(const std::string& login, const std::string& password) {
  return (login == "demo" && password == "demo-pass") || (login == "alice" && password == "wonderland");
}

}  // namespace standins

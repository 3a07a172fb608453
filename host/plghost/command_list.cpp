// plghost list: each plug-in's name, version, host names and about text.
#include "commands.h"
#include "output.h"

namespace plghost {

int List(const HostOptions& options) {
  Loaded loaded(options);
  if (loaded.failed) return Code(Exit::Usage);
  for (const auto& p : loaded.plugins) {
    const std::string about = AboutText(*p);
    std::string version = "?";
    const size_t at = about.find("\nVersion ");
    if (at != std::string::npos) version = about.substr(at + 9, about.find('\n', at + 1) - at - 9);
    std::string hosts;
    for (const std::string& n : p->names) hosts += (hosts.empty() ? "" : ", ") + n;
    if (!Print(p->name + " " + version + "  " + hosts + (p->options ? "" : "  (no options dialog)")))
      return StdoutFailed();
    size_t start = 0;
    while (start <= about.size() && !about.empty()) {
      const size_t lf = about.find('\n', start);
      if (!Print("    " + about.substr(start, lf - start))) return StdoutFailed();
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  return Code(Exit::Ok);
}

}  // namespace plghost

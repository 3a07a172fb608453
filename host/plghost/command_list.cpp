// plghost list: each plug-in's name, version, host names and about text.
#include "commands.h"
#include "output.h"

namespace plghost {

// Reads the version from the about text: what follows the first "\nVersion " up to the next
// newline, or "?" when there is none. For example, "X\nVersion 1.2\nmore" gives "1.2". dialog is
// true when the plug-in has options.
PluginInfo InfoOf(Plugin& plugin) {
  PluginInfo info;
  info.name = plugin.name;
  info.about = AboutText(plugin);
  info.version = "?";
  const size_t at = info.about.find("\nVersion ");
  // Adding 9 skips the nine characters of "\nVersion ". When no newline follows, find gives npos
  // and substr takes the rest of the text.
  if (at != std::string::npos) info.version = info.about.substr(at + 9, info.about.find('\n', at + 1) - at - 9);
  info.hosts = plugin.names;
  info.dialog = plugin.options != nullptr;
  return info;
}

int List(const HostOptions& options) {
  Loaded loaded(options);
  if (loaded.failed) return Code(Exit::Usage);
  for (const auto& p : loaded.plugins) {
    const PluginInfo info = InfoOf(*p);
    std::string hosts;
    for (const std::string& n : info.hosts) hosts += (hosts.empty() ? "" : ", ") + n;
    if (!Print(info.name + " " + info.version + "  " + hosts + (info.dialog ? "" : "  (no options dialog)")))
      return StdoutFailed();
    const std::string& about = info.about;
    size_t start = 0;
    // An empty about text prints nothing. A trailing newline still prints one blank indented line,
    // because start may equal size: "a\n" prints "    a" and then "    ".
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

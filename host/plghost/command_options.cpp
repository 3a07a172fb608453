// plghost options: a plug-in's options dialog in the terminal.
#include <unistd.h>

#include <iostream>

#include "commands.h"
#include "output.h"

namespace plghost {

// Runs the named plug-in's options dialog, reading stdin and writing to stderr. The last argument
// tells the dialog whether stdin is a terminal. Exits Ok when saved, Message when not saved, and
// Usage in every other case.
int Options(const HostOptions& options, const std::string& name) {
  Loaded loaded(options);
  if (loaded.failed) return Code(Exit::Usage);
  Plugin* plugin = FindPlugin(loaded.plugins, name);
  if (!plugin) {
    Error("no plug-in named " + name);
    return Code(Exit::Usage);
  }
  if (!plugin->options) {
    Error(plugin->name + " has no options dialog; edit its account file by hand");
    return Code(Exit::Usage);
  }
  switch (RunOptions(*plugin, std::cin, std::cerr, isatty(STDIN_FILENO) != 0)) {
    case OptionsResult::Saved:
      std::cerr << "saved\n";
      return Code(Exit::Ok);
    case OptionsResult::NotSaved:
      std::cerr << "not saved\n";
      return Code(Exit::Message);
    // A cancel falls through to the Usage exit below without a message of its own.
    case OptionsResult::Cancelled:  // the dialog's last line says so
      break;
  }
  return Code(Exit::Usage);
}

}  // namespace plghost

// The parts of plghost's command line that help a person along: the nearest
// command or option to a slip, the place of a bad item in the
// configuration file, and the plug-in folder taken when none is named.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plghost {

// The edit distance (insertions, deletions, substitutions) of two words.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to `word` when it is near enough to be a slip (at
// most three edits, and fewer than half the word's length); "" otherwise.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

// One item of a configuration file as CLI11 reads it: "name = value" lines,
// "[section]" headers, "#" and ";" comments.
struct ConfigItem {
  long line = 0;
  std::string section;  // "" at the top
  std::string name;  // "" for the header itself
  long section_line = 0;  // the line of its section's header (0 at the top)
};

// The items of the file (at most its first 64 KiB of lines are looked at:
// this only places an error CLI11 found). Empty when it cannot be read.
std::vector<ConfigItem> ReadConfigItems(const std::string& path);

// The plug-in folder when --plugins names none, in this order: the folder
// named in "plghost.plugins" beside the program (the build tree's own
// marker); $XDG_DATA_HOME/plghost/plugins (else
// ~/.local/share/plghost/plugins) when it exists; PREFIX/lib/plghost/plugins
// for a program in PREFIX/bin.
struct PluginFolderChoice {
  std::string path;
  std::string how;  // "the build tree's", "the user's", "the installed"
};
PluginFolderChoice DefaultPluginFolder();

}  // namespace plghost

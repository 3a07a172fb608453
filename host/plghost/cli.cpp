/*
 * Helps a person along: the nearest known word to a slip, a light scan of a configuration file
 * that places each item by line and section, and the plug-in folder used when none is named. The
 * folder search follows /proc/self/exe, a build marker and the XDG and HOME variables in turn.
 */
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace plghost {

namespace {

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running program, from /proc/self/exe; "" unknown.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string program(path, static_cast<size_t>(n));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// "PREFIX/bin" -> "PREFIX"; a folder of another name is its own prefix.
std::string PrefixOf(const std::string& folder) {
  // "/usr/local/bin" gives "/usr/local"; "/bin" itself gives "", so the installed folder becomes
  // "/lib/plghost/plugins".
  if (folder.size() >= 4 && folder.ends_with("/bin")) return folder.substr(0, folder.size() - 4);
  return folder;
}

}  // namespace

// Levenshtein distance with one row: `diagonal` carries the previous row's value at j - 1. It
// takes time proportional to both lengths and memory to b's.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  // Starting at 4 admits at most three edits, and the strict "<" keeps the first candidate among
  // ties. Example: "--jobz" is 1 edit from "--jobs" and 2 < 4 holds, so it is suggested; "--jbos"
  // is 2 edits and 4 < 4 fails.
  size_t best_distance = 4;
  // Dashes are no part of a slip: "--bogus" is not near "--jobs".
  const auto bare = [](std::string_view w) { return w.substr(std::min(w.find_first_not_of('-'), w.size())); };
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(bare(word), bare(c));
    if (d < best_distance && d * 2 < bare(word).size()) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

std::vector<ConfigItem> ReadConfigItems(const std::string& path) {
  std::vector<ConfigItem> items;
  std::ifstream in(path);
  std::string section;
  long section_line = 0;
  long number = 0;
  size_t bytes = 0;
  // Stops once 64 KiB have been consumed, counting a newline per line; a line begun before that is
  // read whole.
  for (std::string line; bytes < 64 * 1024 && std::getline(in, line);) {
    bytes += line.size() + 1;
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text[0] == '[') {
      // "[name]" and TOML's "[[name]]".
      const size_t end = text.find(']');
      section = Trim(std::string_view(text).substr(1, end == std::string::npos ? std::string::npos : end - 1));
      if (!section.empty() && section[0] == '[') section = Trim(std::string_view(section).substr(1));
      if (section == "default") section.clear();
      section_line = number;
      items.push_back({number, section, "", section_line});
      continue;
    }
    // The name runs to the first "=" or ":"; a line with neither is taken whole as a name.
    std::string name = Trim(std::string_view(text).substr(0, text.find_first_of("=:")));
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
      name = name.substr(1, name.size() - 2);
    items.push_back({number, section, name, section_line});
  }
  return items;
}

PluginFolderChoice DefaultPluginFolder() {
  const std::string program = ProgramFolder();
  if (!program.empty()) {
    // Written by the build beside its own plghost; never installed.
    std::ifstream marker(program + "/plghost.plugins");
    std::string named;
    if (marker && std::getline(marker, named) && !Trim(named).empty() && named.size() < 4096)
      return {Trim(named), "the build tree's"};
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Each variable is used only when it holds an absolute path.
  const std::string user = data && *data == '/'   ? std::string(data) + "/plghost/plugins"
                           : home && *home == '/' ? std::string(home) + "/.local/share/plghost/plugins"
                                                  : std::string();
  if (IsFolder(user)) return {user, "the user's"};
  if (!program.empty()) return {PrefixOf(program) + "/lib/plghost/plugins", "the installed"};
  // When nothing else applies, the user's path is returned even though it does not exist, or ""
  // when neither variable was usable.
  return {user, "the user's"};
}

}  // namespace plghost

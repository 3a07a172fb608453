// plghost: a command-line download manager host for the .plg plug-ins, over
// real HTTP. See host/README.md for the manual.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>

#include "download.h"
#include "registry.h"
#include "stats.h"

namespace {

using namespace plghost;

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every link resolved (download: the file is saved)\n"
    "  1  usage error: bad arguments, no plug-ins, a link no plug-in serves\n"
    "  2  a file not found or deleted\n"
    "  3  a message the user must act on (wrong login, bad account file, limits)\n"
    "  4  a plug-in gave no answer\n"
    "  5  a transfer failed (unreachable server, garbage reply, page over 16 MiB,\n"
    "     interrupted download: the partial file is kept and resumed next time)\n";

void Error(const std::string& line) { std::fprintf(stderr, "plghost: %s\n", line.c_str()); }

// "2M", "500K", "100000": bytes per second.
std::optional<int64_t> ParseRate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  std::string unit = text.substr(used);
  double factor = 1;
  if (unit == "k" || unit == "K") factor = 1024;
  else if (unit == "m" || unit == "M") factor = 1024.0 * 1024;
  else if (unit == "g" || unit == "G") factor = 1024.0 * 1024 * 1024;
  else if (!unit.empty()) return std::nullopt;
  if (value <= 0) return std::nullopt;
  return static_cast<int64_t>(value * factor);
}

bool ValidResolve(const std::string& entry) {
  // HOST:PORT:ADDR, the address possibly an IPv6 one in brackets.
  const size_t first = entry.find(':');
  if (first == 0 || first == std::string::npos) return false;
  const size_t second = entry.find(':', first + 1);
  if (second == std::string::npos || second == first + 1 || second + 1 >= entry.size()) return false;
  for (size_t i = first + 1; i < second; ++i)
    if (entry[i] < '0' || entry[i] > '9') return false;
  return true;
}

std::string WithScheme(const std::string& link) {
  return link.find("://") == std::string::npos ? "http://" + link : link;
}

// Reads links from a file ("-": standard input): one a line; blank lines and
// lines starting with "#" or ";" are skipped.
bool ReadBatch(const std::string& path, std::vector<std::string>& links) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path);
    if (!file) return false;
    in = &file;
  }
  std::string line;
  while (std::getline(*in, line)) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    line = line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
    if (line[0] == '#' || line[0] == ';') continue;
    links.push_back(line);
  }
  return true;
}

struct Loaded {
  Plugins plugins;
  int failure = 0;  // exit code when loading failed
};

void Load(const HostOptions& options, Loaded& loaded) {
  std::vector<std::string> warnings;
  const std::string error = LoadPlugins(options, loaded.plugins, warnings);
  for (const std::string& w : warnings) Error(w);
  if (!error.empty()) {
    Error(error);
    loaded.failure = 1;
  }
}

int Resolve(const HostOptions& options, const std::string& only_plugin,
            const std::vector<std::string>& links, bool urls_only) {
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  int status = 0;
  for (const std::string& raw : links) {
    const std::string link = WithScheme(raw);
    Plugin* plugin = PickPlugin(loaded.plugins, link, only_plugin);
    int code = 0;
    std::string line;
    if (!plugin) {
      code = 1;
      line = only_plugin.empty() ? "no plug-in serves this link" : "no plug-in named " + only_plugin;
    } else {
      const Outcome outcome = ResolveLink(*plugin, link);
      code = ExitCodeOf(outcome.verdict);
      line = Describe(outcome);
    }
    if (code == 0) {
      std::printf("%s\n", line.c_str());
    } else if (urls_only) {
      Error(raw + ": " + line);
    } else {
      std::printf("%s: %s\n", raw.c_str(), line.c_str());
    }
    std::fflush(stdout);
    if (status == 0) status = code;
    stats::CountLink(code == 0);
  }
  return status;
}

int Download(const HostOptions& options, const std::string& only_plugin, const std::string& raw,
             std::string output, bool force_progress) {
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  const std::string link = WithScheme(raw);
  Plugin* plugin = PickPlugin(loaded.plugins, link, only_plugin);
  if (!plugin) {
    Error(raw + ": " + (only_plugin.empty() ? "no plug-in serves this link" : "no plug-in named " + only_plugin));
    return 1;
  }
  const Outcome outcome = ResolveLink(*plugin, link);
  stats::CountLink(outcome.verdict == Verdict::Link);
  if (outcome.verdict != Verdict::Link) {
    Error(raw + ": " + Describe(outcome));
    return ExitCodeOf(outcome.verdict);
  }
  if (options.verbose || options.debug) Error("direct link: " + outcome.text);
  if (output.empty()) output = FileNameOf(outcome.text);
  const bool progress = force_progress || isatty(STDERR_FILENO);
  const DownloadOutcome saved = DownloadFile(*plugin->session, outcome.text, output, progress);
  if (!saved.error.empty()) {
    Error("transfer failed: " + saved.error);
    return 5;
  }
  std::printf("%s\n", saved.path.c_str());
  return 0;
}

int List(const HostOptions& options) {
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  for (const auto& p : loaded.plugins) {
    const std::string about = AboutText(*p);
    std::string version = "?";
    const size_t at = about.find("\nVersion ");
    if (at != std::string::npos) version = about.substr(at + 9, about.find('\n', at + 1) - at - 9);
    std::string hosts;
    for (const std::string& n : p->names) hosts += (hosts.empty() ? "" : ", ") + n;
    std::printf("%s %s  %s%s\n", p->name.c_str(), version.c_str(), hosts.c_str(),
                p->options ? "" : "  (no options dialog)");
    size_t start = 0;
    while (start <= about.size() && !about.empty()) {
      const size_t lf = about.find('\n', start);
      std::printf("    %s\n", about.substr(start, lf - start).c_str());
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  return 0;
}

int Options(const HostOptions& options, const std::string& name) {
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  Plugin* plugin = FindPlugin(loaded.plugins, name);
  if (!plugin) {
    Error("no plug-in named " + name);
    return 1;
  }
  if (!plugin->options) {
    Error(plugin->name + " has no options dialog; edit its account file by hand");
    return 1;
  }
  if (RunOptions(*plugin, std::cin, std::cerr, isatty(STDIN_FILENO) != 0)) std::cerr << "saved\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  stats::Start();
  CLI::App app{"plghost: resolves file-hosting links with the .plg plug-ins, over real HTTP."};
  app.footer(kExitCodes);
  app.fallthrough();
  app.require_subcommand(1);

  HostOptions options;
  options.plugins_dir = PLGHOST_DEFAULT_PLUGINS;
  std::string only_plugin;
  std::string rate;
  app.add_option("--plugins", options.plugins_dir, "Plug-in folder (account files and dumps live there)")
      ->capture_default_str();
  app.add_option("--plugin", only_plugin, "Use this plug-in for every link, whatever its host");
  app.add_option("--resolve", options.http.resolve,
                 "HOST:PORT:ADDR, as in curl: connect to ADDR for HOST:PORT (repeatable)");
  app.add_flag("-v,--verbose", options.verbose, "Plug-in logs and transfers on stderr");
  app.add_flag("--debug", options.debug, "Debug mode in the plug-ins: post logs, page dumps (implies -v)");
  app.add_flag("--no-wait", options.no_wait, "Skip the waits that plug-ins ask for");
  app.add_flag("--trace", options.http.trace, "libcurl's own trace on stderr");
  app.add_flag("--stats", stats::g_on,
               "At the end, on stderr: links resolved, wall and CPU time, the plug-ins' own CPU time, peak memory");

  CLI::App* resolve = app.add_subcommand("resolve", "Print the direct link (or the verdict) for each link");
  std::vector<std::string> links;
  bool urls_only = false;
  std::string batch;
  resolve->add_option("links", links, "Links to files' pages");
  resolve->add_flag("-g,--get-url", urls_only, "Print only direct links; verdicts go to stderr");
  resolve->add_option("-a,--batch", batch, "Read links from FILE, one a line (\"-\": standard input)");

  CLI::App* download = app.add_subcommand("download", "Resolve a link and download the file, resumable");
  std::string link, output;
  bool force_progress = false;
  download->add_option("link", link, "Link to a file's page")->required();
  download->add_option("-o,--output", output, "File to write (default: the direct link's file name)");
  download->add_option("--limit-rate", rate, "Download at most RATE bytes per second (K, M, G suffixes)");
  download->add_flag("--progress", force_progress, "Draw the progress bar also when stderr is not a terminal");

  app.add_subcommand("list", "Show each plug-in's name, version, host names and about text");

  CLI::App* options_cmd = app.add_subcommand("options", "Open a plug-in's options dialog in the terminal");
  std::string options_name;
  options_cmd->add_option("name", options_name, "Plug-in name, such as DravikP")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Error(std::string(e.what()) + " (see plghost --help)");
    return 1;
  }

  for (const std::string& entry : options.http.resolve) {
    if (!ValidResolve(entry)) {
      Error("--resolve wants HOST:PORT:ADDR, not \"" + entry + "\"");
      return 1;
    }
  }
  if (!rate.empty()) {
    const std::optional<int64_t> bytes = ParseRate(rate);
    if (!bytes) {
      Error("--limit-rate wants a rate such as 500K or 2M, not \"" + rate + "\"");
      return 1;
    }
    options.http.rate_limit = *bytes;
  }

  const stats::ReportAtEnd report;
  try {
    if (resolve->parsed()) {
      if (!batch.empty() && !ReadBatch(batch, links)) {
        Error("cannot read the batch file " + batch);
        return 1;
      }
      if (links.empty()) {
        Error("resolve: no links given (see plghost resolve --help)");
        return 1;
      }
      return Resolve(options, only_plugin, links, urls_only);
    }
    if (download->parsed()) return Download(options, only_plugin, link, output, force_progress);
    if (options_cmd->parsed()) return Options(options, options_name);
    return List(options);
  } catch (const std::exception& e) {
    Error(e.what());
    return 1;
  }
}

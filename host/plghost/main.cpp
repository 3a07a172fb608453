// plghost: a command-line download manager host for the .plg plug-ins, over
// real HTTP. See host/README.md for the manual.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

#include "arguments.h"
#include "disk.h"
#include "download.h"
#include "output.h"
#include "registry.h"
#include "stats.h"

namespace {

using namespace plghost;

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every link resolved (download: the file is saved, or was there and is kept)\n"
    "  1  usage error: bad arguments, no plug-ins, a link no plug-in serves, a target\n"
    "     that cannot be written; options: the dialog was cancelled\n"
    "  2  a file not found or deleted\n"
    "  3  a message the user must act on (wrong login, bad account file, limits);\n"
    "     options: the plug-in could not save\n"
    "  4  a plug-in gave no answer\n"
    "  5  a transfer failed (unreachable server, garbage reply, page over 16 MiB or\n"
    "     past its deadline, interrupted download: the partial file is kept and\n"
    "     resumed next time), the file could not be saved, or standard output could\n"
    "     not be written\n";

int StdoutFailed() {
  Error("cannot write to standard output: " + StdoutError());
  return 5;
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

// One link's fate: its exit code, the line for the user, and for a direct
// link the outcome and the plug-in that gave it.
struct LinkResult {
  int code = 1;
  std::string line;
  Outcome outcome;
  Plugin* plugin = nullptr;
};

LinkResult ResolveOne(const Plugins& plugins, const std::string& raw, const std::string& only_plugin) {
  LinkResult result;
  std::string why;
  const std::optional<LinkParts> link = ParseLink(raw, &why);
  if (!link) {
    result.line = "not a link (" + why + ")";
    return result;
  }
  result.plugin = PickPlugin(plugins, *link, only_plugin);
  if (!result.plugin) {
    result.line = only_plugin.empty() ? "no plug-in serves this link" : "no plug-in named " + only_plugin;
    return result;
  }
  result.outcome = ResolveLink(*result.plugin, *link);
  result.code = ExitCodeOf(result.outcome.verdict);
  result.line = Describe(result.outcome);
  return result;
}

int Resolve(const HostOptions& options, const std::string& only_plugin, const std::vector<std::string>& links,
            const std::string& batch_path, bool urls_only) {
  BatchReader batch;
  if (!batch_path.empty()) {
    const std::string error = batch.Open(batch_path);
    if (!error.empty()) {
      Error(error);
      return 1;
    }
  } else if (links.empty()) {
    Error("resolve: no links given (see plghost resolve --help)");
    return 1;
  }
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  int status = 0;
  size_t count = 0;
  // Prints one link's line; false when standard output failed.
  const auto report = [&](const std::string& raw, int code, const std::string& line) {
    ++count;
    stats::CountLink(code == 0);
    if (status == 0) status = code;
    if (code == 0) return Print(line);
    if (!urls_only) return Print(raw + ": " + line);
    Error(raw + ": " + line);
    return true;
  };
  for (const std::string& raw : links) {
    const LinkResult result = ResolveOne(loaded.plugins, raw, only_plugin);
    if (!report(raw, result.code, result.line)) return StdoutFailed();
  }
  std::string raw;
  bool too_long = false;
  while (batch.Next(raw, too_long)) {
    LinkResult result;
    if (too_long) {
      result.line = "line " + std::to_string(batch.line()) + " of the batch file is longer than " +
                    std::to_string(BatchReader::kMaxLine) + " bytes; skipped";
      raw = raw.substr(0, 64) + "...";
    } else {
      result = ResolveOne(loaded.plugins, raw, only_plugin);
    }
    if (!report(raw, result.code, result.line)) return StdoutFailed();
  }
  if (!batch.error().empty()) {
    Error("cannot read the batch file " + batch_path + ": " + batch.error());
    if (status == 0) status = 1;
  }
  if (count == 0) {
    Error("resolve: no links given (see plghost resolve --help)");
    return 1;
  }
  return status;
}

// The file is there already: it stays, and the link counts as done.
int Kept(const std::string& output) {
  Error(output + " exists; kept it (--force replaces it)");
  return Print(output) ? 0 : StdoutFailed();
}

int Download(const HostOptions& options, const std::string& only_plugin, const std::string& raw,
             std::string output, const DownloadOptions& download) {
  // The target is checked before any request, so a bad -o costs nothing.
  const std::string error = output.empty() ? CheckFolder(".") : CheckTarget(output);
  if (!error.empty()) {
    Error("cannot save to " + (output.empty() ? std::string("the current folder") : output) + ": " + error);
    return 1;
  }
  if (!output.empty() && !download.replace && Exists(output)) return Kept(output);
  Loaded loaded;
  Load(options, loaded);
  if (loaded.failure) return loaded.failure;
  const LinkResult result = ResolveOne(loaded.plugins, raw, only_plugin);
  stats::CountLink(result.code == 0);
  if (result.code != 0) {
    Error(raw + ": " + result.line);
    return result.code;
  }
  const std::string& direct = result.outcome.text;
  if (options.verbose || options.debug) Error("direct link: " + direct);
  if (output.empty()) output = FileNameOf(direct);
  const DownloadOutcome saved = DownloadFile(*result.plugin->session, direct, output, download);
  if (!saved.error.empty()) {
    Error(saved.error);
    return 5;
  }
  if (saved.kept) return Kept(output);
  return Print(output) ? 0 : StdoutFailed();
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
  switch (RunOptions(*plugin, std::cin, std::cerr, isatty(STDIN_FILENO) != 0)) {
    case OptionsResult::Saved:
      std::cerr << "saved\n";
      return 0;
    case OptionsResult::NotSaved:
      std::cerr << "not saved\n";
      return 3;
    case OptionsResult::Cancelled:  // the dialog's last line says so
      break;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  stats::Start();
  CLI::App app{"plghost: resolves file-hosting links with the .plg plug-ins, over real HTTP."};
  app.footer(kExitCodes);
  app.fallthrough();
  app.require_subcommand(1);

  HostOptions options;
  options.plugins_dir = PLGHOST_DEFAULT_PLUGINS;
  std::string only_plugin;
  app.add_option("--plugins", options.plugins_dir, "Plug-in folder (account files and dumps live there)")
      ->capture_default_str();
  app.add_option("--plugin", only_plugin, "Use this plug-in for every link, whatever its host");
  app.add_option("--resolve", options.http.resolve,
                 "HOST:PORT:ADDR, as in curl: connect to ADDR for HOST:PORT (repeatable)")
      ->check(CLI::Validator([](const std::string& entry) { return CheckResolve(entry); }, "HOST:PORT:ADDR"));
  app.add_option("--page-timeout", options.http.page_timeout,
                 "Seconds a page transfer may take in all (downloads have no such limit)")
      ->check(CLI::Range(1L, 86400L))
      ->capture_default_str();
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
  DownloadOptions download_options;
  bool force_progress = false;
  download->add_option("link", link, "Link to a file's page")->required();
  download->add_option("-o,--output", output, "File to write (default: the direct link's file name)");
  download->add_flag("--force", download_options.replace, "Replace a file that is already at the target");
  download->add_option("--limit-rate", options.http.rate_limit,
                       "Download at most RATE bytes per second (K, M, G suffixes)")
      ->transform(CLI::Validator([](std::string& rate) { return CheckRate(rate); }, "RATE"));
  download->add_flag("--progress", force_progress, "Draw the progress bar also when stderr is not a terminal");

  app.add_subcommand("list", "Show each plug-in's name, version, host names and about text");

  CLI::App* options_cmd = app.add_subcommand("options", "Open a plug-in's options dialog in the terminal");
  std::string options_name;
  options_cmd->add_option("name", options_name, "Plug-in name, such as DravikP")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    app.exit(e);
    return std::cout.flush() ? 0 : 5;
  } catch (const CLI::CallForAllHelp& e) {
    app.exit(e);
    return std::cout.flush() ? 0 : 5;
  } catch (const CLI::ParseError& e) {
    Error(std::string(e.what()) + " (see plghost --help)");
    return 1;
  }

  const stats::ReportAtEnd report;
  try {
    if (resolve->parsed()) return Resolve(options, only_plugin, links, batch, urls_only);
    if (download->parsed()) {
      download_options.progress = force_progress || isatty(STDERR_FILENO);
      return Download(options, only_plugin, link, output, download_options);
    }
    if (options_cmd->parsed()) return Options(options, options_name);
    return List(options);
  } catch (const std::exception& e) {
    Error(e.what());
    return 1;
  }
}

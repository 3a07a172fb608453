// plghost: a command-line download manager host for the .plg plug-ins, over
// real HTTP. See host/README.md for the manual.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "exit_codes.h"
#include "output.h"
#include "state.h"
#include "stats.h"
#include "trust.h"

namespace {

using namespace plghost;

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every link resolved (download: the file is saved, or was there and is kept,\n"
    "     or its link is in the archive)\n"
    "  1  usage error: bad arguments, no plug-ins, a link no plug-in serves, a target\n"
    "     that cannot be written, a configuration file or plug-in folder that other\n"
    "     users can write; options: the dialog was cancelled\n"
    "  2  a file not found or deleted\n"
    "  3  a message the user must act on (wrong login, bad account file, limits);\n"
    "     options: the plug-in could not save\n"
    "  4  a plug-in gave no answer\n"
    "  5  a transfer failed (unreachable server, garbage reply, page over 16 MiB or\n"
    "     past its deadline, interrupted download: the partial file is kept and\n"
    "     resumed next time), the file could not be saved, or standard output could\n"
    "     not be written\n"
    "With several links the code is that of the first link that did not resolve.\n";
// $XDG_CONFIG_HOME/plghost/config, or ~/.config/plghost/config.
std::string DefaultConfigPath() { return XdgFile("XDG_CONFIG_HOME", ".config", "config"); }

// Seconds from 0 to a day, with fractions; nan, inf and negatives refused.
CLI::Validator SecondsValidator(double most) {
  return CLI::Validator(
      [most](std::string& text) {
        double value = 0;
        const std::string why = "a number of seconds from 0 to " + std::to_string(static_cast<long>(most)) +
                                ", not \"" + text + "\"";
        if (!CLI::detail::lexical_cast(text, value) || !(value >= 0 && value <= most)) return why;
        return std::string();
      },
      "SECONDS");
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  stats::Start();
  CLI::App app{"plghost: resolves file-hosting links with the .plg plug-ins, over real HTTP."};
  app.footer(kExitCodes);
  app.fallthrough();
  app.require_subcommand(1);
  app.allow_config_extras(false);  // a misspelt key is an error, not ignored
  const std::string config_path = DefaultConfigPath();
  // Checked before CLI11 opens it: a FIFO would hang the reading, and a file
  // that others can write would let them pick plghost's options, its
  // plug-in folder among them.
  const ConfigArgs config_args = ScanConfigArgs(argc, argv);
  for (const std::string& path : config_args.paths.empty() ? std::vector<std::string>{config_path} : config_args.paths)
    if (const std::string error = CheckConfigFile(path, config_args.insecure); !error.empty()) {
      Error(error);
      return Code(Exit::Usage);
    }
  app.set_config("--config", config_path,
                 "Read long options from FILE (TOML or INI: \"retry = 5\"; a command's in its [section]); "
                 "the command line wins",
                 false);

  Setup setup;
  HostOptions& options = setup.host;
  options.plugins_dir = PLGHOST_DEFAULT_PLUGINS;
  app.add_option("--plugins", options.plugins_dir, "Plug-in folder (account files and dumps live there)")
      ->capture_default_str();
  app.add_option("--plugin", setup.only_plugin, "Use this plug-in for every link, whatever its host");
  app.add_option("--resolve", options.http.resolve,
                 "HOST:PORT:ADDR, as in curl: connect to ADDR for HOST:PORT (repeatable)")
      ->check(CLI::Validator([](const std::string& entry) { return CheckResolve(entry); }, "HOST:PORT:ADDR"));
  app.add_option("--page-timeout", options.http.page_timeout,
                 "Seconds a page transfer may take in all (downloads have no such limit)")
      ->check(CLI::Range(1L, 86400L))
      ->capture_default_str();
  app.add_flag("-v,--verbose", options.verbose, "Plug-in logs and transfers on stderr (secrets as ***)");
  app.add_flag("--debug", options.debug, "Debug mode in the plug-ins: post logs, page dumps (implies -v)");
  app.add_flag("--no-wait", options.no_wait, "Skip the waits that plug-ins ask for");
  app.add_flag("--trace", options.http.trace, "libcurl's own trace on stderr (secrets as ***)");
  app.add_flag("--stats", stats::g_on,
               "At the end, on stderr: links resolved, wall and CPU time, the plug-ins' own CPU time, peak memory");
  app.add_flag("--json", setup.json, "One JSON object per link per line on stdout");
  app.add_option("--retry", options.retry.times,
                 "Try page transfers and downloads that fail in transit up to N more times")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  app.add_option("--retry-delay", options.retry.delay,
                 "Seconds before the first retry; each next waits twice as long (at most 600)")
      ->transform(SecondsValidator(600))
      ->capture_default_str();
  app.add_option("--interval", setup.pacing.interval,
                 "Least seconds between two link requests to one plug-in, across runs too")
      ->transform(SecondsValidator(86400))
      ->capture_default_str();
  app.add_option("--cooldown", setup.pacing.cooldown,
                 "Seconds an account entry refused for an account reason is not tried again")
      ->transform(SecondsValidator(365.0 * 86400))
      ->capture_default_str();
  app.add_option("--max-tries", setup.pacing.max_tries,
                 "Ask a plug-in at most N times for one link, failover included")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  app.add_flag("--insecure-config", options.insecure,
               "Read a configuration file, and load plug-ins from a folder, that other users can write "
               "(their code then runs as you)")
      ->configurable(false);
  app.add_option("--state", setup.state_path,
                 "The state file (default: $XDG_STATE_HOME/plghost/state.json, or ~/.local/state/...)");

  CLI::App* resolve = app.add_subcommand("resolve", "Print the direct link (or the verdict) for each link");
  std::vector<std::string> links;
  bool urls_only = false;
  std::string batch;
  resolve->add_option("links", links, "Links to files' pages");
  resolve->add_flag("-g,--get-url", urls_only, "Print only direct links; verdicts go to stderr");
  resolve->add_option("-a,--batch", batch, "Read links from FILE, one a line (\"-\": standard input)");

  CLI::App* download = app.add_subcommand("download", "Resolve links and download the files, resumable");
  DownloadArgs download_args;
  bool force_progress = false;
  download->add_option("links", download_args.links, "Links to files' pages");
  download->add_option("-a,--batch", download_args.batch, "Read links from FILE, one a line (\"-\": standard input)");
  download->add_option("-o,--output", download_args.output, "File to write, for one link (default: the direct link's file name)");
  download->add_option("-P,--directory-prefix", download_args.folder, "Folder for the files' default names");
  download->add_option("-j,--jobs", download_args.options.jobs, "Download up to N files at once")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  download->add_option("--archive", download_args.archive,
                       "Record each link whose file was saved in FILE; skip the links already there");
  download->add_flag("--force", download_args.options.replace, "Replace a file that is already at the target");
  download->add_option("--limit-rate", options.http.rate_limit,
                       "Download at most RATE bytes per second, each file (K, M, G suffixes)")
      ->transform(CLI::Validator([](std::string& rate) { return CheckRate(rate); }, "RATE"));
  download->add_flag("--progress", force_progress, "Draw the progress bar also when stderr is not a terminal");
  bool no_progress = false;
  download->add_flag("--no-progress", no_progress, "Draw no progress bar (the summary stays)");
  download->add_flag("-q,--quiet", download_args.options.quiet, "No progress bar, summary or notes; only errors");

  app.add_subcommand("list", "Show each plug-in's name, version, host names and about text");

  CLI::App* accounts = app.add_subcommand(
      "accounts", "Show each plug-in's account entries (secrets masked), the next one, their last results");
  std::string accounts_name;
  accounts->add_option("name", accounts_name, "Only this plug-in, such as BrondelP");

  CLI::App* options_cmd = app.add_subcommand("options", "Open a plug-in's options dialog in the terminal");
  std::string options_name;
  options_cmd->add_option("name", options_name, "Plug-in name, such as DravikP")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    app.exit(e);
    return std::cout.flush() ? 0 : Code(Exit::Failed);
  } catch (const CLI::CallForAllHelp& e) {
    app.exit(e);
    return std::cout.flush() ? 0 : Code(Exit::Failed);
  } catch (const CLI::ParseError& e) {
    Error(std::string(e.what()) + " (see plghost --help)");
    return Code(Exit::Usage);
  }

  const stats::ReportAtEnd report;
  try {
    download_args.options.retry = options.retry;
    if (resolve->parsed()) return Resolve(setup, links, batch, urls_only);
    if (download->parsed()) {
      download_args.options.progress =
          !no_progress && !download_args.options.quiet && (force_progress || isatty(STDERR_FILENO));
      return Download(setup, download_args);
    }
    if (options_cmd->parsed()) return Options(options, options_name);
    if (accounts->parsed()) return Accounts(setup, accounts_name);
    return List(options);
  } catch (const std::exception& e) {
    Error(e.what());
    return Code(Exit::Usage);
  }
}

// plghost: a command-line download manager host for the .plg plug-ins, over
// real HTTP. See host/README.md for the manual.
#include <unistd.h>

#include <curl/curl.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "exit_codes.h"
#include "output.h"
#include "state.h"
#include "stats.h"
#include "trust.h"

namespace {

using namespace plghost;

// Printed as the footer of the main help only; each command's help gets the shared options in its
// footer instead.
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
    "  130  download: interrupted by Ctrl-C or SIGTERM; the same command resumes the\n"
    "       unfinished files\n"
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
        // CLI11 takes an empty answer as acceptance and any other text as the error. The range
        // test is negated so that NaN, which fails every comparison, is refused along with
        // infinity and negatives. With most 600, "1.5" passes, while "-1" and "nan" get the
        // message.
        if (!CLI::detail::lexical_cast(text, value) || !(value >= 0 && value <= most)) return why;
        return std::string();
      },
      "");
}


// The long names of an app's options ("retry"), and with `dashes` also its
// short ones, as typed ("--retry", "-j").
std::vector<std::string> OptionNames(const CLI::App& app, bool dashes) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : app.get_options()) {
    // Positionals have no name to type, and CLI11 returns long names without their dashes, hence
    // the added "--".
    if (opt->get_positional()) continue;
    for (const std::string& name : opt->get_lnames()) names.push_back(dashes ? "--" + name : name);
    if (dashes)
      for (const std::string& name : opt->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // An empty filter returns every subcommand.
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

std::string Suggestion(const std::string& nearest, const std::string& before = "'", const std::string& after = "'") {
  // An empty nearest name means nothing came close, so no hint is added.
  return nearest.empty() ? std::string() : "; did you mean " + before + nearest + after + "?";
}

// A word of the command line that CLI11 took for no command or option.
std::string UnknownWord(const CLI::App& app, const CLI::App* command, const std::string& word) {
  const std::string help = command ? "plghost " + command->get_name() + " --help" : "plghost --help";
  // A lone "-" is treated as an argument, not an option. The app's own options are searched too,
  // since fallthrough lets them follow the command.
  if (word.size() > 1 && word[0] == '-') {
    std::vector<std::string> names = OptionNames(app, true);
    if (command)
      for (const std::string& name : OptionNames(*command, true)) names.push_back(name);
    // Any "=value" is cut off before matching, so "--retyr=5" is compared as "--retyr".
    const std::string option = word.substr(0, word.find('='));
    return "unknown option '" + option + "'" + Suggestion(Nearest(option, names)) + " (see " + help + ")";
  }
  if (!command)
    return "unknown command '" + word + "'" + Suggestion(Nearest(word, CommandNames(app))) + " (see " + help + ")";
  // With a command, a word without a dash that it did not take is an extra positional.
  return command->get_name() + ": unexpected argument '" + word + "' (see " + help + ")";
}

// CLI11's complaint about the configuration file `path`, with the file,
// line and item it is about ("FILE:LINE: ..."): an item of no option, a
// section of no command, a value refused, an option only for the command
// line. "" when the error is not about the file.
std::string ConfigProblem(const CLI::App& app, const std::string& path, const CLI::ParseError& e,
                          const ConfigArgs& given) {
  const std::string what = e.what();
  // The file is read again on its own, to map CLI11's key back to a line number.
  const std::vector<ConfigItem> items = ReadConfigItems(path);
  const auto place = [&](long line) { return path + ":" + std::to_string(line) + ": "; };
  // Looks first for the exact section and name, then for a dotted top-level key, so both spellings
  // of one option lead to their line.
  const auto find = [&](const std::string& section, const std::string& name) -> const ConfigItem* {
    for (const ConfigItem& item : items)
      if (item.name == name && item.section == section) return &item;
    for (const ConfigItem& item : items)  // a dotted name at the top: "download.jobs = 4"
      if (item.section.empty() && !section.empty() && item.name == section + "." + name) return &item;
    return nullptr;
  };
  const std::string parse = "INI was not able to parse ";
  // CLI11 names the key with its section joined by dots, and the last dot splits them:
  // "download.jobz" gives section "download" and name "jobz", and a key without a dot belongs to
  // the top level.
  if (what.starts_with(parse)) {
    const std::string full = what.substr(parse.size());
    const size_t dot = full.rfind('.');
    const std::string section = dot == std::string::npos ? std::string() : full.substr(0, dot);
    const std::string name = dot == std::string::npos ? full : full.substr(dot + 1);
    const CLI::App* command = nullptr;
    for (const CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == section) command = sub;
    const ConfigItem* item = find(section, name);
    // A section that matches no command is reported as a whole, at the header line of its first
    // item. When none is found, the line of the dotted top-level key is used instead.
    if (!section.empty() && !command) {
      long line = 0;  // its header's ("downlod.++" names the section itself)
      for (const ConfigItem& i : items)
        if (i.section == section && line == 0) line = i.section_line;
      if (line == 0 && item) line = item->line;
      return (line ? place(line) : path + ": ") + "unknown section [" + section + "]" +
             Suggestion(Nearest(section, CommandNames(app)), "[", "]");
    }
    const std::string in = command ? " in [" + section + "]" : std::string();
    // Suggestions come from the long names of the command the section named, or else of the app.
    return (item ? place(item->line) : path + ": ") + "unknown option '" + name + "'" + in +
           Suggestion(Nearest(name, OptionNames(command ? *command : app, false)));
  }
  const std::string not_here = ": This option is not allowed in a configuration file";
  // Options marked as not configurable, such as --version and --insecure-config, end up here; the
  // leading dashes are stripped to find the file's key.
  if (what.ends_with(not_here)) {
    const std::string name = what.substr(0, what.size() - not_here.size());
    const ConfigItem* item = find("", name.substr(name.find_first_not_of('-')));
    return (item ? place(item->line) : path + ": ") + name.substr(name.find_first_not_of('-')) +
           " is taken only on the command line";
  }
  // A value refused: "--retry: ..." about an option that the command line
  // does not give and the file does.
  if (!what.starts_with("--")) return {};
  // The option is the message up to its first colon or space, such as "--retry".
  const std::string option = what.substr(0, what.find_first_of(": "));
  const std::string name = option.substr(2);
  // CLI11 reads every command's section, whichever command runs.
  const CLI::App* command = nullptr;
  // The last command whose section in the file sets this option is taken as the source; without
  // one, the app's own option is used. get_option_no_throw gives null rather than throwing when a
  // command lacks the option.
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->get_option_no_throw(option) && find(sub->get_name(), name)) command = sub;
  const CLI::Option* opt = (command ? *command : app).get_option_no_throw(option);
  if (!opt) return {};
  std::vector<std::string> typed;
  for (const std::string& n : opt->get_lnames()) typed.push_back("--" + n);
  for (const std::string& n : opt->get_snames()) typed.push_back("-" + n);
  // When the command line gave the option itself, the refused value is its own and not the file's.
  // A two-character short name also matches a value glued to it, as "-j0" does for -j.
  for (const std::string& word : given.options)
    for (const std::string& t : typed)
      if (word == t || (t.size() == 2 && word.starts_with(t))) return {};
  const ConfigItem* item = find(command ? command->get_name() : "", name);
  if (!item) return {};
  // Only the text after the option's colon is kept, skipping one space when the message holds ":
  // ", so "--retry: X" becomes "FILE:LINE: retry: X".
  return place(item->line) + name + ": " + what.substr(what.find(':') + 1 + (what.find(": ") != std::string::npos));
}

// The options of the app itself, shown in each command's help too.
std::string SharedOptionsHelp(const CLI::App& app) {
  std::vector<const CLI::Option*> shared =
      app.get_options([&](const CLI::Option* opt) { return opt != app.get_help_ptr() && !opt->get_positional(); });
  return CLI::Formatter().make_group("Options of every command (before or after it)", false, shared);
}

std::string VersionText(const std::string& plugins, const std::string& how) {
  // The libcurl version is the one reported by the library in use at run time.
  return std::string("plghost ") + PLGHOST_VERSION + "\nlibcurl " + curl_version_info(CURLVERSION_NOW)->version +
         "\nplug-ins: " + plugins + " (" + how + ")\n";
}
}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  // Started before parsing, so it covers the whole run; --stats only sets stats::g_on later.
  stats::Start();
  CLI::App app{"plghost: resolves file-hosting links with the .plg plug-ins, over real HTTP."};
  // Lets the app's own options come after the command, as the shared help group's title says.
  app.fallthrough();
  // The command and unknown words are checked after parsing, so that a slip
  // gets the nearest name rather than CLI11's general complaint.
  app.require_subcommand(0, 1);
  // Unknown words are kept for app.remaining() instead of failing the parse, so UnknownWord can
  // name them.
  app.allow_extras();
  app.allow_config_extras(false);  // a misspelt key is an error, not ignored
  const std::string config_path = DefaultConfigPath();
  // Checked before CLI11 opens it: a FIFO would hang the reading, and a file
  // that others can write would let them pick plghost's options, its
  // plug-in folder among them.
  const ConfigArgs config_args = ScanConfigArgs(argc, argv);
  // Each --config path given is checked, or the default path when none is given; the first refusal
  // stops the run with a usage error.
  for (const std::string& path : config_args.paths.empty() ? std::vector<std::string>{config_path} : config_args.paths)
    if (const std::string error = CheckConfigFile(path, config_args.insecure); !error.empty()) {
      Error(error);
      return Code(Exit::Usage);
    }
  // The final false makes the file optional, so a missing default configuration is not an error.
  app.set_config("--config", config_path,
                 "Read long options from FILE (TOML or INI: \"retry = 5\"; a command's in its [section]); "
                 "the command line wins",
                 false);

  Setup setup;
  // options aliases setup.host, so every host option below fills the setup that the commands
  // receive.
  HostOptions& options = setup.host;
  // Kept so that --version can tell a folder the user picked from the default, and say how the
  // default was found.
  const PluginFolderChoice default_plugins = DefaultPluginFolder();
  options.plugins_dir = default_plugins.path;
  CLI::Option* plugins_option =
      app.add_option("--plugins", options.plugins_dir, "Plug-in folder (account files and dumps live there)")
          ->type_name("DIR")
          ->capture_default_str();
  bool version = false;
  app.add_flag("--version", version, "Print plghost's and libcurl's versions and the plug-in folder in use")
      ->configurable(false);
  app.add_option("--plugin", setup.only_plugin, "Use this plug-in for every link, whatever its host")
      ->type_name("NAME");
  app.add_option("--resolve", options.http.resolve,
                 "HOST:PORT:ADDR, as in curl: connect to ADDR for HOST:PORT (repeatable)")
      ->type_name("HOST:PORT:ADDR")
      ->check(CLI::Validator([](const std::string& entry) { return CheckResolve(entry); }, ""));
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
  // --retry 0 turns retries off, since Retry::After then refuses every failure count from 1 up.
  app.add_option("--retry", options.retry.times,
                 "Try page transfers and downloads that fail in transit up to N more times")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  app.add_option("--retry-delay", options.retry.delay,
                 "Seconds before the first retry; each next waits twice as long (at most 600)")
      ->type_name("SECONDS")
      ->transform(SecondsValidator(600))
      ->capture_default_str();
  app.add_option("--interval", setup.pacing.interval,
                 "Least seconds between two link requests to one plug-in, across runs too")
      ->type_name("SECONDS")
      ->transform(SecondsValidator(86400))
      ->capture_default_str();
  app.add_option("--cooldown", setup.pacing.cooldown,
                 "Seconds an account entry refused for an account reason is not tried again")
      ->type_name("SECONDS")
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
  app.add_option("--on-complete", setup.hooks.on_complete,
                 "Run CMD (no shell) after each file saved: CMD ID FILE LINK, PLGHOST_* in its environment")
      ->type_name("CMD");
  app.add_option("--on-error", setup.hooks.on_error, "Run CMD (no shell) after each link that failed, as --on-complete")
      ->type_name("CMD");
  double hook_timeout = 60;
  app.add_option("--hook-timeout", hook_timeout, "Seconds a hook may run before it is stopped")
      ->type_name("SECONDS")
      ->transform(SecondsValidator(86400))
      ->capture_default_str();
  app.add_option("--state", setup.state_path,
                 "The state file (default: $XDG_STATE_HOME/plghost/state.json, or ~/.local/state/...)")
      ->type_name("FILE");

  CLI::App* resolve = app.add_subcommand("resolve", "Print the direct link (or the verdict) for each link");
  std::vector<std::string> links;
  bool urls_only = false;
  std::string batch;
  resolve->add_option("links", links, "Links to files' pages");
  resolve->add_flag("-g,--get-url", urls_only, "Print only direct links; verdicts go to stderr");
  resolve->add_option("-a,--batch", batch, "Read links from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");

  CLI::App* download = app.add_subcommand("download", "Resolve links and download the files, resumable");
  DownloadArgs download_args;
  bool force_progress = false;
  download->add_option("links", download_args.links, "Links to files' pages");
  download->add_option("-a,--batch", download_args.batch, "Read links from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");
  download->add_option("-o,--output", download_args.output, "File to write, for one link (default: the direct link's file name)")
      ->type_name("FILE");
  download->add_option("-P,--directory-prefix", download_args.folder, "Folder for the files' default names")
      ->type_name("DIR");
  // What download and serve share: how many at once, the archive, the rate.
  const auto add_download_options = [&](CLI::App* command, DownloadOptions& download_options, std::string& archive) {
    command->add_option("-j,--jobs", download_options.jobs, "Download up to N files at once")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    command->add_option("--archive", archive, "Record each link whose file was saved in FILE; skip the links already there")
        ->type_name("FILE");
    command->add_option("--limit-rate", options.http.rate_limit,
                        "Download at most RATE bytes per second, each file (K, M, G suffixes)")
        ->type_name("RATE")
        ->transform(CLI::Validator([](std::string& rate) { return CheckRate(rate); }, ""));
  };
  add_download_options(download, download_args.options, download_args.archive);
  download->add_flag("--force", download_args.options.replace, "Replace a file that is already at the target");
  download->add_flag("--progress", force_progress, "Draw the progress bar also when stderr is not a terminal");
  bool no_progress = false;
  download->add_flag("--no-progress", no_progress, "Draw no progress bar (the summary stays)");
  download->add_flag("-q,--quiet", download_args.options.quiet, "No progress bar, summary or notes; only errors");

  app.add_subcommand("list", "Show each plug-in's name, version, host names and about text");

  CLI::App* accounts = app.add_subcommand(
      "accounts", "Show each plug-in's account entries (secrets masked), the next one, their last results");
  AccountsArgs accounts_args;
  accounts->add_option("name", accounts_args.name, "Only this plug-in, such as BrondelP");
  accounts->add_option("line", accounts_args.line, "With --reset: only the entry on this line of the account file")
      ->check(CLI::Range(1L, 1000000L));
  accounts->add_flag("--reset", accounts_args.reset,
                     "End the rests of refused entries (every plug-in's, NAME's, or one line's) now");

  CLI::App* options_cmd = app.add_subcommand("options", "Open a plug-in's options dialog in the terminal");
  std::string options_name;
  options_cmd->add_option("name", options_name, "Plug-in name, such as DravikP")->required();

  CLI::App* serve = app.add_subcommand("serve", "Run the download service: a queue, an HTTP API, events");
  ServeArgs serve_args;
  serve->add_option("--listen", serve_args.listen, "ADDR:PORT to listen on (loopback unless --listen-any)")
      ->type_name("ADDR:PORT")
      ->capture_default_str();
  serve->add_flag("--listen-any", serve_args.listen_any, "Allow --listen on an address other machines reach");
  serve->add_option("--allow-host", serve_args.allow_hosts, "Also take requests that name this host (repeatable)")
      ->type_name("NAME");
  serve->add_option("-P,--directory-prefix", serve_args.folder, "The download root (default: the current folder)")
      ->type_name("DIR");
  add_download_options(serve, serve_args.options, serve_args.archive);
  serve->add_option("--queue", serve_args.queue_path,
                    "The queue database (default: $XDG_STATE_HOME/plghost/queue.db, or ~/.local/state/...)")
      ->type_name("FILE");
  serve->add_option("--token-file", serve_args.token_path,
                    "The token file (default: $XDG_STATE_HOME/plghost/token, or ~/.local/state/...)")
      ->type_name("FILE");

  ClientArgs client_args;
  CLI::App* token_cmd = app.add_subcommand("token", "Print the service's token (made at its first start)");
  CLI::App* add = app.add_subcommand("add", "Add links to the running service's queue");
  add->add_option("links", client_args.links, "Links to files' pages");
  add->add_option("-a,--batch", client_args.batch, "Read links from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");
  add->add_option("--folder", client_args.folder, "A folder below the service's download root")->type_name("DIR");
  CLI::App* queue_cmd = app.add_subcommand("queue", "Show the running service's queue");
  queue_cmd->add_option("--state", client_args.state, "Only links in this state")
      ->type_name("STATE")
      ->check(CLI::IsMember({"queued", "resolving", "downloading", "paused", "done", "failed"}));
  // All three commands write the same token_path; only one command can run at a time.
  for (CLI::App* client : {token_cmd, add, queue_cmd}) {
    client->add_option("--token-file", client_args.token_path, "The token file (default: the service's own)")
        ->type_name("FILE");
  }
  for (CLI::App* client : {add, queue_cmd})
    client->add_option("--server", client_args.server, "The service's address")->type_name("URL")->capture_default_str();


  // The exit codes under the main help only; each command's help lists the
  // options of every command too, which CLI11 shows only in the main help.
  app.footer(kExitCodes);
  const std::string shared_help = SharedOptionsHelp(app);
  for (CLI::App* sub : app.get_subcommands({})) sub->footer(shared_help);

  // Parse problems are traced to the last --config file given, or to the default file when none
  // was given.
  const std::string config_used = config_args.paths.empty() ? config_path : config_args.paths.back();
  try {
    // parse reads the configuration file as well, and the command line wins where both set an
    // option.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // app.exit prints the help that was asked for.
    app.exit(e);
    // Help ends with exit code 0 unless standard output cannot be flushed.
    return std::cout.flush() ? 0 : Code(Exit::Failed);
  } catch (const CLI::CallForAllHelp& e) {
    app.exit(e);
    return std::cout.flush() ? 0 : Code(Exit::Failed);
  } catch (const CLI::ParseError& e) {
    // Problems in the configuration file get a FILE:LINE prefix; any other parse error gets
    // CLI11's own text and a pointer to the help.
    if (const std::string problem = ConfigProblem(app, config_used, e, config_args); !problem.empty()) Error(problem);
    else Error(std::string(e.what()) + " (see plghost --help)");
    return Code(Exit::Usage);
  }
  const CLI::App* command = nullptr;
  // At most one command is parsed, since require_subcommand allows only one.
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->parsed()) command = sub;
  // remaining(true) gathers the words left over by the app and its command alike, and only the
  // first is reported.
  if (const std::vector<std::string> extra = app.remaining(true); !extra.empty()) {
    Error(UnknownWord(app, command, extra.front()));
    return Code(Exit::Usage);
  }
  if (version) {
    // The folder counts as named when --plugins was counted or the folder differs from the default
    // path. Otherwise the default's own account of how it was found is printed.
    const bool named = plugins_option->count() > 0 || options.plugins_dir != default_plugins.path;
    std::cout << VersionText(options.plugins_dir, named ? "--plugins" : default_plugins.how);
    return std::cout.flush() ? 0 : Code(Exit::Failed);
  }
  // require_subcommand let zero commands through parsing; --version alone is fine, but anything
  // else needs a command.
  if (!command) {
    Error("a command is needed: " + CLI::detail::join(CommandNames(app), ", ") + " (see plghost --help)");
    return Code(Exit::Usage);
  }

  // Lives to the end of main, around whichever command runs.
  const stats::ReportAtEnd report;
  try {
    // Download and serve each carry their own copy of the retry settings, filled only now that
    // parsing has set them.
    download_args.options.retry = options.retry;
    serve_args.options.retry = options.retry;
    // Truncated to whole milliseconds: 1.5 s gives 1500 ms, and 0.0004 s gives 0.
    setup.hooks.timeout = std::chrono::milliseconds(static_cast<long>(hook_timeout * 1000));
    if (resolve->parsed()) return Resolve(setup, links, batch, urls_only);
    if (download->parsed()) {
      // -q or --no-progress always wins; otherwise the bar is drawn when --progress asks for it or
      // stderr is a terminal.
      download_args.options.progress =
          !no_progress && !download_args.options.quiet && (force_progress || isatty(STDERR_FILENO));
      return Download(setup, download_args);
    }
    if (options_cmd->parsed()) return Options(options, options_name);
    if (accounts->parsed()) return Accounts(setup, accounts_args);
    if (serve->parsed()) return Serve(setup, serve_args);
    if (token_cmd->parsed()) return Token(client_args);
    if (add->parsed()) return AddLinks(setup, client_args);
    if (queue_cmd->parsed()) return ShowQueue(setup, client_args);
    // Every other command is checked above, so reaching this line means list.
    return List(options);
  } catch (const std::exception& e) {
    // An exception escaping any command ends the run with its message and the usage code.
    Error(e.what());
    return Code(Exit::Usage);
  }
}

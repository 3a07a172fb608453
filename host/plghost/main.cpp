// plghost: a command-line download manager host for the .plg plug-ins, over
// real HTTP. See host/README.md for the manual.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "accounts.h"
#include "arguments.h"
#include "disk.h"
#include "download.h"
#include "exit_codes.h"
#include "output.h"
#include "registry.h"
#include "report.h"
#include "failover.h"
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

int StdoutFailed() {
  Error("cannot write to standard output: " + StdoutError());
  return Code(Exit::Failed);
}

// Everything a command that resolves links works with.
struct Setup {
  HostOptions host;
  Pacing pacing;
  std::string state_path;  // "" the default
  bool json = false;
  std::string only_plugin;
};

// The links of a run: those given as arguments, then those of the batch file.
class Links {
 public:
  Links(const std::vector<std::string>& args, const std::string& batch_path) : args_(args), batch_path_(batch_path) {}
  std::string Open() { return batch_path_.empty() ? std::string() : batch_.Open(batch_path_); }
  // The next link; `bad` is set (with the report's text) for a line of the
  // batch file that is too long or holds a NUL byte.
  bool Next(std::string& link, std::string& bad) {
    bad.clear();
    if (next_arg_ < args_.size()) {
      link = args_[next_arg_++];
      return true;
    }
    BatchReader::Fault fault = BatchReader::Fault::None;
    if (!batch_.Next(link, fault)) return false;
    const std::string line = "line " + std::to_string(batch_.line()) + " of the batch file ";
    if (fault == BatchReader::Fault::TooLong) {
      bad = line + "is longer than " + std::to_string(BatchReader::kMaxLine) + " bytes; skipped";
      link = link.substr(0, 64) + "...";
    } else if (fault == BatchReader::Fault::Nul) {
      bad = line + "holds a NUL byte; skipped";
    }
    return true;
  }
  // Why the batch file could not be read to its end, or "".
  std::string Error() const {
    return batch_.error().empty() ? std::string() : "cannot read the batch file " + batch_path_ + ": " + batch_.error();
  }

 private:
  const std::vector<std::string>& args_;
  std::string batch_path_;
  size_t next_arg_ = 0;
  BatchReader batch_;
};

int NoLinks(const std::string& command) {
  Error(command + ": no links given (see plghost " + command + " --help)");
  return Code(Exit::Usage);
}

// The exit code of a run of `count` links whose reports ended in `status`:
// a batch file that could not be read to its end makes it a usage error.
int Finish(const std::string& command, Exit status, const Links& links, size_t count) {
  if (const std::string error = links.Error(); !error.empty()) {
    Error(error);
    if (status == Exit::Ok) status = Exit::Usage;
  }
  if (count == 0) return NoLinks(command);
  return Code(status);
}

// A line of the batch file that is too long to be read as a link.
void BadLine(LinkReport& report, const std::string& why) {
  report.result = LinkResult::NoPlugin;
  report.message = why;
  report.exit = Exit::Usage;
}

// A download that could not start or did not end.
void TransferFailed(LinkReport& report, const std::string& error) {
  report.notes.push_back(error);
  report.message = error;
  report.result = LinkResult::TransferFailed;
  report.exit = Exit::Failed;
}

// The plug-ins of a run, bound to its context.
struct Loaded {
  explicit Loaded(const HostOptions& options) : run(options) {
    std::vector<std::string> warnings;
    const std::string error = LoadPlugins(run, plugins, warnings);
    for (const std::string& w : warnings) Error(w);
    if (!error.empty()) {
      Error(error);
      failed = true;
    }
  }
  RunContext run;  // outlives the plug-ins, which call into it until unloaded
  Plugins plugins;
  bool failed = false;
};

// The state file of the run; null (said on stderr) when its path must not
// be used.
std::optional<StateFile> OpenState(const Setup& setup) {
  const bool chosen = !setup.state_path.empty();
  std::string error;
  std::optional<StateFile> state = StateFile::Open(chosen ? setup.state_path : DefaultStatePath(), chosen, error);
  if (!state)
    Error("cannot keep the state: " + error + (chosen ? "; name another file with --state" : "; move it away"));
  return state;
}

// A link resolved: its report so far, and the plug-in when it gave a direct link.
struct Resolved {
  LinkReport report;
  Plugin* plugin = nullptr;
};

Resolved ResolveOne(const Setup& setup, Loaded& loaded, Failover& failover, const std::string& raw) {
  Resolved r;
  LinkReport& report = r.report;
  report.link = raw;
  report.exit = Exit::Usage;
  report.result = LinkResult::NoPlugin;
  std::string why;
  const std::optional<LinkParts> link = ParseLink(raw, &why);
  if (!link) {
    report.message = "not a link (" + why + ")";
    return r;
  }
  Plugin* plugin = PickPlugin(loaded.plugins, *link, setup.only_plugin);
  if (!plugin) {
    report.message = setup.only_plugin.empty() ? "no plug-in serves this link" : "no plug-in named " + setup.only_plugin;
    return r;
  }
  const Resolution resolution = failover.Resolve(*plugin, *link);
  report.plugin = plugin->name;
  report.result = ResultOf(resolution.outcome.verdict);
  report.exit = ExitCodeOf(resolution.outcome.verdict);
  report.tries = resolution.tries;
  report.account = resolution.account;
  if (resolution.outcome.verdict == Verdict::Link) {
    report.direct = resolution.outcome.text;
    r.plugin = plugin;
  } else if (resolution.outcome.verdict != Verdict::NotFound && resolution.outcome.verdict != Verdict::Deleted &&
             resolution.outcome.verdict != Verdict::NoAnswer) {
    report.message = resolution.outcome.text;
  }
  return r;
}

int Resolve(const Setup& setup, const std::vector<std::string>& args, const std::string& batch_path, bool urls_only) {
  Links links(args, batch_path);
  if (const std::string error = links.Open(); !error.empty()) {
    Error(error);
    return Code(Exit::Usage);
  }
  if (args.empty() && batch_path.empty()) return NoLinks("resolve");
  Loaded loaded(setup.host);
  if (loaded.failed) return Code(Exit::Usage);
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  Failover failover(*state, setup.pacing);
  Reporter reporter(setup.json);
  std::string raw, bad;
  for (size_t index = 0; links.Next(raw, bad); ++index) {
    LinkReport report;
    if (!bad.empty()) {
      report.link = raw;
      BadLine(report, bad);
    } else {
      report = ResolveOne(setup, loaded, failover, raw).report;
    }
    if (report.exit == Exit::Ok) report.out = report.direct;
    else if (!urls_only) report.out = raw + ": " + Describe(report.result, report.message);
    else report.notes.push_back(raw + ": " + Describe(report.result, report.message));
    if (!reporter.Add(index, std::move(report))) return StdoutFailed();
  }
  return Finish("resolve", reporter.status(), links, reporter.count());
}

struct DownloadArgs {
  std::vector<std::string> links;
  std::string batch;
  std::string output;  // -o
  std::string folder;  // -P
  std::string archive;
  DownloadOptions options;
};

// The target is there already: it stays, and the link counts as done.
void Kept(LinkReport& report, const std::string& output) {
  report.notes.push_back(output + " exists; kept it (--force replaces it)");
  report.out = output;
  report.file = output;
  report.bytes = FileSize(output);
  report.exit = Exit::Ok;
}

int Download(const Setup& setup, DownloadArgs& args) {
  const bool several = args.links.size() != 1 || !args.batch.empty();
  if (args.links.empty() && args.batch.empty()) return NoLinks("download");
  if (several && !args.output.empty()) {
    Error("-o names one file; with several links or --batch, -P names their folder");
    return Code(Exit::Usage);
  }
  // The target is checked before any request, so a bad -o costs nothing.
  const std::string folder = args.folder.empty() ? "." : args.folder;
  const std::string error = args.output.empty() ? CheckFolder(folder) : CheckTarget(args.output);
  if (!error.empty()) {
    Error("cannot save to " +
          (!args.output.empty() ? args.output : args.folder.empty() ? std::string("the current folder") : args.folder) +
          ": " + error);
    return Code(Exit::Usage);
  }
  Links links(args.links, args.batch);
  if (const std::string error = links.Open(); !error.empty()) {
    Error(error);
    return Code(Exit::Usage);
  }
  Archive archive;
  if (!args.archive.empty()) {
    if (const std::string error = archive.Open(args.archive); !error.empty()) {
      Error(error);
      return Code(Exit::Usage);
    }
  }
  Reporter reporter(setup.json);
  if (!several && !args.output.empty() && !args.options.replace && Exists(args.output) && !archive.Has(args.links[0])) {
    LinkReport report;
    report.link = args.links[0];
    report.download = true;
    report.result = LinkResult::Skipped;
    Kept(report, args.output);
    report.message = report.notes[0];
    return reporter.Add(0, std::move(report)) ? Code(reporter.status()) : StdoutFailed();
  }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  std::optional<Loaded> loaded;  // loaded for the first link that needs a plug-in
  std::optional<Failover> failover;
  Downloader downloader(args.options);
  std::map<size_t, LinkReport> downloading;
  // Reports the downloads that have ended; false when stdout failed.
  const auto collect = [&](bool wait) {
    for (DownloadDone& done : downloader.Collect(wait)) {
      LinkReport& report = downloading[done.index];
      if (done.error.empty()) {
        report.out = report.file;
        report.bytes = done.bytes;
        if (!args.archive.empty())
          if (const std::string error = archive.Add(report.link); !error.empty()) report.notes.push_back(error);
      } else {
        TransferFailed(report, done.error);
      }
      const bool printed = reporter.Add(done.index, std::move(report));
      downloading.erase(done.index);
      if (!printed) return false;
    }
    return true;
  };
  std::string raw, bad;
  size_t index = 0;
  for (; links.Next(raw, bad); ++index) {
    // Resolve no further ahead than one link more than the downloads under way.
    while (downloader.Pending() > static_cast<size_t>(args.options.jobs))
      if (!collect(true)) return StdoutFailed();
    if (!collect(false)) return StdoutFailed();
    LinkReport report;
    report.download = true;
    report.link = raw;
    if (!bad.empty()) {
      BadLine(report, bad);
    } else if (archive.Has(raw)) {
      report.result = LinkResult::Skipped;
      report.notes.push_back(raw + ": in the archive " + args.archive + "; skipped");
    } else {
      if (!loaded) {
        loaded.emplace(setup.host);
        if (loaded->failed) return Code(Exit::Usage);
        failover.emplace(*state, setup.pacing);
      }
      Resolved resolved = ResolveOne(setup, *loaded, *failover, raw);
      report = std::move(resolved.report);
      report.download = true;
      if (resolved.plugin) {
        const std::string& direct = report.direct;
        if (setup.host.verbose || setup.host.debug) report.notes.push_back("direct link: " + direct);
        const std::string output = !args.output.empty()    ? args.output
                                   : args.folder.empty() ? FileNameOf(direct)
                                                         : args.folder + "/" + FileNameOf(direct);
        report.file = output;
        auto part = std::make_unique<PartFile>();
        bool kept = false;
        const std::string error = part->Open(output, args.options.replace, kept);
        if (!error.empty()) {
          TransferFailed(report, error);
        } else if (kept) {
          Kept(report, output);
        } else {
          DownloadJob job;
          job.index = index;
          job.url = direct;
          job.output = output;
          job.part = std::move(part);
          job.config = resolved.plugin->session->config();
          job.cookies = resolved.plugin->session->cookies();
          downloading[index] = std::move(report);
          downloader.Submit(std::move(job));
          continue;
        }
      } else {
        report.notes.push_back(raw + ": " + Describe(report.result, report.message));
      }
    }
    if (!reporter.Add(index, std::move(report))) return StdoutFailed();
  }
  while (downloader.Pending() > 0)
    if (!collect(true)) return StdoutFailed();
  return Finish("download", reporter.status(), links, index);
}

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

// plghost accounts: each plug-in's entries with their secrets masked, the
// next one, and what plghost knows of each.
int Accounts(const Setup& setup, const std::string& name) {
  Loaded loaded(setup.host);
  if (loaded.failed) return Code(Exit::Usage);
  const Plugin* only = name.empty() ? nullptr : FindPlugin(loaded.plugins, name);
  if (!name.empty() && !only) {
    Error("no plug-in named " + name);
    return Code(Exit::Usage);
  }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  const double now = Now();
  for (const auto& p : loaded.plugins) {
    if (only && p.get() != only) continue;
    const std::string path = p->AccountFile();
    const AccountList list = ReadAccounts(path, EntryRuleOf(p->name));
    const std::vector<EntryState> known = state->Entries(p->StateKey());
    const AccountEntry* next = NextEntry(list, [&](const AccountEntry& e) {
      const EntryState* s = state->StateOf(known, e);
      return s && s->Resting(setup.pacing.cooldown, now);
    });
    nlohmann::ordered_json json;
    json["plugin"] = p->name;
    json["file"] = path;
    std::string head = p->name + "  " + path;
    if (list.status == platform::ReadStatus::Missing) head += "  (no such file)";
    else if (list.status == platform::ReadStatus::Unreadable) head += "  (cannot be read)";
    else if (list.entries.empty()) head += "  (no entries)";
    json["status"] = list.status == platform::ReadStatus::Missing      ? "missing"
                     : list.status == platform::ReadStatus::Unreadable ? "unreadable"
                                                                       : "ok";
    json["next"] = next ? nlohmann::ordered_json(next->line) : nlohmann::ordered_json();
    json["entries"] = nlohmann::ordered_json::array();
    std::vector<std::string> lines = {head};
    for (const AccountEntry& e : list.entries) {
      const EntryState* s = state->StateOf(known, e);
      const bool cooling = s && s->Resting(setup.pacing.cooldown, now);
      const double until = s ? s->RestsUntil(setup.pacing.cooldown, now) : 0;
      std::string line = std::string(&e == next ? "  > " : "    ") + std::to_string(e.line) + "  " + e.shown;
      if (!s || s->result.empty()) {
        line += "  not used yet";
      } else {
        line += "  " + s->result + (s->message.empty() ? "" : " (" + OneLine(s->message) + ")") + " at " +
                TimeText(s->time);
        if (cooling) line += "; resting until " + TimeText(until);
      }
      lines.push_back(line);
      nlohmann::ordered_json entry;
      entry["line"] = e.line;
      entry["account"] = e.shown;
      entry["result"] = s && !s->result.empty() ? nlohmann::ordered_json(s->result) : nlohmann::ordered_json();
      entry["message"] = s && !s->message.empty() ? nlohmann::ordered_json(s->message) : nlohmann::ordered_json();
      entry["time"] = s && s->time > 0 ? nlohmann::ordered_json(s->time) : nlohmann::ordered_json();
      entry["resting_until"] = cooling ? nlohmann::ordered_json(until) : nlohmann::ordered_json();
      json["entries"].push_back(entry);
    }
    if (setup.json) lines = {json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)};
    for (const std::string& line : lines)
      if (!Print(line)) return StdoutFailed();
  }
  return Code(Exit::Ok);
}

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
    case OptionsResult::Cancelled:  // the dialog's last line says so
      break;
  }
  return Code(Exit::Usage);
}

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
      download_args.options.progress = force_progress || isatty(STDERR_FILENO);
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

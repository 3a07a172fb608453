// plghost resolve: the direct link (or the verdict) of each link.
#include "commands.h"
#include "output.h"

namespace plghost {

// The report starts as NoPlugin with a Usage exit, so text that is not a link, or that no plug-in
// serves, comes back with only a message. Otherwise Failover makes the request, and its verdict
// sets result, exit, tries and account. Only a Link verdict fills direct and r.plugin, and
// download and serve start a transfer only when r.plugin is set.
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
    if (IsMissingAccountFile(report.message, plugin->AccountFile()))
      report.message = NoAccountFileAdvice(plugin->name, plugin->AccountFile(), plugin->options != nullptr);
  }
  return r;
}

// The links are opened before the empty check, so an unreadable batch file is reported even when
// no link was given. Each line gets the next index. A bad line goes through BadLine and is never
// resolved.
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
    // A success prints its direct link. A failure prints "link: description" on the output, or,
    // with urls_only, goes to the notes so that the output holds only direct links.
    if (report.exit == Exit::Ok) report.out = report.direct;
    else if (!urls_only) report.out = raw + ": " + Describe(report.result, report.message);
    else report.notes.push_back(raw + ": " + Describe(report.result, report.message));
    if (!reporter.Add(index, std::move(report))) return StdoutFailed();
  }
  // reporter.count() is the number of reports added, which is the number of lines read.
  return Finish("resolve", reporter.status(), links, reporter.count());
}

}  // namespace plghost

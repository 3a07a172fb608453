// plghost download: resolves links and downloads the files, resumable,
// several at once.
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <set>

#include "commands.h"
#include "disk.h"
#include "hooks.h"
#include "interrupt.h"
#include "output.h"
#include "progress.h"

namespace plghost {

namespace {

// The exit code of a run that Ctrl-C or SIGTERM ended, as a shell reports it.
constexpr int kInterruptedExit = 130;

// A download that could not start or did not end.
void TransferFailed(LinkReport& report, const std::string& error) {
  report.notes.push_back(error);
  report.message = error;
  report.result = LinkResult::TransferFailed;
  report.exit = Exit::Failed;
}

// The target is there already: it stays, the link counts as done and goes
// into the archive, so that later runs do not resolve it again.
void Kept(LinkReport& report, const std::string& output, Archive& archive, bool archiving) {
  report.notes.push_back(output + " exists; kept it (--force replaces it)");
  report.result = LinkResult::Kept;
  report.out = output;
  report.file = output;
  report.bytes = FileSize(output);
  report.exit = Exit::Ok;
  if (archiving)
    if (const std::string error = archive.Add(report.link); !error.empty()) report.notes.push_back(error);
}

// A download that an interrupt stopped, or that it kept from starting.
void Unfinished(LinkReport& report) {
  report.message = "interrupted";
  report.result = LinkResult::TransferFailed;
  report.exit = Exit::Failed;
}

// The link's row in the summary.
SummaryRow RowOf(const LinkReport& report, const DownloadDone* done) {
  SummaryRow row;
  row.bytes = report.bytes;
  if (done && done->error.empty()) {
    row.status = "saved";
    if (done->seconds > 0) row.speed = static_cast<double>(done->received) / done->seconds;
    row.text = Visible(report.file);
  } else if (done && done->interrupted) {
    row.status = "interrupted";
    row.bytes = done->bytes;
    row.text = Visible(report.file);
  } else if (report.result == LinkResult::Kept) {
    row.status = "kept";
    row.text = Visible(report.file);
  } else if (report.result == LinkResult::Skipped) {
    row.status = "skipped";
    row.text = Visible(report.link) + ": in the archive";
  } else {
    row.status = report.message == "interrupted" ? "interrupted" : ResultText(report.result);
    row.bytes.reset();
    row.text = Visible(report.link) + (report.message.empty() ? "" : ": " + OneLine(report.message));
  }
  return row;
}

}  // namespace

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
  const bool archiving = !args.archive.empty();
  if (archiving) {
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
    Kept(report, args.output, archive, archiving);
    report.message = report.notes[0];
    return reporter.Add(0, std::move(report)) ? Code(reporter.status()) : StdoutFailed();
  }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  CatchInterrupts();
  if (args.options.progress) CatchResize();
  args.options.several = several;
  const bool quiet = args.options.quiet;
  std::optional<Loaded> loaded;  // loaded for the first link that needs a plug-in
  std::optional<Failover> failover;
  std::optional<Downloader> downloader;
  downloader.emplace(args.options);
  std::map<size_t, LinkReport> downloading;
  std::map<size_t, SummaryRow> rows;
  std::vector<std::string> unfinished;  // what an interrupt left, for its message
  std::set<std::string> taken;          // the targets of this run's links so far
  const auto started = std::chrono::steady_clock::now();
  uint64_t received = 0;
  size_t finished = 0;
  size_t index = 0;
  // A link's report is final: printed in order, counted, its summary row kept.
  // The links known so far: those given, and those of the batch file read.
  bool all_read = args.batch.empty();
  const auto tally = [&] {
    downloader->Tally(finished, all_read ? std::max(args.links.size(), index) : std::max(args.links.size(), index + 1),
                      all_read);
  };
  // Waits, when the run ends, for the hooks it started.
  HookRunner hooks(setup.hooks.on_complete, setup.hooks.on_error, setup.hooks.timeout,
                   [](const std::string& line) { Error(line); });
  const auto add = [&](size_t at, LinkReport report, const DownloadDone* done) {
    const bool interrupted = done && done->interrupted;
    if (hooks.active() && !interrupted && report.result != LinkResult::Skipped) {
      HookEvent event;
      event.id = static_cast<int64_t>(at) + 1;  // the link's place in the run
      event.file = report.exit == Exit::Ok ? report.file : "";
      event.link = report.link;
      event.plugin = report.plugin;
      if (report.exit == Exit::Ok) event.bytes = report.bytes;
      event.result = ResultText(report.result);
      event.message = report.message;
      hooks.Finished(std::move(event), report.exit == Exit::Ok);
    }
    rows[at] = RowOf(report, done);
    ++finished;
    tally();
    return reporter.Add(at, std::move(report));
  };
  // Reports the downloads that have ended; false when stdout failed.
  const auto collect = [&](bool wait) {
    for (DownloadDone& done : downloader->Collect(wait)) {
      LinkReport& report = downloading[done.index];
      received += done.received;
      if (done.interrupted) {
        Unfinished(report);
        unfinished.push_back(report.file + (done.bytes > 0 ? " (" + std::to_string(done.bytes) + " bytes in " +
                                                                 done.part_path + ")"
                                                           : ""));
      } else if (done.error.empty()) {
        report.out = report.file;
        report.bytes = done.bytes;
        if (archiving)
          if (const std::string error = archive.Add(report.link); !error.empty()) report.notes.push_back(error);
      } else {
        TransferFailed(report, done.error);
      }
      const bool printed = add(done.index, std::move(report), &done);
      downloading.erase(done.index);
      if (!printed) return false;
    }
    return true;
  };
  std::string raw, bad;
  for (; !Interrupted() && links.Next(raw, bad); ++index) {
    // Resolve no further ahead than one link more than the downloads under way.
    while (downloader->Pending() > static_cast<size_t>(args.options.jobs))
      if (!collect(true)) return StdoutFailed();
    if (!collect(false)) return StdoutFailed();
    tally();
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
      if (Interrupted()) {
        Unfinished(report);  // its request was cut short: the same command asks again
      } else if (resolved.plugin) {
        const std::string& direct = report.direct;
        if (setup.host.verbose || setup.host.debug) report.notes.push_back("direct link: " + direct);
        std::string output = !args.output.empty()    ? args.output
                             : args.folder.empty() ? FileNameOf(direct)
                                                   : args.folder + "/" + FileNameOf(direct);
        // Two links of the run with one name: the later one is numbered,
        // so neither waits on the other's lock nor takes its file.
        const std::string wanted = output;
        for (unsigned n = 1; taken.count(output) > 0; ++n) output = NumberedName(wanted, n, kMaxFileName);
        taken.insert(output);
        if (output != wanted && !quiet)
          Error(wanted + " is the name of an earlier link's file in this run; saving as " + output);
        report.file = output;
        auto part = std::make_unique<PartFile>();
        bool kept = false;
        const std::string error = Interrupted() ? std::string() : part->Open(output, args.options.replace, kept);
        if (Interrupted()) {
          part.reset();
          Unfinished(report);
          unfinished.push_back(output);
        } else if (!error.empty()) {
          TransferFailed(report, error);
        } else if (kept) {
          Kept(report, output, archive, archiving);
        } else {
          DownloadJob job;
          job.index = index;
          job.url = direct;
          job.output = output;
          job.part = std::move(part);
          job.config = resolved.plugin->session->config();
          job.cookies = resolved.plugin->session->cookies();
          downloading[index] = std::move(report);
          downloader->Submit(std::move(job));
          continue;
        }
      } else {
        report.notes.push_back(raw + ": " + Describe(report.result, report.message));
      }
    }
    if (!add(index, std::move(report), nullptr)) return StdoutFailed();
  }
  all_read = true;
  tally();
  while (downloader->Pending() > 0)
    if (!collect(true)) return StdoutFailed();
  downloader.reset();  // its block erased
  if (several && !quiet) {
    std::vector<SummaryRow> ordered;
    for (auto& [at, row] : rows) ordered.push_back(std::move(row));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const std::string& line : SummaryLines(ordered, received, seconds)) ErrorLine(line);
  }
  if (Interrupted()) {
    Error(InterruptSignal() == SIGTERM ? "terminated" : "interrupted");
    for (const std::string& file : unfinished) Error("unfinished: " + file);
    Error(unfinished.empty() ? "the same command goes on with the links not yet done"
                             : "the same command resumes the unfinished files");
    return kInterruptedExit;
  }
  return Finish("download", reporter.status(), links, index);
}

}  // namespace plghost

// plghost download: resolves links and downloads the files, resumable,
// several at once.
#include <map>
#include <memory>

#include "commands.h"
#include "disk.h"
#include "output.h"

namespace plghost {

namespace {

// A download that could not start or did not end.
void TransferFailed(LinkReport& report, const std::string& error) {
  report.notes.push_back(error);
  report.message = error;
  report.result = LinkResult::TransferFailed;
  report.exit = Exit::Failed;
}

// The target is there already: it stays, and the link counts as done.
void Kept(LinkReport& report, const std::string& output) {
  report.notes.push_back(output + " exists; kept it (--force replaces it)");
  report.out = output;
  report.file = output;
  report.bytes = FileSize(output);
  report.exit = Exit::Ok;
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

}  // namespace plghost

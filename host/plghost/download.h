// Fetching a resolved file to disk, resumable, with a progress bar.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <set>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disk.h"
#include "download_transfer.h"
#include "http.h"
#include "progress.h"

namespace plghost {

// Longest default file name: NAME.part.meta still fits the usual limit of
// 255 bytes on a name.
inline constexpr size_t kMaxFileName = 245;

// The file name a direct link suggests, safe to create in the current
// folder: its last path segment, percent-decoded, with "/", "\\" and control
// bytes as "_", without leading dots, cut to kMaxFileName bytes (not inside
// a UTF-8 character); "download" when nothing is left.
std::string FileNameOf(const std::string& url);

struct DownloadOptions {
  bool replace = false;   // --force: a file at the target is replaced
  bool progress = false;  // draw the progress block on stderr
  bool quiet = false;     // -q: no notes but the errors
  bool several = false;   // a run of more than one link: the block has a total line
  int jobs = 1;           // -j: downloads at once
  Retry retry;            // downloads that fail in transit go on from their partial file
  // Called on the downloads' thread each time a download has ended and
  // can be collected (the service's worker waits for it).
  std::function<void()> on_done;
};

// One file to fetch: the place of its link in the run, the direct link, and
// its partial file, opened and locked (see PartFile), which the download
// owns from then on. It goes through the plug-in's cookies and settings.
struct DownloadJob {
  size_t index = 0;
  std::string url;
  std::string output;
  std::unique_ptr<PartFile> part;
  SessionConfig config;
  std::shared_ptr<CookieShare> cookies;
};

struct DownloadDone {
  size_t index = 0;
  std::string error;         // empty: saved
  uint64_t bytes = 0;        // the file's size; interrupted: the bytes in its partial file
  uint64_t received = 0;     // bytes that came in this run
  double seconds = 0;        // from the first transfer's start
  bool interrupted = false;  // stopped by Ctrl-C or SIGTERM
  bool cancelled = false;    // stopped by Cancel
  std::string part_path;
};

// A download under way, as the service shows it.
struct DownloadProgress {
  size_t index = 0;
  uint64_t done = 0;   // bytes of the file so far
  uint64_t total = 0;  // expected (0: unknown)
  std::optional<double> speed;
};

// Runs up to `jobs` downloads at once on a thread of its own, with libcurl's
// multi interface. Each goes to its partial file, which a later run resumes;
// only a whole answer of the expected length is renamed to the target. A
// transfer that fails in transit is tried again (Retry) from where its
// partial file ends. Plug-ins are never called from here. Once an
// interrupt comes (interrupt.h), every download stops and is collected as
// interrupted, its partial file kept (an empty one removed).
class Downloader {
 public:
  explicit Downloader(const DownloadOptions& options);
  // Stops what still runs; partial files keep their bytes.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  void Submit(DownloadJob job);
  // Submitted and not yet collected.
  size_t Pending() const;
  // The downloads that have ended; with `wait`, waits for one while any is pending.
  std::vector<DownloadDone> Collect(bool wait);
  // For the total line: links of the run finished, and known so far
  // (`all_known`: no more will come).
  void Tally(size_t finished, size_t links, bool all_known);
  // Stops the download of link `index`, keeping its partial file; it is
  // collected as cancelled. Nothing happens when it has ended already.
  void Cancel(size_t index);
  // The downloads under way, as of the thread's last round (a second ago
  // at most).
  std::vector<DownloadProgress> Progress() const;

 private:
  struct Running;
  void Run();
  void Loop();
  void Start(Running& r);
  void Finished(Running& r, CURLcode code);
  void Draw(bool force);
  // Stops the downloads `which` picks, their partial files kept.
  void Stop(const std::function<bool(const Running&)>& which, bool interrupted);
  void Sample();
  double Now() const;

  const DownloadOptions options_;
  CURLM* multi_;
  mutable std::mutex mutex_;
  std::condition_variable done_signal_;
  std::vector<DownloadJob> submitted_;  // not yet taken by the thread
  std::vector<DownloadDone> done_;
  size_t pending_ = 0;
  bool stop_ = false;
  size_t finished_links_ = 0;
  size_t links_ = 0;
  bool all_known_ = false;
  std::set<size_t> cancel_;
  std::vector<DownloadProgress> progress_;
  // The thread's own.
  std::vector<std::unique_ptr<Running>> running_;
  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_drawn_{};
  double last_sampled_ = -1;
  SpeedWindow total_speed_;
  uint64_t finished_bytes_ = 0;     // of the files saved in this run
  uint64_t finished_received_ = 0;  // of them, received in this run
  std::thread thread_;
};

}  // namespace plghost

// Fetching a resolved file to disk, resumable, with a progress bar.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disk.h"
#include "download_transfer.h"
#include "http.h"

namespace plghost {

// Longest default file name: NAME.part.meta still fits the usual limit of
// 255 bytes on a name.
inline constexpr size_t kMaxFileName = 245;

// The file name a direct link suggests, safe to create in the current
// folder: its last path segment, percent-decoded, with "/", "\\" and control
// bytes as "_", without leading dots, cut to kMaxFileName bytes (not inside
// a UTF-8 character); "download" when nothing is left.
std::string FileNameOf(const std::string& url);

// "1.5 MiB", "812.0 KiB", "37 B".
std::string HumanSize(double bytes);

// One line of the bar: name, percent, bar, sizes, speed, time left.
std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         double bytes_per_second, int width);

struct DownloadOptions {
  bool replace = false;   // --force: a file at the target is replaced
  bool progress = false;  // draw the bar on stderr
  int jobs = 1;           // -j: downloads at once
  Retry retry;            // downloads that fail in transit go on from their partial file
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
  std::string error;   // empty: saved
  uint64_t bytes = 0;  // the file's size
};

// Runs up to `jobs` downloads at once on a thread of its own, with libcurl's
// multi interface. Each goes to its partial file, which a later run resumes;
// only a whole answer of the expected length is renamed to the target. A
// transfer that fails in transit is tried again (Retry) from where its
// partial file ends. Plug-ins are never called from here.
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

 private:
  struct Running;
  void Run();
  void Loop();
  void Start(Running& r);
  void Finished(Running& r, CURLcode code);
  void Draw(bool force);

  const DownloadOptions options_;
  CURLM* multi_;
  mutable std::mutex mutex_;
  std::condition_variable done_signal_;
  std::vector<DownloadJob> submitted_;  // not yet taken by the thread
  std::vector<DownloadDone> done_;
  size_t pending_ = 0;
  bool stop_ = false;
  // The thread's own.
  std::vector<std::unique_ptr<Running>> running_;
  std::chrono::steady_clock::time_point last_drawn_{};
  std::chrono::steady_clock::time_point speed_time_{};
  uint64_t speed_done_ = 0;
  double speed_ = 0;
  std::thread thread_;
};

}  // namespace plghost

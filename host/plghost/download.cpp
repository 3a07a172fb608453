/*
 * Runs a run's downloads on one worker thread around a libcurl multi handle and turns each into a
 * DownloadDone for the caller. Submit, Cancel and Tally pass work and counts to the thread under
 * mutex_ and wake its poll. Loop moves new jobs into running_ and starts transfers, up to
 * options_.jobs at once, in submission order. It hands each ended handle to Finished, which
 * restarts the download, schedules a retry or publishes the result. Collect takes published
 * results under the same mutex and lowers pending_, while Sample and Draw feed the progress
 * snapshot and the stderr block from the thread's own running_ list.
 */
#include "download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "exit_codes.h"
#include "interrupt.h"
#include "output.h"

namespace plghost {

std::string FileNameOf(const std::string& url) {
  std::string name;
  if (CURLU* parsed = curl_url()) {
    char* path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK && path) {
      // The segment first, then decoding: an encoded "/" is no separator.
      const std::string_view whole(path);
      // rfind gives npos when the path has no '/', and npos + 1 wraps to 0, so the whole path is
      // kept; a path ending in '/' leaves an empty segment and so the name "download".
      const std::string_view segment = whole.substr(whole.rfind('/') + 1);
      int size = 0;
      if (char* decoded = curl_easy_unescape(nullptr, segment.data(), static_cast<int>(segment.size()), &size)) {
        name.assign(decoded, static_cast<size_t>(size));
        curl_free(decoded);
      }
      curl_free(path);
    }
    curl_url_cleanup(parsed);
  }
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // find_first_not_of gives npos for a name of dots only, and erase(0, npos) then empties it: ".."
  // ends as "download", "..cfg" as "cfg".
  name.erase(0, name.find_first_not_of('.'));
  if (name.size() > kMaxFileName) {
    // Backs off over UTF-8 continuation bytes (10xxxxxx): when byte 245 continues a character
    // begun at byte 244, cut becomes 244 and resize drops that whole character.
    size_t cut = kMaxFileName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

// One download on the thread: its job, the transfer under way (none while
// it waits for a retry), and what the bar shows.
struct Downloader::Running {
  DownloadJob job;
  std::string name;  // for the bar and the notes: the target's last component, made visible
  std::unique_ptr<DownloadTransfer> transfer;
  int retries = 0;  // used so far
  // The default, the clock's epoch, lets a new entry start at once; Finished moves it forward for
  // a retry.
  std::chrono::steady_clock::time_point not_before{};
  // Left at time_point{} until Start runs; Start and Draw use that value to tell a download that
  // never started.
  std::chrono::steady_clock::time_point started{};  // the first transfer's start
  uint64_t base = 0;    // the bytes on disk then
  bool ranged = false;  // the transfer under way asks for the rest of a partial file
  // Set by Start to the resume offset and then by the progress callback, so it counts from the
  // file's start, not the transfer's.
  uint64_t done = 0;    // bytes of the file so far
  uint64_t total = 0;   // expected (0: unknown)
  uint64_t received = 0;  // bytes that came in this run, for the speed
  SpeedWindow speed;
};

// The thread starts in the body, after multi_ exists and every member has its value, since Run
// uses them at once.
Downloader::Downloader(const DownloadOptions& options) : options_(options) {
  InitHttp();
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { Run(); });
}

Downloader::~Downloader() {
  {
    // stop_ is set under the lock the loop reads it with, and the wakeup cuts the poll short so
    // the loop sees it within one round; multi_ is cleaned up only after join, when no thread uses
    // it any more.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
  if (options_.progress) DrawBlock({});
}

void Downloader::Submit(DownloadJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    submitted_.push_back(std::move(job));
    // pending_ counts a job from here until Collect hands out its DownloadDone, whether it is
    // waiting, running or already published.
    ++pending_;
  }
  // Wakes curl_multi_poll so the loop takes the job without waiting out its timeout.
  curl_multi_wakeup(multi_);
}

size_t Downloader::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

std::vector<DownloadDone> Downloader::Collect(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without wait this returns whatever is there, maybe nothing; with wait it returns an empty list
  // only when nothing is pending.
  if (wait) done_signal_.wait(lock, [this] { return !done_.empty() || pending_ == 0; });
  std::vector<DownloadDone> done;
  done.swap(done_);
  // Each DownloadDone stands for one submitted job, so this keeps pending_ equal to the jobs not
  // yet collected.
  pending_ -= done.size();
  return done;
}

void Downloader::Tally(size_t finished, size_t links, bool all_known) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read back by Draw under the same lock for the total line.
  finished_links_ = finished;
  links_ = links;
  all_known_ = all_known;
}

double Downloader::Now() const {
  // Seconds since the Downloader was made, the time value given to the speed windows and to
  // Sample's spacing.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

void Downloader::Start(Running& r) {
  // Each attempt goes on from what the PartFile holds now, so a retry after a failed transfer
  // resumes where the bytes on disk end.
  const ResumePoint from = r.job.part->Resume();
  r.done = from.offset;
  r.ranged = from.offset > 0;
  // Only the first attempt sets started and base and prints the resume note; retries and restarts
  // keep them, so DownloadDone.seconds spans every attempt.
  if (r.started == std::chrono::steady_clock::time_point{}) {
    r.started = std::chrono::steady_clock::now();
    r.base = from.offset;
    if (from.offset > 0 && !options_.quiet)
      Error("resuming " + r.job.output + " from " + std::to_string(from.offset) + " bytes");
  }
  // A raw pointer is enough: the Running sits behind a unique_ptr, so its address holds while
  // running_ grows, and it owns the transfer that calls back.
  Running* self = &r;
  r.transfer = std::make_unique<DownloadTransfer>(r.job.config, r.job.cookies, r.job.url, from, *r.job.part,
                                                  [self](uint64_t done, uint64_t total) {
                                                    // Only bytes that came count; a body that
                                                    // starts again from zero counts anew.
                                                    if (done >= self->done) self->received += done - self->done;
                                                    else self->received += done;
                                                    // Example: with 5000 counted from a range answer, a
                                                    // body restarted from zero that reports 1200 adds
                                                    // 1200, and its next report of 1500 adds 300.
                                                    self->done = done;
                                                    self->total = total;
                                                  });
  curl_multi_add_handle(multi_, r.transfer->handle());
}

void Downloader::Finished(Running& r, CURLcode code) {
  // The handle leaves the multi before Finish reads its results and the transfer that owns it is
  // destroyed.
  curl_multi_remove_handle(multi_, r.transfer->handle());
  // Read first, since Start on the restart path overwrites r.ranged.
  const bool ranged = r.ranged;
  DownloadResult result = r.transfer->Finish(code);
  r.transfer.reset();
  PartFile& part = *r.job.part;
  if (result.restart && ranged) {
    // An answer to the range that cannot be used: the whole file, once more.
    if (part.Restart()) return Start(r);
    result.error = std::string("cannot write the file: ") + std::strerror(errno);
  } else if (result.restart) {
    // A restart after a request with no range is not restarted; it becomes an error and goes
    // through the retry check below.
    result.error = "the server's answers to a range request cannot be used";
  }
  // After is asked about the attempt that just failed, counted from 1; with no error no retry is
  // asked for.
  const std::optional<RetryStep> again =
      result.error.empty() ? std::nullopt : options_.retry.After(r.retries + 1, result.transient);
  if (again) {
    ++r.retries;
    Error(r.job.output + ": transfer failed: " + result.error + "; " + again->note);
    // The transfer stays null and the part stays open and locked; Loop starts the download again
    // once not_before has passed and a place is free.
    r.not_before = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(again->delay));
    return;  // started again by the loop
  }
  DownloadDone done;
  done.index = r.job.index;
  done.received = r.received;
  done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
  if (!result.error.empty()) {
    done.error = "transfer failed: " + result.error;
    if (part.size() > 0)
      done.error += "; " + std::to_string(part.size()) + " bytes kept in " + part.part_path() +
                    ", the same command resumes";
  } else {
    // Read before Finish moves the partial file to its target.
    done.bytes = part.size();
    done.error = part.Finish(options_.replace);
    // Only saved files join the totals that Draw starts from.
    if (done.error.empty()) {
      finished_bytes_ += done.bytes;
      finished_received_ += done.received;
      if (options_.progress) ErrorLine(SavedLine(Visible(r.job.output), done.bytes, done.received, done.seconds));
    }
  }
  r.job.part.reset();  // closed (and, when empty, removed) before the caller hears of it
  Draw(true);          // without this file's line
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(std::move(done));
    done_signal_.notify_all();
  }
  // Called with mutex_ released, so it may call Collect or Pending, which lock it.
  if (options_.on_done) options_.on_done();
}

void Downloader::Cancel(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An index with no Running left matches nothing in Stop, so cancelling an ended download does
    // nothing.
    cancel_.insert(index);
  }
  curl_multi_wakeup(multi_);
}

std::vector<DownloadProgress> Downloader::Progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

void Downloader::Sample() {
  const double time = Now();
  // At most four samples a second; last_sampled_ starts at -1 so the first call always samples.
  if (time - last_sampled_ < 0.25) return;
  last_sampled_ = time;
  std::vector<DownloadProgress> progress;
  for (const auto& r : running_) {
    // A download waiting for a retry gets no entry, so Progress lists only transfers under way.
    if (!r->transfer) continue;
    // The window gets the running total of bytes received, with the time it was read.
    r->speed.Add(time, r->received);
    progress.push_back({r->job.index, r->done, r->total, r->speed.Rate()});
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Built outside the lock and swapped in, so Progress callers wait only for the swap.
  progress_.swap(progress);
}

void Downloader::Stop(const std::function<bool(const Running&)>& which, bool interrupted) {
  std::vector<DownloadDone> stopped;
  for (auto it = running_.begin(); it != running_.end();) {
    const auto& r = *it;
    if (!which(*r)) {
      ++it;
      continue;
    }
    // A download waiting for a retry has no transfer to detach.
    if (r->transfer) {
      curl_multi_remove_handle(multi_, r->transfer->handle());
      r->transfer.reset();
    }
    DownloadDone done;
    done.index = r->job.index;
    done.error = interrupted ? "interrupted" : "cancelled";
    done.interrupted = interrupted;
    done.cancelled = !interrupted;
    done.received = r->received;
    done.bytes = r->job.part ? r->job.part->size() : 0;
    done.part_path = r->job.part ? r->job.part->part_path() : r->job.output + ".part";
    r->job.part.reset();  // an empty partial file goes
    stopped.push_back(std::move(done));
    // erase returns the next entry, so no entry is skipped.
    it = running_.erase(it);
  }
  // Forced, so the lines of the downloads just erased go at once; drawn even when nothing stopped.
  Draw(true);
  if (stopped.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (DownloadDone& done : stopped) done_.push_back(std::move(done));
    done_signal_.notify_all();
  }
  if (options_.on_done) options_.on_done();
}

void Downloader::Draw(bool force) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (!options_.progress) return;
  const bool resized = ResizeSeen();
  // A resize redraws at once; otherwise the block is redrawn at most every 250 ms unless forced.
  if (!force && !resized && now - last_drawn_ < std::chrono::milliseconds(250)) return;
  last_drawn_ = now;
  const double time = Now();
  const size_t columns = TerminalColumns();
  // One column short of the width: a full line would leave the cursor
  // waiting to wrap, which terminals handle differently.
  const size_t width = columns > 1 ? columns - 1 : 1;
  std::vector<std::string> lines;
  // Saved files count as whole, so their size goes into both done and total.
  uint64_t received = finished_received_, done = finished_bytes_, total = finished_bytes_;
  bool sized = true;
  for (const auto& r : running_) {
    // Entries whose part was released or that never started add nothing; ones waiting for a retry
    // count in the totals but draw no line of their own.
    if (!r->job.part || r->started == Clock::time_point{}) continue;
    received += r->received;
    done += r->done;
    total += r->total;
    // One download of unknown size makes the whole total unknown, and the total line then gets
    // nullopt.
    sized = sized && r->total > 0;
    if (!r->transfer) continue;
    lines.push_back(FileLine(r->name, r->done, r->total, r->speed.Rate(), width));
  }
  total_speed_.Add(time, received);
  if (options_.several) {
    size_t finished = 0, links = 0;
    bool all_known = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished = finished_links_;
      links = links_;
      all_known = all_known_;
    }
    // With 3 of 5 links finished and more to come the line shows; once all 5 are known and
    // finished it is left out.
    if (!(all_known && finished >= links))
      lines.push_back(FitList(
          TotalLine(finished, links, all_known, done, sized ? std::optional<uint64_t>(total) : std::nullopt,
                    total_speed_.Rate()),
          width));
  }
  DrawBlock(lines);
}

void Downloader::Run() {
  try {
    Loop();
  } catch (const std::exception& e) {
    // Only memory can run out here; the run ends, the partial files are kept.
    Error(std::string("downloads stopped: ") + e.what());
    // std::_Exit runs no destructors or atexit handlers, so no thread is unwound and no PartFile
    // destructor runs.
    std::_Exit(Code(Exit::Failed));
  }
}

void Downloader::Loop() {
  using Clock = std::chrono::steady_clock;
  while (true) {
    if (Interrupted()) {
      DrainInterruptFd();
      Stop([](const Running&) { return true; }, true);
    }
    std::set<size_t> cancel;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // stop_ is checked before new jobs are taken, so jobs submitted after the destructor set it
      // are never started.
      if (stop_) break;
      for (DownloadJob& job : submitted_) {
        auto r = std::make_unique<Running>();
        // rfind gives npos without a '/', and npos + 1 is 0, so a bare name is kept whole.
        r->name = Visible(job.output.substr(job.output.rfind('/') + 1));
        r->job = std::move(job);
        running_.push_back(std::move(r));
      }
      submitted_.clear();
      cancel.swap(cancel_);
    }
    // Stop locks mutex_ itself, so it runs only after the block above releases it; a std::mutex
    // may not be locked twice by one thread.
    if (!cancel.empty()) Stop([&](const Running& r) { return cancel.count(r.job.index) > 0; }, false);
    // Start what may start, in the order of the links.
    const Clock::time_point now = Clock::now();
    int active = 0;
    // Counted first, so transfers already under way hold their places before any new one starts.
    for (const auto& r : running_) active += r->transfer ? 1 : 0;
    for (const auto& r : running_) {
      if (r->transfer || active >= options_.jobs || r->not_before > now) continue;
      Start(*r);
      ++active;
    }
    int still = 0;
    // Drives every transfer; the write and progress callbacks run inside this call, on this
    // thread.
    curl_multi_perform(multi_, &still);
    // still is reused here for the number of messages left in the queue.
    while (CURLMsg* message = curl_multi_info_read(multi_, &still)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = std::find_if(running_.begin(), running_.end(), [&](const auto& r) {
        return r->transfer && r->transfer->handle() == message->easy_handle;
      });
      if (found == running_.end()) continue;
      const CURLcode code = message->data.result;
      Running& r = **found;
      Finished(r, code);
      // Only a download that ended for good has its part released; one restarted or waiting for a
      // retry stays in running_. The entry is found again by address.
      if (!r.job.part) running_.erase(std::find_if(running_.begin(), running_.end(),
                                                   [&](const auto& p) { return p.get() == &r; }));
    }
    Sample();
    Draw(false);
    // Until a download may start (a free place, a retry due), a second at
    // most (the bar), or a wakeup.
    const Clock::time_point later = Clock::now();
    Clock::time_point next = later + std::chrono::seconds(1);
    active = 0;
    for (const auto& r : running_) active += r->transfer ? 1 : 0;
    // A waiting download shortens the wait to its not_before when that lies ahead or a place is
    // free; a past time gives a negative wait, clamped to 0, so the next round starts it. Example:
    // jobs 2, both busy, a third due in 300 ms: the poll waits 300 ms, or 250 with the bar.
    for (const auto& r : running_)
      if (!r->transfer && (r->not_before > later || active < options_.jobs)) next = std::min(next, r->not_before);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    // The block is drawn a few times a second; an interrupt wakes the poll.
    const long most = options_.progress ? 250 : 1000;
    // The interrupt fd is polled with the transfers, so a signal ends the wait early; without such
    // an fd only the transfers and wakeups end it.
    curl_waitfd interrupt{InterruptFd(), CURL_WAIT_POLLIN, 0};
    curl_multi_poll(multi_, interrupt.fd >= 0 ? &interrupt : nullptr, interrupt.fd >= 0 ? 1 : 0,
                    static_cast<int>(std::clamp<long>(wait.count(), 0, most)), nullptr);
  }
  // Handles leave the multi before clear destroys the transfers that own them and closes each
  // partial file.
  for (const auto& r : running_)
    if (r->transfer) curl_multi_remove_handle(multi_, r->transfer->handle());
  running_.clear();
}

}  // namespace plghost

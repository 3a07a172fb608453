#include "download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "disk.h"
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
  name.erase(0, name.find_first_not_of('.'));
  if (name.size() > kMaxFileName) {
    size_t cut = kMaxFileName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

std::string HumanSize(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  else std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         double bytes_per_second, int width) {
  std::string line = name + "  ";
  if (total > 0) {
    const double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(part * 100));
    const int filled = static_cast<int>(part * width);
    line += percent;
    line += '[';
    line += std::string(static_cast<size_t>(filled), '#');
    line += std::string(static_cast<size_t>(width - filled), '.');
    line += "]  " + HumanSize(static_cast<double>(done)) + " / " + HumanSize(static_cast<double>(total));
  } else {
    line += HumanSize(static_cast<double>(done));
  }
  line += "  " + HumanSize(bytes_per_second) + "/s";
  if (total > done && bytes_per_second > 0) {
    const auto left = static_cast<long>(static_cast<double>(total - done) / bytes_per_second + 0.5);
    char eta[32];
    std::snprintf(eta, sizeof eta, "  ETA %ld:%02ld:%02ld", left / 3600, left / 60 % 60, left % 60);
    line += eta;
  }
  return line;
}

DownloadOutcome DownloadFile(Session& session, const std::string& url, const std::string& output,
                             const DownloadOptions& options) {
  DownloadOutcome outcome;
  PartFile part;
  outcome.error = part.Open(output, options.replace, outcome.kept);
  if (!outcome.error.empty() || outcome.kept) return outcome;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last_drawn{};
  const std::string name = Visible(output.substr(output.rfind('/') + 1));
  uint64_t base = part.size();  // bytes on disk before this run's transfer
  bool drawn = false;
  bool finished_drawn = false;
  const ProgressFn draw = [&](uint64_t done, uint64_t total) {
    const Clock::time_point now = Clock::now();
    const bool finished = total > 0 && done >= total;
    if (finished_drawn || (!finished && now - last_drawn < std::chrono::milliseconds(100))) return;
    finished_drawn = finished;
    last_drawn = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double speed = seconds > 0 ? static_cast<double>(done - std::min(done, base)) / seconds : 0;
    std::fprintf(stderr, "\r%s ", ProgressLine(name, done, total, speed, 30).c_str());
    std::fflush(stderr);
    drawn = true;
  };
  ResumePoint from = part.Resume();
  DownloadResult result;
  // An answer to the range that cannot be used: once more, from zero.
  for (int attempt = 0; attempt < 2; ++attempt) {
    result = session.Download(url, from, part, options.progress ? draw : ProgressFn());
    if (!result.restart) break;
    if (!part.Restart()) {
      result.error = std::string("cannot write the file: ") + std::strerror(errno);
      break;
    }
    from = ResumePoint{};
    base = 0;
  }
  if (drawn) std::fputc('\n', stderr);
  if (result.restart) result.error = "the server's answers to a range request cannot be used";
  if (!result.error.empty()) {
    outcome.error = "transfer failed: " + result.error;
    if (part.size() > 0)
      outcome.error += "; " + std::to_string(part.size()) + " bytes kept in " + part.part_path() +
                       ", the same command resumes";
    return outcome;
  }
  outcome.error = part.Finish(options.replace);
  return outcome;
}

}  // namespace plghost

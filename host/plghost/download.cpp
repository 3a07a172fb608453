#include "download.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace plghost {

std::string FileNameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  if (scheme != std::string::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  const size_t last = path.rfind('/');
  std::string name = last == std::string::npos ? path : path.substr(last + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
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
                             bool progress) {
  DownloadOutcome outcome;
  const std::string part = output + ".part";
  struct stat info {};
  const uint64_t offset = stat(part.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  std::FILE* file = std::fopen(part.c_str(), offset > 0 ? "r+b" : "wb");
  if (!file) {
    outcome.error = "cannot write " + part + ": " + std::strerror(errno);
    return outcome;
  }
  if (offset > 0) std::fseek(file, 0, SEEK_END);
  outcome.resumed = offset > 0;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last_drawn{};
  const std::string name = FileNameOf(output);
  bool drawn = false;
  bool finished_drawn = false;
  const ProgressFn draw = [&](uint64_t done, uint64_t total) {
    const Clock::time_point now = Clock::now();
    const bool finished = total > 0 && done >= total;
    if (finished_drawn || (!finished && now - last_drawn < std::chrono::milliseconds(100))) return;
    finished_drawn = finished;
    last_drawn = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double speed = seconds > 0 ? static_cast<double>(done - std::min(done, offset)) / seconds : 0;
    std::fprintf(stderr, "\r%s ", ProgressLine(name, done, total, speed, 30).c_str());
    std::fflush(stderr);
    drawn = true;
  };
  const DownloadResult result = session.Download(url, file, offset, progress ? draw : ProgressFn());
  const bool closed = std::fclose(file) == 0;
  if (drawn) std::fputc('\n', stderr);

  outcome.size = result.written;
  if (!result.error.empty()) {
    outcome.error = result.error;
    if (result.written > 0)
      outcome.error += "; " + std::to_string(result.written) + " bytes kept in " + part +
                       ", the same command resumes";
    else
      std::remove(part.c_str());
    return outcome;
  }
  if (!closed || std::rename(part.c_str(), output.c_str()) != 0) {
    outcome.error = "cannot write " + output + ": " + std::strerror(errno);
    return outcome;
  }
  outcome.path = output;
  outcome.resumed = outcome.resumed && !result.restarted;
  return outcome;
}

}  // namespace plghost

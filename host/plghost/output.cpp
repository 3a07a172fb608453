#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace plghost {

namespace {

std::string g_stdout_error;  // set at the first failed write
std::mutex g_terminal;         // stderr's lines, and the status line's state
bool g_status_open = false;    // a status line is drawn and not ended
size_t g_status_width = 0;     // its length

// With g_terminal held: ends the status line before another line.
void EndStatus() {
  if (!g_status_open) return;
  std::fputc('\n', stderr);
  g_status_open = false;
}

void Hex(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      Hex(out, byte);
      Hex(out, static_cast<unsigned char>(text[++i]));
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      Hex(out, byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string OneLine(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view part = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.remove_suffix(1);
    if (part.empty()) continue;
    if (!line.empty()) line += ' ';
    line.append(part);
  }
  return Visible(line);
}

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number: this one.
    const int placeholder = open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) close(placeholder);
  }
}

bool Print(std::string_view line) {
  if (!g_stdout_error.empty()) return false;
  const std::string text = Visible(line);
  std::lock_guard<std::mutex> lock(g_terminal);
  EndStatus();
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (written) return true;
  g_stdout_error = errno ? std::strerror(errno) : "write error";
  return false;
}

const std::string& StdoutError() { return g_stdout_error; }

void Error(std::string_view line) { ErrorLine("plghost: " + Visible(line)); }

void ErrorLine(std::string_view visible_line) {
  const std::string text = std::string(visible_line) + "\n";
  std::lock_guard<std::mutex> lock(g_terminal);
  EndStatus();
  std::fputs(text.c_str(), stderr);
}

void DrawStatus(std::string_view visible_text, bool done) {
  const std::string text = "\r" + std::string(visible_text) + (done ? "\n" : " ");
  std::lock_guard<std::mutex> lock(g_terminal);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  g_status_open = !done;
  g_status_width = text.size();
}

void ClearStatus() {
  std::lock_guard<std::mutex> lock(g_terminal);
  if (!g_status_open) return;
  const std::string blank = "\r" + std::string(g_status_width, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  g_status_open = false;
}

std::string TimeText(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace plghost

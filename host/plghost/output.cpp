#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace plghost {

namespace {

std::string g_stdout_error;  // set at the first failed write
std::mutex g_terminal;         // stderr's lines, and the status block's state
// The status block as drawn: its lines, the last without LF, the cursor
// at its end. Empty: none on the screen.
std::vector<std::string> g_block;

// The sequence that takes the cursor to the block's first line and erases
// from there to the end of the screen ("" when no block is drawn).
std::string EraseText() {
  if (g_block.empty()) return {};
  std::string text = "\r";
  if (g_block.size() > 1) text += "\x1b[" + std::to_string(g_block.size() - 1) + "A";
  return text + "\x1b[J";
}

std::string BlockText(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// With g_terminal held: `text` for stderr, in one write with the erasing of
// the block before it and its drawing again after it.
void AroundBlock(const std::string& text) {
  const std::string all = EraseText() + text + BlockText(g_block);
  std::fputs(all.c_str(), stderr);
  std::fflush(stderr);
}

bool StdoutIsTerminal() {
  static const bool terminal = isatty(STDOUT_FILENO) != 0;
  return terminal;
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
  // On the terminal the block shares, the line goes above it.
  const bool around = !g_block.empty() && StdoutIsTerminal();
  if (around) {
    std::fputs(EraseText().c_str(), stderr);
    std::fflush(stderr);
  }
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (around) {
    std::fputs(BlockText(g_block).c_str(), stderr);
    std::fflush(stderr);
  }
  if (written) return true;
  g_stdout_error = errno ? std::strerror(errno) : "write error";
  return false;
}

const std::string& StdoutError() { return g_stdout_error; }

void Error(std::string_view line) { ErrorLine("plghost: " + Visible(line)); }

void ErrorLine(std::string_view visible_line) {
  const std::string text = std::string(visible_line) + "\n";
  std::lock_guard<std::mutex> lock(g_terminal);
  AroundBlock(text);
}

void DrawBlock(const std::vector<std::string>& visible_lines) {
  std::lock_guard<std::mutex> lock(g_terminal);
  if (visible_lines.empty() && g_block.empty()) return;
  const std::string text = EraseText() + BlockText(visible_lines);
  g_block = visible_lines;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void DrawStatus(std::string_view visible_text, bool done) {
  if (done) {
    DrawBlock({});
    ErrorLine(visible_text);
  } else {
    DrawBlock({std::string(visible_text)});
  }
}

void ClearStatus() { DrawBlock({}); }

std::string TimeText(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace plghost

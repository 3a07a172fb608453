// plghost download on a terminal: run in a pseudo-terminal of a fixed width
// (pty_screen.py) and replayed on a terminal emulator (python3-pyte), the
// screen and its scrollback hold only whole lines of known shapes: no stale
// characters of an earlier redraw, no progress line left behind, no line
// wider than the terminal, one final line per file with its path, and the
// summary; while it runs, a line per download and a total line, redrawn
// to the new width after a resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "harness.h"
#include "hostile.h"

namespace {

using e2e::EchoFolder;
using e2e::Hostile;
using e2e::TempDir;
using nlohmann::json;

constexpr const char* kPython = "/usr/bin/python3";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command's standard output, and whether it exited 0.
bool Output(const std::string& command, std::string& out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0;
}

// Why the emulator cannot be used here, or "".
std::string NoEmulator() {
  std::string out;
  if (!Output(std::string(kPython) + " -c 'import pyte' 2>/dev/null", out))
    return std::string("python3-pyte is not installed (") + kPython + " -c 'import pyte' failed)";
  return {};
}

const std::regex kFileLine(
    R"(^[abc]\.bin +[0-9]+%( \[[#.]+\])?(  [0-9.]+ (B|KiB|MiB)( / 97\.7 KiB)?)?(  [0-9.]+ (B|KiB|MiB)/s)?(  ETA [0-9]+:[0-9]{2}:[0-9]{2})?$)");
// A download whose size the server has not told yet.
const std::regex kUnsizedFileLine(R"(^[abc]\.bin  [0-9.]+ (B|KiB|MiB)(  [0-9.]+ (B|KiB|MiB)/s)?$)");
// Until every link of the run is known, the count of links so far has a "+".
const std::regex kTotalLine(
    R"(^[0-3] of (3|[0-3]\+) files, [0-9.]+ (B|KiB|MiB)( of [0-9.]+ (B|KiB|MiB))?(, [0-9.]+ (B|KiB|MiB)/s)?(, ETA [0-9]+:[0-9]{2}:[0-9]{2})?$)");
const std::regex kSavedLine(R"(^saved ([abc]\.bin)  97\.7 KiB in [0-9]+:[0-9]{2}:[0-9]{2}(, [0-9.]+ (B|KiB|MiB)/s)?$)");
const std::regex kSummaryRow(R"(^  saved    97\.7 KiB +[0-9.]+ (B|KiB|MiB)/s  ([abc]\.bin)$)");
const std::regex kReceived(R"(^  293\.0 KiB received in [0-9]+:[0-9]{2}:[0-9]{2}(, [0-9.]+ (B|KiB|MiB)/s)?$)");

bool Is(const std::string& line, const std::regex& shape) { return std::regex_match(line, shape); }

struct ScreenCase {
  const char* name;
  int columns;
  int resize_to;  // 0: no resize
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class Terminal : public ::testing::TestWithParam<ScreenCase> {
 protected:
  Hostile server_;
  EchoFolder plugins_;
  TempDir dir_;
  TempDir xdg_;
};

TEST_P(Terminal, OnlyWholeLinesOfKnownShapes) {
  const std::string why = NoEmulator();
  if (!why.empty()) GTEST_SKIP() << why;
  const ScreenCase& c = GetParam();
  // Three files of about 2.5 s each (the server paces them), two at once.
  std::string command = std::string(kPython) + " " + Quoted(PTY_SCREEN) + " --cols " + std::to_string(c.columns) +
                        " --cwd " + Quoted(dir_.folder());
  if (c.resize_to) command += " --resize-at 1.2 --resize-to " + std::to_string(c.resize_to);
  command += " -- /usr/bin/env XDG_STATE_HOME=" + Quoted(xdg_.File("state")) +
             " XDG_CONFIG_HOME=" + Quoted(xdg_.File("config")) + " " + Quoted(PLGHOST_EXE) + " --plugins " +
             Quoted(plugins_.folder());
  for (const std::string& arg : server_.ResolveArgs()) command += " " + Quoted(arg);
  command += " download -j 2";
  for (const char* name : {"a.bin", "b.bin", "c.bin"})
    command += " " + Quoted(server_.Script({"reply " + server_.Link(std::string("/dl/paced/") + name)}));
  std::string out;
  ASSERT_TRUE(Output(command, out)) << out;
  const json result = json::parse(out);
  EXPECT_EQ(result["status"], 0);
  const size_t final_columns = static_cast<size_t>(c.resize_to ? c.resize_to : c.columns);
  ASSERT_EQ(result["columns"], final_columns);

  // The end: each file's final line and its path on stdout, then the summary.
  const std::vector<std::string> lines = result["lines"];
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  std::vector<std::string> paths, saved, rest;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), final_columns) << line;
    std::smatch m;
    if (line == "a.bin" || line == "b.bin" || line == "c.bin") paths.push_back(line);
    else if (std::regex_match(line, m, kSavedLine)) saved.push_back(m[1]);
    else rest.push_back(line);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"})) << all;
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"})) << all;
  ASSERT_EQ(rest.size(), 6u) << all;
  EXPECT_EQ(rest[0], "plghost: summary");
  for (size_t i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rest[1 + i], m, kSummaryRow)) << rest[1 + i];
    EXPECT_EQ(m[2], std::string(1, static_cast<char>('a' + i)) + ".bin");
  }
  EXPECT_EQ(rest[4], "  total: 3 links, 3 saved");
  EXPECT_TRUE(Is(rest[5], kReceived)) << rest[5];

  // On the way: every line whole, of a known shape and within the width of
  // the moment (one column to spare).
  bool total_seen = false, file_seen = false, narrow_file_seen = false;
  for (const json& snapshot : result["snapshots"]) {
    const size_t columns = snapshot["columns"];
    for (const std::string& line : snapshot["lines"].get<std::vector<std::string>>()) {
      const bool file = Is(line, kFileLine) || Is(line, kUnsizedFileLine), total = Is(line, kTotalLine);
      EXPECT_TRUE(file || total || Is(line, kSavedLine) || line == "a.bin" || line == "b.bin" || line == "c.bin" ||
                  line == "plghost: summary" || Is(line, kSummaryRow) || line == "  total: 3 links, 3 saved" ||
                  Is(line, kReceived))
          << "at " << snapshot["time"] << ": \"" << line << "\"";
      if (file || total) {
        EXPECT_LT(line.size(), columns) << line;
      }
      total_seen = total_seen || total;
      file_seen = file_seen || file;
      narrow_file_seen = narrow_file_seen || (file && c.resize_to && columns == final_columns);
    }
  }
  EXPECT_TRUE(total_seen);
  EXPECT_TRUE(file_seen);
  if (c.resize_to) {
    EXPECT_TRUE(narrow_file_seen) << "no progress line drawn after the resize";
  }
}

const ScreenCase kScreenCases[] = {
    {"Columns60", 60, 0},
    {"Columns120", 120, 0},
    {"NarrowedFrom120To60", 120, 60},
    {"WidenedFrom60To120", 60, 120},
};

INSTANTIATE_TEST_SUITE_P(Widths, Terminal, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --stats: after the run, five lines on stderr that count the links and
// split the CPU time between the plug-ins and the host; nothing else changes.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

namespace {

using e2e::PluginFolder;
using e2e::RunHost;
using e2e::StandIns;
using e2e::WriteFile;

// One host command per case, the exit status both runs must end with, and the first stats line,
// which counts resolved links out of all links given.
struct StatsCase {
  const char* name;
  std::vector<std::string> command;  // "@demo", "@missing": DravikP links to those files
  int status;
  const char* counted;  // the first stats line
};

// Makes gtest name a failing case by its name field alone.
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

// In the first row one link resolves and the other does not, so the run exits 2 and reports "1 of
// 2".
const StatsCase kStatsCases[] = {
    {"ResolveFoundAndMissing", {"resolve", "@demo", "@missing"}, 2, "1 of 2 links resolved"},
    {"Download", {"download", "@small", "-o", "saved.bin"}, 0, "1 of 1 links resolved"},
    {"List", {"list"}, 0, "0 of 0 links resolved"},
};

class PlghostStats : public ::testing::TestWithParam<StatsCase> {
 protected:
  // Builds the argument list. Each "@name" word becomes a dravik.ru link to /file/name.
  // "saved.bin" becomes with.bin or without.bin in the plug-in folder, so the two runs never write
  // the same file.
  e2e::Result Host(bool stats) {
    std::vector<std::string> args = {"--plugins", folder_.folder(), "--no-wait"};
    args.insert(args.end(), standins_.ResolveArgs().begin(), standins_.ResolveArgs().end());
    for (const std::string& word : GetParam().command)
      args.push_back(word.starts_with("@") ? standins_.Link("dravik.ru", "/file/" + word.substr(1))
                     : word == "saved.bin"  ? folder_.File(stats ? "with.bin" : "without.bin")
                                            : word);
    // Last on the line, so the run with stats differs from the plain one only by this flag.
    if (stats) args.push_back("--stats");
    return RunHost(args);
  }

  StandIns standins_;
  PluginFolder folder_;
};

// Direct links differ between runs only in their tokens.
std::string WithoutTokens(const std::string& text) {
  // A token is exactly 20 lowercase hex digits between "/dl/" and the next "/".
  return std::regex_replace(text, std::regex("/dl/[0-9a-f]{20}/"), "/dl/TOKEN/");
}

TEST_P(PlghostStats, AddsTheReportAndChangesNothingElse) {
  // Both runs read the same account entry.
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const e2e::Result plain = Host(false);
  const e2e::Result measured = Host(true);
  EXPECT_EQ(plain.status, GetParam().status) << plain.err;
  EXPECT_EQ(measured.status, GetParam().status) << measured.err;
  // Stdout must match once the tokens are masked and the plain run's file name is renamed to the
  // measured one.
  EXPECT_EQ(WithoutTokens(measured.out),
            WithoutTokens(std::regex_replace(plain.out, std::regex("without\\.bin"), "with.bin")));

  // Everything before the first report line must equal the plain run's stderr, so --stats adds
  // nothing earlier.
  const size_t report = measured.err.find("plghost: stats: ");
  ASSERT_NE(report, std::string::npos) << measured.err;
  EXPECT_EQ(measured.err.substr(0, report), plain.err);
  // Whole seconds, then exactly six decimals, as in "0.012345 s", captured as one group.
  const std::string seconds = "([0-9]+\\.[0-9]{6}) s";
  const std::regex format("plghost: stats: " + std::string(GetParam().counted) +
                          "\n"
                          "plghost: stats: wall time " + seconds +
                          "\n"
                          "plghost: stats: cpu time " + seconds + " \\(user " + seconds + ", system " + seconds +
                          "\\)\n"
                          "plghost: stats: plug-in cpu time " + seconds +
                          " \\(in the exports, services excluded\\)\n"
                          "plghost: stats: peak memory [1-9][0-9]* KiB\n");
  std::smatch figures;
  // regex_match must cover the whole tail, so nothing may follow the five lines.
  ASSERT_TRUE(std::regex_match(measured.err.cbegin() + static_cast<std::ptrdiff_t>(report), measured.err.cend(),
                               figures, format))
      << measured.err.substr(report);
  // The plug-ins' share is part of the process's CPU time (to the printed microsecond).
  const double cpu = std::stod(figures[2]);
  // Groups 1 to 5 are wall, cpu, user, system and plug-in time, so 2 is the total CPU time and 5
  // the plug-ins' share.
  const double plugins = std::stod(figures[5]);
  EXPECT_GT(plugins, 0.0);
  // The 2e-6 slack covers rounding in both printed figures.
  EXPECT_LE(plugins, cpu + 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlghostStats, ::testing::ValuesIn(kStatsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// plghost's command line as a new user meets it: --version, the nearest
// command or option to a slip, each command's help, configuration errors
// with their file and line, `accounts` by file line and --reset, the state's
// lock file, and an installed plghost with its completion and manual page.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "harness.h"
#include "list.h"

namespace {

using e2e::PluginFolder;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::StandIns;
using e2e::TempDir;
using e2e::WriteFile;

// Search resumes after the inserted text, so every "{cfg}" is replaced even when the replacement
// itself contains "{cfg}".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A shell command's standard output and exit status.
std::pair<std::string, int> Shell(const std::string& command) {
  std::string out;
  // Only standard output is captured, so callers append 2>&1 when they want errors too.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose gives the wait status; callers only test it for 0.
  return {out, pclose(pipe)};
}

// The first line is the built version, the second the libcurl version reported at run time, and
// the third the plug-in folder with where it came from.
TEST(PlghostVersion, VersionsAndThePluginFolder) {
  const std::string curl = curl_version_info(CURLVERSION_NOW)->version;
  const e2e::Result built = RunHost({"--version"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, std::string("plghost ") + PLGHOST_VERSION + "\nlibcurl " + curl + "\nplug-ins: " + PLUGINS_DIR +
                           " (the build tree's)\n");
  PluginFolder folder;
  const e2e::Result named = RunHost({"--plugins", folder.folder(), "--version"});
  EXPECT_EQ(named.out, std::string("plghost ") + PLGHOST_VERSION + "\nlibcurl " + curl + "\nplug-ins: " +
                           folder.folder() + " (--plugins)\n");
  // Naming a folder with --plugins produces no warning.
  EXPECT_EQ(named.err, "");
}

// name becomes the test's name, args follow the program name, and error is the whole expected
// standard error.
struct SlipCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

// Makes gtest print the case's name rather than its raw bytes.
void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.name; }

class PlghostSlips : public ::testing::TestWithParam<SlipCase> {};

// Every slip exits 1 with nothing on standard output.
TEST_P(PlghostSlips, NearestNameSuggested) {
  const e2e::Result r = RunHost(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().error);
}

// Near misses get "did you mean" and far ones do not. The help pointer names the command's own
// help once a command is known, even when the bad option comes before it, as with --retyr before
// list.
const SlipCase kSlipCases[] = {
    {"MisspeltCommand", {"downlaod", "http://dravik.ru/file/x"},
     "plghost: unknown command 'downlaod'; did you mean 'download'? (see plghost --help)\n"},
    {"CommandFarFromAny", {"fetch", "x"}, "plghost: unknown command 'fetch' (see plghost --help)\n"},
    {"MisspeltCommandOption", {"resolve", "--get-ur", "http://dravik.ru/file/x"},
     "plghost: unknown option '--get-ur'; did you mean '--get-url'? (see plghost resolve --help)\n"},
    {"MisspeltSharedOption", {"list", "--jsn"},
     "plghost: unknown option '--jsn'; did you mean '--json'? (see plghost list --help)\n"},
    {"MisspeltOptionWithValue", {"--retyr=3", "list"},
     "plghost: unknown option '--retyr'; did you mean '--retry'? (see plghost list --help)\n"},
    {"OptionFarFromAny", {"download", "--bogus", "http://dravik.ru/file/x"},
     "plghost: unknown option '--bogus' (see plghost download --help)\n"},
    {"NoCommand", {"--json"},
     "plghost: a command is needed: resolve, download, list, accounts, options, serve, token, add, queue (see plghost --help)\n"},
};

// Case names must be unique identifiers, since they become test names.
INSTANTIATE_TEST_SUITE_P(Cases, PlghostSlips, ::testing::ValuesIn(kSlipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every command's help lists the options of every command with its own;
// the exit codes are in the main help only, once.
TEST(PlghostHelp, SharedOptionsInEachCommandExitCodesOnce) {
  const e2e::Result main = RunHost({"--help"});
  EXPECT_EQ(main.status, 0);
  EXPECT_EQ(Count(main.out, "Exit codes:\n"), 1u) << main.out;
  // The main help shows --resolve with "..." for repetition; the "TEXT:HOST" form must not appear.
  EXPECT_NE(main.out.find("  --resolve HOST:PORT:ADDR ...\n"), std::string::npos) << main.out;
  EXPECT_EQ(main.out.find("TEXT:HOST"), std::string::npos) << main.out;
  const struct {
    const char* command;
    std::vector<std::string> own;
  } commands[] = {{"resolve", {"-g,--get-url", "-a,--batch FILE"}},
                  {"download", {"-o,--output FILE", "-P,--directory-prefix DIR", "--limit-rate RATE"}},
                  {"list", {}},
                  {"accounts", {"--reset"}},
                  {"options", {}}};
  // Each command's help has no exit codes, exactly one shared-options heading, and every one of
  // its own and shared options, each indented two spaces.
  for (const auto& c : commands) {
    const e2e::Result r = RunHost({c.command, "--help"});
    EXPECT_EQ(r.status, 0) << c.command;
    EXPECT_EQ(r.out.find("Exit codes:"), std::string::npos) << c.command;
    EXPECT_EQ(Count(r.out, "Options of every command (before or after it):\n"), 1u) << r.out;
    std::vector<std::string> shown = c.own;
    for (const char* shared : {"--plugins DIR", "--plugin NAME", "--resolve HOST:PORT:ADDR", "--json", "--retry",
                               "--interval SECONDS", "--cooldown SECONDS", "--state FILE", "--config", "--version",
                               "-v,--verbose", "--insecure-config"})
      shown.push_back(shared);
    for (const std::string& option : shown)
      EXPECT_NE(r.out.find("  " + option), std::string::npos) << c.command << " " << option << "\n" << r.out;
  }
}

struct ConfigErrorCase {
  const char* name;
  const char* config;
  std::vector<std::string> args;
  const char* error;  // {cfg}: the file's path
};

void PrintTo(const ConfigErrorCase& c, std::ostream* os) { *os << c.name; }

class PlghostConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> {};

// Each case writes its config to a fresh file and puts --config before the case's own arguments,
// then matches the error with {cfg} replaced by that file's path.
TEST_P(PlghostConfigErrors, FileLineAndKey) {
  const ConfigErrorCase& c = GetParam();
  TempDir work;
  const std::string config = work.File("config");
  WriteFile(config, c.config);
  std::vector<std::string> args = {"--config", config};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const e2e::Result r = RunHost(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Replace(c.error, "{cfg}", config));
}

const ConfigErrorCase kConfigErrorCases[] = {
    {"UnknownKey", "retries = 5\n", {"list"}, "plghost: {cfg}:1: unknown option 'retries'; did you mean 'retry'?\n"},
    {"BadValue", "# retries\n\nretry = -1\n", {"list"},
     "plghost: {cfg}:3: retry: Value -1 not in range 0 to 100\n"},
    {"BadSeconds", "interval = soon\n", {"list"},
     "plghost: {cfg}:1: interval: a number of seconds from 0 to 86400, not \"soon\"\n"},
    {"BadSection", "retry = 1\n[downlod]\njobs = 4\n", {"list"},
     "plghost: {cfg}:2: unknown section [downlod]; did you mean [download]?\n"},
    {"UnknownKeyInSection", "[download]\njobz = 4\n", {"list"},
     "plghost: {cfg}:2: unknown option 'jobz' in [download]; did you mean 'jobs'?\n"},
    {"BadValueInSection", "[download]\n\njobs = 99\n", {"list"},
     "plghost: {cfg}:3: jobs: Value 99 not in range 1 to 64\n"},
    {"CommandLineOnly", "retry = 1\ninsecure-config = true\n", {"list"},
     "plghost: {cfg}:2: insecure-config is taken only on the command line\n"},
    // The command line's own bad value is not blamed on the file.
    {"BadValueOnTheCommandLine", "retry = 1\n", {"--retry", "-1", "list"},
     "plghost: --retry: Value -1 not in range 0 to 100 (see plghost --help)\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostConfigErrors, ::testing::ValuesIn(kConfigErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two plug-ins with a refused entry each, on their files' line 2 (the
// counter line is line 1; a blank line keeps its number).
class PlghostAccounts : public ::testing::Test {
 protected:
  // The account files use CRLF endings, and BrondelL.txt has a blank line. One resolve per service
  // refuses the first entry and rests it, while a later entry lets the resolve succeed; the reset
  // tests assert both rests.
  PlghostAccounts() {
    WriteFile(folder_.File("BrondelL.txt"), "4111000000000000\r\n\r\n4111222233334444\r\n");
    WriteFile(folder_.File("DravikL.txt"), "nobody:x\r\ndemo:demo-pass\r\n");
    for (const char* link : {"/file/small"}) {
      EXPECT_EQ(Host({"resolve", standins_.Link("brondel.ru", link)}).status, 0);
      EXPECT_EQ(Host({"resolve", standins_.Link("dravik.ru", link)}).status, 0);
    }
  }
  e2e::Result Host(const std::vector<std::string>& command) const {
    std::vector<std::string> args = {"--plugins", folder_.folder(), "--no-wait", "--interval", "0", "--state", state_};
    args.insert(args.end(), standins_.ResolveArgs().begin(), standins_.ResolveArgs().end());
    args.insert(args.end(), command.begin(), command.end());
    return RunHost(args);
  }
  bool Resting(const std::string& plugin) const {
    // True when the listing contains "resting until" anywhere.
    return Host({"accounts", plugin}).out.find("resting until") != std::string::npos;
  }

  StandIns standins_;
  PluginFolder folder_;
  TempDir work_;
  // Initialized from work_, so work_ must stay declared above it.
  std::string state_ = work_.File("state.json");
};

TEST_F(PlghostAccounts, NumberedByFileLineWithPlainResults) {
  const e2e::Result r = Host({"accounts", "DravikP"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  // The listing shows the file's path, then each entry by file line with its password masked. The
  // refused entry shows its reason and when its rest ends, and ">" marks the entry to be tried
  // next; times are matched by pattern.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("DravikP  " + folder_.File("DravikL.txt") +
                                                 "\n    2  nobody:\\*\\*\\*  refused \\(Premium login/password "
                                                 "incorrect\\) at " + time + "; resting until " + time +
                                                 "\n  > 3  demo:\\*\\*\\*  ok at " + time + "\n")))
      << r.out;
  // JSON keeps the links' numbering ("account") and adds the file's line.
  const nlohmann::json json = e2e::JsonLines(Host({"--json", "accounts", "BrondelP"}).out).at(0);
  // For the second Brondel entry, the link numbering gives 3 but the file line is 4, one more
  // because the blank line keeps its number only among the file's lines.
  EXPECT_EQ(json["next"], 3);
  EXPECT_EQ(json["entries"][1]["line"], 3);
  EXPECT_EQ(json["entries"][1]["file_line"], 4);
  EXPECT_EQ(json["entries"][1]["result"], "direct");
}

// Each case gives the expected status, standard output and error ({dir} replaced), and whether
// each plug-in still rests afterwards.
struct ResetCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;
  const char* err;  // {dir}: the plug-in folder
  bool brondel_rests, dravik_rests;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

// Each case starts from the fixture's two rests, confirmed by the assertions below before the
// command runs.
class PlghostReset : public PlghostAccounts, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(PlghostReset, EndsTheChosenRests) {
  const ResetCase& c = GetParam();
  ASSERT_TRUE(Resting("BrondelP"));
  ASSERT_TRUE(Resting("DravikP"));
  const e2e::Result r = Host(c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, Replace(c.err, "{dir}", folder_.folder()));
  EXPECT_EQ(Resting("BrondelP"), c.brondel_rests);
  EXPECT_EQ(Resting("DravikP"), c.dravik_rests);
}

// --reset alone ends every rest, a plug-in name limits it to that plug-in, and a line number to
// that entry. A real entry that isn't resting still exits 0. A blank or missing line, an unknown
// plug-in, or a line without --reset exits 1, and both rests stay.
const ResetCase kResetCases[] = {
    {"EveryPlugin", {"accounts", "--reset"}, 0,
     "BrondelP  line 2  ************0000  may be tried again\nDravikP  line 2  nobody:***  may be tried again\n", "",
     false, false},
    {"OnePlugin", {"accounts", "--reset", "DravikP"}, 0, "DravikP  line 2  nobody:***  may be tried again\n", "",
     true, false},
    {"OneLine", {"accounts", "--reset", "BrondelP", "2"}, 0,
     "BrondelP  line 2  ************0000  may be tried again\n", "", false, true},
    {"LineNotResting", {"accounts", "--reset", "BrondelP", "4"}, 0, "BrondelP  line 4  ************4444  was not resting\n",
     "", true, true},
    {"UnknownPlugin", {"accounts", "--reset", "NoSuchP"}, 1, "", "plghost: no plug-in named NoSuchP\n", true, true},
    {"BlankLine", {"accounts", "--reset", "BrondelP", "3"}, 1, "",
     "plghost: line 3 of {dir}/BrondelL.txt holds no entry\n", true, true},
    {"LineBeyondTheFile", {"accounts", "--reset", "DravikP", "9"}, 1, "",
     "plghost: line 9 of {dir}/DravikL.txt holds no entry\n", true, true},
    {"LineWithoutReset", {"accounts", "DravikP", "2"}, 1, "",
     "plghost: accounts: a line is named only with --reset (see plghost accounts --help)\n", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostReset, ::testing::ValuesIn(kResetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Once reset, the entry is asked again at the next request.
TEST_F(PlghostAccounts, ResetEntryTakenAgain) {
  ASSERT_EQ(Host({"accounts", "--reset", "DravikP"}).status, 0);
  // A second reset finds nothing resting and says so.
  EXPECT_EQ(Host({"accounts", "--reset", "DravikP"}).out, "DravikP  no entry was resting\n");
  const e2e::Result r = Host({"--json", "resolve", standins_.Link("dravik.ru", "/file/small")});
  const nlohmann::json line = e2e::JsonLines(r.out).at(0);
  // The reset entry is tried first and refused again, then the next entry succeeds, making two
  // tries.
  EXPECT_EQ(line["tries"], 2) << r.out;  // the reset entry first, refused again
}

TEST_F(PlghostAccounts, StateLockFileHasAPlainName) {
  // The fixture's runs have already used the state file, so its lock, named by adding ".lock",
  // must exist; neither of the two other names may.
  EXPECT_TRUE(e2e::Exists(state_ + ".lock"));
  EXPECT_FALSE(e2e::Exists(work_.File("state..lck")));
  EXPECT_FALSE(e2e::Exists(work_.File("state.lck")));
}

// `cmake --install` into a fresh prefix: the program, the plug-ins where
// it looks for them, the completion and the manual page.
TEST(PlghostInstall, FilesCompletionManualAndPlugins) {
  TempDir prefix;
  // Installs into an empty temporary prefix, with the install log's errors merged into it for the
  // failure message.
  const auto [log, status] = Shell(std::string("'") + CMAKE_EXE + "' --install '" + BUILD_DIR + "' --prefix '" +
                                   prefix.folder() + "' 2>&1");
  ASSERT_EQ(status, 0) << log;
  const std::string program = prefix.File("bin/plghost");
  const std::string completion = prefix.File("share/bash-completion/completions/plghost");
  const std::string manual = prefix.File("share/man/man1/plghost.1");
  std::vector<std::string> files = {program, completion, manual};
// One .plg file per listed plug-in, where the installed program looks for them.
#define PLG_INSTALLED(name, dialog) files.push_back(prefix.File("lib/plghost/plugins/" #name ".plg"));
  PLG_PLUGINS(PLG_INSTALLED)
#undef PLG_INSTALLED
  for (const std::string& file : files) EXPECT_TRUE(e2e::Exists(file)) << file;

  // The manual page renders (with man when there is one), else is roff.
  const std::string page = ReadFile(manual);
  EXPECT_TRUE(page.starts_with(".TH PLGHOST 1 ")) << page.substr(0, 40);
  for (const char* section : {"\n.SH NAME\n", "\n.SH SYNOPSIS\n", "\n.SH OPTIONS\n", "\n.SH EXIT STATUS\n"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  if (Shell("command -v man >/dev/null 2>&1").second == 0) {
    // The fixed width keeps the rendering stable, and the first line must be the page's header.
    const auto [shown, man_status] = Shell("MANWIDTH=80 man -l '" + manual + "' 2>&1 | cat");
    EXPECT_EQ(man_status, 0) << shown;
    EXPECT_TRUE(shown.starts_with("PLGHOST(1)")) << shown;
    for (const char* heading : {"\nNAME\n", "\nSYNOPSIS\n", "\nOPTIONS\n", "\nEXIT STATUS\n"})
      EXPECT_NE(shown.find(heading), std::string::npos) << heading << shown;
  }

  // The completion: registered for plghost, commands, options per command,
  // and the installed plug-ins' names for options and accounts.
  const std::string words =
      "source '" + completion + "'; complete -p plghost; c() { COMPREPLY=(); COMP_CWORD=$(($# - 1)); "
      "COMP_WORDS=(\"$@\"); _plghost; echo \"${COMPREPLY[*]}\"; }; c plghost dow; c plghost download --li; "
      "c plghost resolve --li; c '" + program + "' options Dr; c '" + program + "' accounts --reset Pe";
  TempDir script;
  WriteFile(script.File("c.sh"), words + "\n");
  // The script is written to a file and run in bash, because complete and COMPREPLY are bash
  // features.
  const auto [out, shell_status] = Shell("bash '" + script.File("c.sh") + "' 2>&1");
  EXPECT_EQ(shell_status, 0) << out;
  EXPECT_EQ(out, "complete -F _plghost plghost\ndownload\n--limit-rate\n\nDravikP\nPellitonP\n");

  // The installed plghost finds its plug-ins beside it.
  const e2e::Result version = e2e::RunProgram(program, {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // Installed, the program finds its plug-ins under the prefix and says so with "(the installed)".
  EXPECT_NE(version.out.find("\nplug-ins: " + prefix.File("lib/plghost/plugins") + " (the installed)\n"),
            std::string::npos)
      << version.out;
  const e2e::Result list = e2e::RunProgram(program, {"list"});
  EXPECT_EQ(list.status, 0) << list.err;
// Each listed plug-in's name must appear followed by a space.
#define PLG_LISTED_NAME(name, dialog) EXPECT_NE(list.out.find(#name " "), std::string::npos) << #name;
  PLG_PLUGINS(PLG_LISTED_NAME)
#undef PLG_LISTED_NAME
}

}  // namespace

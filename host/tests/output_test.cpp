// What plghost prints, when the texts come from a hostile server through
// EchoP (which says whatever its page tells it): control bytes shown as
// escapes, one link one line; write errors on standard output; the page
// deadline; batch lines that never end; FIFOs among the plug-ins; dumps
// that are not written through links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "harness.h"
#include "hostile.h"

namespace {

using e2e::EchoFolder;
using e2e::Hostile;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::WriteFile;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// No byte that a terminal acts on, LF aside.
bool Tame(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7F;
  });
}

class Output : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const std::vector<std::string>& front) const {
    std::vector<std::string> args = {"--plugins", plugins_.folder()};
    const std::vector<std::string> resolve = server_.ResolveArgs();
    args.insert(args.end(), resolve.begin(), resolve.end());
    args.insert(args.end(), front.begin(), front.end());
    return args;
  }
  Hostile server_;
  EchoFolder plugins_;
};

struct EscapeCase {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> options;  // before "resolve", or "-g" after it
  int status;
  const char* out;  // {link} stands for the link resolved
  const char* err;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class OutputEscapes : public Output, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(OutputEscapes, ControlBytesShownOneLinePerText) {
  const EscapeCase& c = GetParam();
  const std::string link = server_.Script(c.script);
  std::vector<std::string> front;
  for (const std::string& option : c.options)
    if (option != "-g") front.push_back(option);
  front.push_back("resolve");
  if (std::find(c.options.begin(), c.options.end(), "-g") != c.options.end()) front.push_back("-g");
  front.push_back(link);
  const e2e::Result r = RunHost(Args(front));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, Replace(c.out, "{link}", link));
  EXPECT_EQ(r.err, Replace(c.err, "{link}", link));
  EXPECT_TRUE(Tame(r.out));
  EXPECT_TRUE(Tame(r.err));
}

const char* const kForged = "reply http://x/a\x1b]0;pwned\x07\r\nhttp://evil.example/";
const char* const kForgedShown = "http://x/a\\x1b]0;pwned\\x07\\r\\nhttp://evil.example/\n";
const char* const kWarning = "reply %Pay \x1b[31mnow\x1b[0m\r\nor\b else";

const EscapeCase kEscapeCases[] = {
    {"DirectLink", {kForged}, {}, 0, kForgedShown, ""},
    {"DirectLinkUnderGetUrl", {kForged}, {"-g"}, 0, kForgedShown, ""},
    {"Message", {kWarning}, {}, 3, "{link}: Pay \\x1b[31mnow\\x1b[0m or\\x08 else\n", ""},
    {"MessageUnderGetUrl", {kWarning}, {"-g"}, 3, "", "plghost: {link}: Pay \\x1b[31mnow\\x1b[0m or\\x08 else\n"},
    {"MessageBox", {"msg Line one\x1b[2J\r\n\nline\ttwo", "reply %x"}, {}, 3, "{link}: x\n",
     "[EchoP] Line one\\x1b[2J line\\ttwo\n"},
    {"LogUnderVerbose", {"log a\rb\x1b[Kc\nd", "reply http://x/y"}, {"-v"}, 0, "http://x/y\n",
     "[EchoP] GET {link} -> 200\n[EchoP] a\\rb\\x1b[Kc\\nd\n"},
    // UTF-8 stays readable; only the UTF-8 form of a C1 control is escaped.
    {"Utf8AndItsC1Controls", {"reply %caf\xc3\xa9 \xd0\x96 \xc2\x9b" "31m"}, {}, 3,
     "{link}: caf\xc3\xa9 \xd0\x96 \\xc2\\x9b31m\n", ""},
    // windows-1251 "Привет — ›" stays as it is, dashes and quotes (0x80-0x9f) too.
    {"Windows1251Kept", {"reply %\xcf\xf0\xe8\xe2\xe5\xf2 \x97 \x9b"}, {}, 3,
     "{link}: \xcf\xf0\xe8\xe2\xe5\xf2 \x97 \x9b\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, OutputEscapes, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Output, TraceShowsHostileHeadersEscaped) {
  const e2e::Result r = RunHost(Args({"--trace", "resolve", server_.Link("/evil-headers")}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(hostile::kSafeLink) + "\n");
  EXPECT_NE(r.err.find("\n< X-Evil: \\x1b]0;pwned\\x07 \\xc2\\x9b2J\n"), std::string::npos) << r.err;
  EXPECT_TRUE(Tame(r.err));
}

struct WriteErrorCase {
  const char* name;
  e2e::Stdout out;
  bool list;  // else: resolve two links
  const char* err;
};

void PrintTo(const WriteErrorCase& c, std::ostream* os) { *os << c.name; }

class StdoutErrors : public Output, public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(StdoutErrors, ExitFiveAndStopAtOnce) {
  const WriteErrorCase& c = GetParam();
  const std::vector<std::string> front =
      c.list ? std::vector<std::string>{"list"}
             : std::vector<std::string>{"resolve", server_.Script({"reply http://x/1"}), server_.Script({"reply http://x/2"})};
  const e2e::Result r = RunHost(Args(front), "", "", c.out);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, c.err);
  // The second link is not resolved once the first could not be printed.
  EXPECT_EQ(server_.Log(), c.list ? "" : "GET /echo range=- if-range=-\n");
}

const WriteErrorCase kWriteErrorCases[] = {
    {"ListToAFullDevice", e2e::Stdout::Full, true, "plghost: cannot write to standard output: No space left on device\n"},
    {"ListToAClosedStdout", e2e::Stdout::Closed, true, "plghost: cannot write to standard output: Bad file descriptor\n"},
    {"ResolveToAFullDevice", e2e::Stdout::Full, false,
     "plghost: cannot write to standard output: No space left on device\n"},
    {"ResolveToAClosedStdout", e2e::Stdout::Closed, false,
     "plghost: cannot write to standard output: Bad file descriptor\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StdoutErrors, ::testing::ValuesIn(kWriteErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Output, HelpToAFullDevice) { EXPECT_EQ(RunHost({"--help"}, "", "", e2e::Stdout::Full).status, 5); }

// A page that trickles a byte every 100 ms never ends; the deadline does.
TEST_F(Output, TricklingPageMeetsTheDeadline) {
  const std::string link = server_.Link("/trickle");
  const e2e::Result r = RunHost(Args({"--page-timeout", "1", "resolve", link}));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, link + ": transfer failed: no whole page within 1 s (--page-timeout)\n");
}

TEST_F(Output, FifoAmongThePluginsIsSkipped) {
  ASSERT_EQ(mkfifo(plugins_.File("x.plg").c_str(), 0600), 0);
  const e2e::Result r = RunHost(Args({"list"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "plghost: skipping x.plg: not a regular file\n");
  EXPECT_EQ(r.out, "EchoP ?  echo.test  (no options dialog)\n");
}

// A line longer than the cap is one bad link; the lines after it are read.
TEST_F(Output, OverlongBatchLineIsOneBadLink) {
  const std::string huge = "http://" + std::string(1 << 20, 'a');
  const std::string input = "# links\n" + huge + "\n" + server_.Script({"reply http://x/ok"}) + "\n";
  const e2e::Result r = RunHost(Args({"resolve", "--batch", "-"}), input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, huge.substr(0, 64) + "...: line 2 of the batch file is longer than 65536 bytes; skipped\nhttp://x/ok\n");
}

// A scheme counts only at the start: this link is echo.test's, not evil's.
TEST_F(Output, LinkWithoutSchemeRoutedByItsHost) {
  const std::string full = server_.Script({"reply http://x/ok"});
  const std::string bare = "echo.test:" + std::to_string(server_.port()) + "/echo?back=http://evil.example/&" +
                           full.substr(full.find("s="));
  const e2e::Result r = RunHost(Args({"resolve", bare}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "http://x/ok\n");
}

struct DumpCase {
  const char* name;
  void (*setup)(const std::string& dump, const std::string& victim);
  const char* err;  // {dump} stands for its path
  const char* dump;  // its bytes afterwards, read through the path
  bool written;      // a new regular file of the owner's alone
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class Dumps : public Output, public ::testing::WithParamInterface<DumpCase> {};

// HostSaveFile: the plug-ins' page dumps.
TEST_P(Dumps, OwnerOnlyNeverThroughALink) {
  const DumpCase& c = GetParam();
  const std::string dump = plugins_.File("dump.html");
  const std::string victim = plugins_.File("victim");
  WriteFile(victim, "mine");
  c.setup(dump, victim);
  const std::string save = std::string("save dump.html") + hostile::kUnit + "<p>page</p>";
  const e2e::Result r = RunHost(Args({"resolve", server_.Script({save, "reply http://x/y"})}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Replace(c.err, "{dump}", dump));
  EXPECT_EQ(ReadFile(victim), "mine");
  EXPECT_EQ(ReadFile(dump), c.dump);
  struct stat info {};
  ASSERT_EQ(lstat(dump.c_str(), &info), 0);
  EXPECT_EQ(S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0600, c.written);
}

const DumpCase kDumpCases[] = {
    {"New", [](const std::string&, const std::string&) {}, "", "<p>page</p>", true},
    {"ExistingReplaced",
     [](const std::string& dump, const std::string&) {
       WriteFile(dump, "old page");
       chmod(dump.c_str(), 0644);
     },
     "", "<p>page</p>", true},
    {"LinkRefused", [](const std::string& dump, const std::string& victim) { symlink(victim.c_str(), dump.c_str()); },
     "[EchoP] {dump} is a symbolic link; not followed\n", "mine", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Dumps, ::testing::ValuesIn(kDumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

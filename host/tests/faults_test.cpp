// Bad input and faults: each ends in one clear line on stderr (or the
// verdict line) and its documented exit code, never in a crash.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "content.h"
#include "harness.h"
#include "list.h"
#include "profile.h"

namespace {

using e2e::PluginFolder;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::StandIns;
using e2e::TempDir;
using e2e::WriteFile;

// Counts newline characters, so one full line of output gives 1, and text without a final newline
// counts one line short.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Builds an argument list in the order plghost expects: global options in `front`, then the
// StandIns routing options, then the command in `back`.
std::vector<std::string> With(const StandIns& standins, std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), standins.ResolveArgs().begin(), standins.ResolveArgs().end());
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// One bad command line, run after --plugins with a folder that holds an account file.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;  // the whole of stderr; null: any one line
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class PlghostUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(PlghostUsage, OneLineAndExitOne) {
  // No plug-in is called: the account file keeps its bytes (a request would
  // add the counter line).
  PluginFolder folder;
  WriteFile(folder.File("DravikL.txt"), "demo:demo-pass\r\n");
  std::vector<std::string> args = {"--plugins", folder.folder()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const e2e::Result r = RunHost(args);
  EXPECT_EQ(ReadFile(folder.File("DravikL.txt")), "demo:demo-pass\r\n");
  // Usage errors exit with status 1, print nothing on stdout and say one line starting "plghost: "
  // on stderr.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Where the whole text is given it must match exactly; otherwise only the one-line shape below
  // is checked.
  if (GetParam().error) {
    EXPECT_EQ(r.err, GetParam().error);
  }
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("plghost: ", 0), 0u) << r.err;
}

// Each case breaks one rule: no or unknown command, a malformed --resolve entry, a rate, timeout,
// job count, interval, cooldown or retry value out of range, or an output path that cannot be
// written; a few pin the full message wording.
const UsageCase kUsageCases[] = {
    {"NoCommand", {}, nullptr},
    {"UnknownCommand", {"fetch", "x"}, nullptr},
    {"UnknownOption", {"resolve", "--bogus", "http://dravik.ru/file/x"}, nullptr},
    {"ResolveWithoutLinks", {"resolve"}, "plghost: resolve: no links given (see plghost resolve --help)\n"},
    {"DownloadWithoutLink", {"download"}, nullptr},
    {"OptionsWithoutName", {"options"}, nullptr},
    {"BadResolveEntry", {"--resolve", "dravik.ru:80", "list"},
     "plghost: --resolve: HOST:PORT:ADDR with a port from 1 to 65535 and an IPv4 or IPv6 address, not "
     "\"dravik.ru:80\" (see plghost --help)\n"},
    {"BadResolvePort", {"--resolve", "dravik.ru:http:127.0.0.1", "list"}, nullptr},
    {"ResolvePortOverflow", {"--resolve", "dravik.ru:99999999999999999999:127.0.0.1", "list"}, nullptr},
    {"ResolvePortZero", {"--resolve", "dravik.ru:0:127.0.0.1", "list"}, nullptr},
    {"ResolvePortAboveRange", {"--resolve", "dravik.ru:65536:127.0.0.1", "list"}, nullptr},
    {"ResolveNameForAddress", {"--resolve", "dravik.ru:80:localhost", "list"}, nullptr},
    {"ResolveBadIPv4", {"--resolve", "dravik.ru:80:127.0.0.256", "list"}, nullptr},
    {"ResolveBadIPv6", {"--resolve", "dravik.ru:80:[::g]", "list"}, nullptr},
    {"ResolveEmptyHost", {"--resolve", ":80:127.0.0.1", "list"}, nullptr},
    {"ResolveTrailingComma", {"--resolve", "dravik.ru:80:127.0.0.1,", "list"}, nullptr},
    {"BadRate", {"download", "http://dravik.ru/file/x", "--limit-rate", "fast"},
     "plghost: --limit-rate: a rate from 1 byte per second, such as 500K or 2M, not \"fast\" (see plghost "
     "--help)\n"},
    {"RateFraction", {"download", "http://dravik.ru/file/x", "--limit-rate", "0.5"}, nullptr},
    {"RateNan", {"download", "http://dravik.ru/file/x", "--limit-rate", "nan"}, nullptr},
    {"RateInfinite", {"download", "http://dravik.ru/file/x", "--limit-rate", "inf"}, nullptr},
    {"RateTiny", {"download", "http://dravik.ru/file/x", "--limit-rate", "1e-300"}, nullptr},
    {"RateOverflow", {"download", "http://dravik.ru/file/x", "--limit-rate", "99999999999G"}, nullptr},
    {"RateAboveCurl", {"download", "http://dravik.ru/file/x", "--limit-rate", "9223372036854775808"}, nullptr},
    {"RateZero", {"download", "http://dravik.ru/file/x", "--limit-rate", "0"}, nullptr},
    {"RateNegative", {"download", "http://dravik.ru/file/x", "--limit-rate", "-5"}, nullptr},
    {"PageTimeoutZero", {"--page-timeout", "0", "list"}, nullptr},
    {"PageTimeoutFraction", {"--page-timeout", "0.5", "list"}, nullptr},
    {"MissingBatchFile", {"resolve", "--batch", "/nonexistent/links.txt"},
     "plghost: cannot read the batch file /nonexistent/links.txt: No such file or directory\n"},
    {"OutputIsAFolder", {"download", "http://dravik.ru/file/x", "-o", "/tmp"},
     "plghost: cannot save to /tmp: it is a folder\n"},
    {"OutputEndsWithSlash", {"download", "http://dravik.ru/file/x", "-o", "/tmp/x/"},
     "plghost: cannot save to /tmp/x/: it is a folder\n"},
    {"OutputFolderMissing", {"download", "http://dravik.ru/file/x", "-o", "/nonexistent/x.bin"},
     "plghost: cannot save to /nonexistent/x.bin: the folder /nonexistent does not exist\n"},
    {"OutputFolderIsAFile", {"download", "http://dravik.ru/file/x", "-o", "/dev/null/x.bin"},
     "plghost: cannot save to /dev/null/x.bin: /dev/null is not a folder\n"},
    {"OutputWithSeveralLinks", {"download", "http://dravik.ru/file/x", "http://dravik.ru/file/y", "-o", "/tmp/x.bin"},
     "plghost: -o names one file; with several links or --batch, -P names their folder\n"},
    {"OutputWithABatch", {"download", "http://dravik.ru/file/x", "-a", "-", "-o", "/tmp/x.bin"}, nullptr},
    {"PrefixFolderMissing", {"download", "http://dravik.ru/file/x", "-P", "/nonexistent"},
     "plghost: cannot save to /nonexistent: the folder /nonexistent does not exist\n"},
    {"JobsZero", {"download", "http://dravik.ru/file/x", "-j", "0"}, nullptr},
    {"JobsTooMany", {"download", "http://dravik.ru/file/x", "-j", "65"}, nullptr},
    {"IntervalNan", {"--interval", "nan", "list"},
     "plghost: --interval: a number of seconds from 0 to 86400, not \"nan\" (see plghost --help)\n"},
    {"IntervalNegative", {"--interval", "-1", "list"}, nullptr},
    {"IntervalInfinite", {"--interval", "inf", "list"}, nullptr},
    {"CooldownWord", {"--cooldown", "long", "list"}, nullptr},
    {"RetryNegative", {"--retry", "-1", "list"}, nullptr},
    {"RetryDelayTooLong", {"--retry-delay", "601", "list"}, nullptr},
    {"ArchiveIsAFolder", {"download", "http://dravik.ru/file/x", "--archive", "/tmp"}, nullptr},
    {"MissingConfigFile", {"--config", "/nonexistent/plghost.conf", "list"}, nullptr},
    // sysfs takes no new files, whoever asks (root too).
    {"OutputFolderNotWritable", {"download", "http://dravik.ru/file/x", "-o", "/sys/x.bin"},
     "plghost: cannot save to /sys/x.bin: cannot write in /sys: Permission denied\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --help exits 0 with its text on stdout; the test looks for the commands, key options and the
// exit-code table, with the line for code 4 matched whole.
TEST(PlghostHelp, ListsTheCommandsAndExitCodes) {
  const e2e::Result r = RunHost({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"resolve", "download", "list", "options", "--resolve", "--plugins", "Exit codes:",
                           "  4  a plug-in gave no answer\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// A bare TempDir, so the plug-in folder starts empty and each test decides what goes into it.
class PlghostPluginFolder : public ::testing::Test {
 protected:
  TempDir dir_;
};

// A folder that does not exist stops the run with exit status 1 and the system's error text.
TEST_F(PlghostPluginFolder, MissingFolder) {
  const e2e::Result r = RunHost({"--plugins", dir_.File("none"), "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plghost: cannot open the plug-in folder " + dir_.File("none") + ": No such file or directory\n");
}

// A folder holding only a non-library file counts as having no plug-ins.
TEST_F(PlghostPluginFolder, FolderWithoutPlugins) {
  WriteFile(dir_.File("readme.txt"), "no plug-ins here\n");
  const e2e::Result r = RunHost({"--plugins", dir_.folder(), "resolve", "http://dravik.ru/file/x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plghost: no plug-ins in " + dir_.folder() + "\n");
}

// A file of 200 'x' bytes fails as an ELF file, and NOT_A_PLUGIN loads but lacks PlgInit; both are
// skipped with one stderr line each.
TEST_F(PlghostPluginFolder, LibrariesThatAreNotPluginsAreSkipped) {
  WriteFile(dir_.File("Bogus.plg"), std::string(200, 'x'));
  WriteFile(dir_.File("NotAPlugin.plg"), ReadFile(NOT_A_PLUGIN));
  const std::string skipped =
      "plghost: skipping Bogus.plg: not a plug-in (invalid ELF header)\n"
      "plghost: skipping NotAPlugin.plg: not a plug-in (no PlgInit export)\n";
  // Alone they leave no plug-in, so the skip lines are followed by the no-plug-ins error and exit
  // status 1.
  const e2e::Result alone = RunHost({"--plugins", dir_.folder(), "list"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, skipped + "plghost: no plug-ins in " + dir_.folder() + "\n");

  // Beside a real plug-in the run goes on with it.
  ASSERT_EQ(symlink((std::string(PLUGINS_DIR) + "/DravikP.plg").c_str(), dir_.File("DravikP.plg").c_str()), 0);
  // With the real DravikP linked in, the same skip lines appear, but the run lists it and exits 0.
  const e2e::Result mixed = RunHost({"--plugins", dir_.folder(), "list"});
  EXPECT_EQ(mixed.status, 0);
  EXPECT_EQ(mixed.err, skipped);
  EXPECT_EQ(mixed.out,
            "DravikP 1.0  dravik.ru\n"
            "    Dravik.ru Premium Plugin plugin\n"
            "    Version 1.0\n"
            "    Written by the Trill plug-in team\n");
}

// plghost's line for each plug-in, from what its profile says PlgInit
// registers and tells: "Name VERSION  HOSTS", the about text indented below.
std::string ListEntry(const fake::Profile& p, bool dialog) {
  // Worked example: for about "Brondel.ru Premium plugin\nVersion 1.6\n..." the version starts 9
  // characters after the "\nVersion " match and runs to the next newline, giving "1.6"; the hosts
  // are the registration text before '|'.
  const std::string about = p.about, registration = p.registration;
  const size_t version_at = about.find("\nVersion ") + 9;
  std::string hosts = registration.substr(0, registration.find('|'));
  // Turns each newline between hosts into ", "; the search resumes at the replaced spot, which now
  // holds no newline, so the loop ends.
  for (size_t at = 0; (at = hosts.find('\n', at)) != std::string::npos;) hosts.replace(at, 1, ", ");
  // Header line: name, version, two spaces, the hosts, and "  (no options dialog)" when the
  // plug-in has none.
  std::string entry = std::string(p.name) + " " + about.substr(version_at, about.find('\n', version_at) - version_at) +
                      "  " + hosts + (dialog ? "" : "  (no options dialog)") + "\n";
  // Each line of the about text follows, indented four spaces; `<=` lets the last line through
  // even without a trailing newline, e.g. "A\nB" yields "    A\n    B\n", while a text ending in a
  // newline would add an empty indented line.
  for (size_t start = 0; start <= about.size();) {
    const size_t end = std::min(about.find('\n', start), about.size());
    entry += "    " + about.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return entry;
}

// PLG_PLUGINS expands PLG_LIST_ENTRY once per plug-in with its name and dialog flag; the std::map
// orders the entries by name, the order plghost lists them.
TEST(PlghostList, EveryPluginWithVersionHostsAndAbout) {
  // Sorted by name, as plghost lists them.
  std::map<std::string, std::string> entries;
#define PLG_LIST_ENTRY(name, dialog) entries[#name] = ListEntry(fake::ProfileOf(#name), dialog);
  PLG_PLUGINS(PLG_LIST_ENTRY)
#undef PLG_LIST_ENTRY
  std::string expected;
  for (const auto& [name, entry] : entries) expected += entry;
  // The derivation, checked against one plug-in as plghost writes it.
  EXPECT_EQ(entries.at("BrondelP"), "BrondelP 1.6  brondel.ru, brondel.com, brondel.net\n"
                                    "    Brondel.ru Premium plugin\n    Version 1.6\n    Written by the Trill plug-in team\n");
  // The listing of this folder must equal all the derived entries joined, with nothing on stderr.
  PluginFolder folder;
  const e2e::Result r = RunHost({"--plugins", folder.folder(), "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
}

// Each test has a Dravik account, so any link routed to DravikP can sign in.
class PlghostRouting : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n"); }
  e2e::Result Resolve(std::vector<std::string> front, const std::vector<std::string>& links,
                      const std::string& input = "") {
    // --plugins goes first and the test's own options follow; With() then adds routing and the
    // resolve command, and the links come last.
    front.insert(front.begin(), {"--plugins", folder_.folder()});
    std::vector<std::string> args = With(standins_, front, {"resolve"});
    args.insert(args.end(), links.begin(), links.end());
    // `input` feeds stdin, which the batch test reads with "-a -".
    return RunHost(args, input);
  }
  std::string Port() const { return std::to_string(standins_.Port("dravik.ru")); }
  std::string DirectPattern(const std::string& host, const std::string& name) const {
    return "http://" + host + ":" + Port() + "/dl/[0-9a-f]{20}/" + name;
  }
  StandIns standins_;
  PluginFolder folder_;
};

// A host no plug-in registers is exit status 1, said as the link's verdict on stdout.
TEST_F(PlghostRouting, LinkNoPluginServes) {
  const std::string link = "http://files.example:" + Port() + "/file/small";
  const e2e::Result r = Resolve({}, {link});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, link + ": no plug-in serves this link\n");
}

// --plugin picks the plug-in by name, written here in lower case, for a host it does not register;
// --resolve routes that host to the local server.
TEST_F(PlghostRouting, PluginOptionOverridesTheHost) {
  const std::string link = "http://mirror.example:" + Port() + "/file/small";
  const e2e::Result r = Resolve({"--plugin", "dravikp", "--resolve", "mirror.example:" + Port() + ":127.0.0.1"}, {link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(DirectPattern("mirror.example", "small\\.bin") + "\n"))) << r.out;
}

TEST_F(PlghostRouting, LeadingWwwAndMissingSchemeStillRoute) {
  const std::string www = "http://www.dravik.ru:" + Port() + "/file/small";
  const std::string bare = "dravik.ru:" + Port() + "/file/small";
  const e2e::Result r = Resolve({"--resolve", "www.dravik.ru:" + Port() + ":127.0.0.1"}, {www, bare});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex(DirectPattern("www.dravik.ru", "small\\.bin") + "\n" + DirectPattern("dravik.ru", "small\\.bin") + "\n")))
      << r.out;
}

// With -g stdout carries only direct links; each failure is a "plghost: " line on stderr, and the
// exit status is 2.
TEST_F(PlghostRouting, GetUrlPrintsOnlyLinksAndTheFirstFailureDecides) {
  const std::string good = standins_.Link("dravik.ru", "/file/small");
  const std::string gone = standins_.Link("dravik.ru", "/file/deleted");
  const std::string none = standins_.Link("dravik.ru", "/file/nothing");
  const e2e::Result r = Resolve({}, {"-g", gone, good, none});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_match(r.out, std::regex(DirectPattern("dravik.ru", "small\\.bin") + "\n"))) << r.out;
  EXPECT_EQ(r.err, "plghost: " + gone + ": deleted\nplghost: " + none + ": not found\n");
}

// The batch has a comment line, a blank line, spaces and a CR around a link, and a ';' line; only
// the two real links are resolved, in order.
TEST_F(PlghostRouting, BatchFromAFileAndFromStandardInput) {
  const std::string links = "# links to try\n\n  " + standins_.Link("dravik.ru", "/file/nothing") + "  \r\n; skipped\n" +
                            standins_.Link("dravik.ru", "/file/deleted") + "\n";
  WriteFile(folder_.File("links.txt"), links);
  const std::string expected = standins_.Link("dravik.ru", "/file/nothing") + ": not found\n" +
                               standins_.Link("dravik.ru", "/file/deleted") + ": deleted\n";
  const e2e::Result from_file = Resolve({}, {"--batch", folder_.File("links.txt")});
  EXPECT_EQ(from_file.status, 2);
  EXPECT_EQ(from_file.out, expected);
  // "-a -" reads the same batch from stdin and must give the same output and status.
  const e2e::Result from_stdin = Resolve({}, {"-a", "-"}, links);
  EXPECT_EQ(from_stdin.status, 2);
  EXPECT_EQ(from_stdin.out, expected);
}

// The options command exits 1 both for a plug-in without a dialog and for an unknown name, each
// with its own message.
TEST_F(PlghostRouting, PluginWithoutAnOptionsDialog) {
  const e2e::Result r = RunHost({"--plugins", folder_.folder(), "options", "PellitonP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plghost: PellitonP has no options dialog; edit its account file by hand\n");
  const e2e::Result unknown = RunHost({"--plugins", folder_.folder(), "options", "NoSuchP"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "plghost: no plug-in named NoSuchP\n");
}

// A server that speaks no HTTP worth reading: each connection gets
// `answer` after its request has arrived.
class RawServer {
 public:
  // Binds port 0 on the loopback address so the kernel picks a free port, read back with
  // getsockname before the serving thread starts.
  explicit RawServer(std::function<void(int)> answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the listening socket down makes the blocked accept fail on Linux, so Serve returns
  // and join can finish before the socket is closed.
  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  // One connection at a time: the request is read up to the blank line ending its headers, or
  // until the client stops sending, then answer_ writes its reply and the connection is closed.
  void Serve() {
    while (true) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A closed or failed connection ends the read; answer_ still runs on it.
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      answer_(fd);
      close(fd);
    }
  }
  std::function<void(int)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE, which
// would kill the test process; the result is ignored.
void Send(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Sends `total` bytes of page after the header, until the client hangs up.
void SendBig(int fd, const std::string& header, size_t total) {
  Send(fd, header);
  // Sends 64 KiB chunks of 'a' until `total` is covered, e.g. 100 MiB takes 1600 chunks, and stops
  // at the first failed send, which is how a client hanging up ends it.
  const std::string chunk(1 << 16, 'a');
  for (size_t sent = 0; sent < total; sent += chunk.size())
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
}

// A fault case: how the raw server answers, and the verdict regex expected after the link.
struct FaultCase {
  const char* name;
  std::function<void(int)> answer;
  const char* verdict;  // the verdict line after the link; a regex
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PlghostServerFaults : public ::testing::TestWithParam<FaultCase> {};

// Each broken answer to Marzet's first page must end as a transfer failure with exit status 5,
// never a crash or a hang.
TEST_P(PlghostServerFaults, TransferFailedAndExitFive) {
  PluginFolder folder;
  WriteFile(folder.File("MarzetL.txt"), "7700112233\r\n");
  RawServer server(GetParam().answer);
  const std::string port = std::to_string(server.port());
  const std::string link = "http://marzet.com:" + port + "/demo";
  const e2e::Result r = RunHost({"--plugins", folder.folder(), "--resolve", "marzet.com:" + port + ":127.0.0.1",
                                 "resolve", link});
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  // The link's dots are escaped so they match only dots; the verdict part stays a regex.
  EXPECT_TRUE(std::regex_match(r.out, std::regex(std::regex_replace(link, std::regex("[.]"), "[.]") + ": " +
                                                 GetParam().verdict + "\n")))
      << r.out;
}

// A non-HTTP reply, 100 MiB announced by Content-Length, 100 MiB ended only by closing, and a
// connection closed without a reply; both 100 MiB pages exceed the 16 MiB page limit named in the
// verdict.
const FaultCase kFaultCases[] = {
    {"Garbage", [](int fd) { Send(fd, "\x01\x02 this is no web server\r\n\r\n"); }, "transfer failed: .+"},
    {"HundredMegabytesWithLength",
     [](int fd) {
       SendBig(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 104857600\r\n\r\n", 100u << 20);
     },
     "transfer failed: page larger than 16 MiB refused"},
    {"HundredMegabytesWithoutLength",
     [](int fd) { SendBig(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n", 100u << 20); },
     "transfer failed: page larger than 16 MiB refused"},
    {"HangsUpAtOnce", [](int) {}, "transfer failed: .+"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostServerFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unreachable server is not tried again; the link fails with one line.
TEST(PlghostUnreachable, NothingListensOnThePort) {
  PluginFolder folder;
  WriteFile(folder.File("CorvathL.txt"), "demo:demo-pass\r\n");
  // ClosedPort gives a port with nothing listening, routed by --resolve, so the connect fails at
  // once.
  const std::string port = std::to_string(e2e::ClosedPort());
  const std::string link = "http://corvath.com:" + port + "/file/demo";
  const e2e::Result r = RunHost({"--plugins", folder.folder(), "--resolve", "corvath.com:" + port + ":127.0.0.1",
                                 "download", link});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  // The line must start with the connect error for this host and port, and it must be the only
  // line.
  EXPECT_EQ(r.err.rfind("plghost: " + link + ": transfer failed: Failed to connect to corvath.com port " + port, 0), 0u)
      << r.err;
  EXPECT_EQ(Lines(r.err), 1);
}

// One retry case, run by EchoP against the hostile server.
struct RetryCase {
  const char* name;
  const char* verb;      // EchoP's: "get" or "post"
  bool reachable;        // the hostile server's /busy (503 to all), else a closed port
  int requests;          // of that verb at /busy in the server's log
  const char* err;       // a regex; {url} stands for the URL, made literal
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class PlghostPageRetries : public ::testing::TestWithParam<RetryCase> {
 protected:
  e2e::Hostile server_;
  e2e::EchoFolder plugins_;
};

// A form posted is never sent twice once a server may have acted on it (a
// sign-in, a GOLD number): only a post that never left is tried again.
// Pages read with GET are tried again on 503.
TEST_P(PlghostPageRetries, PostSentOnceAnswered) {
  const RetryCase& c = GetParam();
  // The hostile server answers 503 to every request at /busy; the other URL points at a closed
  // port on the loopback address.
  const std::string url = c.reachable ? server_.Link("/busy")
                                      : "http://127.0.0.1:" + std::to_string(e2e::ClosedPort()) + "/busy";
  // Up to three retries with no delay between them.
  std::vector<std::string> args = {"--plugins", plugins_.folder(), "--retry", "3", "--retry-delay", "0"};
  const std::vector<std::string> resolve = server_.ResolveArgs();
  args.insert(args.end(), resolve.begin(), resolve.end());
  // The script link's page tells EchoP to send the verb to url, then reply a fixed direct link;
  // EchoP ignores the first request's outcome, so the run always ends with that reply and exit
  // status 0.
  args.insert(args.end(), {"resolve", server_.Script({std::string(c.verb) + " " + url, "reply http://x/ok"})});
  const e2e::Result r = RunHost(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "http://x/ok\n");
  // Escapes the URL's dots so the regex matches them only as dots.
  const std::string literal = std::regex_replace(url, std::regex("[.]"), "[.]");
  EXPECT_TRUE(std::regex_match(r.err, std::regex(std::regex_replace(c.err, std::regex("\\{url\\}"), literal))))
      << r.err;
  int requests = 0;
  // Counts entries of the server log with this method at /busy; `++at` steps past each match so
  // none is counted twice.
  const std::string line = std::string(c.verb == std::string("get") ? "GET" : "POST") + " /busy ";
  for (size_t at = 0; (at = server_.Log().find(line, at)) != std::string::npos; ++at) ++requests;
  EXPECT_EQ(requests, c.requests);
}

// A GET answered 503 is sent four times, the first try and three retries, each retry logged; a
// POST answered 503 is sent once with nothing logged; at a closed port neither is sent or retried.
const RetryCase kRetryCases[] = {
    {"PostAnswered503", "post", true, 1, ""},
    {"GetAnswered503", "get", true, 4,
     "\\[EchoP\\] GET {url} answered 503; trying again in 0 s \\(1 of 3\\)\n"
     "\\[EchoP\\] GET {url} answered 503; trying again in 0 s \\(2 of 3\\)\n"
     "\\[EchoP\\] GET {url} answered 503; trying again in 0 s \\(3 of 3\\)\n"},
    // An unreachable server is not tried again, whatever the method.
    {"PostToAClosedPort", "post", false, 0, ""},
    {"GetToAClosedPort", "get", false, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostPageRetries, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL byte would cut the link short where it is read: the line is a bad
// link, never requested, and the next line is resolved.
TEST(PlghostBatch, LineWithANulByteIsABadLink) {
  TempDir work;
  // --request-log makes the StandIns servers log every request into a file, read back at the end.
  StandIns standins({"--request-log", work.File("requests")});
  PluginFolder folder;
  WriteFile(folder.File("DravikL.txt"), "demo:demo-pass\r\n");
  // The length is given, so the string keeps its NUL and the "junk" after it.
  const std::string bad = standins.Link("dravik.ru", "/file/small") + std::string("\0junk", 5);
  WriteFile(work.File("links"), bad + "\n" + standins.Link("dravik.ru", "/file/demo") + "\n");
  const e2e::Result r =
      RunHost(With(standins, {"--plugins", folder.folder(), "--interval", "0"}, {"resolve", "-a", work.File("links")}));
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string port = std::to_string(standins.Port("dravik.ru"));
  // The NUL is shown as the escape \x00 in the message, which names the line number; the next
  // line's direct link follows.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("http://dravik[.]ru:" + port + "/file/small\\\\x00junk: line 1 of the batch file holds a NUL "
                        "byte; skipped\nhttp://dravik[.]ru:" + port + "/dl/[0-9a-f]{20}/demo[.]bin\n")))
      << r.out;
  const std::string log = ReadFile(work.File("requests"));
  // The cut link was never requested, while the next link was.
  EXPECT_EQ(log.find("/file/small"), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /file/demo "), std::string::npos) << log;
}

// One way an option source or plug-in may be open to others, and how the run must react.
struct TrustCase {
  const char* name;
  // Makes the fault in the plug-in folder or the work folder; returns the
  // options that use it, or {} and the reason in `skip` when it cannot.
  std::function<std::vector<std::string>(const std::string& plugins, const std::string& work, std::string& skip)> make;
  const char* err;  // {plugins} and {work} stand for the folders
  // Whether --insecure-config lets the run load EchoP and list it; the FIFO cases stay refused
  // either way.
  bool runs_when_insecure;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class PlghostTrust : public ::testing::TestWithParam<TrustCase> {
 protected:
  TempDir work_;
  e2e::EchoFolder plugins_;
};

// What names plghost's options, and the code it loads, must be the user's
// alone: refused with exit code 1 and why, before any plug-in is loaded;
// --insecure-config takes them anyway. A FIFO is never read (it would hang
// the run), whatever the flags.
TEST_P(PlghostTrust, RefusedUnlessInsecure) {
  const TrustCase& c = GetParam();
  std::string skip;
  // make sets up the fault and returns the extra options that point at it.
  const std::vector<std::string> options = c.make(plugins_.folder(), work_.folder(), skip);
  // GTEST_SKIP returns here, leaving the case skipped rather than failed.
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::vector<std::string> args = {"--plugins", plugins_.folder()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("list");
  // The run is watched for hanging, which the FIFO cases need: opening a FIFO for reading blocks
  // until a writer appears.
  const e2e::Result r = RunHost(args, "", "", e2e::Stdout::File, 30);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string err = std::regex_replace(std::regex_replace(c.err, std::regex("\\{plugins\\}"), plugins_.folder()),
                                             std::regex("\\{work\\}"), work_.folder());
  EXPECT_EQ(r.err, err);

  // The flag goes first, as a global option in front of --plugins.
  args.insert(args.begin(), "--insecure-config");
  const e2e::Result insecure = RunHost(args, "", "", e2e::Stdout::File, 30);
  EXPECT_FALSE(insecure.hung);
  if (c.runs_when_insecure) {
    EXPECT_EQ(insecure.status, 0) << insecure.err;
    // EchoP's listing: its registered host echo.test, "?" for the version, and no options dialog.
    EXPECT_EQ(insecure.out, "EchoP ?  echo.test  (no options dialog)\n");
    EXPECT_EQ(insecure.err, "");
  } else {
    EXPECT_EQ(insecure.status, 1);
    EXPECT_EQ(insecure.err, err);
  }
}

// chmod after writing sets the exact mode whatever the umask; the content is a valid setting, so
// only the file's mode or owner can be refused.
std::vector<std::string> Config(const std::string& work, mode_t mode) {
  WriteFile(work + "/config", "retry = 2\n");
  EXPECT_EQ(chmod((work + "/config").c_str(), mode), 0);
  return {"--config", work + "/config"};
}

const TrustCase kTrustCases[] = {
    {"FifoConfig",
     [](const std::string&, const std::string& work, std::string&) {
       EXPECT_EQ(mkfifo((work + "/config").c_str(), 0600), 0);
       return std::vector<std::string>{"--config", work + "/config"};
     },
     "plghost: the configuration file {work}/config is a FIFO, not a regular file; not read\n", false},
    {"FifoConfigAsAnOptionValue",
     [](const std::string&, const std::string& work, std::string&) {
       EXPECT_EQ(mkfifo((work + "/config").c_str(), 0600), 0);
       return std::vector<std::string>{"--config=" + work + "/config"};
     },
     "plghost: the configuration file {work}/config is a FIFO, not a regular file; not read\n", false},
    {"WorldWritableConfig", [](const std::string&, const std::string& work, std::string&) { return Config(work, 0666); },
     "plghost: refusing the configuration file {work}/config: every user can write it (mode 0666); "
     "--insecure-config reads it anyway\n",
     true},
    {"GroupWritableConfig", [](const std::string&, const std::string& work, std::string&) { return Config(work, 0620); },
     "plghost: refusing the configuration file {work}/config: its group can write it (mode 0620); "
     "--insecure-config reads it anyway\n",
     true},
    {"ConfigOfAnotherUser",
     [](const std::string&, const std::string& work, std::string& skip) {
       std::vector<std::string> options = Config(work, 0644);
       // Without root the file cannot be given away, so the case is skipped.
       if (geteuid() != 0) skip = "giving a file to another user needs root";
       else EXPECT_EQ(chown((work + "/config").c_str(), 65534, 65534), 0);
       return options;
     },
     "plghost: refusing the configuration file {work}/config: it belongs to another user (uid 65534); "
     "--insecure-config reads it anyway\n",
     true},
    {"GroupWritablePluginFolder",
     [](const std::string& plugins, const std::string&, std::string&) {
       // 0770 lets the folder's group write, which is enough to be refused.
       EXPECT_EQ(chmod(plugins.c_str(), 0770), 0);
       return std::vector<std::string>{};
     },
     "plghost: refusing the plug-in folder {plugins}: its group can write it (mode 0770); --insecure-config loads "
     "from it anyway\n",
     true},
    {"WorldWritablePlugin",
     [](const std::string& plugins, const std::string&, std::string&) {
       const std::string plugin = plugins + "/EchoP.plg";
       // The old entry is removed and the library written afresh, so the 0666 mode set below lands
       // on a file of this folder alone.
       EXPECT_EQ(unlink(plugin.c_str()), 0);
       WriteFile(plugin, ReadFile(ECHO_PLUGIN));
       EXPECT_EQ(chmod(plugin.c_str(), 0666), 0);
       return std::vector<std::string>{};
     },
     "plghost: refusing the plug-in {plugins}/EchoP.plg: every user can write it (mode 0666); --insecure-config "
     "loads it anyway\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlghostTrust, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag is for the command line only: a configuration file cannot lift
// its own check.
TEST(PlghostTrustFlag, NotTakenFromTheConfigFile) {
  TempDir work;
  e2e::EchoFolder plugins;
  // The configuration file asks for the flag itself; plghost must refuse it in one line naming the
  // option and stop with exit status 1.
  WriteFile(work.File("config"), "insecure-config = true\n");
  const e2e::Result r = RunHost({"--config", work.File("config"), "--plugins", plugins.folder(), "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("insecure-config"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
}

TEST(PlghostDownload, InterruptedDownloadIsKeptAndResumed) {
  StandIns standins;
  PluginFolder folder;
  WriteFile(folder.File("DravikL.txt"), "demo:demo-pass\r\n");
  const std::string target = folder.File("flaky.bin");
  // No retry within the run: the next run resumes.
  const std::vector<std::string> args = With(standins, {"--plugins", folder.folder(), "--retry", "0"},
                                             {"download", standins.Link("dravik.ru", "/file/flaky"), "-o", target});
  const std::string bytes = standins::FileBytes(standins::kFlakyFile.size, standins::kFlakyFile.seed);
  // half = size / 2 rounds down, e.g. for 11 bytes 5 are kept and the message reports 6 remaining.
  const size_t half = bytes.size() / 2;

  const e2e::Result broken = RunHost(args);
  EXPECT_EQ(broken.status, 5);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, "plghost: transfer failed: transfer closed with " + std::to_string(bytes.size() - half) +
                            " bytes remaining to read; " + std::to_string(half) + " bytes kept in " + target +
                            ".part, the same command resumes\n");
  // The .part file holds exactly the first half, and the target name is not used yet.
  EXPECT_TRUE(ReadFile(target + ".part") == bytes.substr(0, half));
  EXPECT_FALSE(e2e::Exists(target));

  const e2e::Result resumed = RunHost(args);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  // Success removes the .part file and prints the saved path.
  EXPECT_EQ(resumed.out, target + "\n");
  EXPECT_TRUE(ReadFile(target) == bytes);
  EXPECT_FALSE(e2e::Exists(target + ".part"));
}

// A verdict stops download before any file is written: exit status 2, the verdict on stderr,
// stdout empty.
TEST(PlghostDownload, VerdictInsteadOfAFile) {
  StandIns standins;
  PluginFolder folder;
  WriteFile(folder.File("CorvathL.txt"), "demo:demo-pass\r\n");
  const std::string link = standins.Link("corvath.com", "/file/nothing");
  const e2e::Result r = RunHost(With(standins, {"--plugins", folder.folder()}, {"download", link}), "", folder.folder());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "plghost: " + link + ": not found\n");
}

}  // namespace

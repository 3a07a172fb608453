// Each plug-in resolves links end to end: plghost loads the real library,
// which signs in and walks the stand-in's pages over HTTP on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "account_facts.h"
#include "content.h"
#include "harness.h"
#include "profile.h"

namespace {

using e2e::PluginFolder;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::StandIns;
using e2e::WriteFile;

// One parameter of the PlghostE2E suite per plug-in, filled in by Services() from that plug-in's
// profile; the verdict strings are compared whole against plghost's output lines.
struct Service {
  const char* plugin;
  std::string host;           // the host of its links
  const char* page;           // link path before the file id
  // File name only; AccountPath() joins it to the plug-in folder, where each test writes it
  // through Accounts().
  std::string account_file;
  const char* good;           // an account entry the stand-in accepts
  const char* bad;            // one it refuses
  const char* refusal;        // the verdict printed for `bad`
  const char* direct_host;    // host of the direct link
  const char* deleted;        // the verdict for a deleted file
  // True when the profile has a non-empty options_reply; it picks which advice
  // MissingAccountFileSaidOnceWithTheWayToFillIt expects after the missing-file message.
  bool dialog;                // it has an options dialog
};

// gtest calls this to print a parameter in failure output, so a failing case shows the plug-in
// name rather than the struct's bytes.
void PrintTo(const Service& s, std::ostream* os) { *os << s.plugin; }

// Every listed plug-in against its stand-in, from its test profile.
std::vector<Service> Services() {
  std::vector<Service> all;
  for (const fake::Profile* p : fake::AllProfiles()) {
    const fake::StandinRun& r = p->standin;
    // The braced list follows the field order of Service, so reordering the struct's fields would
    // silently shift these values into the wrong members.
    all.push_back({p->name, p->host, r.page, account_facts::AccountFileName(p->name), r.good, r.bad, r.refusal,
                   r.direct_host, r.deleted, !p->options_reply.empty()});
  }
  return all;
}

// gtest builds a new fixture for each test, so every test starts with fresh StandIns servers and a
// fresh plug-in folder; account files and their counter lines never carry over between tests.
class PlghostE2E : public ::testing::TestWithParam<Service> {
 protected:
  const Service& s() const { return GetParam(); }
  // The path is the service's page prefix with the id appended, e.g. Link("demo") asks for the
  // demo file under s().page on the plug-in's own host.
  std::string Link(const std::string& id) const { return standins_.Link(s().host, s().page + id); }
  std::string AccountPath() const { return folder_.File(s().account_file); }
  // Replaces the whole account file; callers end each entry with CR LF, the same line end the
  // expected file contents use after a run.
  void Accounts(const std::string& lines) { WriteFile(AccountPath(), lines); }

  // Global options, then the command and its arguments.
  e2e::Result Host(std::vector<std::string> command, const std::string& cwd = "") {
    // --no-wait lets runs skip a plug-in's timed wait (QuillaxWaitIsSkippedWithNoWait checks the
    // logged skip); the StandIns arguments route the service hosts to the local servers.
    std::vector<std::string> args = {"--plugins", folder_.folder(), "--no-wait"};
    args.insert(args.end(), standins_.ResolveArgs().begin(), standins_.ResolveArgs().end());
    args.insert(args.end(), command.begin(), command.end());
    // Stdin stays empty; cwd is where a download without -o lands, which
    // DownloadNamesTheFileAfterTheDirectLink sets to the plug-in folder.
    return RunHost(args, "", cwd);
  }

  // Builds a regex for a direct link: the direct host, the port of the link host's server, a
  // 20-hex-digit token, then `name`, which callers pass already escaped (demo\\.bin).
  std::string DirectLinkPattern(const std::string& name) const {
    return "http://" + std::string(s().direct_host) + ":" + std::to_string(standins_.Port(s().host)) +
           "/dl/[0-9a-f]{20}/" + name;
  }

  StandIns standins_;
  PluginFolder folder_;
};

// Resolve must print only the direct link; download must write exactly the generated demo bytes,
// report the saved path on stdout and leave no .part file behind.
TEST_P(PlghostE2E, ResolvesTheLinkAndDownloadsTheFile) {
  Accounts(std::string(s().good) + "\r\n");
  const e2e::Result resolved = Host({"resolve", Link("demo")});
  EXPECT_EQ(resolved.status, 0) << resolved.err;
  // regex_match needs the whole output to match, so any extra line or trailing text fails the
  // check.
  EXPECT_TRUE(std::regex_match(resolved.out, std::regex(DirectLinkPattern("demo\\.bin") + "\n"))) << resolved.out;
  EXPECT_EQ(resolved.err, "");

  const std::string target = folder_.File("saved.bin");
  const e2e::Result saved = Host({"download", Link("demo"), "-o", target});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, target + "\n");
  EXPECT_EQ(saved.err, "");
  // FileBytes rebuilds the served content from the same size and seed, so the comparison covers
  // every byte of the download.
  EXPECT_TRUE(ReadFile(target) == standins::FileBytes(standins::kDemoFile.size, standins::kDemoFile.seed));
  EXPECT_FALSE(e2e::Exists(target + ".part"));
  // Two requests took the only entry twice; the counter line records it.
  EXPECT_EQ(ReadFile(AccountPath()), std::string("1\r\n") + s().good + "\r\n");
}

// With no -o the file takes the last segment of the direct link and lands in the working
// directory; the printed name is that bare name, not a full path.
TEST_P(PlghostE2E, DownloadNamesTheFileAfterTheDirectLink) {
  Accounts(std::string(s().good) + "\r\n");
  const e2e::Result saved = Host({"download", Link("small")}, folder_.folder());
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "small.bin\n");
  EXPECT_TRUE(ReadFile(folder_.File("small.bin")) ==
              standins::FileBytes(standins::kSmallFile.size, standins::kSmallFile.seed));
}

// A missing file is exit status 2 with the verdict on stdout after the link; stderr stays empty
// for resolve.
TEST_P(PlghostE2E, MissingFileIsNotFound) {
  Accounts(std::string(s().good) + "\r\n");
  const e2e::Result r = Host({"resolve", Link("nothing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Link("nothing") + ": not found\n");
  EXPECT_EQ(r.err, "");
}

// The deleted verdict is each service's own text from its profile, passed through unchanged.
TEST_P(PlghostE2E, DeletedFileGetsTheServicesVerdict) {
  Accounts(std::string(s().good) + "\r\n");
  const e2e::Result r = Host({"resolve", Link("deleted")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Link("deleted") + ": " + s().deleted + "\n");
}

// A refused account is exit status 3; for download the message goes to stderr with the "plghost: "
// prefix, and neither the target nor its .part file is created.
TEST_P(PlghostE2E, RefusedAccountIsAMessageForTheUser) {
  Accounts(std::string(s().bad) + "\r\n");
  const e2e::Result r = Host({"download", Link("demo"), "-o", folder_.File("x.bin")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "plghost: " + Link("demo") + ": " + s().refusal + "\n");
  EXPECT_FALSE(e2e::Exists(folder_.File("x.bin")));
  EXPECT_FALSE(e2e::Exists(folder_.File("x.bin.part")));
}

// A refused entry fails over to the next one within the link; the next
// link and later runs pass it over while it rests (--cooldown), and after
// that the rotation goes on from the counter line.
TEST_P(PlghostE2E, RefusedEntryFailsOverAndRests) {
  // Entry 1 is refused and entry 2 accepted; entries are numbered from 1 below the counter line.
  Accounts(std::string(s().bad) + "\r\n" + s().good + "\r\n");
  const std::string state = folder_.File("state.json");
  // --interval 0 removes the pause between the two links; --state keeps the resting entries in a
  // file, so the later runs still know entry 1 was refused.
  const e2e::Result first = Host({"--json", "--interval", "0", "--state", state, "resolve", Link("demo"), Link("small")});
  EXPECT_EQ(first.status, 0) << first.err;
  const std::vector<nlohmann::json> links = e2e::JsonLines(first.out);
  ASSERT_EQ(links.size(), 2u) << first.out;
  EXPECT_EQ(links[0]["result"], "direct");
  EXPECT_EQ(links[0]["tries"], 2);  // the refused entry, then the good one
  // The account field is the number of the entry that served the link.
  EXPECT_EQ(links[0]["account"], 2);
  EXPECT_TRUE(std::regex_match(links[0]["direct"].get<std::string>(), std::regex(DirectLinkPattern("demo\\.bin"))));
  EXPECT_EQ(links[1]["tries"], 1);  // the refused entry was passed over
  EXPECT_EQ(links[1]["account"], 2);
  // A counter line naming the last entry taken (2) is put in front; the entries themselves are
  // left as written.
  EXPECT_EQ(ReadFile(AccountPath()), std::string("2\r\n") + s().bad + "\r\n" + s().good + "\r\n");

  // A later run within the cooldown: still passed over.
  const e2e::Result resting = Host({"--json", "--state", state, "resolve", Link("small")});
  EXPECT_EQ(resting.status, 0) << resting.err;
  // The run finds entry 1 still resting and passes over it, so entry 2 serves at the first try and
  // the counter line stays 2.
  EXPECT_EQ(e2e::JsonLines(resting.out).at(0)["tries"], 1);
  EXPECT_EQ(ReadFile(AccountPath()), std::string("2\r\n") + s().bad + "\r\n" + s().good + "\r\n");

  // Once the cooldown has passed (here: none), the rotation wraps to it again.
  const e2e::Result rested = Host({"--json", "--state", state, "--cooldown", "0", "resolve", Link("small")});
  EXPECT_EQ(rested.status, 0) << rested.err;
  const nlohmann::json again = e2e::JsonLines(rested.out).at(0);
  EXPECT_EQ(again["tries"], 2);
  EXPECT_EQ(again["account"], 2);
}

// Only refused entries: one try each, the last refusal is the verdict, and
// the next link of the run tries none of them.
TEST_P(PlghostE2E, OnlyRefusedEntriesGiveOneTryEach) {
  // Entries: the bad one, a blank line, then two more refused entries ("x" and "y" in front of
  // it); the blank line is skipped but still counted.
  Accounts(std::string(s().bad) + "\r\n\r\nx" + s().bad + "\r\ny" + s().bad + "\r\n");
  // Two links: the first spends every entry, the second finds none left.
  const e2e::Result r = Host({"--json", "--interval", "0", "resolve", Link("demo"), Link("small")});
  EXPECT_EQ(r.status, 3);
  const std::vector<nlohmann::json> links = e2e::JsonLines(r.out);
  ASSERT_EQ(links.size(), 2u) << r.out;
  EXPECT_EQ(links[0]["result"], "message");
  EXPECT_EQ(links[0]["message"], s().refusal);
  // Three tries for the three non-blank entries; the last one tried is entry 4.
  EXPECT_EQ(links[0]["tries"], 3);
  EXPECT_EQ(links[0]["account"], 4);  // the blank line keeps its number
  EXPECT_EQ(links[0]["exit"], 3);
  // Every entry now rests, so the second link tries none and fails with the same exit status 3.
  EXPECT_EQ(links[1]["tries"], 0);
  EXPECT_EQ(links[1]["exit"], 3);
  // rfind(..., 0) returning 0 checks that the message starts with this text; anything may follow
  // it.
  EXPECT_EQ(links[1]["message"].get<std::string>().rfind("every entry of " + AccountPath() + " was refused", 0), 0u)
      << links[1]["message"];
  EXPECT_EQ(ReadFile(AccountPath()),
            std::string("4\r\n") + s().bad + "\r\n\r\nx" + s().bad + "\r\ny" + s().bad + "\r\n");
}

// A verdict about the file is not the account's fault: no failover.
TEST_P(PlghostE2E, MissingFileNeverFailsOver) {
  // The good entry comes first so the first try already reaches the service; a not-found verdict
  // must stop there rather than move on to the bad entry.
  Accounts(std::string(s().good) + "\r\n" + s().bad + "\r\n");
  const e2e::Result r = Host({"--json", "--interval", "0", "resolve", Link("nothing")});
  EXPECT_EQ(r.status, 2);
  const nlohmann::json link = e2e::JsonLines(r.out).at(0);
  EXPECT_EQ(link["result"], "not found");
  EXPECT_EQ(link["tries"], 1);
  EXPECT_EQ(link["account"], 1);
  // Only entry 1 was used, so the counter line is 1.
  EXPECT_EQ(ReadFile(AccountPath()), std::string("1\r\n") + s().good + "\r\n" + s().bad + "\r\n");
}

// Said once, as the link's verdict, with the way to fill the file in
// plghost (the plug-in's own message box names the download manager's menu).
TEST_P(PlghostE2E, MissingAccountFileSaidOnceWithTheWayToFillIt) {
  // No Accounts() call, so the account file does not exist.
  const e2e::Result r = Host({"resolve", Link("demo")});
  EXPECT_EQ(r.status, 3);
  // The advice follows dialog: with an options dialog plghost points at its options command,
  // otherwise at editing the file by hand.
  const std::string advice = s().dialog ? "Enter its accounts with: plghost options " + std::string(s().plugin)
                                        : "Write its accounts into it by hand, one \"login:password\" a line";
  EXPECT_EQ(r.out, Link("demo") + ": File \"" + AccountPath() + "\" not found! " + advice + "\n");
  EXPECT_EQ(r.err, "");
}

// The test names come from the plug-in names, so each must be a valid gtest name (letters, digits
// and underscores).
INSTANTIATE_TEST_SUITE_P(AllPlugins, PlghostE2E, ::testing::ValuesIn(Services()),
                         [](const auto& info) { return std::string(info.param.plugin); });

// Service-specific paths, each against fresh stand-ins.
class PlghostService : public ::testing::Test {
 protected:
  // Like PlghostE2E::Host, but the StandIns come from the test, so each test starts its own
  // servers, sometimes with extra arguments; no working directory is passed.
  e2e::Result Host(std::vector<std::string> command, const StandIns& standins) {
    std::vector<std::string> args = {"--plugins", folder_.folder(), "--no-wait"};
    args.insert(args.end(), standins.ResolveArgs().begin(), standins.ResolveArgs().end());
    args.insert(args.end(), command.begin(), command.end());
    return RunHost(args);
  }
  // Holds the plug-ins; each test writes the account file its plug-in reads, e.g. DravikL.txt.
  PluginFolder folder_;
};

// The file password travels as the user part of the link: without it the plug-in asks for one, a
// wrong one is refused, and the right one downloads the locked file.
TEST_F(PlghostService, DravikFilePasswordInTheLink) {
  StandIns standins;
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const int port = standins.Port("dravik.ru");
  const std::string plain = standins.Link("dravik.ru", "/file/locked");
  // "sesame" is the password the server accepts for /file/locked; "open" on the next line is
  // refused.
  const std::string with_password = "http://sesame@dravik.ru:" + std::to_string(port) + "/file/locked";
  const std::string wrong = "http://open@dravik.ru:" + std::to_string(port) + "/file/locked";

  const e2e::Result asked = Host({"resolve", plain}, standins);
  EXPECT_EQ(asked.status, 3);
  // The plug-in's message shows the form to use with the link's own host and port.
  EXPECT_EQ(asked.out, plain + ": Dravik.ru: For download you need enter password! Like: http://mypassword@dravik.ru:" +
                           std::to_string(port) + "/file/locked\n");

  const e2e::Result refused = Host({"resolve", wrong}, standins);
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.out, wrong + ": File password \"open\" is wrong!\n");

  const std::string target = folder_.File("locked.bin");
  const e2e::Result saved = Host({"download", with_password, "-o", target}, standins);
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Compared against the generated bytes of the locked file.
  EXPECT_TRUE(ReadFile(target) == standins::FileBytes(standins::kLockedFile.size, standins::kLockedFile.seed));
}

// One GOLD number as the only account entry of a plug-in, and the verdict the service's answer to
// it must turn into.
struct GoldCase {
  const char* name;
  const char* plugin_file;
  const char* host;
  const char* path;
  const char* number;
  const char* verdict;
};

void PrintTo(const GoldCase& c, std::ostream* os) { *os << c.name; }

class PlghostGold : public PlghostService, public ::testing::WithParamInterface<GoldCase> {};

TEST_P(PlghostGold, RefusedNumbersGiveTheServicesMessage) {
  StandIns standins;
  // The number is padded with two spaces before and a tab after, so every case also covers an
  // entry with surrounding blanks.
  WriteFile(folder_.File(GetParam().plugin_file), std::string("  ") + GetParam().number + "\t\r\n");
  const std::string link = standins.Link(GetParam().host, GetParam().path);
  const e2e::Result r = Host({"resolve", link}, standins);
  // All these verdicts are account refusals, exit status 3.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, link + ": " + GetParam().verdict + "\n");
}

// Two Brondel and three Marzet numbers; each row is name, account file, host, link path, number
// and expected verdict.
const GoldCase kGoldCases[] = {
    {"BrondelSpent", "BrondelL.txt", "brondel.ru", "/file/demo", "4111000000000000", "Password limit exhaust"},
    {"BrondelUnknown", "BrondelL.txt", "brondel.com", "/file/demo", "42", "Error code for GOLD access"},
    {"MarzetExpired", "MarzetL.txt", "marzet.com", "/demo", "7700000001", "Code for GOLD access is expired"},
    {"MarzetLimit", "MarzetL.txt", "marzet.com", "/small", "7700000002", "Reached download limit for this password"},
    {"MarzetUnknown", "MarzetL.txt", "marzet.com", "/small", "12345678", "Error code for GOLD access"},
};

INSTANTIATE_TEST_SUITE_P(Numbers, PlghostGold, ::testing::ValuesIn(kGoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One account file and one StandIns run serve all three host names; the direct link keeps the host
// the link used.
TEST_F(PlghostService, BrondelServesAllThreeHostNames) {
  StandIns standins;
  WriteFile(folder_.File("BrondelL.txt"), "4222333344445555\r\n");
  for (const char* host : {"brondel.ru", "brondel.com", "brondel.net"}) {
    const e2e::Result r = Host({"resolve", standins.Link(host, "/file/small")}, standins);
    EXPECT_EQ(r.status, 0) << host << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("http://" + std::string(host) + ":[0-9]+/dl/[0-9a-f]{20}/small\\.bin\n")))
        << r.out;
  }
}

TEST_F(PlghostService, BrondelNotFoundNeedsTheLanguageCookie) {
  // The Russian page (sent only for lang=ru) is the one the plug-in reads:
  // a not-found verdict proves the cookie went along with the request.
  StandIns standins;
  WriteFile(folder_.File("BrondelL.txt"), "4111222233334444\r\n");
  const std::string link = standins.Link("brondel.net", "/file/nothing");
  // -v sends the plug-in's log to stderr, where the cookie line is checked below.
  const e2e::Result r = Host({"-v", "resolve", link}, standins);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, link + ": not found\n");
  // The service call is logged; a cookie's value never is.
  EXPECT_NE(r.err.find("[BrondelP] cookie lang=*** set for brondel.net\n"), std::string::npos) << r.err;
}

// A removed file gets the same generic "not found" verdict as a missing one, exit status 2.
TEST_F(PlghostService, BrondelRemovedFileIsNotFound) {
  StandIns standins;
  WriteFile(folder_.File("BrondelL.txt"), "4111222233334444\r\n");
  const std::string link = standins.Link("brondel.ru", "/file/removed");
  const e2e::Result r = Host({"resolve", link}, standins);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, link + ": not found\n");
}

// How the Pelliton servers report their loads, and which server's host the direct link should
// start with.
struct LoadCase {
  const char* name;
  const char* loads;
  const char* chosen;  // server host, or "" for none
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class PlghostPellitonLoads : public PlghostService, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(PlghostPellitonLoads, TheLeastLoadedServerIsChosen) {
  // --pelliton-loads sets the load figures the StandIns server reports, one per server in order.
  StandIns standins({"--pelliton-loads", GetParam().loads});
  WriteFile(folder_.File("PellitonL.txt"), "alice:wonderland\r\n");
  const std::string link = standins.Link("pelliton.ru", "/get/small");
  const e2e::Result r = Host({"resolve", link}, standins);
  // An empty `chosen` means no server qualifies: the plug-in gives no answer, exit status 4.
  if (*GetParam().chosen == '\0') {
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, link + ": no answer\n");
    return;
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("http://" + std::string(GetParam().chosen) + ".pelliton.ru:" +
                                                 std::to_string(standins.Port("pelliton.ru")) +
                                                 "/dl/[0-9a-f]{20}/small\\.bin\n")))
      << r.out;
}

// Worked examples: "40,25,25" ties dl2 and dl3 and the lower number wins; "abc,99" takes dl2
// because the unreadable first load counts as full; "999,1000" has no load below 999, so nothing
// is chosen.
const LoadCase kLoadCases[] = {
    {"TieGoesToTheLowerNumber", "40,25,25", "dl2"},
    {"FirstOfTwo", "5,30", "dl1"},
    {"FractionCountsWhole", "37.9,37.5,38", "dl1"},
    {"UnreadableLoadCountsAsFull", "abc,99", "dl2"},
    {"OnlyTheLast", "80,90,7", "dl3"},
    {"NoneBelow999", "999,1000", ""},
};

INSTANTIATE_TEST_SUITE_P(Loads, PlghostPellitonLoads, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The demo page carries the high-speed form and small does not; only demo's page is posted back.
TEST_F(PlghostService, MarzetWithAndWithoutTheHighSpeedForm) {
  StandIns standins;
  WriteFile(folder_.File("MarzetL.txt"), "7700112233\r\n");
  for (const char* id : {"demo", "small"}) {
    const e2e::Result r = Host({"-v", "resolve", standins.Link("marzet.com", std::string("/") + id)}, standins);
    EXPECT_EQ(r.status, 0) << r.err;
    // With the form the file page is posted back before the GOLD form.
    const bool posted_page = r.err.find("POST " + standins.Link("marzet.com", std::string("/") + id) + " -> 200") !=
                             std::string::npos;
    // posted_page must be true exactly for demo, so an extra post on small fails as well.
    EXPECT_EQ(posted_page, std::string(id) == "demo") << r.err;
  }
}

// --debug logs each post and saves each fetched page as DravikP<n>.html in the plug-in folder,
// readable by its owner alone.
TEST_F(PlghostService, DebugModeLogsPostsAndKeepsPages) {
  StandIns standins;
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const e2e::Result r = Host({"--debug", "resolve", standins.Link("dravik.ru", "/file/demo")}, standins);
  EXPECT_EQ(r.status, 0);
  // One log entry, one line: the LF between the post fields is shown.
  EXPECT_NE(r.err.find("[DravikP] POST to <" + standins.Link("dravik.ru", "/log.php?type=in") +
                       ">, data: <login=demo\\npassword=***>\n"),
            std::string::npos)
      << r.err;
  // The first saved page is the sign-in answer.
  EXPECT_EQ(ReadFile(folder_.File("DravikP1.html")), "<p>Welcome, demo</p>");
  struct stat info {};
  ASSERT_EQ(stat(folder_.File("DravikP1.html").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);  // the owner's alone
  // The second page is the file page; this resolve fetches exactly these two, so no third file
  // appears.
  EXPECT_NE(ReadFile(folder_.File("DravikP2.html")).find("download_vip.gif"), std::string::npos);
  EXPECT_FALSE(e2e::Exists(folder_.File("DravikP3.html")));
}

// Host() always passes --no-wait, so Quillax's 5 s wait is skipped and logged, and the next log
// line shows it does not follow redirects.
TEST_F(PlghostService, QuillaxWaitIsSkippedWithNoWait) {
  StandIns standins;
  WriteFile(folder_.File("QuillaxL.txt"), "100300:wonderland\r\n");
  const e2e::Result r = Host({"-v", "resolve", standins.Link("quillax.com", "/f/small")}, standins);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("[QuillaxP] wait of 5 s skipped\n[QuillaxP] redirects not followed\n"), std::string::npos)
      << r.err;
}

// Corvath's file link answers 302 to a GET, and the redirect target answers 302 to a HEAD; both
// steps are checked in the -v log.
TEST_F(PlghostService, CorvathWalksBothRedirects) {
  StandIns standins;
  WriteFile(folder_.File("CorvathL.txt"), "alice:wonderland\r\n");
  const std::string link = standins.Link("corvath.com", "/file/small");
  const e2e::Result r = Host({"-v", "resolve", link}, standins);
  EXPECT_EQ(r.status, 0);
  const std::string root = standins.Link("corvath.com", "");
  // The header block is logged on one line, its CR LF shown as escapes.
  EXPECT_NE(r.err.find("[CorvathP] GET " + link + " -> 302\n[CorvathP] Headers: HTTP/1.1 302 Found\\r\\n"),
            std::string::npos)
      << r.err;
  // The header block keeps the redirect's Location line, escaped inside the single log line.
  EXPECT_NE(r.err.find("\\r\\nLocation: /getfile/small/small.bin\\r\\n"), std::string::npos);
  // No raw CR may reach stderr; every one must be written as an escape.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  EXPECT_NE(r.err.find("[CorvathP] HEAD " + root + "/getfile/small/small.bin -> 302\n"), std::string::npos);
}

// An unknown id and an id with a dot both end as not found, exit status 2.
TEST_F(PlghostService, QuillaxUnknownAndInvalidIds) {
  StandIns standins;
  WriteFile(folder_.File("QuillaxL.txt"), "100200:demo-pass\r\n");
  for (const char* path : {"/f/nothing", "/f/no.such"}) {
    const std::string link = standins.Link("quillax.com", path);
    const e2e::Result r = Host({"resolve", link}, standins);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, link + ": not found\n");
  }
}

}  // namespace

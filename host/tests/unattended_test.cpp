// plghost left to run alone, against the stand-ins: failover between account
// entries, cooldowns across runs, retries, parallel downloads, the archive,
// the interval between requests, --json, the configuration file, and no
// secret in any log or in the state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "account_facts.h"
#include "content.h"
#include "harness.h"
#include "profile.h"

namespace {

using e2e::JsonLines;
using e2e::PluginFolder;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::StandIns;
using e2e::TempDir;
using e2e::WriteFile;
using nlohmann::json;

// One line of the stand-ins' request log.
struct Request {
  double time;
  std::string service, method, target, range;
};

std::vector<Request> Requests(const std::string& log) {
  std::vector<Request> requests;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Request r;
    fields >> r.time >> r.service >> r.method >> r.target >> r.range;
    requests.push_back(r);
  }
  return requests;
}

std::string Bytes(const standins::FileFacts& facts) { return standins::FileBytes(facts.size, facts.seed); }

class Unattended : public ::testing::Test {
 protected:
  Unattended() : standins_({"--request-log", log_dir_.File("requests")}) {}

  e2e::Result Host(const std::vector<std::string>& command, const std::string& cwd = "") const {
    std::vector<std::string> args = {"--plugins", folder_.folder(), "--no-wait"};
    args.insert(args.end(), standins_.ResolveArgs().begin(), standins_.ResolveArgs().end());
    args.insert(args.end(), command.begin(), command.end());
    return RunHost(args, "", cwd);
  }
  std::vector<Request> Log() const { return Requests(ReadFile(log_dir_.File("requests"))); }
  std::string Link(const std::string& host, const std::string& path) const { return standins_.Link(host, path); }

  TempDir log_dir_;
  StandIns standins_;
  PluginFolder folder_;
  TempDir work_;
};

struct FailoverCase {
  const char* name;
  const char* file;
  const char* entries;
  const char* host;
  const char* path;  // {port} stands for the service's port
  int status;
  const char* result;
  int tries;
  long account;
  const char* counter;  // the counter line afterwards
};

void PrintTo(const FailoverCase& c, std::ostream* os) { *os << c.name; }

class Failover : public Unattended, public ::testing::WithParamInterface<FailoverCase> {};

TEST_P(Failover, TriesAndVerdict) {
  const FailoverCase& c = GetParam();
  WriteFile(folder_.File(c.file), c.entries);
  // "user@/path": a file password in the link.
  const std::string path = c.path;
  const size_t at = path.find('@');
  const std::string link = at == std::string::npos ? Link(c.host, path)
                                                   : "http://" + path.substr(0, at + 1) + c.host + ":" +
                                                         std::to_string(standins_.Port(c.host)) + path.substr(at + 1);
  const e2e::Result r = Host({"--json", "--interval", "0", "resolve", link});
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  const json line = JsonLines(r.out).at(0);
  EXPECT_EQ(line["result"], c.result) << r.out;
  EXPECT_EQ(line["tries"], c.tries) << r.out;
  EXPECT_EQ(line["account"], c.account ? json(c.account) : json()) << r.out;
  const std::string after = ReadFile(folder_.File(c.file));
  EXPECT_EQ(after.substr(0, after.find('\r')), c.counter) << after;
}

const FailoverCase kFailoverCases[] = {
    {"SpentNumberBeforeAGoodOne", "BrondelL.txt", "4111000000000000\r\n4111222233334444\r\n", "brondel.ru",
     "/file/small", 0, "direct", 2, 2, "2"},
    {"ExpiredAndLimitedBeforeAGoodOne", "MarzetL.txt", "7700000001\r\n7700000002\r\n7700112233\r\n", "marzet.com",
     "/small", 0, "direct", 3, 3, "3"},
    // The plug-in moved its counter past the entry without ":"; the next may do.
    {"EntryWithoutColonFailsOver", "DravikL.txt", "demo demo-pass\r\ndemo:demo-pass\r\n", "dravik.ru",
     "/file/small", 0, "direct", 2, 2, "2"},
    {"GoodEntryOnlyOneTry", "CorvathL.txt", "1\r\nnobody:x\r\nalice:wonderland\r\n", "corvath.com", "/file/small",
     0, "direct", 1, 2, "2"},
    // About the file or the link, not the account: never failed over.
    {"DeletedFile", "DravikL.txt", "demo:demo-pass\r\nalice:wonderland\r\n", "dravik.ru", "/file/deleted", 2,
     "deleted", 1, 1, "1"},
    {"WrongFilePassword", "DravikL.txt", "demo:demo-pass\r\nalice:wonderland\r\n", "dravik.ru", "open@/file/locked",
     3, "message", 1, 1, "1"},
    {"MissingFilePassword", "DravikL.txt", "demo:demo-pass\r\nalice:wonderland\r\n", "dravik.ru", "/file/locked", 3,
     "message", 1, 1, "1"},
    // The account file as a whole: no entry can help.
    {"EmptyAccountFile", "QuillaxL.txt", "", "quillax.com", "/f/small", 3, "message", 1, 0, ""},
    {"OnlyBlankEntries", "PellitonL.txt", "2\r\n\r\n  \r\n", "pelliton.ru", "/get/small", 3, "message", 1, 0, "2"},
};

INSTANTIATE_TEST_SUITE_P(Verdicts, Failover, ::testing::ValuesIn(kFailoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A spent number rests across runs; `plghost accounts` shows it masked,
// with its refusal, and the next entry; the state file keeps no number.
TEST_F(Unattended, CooldownAcrossRunsAndTheAccountsList) {
  WriteFile(folder_.File("BrondelL.txt"), "4111000000000000\r\n4111222233334444\r\n");
  const std::string state = work_.File("state.json");
  const std::string link = Link("brondel.ru", "/file/small");
  const e2e::Result first = Host({"--json", "--state", state, "resolve", link});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(JsonLines(first.out).at(0)["tries"], 2);
  const size_t posts = Log().size();

  const e2e::Result second = Host({"--json", "--state", state, "resolve", link});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(JsonLines(second.out).at(0)["tries"], 1);
  EXPECT_EQ(JsonLines(second.out).at(0)["account"], 2);
  // One page and one post: the spent number was not sent again.
  EXPECT_EQ(Log().size() - posts, 2u);

  const e2e::Result list = Host({"--state", state, "accounts", "BrondelP"});
  EXPECT_EQ(list.status, 0) << list.err;
  const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(std::regex_match(
      list.out, std::regex("BrondelP  " + folder_.File("BrondelL.txt") +
                           "\n    2  \\*{12}0000  refused \\(Password limit exhaust\\) at " + time +
                           "; resting until " + time + "\n  > 3  \\*{12}4444  ok at " + time + "\n")))
      << list.out;
  const json listed = JsonLines(Host({"--json", "--state", state, "accounts", "BrondelP"}).out).at(0);
  EXPECT_EQ(listed["next"], 2);
  EXPECT_EQ(listed["entries"][0]["account"], "************0000");
  EXPECT_EQ(listed["entries"][0]["message"], "Password limit exhaust");

  const std::string kept = ReadFile(state);
  for (const char* secret : {"4111000000000000", "4111222233334444", "sid"})
    EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // With the cooldown over, the spent number is the plug-in's next pick again.
  const e2e::Result rested = Host({"--state", state, "--cooldown", "0", "accounts", "BrondelP"});
  EXPECT_NE(rested.out.find("\n  > 2  "), std::string::npos) << rested.out;
}

TEST_F(Unattended, AccountsShowNoSecret) {
  WriteFile(folder_.File("DravikL.txt"), "3\r\ndemo:demo-pass\r\n\r\nalice:wonderland\r\nmalformed-secret\r\n");
  const e2e::Result r = Host({"accounts", "DravikP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DravikP  " + folder_.File("DravikL.txt") +
                       "\n    2  demo:***  not used yet\n    4  alice:***  not used yet\n  > 5  ***  not used yet\n");
  // A GOLD number is the whole line: a ":" in it names no login.
  WriteFile(folder_.File("MarzetL.txt"), "4111222233334444:\r\n7700112233:gold\r\n12345\r\n");
  EXPECT_EQ(Host({"accounts", "MarzetP"}).out, "MarzetP  " + folder_.File("MarzetL.txt") +
                                                   "\n  > 1  ***  not used yet\n    2  ***  not used yet\n"
                                                   "    3  ****5  not used yet\n");
  const e2e::Result missing = Host({"accounts", "QuillaxP"});
  EXPECT_EQ(missing.out, "QuillaxP  " + folder_.File("QuillaxL.txt") + "  (no such file)\n");
  EXPECT_EQ(Host({"accounts", "NoSuchP"}).status, 1);
}

// The flaky file breaks off halfway; the retry asks for the rest.
TEST_F(Unattended, FlakyDownloadRetriedInOneCommand) {
  WriteFile(folder_.File("CorvathL.txt"), "demo:demo-pass\r\n");
  const std::string target = work_.File("flaky.bin");
  const e2e::Result r = Host({"--retry-delay", "0.1", "download", Link("corvath.com", "/file/flaky"), "-o", target});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, target + "\n");
  EXPECT_TRUE(ReadFile(target) == Bytes(standins::kFlakyFile));
  EXPECT_FALSE(e2e::Exists(target + ".part"));
  EXPECT_TRUE(std::regex_match(r.err, std::regex("plghost: " + target +
                                                 ": transfer failed: transfer closed with [0-9]+ bytes remaining to "
                                                 "read; trying again in 0.1 s \\(1 of 3\\)\n")))
      << r.err;
  std::vector<std::string> files;
  for (const Request& request : Log())
    if (request.target.starts_with("/dl/")) files.push_back(request.range);
  EXPECT_EQ(files, (std::vector<std::string>{"range=-", "range=bytes=" + std::to_string(standins::kFlakyFile.size / 2) + "-"}));
}

TEST_F(Unattended, RetriesRunOut) {
  WriteFile(folder_.File("CorvathL.txt"), "demo:demo-pass\r\n");
  const e2e::Result r = Host({"--retry", "0", "download", Link("corvath.com", "/file/flaky"), "-o", work_.File("f")});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("bytes kept in " + work_.File("f") + ".part, the same command resumes\n"), std::string::npos);
}

// One file of each service at once, every byte checked (the flaky one
// retried); one JSON line per link, in the order of the links.
TEST_F(Unattended, ParallelDownloadsOneFilePerService) {
  // Each plug-in's account that its stand-in accepts, from its test profile.
  for (const fake::Profile* p : fake::AllProfiles())
    WriteFile(folder_.File(account_facts::AccountFileName(p->name)), std::string(p->standin.good) + "\r\n");
  // The plug-in that serves a link: the one whose profile names its host.
  const auto plugin_of = [](const std::string& link) {
    for (const fake::Profile* p : fake::AllProfiles())
      if (link.starts_with("http://" + p->host + ":")) return std::string(p->name);
    return "no profile for the host of " + link;
  };
  // Six files of six services; the demo file has the same name on each,
  // so the others are fetched under their own ids.
  const std::vector<std::pair<std::string, const standins::FileFacts*>> links = {
      {Link("dravik.ru", "/file/demo"), &standins::kDemoFile},
      {Link("quillax.com", "/f/small"), &standins::kSmallFile},
      {Link("brondel.ru", "/file/flaky"), &standins::kFlakyFile},
      {Link("marzet.com", "/small"), &standins::kSmallFile},
      {Link("corvath.com", "/file/locked"), &standins::kLockedFile},
      {Link("pelliton.ru", "/get/demo"), &standins::kDemoFile}};
  // Two pairs share a name: one of each goes to a second folder, in a second run.
  const std::string a = work_.File("a"), b = work_.File("b");
  ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  WriteFile(work_.File("first"), links[0].first + "\n" + links[1].first + "\n" + links[2].first + "\n" +
                                     links[4].first + "\n");
  const e2e::Result r1 = Host({"--json", "--retry-delay", "0.1", "download", "-j", "4", "-P", a, "-a", work_.File("first")});
  const e2e::Result r2 =
      Host({"--json", "--retry-delay", "0.1", "download", "-j", "4", "-P", b, links[3].first, links[5].first});
  EXPECT_EQ(r1.status, 0) << r1.err;
  EXPECT_EQ(r2.status, 0) << r2.err;
  std::vector<json> lines = JsonLines(r1.out);
  const std::vector<json> more = JsonLines(r2.out);
  lines.insert(lines.end(), more.begin(), more.end());
  ASSERT_EQ(lines.size(), 6u) << r1.out << r2.out;
  const size_t order[] = {0, 1, 2, 4, 3, 5};
  for (size_t i = 0; i < 6; ++i) {
    const json& line = lines[i];
    const auto& [link, facts] = links[order[i]];
    EXPECT_EQ(line["link"], link);
    EXPECT_EQ(line["plugin"], plugin_of(link));
    EXPECT_EQ(line["result"], "direct");
    EXPECT_EQ(line["exit"], 0);
    EXPECT_EQ(line["bytes"], facts->size);
    const std::string file = line["file"];
    EXPECT_EQ(file, (i < 4 ? a : b) + "/" + facts->name);
    EXPECT_TRUE(ReadFile(file) == Bytes(*facts)) << file;
  }
}

// A saved link is recorded; the next run skips it without a request.
TEST_F(Unattended, ArchiveSkipsSavedLinks) {
  WriteFile(folder_.File("MarzetL.txt"), "7700112233\r\n");
  const std::string archive = work_.File("archive");
  const std::string saved = Link("marzet.com", "/small");
  const std::string missing = Link("marzet.com", "/nothing");
  const e2e::Result first = Host({"--interval", "0", "download", "--archive", archive, "-P", work_.folder(), saved, missing});
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.out, work_.File("small.bin") + "\n");
  EXPECT_EQ(ReadFile(archive), saved + "\n");
  const size_t requests = Log().size();

  const e2e::Result second =
      Host({"--json", "--interval", "0", "download", "--archive", archive, "-P", work_.folder(), saved});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "plghost: " + saved + ": in the archive " + archive + "; skipped\n");
  const json line = JsonLines(second.out).at(0);
  EXPECT_EQ(line["result"], "skipped");
  EXPECT_EQ(line["tries"], 0);
  EXPECT_EQ(line["plugin"], json());
  EXPECT_EQ(Log().size(), requests);  // not a single request
  EXPECT_EQ(ReadFile(folder_.File("MarzetL.txt")), "1\r\n7700112233\r\n");  // two requests, one entry
}

// Requests to one plug-in come no closer than the interval, within a run
// and across runs (the state file keeps the last one). Only a lower bound is
// checked: a link's first request may come up to 200 ms sooner after its
// start than the one before it did (a busy machine); without the interval
// they come milliseconds apart.
TEST_F(Unattended, IntervalBetweenRequestsToOnePlugin) {
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const std::string state = work_.File("state.json");
  const e2e::Result first = Host({"--state", state, "--interval", "1", "resolve", Link("dravik.ru", "/file/small"),
                                  Link("dravik.ru", "/file/nothing"), Link("dravik.ru", "/file/deleted")});
  EXPECT_EQ(first.status, 2) << first.err;
  const e2e::Result second = Host({"--state", state, "--interval", "1", "resolve", Link("dravik.ru", "/file/small")});
  EXPECT_EQ(second.status, 0) << second.err;
  std::vector<double> sign_ins;
  for (const Request& r : Log())
    if (r.method == "POST" && r.target.starts_with("/log.php")) sign_ins.push_back(r.time);
  ASSERT_EQ(sign_ins.size(), 4u);
  for (size_t i = 1; i < sign_ins.size(); ++i) EXPECT_GE(sign_ins[i] - sign_ins[i - 1], 0.8) << i;
}

// --json: one object per link, whatever became of it.
TEST_F(Unattended, JsonForEveryKindOfLink) {
  WriteFile(folder_.File("QuillaxL.txt"), "100200:demo-pass\r\n");
  const std::string good = Link("quillax.com", "/f/small");
  const std::string none = "http://nowhere.example/x";
  const std::string gone = Link("quillax.com", "/f/nothing");
  const e2e::Result r = Host({"--json", "--interval", "0", "resolve", good, none, "ftp://x/y", gone});
  EXPECT_EQ(r.status, 1);
  const std::vector<json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["plugin"], "QuillaxP");
  EXPECT_EQ(lines[0]["result"], "direct");
  EXPECT_TRUE(lines[0]["direct"].get<std::string>().ends_with("/small.bin"));
  EXPECT_EQ(lines[0]["message"], json());
  EXPECT_EQ(lines[0]["account"], 1);
  EXPECT_FALSE(lines[0].contains("file"));  // resolve downloads nothing
  EXPECT_EQ(lines[1], json::parse(R"({"link":")" + none +
                                  R"(","plugin":null,"result":"no plug-in","direct":null,"message":"no plug-in serves this link","tries":0,"account":null,"exit":1})"));
  EXPECT_EQ(lines[2]["result"], "no plug-in");
  EXPECT_EQ(lines[2]["message"], "not a link (not an http or https link)");
  EXPECT_EQ(lines[3]["result"], "not found");
  EXPECT_EQ(lines[3]["exit"], 2);
  EXPECT_EQ(lines[3]["tries"], 1);
  EXPECT_EQ(r.err, "");
}

// The secret (the account's password) and the session cookie appear in no
// log: not with -v, --debug or --trace.
TEST_F(Unattended, NoSecretInAnyLog) {
  const std::string sentinel = "S3ntinel-Pw";
  WriteFile(folder_.File("DravikL.txt"), "alice:" + sentinel + "\r\ndemo:demo-pass\r\n");
  for (const char* flag : {"-v", "--debug", "--trace"}) {
    const e2e::Result r = Host({flag, "--interval", "0", "resolve", Link("dravik.ru", "/file/small")});
    EXPECT_EQ(r.status, 0) << flag << r.err;
    EXPECT_EQ(r.err.find(sentinel), std::string::npos) << flag;
    EXPECT_EQ(r.err.find("demo-pass"), std::string::npos) << flag;
    // The session cookie: only ever "sid=***" or its name.
    EXPECT_FALSE(std::regex_search(r.err, std::regex("sid=(?!\\*\\*\\*|\"\\*\\*\\*\")"))) << flag << r.err;
    if (std::string(flag) == "--trace") {
      EXPECT_NE(r.err.find("< Set-Cookie: ***\n"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("> Cookie: ***\n"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("* Added cookie sid=\"***\" for domain dravik.ru"), std::string::npos) << r.err;
    }
    if (std::string(flag) == "--debug") {
      EXPECT_NE(r.err.find("data: <login=alice\\npassword=***>"), std::string::npos) << r.err;
    }
  }
}

// Background runs of plghost sharing the plug-in folder and the state.
std::vector<e2e::Result> RunTogether(const std::vector<std::vector<std::string>>& runs) {
  std::vector<std::unique_ptr<e2e::Background>> started;
  for (const auto& args : runs) started.push_back(std::make_unique<e2e::Background>(args));
  std::vector<e2e::Result> results;
  for (auto& run : started) results.push_back(run->Finish());
  return results;
}

std::vector<std::string> HostArgs(const PluginFolder& folder, const StandIns& standins,
                                  const std::vector<std::string>& command) {
  std::vector<std::string> args = {"--plugins", folder.folder(), "--no-wait"};
  args.insert(args.end(), standins.ResolveArgs().begin(), standins.ResolveArgs().end());
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs that start together keep the interval between them: each takes the
// next free slot and keeps the slots others took. Only the lower bound is
// checked.
TEST_F(Unattended, IntervalKeptBetweenRunsStartedTogether) {
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const std::string state = work_.File("state.json");
  std::vector<std::vector<std::string>> runs(
      3, HostArgs(folder_, standins_, {"--state", state, "--interval", "4", "resolve", Link("dravik.ru", "/file/small")}));
  std::string errors;
  for (const e2e::Result& r : RunTogether(runs)) {
    EXPECT_EQ(r.status, 0) << r.err;
    errors += r.err;
  }
  std::vector<double> sign_ins;
  for (const Request& r : Log())
    if (r.method == "POST" && r.target.starts_with("/log.php")) sign_ins.push_back(r.time);
  ASSERT_EQ(sign_ins.size(), 3u);
  std::sort(sign_ins.begin(), sign_ins.end());
  for (size_t i = 1; i < sign_ins.size(); ++i) EXPECT_GE(sign_ins[i] - sign_ins[i - 1], 3.8) << i;
  // A wait of over two seconds says what it waits for.
  EXPECT_NE(errors.find(" s before the next request to DravikP (--interval)"), std::string::npos) << errors;
}

// Three runs at once over good and refused entries, several rounds: each
// request's entry is known exactly, so no good entry is ever blamed.
TEST_F(Unattended, SharedRunsBlameOnlyTheRefusedEntries) {
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\nnobody:x\r\nalice:wonderland\r\nghost:y\r\n");
  const std::string state = work_.File("state.json");
  for (int round = 0; round < 3; ++round) {
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 3; ++run)
      runs.push_back(HostArgs(folder_, standins_,
                              {"--state", state, "--interval", "0", "resolve", Link("dravik.ru", "/file/small"),
                               Link("dravik.ru", "/file/small"), Link("dravik.ru", "/file/small")}));
    for (const e2e::Result& r : RunTogether(runs)) EXPECT_EQ(r.status, 0) << "round " << round << "\n" << r.err;
  }
  const json listed = JsonLines(Host({"--json", "--state", state, "accounts", "DravikP"}).out).at(0);
  for (const json& entry : listed["entries"]) {
    const bool good = entry["line"] == 1 || entry["line"] == 3;
    EXPECT_EQ(entry["resting_until"].is_null(), good) << entry;
    EXPECT_EQ(entry["refused"], !good && !entry["result"].is_null()) << entry;
    if (!good && !entry["result"].is_null()) {
      EXPECT_EQ(entry["message"], "Premium login/password incorrect") << entry;
    }
  }
}

// An entry is its line and its whole text: the corrected password is a new
// entry, not one that rests.
TEST_F(Unattended, CorrectedPasswordEndsTheRest) {
  const std::string state = work_.File("state.json");
  WriteFile(folder_.File("DravikL.txt"), "demo:wrong-pass\r\n");
  const e2e::Result refused = Host({"--json", "--state", state, "resolve", Link("dravik.ru", "/file/small")});
  EXPECT_EQ(refused.status, 3) << refused.err;
  WriteFile(folder_.File("DravikL.txt"), "1\r\ndemo:demo-pass\r\n");
  const e2e::Result fixed = Host({"--json", "--state", state, "resolve", Link("dravik.ru", "/file/small")});
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(JsonLines(fixed.out).at(0)["tries"], 1);
  EXPECT_EQ(JsonLines(fixed.out).at(0)["account"], 1);
  const std::string kept = ReadFile(state);
  for (const char* secret : {"wrong-pass", "demo-pass", "\"demo\""}) EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
}

struct StateFileCase {
  const char* name;
  // Makes what the state path names; false: the row cannot run here (the reason in `skip`).
  bool (*make)(const std::string& path, const std::string& folder);
  const char* skip;
  int status;
  const char* error;  // on stderr, after the path
  bool moved_aside;   // to state.json.bad-TIME, bytes intact
};

void PrintTo(const StateFileCase& c, std::ostream* os) { *os << c.name; }

class StateFiles : public Unattended, public ::testing::WithParamInterface<StateFileCase> {};

// What --state names is refused unless it is a regular file of plghost's
// that it can read; a damaged state of its own is moved aside and the run
// starts afresh. The run never writes through what it refused.
TEST_P(StateFiles, RefusedOrMovedAside) {
  const StateFileCase& c = GetParam();
  const std::string path = work_.File("state.json");
  if (!c.make(path, work_.folder())) GTEST_SKIP() << c.skip;
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  const std::string bytes = S_ISREG(before.st_mode) ? ReadFile(path) : "";
  WriteFile(folder_.File("DravikL.txt"), "demo:demo-pass\r\n");
  const e2e::Result r = Host({"--state", path, "resolve", Link("dravik.ru", "/file/small")});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(path + c.error), std::string::npos) << r.err;
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(work_.folder()))
    if (entry.path().filename().string().starts_with("state.json.bad-")) aside.push_back(entry.path());
  if (c.moved_aside) {
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), bytes);
    EXPECT_EQ(Count(r.err, "moved it to"), 1u) << r.err;
    EXPECT_NE(ReadFile(path).find("\"last_request\""), std::string::npos);
    return;
  }
  EXPECT_TRUE(aside.empty());
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  if (S_ISREG(after.st_mode)) {
    EXPECT_EQ(ReadFile(path), bytes);
  }
  if (S_ISLNK(after.st_mode)) {
    EXPECT_EQ(ReadFile(path + ".target"), "{}");
  }
}

bool Write(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  return true;
}

const StateFileCase kStateFileCases[] = {
    {"NestedArraysInAnObject",
     [](const std::string& p, const std::string&) {
       return Write(p, "{\"plugins\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
     },
     "", 0, " is damaged (nested too deeply); moved it to ", true},
    {"EntryWithoutLine",
     [](const std::string& p, const std::string&) {
       return Write(p, R"({"accounts":{"x":{"entries":[{"key":"k","result":"","message":"","time":1,"refused":true}]}}})");
     },
     "", 0, " is damaged (an entry has no line number); moved it to ", true},
    {"TruncatedJson", [](const std::string& p, const std::string&) { return Write(p, "{\"plugins\":{\"Dra"); }, "", 0,
     " is damaged (not JSON); moved it to ", true},
    {"ForeignText", [](const std::string& p, const std::string&) { return Write(p, "my notes\nabout things\n"); }, "",
     1, " does not hold plghost's state; name another file with --state", false},
    {"NestedArraysAlone",
     [](const std::string& p, const std::string&) { return Write(p, std::string(100000, '[')); }, "", 1,
     " does not hold plghost's state", false},
    {"SymbolicLink",
     [](const std::string& p, const std::string&) {
       return Write(p + ".target", "{}") && symlink((p + ".target").c_str(), p.c_str()) == 0;
     },
     "", 1, " is a symbolic link", false},
    {"Fifo", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600) == 0; }, "", 1,
     " is not a regular file", false},
    {"Folder", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0700) == 0; }, "", 1,
     " is not a regular file", false},
    {"DeviceNode",
     [](const std::string& p, const std::string&) {
       return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     "a device node can be made only by root", 1, " is not a regular file", false},
    {"WriteOnly",
     [](const std::string& p, const std::string&) { return geteuid() != 0 && Write(p, "{}") && chmod(p.c_str(), 0200) == 0; },
     "root reads every file", 1, " cannot be read (Permission denied)", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StateFiles, ::testing::ValuesIn(kStateFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A state file that cannot be written still holds for the run: resting
// entries stay passed over, and the user is told once.
TEST_F(Unattended, ReadOnlyStateKeepsTheRests) {
  WriteFile(folder_.File("BrondelL.txt"), "4111000000000000\r\n4111222233334444\r\n");
  const std::string state = work_.File("state.json");
  const std::string link = Link("brondel.ru", "/file/small");
  ASSERT_EQ(Host({"--state", state, "resolve", link}).status, 0);
  const std::string bytes = ReadFile(state);
  ASSERT_EQ(chmod(state.c_str(), 0400), 0);
  // Each link reserves its time in the state first: the write fails before any entry is picked.
  const e2e::Result r = Host({"--json", "--state", state, "--interval", "0.01", "resolve", link, link, link});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const json& line : JsonLines(r.out)) {
    EXPECT_EQ(line["tries"], 1) << line;
    EXPECT_EQ(line["account"], 2) << line;
  }
  EXPECT_EQ(Count(r.err, "cannot keep the state in " + state + " (read only)"), 1u) << r.err;
  EXPECT_EQ(ReadFile(state), bytes);
}

// When plghost cannot take the lock to move the counter past a resting
// entry, the lock's own trouble is the message.
TEST_F(Unattended, LockTroubleSaidAsSuch) {
  WriteFile(folder_.File("BrondelL.txt"), "4111000000000000\r\n4111222233334444\r\n");
  const std::string state = work_.File("state.json");
  const std::string link = Link("brondel.ru", "/file/small");
  ASSERT_EQ(Host({"--state", state, "resolve", link}).status, 0);
  const std::string bytes = ReadFile(folder_.File("BrondelL.txt"));
  // A folder where the lock file goes: no lock can be had.
  ASSERT_EQ(unlink(folder_.File("BrondelL.lck").c_str()), 0);
  ASSERT_EQ(mkdir(folder_.File("BrondelL.lck").c_str(), 0700), 0);
  const e2e::Result r = Host({"--json", "--state", state, "resolve", link});
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string message = JsonLines(r.out).at(0)["message"];
  EXPECT_TRUE(message.starts_with("File \"" + folder_.File("BrondelL.txt") + "\" cannot be ")) << message;
  EXPECT_EQ(message.find("every entry"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(folder_.File("BrondelL.txt")), bytes);
}

// 10,001 entry lines: the counter never gets a fifth digit; after line 9999
// the rotation wraps to the first entry, and every line stays in place.
TEST_F(Unattended, NoFifthCounterDigit) {
  std::string entries;
  for (int i = 1; i <= 10001; ++i) entries += i == 9999 ? "nobody:x\r\n" : "demo:demo-pass\r\n";
  WriteFile(folder_.File("DravikL.txt"), "9998\r\n" + entries);
  const e2e::Result r = Host({"--json", "--interval", "0", "resolve", Link("dravik.ru", "/file/small")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(JsonLines(r.out).at(0)["tries"], 2);
  EXPECT_EQ(JsonLines(r.out).at(0)["account"], 1);
  EXPECT_EQ(ReadFile(folder_.File("DravikL.txt")), "1\r\n" + entries);
}

// Failover stops after --max-tries requests for a link, whatever the
// number of entries, so a long list of bad ones cannot lock an address out.
TEST_F(Unattended, FailoverCappedPerLink) {
  std::string entries;
  for (int i = 0; i < 300; ++i) entries += "nobody" + std::to_string(i) + ":x\r\n";
  WriteFile(folder_.File("DravikL.txt"), entries + "demo:demo-pass\r\n");
  const struct {
    std::vector<std::string> options;
    int tries;
  } cases[] = {{{}, 5}, {{"--max-tries", "2"}, 2}, {{"--max-tries", "1"}, 1}};
  for (const auto& c : cases) {
    const size_t before = Log().size();
    std::vector<std::string> args = {"--json", "--interval", "0", "--state", work_.File("s" + std::to_string(c.tries))};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"resolve", Link("dravik.ru", "/file/small")});
    const e2e::Result r = Host(args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(JsonLines(r.out).at(0)["tries"], c.tries);
    size_t sign_ins = 0;
    const std::vector<Request> log = Log();
    for (size_t i = before; i < log.size(); ++i) sign_ins += log[i].method == "POST" && log[i].target.starts_with("/log.php");
    EXPECT_EQ(sign_ins, static_cast<size_t>(c.tries));
  }
}

struct ConfigCase {
  const char* name;
  const char* config;
  std::vector<std::string> options;
  int status;
  bool json;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class Config : public Unattended, public ::testing::WithParamInterface<ConfigCase> {};

// Long options from the configuration file; the command line wins. The
// flaky file shows the retry setting that was taken.
TEST_P(Config, FileAndCommandLine) {
  const ConfigCase& c = GetParam();
  WriteFile(folder_.File("CorvathL.txt"), "demo:demo-pass\r\n");
  WriteFile(work_.File("config"), c.config);
  std::vector<std::string> args = {"--config", work_.File("config")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {"download", Link("corvath.com", "/file/flaky"), "-o", work_.File("f.bin")});
  const e2e::Result r = Host(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out.starts_with("{"), c.json) << r.out;
}

const ConfigCase kConfigCases[] = {
    {"NoRetryFromTheFile", "retry = 0\njson = true\n", {}, 5, true},
    {"CommandLineWins", "retry = 0\n", {"--retry", "1", "--retry-delay", "0"}, 0, false},
    {"CommandSection", "retry-delay = 0\n[download]\nforce = true\n", {}, 0, false},
    {"UnknownKey", "retries = 5\n", {}, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Config, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

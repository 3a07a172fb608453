// The six plug-ins against a broken or hostile host, through the real
// libraries: sinks never called or called twice, each service missing in
// turn, calls out of the usual order, absurd sizes, NUL bytes, pages made
// only of markers and a very long account file. Whatever happens: no crash,
// no hang, no leak, never more than one reply, and the defined outcome where
// there is one.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "profile.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;


const std::string kMiB(1 << 20, 'x');

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// ---- The plug-ins: their profiles (tests/profiles/) ----

using fake::FoundPath;
using fake::Transfer;
using fake::ProfileValues;
using PluginCase = fake::Profile;

// ---- One plug-in in a folder of its own ----

class Rig {
 public:
  explicit Rig(const PluginCase& p) : p_(p) { fake::WriteFile(AccountPath(), p.entry + "\r\n"); }

  std::string Dir() const { return dir_.path(); }
  std::string AccountPath() const { return dir_.File(fake::AccountFile(p_.name)); }
  std::string Account() const { return fake::ReadFile(AccountPath()); }
  std::string Root() const { return "http://" + p_.host; }
  // What the host hands over, and the page the plug-in fetches for it.
  std::string Link(const std::string& path = "/f/1") const { return p_.link_head + p_.host + path; }
  FoundPath Found(const std::string& path = "/f/1") const { return p_.found(Root(), Root() + path); }

  static void Script(const FoundPath& found) {
    for (const Transfer& t : found.transfers) TheHost().On(t.method, t.url, t.body, t.headers);
  }

  // Every address the found path touches, and the site root, answers `page`
  // with `headers`, whatever the method.
  void ScriptEverywhere(const std::string& page, const std::string& headers) const {
    std::set<std::string> urls = {Root()};
    for (const Transfer& t : Found().transfers) urls.insert(t.url);
    for (const std::string& url : urls)
      for (const char* method : {"GET", "POST", "HEAD"}) TheHost().On(method, url, page, headers);
  }

  // One request; the replies it made, a random digit written as "#".
  std::vector<std::string> Request(fake::Plugin& plugin, const char* link) const {
    TheHost().calls.clear();
    plugin.GetDirectLink(link);
    std::vector<std::string> replies = TheHost().Replies();
    EXPECT_LE(replies.size(), 1u) << "more than one reply";
    if (fake::DrawsDigit(p_.name))
      for (std::string& reply : replies) fake::MaskDigit(reply);
    return replies;
  }
  std::vector<std::string> Request(fake::Plugin& plugin) const { return Request(plugin, Link().c_str()); }

  // The dialog with `reply`; it never replies to the host.
  void Options(fake::Plugin& plugin, const std::string& reply) const {
    TheHost().calls.clear();
    TheHost().options_reply = reply;
    plugin.GetOptions();
    EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{});
  }

 private:
  const PluginCase& p_;
  fake::TempDir dir_;
};

using Replies = std::vector<std::string>;

class Faults : public ::testing::TestWithParam<PluginCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
  const PluginCase& P() const { return GetParam(); }
};

// ---- Sinks ----

TEST_P(Faults, SinkNeverCalledLeavesEveryPageEmpty) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());
  Rig::Script(rig.Found());
  TheHost().sink_mode = fake::SinkMode::Never;

  EXPECT_EQ(rig.Request(plugin), Replies{});
  EXPECT_EQ(rig.Account(), "1\r\n" + P().entry + "\r\n");

  if (!plugin.HasOptions()) return;
  rig.Options(plugin, P().options_reply);  // never delivered: as if cancelled
  EXPECT_EQ(TheHost().CallsOf({"SimpleOptions"}).size(), 1u);
  EXPECT_EQ(rig.Account(), "1\r\n" + P().entry + "\r\n");
}

TEST_P(Faults, SinkCalledTwiceKeepsTheLaterText) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());
  Rig::Script(rig.Found());
  TheHost().sink_mode = fake::SinkMode::Twice;

  EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});

  if (!plugin.HasOptions()) return;
  rig.Options(plugin, P().options_reply);
  EXPECT_EQ(rig.Account(), P().options_file);
}

// ---- Each service missing in turn ----

class MissingService
    : public ::testing::TestWithParam<std::tuple<PluginCase, const char*>> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(MissingService, IsNeverCalledAndNothingElseBreaks) {
  const PluginCase& p = std::get<0>(GetParam());
  const std::string service = std::get<1>(GetParam());
  Rig rig(p);
  TheHost().null_services = {service};
  fake::Plugin plugin(p.name);
  plugin.Init(1, rig.Dir().c_str());  // debug mode: every log and dump is tried
  Rig::Script(rig.Found());

  const Replies replies = rig.Request(plugin);
  const Replies expected = p.needs.count(service) ? Replies{} : Replies{rig.Found().reply};
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(rig.Account(), "1\r\n" + p.entry + "\r\n");

  if (!plugin.HasOptions()) return;
  rig.Options(plugin, p.options_reply);
  if (service == "SimpleOptions") {
    EXPECT_EQ(TheHost().calls,
              (std::vector<Call>{{"ShowMsg", {"This feature work only into 1.3.4 final or better", "0"}}}));
    EXPECT_EQ(rig.Account(), "1\r\n" + p.entry + "\r\n");
  } else if (service == "HostGetProc") {  // no named service at all, not even ShowMsg
    EXPECT_EQ(TheHost().calls, std::vector<Call>{});
    EXPECT_EQ(rig.Account(), "1\r\n" + p.entry + "\r\n");
  } else {
    EXPECT_EQ(rig.Account(), p.options_file);
  }
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, MissingService,
                         ::testing::Combine(::testing::ValuesIn(ProfileValues()), ::testing::ValuesIn(services::kAll)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// ---- Calls out of the usual order ----

TEST_P(Faults, DestroyThenRequestAndOptions) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());
  Rig::Script(rig.Found());
  plugin.Destroy();

  // Without its transfers the request fetches nothing, but still takes its turn.
  EXPECT_EQ(rig.Request(plugin), Replies{});
  EXPECT_EQ(TheHost().CallsOf({"HostGet", "HostPost"}), std::vector<Call>{});
  EXPECT_EQ(rig.Account(), "1\r\n" + P().entry + "\r\n");

  if (!plugin.HasOptions()) return;
  rig.Options(plugin, P().options_reply);
  EXPECT_EQ(rig.Account(), P().options_file);
}

TEST_P(Faults, SecondInitWinsAndRegistersAgain) {
  Rig rig(P());
  fake::TempDir other;  // no account file there
  fake::Plugin plugin(P().name);
  plugin.Init(0, other.path().c_str());
  plugin.Init(1, rig.Dir().c_str());
  const Replies registrations = TheHost().Replies();
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0], registrations[1]);
  Rig::Script(rig.Found());

  EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});
  // Debug mode and the folder are the later ones.
  const std::vector<Call> dumps = TheHost().CallsOf({"HostSaveFile"});
  EXPECT_FALSE(dumps.empty());
  for (const Call& dump : dumps) EXPECT_EQ(dump.args[0].rfind(rig.Dir(), 0), 0u) << dump.args[0];
}

// ---- Absurd inputs ----

TEST_P(Faults, NullLinkCountsAsEmpty) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());

  EXPECT_EQ(rig.Request(plugin, nullptr), Replies{});
  for (const Call& call : TheHost().calls)
    for (const std::string& arg : call.args) EXPECT_NE(arg, "<null>") << call.service;
  EXPECT_EQ(rig.Account(), "1\r\n" + P().entry + "\r\n");
}

TEST_P(Faults, MebibyteLink) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());
  const std::string path = "/f/" + kMiB;
  Rig::Script(rig.Found(path));

  EXPECT_EQ(rig.Request(plugin, rig.Link(path).c_str()), Replies{rig.Found(path).reply});
}

TEST_P(Faults, SixtyFourMebibytePage) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(0, rig.Dir().c_str());  // no dumps: one copy of the page less
  FoundPath found = rig.Found();
  std::string& page = found.transfers[found.main].body;
  const std::string filler = "<p>lorem ipsum <b>dolor</b> sit amet, consectetur</p>\n";
  page = Repeat(filler, (64u << 20) / filler.size() + 1) + page;
  ASSERT_GE(page.size(), 64u << 20);
  Rig::Script(found);

  EXPECT_EQ(rig.Request(plugin), Replies{found.reply});
}

TEST_P(Faults, PageArrivesCutAtItsFirstNul) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());
  FoundPath found = rig.Found();
  const std::string page = found.transfers[found.main].body;

  // What follows the NUL would end the request; it never arrives.
  found.transfers[found.main].body = page + std::string(1, '\0') + P().spoiler;
  Rig::Script(found);
  EXPECT_EQ(rig.Request(plugin), Replies{found.reply});

  // A page that starts with a NUL arrives empty.
  found.transfers[found.main].body = std::string(1, '\0') + page;
  Rig::Script(found);
  EXPECT_EQ(rig.Request(plugin), Replies{});
}

TEST_P(Faults, PagesMadeOnlyOfMarkers) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());

  std::string all;
  for (const std::string& marker : P().markers) all += marker;
  std::string lone;
  for (const std::string& marker : P().lone_markers) lone += marker;

  struct JunkCase {
    std::string name, page, headers;
    bool exact;
    std::optional<std::string> reply;  // when exact; none: no reply
  };
  std::vector<JunkCase> cases = {
      {"AllMarkers", Repeat(all, 1000), {}, true, {P().markers_reply}},
      {"FormStarts", Repeat("<form", 5000), {}, true, std::nullopt},
      {"LinkStarts", Repeat("http:", 5000), {}, true, std::nullopt},
      {"LoneMarkersTogether", Repeat(lone, 1000), Repeat(lone, 1000), false, {}},
      {"LocationHeaders", Repeat("<form", 100), Repeat("Location: /x\r\n", 5000), false, {}},
      {"LocationWithoutLineEnd", Repeat("<form", 100), Repeat("Location:", 5000), false, {}},
  };
  for (const std::string& marker : P().lone_markers)
    cases.push_back({"Lone:" + marker, Repeat(marker, 3000), {}, false, {}});
  // Thousands of numbered servers in a row, each less loaded than the last.
  std::string servers = "/login.php?get";
  for (int n = 1; n <= 2000; ++n)
    servers += "<a href=\"http://dl" + std::to_string(n) + ".x/\">" + std::to_string(n) + "</a><red>" +
               std::to_string(2000 - n) + "%</red>";
  cases.push_back({"NumberedServers", servers, {}, false, {}});

  for (const JunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TheHost().answers.clear();
    rig.ScriptEverywhere(c.page, c.headers);
    const Replies replies = rig.Request(plugin);
    if (c.exact) {
      EXPECT_EQ(replies, fake::ReplyList(c.reply));
    }
  }
}

TEST_P(Faults, MebibyteDialogReplies) {
  if (P().options_reply.empty()) GTEST_SKIP() << "no options dialog";
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(1, rig.Dir().c_str());

  struct ReplyCase {
    std::string name, reply, file;
  };
  const std::string start = P().logins ? "u1:p1pw\r\nu2:p2pw\r\n" : "G0LD-1111\r\nG0LD-2222\r\n";
  std::vector<ReplyCase> cases;
  if (P().logins) {
    cases.push_back({"LongLogin", "Login1=" + kMiB + "\nPass1=pw\n", kMiB + ":pw\r\nu2:p2pw\r\n"});
    cases.push_back({"OnlyLineEnds", std::string(1 << 20, '\n'), start});
    cases.push_back({"NoLineEnd", kMiB, start});  // an unfinished line is not read
    cases.push_back(
        {"OneFieldOverAndOver", Repeat("Login2=x\n", (1 << 20) / 9), "u1:p1pw\r\nx:p2pw\r\n"});
  } else {
    cases.push_back({"LongNumber", "Premium1=" + kMiB + "\nPremium2=G0LD-2222\nPremium3=\n",
                     kMiB + "\r\nG0LD-2222\r\n"});
    // Three blank values clear every line.
    cases.push_back({"OnlyLineEnds", std::string(1 << 20, '\n'), ""});
    cases.push_back({"NoLineEnd", kMiB, kMiB + "\r\n"});
    cases.push_back(
        {"OneFieldOverAndOver", Repeat("Premium1=7\n", (1 << 20) / 11), "7\r\n7\r\n7\r\n"});
  }
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::WriteFile(rig.AccountPath(), start);
    rig.Options(plugin, c.reply);
    EXPECT_EQ(rig.Account(), c.file);
  }
}

// ---- A long account file ----

// Entries numbered from 1, zero-padded to `width` digits.
std::string Entry(bool logins, int n, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", width, n);
  return logins ? std::string("acct") + digits + ":pw" + digits : std::string("gold") + digits;
}

std::string Entries(bool logins, int count, int width) {
  std::string out;
  for (int n = 1; n <= count; ++n) out += Entry(logins, n, width) + "\r\n";
  return out;
}

TEST_P(Faults, RotationOverNineThousandNineHundredNinetyNineEntries) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(0, rig.Dir().c_str());
  Rig::Script(rig.Found());
  const std::string entries = Entries(P().logins, 9999, 4);
  const std::string last = P().logins ? "acct9999" : "gold9999";
  const std::string first = P().logins ? "acct0001" : "gold0001";
  fake::WriteFile(rig.AccountPath(), "9998\r\n" + entries);

  EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});
  EXPECT_TRUE(TheHost().Posted(last));
  EXPECT_EQ(rig.Account(), "9999\r\n" + entries);

  EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});
  EXPECT_TRUE(TheHost().Posted(first));
  EXPECT_EQ(rig.Account(), "1\r\n" + entries);
}

// The counter line has room for four digits, so the entry on line 10000 is
// never taken: after line 9999 the turn goes back to the first entry, and
// every line stays where it is.
TEST_P(Faults, TenThousandthEntryIsNeverTaken) {
  Rig rig(P());
  fake::Plugin plugin(P().name);
  plugin.Init(0, rig.Dir().c_str());
  Rig::Script(rig.Found());
  const std::string entries = Entries(P().logins, 10000, 5);
  fake::WriteFile(rig.AccountPath(), "9998\r\n" + entries);
  const char* const kind = P().logins ? "acct" : "gold";

  EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});
  EXPECT_TRUE(TheHost().Posted(kind + std::string("09999")));
  EXPECT_EQ(rig.Account(), "9999\r\n" + entries);

  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(rig.Request(plugin), Replies{rig.Found().reply});
    EXPECT_TRUE(TheHost().Posted(kind + std::string("0000") + n));
    EXPECT_FALSE(TheHost().Posted("10000"));
    EXPECT_EQ(rig.Account(), n + ("\r\n" + entries));
  }
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, Faults, ::testing::ValuesIn(ProfileValues()), CaseName);

}  // namespace

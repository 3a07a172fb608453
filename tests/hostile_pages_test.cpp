// Pages that would misdirect a plug-in, through the real libraries: a form
// that names another site as the place to send the account to, and a download
// link with nothing in it. A secret goes only to the service (the link's host,
// a registered host name, or a subdomain of these); a found-link reply always
// has a link.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "profile.h"
#include "service_texts.h"

namespace {

using fake::Call;
using fake::TheHost;
using namespace texts;

// ---- Where a form with the account may go ----

// A plug-in whose secret post goes where the page's form says; its profile
// has the account, the page with the form and what of it goes into the post.
struct FormCase {
  const char* name;
  const char* plugin;
  std::string link;
  std::string action;  // as the page writes it
  // Where the post goes; empty: nowhere, and the reply names `foreign`.
  std::string posted_to;
  std::string foreign = {};
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const FormCase kForms[] = {
    // To the service: the post goes out as the form says.
    {"BrondelRelativeAction", "BrondelP", "http://brondel.ru/f/1", "/gold.php", "http://brondel.ru/gold.php"},
    {"BrondelSameHost", "BrondelP", "http://brondel.ru/f/1", "http://brondel.ru/gold.php",
     "http://brondel.ru/gold.php"},
    {"BrondelSameHostOtherCaseAndPort", "BrondelP", "http://brondel.ru/f/1", "HTTP://BRONDEL.RU:8080/g",
     "HTTP://BRONDEL.RU:8080/g"},
    {"BrondelOtherRegisteredName", "BrondelP", "http://brondel.com/f/1", "http://brondel.net/gold.php",
     "http://brondel.net/gold.php"},
    {"BrondelSubdomain", "BrondelP", "http://brondel.ru/f/1", "https://dl3.brondel.ru/gold.php",
     "https://dl3.brondel.ru/gold.php"},
    {"BrondelUserPartBeforeTheService", "BrondelP", "http://brondel.ru/f/1",
     "http://evil.example@brondel.ru/g", "http://evil.example@brondel.ru/g"},
    {"MarzetRelativeAction", "MarzetP", "http://marzet.com/f/1", "/gold", "http://marzet.com/gold"},
    {"MarzetSubdomainOfTheLink", "MarzetP", "http://mirror.example/f/1", "http://s2.mirror.example/gold",
     "http://s2.mirror.example/gold"},
    {"MarzetRegisteredNameFromAMirror", "MarzetP", "http://mirror.example/f/1", "http://marzet.com/gold",
     "http://marzet.com/gold"},
    {"PellitonRelativeAction", "PellitonP", "http://pelliton.ru/get/f1", "/login.php?get=f1",
     "http://pelliton.ru/login.php?get=f1"},
    {"PellitonSubdomain", "PellitonP", "http://pelliton.ru/get/f1", "http://www.pelliton.ru/login.php?get=f1",
     "http://www.pelliton.ru/login.php?get=f1"},

    // Anywhere else: nothing is posted.
    {"BrondelForeignHost", "BrondelP", "http://brondel.ru/f/1", "http://evil.example/gold.php", "",
     "evil.example"},
    {"BrondelLookAlike", "BrondelP", "http://brondel.ru/f/1", "http://brondel.ru.evil.example/gold.php", "",
     "brondel.ru.evil.example"},
    {"BrondelNameInsideAnother", "BrondelP", "http://brondel.ru/f/1", "http://evilbrondel.ru/gold.php", "",
     "evilbrondel.ru"},
    {"BrondelUserPartNamingTheService", "BrondelP", "http://brondel.ru/f/1",
     "http://brondel.ru@evil.example/gold.php", "", "evil.example"},
    {"BrondelBackslashInTheAuthority", "BrondelP", "http://brondel.ru/f/1",
     "http://evil.example\\.brondel.ru/gold.php", "", "evil.example\\.brondel.ru"},
    {"MarzetForeignHost", "MarzetP", "http://marzet.com/f/1", "https://evil.example:8443/gold", "",
     "evil.example"},
    {"MarzetLookAlike", "MarzetP", "http://marzet.com/f/1", "http://marzet.com.evil.example/gold", "",
     "marzet.com.evil.example"},
    {"MarzetWithoutSchemeAtTheStart", "MarzetP", "http://marzet.com/f/1",
     "evil.example/gold?back=http://marzet.com/", "", "evil.example"},
    {"PellitonForeignHost", "PellitonP", "http://pelliton.ru/get/f1", "http://evil.example/login.php?get=f1",
     "", "evil.example"},
    {"PellitonLookAlike", "PellitonP", "http://pelliton.ru/get/f1",
     "http://pelliton.ru.evil.example/login.php?get=f1", "", "pelliton.ru.evil.example"},
};

class ForeignForm : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(ForeignForm, AccountGoesOnlyToTheService) {
  const FormCase& c = GetParam();
  const fake::Profile& plugin = fake::ProfileOf(c.plugin);
  ASSERT_TRUE(plugin.account_form) << c.plugin << "'s profile has no account_form";
  fake::TempDir dir;
  fake::WriteAccount(dir, c.plugin, plugin.hostile_entry);
  TheHost().On("GET", c.link, plugin.account_form(c.action));
  fake::LinkRequest(c.plugin, dir, c.link, 1);

  const std::vector<Call> posts = TheHost().CallsOf({"HostPost"});
  if (!c.posted_to.empty()) {
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].args[0], c.posted_to);
    EXPECT_NE(posts[0].args[1].find(plugin.account_form_secret), std::string::npos) << posts[0].args[1];
    return;
  }
  EXPECT_EQ(posts, std::vector<Call>{});
  EXPECT_EQ(TheHost().Replies(),
            std::vector<std::string>{"%The form would send the account to a foreign host \"" + c.foreign +
                                     "\"; nothing was sent"});
  // Not even the post log: nothing was about to be sent.
  for (const std::string& line : TheHost().Logs()) EXPECT_EQ(line.find("POST to"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Actions, ForeignForm, ::testing::ValuesIn(kForms), fake::CaseName);

// The plug-ins that sign in build the address from the link itself: a form
// on the page cannot send their account elsewhere. Every plug-in either
// signs in or posts where a form says.
TEST(ForeignForm, SignInsGoToTheLinksOwnSite) {
  for (const fake::Profile* s : fake::AllProfiles()) {
    SCOPED_TRACE(s->name);
    if (s->account_form) continue;
    ASSERT_FALSE(s->sign_in.empty()) << s->name << "'s profile has neither account_form nor sign_in";
    TheHost().Reset();
    fake::TempDir dir;
    fake::WriteAccount(dir, s->name, s->hostile_entry);
    // A sign-in reply whose form points elsewhere changes nothing.
    TheHost().On("POST", s->sign_in, "<form action=\"http://evil.example/steal\"><input name=pass></form>");
    fake::LinkRequest(s->name, dir, s->sign_in_link);
    const std::vector<Call> posts = TheHost().CallsOf({"HostPost"});
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0].args[0], s->sign_in);
    for (const Call& post : posts) EXPECT_EQ(post.args[0].find("evil"), std::string::npos) << post.args[0];
  }
}

// DravikP posts the file password back to the file's page, whatever the
// password form's action names.
TEST(ForeignForm, FilePasswordGoesBackToTheFilesPage) {
  TheHost().Reset();
  fake::TempDir dir;
  fake::WriteAccount(dir, "DravikP", "user1:Pw-7731");
  TheHost().On("POST", "http://dravik.ru/log.php?type=in", "welcome");
  TheHost().On("GET", "http://dravik.ru/f/1",
               "<form method=post action=\"http://evil.example/unlock\">" + kDravikAsked +
                   "<input type=password name=password></form>");
  fake::LinkRequest("DravikP", dir, "http://Fp-1198@dravik.ru/f/1");
  const std::vector<Call> posts = TheHost().CallsOf({"HostPost"});
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1], (Call{"HostPost", {"http://dravik.ru/f/1", "%simple%password=Fp-1198"}}));
}

// ---- A download link with nothing in it ----

// Each profile's empty link, with its plug-in.
struct EmptyLink : fake::EmptyLinkRun {
  const fake::Profile* plugin;
};

void PrintTo(const EmptyLink& c, std::ostream* os) { *os << c.name; }

std::vector<EmptyLink> EmptyLinks() {
  std::vector<EmptyLink> all;
  for (const fake::Profile* p : fake::AllProfiles()) all.push_back({p->empty_link, p});
  return all;
}

class EmptyLinkTest : public ::testing::TestWithParam<EmptyLink> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(EmptyLinkTest, EndsWithoutAReply) {
  const EmptyLink& c = GetParam();
  ASSERT_FALSE(c.script.empty()) << c.plugin->name << "'s profile has no empty_link";
  fake::TempDir dir;
  fake::WriteAccount(dir, c.plugin->name, c.plugin->hostile_entry);
  for (const fake::Transfer& t : c.script) TheHost().On(t.method, t.url, t.body, t.headers);
  fake::LinkRequest(c.plugin->name, dir, c.link);
  // The flow went as far as the link: the last scripted transfer was made.
  const fake::Transfer& last = c.script.back();
  bool reached = false;
  for (const Call& call : TheHost().CallsOf({"HostGet", "HostPost", "HTTPHead"}))
    reached |= call.args[0] == last.url;
  EXPECT_TRUE(reached) << last.method << " " << last.url;
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, EmptyLinkTest, ::testing::ValuesIn(EmptyLinks()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

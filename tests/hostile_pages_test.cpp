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
#include "service_texts.h"

namespace {

using fake::Call;
using fake::TheHost;
using namespace texts;

// ---- Where a form with the account may go ----

// A plug-in whose secret post goes where the page's form says.
struct FormPlugin {
  const char* name;
  const char* entry;   // the account
  const char* secret;  // what of it goes into the post
  // The page that holds the form with `action`.
  std::string (*page)(const std::string& action);
};

const FormPlugin kBrondel = {
    "BrondelP", "G0LD-4402", "pass=G0LD-4402", [](const std::string& action) {
      return "<form method=\"post\" action=\"" + action +
             "\"><input name=\"uid\" value=\"f1\"><input name=\"pass\" value=\"\"></form>";
    }};
const FormPlugin kMarzet = {
    "MarzetP", "G0LD-4402", "pass=G0LD-4402", [](const std::string& action) {
      return "<form method=\"post\" action=\"" + action +
             "\"><input type=\"password\" name=\"pass\" value=\"\"></form>";
    }};
const FormPlugin kPelliton = {
    "PellitonP", "user1:Pw-7731", "password=Pw-7731", [](const std::string& action) {
      // The marker the plug-in looks for is part of the action itself.
      return "<form method=\"post\" action=\"" + action +
             "\"><input name=\"name\"><input type=\"password\" name=\"password\"></form>"
             "<a href=\"/login.php?get=f1\">sign in</a>";
    }};

struct FormCase {
  const char* name;
  const FormPlugin* plugin;
  std::string link;
  std::string action;  // as the page writes it
  // Where the post goes; empty: nowhere, and the reply names `foreign`.
  std::string posted_to;
  std::string foreign = {};
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const FormCase kForms[] = {
    // To the service: the post goes out as the form says.
    {"BrondelRelativeAction", &kBrondel, "http://brondel.ru/f/1", "/gold.php", "http://brondel.ru/gold.php"},
    {"BrondelSameHost", &kBrondel, "http://brondel.ru/f/1", "http://brondel.ru/gold.php",
     "http://brondel.ru/gold.php"},
    {"BrondelSameHostOtherCaseAndPort", &kBrondel, "http://brondel.ru/f/1", "HTTP://BRONDEL.RU:8080/g",
     "HTTP://BRONDEL.RU:8080/g"},
    {"BrondelOtherRegisteredName", &kBrondel, "http://brondel.com/f/1", "http://brondel.net/gold.php",
     "http://brondel.net/gold.php"},
    {"BrondelSubdomain", &kBrondel, "http://brondel.ru/f/1", "https://dl3.brondel.ru/gold.php",
     "https://dl3.brondel.ru/gold.php"},
    {"BrondelUserPartBeforeTheService", &kBrondel, "http://brondel.ru/f/1",
     "http://evil.example@brondel.ru/g", "http://evil.example@brondel.ru/g"},
    {"MarzetRelativeAction", &kMarzet, "http://marzet.com/f/1", "/gold", "http://marzet.com/gold"},
    {"MarzetSubdomainOfTheLink", &kMarzet, "http://mirror.example/f/1", "http://s2.mirror.example/gold",
     "http://s2.mirror.example/gold"},
    {"MarzetRegisteredNameFromAMirror", &kMarzet, "http://mirror.example/f/1", "http://marzet.com/gold",
     "http://marzet.com/gold"},
    {"PellitonRelativeAction", &kPelliton, "http://pelliton.ru/get/f1", "/login.php?get=f1",
     "http://pelliton.ru/login.php?get=f1"},
    {"PellitonSubdomain", &kPelliton, "http://pelliton.ru/get/f1", "http://www.pelliton.ru/login.php?get=f1",
     "http://www.pelliton.ru/login.php?get=f1"},

    // Anywhere else: nothing is posted.
    {"BrondelForeignHost", &kBrondel, "http://brondel.ru/f/1", "http://evil.example/gold.php", "",
     "evil.example"},
    {"BrondelLookAlike", &kBrondel, "http://brondel.ru/f/1", "http://brondel.ru.evil.example/gold.php", "",
     "brondel.ru.evil.example"},
    {"BrondelNameInsideAnother", &kBrondel, "http://brondel.ru/f/1", "http://evilbrondel.ru/gold.php", "",
     "evilbrondel.ru"},
    {"BrondelUserPartNamingTheService", &kBrondel, "http://brondel.ru/f/1",
     "http://brondel.ru@evil.example/gold.php", "", "evil.example"},
    {"BrondelBackslashInTheAuthority", &kBrondel, "http://brondel.ru/f/1",
     "http://evil.example\\.brondel.ru/gold.php", "", "evil.example\\.brondel.ru"},
    {"MarzetForeignHost", &kMarzet, "http://marzet.com/f/1", "https://evil.example:8443/gold", "",
     "evil.example"},
    {"MarzetLookAlike", &kMarzet, "http://marzet.com/f/1", "http://marzet.com.evil.example/gold", "",
     "marzet.com.evil.example"},
    {"MarzetWithoutSchemeAtTheStart", &kMarzet, "http://marzet.com/f/1",
     "evil.example/gold?back=http://marzet.com/", "", "evil.example"},
    {"PellitonForeignHost", &kPelliton, "http://pelliton.ru/get/f1", "http://evil.example/login.php?get=f1",
     "", "evil.example"},
    {"PellitonLookAlike", &kPelliton, "http://pelliton.ru/get/f1",
     "http://pelliton.ru.evil.example/login.php?get=f1", "", "pelliton.ru.evil.example"},
};

class ForeignForm : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(ForeignForm, AccountGoesOnlyToTheService) {
  const FormCase& c = GetParam();
  fake::TempDir dir;
  fake::WriteAccount(dir, c.plugin->name, c.plugin->entry);
  TheHost().On("GET", c.link, c.plugin->page(c.action));
  fake::LinkRequest(c.plugin->name, dir, c.link, 1);

  const std::vector<Call> posts = TheHost().CallsOf({"HostPost"});
  if (!c.posted_to.empty()) {
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].args[0], c.posted_to);
    EXPECT_NE(posts[0].args[1].find(c.plugin->secret), std::string::npos) << posts[0].args[1];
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
// on the page cannot send their account elsewhere.
TEST(ForeignForm, SignInsGoToTheLinksOwnSite) {
  struct SignIn {
    const char* plugin;
    const char* entry;
    std::string link, posted_to;
  };
  const SignIn kSignIns[] = {
      {"DravikP", "user1:Pw-7731", "http://dravik.ru/f/1", "http://dravik.ru/log.php?type=in"},
      {"QuillaxP", "4711:Pw-7731", "http://quillax.com/f/1", "http://quillax.com/login"},
      {"CorvathP", "user1:Pw-7731", "http://corvath.com/f/1", "http://corvath.com/index.php"},
  };
  for (const SignIn& s : kSignIns) {
    SCOPED_TRACE(s.plugin);
    TheHost().Reset();
    fake::TempDir dir;
    fake::WriteAccount(dir, s.plugin, s.entry);
    // A sign-in reply whose form points elsewhere changes nothing.
    TheHost().On("POST", s.posted_to, "<form action=\"http://evil.example/steal\"><input name=pass></form>");
    fake::LinkRequest(s.plugin, dir, s.link);
    const std::vector<Call> posts = TheHost().CallsOf({"HostPost"});
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0].args[0], s.posted_to);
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

struct EmptyLink {
  const char* name;
  const char* plugin;
  const char* entry;
  std::string link;
  std::vector<std::pair<std::string, fake::Answer>> script;  // "METHOD URL" -> answer
};

void PrintTo(const EmptyLink& c, std::ostream* os) { *os << c.name; }

fake::Answer Page(std::string body) { return {std::move(body), {}}; }
fake::Answer Moved(const std::string& to) { return {"", "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n\r\n"}; }

const EmptyLink kEmptyLinks[] = {
    {"DravikEmptyHref", "DravikP", "user1:Pw-7731", "http://dravik.ru/f/1",
     {{"POST http://dravik.ru/log.php?type=in", Page("welcome")},
      {"GET http://dravik.ru/f/1", Page("<a href=\"\"><img src=\"/i/download_vip.gif\"></a>")}}},
    {"QuillaxBlankLocation", "QuillaxP", "4711:Pw-7731", "http://quillax.com/f/1",
     {{"POST http://quillax.com/login", Page("welcome")},
      {"GET http://quillax.com/f/1", Page("<form action=\"/dl\" class=\"download_form\"></form>")},
      {"POST http://quillax.com/dl", Moved("   ")}}},
    {"BrondelEmptyHref", "BrondelP", "G0LD-4402", "http://brondel.ru/f/1",
     {{"GET http://brondel.ru/f/1", Page(kBrondel.page("/gold.php"))},
      {"POST http://brondel.ru/gold.php", Page("<a href=\"\">" + kBrondelLinkCapital + "</a>")}}},
    {"MarzetEmptyHref", "MarzetP", "G0LD-4402", "http://marzet.com/f/1",
     {{"GET http://marzet.com/f/1", Page(kMarzet.page("/gold"))},
      {"POST http://marzet.com/gold", Page("<a class=\"btnround\" href=\"\">Download</a>")}}},
    {"CorvathBlankSecondLocation", "CorvathP", "user1:Pw-7731", "http://corvath.com/f/1",
     {{"POST http://corvath.com/index.php", Page("welcome")},
      {"GET http://corvath.com/f/1", Moved("/go/1")},
      {"HEAD http://corvath.com/go/1", Moved(" ")}}},
    {"PellitonEmptyServerAddress", "PellitonP", "user1:Pw-7731", "http://pelliton.ru/get/f1",
     {{"GET http://pelliton.ru/get/f1", Page(kPelliton.page("/login.php?get=f1"))},
      {"POST http://pelliton.ru/login.php?get=f1", Page("<a href=\"\">1</a><red>40%</red>")}}},
};

class EmptyLinkTest : public ::testing::TestWithParam<EmptyLink> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(EmptyLinkTest, EndsWithoutAReply) {
  const EmptyLink& c = GetParam();
  fake::TempDir dir;
  fake::WriteAccount(dir, c.plugin, c.entry);
  for (const auto& [request, answer] : c.script) {
    const size_t blank = request.find(' ');
    TheHost().answers[{request.substr(0, blank), request.substr(blank + 1)}] = answer;
  }
  fake::LinkRequest(c.plugin, dir, c.link);
  // The flow went as far as the link: the last scripted transfer was made.
  const std::string last = c.script.back().first;
  const std::string last_url = last.substr(last.find(' ') + 1);
  bool reached = false;
  for (const Call& call : TheHost().CallsOf({"HostGet", "HostPost", "HTTPHead"}))
    reached |= call.args[0] == last_url;
  EXPECT_TRUE(reached) << last;
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AllSix, EmptyLinkTest, ::testing::ValuesIn(kEmptyLinks), fake::CaseName);

}  // namespace

// CorvathP end to end through the real library: the sign-in post, the file
// page fetched with redirects off, the two redirects walked by hand, and
// every way the request can end.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugin_suite.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;

const std::string kLink = "http://corvath.com/file/12345/name.zip.html";
const std::string kSignIn = "http://corvath.com/index.php";
const std::string kBanner = "Plugin Corvath.com Premium Plugin ver. 1.0";
const char* const kLoginFailed = "%Premium login/password incorrect";

// Where the request stops, in the order of the flow.
enum class Stop { SignIn, FilePage, FirstRedirect, SecondRedirect };

struct Case {
  const char* name;
  std::string signin;  // sign-in reply
  std::string page;    // file page
  std::string first;   // headers after the file page
  std::string head;    // where the header-only request goes
  std::string second;  // headers after it
  Stop stop;
  const char* reply;   // null: the request ends without a reply
  std::string link = kLink;
};

const std::string kWelcome = "<html>Welcome back, u1! <a href=/logout>Log out</a></html>";
const std::string kPage = "<html><h1>name.zip</h1> 12.5 MB</html>";

std::string Redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nServer: nginx\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}
const std::string kNoRedirect = "HTTP/1.1 200 OK\r\nServer: nginx\r\nContent-Type: text/html\r\n\r\n";

const Case kCases[] = {
    {"EmptySignInReplyEndsSilently", "", kPage, "", "", "", Stop::SignIn, nullptr},
    {"MissingPageAtSignIn", "<title>404 Not Found</title>", kPage, "", "", "", Stop::SignIn,
     "%notfound%"},
    {"MissingPageWinsOverTheLoginError",
     "404 Not Found: check your username or it might be invalid", kPage, "", "", "", Stop::SignIn,
     "%notfound%"},
    {"UsernameRejected", "<b>Please check your username or it might be invalid</b>", kPage, "", "",
     "", Stop::SignIn, kLoginFailed},
    {"PasswordRejected", "<b>Please check your password or it might be invalid</b>", kPage, "", "",
     "", Stop::SignIn, kLoginFailed},
    {"SignInMarkersKeepTheirCase", "404 not found; Username or it might be invalid", kPage,
     Redirect("http://dl.corvath.com/get/abc"), "http://dl.corvath.com/get/abc",
     Redirect("http://s5.corvath.net/f/name.zip"), Stop::SecondRedirect,
     "http://s5.corvath.net/f/name.zip|3"},
    {"FileNotFound", kWelcome, "<h2>404 - Not Found</h2>", Redirect("/x"), "", "", Stop::FilePage,
     "%notfound%"},
    {"FilePageWithoutTheDashIsNotMissing", kWelcome, "<h2>404 Not Found</h2>",
     Redirect("http://dl.corvath.com/get/abc"), "http://dl.corvath.com/get/abc",
     Redirect("http://s5.corvath.net/f/name.zip"), Stop::SecondRedirect,
     "http://s5.corvath.net/f/name.zip|3"},
    {"EmptyFilePageGoesOn", kWelcome, "", Redirect("http://dl.corvath.com/get/abc"),
     "http://dl.corvath.com/get/abc", Redirect("http://s5.corvath.net/f/name.zip"),
     Stop::SecondRedirect, "http://s5.corvath.net/f/name.zip|3"},
    {"AbsoluteAddresses", kWelcome, kPage, Redirect("http://dl.corvath.com/get/abc"),
     "http://dl.corvath.com/get/abc", Redirect("http://s5.corvath.net/f/abc/name.zip"),
     Stop::SecondRedirect, "http://s5.corvath.net/f/abc/name.zip|3"},
    {"RelativeAddressesGetTheSiteRoot", kWelcome, kPage, Redirect("/get/abc"),
     "http://corvath.com/get/abc", Redirect("/f/abc/name.zip"), Stop::SecondRedirect,
     "http://corvath.com/f/abc/name.zip|3"},
    {"SecondAddressGetsTheRootOfTheLinkNotOfTheFirstRedirect", kWelcome, kPage,
     Redirect("http://dl.other.net/get/abc"), "http://dl.other.net/get/abc",
     Redirect("/f/name.zip"), Stop::SecondRedirect, "http://corvath.com/f/name.zip|3"},
    {"SchemeAnywhereMakesAnAddressAbsolute", kWelcome, kPage, Redirect("go?to=http://x.net/y"),
     "go?to=http://x.net/y", Redirect("ftp://files.corvath.com/name.zip"), Stop::SecondRedirect,
     "ftp://files.corvath.com/name.zip|3"},
    {"SecureLinkKeepsItsScheme", kWelcome, kPage, Redirect("/get/abc"),
     "https://corvath.com/get/abc", Redirect("/f/name.zip"), Stop::SecondRedirect,
     "https://corvath.com/f/name.zip|3", "https://corvath.com/file/12345/name.zip.html"},
    // Never the bare site root as a download link.
    {"NoAddressAfterTheFilePage", kWelcome, kPage, kNoRedirect, "", "", Stop::FirstRedirect,
     nullptr},
    {"NoAddressAfterTheHeaderRequest", kWelcome, kPage, Redirect("/get/abc"),
     "http://corvath.com/get/abc", kNoRedirect, Stop::SecondRedirect, nullptr},
    {"EmptyAddressAfterTheHeaderRequest", kWelcome, kPage, Redirect("/get/abc"),
     "http://corvath.com/get/abc", "HTTP/1.1 302 Found\r\nLocation:  \r\n\r\n",
     Stop::SecondRedirect, nullptr},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CorvathTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    TheHost().Reset();
    fake::WriteAccount(dir_, "CorvathP", "u1:p1");
  }
  fake::TempDir dir_;
};

TEST_P(CorvathTest, Flow) {
  const Case& c = GetParam();
  fake::Host& host = TheHost();
  const std::string root = c.link.substr(0, c.link.find('/', 9));
  host.On("POST", root + "/index.php", c.signin);
  host.On("GET", c.link, c.page, c.first);
  if (!c.head.empty()) host.On("HEAD", c.head, "", c.second);

  fake::LinkRequest("CorvathP", dir_, c.link);

  std::vector<Call> expected = {
      {"HostLog", {kBanner}},
      {"HostPost",
       {root + "/index.php", "%simple%txtuser=u1\ntxtpass=p1\ntxtcheck=login\ntxtlogin="}}};
  if (c.stop >= Stop::FilePage) {
    expected.push_back({"RelocationMode", {"0"}});
    expected.push_back({"HostGet", {c.link}});
  }
  if (c.stop >= Stop::FirstRedirect) {
    expected.push_back({"GetHeaders", {}});
    expected.push_back({"HostLog", {"Headers: " + c.first}});
  }
  if (c.stop >= Stop::SecondRedirect) {
    expected.push_back({"HTTPHead", {c.head}});
    expected.push_back({"GetHeaders", {}});
    expected.push_back({"HostLog", {"Headers: " + c.second}});
  }
  if (c.reply) expected.push_back({"HostReply", {c.reply}});
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(fake::ReadFile(dir_.File("CorvathL.txt")), "1\r\nu1:p1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CorvathTest, ::testing::ValuesIn(kCases), CaseName);

// The entry is split at its first colon and sent as it stands: blanks,
// further colons and characters that a form would encode included.
TEST(CorvathSignIn, SendsLoginAndPasswordUnchanged) {
  const struct {
    const char* entry;
    const char* data;
  } kEntries[] = {
      {"  us er :pa:ss \r\n", "txtuser=  us er \ntxtpass=pa:ss \ntxtcheck=login\ntxtlogin="},
      {"a&b=c:p%20w&d=\r\n", "txtuser=a&b=c\ntxtpass=p%20w&d=\ntxtcheck=login\ntxtlogin="},
      {"login:\r\n", "txtuser=login\ntxtpass=\ntxtcheck=login\ntxtlogin="},
  };
  for (const auto& e : kEntries) {
    SCOPED_TRACE(e.entry);
    TheHost().Reset();
    fake::TempDir dir;
    fake::WriteFile(dir.File("CorvathL.txt"), e.entry);
    fake::Plugin plugin("CorvathP");
    plugin.Init(0, dir.path().c_str());
    plugin.GetDirectLink(kLink.c_str());
    EXPECT_EQ(TheHost().CallsOf({"HostPost"}),
              (std::vector<Call>{{"HostPost", {kSignIn, "%simple%" + std::string(e.data)}}}));
  }
}

// Consecutive requests sign in with the accounts in turn.
TEST(CorvathSignIn, AccountsAreUsedInTurn) {
  TheHost().Reset();
  fake::TempDir dir;
  fake::WriteFile(dir.File("CorvathL.txt"), "u1:p1\r\nu2:p2\r\n");
  fake::Plugin plugin("CorvathP");
  plugin.Init(0, dir.path().c_str());
  for (int i = 0; i < 3; ++i) plugin.GetDirectLink(kLink.c_str());
  std::vector<Call> expected;
  for (const char* who : {"u1\ntxtpass=p1", "u2\ntxtpass=p2", "u1\ntxtpass=p1"})
    expected.push_back(
        {"HostPost", {kSignIn, "%simple%txtuser=" + std::string(who) + "\ntxtcheck=login\ntxtlogin="}});
  EXPECT_EQ(TheHost().CallsOf({"HostPost"}), expected);
  EXPECT_EQ(fake::ReadFile(dir.File("CorvathL.txt")), "1\r\nu1:p1\r\nu2:p2\r\n");
}

}  // namespace

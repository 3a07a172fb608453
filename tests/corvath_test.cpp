// CorvathP end to end through the real library: the sign-in post, the file
// page fetched with redirects off, the two redirects walked by hand, and
// every way the request can end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;

// The scheme and host of this link form the root that the sign-in address and relative redirects
// are built on.
const std::string kLink = "http://corvath.com/file/12345/name.zip.html";
const std::string kSignIn = "http://corvath.com/index.php";
const std::string kBanner = "Plugin Corvath.com Premium Plugin ver. 1.0";
// Either rejection marker in the sign-in reply ends with this reply.
const std::string kLoginFailed = "%Premium login/password incorrect";

// Where the request stops, in the order of the flow.
enum class Stop { SignIn, FilePage, FirstRedirect, SecondRedirect };

// The default sign-in reply holds none of the markers, so the flow goes on to the file page.
const std::string kWelcome = "<html>Welcome back, u1! <a href=/logout>Log out</a></html>";
const std::string kPage = "<html><h1>name.zip</h1> 12.5 MB</html>";

// The plug-in reads the target from the Location header of this 302 block.
std::string Redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nServer: nginx\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}
// A header block without Location gives no address to follow.
const std::string kNoRedirect = "HTTP/1.1 200 OK\r\nServer: nginx\r\nContent-Type: text/html\r\n\r\n";

// The two redirects of a found link, as most cases have them.
const std::string kFirstAddress = "http://dl.corvath.com/get/abc";
const std::string kFound = "http://s5.corvath.net/f/name.zip";

// The defaults describe a sign-in that passes and a plain file page; an empty `head` means no
// header-only request is answered.
struct Case {
  const char* name;
  std::string signin = kWelcome;  // sign-in reply
  std::string page = kPage;       // file page
  std::string first = "";         // headers after the file page
  std::string head = "";          // where the header-only request goes
  std::string second = "";        // headers after it
  // The last stage whose calls are expected; the test adds the calls of each stage up to and
  // including it.
  Stop stop;
  // With no reply, the calls end after the stage's last call and HostReply never appears.
  std::optional<std::string> reply = std::nullopt;  // none: the request ends without a reply
  std::string link = kLink;
};

// Designated initializers must follow the member order of Case, so fields that a case sets appear
// in that order.
const Case kCases[] = {
    // The sign-in reply.
    {.name = "EmptySignInReplyEndsSilently", .signin = "", .stop = Stop::SignIn},
    {.name = "MissingPageAtSignIn",
     .signin = "<title>404 Not Found</title>",
     .stop = Stop::SignIn,
     .reply = "%notfound%"},
    {.name = "MissingPageWinsOverTheLoginError",
     .signin = "404 Not Found: check your username or it might be invalid",
     .stop = Stop::SignIn,
     .reply = "%notfound%"},
    {.name = "UsernameRejected",
     .signin = "<b>Please check your username or it might be invalid</b>",
     .stop = Stop::SignIn,
     .reply = kLoginFailed},
    {.name = "PasswordRejected",
     .signin = "<b>Please check your password or it might be invalid</b>",
     .stop = Stop::SignIn,
     .reply = kLoginFailed},
    {.name = "SignInMarkersKeepTheirCase",
     .signin = "404 not found; Username or it might be invalid",
     .first = Redirect(kFirstAddress),
     .head = kFirstAddress,
     .second = Redirect(kFound),
     .stop = Stop::SecondRedirect,
     .reply = kFound + "|3"},

    // The file page.
    {.name = "FileNotFound",
     .page = "<h2>404 - Not Found</h2>",
     .first = Redirect("/x"),
     .stop = Stop::FilePage,
     .reply = "%notfound%"},
    {.name = "FilePageWithoutTheDashIsNotMissing",
     .page = "<h2>404 Not Found</h2>",
     .first = Redirect(kFirstAddress),
     .head = kFirstAddress,
     .second = Redirect(kFound),
     .stop = Stop::SecondRedirect,
     .reply = kFound + "|3"},
    {.name = "EmptyFilePageGoesOn",
     .page = "",
     .first = Redirect(kFirstAddress),
     .head = kFirstAddress,
     .second = Redirect(kFound),
     .stop = Stop::SecondRedirect,
     .reply = kFound + "|3"},

    // The two redirects.
    {.name = "AbsoluteAddresses",
     .first = Redirect(kFirstAddress),
     .head = kFirstAddress,
     .second = Redirect("http://s5.corvath.net/f/abc/name.zip"),
     .stop = Stop::SecondRedirect,
     .reply = "http://s5.corvath.net/f/abc/name.zip|3"},
    {.name = "RelativeAddressesGetTheSiteRoot",
     .first = Redirect("/get/abc"),
     .head = "http://corvath.com/get/abc",
     .second = Redirect("/f/abc/name.zip"),
     .stop = Stop::SecondRedirect,
     .reply = "http://corvath.com/f/abc/name.zip|3"},
    {.name = "SecondAddressGetsTheRootOfTheLinkNotOfTheFirstRedirect",
     .first = Redirect("http://dl.other.net/get/abc"),
     .head = "http://dl.other.net/get/abc",
     .second = Redirect("/f/name.zip"),
     .stop = Stop::SecondRedirect,
     .reply = "http://corvath.com/f/name.zip|3"},
    {.name = "SchemeAnywhereMakesAnAddressAbsolute",
     .first = Redirect("go?to=http://x.net/y"),
     .head = "go?to=http://x.net/y",
     .second = Redirect("ftp://files.corvath.com/name.zip"),
     .stop = Stop::SecondRedirect,
     .reply = "ftp://files.corvath.com/name.zip|3"},
    {.name = "SecureLinkKeepsItsScheme",
     .first = Redirect("/get/abc"),
     .head = "https://corvath.com/get/abc",
     .second = Redirect("/f/name.zip"),
     .stop = Stop::SecondRedirect,
     .reply = "https://corvath.com/f/name.zip|3",
     .link = "https://corvath.com/file/12345/name.zip.html"},
    // Never the bare site root as a download link.
    {.name = "NoAddressAfterTheFilePage", .first = kNoRedirect, .stop = Stop::FirstRedirect},
    {.name = "NoAddressAfterTheHeaderRequest",
     .first = Redirect("/get/abc"),
     .head = "http://corvath.com/get/abc",
     .second = kNoRedirect,
     .stop = Stop::SecondRedirect},
    {.name = "EmptyAddressAfterTheHeaderRequest",
     .first = Redirect("/get/abc"),
     .head = "http://corvath.com/get/abc",
     .second = "HTTP/1.1 302 Found\r\nLocation:  \r\n\r\n",
     .stop = Stop::SecondRedirect},
};

// gtest prints a failing case by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CorvathTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    TheHost().Reset();
    // Each case signs in with the single entry u1:p1.
    fake::WriteAccount(dir_, "CorvathP", "u1:p1");
  }
  fake::TempDir dir_;
};

TEST_P(CorvathTest, Flow) {
  const Case& c = GetParam();
  fake::Host& host = TheHost();
  const std::string root = c.link.substr(0, c.link.find('/', 9));
  host.On("POST", root + "/index.php", c.signin);
  // The GET answers with the page as body and `first` as the headers that GetHeaders returns.
  host.On("GET", c.link, c.page, c.first);
  // HEAD is answered only in cases that reach the second redirect.
  if (!c.head.empty()) host.On("HEAD", c.head, "", c.second);

  fake::LinkRequest("CorvathP", dir_, c.link);

  std::vector<Call> expected = {
      {"HostLog", {kBanner}},
      {"HostPost",
       {root + "/index.php", "%simple%txtuser=u1\ntxtpass=p1\ntxtcheck=login\ntxtlogin="}}};
  // The comparisons follow the enum's declaration order, so each later stage also expects the
  // calls of every earlier one.
  if (c.stop >= Stop::FilePage) {
    // Redirects are switched off before the GET so that the plug-in gets the 302 headers itself.
    expected.push_back({"RelocationMode", {"0"}});
    expected.push_back({"HostGet", {c.link}});
  }
  if (c.stop >= Stop::FirstRedirect) {
    expected.push_back({"GetHeaders", {}});
    // The headers are logged exactly as received.
    expected.push_back({"HostLog", {"Headers: " + c.first}});
  }
  if (c.stop >= Stop::SecondRedirect) {
    expected.push_back({"HTTPHead", {c.head}});
    expected.push_back({"GetHeaders", {}});
    expected.push_back({"HostLog", {"Headers: " + c.second}});
  }
  // EndingWith appends the reply call only when the case has one.
  EXPECT_EQ(host.calls, fake::EndingWith(expected, c.reply));
  // Whatever the stop, the account file is expected to gain a first line "1" ahead of its entry,
  // with CRLF line ends.
  EXPECT_EQ(fake::ReadFile(dir_.File("CorvathL.txt")), "1\r\nu1:p1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CorvathTest, ::testing::ValuesIn(kCases), CaseName);

// The entry is split at its first colon and sent as it stands: blanks,
// further colons and characters that a form would encode included.
TEST(CorvathSignIn, SendsLoginAndPasswordUnchanged) {
  // Only the first colon splits an entry and the trailing CRLF is dropped; e.g. "login:" gives an
  // empty password.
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
    // A reset and a fresh folder for each entry make its sign-in post the only one recorded.
    TheHost().Reset();
    fake::TempDir dir;
    fake::WriteFile(dir.File("CorvathL.txt"), e.entry);
    fake::Plugin plugin("CorvathP");
    plugin.Init(0, dir.path().c_str());
    // Only HostPost calls are compared, so how the request ends after sign-in does not matter
    // here.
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
  // Three requests over two accounts sign in as u1, then u2, then u1 again.
  for (int i = 0; i < 3; ++i) plugin.GetDirectLink(kLink.c_str());
  std::vector<Call> expected;
  for (const char* who : {"u1\ntxtpass=p1", "u2\ntxtpass=p2", "u1\ntxtpass=p1"})
    expected.push_back(
        {"HostPost", {kSignIn, "%simple%txtuser=" + std::string(who) + "\ntxtcheck=login\ntxtlogin="}});
  EXPECT_EQ(TheHost().CallsOf({"HostPost"}), expected);
  // The accounts themselves are kept unchanged, below a first line "1".
  EXPECT_EQ(fake::ReadFile(dir.File("CorvathL.txt")), "1\r\nu1:p1\r\nu2:p2\r\n");
}

}  // namespace

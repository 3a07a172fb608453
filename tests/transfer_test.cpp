// Page transfer and the request's debugging aids, seen through CorvathP, the
// plug-in that uses every transfer: the sink, the redirect address read from
// the header block, the header and post log lines with their secrets masked,
// the page dumps, and hosts that leave services out.
#include <gtest/gtest.h>

#include <map>

#include "fake_host.h"
#include "plugin_suite.h"
#include "redirect_cases.h"

namespace {

using fake::Call;
using fake::TheHost;
using redirects::RedirectCase;

const std::string kLink = "http://corvath.com/file/12345/name.zip.html";
const std::string kSignIn = "http://corvath.com/index.php";
const std::string kBanner = "Plugin Corvath.com Premium Plugin ver. 1.0";
const std::string kData = "txtuser=u1\ntxtpass=s3cr3t\ntxtcheck=login\ntxtlogin=";
const std::string kLoggedPost =
    "POST to <http://corvath.com/index.php>, data: "
    "<txtuser=u1\ntxtpass=***\ntxtcheck=login\ntxtlogin=>";
const std::string kWelcome = "<html>Welcome back, u1!</html>";
const std::string kPage = "<html><h1>name.zip</h1></html>";
const std::string kFirst = "http://dl.corvath.com/get/abc";
const std::string kSecond = "http://s5.corvath.net/f/name.zip";

std::string Redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n\r\n";
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    fake::WriteAccount(dir_, "CorvathP", "u1:s3cr3t");
  }

  // A found link from start to end, the file page answered with `first`.
  void Script(const std::string& first = Redirect(kFirst),
              const std::string& second = Redirect(kSecond)) {
    TheHost().On("POST", kSignIn, kWelcome);
    TheHost().On("GET", kLink, kPage, first);
    TheHost().On("HEAD", kFirst, "", second);
  }

  void Run(uint32_t debug) { fake::LinkRequest("CorvathP", dir_, kLink, debug); }

  // Every call of the scripted request, in order, debug mode on.
  std::vector<Call> Found() const {
    return {{"HostLog", {kBanner}},
            {"HostLog", {kLoggedPost}},
            {"HostPost", {kSignIn, "%simple%" + kData}},
            {"HostSaveFile", {dir_.File("CorvathP1.html"), kWelcome}},
            {"RelocationMode", {"0"}},
            {"HostGet", {kLink}},
            {"HostSaveFile", {dir_.File("CorvathP2.html"), kPage}},
            {"GetHeaders", {}},
            {"HostLog", {"Headers: " + Redirect(kFirst)}},
            {"HTTPHead", {kFirst}},
            {"GetHeaders", {}},
            {"HostLog", {"Headers: " + Redirect(kSecond)}},
            {"HostReply", {kSecond + "|3"}}};
  }

  static std::vector<Call> Without(std::vector<Call> calls, std::initializer_list<const char*> gone) {
    std::erase_if(calls, [&](const Call& c) {
      for (const char* g : gone)
        if (c.service == g) return true;
      return false;
    });
    return calls;
  }

  fake::TempDir dir_;
};

// In debug mode the post is logged with its password masked and both pages
// are dumped; outside it neither happens. The header lines are always there.
TEST_F(TransferTest, PostLogAndDumpsOnlyInDebugMode) {
  Script();
  Run(1);
  EXPECT_EQ(TheHost().calls, Found());

  TheHost().calls.clear();
  Run(0);
  std::vector<Call> expected = Without(Found(), {"HostSaveFile"});
  expected.erase(expected.begin() + 1);  // the post log line
  EXPECT_EQ(TheHost().calls, expected);
}

TEST_F(TransferTest, EmptyPagesAreDumpedToo) {
  Run(1);  // nothing scripted: the sign-in reply is empty
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{
                                 {"HostLog", {kBanner}},
                                 {"HostLog", {kLoggedPost}},
                                 {"HostPost", {kSignIn, "%simple%" + kData}},
                                 {"HostSaveFile", {dir_.File("CorvathP1.html"), ""}},
                             }));
}

// The redirect address read from the file page's header block (the table the
// header reader's own test runs too): the header-only request goes there, an
// address without a scheme behind the site root; none is made without one.
// The empty headers after it end the request without a reply.
class RedirectThroughCorvath : public TransferTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectThroughCorvath, HeaderRequestGoesThere) {
  const RedirectCase& c = GetParam();
  TheHost().On("POST", kSignIn, kWelcome);
  TheHost().On("GET", kLink, kPage, c.headers);
  Run(0);
  std::vector<Call> expected = {{"HostLog", {kBanner}},
                                {"HostPost", {kSignIn, "%simple%" + kData}},
                                {"RelocationMode", {"0"}},
                                {"HostGet", {kLink}},
                                {"GetHeaders", {}},
                                {"HostLog", {"Headers: " + c.headers}}};
  if (!c.address.empty()) {
    const bool full = c.address.find("://") != std::string::npos;
    expected.push_back({"HTTPHead", {full ? c.address : "http://corvath.com" + c.address}});
    expected.push_back({"GetHeaders", {}});
    expected.push_back({"HostLog", {"Headers: "}});
  }
  EXPECT_EQ(TheHost().calls, expected);
}

INSTANTIATE_TEST_SUITE_P(ThroughCorvathP, RedirectThroughCorvath, ::testing::ValuesIn(redirects::kRedirectCases),
                         fake::CaseName);

// The header lines go to the log whatever the debug mode, with the values
// of cookies and credentials masked and every other byte as it came.
TEST_F(TransferTest, HeaderLogLinesMaskSecrets) {
  const std::string first =
      "HTTP/1.1 302 Found\r\nSet-Cookie: sid=SESSION1; path=/\r\nset-cookie: u=SESSION2\r\n"
      "Location: " + kFirst + "\r\n\r\n";
  const std::string second =
      "HTTP/1.1 302 Found\r\nCookie: sid=SESSION3\r\nAuthorization: Basic U0VDUkVU\r\n"
      "Proxy-Authorization: Basic UFJPWFk=\r\nX-Cookie-Note: kept\r\nLocation: " + kSecond +
      "\r\n";
  for (uint32_t debug : {0u, 1u}) {
    SCOPED_TRACE("debug flag " + std::to_string(debug));
    TheHost().Reset();
    Script(first, second);
    Run(debug);
    const std::vector<std::string> logs = TheHost().Logs();
    std::vector<std::string> headers;
    for (const std::string& line : logs)
      if (line.starts_with("Headers: ")) headers.push_back(line);
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "Headers: HTTP/1.1 302 Found\r\nSet-Cookie: ***\r\nset-cookie: ***\r\n"
                           "Location: " + kFirst + "\r\n\r\n",
                           "Headers: HTTP/1.1 302 Found\r\nCookie: ***\r\nAuthorization: ***\r\n"
                           "Proxy-Authorization: ***\r\nX-Cookie-Note: kept\r\nLocation: " +
                               kSecond + "\r\n"}));
    for (const std::string& line : logs)
      for (const char* secret : {"SESSION", "U0VDUkVU", "UFJPWFk", "s3cr3t"})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{kSecond + "|3"});
  }
}

// A host that calls the sink twice: the later text counts, so the request
// runs exactly as with one call. One that never calls it: every page is
// empty, and the request ends after the sign-in.
TEST_F(TransferTest, SinkCalledTwiceOrNever) {
  Script();
  TheHost().sink_mode = fake::SinkMode::Twice;
  Run(1);
  EXPECT_EQ(TheHost().calls, Found());

  TheHost().calls.clear();
  TheHost().sink_mode = fake::SinkMode::Never;
  Run(1);
  std::vector<Call> expected = Found();
  expected.resize(4);
  expected[3].args[1] = "";  // the dump of the empty sign-in reply
  EXPECT_EQ(TheHost().calls, expected);
}

// A host without one of the services: nothing crashes, the missing service
// is never called, and where the redirects cannot be walked the request
// ends without a transfer and without a reply.
TEST_F(TransferTest, EachServiceMissingInTurn) {
  enum Outcome { Unchanged, NoTransfer, SignInOnly };
  // How a missing service shows; every other one is only never called.
  const std::map<std::string, Outcome> kShows = {{"HostGet", NoTransfer},     {"HostPost", SignInOnly},
                                                 {"HostGetProc", NoTransfer}, {"HTTPHead", NoTransfer},
                                                 {"GetHeaders", NoTransfer}};
  for (const char* service : services::kAll) {
    SCOPED_TRACE(service);
    TheHost().Reset();
    TheHost().null_services = {service};
    Script();
    Run(1);
    const auto shows = kShows.find(service);
    std::vector<Call> expected;
    switch (shows == kShows.end() ? Unchanged : shows->second) {
      case Unchanged:
        expected = Without(Found(), {service});
        break;
      case NoTransfer:
        expected = {{"HostLog", {kBanner}}};
        break;
      case SignInOnly:  // no post made: the reply counts as empty
        expected = {{"HostLog", {kBanner}},
                    {"HostLog", {kLoggedPost}},
                    {"HostSaveFile", {dir_.File("CorvathP1.html"), ""}}};
        break;
    }
    EXPECT_EQ(TheHost().calls, expected);
  }
}

// After PlgDestroy the transfer services are gone: a request that comes
// anyway makes no transfer and no reply.
TEST_F(TransferTest, RequestAfterDestroy) {
  Script();
  fake::Plugin plugin("CorvathP");
  plugin.Init(1, dir_.path().c_str());
  plugin.Destroy();
  TheHost().calls.clear();
  plugin.GetDirectLink(kLink.c_str());
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{{"HostLog", {kBanner}}}));
}

}  // namespace

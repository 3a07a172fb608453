// QuillaxP link requests, seen from the host through the real library:
// sign-in, file page, the download form posted with redirects off, and the
// redirect's address as the link.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;

// The sign-in data is built from the account u1:p1secret written in SetUp: the email field takes
// the part before the colon and the password field the part after it.
const std::string kLink = "http://quillax.com/file/42";
const std::string kSignInUrl = "http://quillax.com/login";
const std::string kSignInData = "%simple%email=u1\npassword=p1secret";
// Expected for both "Login failed!" and "login failed!" sign-in replies, so the plug-in matches
// either capitalisation.
const std::string kLoginMessage = "%Server return: Login or password for regular user is incorrect!";

// A search form first, then the download form.
const std::string kFilePage =
    "<form action=\"/search\"><input name=q value=x></form>"
    "<FORM method=\"post\" name=\"download_form\" action=\"/download\">"
    "<input type=hidden name=op value=download><input type=hidden name=id value=42>"
    "<input type=submit value=\"Download\"></FORM>";
// The download form's action "/download" resolved against kLink's site. Only the download_form's
// named inputs are posted: the search form's q and the unnamed submit input are left out.
const std::string kFormUrl = "http://quillax.com/download";
const std::string kFormData = "op=download\nid=42";

const std::string kRedirect =
    "HTTP/1.1 302 Found\r\nLocation: http://dl.quillax.com/42/file.zip\r\nContent-Length: 0\r\n\r\n";
// The Location value of kRedirect followed by "|0".
const std::string kFileReply = "http://dl.quillax.com/42/file.zip|0";

// One request: what the host answers, what the plug-in posts, how it ends.
struct FlowCase {
  const char* name = "";
  std::string link = kLink;
  std::string sign_in_url = kSignInUrl;
  std::string sign_in_reply = "<p>Welcome</p>";
  // Each optional both registers an answer with the host and adds the matching calls to the
  // expected list, so leaving one empty asserts that the step never happens.
  std::optional<std::string> file_page = std::nullopt;  // none: never fetched
  std::optional<std::string> form_url = std::nullopt;   // none: no download post
  std::string form_data = kFormData;
  // Returned as the download post's headers, and expected back verbatim in the "Headers: " log
  // line.
  std::string headers = kRedirect;                      // of the download post's response
  std::optional<std::string> reply = std::nullopt;      // none: no reply at all
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

const FlowCase kFlow[] = {
    // Sign-in reply.
    {.name = "EmptySignInReply", .sign_in_reply = ""},
    {.name = "LoginFailedCapital", .sign_in_reply = "<b>Login failed!</b>", .reply = kLoginMessage},
    {.name = "LoginFailedSmall", .sign_in_reply = "Error: login failed!", .reply = kLoginMessage},

    // File page.
    {.name = "EmptyFilePage", .file_page = ""},
    {.name = "NotAValidFile",
     .file_page = "<p>42 is not a valid file</p>" + kFilePage,
     .reply = "%notfound%"},
    {.name = "DateiExistiertNicht",
     .file_page = "<p>Datei existiert nicht</p>" + kFilePage,
     .reply = "%notfound%"},
    {.name = "FileDoesNotExist",
     .file_page = "<p>File doesn't exist</p>" + kFilePage,
     .reply = "%notfound%"},
    {.name = "NoDownloadForm",
     .file_page = "<form action=\"/dl\" name='download_form'><input name=a value=1></form>"},

    // The download post and its redirect.
    {.name = "FoundLink", .file_page = kFilePage, .form_url = kFormUrl, .reply = kFileReply},
    {.name = "SecureLink",
     .link = "https://quillax.com/file/42",
     .sign_in_url = "https://quillax.com/login",
     .file_page = kFilePage,
     .form_url = "https://quillax.com/download",
     .reply = kFileReply},
    {.name = "FullAddressActionPostedAsItIs",
     .file_page = "<form name=\"download_form\" action=\"https://dl3.quillax.com/go\">"
                  "<input name=t value=1></form>",
     .form_url = "https://dl3.quillax.com/go",
     .form_data = "t=1",
     .reply = kFileReply},
    {.name = "EmptyActionPostsToSiteRoot",
     .file_page = "<form name=\"download_form\"><input name=t value=1></form>",
     .form_url = "http://quillax.com",
     .form_data = "t=1",
     .reply = kFileReply},
    {.name = "LaterFieldOfSameNameWins",
     .file_page = "<form name=\"download_form\" action=/d><input name=id value=1>"
                  "<input name=op value=go><input name=id value=2></form>",
     .form_url = "http://quillax.com/d",
     .form_data = "op=go\nid=2",
     .reply = kFileReply},
    {.name = "NoFormBeforeMarkerReadsFirstForm",
     .file_page = "<div id=\"download_form\"></div><form action=\"/dl\"><input name=t value=1></form>"
                  "<form action=\"/other\"><input name=u value=2></form>",
     .form_url = "http://quillax.com/dl",
     .form_data = "t=1",
     .reply = kFileReply},
    {.name = "NoLocationNoReply",
     .file_page = kFilePage,
     .form_url = kFormUrl,
     .headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"},
    {.name = "RelativeLocationAsItComes",
     .file_page = kFilePage,
     .form_url = kFormUrl,
     .headers = "HTTP/1.1 302 Found\r\nLocation:   /get/42  \r\n\r\n",
     .reply = "/get/42|0"},
};

class QuillaxRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    // The one account entry u1:p1secret; kSignInData depends on it.
    fake::WriteAccount(dir_, "QuillaxP", "u1:p1secret");
  }

  // Debug 0 runs quietly; the debug tests below pass 1 to get the post logs and the page dumps.
  void Run(const std::string& link, uint32_t debug = 0) { fake::LinkRequest("QuillaxP", dir_, link, debug); }

  fake::TempDir dir_;
};

class QuillaxFlow : public QuillaxRequest, public ::testing::WithParamInterface<FlowCase> {};

// The expected list is rebuilt in call order and compared whole, so an extra, missing or reordered
// host call fails the case.
TEST_P(QuillaxFlow, MakesExactlyTheseHostCalls) {
  const FlowCase& c = GetParam();
  fake::Host& host = TheHost();
  host.On("POST", c.sign_in_url, c.sign_in_reply);
  if (c.file_page) host.On("GET", c.link, *c.file_page);
  if (c.form_url) host.On("POST", *c.form_url, "<p>moved</p>", c.headers);

  Run(c.link);

  std::vector<Call> expected = {{"HostPost", {c.sign_in_url, kSignInData}}};
  if (c.file_page) expected.push_back({"HostGet", {c.link}});
  if (c.form_url) {
    // Around the download post, the plug-in sets a wait of 5 and turns relocation off before
    // posting, then reads the headers and logs them, so the redirect's Location can be taken as
    // the link.
    const std::vector<Call> download = {
        {"WaitTime", {"5"}},
        {"RelocationMode", {"0"}},
        {"HostPost", {*c.form_url, "%simple%" + c.form_data}},
        {"GetHeaders", {}},
        {"HostLog", {"Headers: " + c.headers}},
    };
    expected.insert(expected.end(), download.begin(), download.end());
  }
  if (c.reply) expected.push_back({"HostReply", {*c.reply}});
  // Every call the plug-in made, including the sign-in post, is in host.calls.
  EXPECT_EQ(host.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, QuillaxFlow, ::testing::ValuesIn(kFlow), CaseName);

// In debug mode each post is logged with the password and dlpass values shown as ***, while the
// real values still go out in the post. The sign-in reply and the file page are saved as
// QuillaxP1.html and QuillaxP2.html.
TEST_F(QuillaxRequest, DebugModeLogsPostsMaskedAndDumpsTwoPages) {
  const std::string page =
      "<form name=\"download_form\" action=\"/download\"><input type=hidden name=op value=download>"
      "<input type=hidden name=dlpass value=k7><input type=hidden name=id value=42></form>";
  TheHost().On("POST", kSignInUrl, "<p>Welcome</p>");
  TheHost().On("GET", kLink, page);
  TheHost().On("POST", kFormUrl, "<p>moved</p>", kRedirect);

  Run(kLink, 1);

  EXPECT_EQ(TheHost().calls,
            (std::vector<Call>{
                {"HostLog", {"POST to <" + kSignInUrl + ">, data: <email=u1\npassword=***>"}},
                {"HostPost", {kSignInUrl, kSignInData}},
                {"HostSaveFile", {dir_.File("QuillaxP1.html"), "<p>Welcome</p>"}},
                {"HostGet", {kLink}},
                {"HostSaveFile", {dir_.File("QuillaxP2.html"), page}},
                {"HostLog", {"POST to <" + kFormUrl + ">, data: <op=download\ndlpass=***\nid=42>"}},
                {"WaitTime", {"5"}},
                {"RelocationMode", {"0"}},
                {"HostPost", {kFormUrl, "%simple%op=download\ndlpass=k7\nid=42"}},
                {"GetHeaders", {}},
                {"HostLog", {"Headers: " + kRedirect}},
                {"HostReply", {kFileReply}},
            }));
}

// The sign-in reply is saved to QuillaxP1.html before the failure is detected, so the dump exists
// even though the request stops there.
TEST_F(QuillaxRequest, DebugModeDumpsTheSignInReplyBeforeTestingIt) {
  TheHost().On("POST", kSignInUrl, "Login failed!");

  Run(kLink, 1);

  EXPECT_EQ(TheHost().calls,
            (std::vector<Call>{
                {"HostLog", {"POST to <" + kSignInUrl + ">, data: <email=u1\npassword=***>"}},
                {"HostPost", {kSignInUrl, kSignInData}},
                {"HostSaveFile", {dir_.File("QuillaxP1.html"), "Login failed!"}},
                {"HostReply", {kLoginMessage}},
            }));
}

// QuillaxL.txt holds two entries with no leading index line. Both pre-existing dumps hold "old"
// and must be gone after the runs.
TEST_F(QuillaxRequest, RemovesOldDumpsAndMovesToTheNextAccount) {
  fake::WriteFile(dir_.File("QuillaxL.txt"), "u1:p1secret\r\nid2:p2\r\n");
  for (const char* dump : {"QuillaxP1.html", "QuillaxP2.html"}) fake::WriteFile(dir_.File(dump), "old");
  TheHost().On("POST", kSignInUrl, "Login failed!");

  Run(kLink);
  // Both requests meet the failing sign-in, so each one ends with the login message.
  Run(kLink);

  for (const char* dump : {"QuillaxP1.html", "QuillaxP2.html"})
    EXPECT_FALSE(fake::Exists(dir_.File(dump))) << dump;
  // After the two failures the file gains a first line "2", and the entries below it are
  // unchanged.
  EXPECT_EQ(fake::ReadFile(dir_.File("QuillaxL.txt")), "2\r\nu1:p1secret\r\nid2:p2\r\n");
  // The calls checked hold only one sign-in, and it uses the second entry, id2:p2.
  EXPECT_EQ(TheHost().calls,
            (std::vector<Call>{{"HostPost", {kSignInUrl, "%simple%email=id2\npassword=p2"}},
                               {"HostReply", {kLoginMessage}}}));
}

}  // namespace

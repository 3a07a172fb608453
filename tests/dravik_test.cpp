// DravikP link requests, seen from the host through the real library: the
// file password cut from the link, sign-in, file page, file-password form and
// the premium button's link.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "service_texts.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;
using namespace texts;

// The first call of every request, logged whether or not debug mode is on; since the calls are
// cleared after Init, it opens each expected call list.
const std::string kBanner = "Plugin Dravik.ru Premium Plugin ver. 1.0";
// A link with no file password, so by default the file URL is the link unchanged.
const std::string kLink = "http://dravik.ru/f/abc";
// Built from the link's scheme and host: the HintKeepsSecureScheme and AtInPathSplitsTheLink cases
// show it switching to https or to another host.
const std::string kSignInUrl = "http://dravik.ru/log.php?type=in";
// The "%simple%" marker comes first, then one field per line, filled from the account
// "u1:p1secret" that SetUp writes, split at its first colon.
const std::string kSignInData = "%simple%login=u1\npassword=p1secret";
// "secret" before the @ is the file password; the plug-in cuts it out, so the page is fetched and
// posted at kLink.
const std::string kPasswordLink = "http://secret@dravik.ru/f/abc";

// The premium link is the href of the anchor wrapping the download_vip image.
const std::string kVipPage =
    "<html><a href=\"http://dl.dravik.ru/vip/abc.zip\"><img src=\"/i/download_vip.gif\"></a></html>";
// The reply is the button's link followed by "|3".
const std::string kVipReply = "http://dl.dravik.ru/vip/abc.zip|3";

// A search form, then the password form around the marker, then a button
// that the password form wins over.
const std::string kPasswordPage =
    "<form action=\"/search\"><input name=q value=\"\"></form>"
    "<FORM method=post action=\"\"><input type=hidden name=op value=unlock>" +
    kDravikAsked +
    " <input type=password name=password><input type=submit value=OK></FORM>" + kVipPage;

// The reply when a password form shows up but the link carries no file password; it keeps the
// link's scheme, as HintKeepsSecureScheme shows.
const std::string kHint =
    "%Dravik.ru: For download you need enter password! Like: http://mypassword@dravik.ru/f/abc";

// One request: what the host hands over and answers, and how it ends.
struct FlowCase {
  // The defaults describe a plain request that signs in and fetches nothing else; each case
  // overrides only the fields that differ.
  const char* name = "";
  std::string link = kLink;        // as the host hands it over
  std::string file_url = kLink;    // the link once a file password is cut out
  std::string sign_in_url = kSignInUrl;
  // An empty sign-in reply is not taken as an error, so the request goes on to the file page.
  std::string sign_in_reply = "";
  std::optional<std::string> file_page = std::nullopt;      // none: never fetched
  std::optional<std::string> password_post = std::nullopt;  // none: not posted
  // Registered as the POST answer at file_url in every case, even in those where the plug-in never
  // posts.
  std::string password_reply = "";
  std::optional<std::string> reply = std::nullopt;          // none: no reply at all
};

// Names a failing case by its name instead of dumping the whole struct.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

// Cases with no reply expect the request to end without any HostReply call.
const FlowCase kFlow[] = {
    // Sign-in reply.
    {.name = "SignInMissingPageWinsOverRejection",
     .sign_in_reply = "<h1>404 Not Found</h1>" + kDravikRejected,
     .reply = "%notfound%"},
    {.name = "SignInRejected",
     .sign_in_reply = "<p>" + kDravikRejected + "</p>",
     .reply = "%Premium login/password incorrect"},

    // File page, markers in falling priority, each page holding the later ones.
    {.name = "EmptyFilePage", .file_page = ""},
    {.name = "FilePageMissingWinsOverAll",
     .file_page = "404 Not Found" + kDravikNoFile + kDravikDeleted + kPasswordPage,
     .reply = "%notfound%"},
    {.name = "FileNotFoundWinsOverDeleted",
     .file_page = kDravikNoFile + kDravikDeleted + kPasswordPage,
     .reply = "%notfound%"},
    {.name = "FileDeletedWinsOverPasswordForm",
     .file_page = kDravikDeleted + kPasswordPage,
     .reply = "%deleted%"},
    {.name = "PasswordFormWithoutFilePasswordGivesHint", .file_page = kPasswordPage, .reply = kHint},
    {.name = "NothingBetweenSchemeAndAtIsNoFilePassword",
     .link = "http://@dravik.ru/f/abc",
     .file_page = kPasswordPage,
     .reply = kHint},
    {.name = "HintKeepsSecureScheme",
     .link = "https://dravik.ru/f/abc",
     .file_url = "https://dravik.ru/f/abc",
     .sign_in_url = "https://dravik.ru/log.php?type=in",
     .file_page = kPasswordPage,
     .reply = "%Dravik.ru: For download you need enter password! Like: "
              "https://mypassword@dravik.ru/f/abc"},

    // The premium button.
    {.name = "EmptySignInReplyIsNoError", .file_page = kVipPage, .reply = kVipReply},
    {.name = "LastHrefBeforeButtonAnyCaseUntouched",
     .file_page = "<a href=\"http://dravik.ru/\">home</a><A HREF=\" http://dl/a?x=1&amp;y=2 \">"
                  "<img src=download_vip.gif></A><a href=\"http://after/\">",
     .reply = " http://dl/a?x=1&amp;y=2 |3"},
    {.name = "NoButton", .file_page = "<a href=\"http://dl/abc.zip\">free download</a>"},
    {.name = "ButtonWithoutHref", .file_page = "<p>premium</p><img src=\"download_vip.gif\">"},
    {.name = "HrefWithoutClosingQuote", .file_page = "<a href=\"http://dl/abc.zip><img src=download_vip.gif>"},
    {.name = "AtInPathSplitsTheLink",
     .link = "http://dravik.ru/f/a@b.ru/c",
     .file_url = "http://b.ru/c",
     .sign_in_url = "http://b.ru/log.php?type=in",
     .file_page = kVipPage,
     .reply = kVipReply},

    // The file-password form.
    {.name = "FilePasswordAccepted",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret",
     .password_reply = kVipPage,
     .reply = kVipReply},
    {.name = "FilePasswordAcceptedOverSecureLink",
     .link = "https://pw@dravik.ru/f/abc",
     .file_url = "https://dravik.ru/f/abc",
     .sign_in_url = "https://dravik.ru/log.php?type=in",
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=pw",
     .password_reply = kVipPage,
     .reply = kVipReply},
    {.name = "FilePasswordWrongCapital",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret",
     .password_reply = kDravikWrongCapital + kVipPage,
     .reply = "%File password \"secret\" is wrong!"},
    {.name = "FilePasswordWrongSmall",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret",
     .password_reply = "<b>" + kDravikWrongSmall + "</b>",
     .reply = "%File password \"secret\" is wrong!"},
    {.name = "FilePasswordReplyMissingWinsOverWrong",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret",
     .password_reply = "404 Not Found" + kDravikWrongCapital,
     .reply = "%notfound%"},
    {.name = "FilePasswordReplyEmpty",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret"},
    {.name = "FilePasswordReplyWithoutButton",
     .link = kPasswordLink,
     .file_page = kPasswordPage,
     .password_post = "op=unlock\npassword=secret",
     .password_reply = "<p>Thank you</p>"},
};

// Each test gets a fresh host and a fresh folder holding one account, so every sign-in posts
// kSignInData.
class DravikRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    // Writes "u1:p1secret" plus CRLF with no counter line.
    fake::WriteAccount(dir_, "DravikP", "u1:p1secret");
  }

  // Loads the plug-in anew, inits it in dir_, clears the recorded calls, then asks for the link,
  // so host.calls holds only what the request itself did.
  void Run(const std::string& link, uint32_t debug = 0) { fake::LinkRequest("DravikP", dir_, link, debug); }

  // Serves as the plug-in folder: it holds the account file, the lock file and any debug dumps.
  fake::TempDir dir_;
};

class DravikFlow : public DravikRequest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(DravikFlow, MakesExactlyTheseHostCalls) {
  const FlowCase& c = GetParam();
  fake::Host& host = TheHost();
  // Sign-in always runs first, so its answer is registered in every case.
  host.On("POST", c.sign_in_url, c.sign_in_reply);
  // With no file page the GET is not registered; an unregistered GET would get an empty body
  // anyway.
  if (c.file_page) host.On("GET", c.file_url, *c.file_page);
  host.On("POST", c.file_url, c.password_reply);

  Run(c.link);

  // RelocationMode 0 comes before the sign-in post, and RelocationMode 1 only before the file-page
  // GET.
  std::vector<Call> expected = {
      {"HostLog", {kBanner}},
      {"RelocationMode", {"0"}},
      {"HostPost", {c.sign_in_url, kSignInData}},
  };
  if (c.file_page) {
    expected.push_back({"RelocationMode", {"1"}});
    expected.push_back({"HostGet", {c.file_url}});
  }
  // The form data is posted behind the same "%simple%" marker as the sign-in.
  if (c.password_post) expected.push_back({"HostPost", {c.file_url, "%simple%" + *c.password_post}});
  if (c.reply) expected.push_back({"HostReply", {*c.reply}});
  // Whole-list equality, so any extra, missing or reordered call fails the case.
  EXPECT_EQ(host.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DravikFlow, ::testing::ValuesIn(kFlow), CaseName);

// Which form answers the file password, and what it posts.
struct FormCase {
  const char* name;
  std::string file_page;
  std::string post;  // without the "%simple%" marker
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// Every case posts the file password "secret" taken from kPasswordLink; the marker decides which
// form is read, the later of two same-named fields wins, any field named with a password ending is
// filled, and a prefilled value follows the password, as in "secretold".
const FormCase kForms[] = {
    {"LastFormBeforeMarker", kPasswordPage, "op=unlock\npassword=secret"},
    {"NoFormBeforeMarkerReadsFirstForm",
     kDravikAsked + "<form action=/p><input name=password></form><form><input name=x value=1></form>",
     "password=secret"},
    {"FormsAfterMarkerAreNotRead",
     "<form><input name=k value=v>" + kDravikAsked +
         "<input name=password></form><form><input name=other value=1></form>",
     "k=v\npassword=secret"},
    {"LaterFieldOfSameNameWins",
     "<Form action=x><input name=id value=1>" + kDravikAsked +
         "<input name=id value=2><INPUT TYPE=password NAME=password></form>",
     "id=2\npassword=secret"},
    {"NameEndingInPasswordAlsoFilled", "<form><input name=FilePassword>" + kDravikAsked + "</form>",
     "Filepassword=secret"},
    {"PrefilledValueFollowsThePassword",
     "<form><input name=password value=old>" + kDravikAsked + "</form>", "password=secretold"},
    {"FormWithoutPasswordFieldPostsAsItIs",
     "<form><input name=a value=1>" + kDravikAsked + "<input name=b value=2></form>", "a=1\nb=2"},
};

class DravikPasswordForm : public DravikRequest, public ::testing::WithParamInterface<FormCase> {};

// Only HostPost and HostReply calls are compared, so logs and relocation modes do not matter here.
TEST_P(DravikPasswordForm, PostsTheFormToTheLinkItself) {
  // Both the GET and the POST go to kLink, because the file password is cut out of kPasswordLink
  // first.
  TheHost().On("GET", kLink, GetParam().file_page);
  TheHost().On("POST", kLink, kVipPage);

  Run(kPasswordLink);

  EXPECT_EQ(TheHost().CallsOf({"HostPost", "HostReply"}),
            (std::vector<Call>{{"HostPost", {kSignInUrl, kSignInData}},
                               {"HostPost", {kLink, "%simple%" + GetParam().post}},
                               {"HostReply", {kVipReply}}}));
}

INSTANTIATE_TEST_SUITE_P(Forms, DravikPasswordForm, ::testing::ValuesIn(kForms), CaseName);

// With debug flag 1 each POST is logged with the password shown as ***, before its RelocationMode
// call, and every reply, the empty sign-in reply included, is saved right after its transfer as
// DravikP1.html, DravikP2.html, DravikP3.html in turn.
TEST_F(DravikRequest, DebugModeLogsPostsMaskedAndDumpsEveryPage) {
  const std::string password_reply = "<p>unlocked</p>" + kVipPage;
  TheHost().On("GET", kLink, kPasswordPage);
  TheHost().On("POST", kLink, password_reply);

  Run(kPasswordLink, 1);

  EXPECT_EQ(TheHost().calls,
            (std::vector<Call>{
                {"HostLog", {kBanner}},
                {"HostLog", {"POST to <" + kSignInUrl + ">, data: <login=u1\npassword=***>"}},
                {"RelocationMode", {"0"}},
                {"HostPost", {kSignInUrl, kSignInData}},
                {"HostSaveFile", {dir_.File("DravikP1.html"), ""}},  // empty replies are dumped too
                {"RelocationMode", {"1"}},
                {"HostGet", {kLink}},
                {"HostSaveFile", {dir_.File("DravikP2.html"), kPasswordPage}},
                {"HostLog", {"POST to <" + kLink + ">, data: <op=unlock\npassword=***>"}},
                {"HostPost", {kLink, "%simple%op=unlock\npassword=secret"}},
                {"HostSaveFile", {dir_.File("DravikP3.html"), password_reply}},
                {"HostReply", {kVipReply}},
            }));
}

// The rejected sign-in reply is saved to DravikP1.html before the rejection is replied, and
// nothing follows it.
TEST_F(DravikRequest, DebugModeDumpsTheSignInReplyBeforeTestingIt) {
  const std::string rejected = "<p>" + kDravikRejected + "</p>";
  TheHost().On("POST", kSignInUrl, rejected);

  Run(kLink, 1);

  EXPECT_EQ(TheHost().calls,
            (std::vector<Call>{
                {"HostLog", {kBanner}},
                {"HostLog", {"POST to <" + kSignInUrl + ">, data: <login=u1\npassword=***>"}},
                {"RelocationMode", {"0"}},
                {"HostPost", {kSignInUrl, kSignInData}},
                {"HostSaveFile", {dir_.File("DravikP1.html"), rejected}},
                {"HostReply", {"%Premium login/password incorrect"}},
            }));
}

// Old dumps go even with debug off; the counter line records which account was used last.
TEST_F(DravikRequest, RemovesOldDumpsAndMovesToTheNextAccount) {
  // Two accounts with no counter line; the second password holds a colon of its own.
  fake::WriteFile(dir_.File("DravikL.txt"), "u1:p1secret\r\nu2:p2:x\r\n");
  for (const char* dump : {"DravikP1.html", "DravikP2.html", "DravikP3.html"})
    fake::WriteFile(dir_.File(dump), "old");
  // Sign-in is unanswered and so empty, which is no error, and the file page carries the button.
  TheHost().On("GET", kLink, kVipPage);

  // The first request writes counter 1 and signs in as u1; the second writes 2 and signs in as u2.
  Run(kLink);
  Run(kLink);

  for (const char* dump : {"DravikP1.html", "DravikP2.html", "DravikP3.html"})
    EXPECT_FALSE(fake::Exists(dir_.File(dump))) << dump;
  // Only the counter line "2" is added; the entries stay byte for byte as written.
  EXPECT_EQ(fake::ReadFile(dir_.File("DravikL.txt")), "2\r\nu1:p1secret\r\nu2:p2:x\r\n");
  // The second account's password keeps its own colon.
  EXPECT_EQ(TheHost().CallsOf({"HostPost"}),
            (std::vector<Call>{{"HostPost", {kSignInUrl, "%simple%login=u2\npassword=p2:x"}}}));
}

}  // namespace

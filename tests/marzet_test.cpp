// MarzetP: the file page, the optional high-speed form, the GOLD form and
// its reply, seen from the host through the real library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::Form;
using fake::Found;
using fake::ReplyCall;
using fake::TheHost;

const std::string kBanner = "Plugin Marzet.com Premium ver. 1.3";
const std::string kLink = "http://marzet.com/files/987/report.pdf";
const std::string kGoldUrl = "http://marzet.com/gold/check.php";
const std::string kEntry = " \tG0LD-31337  ";  // sent without its blanks and tabs
const std::string kDirect = "http://s3.marzet.com/d/987/report.pdf";

// The action is relative and the password value is empty. The plug-in resolves "/gold/check.php"
// against the site root to reach kGoldUrl, and it fills the password field with the trimmed entry.
// The submit input has no name, so it adds nothing to the post data.
const std::string kGoldForm =
    "<form method=\"POST\" action=\"/gold/check.php\">"
    "<input type=\"hidden\" name=\"op\" value=\"gold\">"
    "<input type=\"password\" name=\"pass\" value=\"\">"
    "<input type=\"submit\" value=\"Download\"></form>";
// Each named field of the form becomes one "name=value" line, in form order, and lines are joined
// by a newline. Unlike the high-speed post, this one carries no "%simple%" prefix.
const std::string kGoldData = "op=gold\npass=G0LD-31337";
// Names an action of its own, which is not where it goes.
const std::string kSpeedForm =
    "<form method=\"post\" action=\"/free.php\">"
    "<input type=\"hidden\" name=\"op\" value=\"download1\">"
    "<input type=\"hidden\" name=\"id\" value=\"987\">"
    "<input type=\"submit\" id=\"very_hihg_speed\" value=\"High speed\"></form>";
// Only the two hidden fields are posted, because the button has no name. The data goes to kLink,
// not to the form's action.
const std::string kSpeedData = "op=download1\nid=987";

const std::string kGoldPage = "<html><body>" + kGoldForm + "</body></html>";
// The GOLD form on the file page is not the one used once the high-speed
// form is there: that one comes with its reply.
const std::string kSpeedPage = "<html><body>" + kSpeedForm + kGoldForm + "</body></html>";
// The ad link comes before the "btnround" button, so it is passed over. The address handed back is
// the one after the button, kDirect.
const std::string kLinkReply =
    "<div><a href=\"http://ads.marzet.com/p\">ad</a>"
    "<a class=\"btnround\" href=\"" + kDirect + "\">Download</a></div>";

const Call kBannerCall{"HostLog", {kBanner}};
const Call kGetCall{"HostGet", {kLink}};
// The high-speed post goes back to the file link itself, with "%simple%" in front of its data.
const Call kSpeedPostCall{"HostPost", {kLink, "%simple%" + kSpeedData}};
const Call kGoldPostCall{"HostPost", {kGoldUrl, kGoldData}};

class MarzetTest : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }

  // One request; the calls of the request only, random digit masked.
  std::vector<Call> Request(bool debug) {
    // The entry is written with blanks and a tab around it, so every expected gold post, which
    // carries "pass=G0LD-31337", also checks that the entry is trimmed before use.
    fake::WriteAccount(dir_, "MarzetP", kEntry);
    // A debug value of 1 adds the page dumps and POST logs that the debug tests below expect; with
    // 0 neither appears.
    std::vector<Call> calls = fake::LinkRequest("MarzetP", dir_, kLink, debug ? 1 : 0);
    // After masking, the random digit in the reply shows as "#", which is why the expected replies
    // end in "|#".
    fake::MaskDigits(calls);
    return calls;
  }

  // A folder made for each test receives the account file and, in debug mode, the MarzetP*.html
  // dumps that are checked by path through dir_.File.
  fake::TempDir dir_;
};

using fake::Verdict;

// ---------------------------------------------------------------------------
// The file page: 404, then "ile not found" (either first letter); else the
// high-speed form or the GOLD form.

const Verdict kFilePageVerdicts[] = {
    {"NotFoundBeforeAll", "<h1>404 Not Found</h1> File not found" + kSpeedForm + kGoldForm, "%notfound%"},
    {"FileNotFoundCapital", "<b>File not found</b>" + kSpeedForm + kGoldForm, "%notfound%"},
    {"FileNotFoundSmall", "<b>The file not found</b>" + kGoldForm, "%notfound%"},
    {"MarkersKeepTheirCase", "404 NOT FOUND, FILE NOT FOUND", std::nullopt},
    {"NoForm", "<html><body>Maintenance</body></html>", std::nullopt},
    {"EmptyPage", "", std::nullopt},
};

class MarzetFilePage : public MarzetTest, public ::testing::WithParamInterface<Verdict> {};

// The POST routes are in place so that a page that should stop the plug-in cannot quietly go on.
// For example, "NotFoundBeforeAll" holds both forms, yet the expected calls are only the banner,
// the GET and the not-found reply.
TEST_P(MarzetFilePage, FirstMarkerDecides) {
  TheHost().On("GET", kLink, GetParam().page);
  TheHost().On("POST", kLink, kGoldPage);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  // For the std::nullopt verdicts, the expected calls end after the GET with no reply call.
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kGetCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Marzet, MarzetFilePage, ::testing::ValuesIn(kFilePageVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The reply to the high-speed form: 404, then "file not found" with a small
// f only; else its GOLD form, whatever the file page held.

const Verdict kSpeedReplyVerdicts[] = {
    {"NotFound", "404 Not Found file not found" + kGoldForm, "%notfound%"},
    {"FileNotFoundSmall", "<b>file not found</b>" + kGoldForm, "%notfound%"},
    {"FileNotFoundCapitalIsNoMarker", "<b>File not found</b>", std::nullopt},
    {"NoGoldForm", "<html>Please wait</html>", std::nullopt},
    {"EmptyReply", "", std::nullopt},
};

class MarzetSpeedReply : public MarzetTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(MarzetSpeedReply, FirstMarkerDecides) {
  // The file page holds both forms. The high-speed one wins, so the GOLD post that follows uses
  // the form from this reply. For example, "NoGoldForm" stops right after the high-speed post,
  // even though the file page had a GOLD form.
  TheHost().On("GET", kLink, kSpeedPage);
  // Only this reply decides the outcome. A capital "File not found" here is not a marker, whereas
  // it is one on the file page.
  TheHost().On("POST", kLink, GetParam().page);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kGetCall, kSpeedPostCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Marzet, MarzetSpeedReply, ::testing::ValuesIn(kSpeedReplyVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The reply to the GOLD form: 404, premium page, expired, limit, button.
// Each page also holds every later marker.

const Verdict kGoldReplyVerdicts[] = {
    {"NotFoundBeforeAll",
     "404 Not Found <a href=\"/tmpl/premium.php\">x</a> password expired Reached download limit" +
         kLinkReply,
     "%notfound%"},
    {"PremiumPageAnywhere",
     "<a href=\"http://marzet.com/tmpl/premium.php?x=1\">buy</a> password expired "
     "Reached download limit" + kLinkReply,
     "%Error code for GOLD access"},
    {"Expired", "Your password expired. Reached download limit" + kLinkReply,
     "%Code for GOLD access is expired"},
    {"LimitCapital", "Reached download limit" + kLinkReply, "%Reached download limit for this password"},
    {"LimitSmall", "You have reached download limit" + kLinkReply,
     "%Reached download limit for this password"},
    // Without an address after the button there is nothing to hand over.
    {"AddressOnlyBeforeButton", "<a href=\"http://s3.marzet.com/x\" class=\"btnround\">Go</a>", std::nullopt},
    {"AddressNeverClosed", "<a class=\"btnround\" href=http://s3.marzet.com/x", std::nullopt},
    {"ButtonMarkerKeepsCase", "<a class=\"BtnRound\" href=\"http://s3.marzet.com/x\">", std::nullopt},
    {"NoMarker", "<html>Thank you</html>", std::nullopt},
    {"EmptyReply", "", std::nullopt},
};

class MarzetGoldReply : public MarzetTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(MarzetGoldReply, FirstMarkerDecides) {
  // The file page has no high-speed form, so the GOLD post goes straight to kGoldUrl, and its
  // reply is checked marker by marker in the order of the section comment.
  TheHost().On("GET", kLink, kGoldPage);
  TheHost().On("POST", kGoldUrl, GetParam().page);
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kGetCall, kGoldPostCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Marzet, MarzetGoldReply, ::testing::ValuesIn(kGoldReplyVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The link: the first "http:" (small letters) at or after the button, up to
// the first quote, apostrophe, blank or ">".

const Found kFound[] = {
    {"ClosedByQuoteEarlierAddressIgnored", kLinkReply, kDirect},
    {"ClosedByApostrophe", "<a class=\"btnround\" href='http://s4.marzet.com/f.pdf'>",
     "http://s4.marzet.com/f.pdf"},
    {"ClosedByGreaterThan", "<a class=\"btnround\" href=http://s5.marzet.com/f.pdf>Go</a>",
     "http://s5.marzet.com/f.pdf"},
    {"ClosedByBlank", "<span class=\"btnround\">Go to http://s6.marzet.com/f.pdf now</span>",
     "http://s6.marzet.com/f.pdf"},
    {"CapitalSchemeSkipped",
     "<a class=\"btnround\" href=\"HTTP://s7.marzet.com/a\" data-m=\"http://s8.marzet.com/b\">",
     "http://s8.marzet.com/b"},
};

class MarzetLink : public MarzetTest, public ::testing::WithParamInterface<Found> {};

TEST_P(MarzetLink, RepliesLinkAndDigit) {
  TheHost().On("GET", kLink, kGoldPage);
  TheHost().On("POST", kGoldUrl, GetParam().reply);
  const std::vector<Call> expected = {kBannerCall, kGetCall, kGoldPostCall,
                                      ReplyCall(GetParam().link + "|#")};
  EXPECT_EQ(Request(false), expected);
}

INSTANTIATE_TEST_SUITE_P(Marzet, MarzetLink, ::testing::ValuesIn(kFound), CaseName);

// ---------------------------------------------------------------------------
// The GOLD form on the file page: its target and its post data.

const Form kForms[] = {
    {"NoActionGoesToSiteRoot", "<form method=post><input name=\"pass\"></form>", "http://marzet.com",
     "pass=G0LD-31337"},
    {"FullActionKept", "<form action='https://gold.marzet.com/check'><input name=\"pass\"></form>",
     "https://gold.marzet.com/check", "pass=G0LD-31337"},
    {"NumberGoesBeforeOldValue", "<form action=/g><input name=\"pass\" value=\"x\"></form>",
     "http://marzet.com/g", "pass=G0LD-31337x"},
    {"FormInFrontOfTheFieldOnly",
     "<form action=/search><input name=q></form><form action=/g><input name=\"pass\"></form>",
     "http://marzet.com/g", "pass=G0LD-31337"},
};

class MarzetForm : public MarzetTest, public ::testing::WithParamInterface<Form> {};

TEST_P(MarzetForm, PostsTheFilledFormWithoutSimple) {
  // Each case's page is the file page itself. With no high-speed form on it, its only form is
  // posted, and the route is keyed on the URL the plug-in should resolve.
  TheHost().On("GET", kLink, GetParam().page);
  TheHost().On("POST", GetParam().url, kLinkReply);
  const std::vector<Call> expected = {kBannerCall, kGetCall,
                                      {"HostPost", {GetParam().url, GetParam().data}},
                                      ReplyCall(kDirect + "|#")};
  EXPECT_EQ(Request(false), expected);
}

INSTANTIATE_TEST_SUITE_P(Marzet, MarzetForm, ::testing::ValuesIn(kForms), CaseName);

// ---------------------------------------------------------------------------

TEST_F(MarzetTest, HighSpeedPathInDebugMode) {
  // The reply to the high-speed post holds its own GOLD form after some text, and that form is the
  // one posted.
  const std::string gold_page = "<p>Enter your code</p>" + kGoldForm;
  TheHost().On("GET", kLink, kSpeedPage);
  TheHost().On("POST", kLink, gold_page);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  // In debug mode, each page is saved before the plug-in acts on it, and each POST is logged just
  // before it is sent. The GOLD log shows the password as "***", while the high-speed data is
  // logged in full.
  const std::vector<Call> expected = {
      kBannerCall,
      kGetCall,
      {"HostSaveFile", {dir_.File("MarzetP1.html"), kSpeedPage}},
      {"HostLog", {"POST to <" + kLink + ">, data: <" + kSpeedData + ">"}},
      kSpeedPostCall,
      {"HostSaveFile", {dir_.File("MarzetP2.html"), gold_page}},
      {"HostLog", {"POST to <" + kGoldUrl + ">, data: <op=gold\npass=***>"}},
      kGoldPostCall,
      {"HostSaveFile", {dir_.File("MarzetP3.html"), kLinkReply}},
      ReplyCall(kDirect + "|#"),
  };
  EXPECT_EQ(Request(true), expected);
}

TEST_F(MarzetTest, DirectPathInDebugModeDumpsOneAndThree) {
  TheHost().On("GET", kLink, kGoldPage);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  // The dumps are numbered by stage, not by count. Without a high-speed step there is no
  // MarzetP2.html, so the reply is still saved as MarzetP3.html.
  const std::vector<Call> expected = {
      kBannerCall,
      kGetCall,
      {"HostSaveFile", {dir_.File("MarzetP1.html"), kGoldPage}},
      {"HostLog", {"POST to <" + kGoldUrl + ">, data: <op=gold\npass=***>"}},
      kGoldPostCall,
      {"HostSaveFile", {dir_.File("MarzetP3.html"), kLinkReply}},
      ReplyCall(kDirect + "|#"),
  };
  EXPECT_EQ(Request(true), expected);
}

TEST_F(MarzetTest, HighSpeedPathWithoutDebugMode) {
  TheHost().On("GET", kLink, kSpeedPage);
  TheHost().On("POST", kLink, kGoldPage);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  // Without debug mode, the same two posts are made in the same order, with no dumps and no logs
  // between them.
  const std::vector<Call> expected = {kBannerCall, kGetCall, kSpeedPostCall, kGoldPostCall,
                                      ReplyCall(kDirect + "|#")};
  EXPECT_EQ(Request(false), expected);
}

}  // namespace

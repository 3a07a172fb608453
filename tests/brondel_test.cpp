// BrondelP: the language cookie, the file page, the GOLD form and its reply,
// seen from the host through the real library; and the UTF-8 rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cyrillic.h"
#include "fake_host.h"
#include "plugin_suite.h"
#include "service_texts.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::Form;
using fake::Found;
using fake::ReplyCall;
using fake::TheHost;
using namespace texts;

const std::string kBanner = "Plugin Brondel.ru Premium ver. 1.6";
const std::string kLink = "http://brondel.ru/f/abc123";
const std::string kGoldUrl = "http://brondel.ru/gold.php";
const std::string kEntry = " \tG0LD-7781 \t";  // sent without its blanks and tabs
const std::string kGold = "G0LD-7781";
const std::string kDirect = "http://dl7.brondel.ru/get/abc123/report.zip";

const std::string kGoldForm =
    "<FORM method=\"post\" action=\"/gold.php\">"
    "<input type=\"hidden\" name=\"uid\" value=\"abc123\">"
    "<input type=\"text\" name=\"pass\" value=\"\">"
    "<input type=\"submit\" value=\"Go\"></FORM>";
// A search form comes first: only the form in front of the uid field counts.
const std::string kFilePage =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
    "</head><body><form action=\"/search\"><input name=\"q\" value=\"\"></form>" +
    kGoldForm + "</body></html>";
const std::string kGoldData = "uid=abc123\npass=G0LD-7781\nfix=1";
const std::string kLinkReply =
    "<p><a href=\"http://ads.brondel.ru/x\">ad</a> <a href=\"" + kDirect + "\">" + kBrondelLinkCapital +
    "</a> <a href=\"http://brondel.ru/help\">help</a></p>";

const Call kBannerCall{"HostLog", {kBanner}};
const Call kCookieCall{"SetCookie", {"lang=ru", "1"}};
const Call kGetCall{"HostGet", {kLink}};
Call PostCall(const std::string& url, const std::string& data) {
  return {"HostPost", {url, "%simple%" + data}};
}

class BrondelTest : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }

  // One request, with the account file holding `entry`; the calls of the
  // request only (PlgInit's are dropped), random digit masked.
  std::vector<Call> Request(bool debug, const std::string& entry = kEntry) {
    fake::WriteAccount(dir_, "BrondelP", entry);
    std::vector<Call> calls = fake::LinkRequest("BrondelP", dir_, kLink, debug ? 1 : 0);
    fake::MaskDigits(calls);
    return calls;
  }

  fake::TempDir dir_;
};

// ---------------------------------------------------------------------------
// The file page: the first marker found decides, in the order 404, deleted,
// abuse, not found, form. Each page also holds every later marker.

using fake::Verdict;

const Verdict kFilePageVerdicts[] = {
    {"NotFoundBeforeAll",
     "<h1>404 Not Found</h1> has been deleted File delited for abuse " + kBrondelNoFile + kGoldForm, "%notfound%"},
    {"DeletedIsNotFound", "This file has been deleted. File delited for abuse " + kBrondelNoFile + kGoldForm,
     "%notfound%"},
    {"AbuseIsDeleted", "File delited for abuse " + kBrondelNoFile + kGoldForm, "%deleted%"},
    {"RussianNotFound", "<b>" + kBrondelNoFile + "</b>" + kGoldForm, "%notfound%"},
    {"RussianNotFoundInDeclaredUtf8", "<meta charset=utf-8><b>" + kBrondelNoFileUtf8 + "</b>" + kGoldForm,
     "%notfound%"},
    {"MarkersKeepTheirCase", "<h1>404 not found</h1> Has Been Deleted file delited for abuse", std::nullopt},
    {"UndeclaredUtf8IsNotRewritten", "<b>" + kBrondelNoFileUtf8 + "</b>", std::nullopt},
    {"NoFormNoMarker", "<html><body>Maintenance</body></html>", std::nullopt},
    {"EmptyPage", "", std::nullopt},
};

class BrondelFilePage : public BrondelTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(BrondelFilePage, FirstMarkerDecides) {
  TheHost().On("GET", kLink, GetParam().page);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kCookieCall, kGetCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Brondel, BrondelFilePage, ::testing::ValuesIn(kFilePageVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The reply to the GOLD post, in the order 404, no such password, limit,
// link anchor. Each page also holds every later marker.

const Verdict kReplyVerdicts[] = {
    {"NotFoundBeforeAll",
     "404 Not Found " + kBrondelNoGold + " " + kBrondelLimitCapital + " " + kLinkReply, "%notfound%"},
    {"NoSuchPassword", kBrondelNoGold + " " + kBrondelLimitCapital + " " + kLinkReply,
     "%Error code for GOLD access"},
    {"LimitWithCapital", kBrondelLimitCapital + " " + kLinkReply, "%Password limit exhaust"},
    {"LimitWithSmallLetter", kBrondelLimitSmall + " " + kLinkReply, "%Password limit exhaust"},
    // Any declaration that ends in "=utf-8" has the reply rewritten.
    {"RewrittenOnShortDeclaration", "<meta content=\"text/html; encoding=utf-8\">" + kBrondelNoGoldUtf8,
     "%Error code for GOLD access"},
    {"UndeclaredUtf8IsNotRewritten", kBrondelNoGoldUtf8, std::nullopt},
    // No address in front of the anchor: nothing to hand over.
    {"AnchorWithoutAddress", "<a href='/get/abc123'>" + kBrondelLinkCapital + "</a>", std::nullopt},
    {"AddressOnlyAfterAnchor", "<a>" + kBrondelLinkCapital + "</a> http://dl1.brondel.ru/x\"", std::nullopt},
    {"AnchorNotClosed", "<a href=\"" + kDirect + "\">" + kBrondelLinkCapital + "</b>", std::nullopt},
    {"NoMarker", "<html>Thank you</html>", std::nullopt},
    {"EmptyReply", "", std::nullopt},
};

class BrondelReply : public BrondelTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(BrondelReply, FirstMarkerDecides) {
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kGoldUrl, GetParam().page);
  const std::vector<Call> before = {kBannerCall, kCookieCall, kGetCall, PostCall(kGoldUrl, kGoldData)};
  EXPECT_EQ(Request(false), fake::EndingWith(before, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Brondel, BrondelReply, ::testing::ValuesIn(kReplyVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The link: from the last "http:" (any case) in front of the anchor up to
// the first quote, apostrophe, blank or ">".

const Found kFound[] = {
    {"ClosedByQuoteLastAddressWins", kLinkReply, kDirect},
    {"ClosedByApostrophe", "<a href='HTTP://dl2.brondel.ru/f.rar'>" + kBrondelLinkSmall + "</a>",
     "HTTP://dl2.brondel.ru/f.rar"},
    {"ClosedByGreaterThan", "<a href=http://dl3.brondel.ru/f.rar>" + kBrondelLinkCapital + "</a>",
     "http://dl3.brondel.ru/f.rar"},
    {"ClosedByBlank", "Get it: http://dl4.brondel.ru/f.rar or <a>" + kBrondelLinkCapital + "</a>",
     "http://dl4.brondel.ru/f.rar"},
    {"DeclaredUtf8Reply",
     "<meta charset=utf-8><a href=\"http://dl5.brondel.ru/f.rar\">" + kBrondelLinkUtf8 + "</a>",
     "http://dl5.brondel.ru/f.rar"},
};

class BrondelLink : public BrondelTest, public ::testing::WithParamInterface<Found> {};

TEST_P(BrondelLink, RepliesLinkAndDigit) {
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kGoldUrl, GetParam().reply);
  const std::vector<Call> expected = {kBannerCall, kCookieCall, kGetCall,
                                      PostCall(kGoldUrl, kGoldData),
                                      ReplyCall(GetParam().link + "|#")};
  EXPECT_EQ(Request(false), expected);
}

INSTANTIATE_TEST_SUITE_P(Brondel, BrondelLink, ::testing::ValuesIn(kFound), CaseName);

// ---------------------------------------------------------------------------
// The GOLD form: its target and its post data. A case's page is the body of
// the file page; its data is what follows "%simple%".

const std::string kUid = "<input type=hidden name=\"uid\" value=\"7\">";

const Form kForms[] = {
    {"NoActionGoesToSiteRoot", "<form method=post><input name=\"pass\">" + kUid + "</form>",
     "http://brondel.ru", "pass=G0LD-7781\nuid=7\nfix=1"},
    {"FullActionKept", "<form action='https://vip.brondel.com/dl?x=1'><input name=pass>" + kUid + "</form>",
     "https://vip.brondel.com/dl?x=1", "pass=G0LD-7781\nuid=7\nfix=1"},
    {"NumberGoesBeforeOldValue", "<form action=/g><input name=pass value=old>" + kUid + "</form>",
     "http://brondel.ru/g", "pass=G0LD-7781old\nuid=7\nfix=1"},
    // The replacement writes the name in small letters.
    {"EveryPassFieldAnyCase",
     "<form action=/g><input name=xpass value=><input name=PASS>" + kUid + "</form>",
     "http://brondel.ru/g", "xpass=G0LD-7781\npass=G0LD-7781\nuid=7\nfix=1"},
    {"FixAlwaysLast", "<form action=/g><input name=fix value=0><input name=pass>" + kUid + "</form>",
     "http://brondel.ru/g", "fix=0\npass=G0LD-7781\nuid=7\nfix=1"},
    // No form in front of the field: the first form of the page is read.
    {"NoFormBeforeField", kUid + "<form action=/late><input name=pass></form>",
     "http://brondel.ru/late", "pass=G0LD-7781\nfix=1"},
};

class BrondelForm : public BrondelTest, public ::testing::WithParamInterface<Form> {};

TEST_P(BrondelForm, PostsTheFilledForm) {
  TheHost().On("GET", kLink, "<html>" + GetParam().page + "</html>");
  TheHost().On("POST", GetParam().url, kLinkReply);
  const std::vector<Call> expected = {kBannerCall, kCookieCall, kGetCall,
                                      PostCall(GetParam().url, GetParam().data),
                                      ReplyCall(kDirect + "|#")};
  EXPECT_EQ(Request(false), expected);
}

INSTANTIATE_TEST_SUITE_P(Brondel, BrondelForm, ::testing::ValuesIn(kForms), CaseName);

// ---------------------------------------------------------------------------

TEST_F(BrondelTest, DebugModeDumpsBothPagesAndLogsThePostMasked) {
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  const std::vector<Call> expected = {
      kBannerCall,
      kCookieCall,
      kGetCall,
      {"HostSaveFile", {dir_.File("BrondelP1.html"), kFilePage}},
      {"HostLog", {"POST to <" + kGoldUrl + ">, data: <uid=abc123\npass=***\nfix=1>"}},
      PostCall(kGoldUrl, kGoldData),
      {"HostSaveFile", {dir_.File("BrondelP2.html"), kLinkReply}},
      ReplyCall(kDirect + "|#"),
  };
  EXPECT_EQ(Request(true), expected);
}

TEST_F(BrondelTest, DebugModeDumpsTheUtf8PagesAsReceived) {
  const std::string page = "<meta charset=utf-8>" + kBrondelNoFileUtf8;
  TheHost().On("GET", kLink, page);
  const std::vector<Call> expected = {kBannerCall, kCookieCall, kGetCall,
                                      {"HostSaveFile", {dir_.File("BrondelP1.html"), page}},
                                      ReplyCall("%notfound%")};
  EXPECT_EQ(Request(true), expected);
}

TEST_F(BrondelTest, DebugModeDumpsAnEmptyPageAndEnds) {
  const std::vector<Call> expected = {kBannerCall, kCookieCall, kGetCall,
                                      {"HostSaveFile", {dir_.File("BrondelP1.html"), ""}}};
  EXPECT_EQ(Request(true), expected);
}

TEST_F(BrondelTest, HostWithoutSetCookieStillResolves) {
  TheHost().null_services = {"SetCookie"};
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kGoldUrl, kLinkReply);
  const std::vector<Call> expected = {kBannerCall, kGetCall, PostCall(kGoldUrl, kGoldData),
                                      ReplyCall(kDirect + "|#")};
  EXPECT_EQ(Request(false), expected);
}

TEST_F(BrondelTest, MissingAccountFileSendsNoCookie) {
  fake::LinkRequest("BrondelP", dir_, kLink);
  const std::string message =
      "File \"" + dir_.File("BrondelL.txt") +
      "\" not found!\n\nEnter your GOLD number into\nPlugins -> BrondelP.plg -> Plugin Options\n\n"
      "Or delete BrondelP.plg from your Plugins folder if you not have GOLD numbers";
  const std::vector<Call> expected = {kBannerCall, {"ShowMsg", {message, "0"}}, ReplyCall("%" + message)};
  EXPECT_EQ(TheHost().calls, expected);
}

// ---------------------------------------------------------------------------
// The UTF-8 rewrite, byte by byte.

struct Rewrite {
  const char* name;
  std::string in, out;
};

const Rewrite kRewrites[] = {
    {"Empty", "", ""},
    {"AsciiUnchanged", "<a href='x'>Hello, world!</a>\r\n", "<a href='x'>Hello, world!</a>\r\n"},
    // "файл" in UTF-8 becomes "файл" in windows-1251
    {"WordFile", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "\xF4\xE0\xE9\xEB"},
    // "А", "п", "р", "я": the ends of the two ranges
    {"RangeEnds", "\xD0\x90\xD0\xBF\xD1\x80\xD1\x8F", "\xC0\xEF\xF0\xFF"},
    // "Ёж ёж": the two forms of Yo have their own codes
    {"Yo", "\xD0\x81\xD0\xB6 \xD1\x91\xD0\xB6", "\xA8\xE6 \xB8\xE6"},
    // Ukrainian "І" (D0 86) and "і" (D1 96) follow the arithmetic, modulo 256
    {"OtherLettersByArithmetic", "\xD0\x86\xD1\x96", std::string("\xB6\x06", 2)},
    {"LeadAtEndPairsWithZeroD0", "ab\xD0", "ab\x30"},
    {"LeadAtEndPairsWithZeroD1", "ab\xD1", "ab\x70"},
    {"ZeroByteCopied", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"LeadTakesZeroAsSecond", std::string("\xD0\0x", 3), "0x"},
    {"LeadTakesLeadAsSecond", "\xD0\xD0\x90", std::string("\x00\x90", 2)},
    // "€": three-byte forms pass through byte for byte
    {"ThreeByteFormsPass", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    // windows-1251 "Ра" is not UTF-8: its "Р" is taken as a lead byte
    {"Cp1251TextIsMangled", "\xD0\xE0", "\x10"},
};

class CyrillicRewrite : public ::testing::TestWithParam<Rewrite> {};

TEST_P(CyrillicRewrite, Bytes) {
  EXPECT_EQ(brondel::CyrillicUtf8ToCp1251(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Brondel, CyrillicRewrite, ::testing::ValuesIn(kRewrites), CaseName);

}  // namespace

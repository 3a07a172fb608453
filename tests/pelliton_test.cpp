// PellitonP: the file page, the sign-in form on it and the choice among the
// download servers of its reply, seen from the host through the real
// library; and the server choice on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "servers.h"
#include "service_texts.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::Form;
using fake::ReplyCall;
using fake::TheHost;
using namespace texts;

const std::string kBanner = "Plugin PellitonP ver 1.0";
const std::string kLink = "http://pelliton.ru/get/abc123";
// Blanks and a second colon stay: login " john ", password " s3cr:et ".
const std::string kEntry = " john : s3cr:et ";

const std::string kSignInForm =
    "<FORM action=\"/login.php?get=abc123\" method=\"post\">"
    "<input type=\"text\" name=\"username\" value=\"\">"
    "<input type=\"password\" name=\"password\" value=\"\">"
    "<input type=\"hidden\" name=\"filename\" value=\"file.rar\">"
    "<input type=\"submit\" value=\"Enter\"></FORM>";
// A search form comes first: only the form in front of the marker counts.
const std::string kFilePage =
    "<html><body><form action=\"/search.php\"><input name=\"q\"></form>" + kSignInForm + "</body></html>";
const std::string kSignInUrl = "http://pelliton.ru/login.php?get=abc123";
// Every "name=" takes the login, "filename=" included.
const std::string kSignInData = "username= john \npassword= s3cr:et \nfilename= john file.rar";

std::string Url(int n) { return "http://dl" + std::to_string(n) + ".pelliton.ru/get/abc123/file.rar"; }
// One row of the server table, as the service writes it.
std::string Server(int n, const std::string& load) {
  return "<tr><td><a href=\"" + Url(n) + "\">Server " + std::to_string(n) + "</a></td><td><red>" + load +
         "%</red></td></tr>";
}
std::string Found(int n, const std::string& load) {
  return "Found " + std::to_string(n) + " link <" + Url(n) + "> (" + load + "% load)";
}

const std::string kServerReply =
    "<table>" + Server(1, "40") + Server(2, "25") + Server(3, "25") + "</table>";

const Call kBannerCall{"HostLog", {kBanner}};
const Call kGetCall{"HostGet", {kLink}};
const Call kPostCall{"HostPost", {kSignInUrl, kSignInData}};

class PellitonTest : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }

  // One request; the calls of the request only.
  std::vector<Call> Request(bool debug) {
    fake::WriteAccount(dir_, "PellitonP", kEntry);
    return fake::LinkRequest("PellitonP", dir_, kLink, debug ? 1 : 0);
  }

  fake::TempDir dir_;
};

using fake::Verdict;

// ---------------------------------------------------------------------------
// The file page: 404, then the windows-1251 not-found text, then the form.

const Verdict kFilePageVerdicts[] = {
    {"NotFoundBeforeAll", "<h1>404 Not Found</h1>" + kPellitonNoFileSmall + kSignInForm, "%notfound%"},
    {"NoSuchFile", "<p>" + kPellitonNoFileSmall + "</p>" + kSignInForm, "%notfound%"},
    {"NoSuchFileWithCapital", "<p>" + kPellitonNoFileCapital + "</p>", "%notfound%"},
    {"NoSuchFileInKoi8IsNoMarker", "<p>" + kPellitonNoFileKoi8 + "</p>", std::nullopt},
    {"NoSignInForm", "<html><form action=/login.php><input name=name></form></html>", std::nullopt},
    {"EmptyPage", "", std::nullopt},
};

class PellitonFilePage : public PellitonTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(PellitonFilePage, FirstMarkerDecides) {
  TheHost().On("GET", kLink, GetParam().page);
  TheHost().On("POST", kSignInUrl, kServerReply);
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kGetCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Pelliton, PellitonFilePage, ::testing::ValuesIn(kFilePageVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The reply to the sign-in form: 404, the KOI8-R refusal, else the least
// loaded server.

const Verdict kReplyVerdicts[] = {
    {"NotFoundBeforeAll", "404 Not Found " + kPellitonRefusedKoi8 + kServerReply, "%notfound%"},
    {"RefusedInKoi8", "<p>" + kPellitonRefusedKoi8 + "</p>" + kServerReply, "%Invalid login or password"},
    {"RefusalInCp1251IsNoMarker", "<p>" + kPellitonRefusedCp1251 + "</p>" + kServerReply, Url(2) + "|5"},
    {"LeastLoadedServer", kServerReply, Url(2) + "|5"},
    // No server to offer: nothing to hand over.
    {"NoServer", "<html>Welcome back</html>", std::nullopt},
    {"OnlyFullServers", Server(1, "999") + Server(2, "1500"), std::nullopt},
    {"EmptyReply", "", std::nullopt},
};

class PellitonReply : public PellitonTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(PellitonReply, FirstMarkerDecides) {
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kSignInUrl, GetParam().page);
  EXPECT_EQ(Request(false), fake::EndingWith({kBannerCall, kGetCall, kPostCall}, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(Pelliton, PellitonReply, ::testing::ValuesIn(kReplyVerdicts), CaseName);

// ---------------------------------------------------------------------------
// The sign-in form: its target and post data (never with "%simple%").

const Form kForms[] = {
    {"RelativeActionBehindSiteRoot", kFilePage, kSignInUrl, kSignInData},
    {"FullActionPostedAsIs",
     "<form action=\"https://secure.pelliton.ru/login.php?get=1\"><input name=\"username\"></form>",
     "https://secure.pelliton.ru/login.php?get=1", "username= john "},
    // The credentials go in front of a value; the replacement writes the
    // field name in small letters.
    {"CredentialsBeforeOldValues",
     "<form action=\"/login.php?get=1\"><input name=\"name\" value=\"x\"><input name=\"Password\" value=\"y\"></form>",
     "http://pelliton.ru/login.php?get=1", "name= john x\npassword= s3cr:et y"},
    {"NoFormBeforeMarker",
     "<a href=\"/login.php?get=1\">Sign in</a><form action=\"/enter.php\"><input name=\"name\"></form>",
     "http://pelliton.ru/enter.php", "name= john "},
};

class PellitonForm : public PellitonTest, public ::testing::WithParamInterface<Form> {};

TEST_P(PellitonForm, PostsTheFilledForm) {
  TheHost().On("GET", kLink, GetParam().page);
  TheHost().On("POST", GetParam().url, kServerReply);
  const std::vector<Call> expected = {kBannerCall, kGetCall,
                                      {"HostPost", {GetParam().url, GetParam().data}},
                                      ReplyCall(Url(2) + "|5")};
  EXPECT_EQ(Request(false), expected);
}

INSTANTIATE_TEST_SUITE_P(Pelliton, PellitonForm, ::testing::ValuesIn(kForms), CaseName);

// ---------------------------------------------------------------------------

TEST_F(PellitonTest, DebugModeDumpsLogsThePostAndEachServer) {
  for (const char* dump : {"PellitonP1.html", "PellitonP2.html", "PellitonP3.html"})
    fake::WriteFile(dir_.File(dump), "old");
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kSignInUrl, kServerReply);
  const std::vector<Call> expected = {
      kBannerCall,
      kGetCall,
      {"HostSaveFile", {dir_.File("PellitonP1.html"), kFilePage}},
      {"HostLog",
       {"POST to <" + kSignInUrl + ">, tada: <username= john \npassword=***\nfilename= john file.rar>"}},
      kPostCall,
      {"HostSaveFile", {dir_.File("PellitonP2.html"), kServerReply}},
      {"HostLog", {Found(1, "40")}},
      {"HostLog", {Found(2, "25")}},
      {"HostLog", {Found(3, "25")}},
      ReplyCall(Url(2) + "|5"),
  };
  EXPECT_EQ(Request(true), expected);
  // The old dumps are gone; the third is never written again.
  for (const char* dump : {"PellitonP1.html", "PellitonP2.html", "PellitonP3.html"})
    EXPECT_FALSE(fake::Exists(dir_.File(dump))) << dump;
}

TEST_F(PellitonTest, NoServerLinesOutsideDebugMode) {
  TheHost().On("GET", kLink, kFilePage);
  TheHost().On("POST", kSignInUrl, kServerReply);
  EXPECT_EQ(Request(false), (std::vector<Call>{kBannerCall, kGetCall, kPostCall, ReplyCall(Url(2) + "|5")}));
}

TEST_F(PellitonTest, HasNoOptionsDialog) {
  fake::Plugin plugin("PellitonP");
  EXPECT_FALSE(plugin.HasOptions());
  EXPECT_EQ(plugin.Symbol("PlgGetOptions"), nullptr);
}

// ---------------------------------------------------------------------------
// The server choice on its own: the chosen address and the lines it reports.

struct Choice {
  const char* name;
  std::string page;
  std::string chosen;
  std::vector<std::string> lines;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

const Choice kChoices[] = {
    {"TieKeepsLowerNumber", Server(1, "40") + Server(2, "25") + Server(3, "25"), Url(2),
     {Found(1, "40"), Found(2, "25"), Found(3, "25")}},
    {"GapEndsTheList", Server(1, "50") + Server(3, "10"), Url(1), {Found(1, "50")}},
    {"TenIsNotTakenForOne", Server(10, "5") + Server(1, "50"), Url(1), {Found(1, "50")}},
    {"OnlyTen", Server(10, "5"), "", {}},
    // 37.9 counts as 37 and so ties with server 3.
    {"FractionCountsWholePart", Server(1, "38") + Server(2, "37.9") + Server(3, "37"), Url(2),
     {Found(1, "38"), Found(2, "37"), Found(3, "37")}},
    // With no figure the tag in front of it ends the text, so the tag itself
    // is read, which is no number.
    {"MissingFigureCounts100", Server(1, "") + Server(2, "101"), Url(1),
     {Found(1, "<red>"), Found(2, "101")}},
    {"WordCounts100", Server(1, "n/a") + Server(2, "99"), Url(2), {Found(1, "n/a"), Found(2, "99")}},
    {"TrailingBlankCounts100", Server(1, "7 ") + Server(2, "99"), Url(2), {Found(1, "7 "), Found(2, "99")}},
    {"LeadingBlanksRead", Server(1, "50") + Server(2, "  8"), Url(2), {Found(1, "50"), Found(2, "  8")}},
    {"PlusSignRead", Server(1, "50") + Server(2, "+8"), Url(2), {Found(1, "50"), Found(2, "+8")}},
    {"MinusSignRead", Server(1, "0") + Server(2, "-1"), Url(2), {Found(1, "0"), Found(2, "-1")}},
    {"FirstTakenAt100", Server(1, "100"), Url(1), {Found(1, "100")}},
    {"FirstTakenAt998", Server(1, "998"), Url(1), {Found(1, "998")}},
    {"NeverAt999", Server(1, "999"), "", {Found(1, "999")}},
    {"NeverAbove999", Server(1, "1000") + Server(2, "99999999999999999999"), "",
     {Found(1, "1000"), Found(2, "99999999999999999999")}},
    // The figure starts after the last tag in front of it.
    {"FigureAfterInnerTag", "<a href=\"" + Url(1) + "\">1</a><red><b>12%</red>" + Server(2, "20"), Url(1),
     {Found(1, "12"), Found(2, "20")}},
    // A ">" right before the percent sign is not taken for a tag end.
    {"GreaterThanBeforePercent", "<a href=\"" + Url(1) + "\">1</a><red>12>%</red>" + Server(2, "99"),
     Url(2), {Found(1, "12>"), Found(2, "99")}},
    // Without its own "</red>", a server reads the next server's figure.
    {"FigureOfNextServer", "<a href=\"" + Url(1) + "\">1</a> " + Server(2, "30"), Url(1),
     {Found(1, "30"), Found(2, "30")}},
    {"NoFigureAtAll", Server(1, "50") + "<a href=\"" + Url(2) + "\">2</a> 5%", Url(1),
     {Found(1, "50"), Found(2, "")}},
    {"AddressWithoutQuote", "http://dl1.pelliton.ru/f <red>5%</red>", "", {"Found 1 link <> (5% load)"}},
    {"EmptyPage", "", "", {}},
};

std::vector<std::string> gLines;
void Collect(const std::string& line) { gLines.push_back(line); }

class ServerChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(ServerChoice, ChoosesAndReports) {
  gLines.clear();
  EXPECT_EQ(pelliton::PickLeastLoadedLink(GetParam().page, &Collect), GetParam().chosen);
  EXPECT_EQ(gLines, GetParam().lines);
  EXPECT_EQ(pelliton::PickLeastLoadedLink(GetParam().page, nullptr), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Pelliton, ServerChoice, ::testing::ValuesIn(kChoices), CaseName);

}  // namespace

// No secret ever reaches the host's log. Every plug-in runs in debug mode,
// where it logs the most, with a distinctive password, GOLD number, file
// password and session cookie, on every path it can take: found links, each
// failure, each account-file message and the options dialog. Every HostLog
// line is searched for every secret. Replies and messages to the user are not
// logs: the wrong-file-password reply quotes that password by design.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "service_texts.h"

namespace {

using namespace texts;

using fake::Call;
using fake::TheHost;

const std::string kPassword = "S3ntinel-Pw-7731";
const std::string kGold = "S3ntinel-Gold-4402";
const std::string kFilePassword = "S3ntinel-Fp-1198";
const std::string kCookie = "S3ntinel-Ck-5560";
const std::string kSecrets[] = {kPassword, kGold, kFilePassword, kCookie};

// Every answer carries the session in its headers, in the forms servers use.
std::string Headers(const std::string& status, const std::string& location = {}) {
  const std::string redirect = location.empty() ? "" : "Location: " + location + "\r\n";
  return status + "\r\nSet-Cookie: SESSION=" + kCookie + "; path=/; HttpOnly\r\n" +
         "set-cookie: remember=" + kCookie + "\r\n" + redirect + "Cookie: lang=ru; SESSION=" + kCookie +
         "\r\nCOOKIE:" + kCookie + "\r\n\r\n";
}
const std::string kOk = Headers("HTTP/1.1 200 OK");
std::string Moved(const std::string& to) { return Headers("HTTP/1.1 302 Found", to); }

struct Transfer {
  std::string method, url, body, headers = kOk;
};

// One path through a plug-in.
struct Case {
  std::string plugin;
  std::string name;
  std::string link;
  std::vector<Transfer> answers;
  std::optional<std::string> reply = std::nullopt;  // none: no reply; "#" for a random digit
  std::string sent = {};                            // a secret that must go out in a post
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.plugin << "_" << c.name; }

const std::string kWelcome = "<html><p>Welcome back, user1</p></html>";

// ---- DravikP ----


std::vector<Case> DravikCases() {
  const std::string root = "http://dravik.ru", file = root + "/f/1";
  const std::string with_password = "http://" + kFilePassword + "@dravik.ru/f/1";
  const std::string sign_in = root + "/log.php?type=in";
  const std::string vip = "<a href=\"http://dl.dravik.ru/vip/f1.zip\"><img src=\"download_vip.gif\"></a>";
  const std::string found = "http://dl.dravik.ru/vip/f1.zip|3";
  const std::string asked = "<form method=post action=\"\"><input type=hidden name=op value=unlock>" +
                            kDravikAsked + "<input type=password name=password></form>";
  // Every field that takes the file password, however it is named.
  const std::string odd_fields = "<form><input name=FilePassword><input name=PASSWORD value=old>" +
                                 kDravikAsked + "<input name=x_password></form>";
  const Transfer welcome{"POST", sign_in, kWelcome};
  std::vector<Case> cases = {
      {"DravikP", "Found", file, {welcome, {"GET", file, vip}}, found, kPassword},
      {"DravikP", "SignInMissing", file, {{"POST", sign_in, "404 Not Found"}}, "%notfound%", kPassword},
      {"DravikP", "SignInRejected", file, {{"POST", sign_in, kDravikRejected}},
       "%Premium login/password incorrect", kPassword},
      {"DravikP", "FilePageEmpty", file, {welcome}, std::nullopt, kPassword},
      {"DravikP", "FileMissing", file, {welcome, {"GET", file, "404 Not Found"}}, "%notfound%"},
      {"DravikP", "FileNotFound", file, {welcome, {"GET", file, kDravikNoFile}}, "%notfound%"},
      {"DravikP", "FileDeleted", file, {welcome, {"GET", file, kDravikDeleted}}, "%deleted%"},
      {"DravikP", "NoButton", file, {welcome, {"GET", file, "<p>free download</p>"}}},
      {"DravikP", "FilePasswordLacking", file, {welcome, {"GET", file, asked}},
       "%Dravik.ru: For download you need enter password! Like: http://mypassword@dravik.ru/f/1"},
      {"DravikP", "FilePasswordAccepted", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, vip}}, found, kFilePassword},
      {"DravikP", "FilePasswordIntoOddFields", with_password,
       {welcome, {"GET", file, odd_fields}, {"POST", file, vip}}, found, kFilePassword},
      {"DravikP", "FilePasswordWrong", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, kDravikWrong}},
       "%File password \"" + kFilePassword + "\" is wrong!", kFilePassword},
      {"DravikP", "FilePasswordReplyMissing", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, "404 Not Found"}}, "%notfound%", kFilePassword},
      {"DravikP", "FilePasswordReplyEmpty", with_password, {welcome, {"GET", file, asked}}, std::nullopt,
       kFilePassword},
      {"DravikP", "FilePasswordAndSecureLink", "https://" + kFilePassword + "@dravik.ru/f/1",
       {{"POST", "https://dravik.ru/log.php?type=in", kWelcome},
        {"GET", "https://dravik.ru/f/1", asked},
        {"POST", "https://dravik.ru/f/1", vip}},
       found, kFilePassword},
  };
  return cases;
}

// ---- QuillaxP ----

std::vector<Case> QuillaxCases() {
  const std::string root = "http://quillax.com", file = root + "/file/1";
  const std::string sign_in = root + "/login";
  const std::string form =
      "<form method=\"post\" name=\"download_form\" action=\"/download\">"
      "<input type=hidden name=op value=download><input type=hidden name=id value=1></form>";
  const Transfer welcome{"POST", sign_in, kWelcome};
  const Transfer page{"GET", file, form};
  const std::string target = "http://dl.quillax.com/f1.zip";
  return {
      {"QuillaxP", "Found", file, {welcome, page, {"POST", root + "/download", "", Moved(target)}},
       target + "|0", kPassword},
      {"QuillaxP", "HeadersWithLineFeedsOnly", file,
       {welcome, page,
        {"POST", root + "/download", "",
         "HTTP/1.1 302 Found\nSet-Cookie: SESSION=" + kCookie + "\nLocation: " + target + "\n\n"}},
       std::nullopt, kPassword},
      {"QuillaxP", "NoRedirect", file, {welcome, page, {"POST", root + "/download", "<p>wait</p>"}},
       std::nullopt, kPassword},
      {"QuillaxP", "SignInEmpty", file, {}, std::nullopt, kPassword},
      {"QuillaxP", "LoginFailed", file, {{"POST", sign_in, "Login failed!"}},
       "%Server return: Login or password for regular user is incorrect!", kPassword},
      {"QuillaxP", "FilePageEmpty", file, {welcome}, std::nullopt, kPassword},
      {"QuillaxP", "NotAValidFile", file, {welcome, {"GET", file, "1 is not a valid file"}}, "%notfound%"},
      {"QuillaxP", "NoDownloadForm", file, {welcome, {"GET", file, "<form action=/x></form>"}}},
  };
}

// ---- BrondelP ----

std::vector<Case> BrondelCases() {
  const std::string root = "http://brondel.ru", file = root + "/f/1", post = root + "/gold.php";
  const std::string form =
      "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"f1\">"
      "<input type=\"text\" name=\"pass\" value=\"\"><input type=\"text\" name=\"Gpass\"></form>";
  const std::string link_reply = "<a href=\"http://dl7.brondel.ru/get/f1.zip\">" + kBrondelAnchor + "</a>";
  const Transfer page{"GET", file, form};
  return {
      {"BrondelP", "Found", file, {page, {"POST", post, link_reply}}, "http://dl7.brondel.ru/get/f1.zip|#",
       kGold},
      {"BrondelP", "FilePageEmpty", file, {}},
      {"BrondelP", "FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"BrondelP", "FileRemoved", file, {{"GET", file, "has been deleted"}}, "%notfound%"},
      {"BrondelP", "FileAbuse", file, {{"GET", file, "File delited for abuse"}}, "%deleted%"},
      {"BrondelP", "FileNotFound", file, {{"GET", file, kBrondelNoFile}}, "%notfound%"},
      {"BrondelP", "FileNotFoundUtf8", file, {{"GET", file, "charset=utf-8 " + kBrondelNoFileUtf8}},
       "%notfound%"},
      {"BrondelP", "NoForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"BrondelP", "ReplyEmpty", file, {page}, std::nullopt, kGold},
      {"BrondelP", "ReplyMissing", file, {page, {"POST", post, "404 Not Found"}}, "%notfound%", kGold},
      {"BrondelP", "NoSuchGold", file, {page, {"POST", post, kBrondelNoGold}}, "%Error code for GOLD access",
       kGold},
      {"BrondelP", "GoldExhausted", file, {page, {"POST", post, kBrondelLimit}}, "%Password limit exhaust",
       kGold},
      {"BrondelP", "NoLink", file, {page, {"POST", post, "<p>thanks</p>"}}, std::nullopt, kGold},
  };
}

// ---- MarzetP ----

std::vector<Case> MarzetCases() {
  const std::string root = "http://marzet.com", file = root + "/files/1", post = root + "/gold/check.php";
  const std::string gold_form =
      "<form method=\"POST\" action=\"/gold/check.php\"><input type=\"hidden\" name=\"op\" value=\"gold\">"
      "<input type=\"password\" name=\"pass\" value=\"\"></form>";
  const std::string speed_form =
      "<form method=\"post\" action=\"/free.php\"><input type=\"hidden\" name=\"op\" value=\"download1\">"
      "<input type=\"submit\" id=\"very_hihg_speed\" value=\"High speed\"></form>";
  const std::string link_reply = "<a class=\"btnround\" href=\"http://s3.marzet.com/d/f1.zip\">Download</a>";
  const std::string found = "http://s3.marzet.com/d/f1.zip|#";
  const Transfer page{"GET", file, gold_form};
  return {
      {"MarzetP", "Found", file, {page, {"POST", post, link_reply}}, found, kGold},
      {"MarzetP", "FoundAfterHighSpeedForm", file,
       {{"GET", file, speed_form}, {"POST", file, gold_form}, {"POST", post, link_reply}}, found, kGold},
      {"MarzetP", "FilePageEmpty", file, {}},
      {"MarzetP", "FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"MarzetP", "FileNotFound", file, {{"GET", file, "File not found"}}, "%notfound%"},
      {"MarzetP", "HighSpeedReplyNotFound", file,
       {{"GET", file, speed_form}, {"POST", file, "file not found"}}, "%notfound%"},
      {"MarzetP", "NoGoldForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"MarzetP", "ReplyEmpty", file, {page}, std::nullopt, kGold},
      {"MarzetP", "GoldRejected", file, {page, {"POST", post, "<a href=/tmpl/premium.php>"}},
       "%Error code for GOLD access", kGold},
      {"MarzetP", "GoldExpired", file, {page, {"POST", post, "password expired"}},
       "%Code for GOLD access is expired", kGold},
      {"MarzetP", "GoldLimit", file, {page, {"POST", post, "Reached download limit"}},
       "%Reached download limit for this password", kGold},
      {"MarzetP", "NoButton", file, {page, {"POST", post, "<p>thanks</p>"}}, std::nullopt, kGold},
  };
}

// ---- CorvathP ----

std::vector<Case> CorvathCases() {
  const std::string root = "http://corvath.com", file = root + "/file/1/f1.zip.html";
  const std::string sign_in = root + "/index.php";
  const Transfer welcome{"POST", sign_in, kWelcome};
  const Transfer page{"GET", file, "<h1>f1.zip</h1>", Moved("/get/f1")};
  return {
      {"CorvathP", "Found", file,
       {welcome, page, {"HEAD", root + "/get/f1", "", Moved("http://s5.corvath.net/f/f1.zip")}},
       "http://s5.corvath.net/f/f1.zip|3", kPassword},
      {"CorvathP", "NoSecondRedirect", file, {welcome, page}, std::nullopt, kPassword},
      {"CorvathP", "NoFirstRedirect", file, {welcome, {"GET", file, "<h1>f1.zip</h1>"}}, std::nullopt,
       kPassword},
      {"CorvathP", "SignInEmpty", file, {}, std::nullopt, kPassword},
      {"CorvathP", "SignInMissing", file, {{"POST", sign_in, "404 Not Found"}}, "%notfound%", kPassword},
      {"CorvathP", "UsernameRejected", file, {{"POST", sign_in, "username or it might be invalid"}},
       "%Premium login/password incorrect", kPassword},
      {"CorvathP", "PasswordRejected", file, {{"POST", sign_in, "password or it might be invalid"}},
       "%Premium login/password incorrect", kPassword},
      {"CorvathP", "FileMissing", file, {welcome, {"GET", file, "404 - Not Found"}}, "%notfound%",
       kPassword},
  };
}

// ---- PellitonP ----


std::vector<Case> PellitonCases() {
  const std::string root = "http://pelliton.ru", file = root + "/get/f1";
  const std::string post = root + "/login.php?get=f1";
  const std::string form =
      "<form action=\"/login.php?get=f1\" method=\"post\"><input type=\"text\" name=\"username\">"
      "<input type=\"password\" name=\"password\"><input type=\"password\" name=\"Repeat_Password\"></form>";
  const std::string servers =
      "<a href=\"http://dl1.pelliton.ru/f1.rar\">1</a><red>40%</red>"
      "<a href=\"http://dl2.pelliton.ru/f1.rar\">2</a><red>20%</red>";
  const Transfer page{"GET", file, form};
  return {
      {"PellitonP", "Found", file, {page, {"POST", post, servers}}, "http://dl2.pelliton.ru/f1.rar|5",
       kPassword},
      {"PellitonP", "NoServers", file, {page, {"POST", post, "<p>welcome</p>"}}, std::nullopt, kPassword},
      {"PellitonP", "FilePageEmpty", file, {}},
      {"PellitonP", "FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"PellitonP", "NoSuchFile", file, {{"GET", file, kPellitonNoFile}}, "%notfound%"},
      {"PellitonP", "NoSignInForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"PellitonP", "ReplyEmpty", file, {page}, std::nullopt, kPassword},
      {"PellitonP", "ReplyMissing", file, {page, {"POST", post, "404 Not Found"}}, "%notfound%", kPassword},
      {"PellitonP", "Refused", file, {page, {"POST", post, kPellitonRefused}}, "%Invalid login or password",
       kPassword},
  };
}

// Fields whose value holds "pass=" or "password=": the resolvers fill in the
// secret there too, although the field's name says nothing of it.
std::vector<Case> ValueCases() {
  const std::string vip = "<a href=\"http://dl.dravik.ru/vip/f1.zip\"><img src=\"download_vip.gif\"></a>";
  const std::string brondel_reply =
      "<a href=\"http://dl7.brondel.ru/get/f1.zip\">" + kBrondelAnchor + "</a>";
  const std::string marzet_reply =
      "<a class=\"btnround\" href=\"http://s3.marzet.com/d/f1.zip\">Download</a>";
  const std::string servers = "<a href=\"http://dl1.pelliton.ru/f1.rar\">1</a><red>40%</red>";
  return {
      {"DravikP", "FilePasswordInAValue", "http://" + kFilePassword + "@dravik.ru/f/1",
       {{"POST", "http://dravik.ru/log.php?type=in", kWelcome},
        {"GET", "http://dravik.ru/f/1",
         "<form><input type=hidden name=next value=\"/unlock?password=1\">" + kDravikAsked +
             "<input name=pw></form>"},
        {"POST", "http://dravik.ru/f/1", vip}},
       "http://dl.dravik.ru/vip/f1.zip|3", kFilePassword},
      {"BrondelP", "GoldInAValue", "http://brondel.ru/f/1",
       {{"GET", "http://brondel.ru/f/1",
         "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"f1\">"
         "<input type=\"hidden\" name=\"back\" value=\"/x?PASS=1\"><input name=\"code\"></form>"},
        {"POST", "http://brondel.ru/gold.php", brondel_reply}},
       "http://dl7.brondel.ru/get/f1.zip|#", kGold},
      {"MarzetP", "GoldInAValue", "http://marzet.com/files/1",
       {{"GET", "http://marzet.com/files/1",
         "<form method=\"POST\" action=\"/gold/check.php\"><input type=\"password\" name=\"pass\">"
         "<input type=\"hidden\" name=\"back\" value=\"/x?pass=1\"></form>"},
        {"POST", "http://marzet.com/gold/check.php", marzet_reply}},
       "http://s3.marzet.com/d/f1.zip|#", kGold},
      {"PellitonP", "PasswordInAValue", "http://pelliton.ru/get/f1",
       {{"GET", "http://pelliton.ru/get/f1",
         "<form action=\"/login.php?get=f1\" method=\"post\"><input type=\"hidden\" name=\"next\" "
         "value=\"/x?Password=1\"><input type=\"text\" name=\"username\"></form>"},
        {"POST", "http://pelliton.ru/login.php?get=f1", servers}},
       "http://dl1.pelliton.ru/f1.rar|5", kPassword},
  };
}

std::vector<Case> AllCases() {
  std::vector<Case> all;
  for (auto cases : {DravikCases(), QuillaxCases(), BrondelCases(), MarzetCases(), CorvathCases(),
                     PellitonCases()})
    all.insert(all.end(), cases.begin(), cases.end());
  return all;
}

// ---- The plug-ins' accounts ----

struct Accounts {
  const char* plugin;
  const char* file;
  bool logins;
  std::string entry;  // holds the secret of the plug-in
};

const Accounts kAccounts[] = {
    {"DravikP", "DravikL.txt", true, "user1:" + kPassword},
    {"QuillaxP", "QuillaxL.txt", true, "user1:" + kPassword},
    {"BrondelP", "BrondelL.txt", false, "  " + kGold + " "},
    {"MarzetP", "MarzetL.txt", false, kGold},
    {"CorvathP", "CorvathL.txt", true, "user1:" + kPassword},
    {"PellitonP", "PellitonL.txt", true, "user1:" + kPassword},
};

void PrintTo(const Accounts& a, std::ostream* os) { *os << a.plugin; }

const Accounts& AccountsOf(const std::string& plugin) {
  for (const Accounts& a : kAccounts)
    if (plugin == a.plugin) return a;
  throw std::invalid_argument(plugin);
}

// Every HostLog line of the calls so far, searched for every secret.
void ExpectNoSecretLogged() {
  for (const std::string& line : TheHost().Logs())
    for (const std::string& secret : kSecrets)
      EXPECT_EQ(line.find(secret), std::string::npos) << "secret " << secret << " in log line: " << line;
}

// The replies so far; where `plugin` draws the digit of a link at random, it
// is written as "#".
std::vector<std::string> MaskedReplies(const std::string& plugin) {
  std::vector<std::string> replies = TheHost().Replies();
  if (fake::DrawsDigit(plugin))
    for (std::string& reply : replies) fake::MaskDigit(reply);
  return replies;
}

class Secrets : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { TheHost().Reset(); }
  fake::TempDir dir_;
};

TEST_P(Secrets, NoLogLineHoldsASecret) {
  const Case& c = GetParam();
  const Accounts& accounts = AccountsOf(c.plugin);
  fake::WriteFile(dir_.File(accounts.file), accounts.entry + "\r\n");
  for (const auto& a : c.answers) TheHost().On(a.method, a.url, a.body, a.headers);

  fake::LinkRequest(c.plugin, dir_, c.link, 1);

  // The path is the one meant, and the secret really went out.
  EXPECT_EQ(MaskedReplies(c.plugin), fake::ReplyList(c.reply));
  if (!c.sent.empty()) {
    EXPECT_TRUE(TheHost().Posted(c.sent)) << c.sent;
  }
  // Whenever headers were read, the cookies came in and the block was logged.
  if (!TheHost().CallsOf({"GetHeaders"}).empty()) {
    bool logged = false;
    for (const std::string& line : TheHost().Logs()) logged |= line.starts_with("Headers: ");
    EXPECT_TRUE(logged);
  }
  EXPECT_FALSE(TheHost().Logs().empty());
  ExpectNoSecretLogged();
}

const auto PathName = [](const auto& info) { return info.param.plugin + "_" + info.param.name; };

INSTANTIATE_TEST_SUITE_P(AllPaths, Secrets, ::testing::ValuesIn(AllCases()), PathName);
// A secret that lands inside another field's value is masked too.
INSTANTIATE_TEST_SUITE_P(ValuesTakingSecrets, Secrets, ::testing::ValuesIn(ValueCases()), PathName);

// ---- Account-file messages and the dialog ----

class AccountSecrets : public ::testing::TestWithParam<Accounts> {
 protected:
  void SetUp() override { TheHost().Reset(); }

  // One request over an account file that the loader turns down.
  void Refused(const char* what, const std::optional<std::string>& file, bool read_only = false) {
    SCOPED_TRACE(what);
    const std::string path = dir_.File(GetParam().file);
    if (file) fake::WriteFile(path, *file);
    if (read_only) fake::MakeReadOnly(path);
    fake::LinkRequest(GetParam().plugin, dir_, "http://" + kFilePassword + "@host.example/f/1", 1);
    const std::vector<std::string> replies = TheHost().Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].starts_with("%File ")) << replies[0];
    EXPECT_EQ(TheHost().CallsOf({"HostGet", "HostPost"}), std::vector<Call>{});
    ExpectNoSecretLogged();
  }

  fake::TempDir dir_;
};

TEST_P(AccountSecrets, AccountFileMessages) {
  const Accounts& a = GetParam();
  Refused("Missing", std::nullopt);
  Refused("Empty", "");
  Refused("NoData", "2\r\n \r\n\t\r\n");
  if (a.logins) Refused("NoColon", kPassword + "\r\n");
  Refused("ReadOnly", a.entry + "\r\n", true);
}

TEST_P(AccountSecrets, OptionsDialog) {
  const Accounts& a = GetParam();
  fake::Plugin plugin(a.plugin);
  if (!plugin.HasOptions()) GTEST_SKIP() << "no options dialog";
  const std::string path = dir_.File(a.file);
  fake::WriteFile(path, "1\r\n" + a.entry + "\r\n");
  plugin.Init(1, dir_.path().c_str());
  TheHost().calls.clear();
  TheHost().options_reply = a.logins ? "Login1=user1\nPass1=" + kPassword + "\nLogin2=user2\nPass2=" +
                                           kFilePassword + "\n"
                                     : "Premium1=" + kGold + "\nPremium2=" + kFilePassword + "\nPremium3=\n";

  plugin.GetOptions();

  // The dialog showed the secret and saved the new ones.
  ASSERT_EQ(TheHost().CallsOf({"SimpleOptions"}).size(), 1u);
  const std::string dialog = TheHost().CallsOf({"SimpleOptions"})[0].args[0];
  EXPECT_NE(dialog.find(a.logins ? kPassword : kGold), std::string::npos);
  EXPECT_EQ(fake::ReadFile(path), a.logins ? "user1:" + kPassword + "\r\nuser2:" + kFilePassword + "\r\n"
                                           : kGold + "\r\n" + kFilePassword + "\r\n");
  ExpectNoSecretLogged();
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, AccountSecrets, ::testing::ValuesIn(kAccounts),
                         [](const auto& info) { return std::string(info.param.plugin); });

}  // namespace

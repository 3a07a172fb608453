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
#include "profile.h"

namespace {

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
// A transfer of a profile's path without headers of its own answers with these.
const std::string kOk = Headers("HTTP/1.1 200 OK");
std::string Moved(const std::string& to) { return Headers("HTTP/1.1 302 Found", to); }

const fake::Sentinels kSentinels = {kPassword, kGold, kFilePassword, kCookie, Moved};

// One path through a plug-in, from its profile.
struct Case : fake::SecretPath {
  std::string plugin;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.plugin << "_" << c.name; }

// Every profile's paths: those that carry the secret in a field whose value
// names it, or the others.
std::vector<Case> AllCases(bool in_a_value) {
  std::vector<Case> all;
  for (const fake::Profile* p : fake::AllProfiles())
    for (fake::SecretPath& path : p->secrets(kSentinels).paths) {
      if (path.in_a_value != in_a_value) continue;
      for (fake::Transfer& t : path.answers)
        if (t.headers.empty()) t.headers = kOk;
      all.push_back({std::move(path), p->name});
    }
  return all;
}

// ---- The plug-ins' accounts ----

struct Accounts {
  std::string plugin;
  std::string file;
  bool logins;
  std::string entry;  // holds the secret of the plug-in
};

void PrintTo(const Accounts& a, std::ostream* os) { *os << a.plugin; }

Accounts AccountsOf(const std::string& plugin) {
  const fake::Profile& p = fake::ProfileOf(plugin);
  return {p.name, fake::AccountFile(p.name), p.logins, p.secrets(kSentinels).entry};
}

std::vector<Accounts> AllAccounts() {
  std::vector<Accounts> all;
  for (const fake::Profile* p : fake::AllProfiles()) all.push_back(AccountsOf(p->name));
  return all;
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
  const Accounts accounts = AccountsOf(c.plugin);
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

INSTANTIATE_TEST_SUITE_P(AllPaths, Secrets, ::testing::ValuesIn(AllCases(false)), PathName);
// A secret that lands inside another field's value is masked too.
INSTANTIATE_TEST_SUITE_P(ValuesTakingSecrets, Secrets, ::testing::ValuesIn(AllCases(true)), PathName);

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

INSTANTIATE_TEST_SUITE_P(AllPlugins, AccountSecrets, ::testing::ValuesIn(AllAccounts()),
                         [](const auto& info) { return info.param.plugin; });

}  // namespace

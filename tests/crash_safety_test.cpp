// The account file survives a crash at any moment. A child process loads a
// plug-in and rewrites the file in a loop, by link requests that move the
// counter and by dialog saves, until the parent kills it at a random moment.
// After every kill the file holds one whole version of its contents, and the
// next request finds nothing left over to trip on. Also: bytes after a stray
// NUL survive every rewrite.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fake_host.h"
#include "files.h"
#include "profile.h"

namespace {

using fake::TheHost;

// Kills per plug-in; the five with a dialog make a few hundred in all.
constexpr int kRounds = 60;
// A child that is never killed stops by itself after this many rewrites.
constexpr int kChildRewrites = 100000;

const char* const kLink = "http://files.example/f/1";

struct Family {
  std::string plugin;
  std::string account_file;
  std::vector<std::string> entries;
  std::string options_reply;  // saves the same entries again
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.plugin; }

const std::string kLoginReply = "Login1=u1\nPass1=p1pw\nLogin2=u2\nPass2=p2pw\nLogin3=u3\nPass3=p3pw\n";
const std::string kNumberReply = "Premium1=1111-gold\nPremium2=2222-gold\nPremium3=3333-gold\n";
const std::vector<std::string> kLogins = {"u1:p1pw", "u2:p2pw", "u3:p3pw", "u4:p4pw"};
const std::vector<std::string> kNumbers = {"1111-gold", "2222-gold", "3333-gold", "4444-gold"};

// Every plug-in with a dialog (the dialog saves are half the rewrites), by
// the kind of entries its profile says it keeps.
std::vector<Family> Families() {
  std::vector<Family> all;
  for (const fake::Profile* p : fake::AllProfiles())
    if (!p->options_reply.empty())
      all.push_back({p->name, fake::AccountFile(p->name), p->logins ? kLogins : kNumbers,
                     p->logins ? kLoginReply : kNumberReply});
  return all;
}

// The temporaries that writers left beside the account file.
std::vector<std::string> Temporaries(const fake::TempDir& dir, const std::string& path) {
  std::vector<std::string> found;
  for (const std::string& name : fake::Listing(dir.path()))
    if (platform::IsTemporaryOf(path, name)) found.push_back(name);
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The file with the counter line `counter` (0: none, as a dialog save leaves it).
std::string Version(const Family& f, int counter) {
  const std::string entries = Lines(f.entries);
  return counter == 0 ? entries : std::to_string(counter) + "\r\n" + entries;
}

// Every content the file may hold between two rewrites.
std::set<std::string> ValidVersions(const Family& f) {
  std::set<std::string> valid;
  for (int counter = 0; counter <= static_cast<int>(f.entries.size()); ++counter)
    valid.insert(Version(f, counter));
  return valid;
}

// The version a request makes of `before`: the next entry's number.
std::string NextVersion(const Family& f, const std::string& before) {
  const int count = static_cast<int>(f.entries.size());
  for (int counter = 0; counter <= count; ++counter)
    if (before == Version(f, counter)) return Version(f, counter % count + 1);
  return "<not a version>";
}

// The child: rewrites the file until killed, one byte down `ticks` after
// each rewrite. Never returns.
[[noreturn]] void RewriteUntilKilled(const Family& f, const std::string& dir, int ticks) {
  try {
    TheHost().Reset();
    TheHost().options_reply = f.options_reply;
    fake::Plugin plugin(f.plugin);
    plugin.Init(0, dir.c_str());
    for (int i = 0; i < kChildRewrites; ++i) {
      TheHost().calls.clear();
      if (i % 3 == 2)
        plugin.GetOptions();
      else
        plugin.GetDirectLink(kLink);
      const char tick = 1;
      if (write(ticks, &tick, 1) != 1) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
  _exit(0);
}

class CrashSafety : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(CrashSafety, KillLeavesOneWholeVersionAndNoTemporary) {
  const Family& f = GetParam();
  fake::TempDir dir;
  const std::string path = dir.File(f.account_file);
  const std::set<std::string> valid = ValidVersions(f);
  fake::WriteFile(path, Version(f, 0));
  std::mt19937 random(7731);
  int left_over = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ticks[2];
    ASSERT_EQ(pipe(ticks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ticks[0]);
      RewriteUntilKilled(f, dir.path(), ticks[1]);
    }
    close(ticks[1]);

    // A few whole rewrites, then a random moment inside the next ones.
    const int rewrites = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < rewrites; ++i) {
      char tick;
      if (read(ticks[0], &tick, 1) != 1) break;
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ticks[0]);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ASSERT_TRUE(killed || finished) << "child status " << status;

    const std::string after_kill = fake::ReadFile(path);
    ASSERT_EQ(valid.count(after_kill), 1u) << "torn file: " << after_kill;
    if (!Temporaries(dir, path).empty()) ++left_over;

    // The next request moves the rotation on from whatever the kill left.
    fake::Plugin plugin(f.plugin);
    plugin.Init(0, dir.path().c_str());
    plugin.GetDirectLink(kLink);
    EXPECT_EQ(Temporaries(dir, path), std::vector<std::string>{});
    EXPECT_EQ(fake::ReadFile(path), NextVersion(f, after_kill));
    TheHost().Reset();
  }
  // How often a kill caught a rewrite half done; for the record, not a check.
  std::cout << f.plugin << ": " << kRounds << " kills, " << left_over
            << " of them left a temporary file behind\n";
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, CrashSafety, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.plugin); });

// ---- A stray NUL ----

const std::string kNul(1, '\0');
const std::string kTail = kNul + "stray\r\nu9:p9pw\r\n\xFF";

struct NulCase {
  const char* name;
  const char* plugin;
  const char* account_file;
  std::string before;
  bool options;  // a dialog save with `reply`, else a link request
  std::string reply;
  std::string after;
};

void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }

const NulCase kNulCases[] = {
    {"RequestKeepsTheTail", "DravikP", "DravikL.txt", "2\r\nu1:p1pw\r\nu2:p2pw\r\n" + kTail, false, "",
     "1\r\nu1:p1pw\r\nu2:p2pw\r\n" + kTail},
    {"LoginSaveKeepsTheTail", "DravikP", "DravikL.txt", "2\r\nu1:p1pw\r\nu2:p2pw\r\n" + kTail, true,
     "Login2=n2\nPass2=n2pw\n", "u1:p1pw\r\nn2:n2pw\r\n" + kTail},
    {"NumberRequestKeepsTheTail", "BrondelP", "BrondelL.txt", "2\r\n1111-gold\r\n2222-gold\r\n" + kTail,
     false, "", "1\r\n1111-gold\r\n2222-gold\r\n" + kTail},
    {"NumberSaveKeepsTheTail", "MarzetP", "MarzetL.txt", "2\r\n1111-gold\r\n2222-gold\r\n" + kTail, true,
     "Premium1=1111-gold\nPremium2=\nPremium3=9999-gold\n", "1111-gold\r\n9999-gold\r\n" + kTail},
    // The line the NUL cuts gets its line end; what follows stays as it was.
    {"NulInsideALine", "CorvathP", "CorvathL.txt",
     "u1:p1pw\r\nu2:p2" + kNul + "pw\r\nu3:p3pw\r\n", false, "",
     "1\r\nu1:p1pw\r\nu2:p2\r\n" + kNul + "pw\r\nu3:p3pw\r\n"},
    {"NulFirstIsAnEmptyFile", "QuillaxP", "QuillaxL.txt", kTail, false, "", kTail},
    {"SaveOverNulFirst", "QuillaxP", "QuillaxL.txt", kTail, true, "Login1=a1\nPass1=b1pw\n",
     "a1:b1pw\r\n" + kTail},
};

class StrayNul : public ::testing::TestWithParam<NulCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(StrayNul, BytesFromTheNulOnSurviveTheRewrite) {
  const NulCase& c = GetParam();
  fake::TempDir dir;
  const std::string path = dir.File(c.account_file);
  fake::WriteFile(path, c.before);
  fake::Plugin plugin(c.plugin);
  plugin.Init(0, dir.path().c_str());
  TheHost().options_reply = c.reply;

  if (c.options)
    plugin.GetOptions();
  else
    plugin.GetDirectLink(kLink);

  EXPECT_EQ(fake::ReadFile(path), c.after);
  EXPECT_EQ(fake::Listing(dir.path()), (std::vector<std::string>{fake::LockFile(c.plugin), c.account_file}));
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, StrayNul, ::testing::ValuesIn(kNulCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

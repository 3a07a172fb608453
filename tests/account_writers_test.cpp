// One plug-in folder shared by several hosts at once: link requests that
// rotate the account file and dialog saves that rewrite it, in several
// processes, killed at random moments. Every writer waits its turn, so no
// turn is taken twice, no save is undone, and no writer trips over another's
// temporary. Also: a writer that cannot get its turn, or cannot write, says
// why and leaves the file as it was.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "account_list.h"
#include "fake_host.h"
#include "files.h"

namespace {

using fake::Call;
using fake::TheHost;

const char* const kLink = "http://files.example/f/1";

// ---- Helpers for child processes ----

// Runs `body` in a child process; what it writes to the pipe comes back.
struct Child {
  pid_t pid = -1;
  int from_child = -1;  // read end
  int to_child = -1;    // write end
};

template <class Body>
Child Spawn(Body body) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    try {
      body(up[1], down[0]);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  return {pid, up[0], down[1]};
}

void Send(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// Everything the child sends until it closes its end.
std::string ReceiveAll(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

char ReceiveByte(int fd) {
  char c = 0;
  while (read(fd, &c, 1) < 0 && errno == EINTR) {
  }
  return c;
}

int Reap(const Child& child) {
  close(child.from_child);
  close(child.to_child);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return status;
}

// A child holding the account file's lock, as another host would while it
// rewrites the file. It sends "L" once it holds the lock; when `hold_ms` is
// 0 it holds until told to let go, else that long. Before letting go it
// sends the file's bytes, so that the test can tell whether anybody wrote
// while the lock was held.
Child HoldLock(const std::string& path, int hold_ms) {
  return Spawn([&](int up, int down) {
    const int fd = open(platform::LockPathOf(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(4);
    Send(up, "L");
    if (hold_ms == 0)
      ReceiveByte(down);
    else
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
    Send(up, fake::ReadFile(path));
    close(fd);
  });
}

// ---- A writer that waits, and one that gives up ----

// DravikP's account file, at its first entry, in a fresh folder.
class AccountLock : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    fake::WriteFile(path, before);
  }

  fake::TempDir dir;
  const std::string path = dir.File("DravikL.txt");
  const std::string before = "1\r\nu1:p1pw\r\nu2:p2pw\r\n";
};

TEST_F(AccountLock, RequestWaitsForAnotherWriterThenTakesItsTurn) {
  const Child holder = HoldLock(path, 300);
  ASSERT_EQ(ReceiveByte(holder.from_child), 'L');

  fake::LinkRequest("DravikP", dir, kLink);
  // Nothing was written while the other writer held the lock; then the
  // request took the next turn as usual.
  EXPECT_EQ(ReceiveAll(holder.from_child), before);
  EXPECT_EQ(Reap(holder), 0);
  EXPECT_EQ(fake::ReadFile(path), "2\r\nu1:p1pw\r\nu2:p2pw\r\n");
  EXPECT_EQ(TheHost().CallsOf({"HostPost", "ShowMsg", "HostReply"}),
            (std::vector<Call>{{"HostPost", {"http://files.example/log.php?type=in",
                                             "%simple%login=u2\npassword=p2pw"}}}));
}

TEST_F(AccountLock, RequestAndSaveGiveUpWithTheirMessage) {
  const Child holder = HoldLock(path, 0);
  ASSERT_EQ(ReceiveByte(holder.from_child), 'L');
  const std::string locked = "File \"" + path + "\" is locked by another program (waited 5 seconds)";

  fake::Plugin plugin("DravikP");
  plugin.Init(0, dir.path().c_str());
  TheHost().calls.clear();
  plugin.GetDirectLink(kLink);
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{{"HostLog", {"Plugin Dravik.ru Premium Plugin ver. 1.0"}},
                                                {"ShowMsg", {locked + "!", "0"}},
                                                fake::ReplyCall("%" + locked + "!")}));

  TheHost().calls.clear();
  TheHost().options_reply = "Login1=new\nPass1=newpw\n";
  plugin.GetOptions();
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}),
            (std::vector<Call>{{"ShowMsg", {locked + ". The accounts were not saved.", "0"}}}));

  Send(holder.to_child, "x");
  EXPECT_EQ(ReceiveAll(holder.from_child), before);
  EXPECT_EQ(Reap(holder), 0);
  EXPECT_EQ(fake::ReadFile(path), before);
  EXPECT_EQ(fake::Listing(dir.path()), (std::vector<std::string>{"DravikL.lck", "DravikL.txt"}));
}

// A write that the system refuses for another reason than permissions is
// reported with the system's words, never as "read only".
TEST(AccountWrite, FailedWriteGivesTheSystemsReason) {
  fake::TempDir dir;
  const std::string path = dir.File("CorvathL.txt");
  const std::string before = "u1:p1pw\r\nu2:p2pw\r\n";
  fake::WriteFile(path, before);
  const Child child = Spawn([&](int up, int) {
    // Files may grow to 8 bytes only: the temporary's write fails.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(5);
    Send(up, utils::LoadAccountList(path, true, ""));
  });
  EXPECT_EQ(ReceiveAll(child.from_child),
            "\nFile \"" + path + "\" cannot be written (" + std::strerror(EFBIG) + ")!");
  EXPECT_EQ(Reap(child), 0);
  EXPECT_EQ(fake::ReadFile(path), before);
  EXPECT_EQ(fake::Listing(dir.path()), (std::vector<std::string>{"CorvathL.lck", "CorvathL.txt"}));
}

// ---- Two users, one folder ----

// DravikP's account file in a folder that root and nobody both use, the
// file readable and writable by both. The requests of the second user run
// in a child that has become nobody.
class TwoUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as a second user as well";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    // Not sticky: either user may replace the file the other wrote last.
    ASSERT_EQ(chmod(dir.folder().c_str(), 0777), 0);
    fake::WriteFile(path, before);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  }

  // A rotation as nobody, once told to go (so that no lock of ours is
  // inherited: the child would hold it too). The child sends "S" when it
  // starts the request, then the result.
  Child RequestAsNobody() {
    return Spawn([this](int up, int down) {
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(6);
      if (ReceiveByte(down) != 'G') _exit(7);
      Send(up, "S");
      Send(up, utils::LoadAccountList(path, true, ""));
    });
  }

  fake::TempDir dir;
  const std::string path = dir.File("DravikL.txt");
  const std::string lock = platform::LockPathOf(path);
  const std::string before = "1\r\nu1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\n";
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The lock file root made is one nobody may open: nobody's request waits
// while root holds it, never writing meanwhile, and takes its turn after.
TEST_F(TwoUsers, SecondUserWaitsForTheLockTheFirstMade) {
  ASSERT_EQ(utils::LoadAccountList(path, true, ""), "u2:p2pw");
  const std::string after_root = "2\r\nu1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\n";
  ASSERT_EQ(fake::ReadFile(path), after_root);
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // the account file's read bits, and the owner's write

  const Child child = RequestAsNobody();
  const int held = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Send(child.to_child, "G");
  ASSERT_EQ(ReceiveByte(child.from_child), 'S');
  usleep(300 * 1000);  // room for a request that would not wait
  EXPECT_EQ(fake::ReadFile(path), after_root);
  close(held);

  const std::string result = ReceiveAll(child.from_child);
  EXPECT_EQ(Reap(child), 0);
  // Its turn, or, on a machine too slow to start it within the wait, the
  // message that it waited in vain; never a write while root held the lock.
  if (result == "u3:p3pw") {
    EXPECT_EQ(fake::ReadFile(path), "3\r\nu1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\n");
  } else {
    EXPECT_EQ(result, "\nFile \"" + path + "\" is locked by another program (waited 5 seconds)!");
    EXPECT_EQ(fake::ReadFile(path), after_root);
  }
}

// What nobody cannot use: the message says why, and nothing is written.
struct Refusal {
  const char* name;
  void (*setup)(const std::string& folder, const std::string& lock);
  const char* message;  // "@" for the account file, "#" for its lock
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"LockFileOnlyItsOwnerMayRead",
     [](const std::string&, const std::string& lock) {
       const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
       ASSERT_GE(fd, 0);
       close(fd);
     },
     "\nFile \"@\" cannot be locked (#: Permission denied)!"},
    {"FolderItMayNotWrite",
     [](const std::string& folder, const std::string&) { ASSERT_EQ(chmod(folder.c_str(), 0755), 0); },
     "\nFile \"@\" is read only!"},
};

class TwoUsersRefused : public TwoUsers, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TwoUsersRefused, NothingIsWrittenAndTheMessageSaysWhy) {
  GetParam().setup(dir.folder(), lock);
  const std::vector<std::string> listing = fake::Listing(dir.path());
  const Child child = RequestAsNobody();
  Send(child.to_child, "G");
  ASSERT_EQ(ReceiveByte(child.from_child), 'S');
  std::string expected = GetParam().message;
  for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, path);
  for (size_t at; (at = expected.find('#')) != std::string::npos;) expected.replace(at, 1, lock);
  EXPECT_EQ(ReceiveAll(child.from_child), expected);
  EXPECT_EQ(Reap(child), 0);
  EXPECT_EQ(fake::ReadFile(path), before);
  EXPECT_EQ(fake::Listing(dir.path()), listing);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoUsersRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Many hosts, one folder, random kills ----

struct Family {
  const char* plugin;
  // Version k of the accounts: three the dialog edits, and a fourth it keeps.
  std::vector<std::string> (*entries)(int k);
  std::string (*reply)(int k);  // the dialog reply that saves version k
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.plugin; }

const Family kFamilies[] = {
    {"DravikP",
     [](int k) {
       const std::string v = std::to_string(k);
       return std::vector<std::string>{"u1-" + v + ":p1pw", "u2-" + v + ":p2pw", "u3-" + v + ":p3pw",
                                       "u4:p4pw"};
     },
     [](int k) {
       const std::string v = std::to_string(k);
       return "Login1=u1-" + v + "\nPass1=p1pw\nLogin2=u2-" + v + "\nPass2=p2pw\nLogin3=u3-" + v +
              "\nPass3=p3pw\n";
     }},
    {"BrondelP",
     [](int k) {
       const std::string v = std::to_string(k);
       return std::vector<std::string>{"1111-" + v, "2222-" + v, "3333-" + v, "4444"};
     },
     [](int k) {
       const std::string v = std::to_string(k);
       return "Premium1=1111-" + v + "\nPremium2=2222-" + v + "\nPremium3=3333-" + v + "\n";
     }},
};

constexpr int kRounds = 150;
constexpr int kRotators = 4;  // plus one process that saves the dialog

// What the processes of all rounds did, counted where every child can add.
struct Tally {
  std::atomic<long> requests, saves;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The version the file holds: -1 unless it is whole, with every entry of one
// version and at most a counter line in front.
int VersionOf(const Family& f, const std::string& bytes) {
  const size_t first_end = bytes.find("\r\n");
  if (first_end == std::string::npos) return -1;
  std::string entries = bytes;
  if (first_end < 5) {
    const std::string counter = bytes.substr(0, first_end);
    if (counter < "1" || counter > "4" || counter.size() != 1) return -1;
    entries = bytes.substr(first_end + 2);
  }
  const std::string first = entries.substr(0, entries.find("\r\n"));
  const size_t dash = first.find('-');
  if (dash == std::string::npos) return -1;
  const int k = std::atoi(first.c_str() + dash + 1);
  return entries == Lines(f.entries(k)) ? k : -1;
}

// A host that resolves links until killed. The scripted pages are empty, so
// a request ends without any reply: every message it sees is a failure.
[[noreturn]] void Rotate(const Family& f, const std::string& dir, int up, Tally& tally) {
  TheHost().Reset();
  fake::Plugin plugin(f.plugin);
  plugin.Init(0, dir.c_str());
  for (;;) {
    TheHost().calls.clear();
    plugin.GetDirectLink(kLink);
    for (const Call& c : TheHost().CallsOf({"ShowMsg", "HostReply"}))
      Send(up, "request: " + c.service + " " + c.args[0].substr(0, 200) + "\n");
    ++tally.requests;
  }
}

// A user saving the dialog again and again, each time a newer version; it
// tells which versions it saw saved.
[[noreturn]] void Save(const Family& f, const std::string& dir, int up, int first_version,
                       Tally& tally) {
  TheHost().Reset();
  fake::Plugin plugin(f.plugin);
  plugin.Init(0, dir.c_str());
  for (int k = first_version;; ++k) {
    TheHost().calls.clear();
    TheHost().options_reply = f.reply(k);
    plugin.GetOptions();
    const std::vector<Call> shown = TheHost().CallsOf({"ShowMsg"});
    Send(up, shown.empty() ? "saved " + std::to_string(k) + "\n"
                           : "save: " + shown[0].args[0].substr(0, 200) + "\n");
    ++tally.saves;
  }
}

class SharedFolder : public ::testing::TestWithParam<Family> {};

// Memory-backed where there is such a place: without the disk's syncs the
// writers meet far more often.
const char* BusyFolder() {
  struct stat st;
  return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : nullptr;
}

TEST_P(SharedFolder, RandomKillsNeverTearLoseOrUndoAnything) {
  const Family& f = GetParam();
  fake::TempDir dir(BusyFolder());
  const std::string path = dir.File(fake::AccountFile(f.plugin));
  fake::WriteFile(path, Lines(f.entries(0)));
  auto* tally = static_cast<Tally*>(
      mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(tally, MAP_FAILED);
  new (tally) Tally{};
  std::mt19937 random(20261217);
  int newest_saved = 0, next_version = 1, left_over = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::vector<pid_t> children;
    for (int i = 0; i <= kRotators; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(report[0]);
        try {
          if (i < kRotators) Rotate(f, dir.path(), report[1], *tally);
          Save(f, dir.path(), report[1], next_version, *tally);
        } catch (...) {
          _exit(2);
        }
      }
      children.push_back(pid);
    }
    close(report[1]);
    usleep(std::uniform_int_distribution<useconds_t>(5000, 60000)(random));
    for (const pid_t pid : children) kill(pid, SIGKILL);
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    }

    // Every line a child sent: a save it saw done, or a failure.
    const std::string reports = ReceiveAll(report[0]);
    close(report[0]);
    for (size_t at = 0, end; (end = reports.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = reports.substr(at, end - at);
      if (line.starts_with("saved ")) {
        newest_saved = std::max(newest_saved, std::atoi(line.c_str() + 6));
        continue;
      }
      ADD_FAILURE() << line;
    }
    next_version += 1000;  // the next round's saves are all newer

    const std::string after = fake::ReadFile(path);
    const int version = VersionOf(f, after);
    ASSERT_NE(version, -1) << "not a whole version: " << after;
    ASSERT_GE(version, newest_saved) << "a save was undone";
    for (const std::string& name : fake::Listing(dir.path()))
      if (platform::IsTemporaryOf(path, name)) ++left_over;

    // The next request goes on from whatever the kills left, and clears it.
    TheHost().Reset();
    fake::LinkRequest(f.plugin, dir, kLink);
    EXPECT_EQ(TheHost().CallsOf({"ShowMsg", "HostReply"}), std::vector<Call>{});
    EXPECT_EQ(fake::Listing(dir.path()),
              (std::vector<std::string>{fake::LockFile(f.plugin), fake::AccountFile(f.plugin)}));
  }
  std::cout << f.plugin << ": " << kRounds << " rounds of " << kRotators + 1 << " processes, "
            << tally->requests << " requests and " << tally->saves << " saves, newest save "
            << newest_saved << "; " << left_over << " kills left a temporary behind\n";
  munmap(tally, sizeof(Tally));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, SharedFolder, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.plugin); });

}  // namespace

// The lock file that every rewrite of an account file (and plghost's own
// files) waits on: made with the mode asked for, held by one holder at a
// time, let go by every way a holder can go. Only a regular file is ever
// opened, without waiting and never through a link; whatever else stands in
// its place is reported at once, and the file it guards is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "account_list.h"
#include "fake_host.h"
#include "files.h"

namespace {

using platform::FileLock;
using platform::WriteResult;
using platform::WriteStatus;

// A result as one readable line, so that status and reason are compared at once.
std::string Show(const WriteResult& r) {
  static const char* const kNames[] = {"Unchanged", "Written", "ReadOnly", "Locked", "Unlockable", "Failed"};
  const auto index = static_cast<size_t>(r.status);
  const std::string name = index < std::size(kNames) ? kNames[index] : "?";
  return r.reason.empty() ? name : name + ": " + r.reason;
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// ---- Holding and letting go ----

TEST(FileLock, MadeWithTheModeAskedForWhateverTheUmask) {
  for (const unsigned mode : {0600u, 0640u, 0644u, 0200u}) {
    SCOPED_TRACE(mode);
    fake::TempDir dir;
    const std::string lock_path = dir.File("a.lck");
    const mode_t old_mask = umask(077);
    FileLock lock;
    const WriteResult got = lock.Acquire(lock_path, 0, mode);
    umask(old_mask);
    EXPECT_EQ(Show(got), "Unchanged");
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(ModeOf(lock_path), mode);
    EXPECT_EQ(fake::ReadFile(lock_path), "");
  }
}

// A lock file that is there already is only opened: its mode and bytes stay.
TEST(FileLock, ExistingLockFileKeepsItsModeAndBytes) {
  fake::TempDir dir;
  const std::string lock_path = dir.File("a.lck");
  fake::WriteFile(lock_path, "kept");
  chmod(lock_path.c_str(), 0640);
  FileLock lock;
  EXPECT_EQ(Show(lock.Acquire(lock_path, 0, 0600)), "Unchanged");
  EXPECT_EQ(ModeOf(lock_path), 0640u);
  EXPECT_EQ(fake::ReadFile(lock_path), "kept");
}

// The ways a holder lets go; until then a second holder (in this process or
// another) is kept out for all of its wait.
struct Handover {
  const char* name;
  void (*let_go)(FileLock& first, const std::string& elsewhere);
  bool holds_after;  // a lock, though not this one
};

void PrintTo(const Handover& h, std::ostream* os) { *os << h.name; }

const Handover kHandovers[] = {
    {"Release", [](FileLock& first, const std::string&) { first.Release(); }, false},
    {"Destruction", [](FileLock& first, const std::string&) { FileLock gone(std::move(first)); }, false},
    {"MoveAssignedOver", [](FileLock& first, const std::string&) { first = FileLock(); }, false},
    {"AcquireOfAnotherLock",
     [](FileLock& first, const std::string& elsewhere) {
       EXPECT_EQ(Show(first.Acquire(elsewhere, 0)), "Unchanged");
     },
     true},
};

class FileLockHandover : public ::testing::TestWithParam<Handover> {};

TEST_P(FileLockHandover, KeepsOthersOutUntilLetGo) {
  fake::TempDir dir;
  const std::string lock_path = dir.File("a.lck");
  FileLock first, second;
  ASSERT_EQ(Show(first.Acquire(lock_path, 0)), "Unchanged");
  EXPECT_EQ(Show(second.Acquire(lock_path, 0)), "Locked");
  EXPECT_EQ(Show(second.Acquire(lock_path, 100)), "Locked");
  EXPECT_FALSE(second.held());

  // Moved, the lock stays held by its new owner.
  FileLock moved(std::move(first));
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(Show(second.Acquire(lock_path, 0)), "Locked");
  first = std::move(moved);
  EXPECT_TRUE(first.held());

  GetParam().let_go(first, dir.File("b.lck"));
  EXPECT_EQ(first.held(), GetParam().holds_after);
  EXPECT_EQ(Show(second.Acquire(lock_path, 0)), "Unchanged");
  EXPECT_TRUE(second.held());
}

INSTANTIATE_TEST_SUITE_P(Ways, FileLockHandover, ::testing::ValuesIn(kHandovers),
                         [](const auto& info) { return std::string(info.param.name); });

// Another process's lock: waited for while held, taken once let go.
TEST(FileLock, AnotherProcessKeepsItOutUntilItGoes) {
  fake::TempDir dir;
  const std::string lock_path = dir.File("a.lck");
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileLock lock;
    const bool held = lock.Acquire(lock_path, 0).status == WriteStatus::Unchanged;
    char c = held ? 'L' : 'x';
    if (write(up[1], &c, 1) != 1 || read(down[0], &c, 1) != 1) _exit(3);
    _exit(held ? 0 : 4);
  }
  char c = 0;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  FileLock lock;
  EXPECT_EQ(Show(lock.Acquire(lock_path, 200)), "Locked");
  ASSERT_EQ(write(down[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Show(lock.Acquire(lock_path, 60000)), "Unchanged");
  for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
}

// ---- Whatever is not a lock file of ours ----

// Plays the writer of a pipe at `path` whenever somebody waits to read it:
// a lock open that waited for a writer would hang the test rather than fail
// it.
class PipeWriter {
 public:
  explicit PipeWriter(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  ~PipeWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_) {
      struct stat st;
      if (lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
      }
      usleep(1000);
    }
  }

  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Obstacle {
  const char* name;
  bool needs_root;
  // Puts the obstacle where the lock file `lock` goes; `dir` is the folder.
  void (*setup)(const std::string& lock, const fake::TempDir& dir);
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

const Obstacle kObstacles[] = {
    {"Pipe", false,
     [](const std::string& lock, const fake::TempDir&) { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }},
    {"Folder", false,
     [](const std::string& lock, const fake::TempDir&) { ASSERT_EQ(mkdir(lock.c_str(), 0777), 0); }},
    {"Socket", false,
     [](const std::string& lock, const fake::TempDir&) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       ASSERT_GE(fd, 0);
       sockaddr_un at{};
       at.sun_family = AF_UNIX;
       ASSERT_LT(lock.size(), sizeof at.sun_path);
       std::memcpy(at.sun_path, lock.data(), lock.size());
       EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
       close(fd);
     }},
    {"Device", true,
     [](const std::string& lock, const fake::TempDir&) {
       ASSERT_EQ(mknod(lock.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
     }},
    {"LinkToAFile", false,
     [](const std::string& lock, const fake::TempDir& dir) {
       fake::WriteFile(dir.File("elsewhere"), "untouched");
       ASSERT_EQ(symlink("elsewhere", lock.c_str()), 0);
     }},
    {"LinkToNothing", false,
     [](const std::string& lock, const fake::TempDir&) { ASSERT_EQ(symlink("nowhere", lock.c_str()), 0); }},
};

// Every way to the lock: plghost's FileLock, a plug-in's rotation, and an
// update that would make its file (as plghost's state file).
enum class Way { FileLock, Rotation, NewFile };

class LockObstacle : public ::testing::TestWithParam<Obstacle> {};

TEST_P(LockObstacle, IsRefusedAtOnceAndNothingIsWritten) {
  const Obstacle& o = GetParam();
  if (o.needs_root && geteuid() != 0) GTEST_SKIP() << "only root may make a device node";
  for (const Way way : {Way::FileLock, Way::Rotation, Way::NewFile}) {
    SCOPED_TRACE(static_cast<int>(way));
    fake::TempDir dir;
    const std::string path = dir.File("CorvathL.txt");
    const std::string lock_path = platform::LockPathOf(path);
    const std::string before = "1\r\nu1:p1\r\nu2:p2\r\n";
    if (way == Way::Rotation) fake::WriteFile(path, before);
    o.setup(lock_path, dir);
    const std::vector<std::string> listing = fake::Listing(dir.path());
    const unsigned lock_mode = ModeOf(lock_path);
    const std::string refused = lock_path + ": not a regular file";

    PipeWriter writer(lock_path);
    switch (way) {
      case Way::FileLock: {
        FileLock lock;
        EXPECT_EQ(Show(lock.Acquire(lock_path, 5000)), "Unlockable: " + refused);
        EXPECT_FALSE(lock.held());
        break;
      }
      case Way::Rotation:
        EXPECT_EQ(utils::LoadAccountList(path, true, ""),
                  "\nFile \"" + path + "\" cannot be locked (" + refused + ")!");
        EXPECT_EQ(fake::ReadFile(path), before);
        break;
      case Way::NewFile: {
        bool changed = false;
        const WriteResult got = platform::UpdateTextFile(
            path, platform::IfMissing::Create, [&](platform::ReadStatus, platform::TextFile& file) {
              changed = true;
              file.lines = {"{}"};
              return true;
            });
        EXPECT_EQ(Show(got), "Unlockable: " + refused);
        EXPECT_FALSE(changed);
        break;
      }
    }
    EXPECT_EQ(fake::Listing(dir.path()), listing);
    EXPECT_EQ(ModeOf(lock_path), lock_mode);
    if (fake::Exists(dir.File("elsewhere"))) {
      EXPECT_EQ(fake::ReadFile(dir.File("elsewhere")), "untouched");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AtTheLockPath, LockObstacle, ::testing::ValuesIn(kObstacles),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock file of an account file is readable by whoever may read the
// account file (its read bits, plus the owner's write bit), so that every
// user sharing it waits for the others.
TEST(AccountLockFile, TakesTheAccountFilesReadBits) {
  const struct {
    unsigned account, lock;
  } kModes[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0644}, {0660, 0640}, {0604, 0604}};
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.account);
    fake::TempDir dir;
    const std::string path = dir.File("CorvathL.txt");
    fake::WriteFile(path, "u1:p1\r\n");
    chmod(path.c_str(), m.account);
    const mode_t old_mask = umask(077);
    const std::string got = utils::LoadAccountList(path, true, "");
    umask(old_mask);
    EXPECT_EQ(got, "u1:p1");
    EXPECT_EQ(ModeOf(platform::LockPathOf(path)), m.lock);
    EXPECT_EQ(ModeOf(path), m.account);
  }
}

}  // namespace

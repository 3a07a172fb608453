// The real Windows plug-ins, loaded the way the download manager loads them:
// LoadLibraryA, GetProcAddress by undecorated name, stdcall services. Every
// export call here goes through CallMeasuringStack, which checks that the
// callee removed exactly its arguments; every PageSink call made by the fake
// host is checked the same way (Host::stack_faults).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fake_host.h"
#include "profile.h"
#include "rotation_script.h"

namespace {

using fake::Call;
using fake::TheHost;

// Host services as 32-bit stack slots.
uint32_t Slot(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A loaded plug-in whose exports are called with their stack use checked.
class Loaded {
 public:
  explicit Loaded(const char* name) : plugin_(name) {}

  // PlgInit through the measured call, the fake host's six services in the
  // first slots; junk may ride in the upper bytes of the debug flag's slot.
  void Init(uint32_t debug_slot, const std::string& dir) {
    void* services[6];
    fake::Services(services);
    uint32_t args[8];
    for (int i = 0; i < 6; ++i) args[i] = Slot(services[i]);
    args[6] = debug_slot;
    args[7] = Slot(dir.c_str());
    EXPECT_EQ(Measured("PlgInit", args, 8), 0) << "PlgInit stack";
  }

  int Measured(const char* export_name, const uint32_t* args, int count) {
    void* fn = plugin_.Symbol(export_name);
    EXPECT_NE(fn, nullptr) << export_name;
    return fn ? fake::CallMeasuringStack(fn, args, count) : -1;
  }

  void GetDirectLink(const std::string& link) {
    const uint32_t arg = Slot(link.c_str());
    EXPECT_EQ(Measured("PlgGetDirectLink", &arg, 1), 0) << "PlgGetDirectLink stack";
  }
  void GetOptions() { EXPECT_EQ(Measured("PlgGetOptions", nullptr, 0), 0) << "PlgGetOptions stack"; }
  void GetAbout() { EXPECT_EQ(Measured("PlgGetAbout", nullptr, 0), 0) << "PlgGetAbout stack"; }
  void Destroy() { EXPECT_EQ(Measured("PlgDestroy", nullptr, 0), 0) << "PlgDestroy stack"; }
  fake::Plugin& plugin() { return plugin_; }

 private:
  fake::Plugin plugin_;
};

// A plug-in's run here: its name, lookups and registration from its test
// profile, the rest from the profile's Windows run.
struct Case : fake::WindowsRun {
  const char* name;
  std::vector<std::string> lookups;
  const char* registration;
  bool random_digit;
};

Case CaseOf(const fake::Profile& p) {
  return {p.windows, p.name, p.lookups, p.registration, fake::DrawsDigit(p.name)};
}

std::vector<Case> Cases() {
  std::vector<Case> all;
  for (const fake::Profile* p : fake::AllProfiles()) all.push_back(CaseOf(*p));
  return all;
}

// Scripts the fake host's answers.
void Script(const std::vector<fake::Transfer>& transfers) {
  for (const fake::Transfer& t : transfers) TheHost().On(t.method, t.url, t.body, t.headers);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WindowsPlugin : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { TheHost().Reset(); }
  void TearDown() override { EXPECT_EQ(TheHost().stack_faults, 0) << "PageSink stack use"; }

  std::string AccountFile() const;
  void WriteAccount() { fake::WriteFile(dir_.File(AccountFile()), std::string(GetParam().account) + "\r\n"); }

  fake::TempDir dir_;
};

std::string WindowsPlugin::AccountFile() const { return fake::AccountFile(GetParam().name); }

void ExpectFound(const Case& c, const std::vector<std::string>& replies) {
  ASSERT_EQ(replies.size(), 1u);
  if (!c.random_digit) {
    EXPECT_EQ(replies[0], c.found_reply);
    return;
  }
  const std::string prefix = std::string(c.found_reply) + "|";
  ASSERT_EQ(replies[0].size(), prefix.size() + 1) << replies[0];
  EXPECT_EQ(replies[0].substr(0, prefix.size()), prefix);
  EXPECT_GE(replies[0].back(), '1');
  EXPECT_LE(replies[0].back(), '6');
}

TEST_P(WindowsPlugin, InitPopsItsEightArgumentsAndRegistersLast) {
  Loaded loaded(GetParam().name);
  loaded.Init(0, dir_.path());
  std::vector<Call> expected;
  for (const auto& n : GetParam().lookups) expected.push_back({"HostGetProc", {n}});
  expected.push_back({"HostReply", {GetParam().registration}});
  EXPECT_EQ(TheHost().calls, expected);
}

TEST_P(WindowsPlugin, ExportsArePlainNamesThatPopTheirArguments) {
  Loaded loaded(GetParam().name);
  for (const char* name : {"PlgInit", "PlgDestroy", "PlgGetAbout", "PlgGetDirectLink"})
    EXPECT_NE(loaded.plugin().Symbol(name), nullptr) << name;
  EXPECT_EQ(loaded.plugin().Symbol("PlgGetOptions") != nullptr, GetParam().options_reply != nullptr);
  EXPECT_EQ(loaded.plugin().Symbol("PlgInit@32"), nullptr);
  EXPECT_EQ(loaded.plugin().Symbol("_PlgInit@32"), nullptr);

  loaded.Init(0, dir_.path());
  TheHost().calls.clear();
  loaded.GetAbout();
  ASSERT_EQ(TheHost().CallsOf({"ShowMsg"}).size(), 1u);
  loaded.Destroy();
  loaded.GetAbout();  // still works after PlgDestroy
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}).size(), 2u);
}

TEST_P(WindowsPlugin, DebugFlagIsReadFromTheLowByteOnly) {
  WriteAccount();
  const Case& c = GetParam();
  const std::string dump1 = dir_.path() + c.name + "1.html";
  const std::pair<uint32_t, bool> flags[] = {
      {0xABCD0001u, true}, {0xABCD0100u, false}, {0x00000002u, false}, {0xFFFFFF01u, true}};
  for (const auto& [slot, debug] : flags) {
    TheHost().Reset();
    Loaded loaded(c.name);
    loaded.Init(slot, dir_.path());
    Script(c.found);
    loaded.GetDirectLink(c.link);
    bool dumped = false;
    for (const auto& call : TheHost().CallsOf({"HostSaveFile"})) dumped |= call.args[0] == dump1;
    EXPECT_EQ(dumped, debug) << std::hex << slot;
  }
}

TEST_P(WindowsPlugin, ResolvesAFoundLinkAndRotatesTheAccountOnDisk) {
  const Case& c = GetParam();
  fake::WriteFile(dir_.File(AccountFile()), "first:account1\r\nsecond:account2\r\n");
  Loaded loaded(c.name);
  loaded.Init(1, dir_.path());
  for (int round = 1; round <= 3; ++round) {
    TheHost().calls.clear();
    TheHost().answers.clear();
    Script(c.found);
    loaded.GetDirectLink(c.link);
    ExpectFound(c, TheHost().Replies());
    const char* counter = round == 2 ? "2" : "1";
    EXPECT_EQ(fake::ReadFile(dir_.File(AccountFile())),
              std::string(counter) + "\r\nfirst:account1\r\nsecond:account2\r\n")
        << "round " << round;
  }
  // Debug mode: the first page was handed to the host as dump 1.
  bool dumped = false;
  for (const auto& call : TheHost().CallsOf({"HostSaveFile"}))
    dumped |= call.args[0] == dir_.path() + c.name + "1.html";
  EXPECT_TRUE(dumped);
}

TEST_P(WindowsPlugin, ReportsAFailure) {
  const Case& c = GetParam();
  WriteAccount();
  Loaded loaded(c.name);
  loaded.Init(0, dir_.path());
  TheHost().calls.clear();
  Script(c.failure);
  loaded.GetDirectLink(c.link);
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{c.failure_reply});
}

TEST_P(WindowsPlugin, MissingAccountFileIsShownAndReplied) {
  const Case& c = GetParam();
  Loaded loaded(c.name);
  loaded.Init(0, dir_.path());
  TheHost().calls.clear();
  loaded.GetDirectLink(c.link);
  const auto shown = TheHost().CallsOf({"ShowMsg"});
  ASSERT_EQ(shown.size(), 1u);
  const std::string expected_start = "File \"" + dir_.File(AccountFile()) + "\" not found!";
  EXPECT_EQ(shown[0].args[0].substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{"%" + shown[0].args[0]});
  EXPECT_TRUE(TheHost().CallsOf({"HostGet", "HostPost", "HTTPHead"}).empty());
}

TEST_P(WindowsPlugin, OptionsDialogWritesTheAccountFile) {
  const Case& c = GetParam();
  if (!c.options_reply) GTEST_SKIP() << "no options dialog";
  fake::WriteFile(dir_.File(AccountFile()), "1\r\n");
  Loaded loaded(c.name);
  loaded.Init(0, dir_.path());
  TheHost().options_reply = c.options_reply;
  loaded.GetOptions();
  EXPECT_EQ(TheHost().CallsOf({"SimpleOptions"}).size(), 1u);
  EXPECT_EQ(fake::ReadFile(dir_.File(AccountFile())), c.options_file);
  EXPECT_FALSE(fake::Exists(dir_.File(AccountFile()) + ".tmp"));
}

TEST_P(WindowsPlugin, ReadOnlyAccountFileStaysAsItWas) {
  const Case& c = GetParam();
  const std::string path = dir_.File(AccountFile());
  const std::string before = std::string(c.account) + "\r\n";
  fake::WriteFile(path, before);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  Loaded loaded(c.name);
  loaded.Init(0, dir_.path());
  TheHost().calls.clear();
  loaded.GetDirectLink(c.link);
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{"%File \"" + path + "\" is read only!"});
  EXPECT_EQ(fake::ReadFile(path), before);
  EXPECT_FALSE(fake::Exists(path + ".tmp"));
}

TEST_P(WindowsPlugin, FreeLibraryThenAFreshLoadStartsOver) {
  const Case& c = GetParam();
  {
    Loaded first(c.name);
    first.Init(1, dir_.path());
  }
  TheHost().calls.clear();
  WriteAccount();
  Loaded second(c.name);
  // The earlier load's debug mode is gone with it.
  second.Init(0, dir_.path());
  TheHost().calls.clear();
  Script(c.found);
  second.GetDirectLink(c.link);
  ExpectFound(c, TheHost().Replies());
  EXPECT_TRUE(TheHost().CallsOf({"HostSaveFile"}).empty());
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, WindowsPlugin, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The stack check itself: a callee that leaves its arguments is caught.
void __cdecl LeavesItsArguments(uint32_t, uint32_t) {}
void __stdcall RemovesItsArguments(uint32_t, uint32_t) {}

TEST(StackCheck, TellsTheConventionsApart) {
  const uint32_t args[2] = {1, 2};
  EXPECT_EQ(fake::CallMeasuringStack(reinterpret_cast<void*>(&LeavesItsArguments), args, 2), -8);
  EXPECT_EQ(fake::CallMeasuringStack(reinterpret_cast<void*>(&RemovesItsArguments), args, 2), 0);
}

// Under an ANSI code page of 1251 the system's own case mapping folds
// Cyrillic: a form field "пароль" removes the earlier line "ПАРОЛЬ=…", which
// lower-cases to the same text, before the plain-case duplicate.
TEST(WindowsCodePage, CyrillicCaseFollowsTheSystemMapping) {
  ASSERT_EQ(GetACP(), 1251u) << "run under a locale whose ANSI code page is 1251";
  TheHost().Reset();
  fake::TempDir dir;
  fake::WriteFile(dir.File("QuillaxL.txt"), "12345:secret1\r\n");
  Loaded loaded("QuillaxP");
  loaded.Init(0, dir.path());
  TheHost().On("POST", "http://quillax.com/login", "welcome");
  TheHost().On("GET", "http://quillax.com/f/1",
               "<form action=\"/dl/1\" class=\"download_form\">"
               "<input name=\"\xCF\xC0\xD0\xCE\xCB\xDC\" value=\"1\">"   // ПАРОЛЬ
               "<input name=\"\xEF\xE0\xF0\xEE\xEB\xFC\" value=\"2\">"   // пароль
               "<input name=\"\xEF\xE0\xF0\xEE\xEB\xFC\" value=\"3\">"   // пароль
               "</form>");
  TheHost().On("POST", "http://quillax.com/dl/1", "", "HTTP/1.1 302 Found\r\nLocation: http://x/y\r\n\r\n");
  loaded.GetDirectLink("http://quillax.com/f/1");
  const auto posts = TheHost().CallsOf({"HostPost"});
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].args[1], "%simple%\xEF\xE0\xF0\xEE\xEB\xFC=2\n\xEF\xE0\xF0\xEE\xEB\xFC=3");
}

}  // namespace

// ---- Account files shared with other hosts, in deep folders ----

namespace {

const Case& Dravik() {
  static const Case dravik = CaseOf(fake::ProfileOf("DravikP"));
  return dravik;
}

std::string ThisProgram() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 6000; ++i) {  // a minute: a second process starts slowly under emulation
    if (fake::Exists(path)) return true;
    Sleep(10);
  }
  return false;
}

// Another host holding the account file's lock, as this program started again
// with --hold-lock. It signals through files in `signals`: "held" once it holds
// the lock; it lets go `hold_ms` after the test writes "requesting", or, with
// 0, once the test writes "release"; and it leaves the account file's bytes at
// that moment in "seen", so that the test can tell whether anybody wrote
// while the lock was held.
class LockHolder {
 public:
  LockHolder(const std::string& account, const std::string& signals, int hold_ms) {
    // The folder goes without its closing backslash, which would escape the
    // quote after it.
    std::string command = "\"" + ThisProgram() + "\" --hold-lock \"" + account + "\" \"" +
                          signals.substr(0, signals.size() - 1) + "\" " + std::to_string(hold_ms);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
  }
  ~LockHolder() {
    if (!started_) return;
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }
  DWORD Finish() {
    DWORD code = 1;
    if (WaitForSingleObject(process_.hProcess, 120000) == WAIT_OBJECT_0)
      GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

int HoldLock(const std::string& account, const std::string& signals_folder, int hold_ms) {
  const std::string signals = signals_folder + "\\";
  // The lock file's name: the account file's, its last four bytes ".lck".
  const std::string lock_path = account.substr(0, account.size() - 4) + ".lck";
  HANDLE lock = CreateFileA(lock_path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED at{};
  if (lock == INVALID_HANDLE_VALUE || !LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 2;
  fake::WriteFile(signals + "held", "");
  if (hold_ms > 0) {
    if (!WaitForFile(signals + "requesting")) return 3;
    Sleep(static_cast<DWORD>(hold_ms));
  } else if (!WaitForFile(signals + "release")) {
    return 3;
  }
  fake::WriteFile(signals + "seen", fake::ReadFile(account));
  UnlockFileEx(lock, 0, 1, 0, &at);
  CloseHandle(lock);
  return 0;
}

class SharedAccounts : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }
  void TearDown() override { EXPECT_EQ(TheHost().stack_faults, 0) << "PageSink stack use"; }

  // One found-link request through DravikP bound to `folder`.
  std::vector<std::string> Request(Loaded& loaded) {
    TheHost().calls.clear();
    TheHost().answers.clear();
    Script(Dravik().found);
    loaded.GetDirectLink(Dravik().link);
    return TheHost().Replies();
  }

  fake::TempDir dir_, signals_;
};

const std::string kTwoAccounts = "first:account1\r\nsecond:account2\r\n";

TEST_F(SharedAccounts, RequestWaitsForAnotherHostsLockThenTakesItsTurn) {
  const std::string account = dir_.File("DravikL.txt");
  fake::WriteFile(account, "1\r\n" + kTwoAccounts);
  LockHolder holder(account, signals_.path(), 500);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(WaitForFile(signals_.File("held")));
  Loaded loaded("DravikP");
  loaded.Init(0, dir_.path());
  fake::WriteFile(signals_.File("requesting"), "");
  EXPECT_EQ(Request(loaded), std::vector<std::string>{Dravik().found_reply});
  EXPECT_EQ(holder.Finish(), 0u);
  // Nothing was written while the other host held the lock.
  EXPECT_EQ(fake::ReadFile(signals_.File("seen")), "1\r\n" + kTwoAccounts);
  EXPECT_EQ(fake::ReadFile(account), "2\r\n" + kTwoAccounts);
  EXPECT_EQ(TheHost().CallsOf({"HostPost"})[0].args[1], "%simple%login=second\npassword=account2");
}

TEST_F(SharedAccounts, RequestAndSaveGiveUpWhileAnotherHostKeepsTheLock) {
  const std::string account = dir_.File("DravikL.txt");
  fake::WriteFile(account, "1\r\n" + kTwoAccounts);
  LockHolder holder(account, signals_.path(), 0);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(WaitForFile(signals_.File("held")));
  Loaded loaded("DravikP");
  loaded.Init(0, dir_.path());
  const std::string locked = "File \"" + account + "\" is locked by another program (waited 5 seconds)";

  EXPECT_EQ(Request(loaded), std::vector<std::string>{"%" + locked + "!"});
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}), (std::vector<Call>{{"ShowMsg", {locked + "!", "0"}}}));
  EXPECT_TRUE(TheHost().CallsOf({"HostGet", "HostPost"}).empty());

  TheHost().calls.clear();
  TheHost().options_reply = "Login1=alpha\nPass1=bravo1\n";
  loaded.GetOptions();
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}),
            (std::vector<Call>{{"ShowMsg", {locked + ". The accounts were not saved.", "0"}}}));

  fake::WriteFile(signals_.File("release"), "");
  EXPECT_EQ(holder.Finish(), 0u);
  EXPECT_EQ(fake::ReadFile(account), "1\r\n" + kTwoAccounts);
  EXPECT_EQ(fake::Listing(dir_.path()), (std::vector<std::string>{"DravikL.lck", "DravikL.txt"}));
}

// A folder where the lock file goes is turned away at once, and the account
// file is never written without its lock.
TEST_F(SharedAccounts, FolderWhereTheLockGoesIsRefusedAndNothingIsWritten) {
  const std::string account = dir_.File("DravikL.txt");
  const std::string lock = dir_.File("DravikL.lck");
  fake::WriteFile(account, "1\r\n" + kTwoAccounts);
  ASSERT_TRUE(CreateDirectoryA(lock.c_str(), nullptr));
  Loaded loaded("DravikP");
  loaded.Init(0, dir_.path());
  const std::string refused = "File \"" + account + "\" cannot be locked (" + lock + ": not a regular file)";

  EXPECT_EQ(Request(loaded), std::vector<std::string>{"%" + refused + "!"});
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}), (std::vector<Call>{{"ShowMsg", {refused + "!", "0"}}}));
  EXPECT_TRUE(TheHost().CallsOf({"HostGet", "HostPost"}).empty());
  EXPECT_EQ(fake::ReadFile(account), "1\r\n" + kTwoAccounts);
  EXPECT_EQ(fake::Listing(dir_.path()), (std::vector<std::string>{"DravikL.lck", "DravikL.txt"}));
}

// The download manager loads plug-ins from folders close to the path limit
// of the ANSI file functions (259 characters): wherever the account file
// itself can be used, so can everything made beside it.
TEST_F(SharedAccounts, FolderOfTwoHundredFortySixBytesRotatesAndSaves) {
  std::string folder = dir_.path();
  while (folder.size() < 246) {
    const size_t room = 246 - folder.size() - 1;  // the separator takes one
    folder += std::string(std::min<size_t>(room, 100), 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.substr(0, folder.size() - 1).c_str(), nullptr)) << folder;
  }
  ASSERT_EQ(folder.size(), 246u);
  const std::string account = folder + "DravikL.txt";
  ASSERT_EQ(account.size(), 257u);
  fake::WriteFile(account, kTwoAccounts);
  Loaded loaded("DravikP");
  loaded.Init(0, folder);
  EXPECT_EQ(Request(loaded), std::vector<std::string>{Dravik().found_reply});
  EXPECT_EQ(fake::ReadFile(account), "1\r\n" + kTwoAccounts);
  EXPECT_EQ(Request(loaded), std::vector<std::string>{Dravik().found_reply});
  EXPECT_EQ(fake::ReadFile(account), "2\r\n" + kTwoAccounts);

  TheHost().calls.clear();
  TheHost().options_reply = "Login1=alpha\nPass1=bravo1\n";
  loaded.GetOptions();
  EXPECT_TRUE(TheHost().CallsOf({"ShowMsg"}).empty());
  EXPECT_EQ(fake::ReadFile(account), "alpha:bravo1\r\nsecond:account2\r\n");
  EXPECT_EQ(fake::Listing(folder), (std::vector<std::string>{"DravikL.lck", "DravikL.txt"}));
}

// A temporary left read-only by a writer that is gone (or copied from
// read-only media) neither blocks the rewrite nor lends the account file its
// attribute; a file that is not one of our temporaries is left alone.
TEST_F(SharedAccounts, ReadOnlyLeftoverTemporaryIsClearedAndLendsNothing) {
  const std::string account = dir_.File("DravikL.txt");
  fake::WriteFile(account, kTwoAccounts);
  for (const char* name : {"DravikL~abc", "DravikL.txt.tmp"}) {
    fake::WriteFile(dir_.File(name), "half a fi");
    fake::MakeReadOnly(dir_.File(name));
  }
  Loaded loaded("DravikP");
  loaded.Init(0, dir_.path());
  for (const char* counter : {"1", "2"}) {
    EXPECT_EQ(Request(loaded), std::vector<std::string>{Dravik().found_reply});
    EXPECT_EQ(fake::ReadFile(account), counter + ("\r\n" + kTwoAccounts));
    EXPECT_EQ(GetFileAttributesA(account.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  }
  EXPECT_EQ(fake::Listing(dir_.path()),
            (std::vector<std::string>{"DravikL.lck", "DravikL.txt", "DravikL.txt.tmp"}));
  EXPECT_EQ(fake::ReadFile(dir_.File("DravikL.txt.tmp")), "half a fi");
}

// The same scripted run as the native build's, call for call and byte for byte.
TEST(BothBuilds, RotationGivesTheRecordedCallsAndFiles) {
  TheHost().Reset();
  fake::TempDir dir;
  EXPECT_EQ(fake::RotationTranscript(dir), fake::ExpectedRotationTranscript());
  EXPECT_EQ(TheHost().stack_faults, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--hold-lock")
    return argc == 5 ? HoldLock(argv[2], argv[3], std::atoi(argv[4])) : 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The options dialog in the terminal: answers piped in (stdin not a tty)
// and typed on a pseudo-terminal, where passwords are read without echo.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include <regex>

#include "harness.h"

namespace {

using e2e::PluginFolder;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::WriteFile;

// A counter line comes first, then four login:password pairs, although the dialog shows only
// three. The dialog cases show that saving drops the counter line and keeps the unseen fourth
// pair.
const char* const kDravikFile = "3\r\nu1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n";

// One piped run of the options dialog: the account file before and after, the exact stderr
// transcript, and the exit status.
struct DialogCase {
  const char* name;
  const char* plugin;
  const char* file;     // account file name
  const char* before;   // its contents; null: no file
  std::string answers;  // what is typed, line by line
  const char* after;    // the file afterwards; null: no file
  const char* transcript;
  int status = 0;       // 1: cancelled
};

// Lets gtest name a case by its name instead of dumping the struct's bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class PlghostOptions : public ::testing::TestWithParam<DialogCase> {};

// The answers come on stdin as a pipe, so nothing is echoed. Still, the transcript has a line end
// after every prompt, everything goes to stderr, and stdout stays empty.
TEST_P(PlghostOptions, PipedAnswers) {
  const DialogCase& c = GetParam();
  PluginFolder folder;
  if (c.before) WriteFile(folder.File(c.file), c.before);
  const e2e::Result r = RunHost({"--plugins", folder.folder(), "options", c.plugin}, c.answers);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.transcript);
  // A null after means the file must not exist, which ReadFile reports as "<missing>".
  EXPECT_EQ(ReadFile(folder.File(c.file)), c.after ? c.after : "<missing>");
}

using namespace std::string_literals;

// Answers holding a NUL use the s suffix, because a plain literal turned into std::string would
// stop at the \0 of "p\0w". In GoldNumbers, Enter keeps 1111, "-" clears 2222, 9999 replaces 3333,
// and "maybe" is asked again. 4444 is never shown and is kept, which gives 1111, 9999, 4444.
const DialogCase kDialogCases[] = {
    // CR, LF or NUL would split the entry; a login's ":" would move the
    // split between login and password. Each is refused and asked again.
    {"RefusedAnswersAskedAgain", "DravikP", "DravikL.txt", nullptr, "a\rb\nbad:login\ngood\np\0w\npw:with:colons\n\n\n\n\ny\n"s,
     "good:pw:with:colons\r\n",
     "== Dravik Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 []: \nAn answer cannot hold CR, LF or NUL bytes. Please type it again.\n"
     "Login 1 []: \nLogin 1 cannot hold \":\", which separates the login from the password in the account file. "
     "Please type it again.\n"
     "Login 1 []: \nPassword 1 []: \nAn answer cannot hold CR, LF or NUL bytes. Please type it again.\n"
     "Password 1 []: \nLogin 2 []: \nPassword 2 []: \nLogin 3 []: \nPassword 3 []: \n"
     "Save? [y/n]: \nsaved\n"},
    {"AccountIdWithAColon", "QuillaxP", "QuillaxL.txt", nullptr, "100:200\n100200\nsecret\n\n\n\n\ny\n",
     "100200:secret\r\n",
     "== Quillax Premium Options ==\n"
     "* If you have only one login, fill only\nAccount-ID 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Account-ID 1 []: \nAccount-ID 1 cannot hold \":\", which separates the login from the password in the "
     "account file. Please type it again.\n"
     "Account-ID 1 []: \nPassword 1 []: \nAccount-ID 2 []: \nPassword 2 []: \n"
     "Account-ID 3 []: \nPassword 3 []: \n"
     "Save? [y/n]: \nsaved\n"},
    {"ClearTheSecondPair", "DravikP", "DravikL.txt", kDravikFile, "\n\n-\n-\n\n\ny\n",
     "u1:p1pw\r\nu3:p3pw\r\nu4:p4pw\r\n",
     "== Dravik Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 [u1]: \nPassword 1 [****]: \nLogin 2 [u2]: \nPassword 2 [****]: \n"
     "Login 3 [u3]: \nPassword 3 [****]: \n"
     "Save? [y/n]: \nsaved\n"},
    {"UnchangedDropsTheCounterLine", "CorvathP", "CorvathL.txt", kDravikFile, "\n\n\n\n\n\ny\n",
     "u1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n",
     "== Corvath Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 [u1]: \nPassword 1 [****]: \nLogin 2 [u2]: \nPassword 2 [****]: \n"
     "Login 3 [u3]: \nPassword 3 [****]: \n"
     "Save? [y/n]: \nsaved\n"},
    {"NewFileWithAnAccountId", "QuillaxP", "QuillaxL.txt", nullptr, "100200\nsecret=with|bar\n\n\n\n\nyes\n",
     "100200:secret=with|bar\r\n",
     "== Quillax Premium Options ==\n"
     "* If you have only one login, fill only\nAccount-ID 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Account-ID 1 []: \nPassword 1 []: \nAccount-ID 2 []: \nPassword 2 []: \n"
     "Account-ID 3 []: \nPassword 3 []: \n"
     "Save? [y/n]: \nsaved\n"},
    {"GoldNumbers", "BrondelP", "BrondelL.txt", "2\r\n1111\r\n2222\r\n3333\r\n4444\r\n", "\n-\n9999\nmaybe\nY\n",
     "1111\r\n9999\r\n4444\r\n",
     "== Brondel Premium options ==\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Number for GOLD 1 [1111]: \nNumber for GOLD 2 [2222]: \nNumber for GOLD 3 [3333]: \n"
     "Save? [y/n]: \nPlease answer y or n: \nsaved\n"},
    {"DeclinedLeavesTheFile", "MarzetP", "MarzetL.txt", "1\r\n7700112233\r\n", "42\n\n\nn\n",
     "1\r\n7700112233\r\n",
     "== Marzet Premium options ==\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Number for GOLD 1 [7700112233]: \nNumber for GOLD 2 []: \nNumber for GOLD 3 []: \n"
     "Save? [y/n]: \ncancelled\n",
     1},
    // Saving is never the default: Enter asks again.
    {"SaveHasNoDefault", "MarzetP", "MarzetL.txt", "1\r\n7700112233\r\n", "\n\n\n\nY\n", "7700112233\r\n",
     "== Marzet Premium options ==\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Number for GOLD 1 [7700112233]: \nNumber for GOLD 2 []: \nNumber for GOLD 3 []: \n"
     "Save? [y/n]: \nPlease answer y or n: \nsaved\n"},
    // A login cleared while its password stays would be saved as ":p1pw".
    {"ClearedLoginAskedAgain", "DravikP", "DravikL.txt", kDravikFile, "-\n\nfresh\n\n\n\n\ny\n",
     "fresh:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n",
     "== Dravik Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 [u1]: \nPassword 1 [****]: \n"
     "Login 1 is empty, but Password 1 is kept; type the login, or \"-\" to clear Password 1 too.\n"
     "Login 1 []: \nLogin 2 [u2]: \nPassword 2 [****]: \nLogin 3 [u3]: \nPassword 3 [****]: \n"
     "Save? [y/n]: \nsaved\n"},
    {"ClearedLoginClearsItsPassword", "DravikP", "DravikL.txt", kDravikFile, "\n\n-\n\n-\n\n\ny\n",
     "u1:p1pw\r\nu3:p3pw\r\nu4:p4pw\r\n",
     "== Dravik Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 [u1]: \nPassword 1 [****]: \nLogin 2 [u2]: \nPassword 2 [****]: \n"
     "Login 2 is empty, but Password 2 is kept; type the login, or \"-\" to clear Password 2 too.\n"
     "Login 2 []: \nPassword 2 cleared.\nLogin 3 [u3]: \nPassword 3 [****]: \n"
     "Save? [y/n]: \nsaved\n"},
    // An answer without its LF was never confirmed.
    {"LastAnswerWithoutItsLineEnd", "MarzetP", "MarzetL.txt", "1\r\n7700112233\r\n", "\n\n\ny", "1\r\n7700112233\r\n",
     "== Marzet Premium options ==\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Number for GOLD 1 [7700112233]: \nNumber for GOLD 2 []: \nNumber for GOLD 3 []: \n"
     "Save? [y/n]: \ncancelled\n",
     1},
    {"InputEndsEarly", "DravikP", "DravikL.txt", kDravikFile, "new-login\n", kDravikFile,
     "== Dravik Premium Options ==\n"
     "* If you have only one login, fill only\nLogin 1 and Password 1\n"
     "(Enter keeps the value in brackets, \"-\" clears it.)\n"
     "Login 1 [u1]: \nPassword 1 [****]: \ncancelled\n",
     1},
};

// Test names come from each case's name, so the names must be unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Dialogs, PlghostOptions, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The plug-in could not write its file: its message, then "not saved", and
// a non-zero exit. The message's wording is the plug-in's; only its being
// there counts.
TEST(PlghostOptionsNotSaved, ReadOnlyAccountFile) {
  PluginFolder folder;
  const std::string file = folder.File("DravikL.txt");
  WriteFile(file, "demo:demo-pass\r\n");
  // Mode 0444 makes the plug-in's write fail. Login 1 is changed to "new", so the dialog reaches
  // Save with a change to write.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  const e2e::Result r = RunHost({"--plugins", folder.folder(), "options", "DravikP"}, "new\n\n\n\n\n\ny\n");
  // Exit 3 marks the failed save, apart from the 1 of a cancel.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(ReadFile(file), "demo:demo-pass\r\n");
  const std::string tail = "Save? [y/n]: \n[DravikP] ";
  ASSERT_NE(r.err.find(tail), std::string::npos) << r.err;
  // Only the shape is checked: one non-empty line after the plug-in's tag, then "not saved" ending
  // the output.
  EXPECT_TRUE(std::regex_match(r.err.substr(r.err.find(tail) + tail.size()), std::regex("[^\n]+\nnot saved\n"))) << r.err;
  EXPECT_EQ(r.err.find("\nsaved\n"), std::string::npos);
}

TEST(PlghostOptionsThenResolve, SavedAccountIsUsedByTheNextRequest) {
  e2e::StandIns standins;
  PluginFolder folder;
  // The lowercase plug-in name is accepted. The piped cases save no counter line, so the leading
  // "1" expected afterwards comes from the resolve run.
  ASSERT_EQ(RunHost({"--plugins", folder.folder(), "options", "dravikp"}, "demo\ndemo-pass\n\n\n\n\ny\n").status, 0);
  std::vector<std::string> args = {"--plugins", folder.folder()};
  args.insert(args.end(), standins.ResolveArgs().begin(), standins.ResolveArgs().end());
  args.insert(args.end(), {"resolve", standins.Link("dravik.ru", "/file/small")});
  const e2e::Result r = RunHost(args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(folder.File("DravikL.txt")), "1\r\ndemo:demo-pass\r\n");
}

// plghost on a pseudo-terminal: each answer is typed once its prompt shows.
class Terminal {
 public:
  // The argv pointers point into program and args, which live until execv replaces the child.
  // forkpty gives the child the pseudo-terminal as its controlling terminal and standard streams.
  // _exit(127) after a failed execv keeps the child out of the test's own code.
  explicit Terminal(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    const std::string program = PLGHOST_EXE;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  // Finish sets pid_ to -1, so a child already reaped is not waited for again.
  ~Terminal() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Whether the terminal echoes what is typed (its settings outlive
  // plghost). The side opened to look is closed again, so that reading the
  // other side still ends when plghost does.
  bool Echoes() {
    // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    termios mode{};
    const bool echoes = tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    close(slave);
    return echoes;
  }
  // Reads until `prompt` has appeared (false when the program ended first).
  bool WaitFor(const std::string& prompt) {
    // The search starts at checked_, past the last prompt matched, so a repeated prompt needs a
    // fresh appearance. For example, matching "Login 1 []: " at offset 100 moves checked_ to 112.
    while (seen_.find(prompt, checked_) == std::string::npos) {
      char buffer[1024];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      // Once plghost and every other holder of the other side are gone, read on the master fails
      // (EIO on Linux) instead of returning 0, so both cases end the wait.
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<size_t>(n));
    }
    checked_ = seen_.find(prompt, checked_) + prompt.size();
    return true;
  }
  void Type(const std::string& line) {
    // Only a LF is written, and the terminal echoes it as CR LF. That is why typed answers appear
    // followed by "\r\n".
    const std::string text = line + "\n";
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int Finish() {
    char buffer[1024];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) seen_.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A death by signal is kept in signal_, and the -1 return sets it apart from every exit code.
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int signal() const { return signal_; }
  const std::string& seen() const { return seen_; }
  int master() const { return master_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int signal_ = 0;
  std::string seen_;
  // An offset into seen_ just past the last prompt that WaitFor matched.
  size_t checked_ = 0;
};

// No file exists yet, so every prompt shows empty brackets. The login is echoed with its line end.
// At the password only the line end shows, and the secret appears nowhere on screen yet still
// reaches the file.
TEST(PlghostOptionsTerminal, PasswordsAreNotEchoed) {
  PluginFolder folder;
  Terminal terminal({"--plugins", folder.folder(), "options", "CorvathP"});
  const std::pair<const char*, const char*> steps[] = {
      {"Login 1 []: ", "visible-login"}, {"Password 1 []: ", "hidden-secret"}, {"Login 2 []: ", ""},
      {"Password 2 []: ", ""},           {"Login 3 []: ", ""},                 {"Password 3 []: ", ""},
      {"Save? [y/n]: ", "y"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.seen();
    terminal.Type(answer);
  }
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.seen().find("Login 1 []: visible-login\r\n"), std::string::npos) << terminal.seen();
  EXPECT_NE(terminal.seen().find("Password 1 []: \r\n"), std::string::npos) << terminal.seen();
  EXPECT_EQ(terminal.seen().find("hidden-secret"), std::string::npos) << terminal.seen();
  EXPECT_EQ(ReadFile(folder.File("CorvathL.txt")), "visible-login:hidden-secret\r\n");
}

}  // namespace

namespace {

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class PlghostOptionsSignals : public ::testing::TestWithParam<SignalCase> {};

// Ended at a password prompt by a signal from elsewhere: plghost ends as
// the signal says, with the echo back on.
TEST_P(PlghostOptionsSignals, EchoRestored) {
  PluginFolder folder;
  Terminal terminal({"--plugins", folder.folder(), "options", "CorvathP"});
  ASSERT_TRUE(terminal.WaitFor("Login 1 []: ")) << terminal.seen();
  terminal.Type("someone");
  ASSERT_TRUE(terminal.WaitFor("Password 1 []: ")) << terminal.seen();
  EXPECT_FALSE(terminal.Echoes());
  kill(terminal.pid(), GetParam().signal);
  EXPECT_EQ(terminal.Finish(), -1);
  EXPECT_EQ(terminal.signal(), GetParam().signal);
  EXPECT_TRUE(terminal.Echoes());
  EXPECT_EQ(ReadFile(folder.File("CorvathL.txt")), "<missing>");
}

// Both signals are sent by kill from outside, unlike the keys typed in the way-out cases below.
const SignalCase kSignalCases[] = {
    {"Terminated", SIGTERM},
    {"HungUp", SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Signals, PlghostOptionsSignals, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's ways out at a prompt, typed on the terminal: each cancels,
// says so on a line of its own, leaves the echo on and the file as it was.
struct WayOutCase {
  const char* name;
  const char* prompt;  // where the keys are typed
  const char* keys;
  const char* tail;    // what the terminal shows from the prompt on
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class PlghostOptionsWayOut : public ::testing::TestWithParam<WayOutCase> {};

// The file is written first so that the prompts show [u1] and [****]. For a password case, Enter
// keeps Login 1. The keys are then written raw, with no line end, so Ctrl-C and Ctrl-D reach the
// terminal's line handling as if typed. A Ctrl-C ends with status 1, not by the signal.
TEST_P(PlghostOptionsWayOut, Cancels) {
  const WayOutCase& c = GetParam();
  PluginFolder folder;
  WriteFile(folder.File("CorvathL.txt"), kDravikFile);
  Terminal terminal({"--plugins", folder.folder(), "options", "CorvathP"});
  ASSERT_TRUE(terminal.WaitFor("Login 1 [u1]: ")) << terminal.seen();
  if (std::string(c.prompt) != "Login 1 [u1]: ") {
    terminal.Type("");
    ASSERT_TRUE(terminal.WaitFor(c.prompt)) << terminal.seen();
  }
  ASSERT_EQ(write(terminal.master(), c.keys, strlen(c.keys)), static_cast<ssize_t>(strlen(c.keys)));
  EXPECT_EQ(terminal.Finish(), 1);
  const std::string& seen = terminal.seen();
  // rfind takes the last appearance of the prompt, so the tail compared starts where the keys were
  // typed.
  const size_t at = seen.rfind(c.prompt);
  ASSERT_NE(at, std::string::npos) << seen;
  EXPECT_EQ(seen.substr(at), c.tail);
  EXPECT_TRUE(terminal.Echoes());
  EXPECT_EQ(ReadFile(folder.File("CorvathL.txt")), kDravikFile);
}

// At a login the terminal echoes ^C and typed text. At a password, where echo is off, only the
// line end follows the prompt. Ctrl-D after text hands that text over without a LF, and like a
// piped answer without its LF it is not taken.
const WayOutCase kWayOutCases[] = {
    {"CtrlCAtALogin", "Login 1 [u1]: ", "\x03", "Login 1 [u1]: ^C\r\ncancelled\r\n"},
    {"CtrlCAtAPassword", "Password 1 [****]: ", "\x03", "Password 1 [****]: \r\ncancelled\r\n"},
    {"CtrlDAtAnEmptyAnswer", "Login 1 [u1]: ", "\x04", "Login 1 [u1]: \r\ncancelled\r\n"},
    // What was typed is not taken, and the next prompt never shows.
    {"CtrlDAfterTypedText", "Login 1 [u1]: ", "typed\x04", "Login 1 [u1]: typed\r\ncancelled\r\n"},
    {"CtrlDAfterATypedPassword", "Password 1 [****]: ", "secret\x04", "Password 1 [****]: \r\ncancelled\r\n"},
};

// Each case is named by its name, as in the other suites.
INSTANTIATE_TEST_SUITE_P(Keys, PlghostOptionsWayOut, ::testing::ValuesIn(kWayOutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --on-complete and --on-error: what the command gets, what is logged of
// it, and how one that runs too long is ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "hooks.h"
#include "temp_dir.h"

namespace {

using common::ReadFile;
using common::TempDir;
using common::WriteFile;

// log_ gathers every line a hook run reports; the callback from Log() takes mutex_, so it can be
// called from a thread other than the test's.
class Hooks : public ::testing::Test {
 protected:
  // A script of the test's; the hook runs it directly.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.File(name);
    WriteFile(path, "#!/bin/sh\n" + body);
    // The owner's execute bit lets the hook run as a program, with its #!/bin/sh line choosing the
    // shell.
    chmod(path.c_str(), 0700);
    return path;
  }
  std::function<void(const std::string&)> Log() {
    // Captures this, so the fixture must outlive every call, including calls from hooks a
    // HookRunner still has queued.
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(line);
    };
  }
  static plghost::HookEvent Event() {
    plghost::HookEvent e;
    e.id = 7;
    // The shell metacharacters in file and link must reach the hook byte for byte, in its
    // arguments and its environment alike.
    e.file = "/downloads/a file $(id).bin";
    e.link = "http://dravik.ru/f?x=1&y=`reboot`;'\"";
    e.plugin = "DravikP";
    e.bytes = 1234;
    e.result = "direct";
    // Empty, yet PLGHOST_MESSAGE= must still be set.
    e.message = "";
    return e;
  }

  TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(Hooks, ArgumentsAndEnvironmentAsTheyAre) {
  const std::string out = dir_.File("out");
  // The brackets show each argument's exact bounds, and the sorted env output fixes the seven
  // PLGHOST_ variables.
  const std::string hook = Script("hook", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >" + out +
                                              "\nenv | grep '^PLGHOST_' | sort >>" + out + "\n");
  const plghost::HookOutcome r = plghost::RunHook(hook, Event(), std::chrono::seconds(30), Log());
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(ReadFile(out),
            "[7]\n[/downloads/a file $(id).bin]\n[http://dravik.ru/f?x=1&y=`reboot`;'\"]\n"
            "PLGHOST_BYTES=1234\nPLGHOST_FILE=/downloads/a file $(id).bin\nPLGHOST_ID=7\n"
            "PLGHOST_LINK=http://dravik.ru/f?x=1&y=`reboot`;'\"\nPLGHOST_MESSAGE=\nPLGHOST_PLUGIN=DravikP\n"
            "PLGHOST_RESULT=direct\n");
  EXPECT_TRUE(log_.empty());
}

TEST_F(Hooks, OutputAndEndsAreLogged) {
  struct Case {
    const char* name;
    std::string body;
    std::chrono::milliseconds timeout;
    int status;
    bool timed_out;
    std::vector<std::string> log;  // with "NAME" for the hook's path
  };
  // In TooMuchOutput, 70000 bytes without a LF give one line of 65536 and a count of the rest:
  // 70000 - 65536 = 4464. IgnoresTheFirstSignal ignores TERM, which sleep inherits, yet the hook
  // must still be stopped.
  const Case cases[] = {
      {"LinesWithControlBytes", "printf 'one\\ntwo\\033[2J\\n' ; printf 'to stderr' >&2; exit 3\n", std::chrono::seconds(30), 3,
       false, {"hook NAME: one", "hook NAME: two\\x1b[2J", "hook NAME: to stderr", "hook NAME exited with 3"}},
      {"RunsTooLong", "echo started; exec sleep 30\n", std::chrono::milliseconds(300), -1, true,
       {"hook NAME: started", "hook NAME ran past its 0.3 s and was stopped"}},
      {"IgnoresTheFirstSignal", "trap '' TERM; echo started; sleep 30; sleep 30\n", std::chrono::milliseconds(300), -1,
       true, {"hook NAME: started", "hook NAME ran past its 0.3 s and was stopped"}},
      {"TooMuchOutput", "head -c 70000 /dev/zero | tr '\\0' 'x'\n", std::chrono::seconds(30), 0, false,
       {"hook NAME: " + std::string(65536, 'x'), "hook NAME: 4464 more bytes of output not shown"}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, since one fixture and its log serve the whole loop.
    log_.clear();
    const std::string hook = Script(c.name, c.body);
    const plghost::HookOutcome r = plghost::RunHook(hook, Event(), c.timeout, Log());
    EXPECT_TRUE(r.started) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.timed_out, c.timed_out) << c.name;
    std::vector<std::string> want;
    // line is a copy. Each expected line must hold NAME, or find returns npos and replace throws.
    for (std::string line : c.log) want.push_back(line.replace(line.find("NAME"), 4, hook));
    EXPECT_EQ(log_, want) << c.name;
  }
}

TEST_F(Hooks, MissingCommand) {
  // error holds the system's message for the failed start, and the same message ends the one line
  // logged.
  const plghost::HookOutcome r = plghost::RunHook(dir_.File("nothing-here"), Event(), std::chrono::seconds(5), Log());
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, "No such file or directory");
  EXPECT_EQ(log_, std::vector<std::string>{"hook " + dir_.File("nothing-here") + " could not start: No such file or directory"});
}

TEST_F(Hooks, RunnerPicksTheHookByTheEnd) {
  const std::string out = dir_.File("out");
  const std::string done = Script("done", "echo \"done $1 $PLGHOST_RESULT\" >>" + out + "\n");
  {
    // With no --on-error command, Finished(..., false) runs nothing. Leaving the scope waits for
    // the queued hooks, so out is read only after the block.
    plghost::HookRunner runner(done, "", std::chrono::seconds(30), Log());
    plghost::HookEvent ok = Event();
    runner.Finished(ok, true);
    plghost::HookEvent failed = Event();
    failed.id = 8;
    failed.result = "not found";
    runner.Finished(failed, false);  // no --on-error: nothing runs
    // ok changes after being handed over, yet the first output line still says 7, so the first
    // call's values were kept.
    ok.id = 9;
    runner.Finished(ok, true);
  }  // waits for the hooks queued
  EXPECT_EQ(ReadFile(out), "done 7 direct\ndone 9 direct\n");
}

}  // namespace

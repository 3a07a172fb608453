// --on-complete and --on-error: a command of the user's run after each
// link, directly (no shell reads its arguments), with what the link came to
// as arguments and environment, within a time limit, its output in the log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plghost {

struct HookEvent {
  int64_t id = 0;  // the link's id in the service's queue; its place in the run for download
  std::string file;
  std::string link;
  std::string plugin;
  std::optional<uint64_t> bytes;
  std::string result;  // as --json has it
  std::string message;
};

struct HookOutcome {
  bool started = false;
  int status = -1;        // the exit status; -1 when it ended by a signal
  bool timed_out = false;  // ended by plghost after the time limit
  std::string error;      // why it could not start
};

inline constexpr size_t kMaxHookOutput = 64 * 1024;  // logged of each run; the rest is counted

// Runs `command` (a path, or a name looked up in PATH) with the arguments
// ID FILE LINK and PLGHOST_ID, PLGHOST_FILE, PLGHOST_LINK, PLGHOST_PLUGIN,
// PLGHOST_BYTES, PLGHOST_RESULT, PLGHOST_MESSAGE added to plghost's
// environment, in a process group of its own; standard input is /dev/null.
// Each line of its output (stdout and stderr) goes to `log`. After
// `timeout` the group gets SIGTERM, and SIGKILL 2 s later.
HookOutcome RunHook(const std::string& command, const HookEvent& event, std::chrono::milliseconds timeout,
                    const std::function<void(const std::string&)>& log);

// Runs hooks one after another on a thread of its own, so that neither the
// downloads nor the service wait for them.
class HookRunner {
 public:
  HookRunner(std::string on_complete, std::string on_error, std::chrono::milliseconds timeout,
             std::function<void(const std::string&)> log);
  // Waits for the hooks already queued.
  ~HookRunner();
  HookRunner(const HookRunner&) = delete;
  HookRunner& operator=(const HookRunner&) = delete;

  bool active() const { return !on_complete_.empty() || !on_error_.empty(); }
  // A link is done (`ok`) or failed: its hook, if there is one, is queued.
  void Finished(HookEvent event, bool ok);

 private:
  void Work();

  const std::string on_complete_;
  const std::string on_error_;
  const std::chrono::milliseconds timeout_;
  const std::function<void(const std::string&)> log_;
  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::pair<std::string, HookEvent>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace plghost

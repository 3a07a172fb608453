/*
 * Runs the user's hook commands. RunHook starts the command with posix_spawnp, passing ID FILE
 * LINK as arguments and the PLGHOST_ variables in its environment, and sends both of its output
 * streams into one pipe. It logs the pipe line by line up to kMaxHookOutput bytes, signals the
 * hook's process group once the time limit passes, then reaps the child. HookRunner queues each
 * event on Finished, and one worker thread, started by the constructor, runs them in order. The
 * destructor sets stop_, and the worker empties the queue before it returns.
 */
#include "hooks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"

extern char** environ;

namespace plghost {

namespace {

// An environment entry or an argument: a NUL byte would cut it short, so
// it is shown as the two characters "\0" instead.
std::string NoNul(std::string text) {
  // The search restarts at at + 2, past the two characters just put in, so "a\0b" becomes the four
  // characters a, backslash, 0, b.
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) text.replace(at, 1, "\\0");
  return text;
}

// "60 s", "0.3 s".
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

HookOutcome RunHook(const std::string& command, const HookEvent& event, std::chrono::milliseconds timeout,
                    const std::function<void(const std::string&)>& log) {
  HookOutcome outcome;
  const std::string name = Visible(command);
  std::vector<std::string> args = {NoNul(command), std::to_string(event.id), NoNul(event.file), NoNul(event.link)};
  std::vector<std::string> env;
  // PLGHOST_ entries inherited by plghost are left out, so each variable below appears exactly
  // once, with this event's value.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PLGHOST_", 8) != 0) env.emplace_back(*e);
  env.push_back("PLGHOST_ID=" + std::to_string(event.id));
  env.push_back("PLGHOST_FILE=" + NoNul(event.file));
  env.push_back("PLGHOST_LINK=" + NoNul(event.link));
  env.push_back("PLGHOST_PLUGIN=" + NoNul(event.plugin));
  // Empty when the byte count is unknown.
  env.push_back("PLGHOST_BYTES=" + (event.bytes ? std::to_string(*event.bytes) : std::string()));
  env.push_back("PLGHOST_RESULT=" + NoNul(event.result));
  env.push_back("PLGHOST_MESSAGE=" + NoNul(event.message));
  std::vector<char*> argv, envp;
  // argv and envp point into args and env, which must stay alive until posix_spawnp returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  // With O_CLOEXEC the child keeps no copy of the read end; the dup2 copies on its stdout and
  // stderr lose the flag, so only those stay open in the child.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    outcome.error = std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child the leader of a new group, so kill(-pid, ...) reaches it and its
  // children but not plghost.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  // The child would otherwise inherit plghost's blocked signals and any ignored dispositions, so
  // these four are reset to default and the mask is emptied.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, command.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent drops its write end so that read returns 0 once the hook and all its descendants
  // have closed theirs.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    outcome.error = std::strerror(spawned);
    log("hook " + name + " could not start: " + outcome.error);
    return outcome;
  }
  outcome.started = true;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point kill_at{};
  std::string line;
  size_t logged = 0, dropped = 0;
  // At the end (partial) only a non-empty remainder is logged; on a newline even an empty line is
  // logged.
  const auto emit = [&](bool partial) {
    if (line.empty() && partial) return;
    log("hook " + name + ": " + Visible(line));
    line.clear();
  };
  // Past the time limit the group gets SIGTERM, then SIGKILL 2 s later.
  const auto enforce = [&](Clock::time_point now) {
    if (!outcome.timed_out && now >= deadline) {
      outcome.timed_out = true;
      kill(-pid, SIGTERM);
      kill_at = now + std::chrono::seconds(2);
    } else if (kill_at != Clock::time_point{} && now >= kill_at) {
      kill(-pid, SIGKILL);
      kill_at = {};
    }
  };
  while (true) {
    const Clock::time_point now = Clock::now();
    enforce(now);
    // The next wake-up is the deadline, then the SIGKILL time, then one second ahead. The poll
    // timeout is clamped to 0..1000 ms, so enforce runs at least once a second.
    const Clock::time_point next = !outcome.timed_out ? deadline : kill_at != Clock::time_point{} ? kill_at : now + std::chrono::seconds(1);
    pollfd p{pipe_fds[0], POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    const int ready = poll(&p, 1, static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every writer closed it
    for (ssize_t i = 0; i < n; ++i) {
      // Newlines count toward the limit; every byte past it is only counted in dropped.
      if (logged >= kMaxHookOutput) {
        ++dropped;
        continue;
      }
      ++logged;
      if (buffer[i] == '\n') emit(false);
      else line += buffer[i];
    }
  }
  emit(true);
  close(pipe_fds[0]);
  if (dropped) log("hook " + name + ": " + std::to_string(dropped) + " more bytes of output not shown");
  int status = 0;
  // The output closed; the hook itself may still run (it closed its
  // output, or a child of its holds it): it keeps its time limit.
  while (true) {
    // WNOHANG polling lets enforce keep signalling a hook that closed its output but keeps
    // running.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    enforce(Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A death by signal, including plghost's own SIGTERM or SIGKILL, gives -1.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (outcome.timed_out)
    log("hook " + name + " ran past its " + SecondsText(std::chrono::duration<double>(timeout).count()) +
        " and was stopped");
  else if (outcome.status != 0)
    log("hook " + name + (outcome.status < 0 ? " ended by a signal" : " exited with " + std::to_string(outcome.status)));
  return outcome;
}

HookRunner::HookRunner(std::string on_complete, std::string on_error, std::chrono::milliseconds timeout,
                       std::function<void(const std::string&)> log)
    : on_complete_(std::move(on_complete)), on_error_(std::move(on_error)), timeout_(timeout), log_(std::move(log)) {
  // No thread is started without a command; Finished also returns early for an empty one.
  if (active()) thread_ = std::thread([this] { Work(); });
}

HookRunner::~HookRunner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HookRunner::Finished(HookEvent event, bool ok) {
  const std::string& command = ok ? on_complete_ : on_error_;
  if (command.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.emplace_back(command, std::move(event));
  }
  signal_.notify_all();
}

void HookRunner::Work() {
  while (true) {
    std::pair<std::string, HookEvent> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      signal_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // The wait ends on stop_ only once queue_ is empty, so every hook queued before destruction
      // still runs.
      if (queue_.empty()) return;  // stopping, and every hook queued has run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // RunHook is called outside the lock, so Finished never waits for a running hook.
    RunHook(job.first, job.second, timeout_, log_);
  }
}

}  // namespace plghost

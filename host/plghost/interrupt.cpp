/*
 * Turns SIGINT, SIGTERM and SIGWINCH into lock-free atomic flags that threads read. On the first
 * interrupt it also writes a byte to a non-blocking self-pipe, whose read end other code can poll
 * and then drain.
 */
#include "interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace plghost {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_resized{false};
int g_pipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handlers may only touch lock-free atomics");

void OnInterrupt(int sig) {
  // The exchange both records the signal and tells whether one came before; a second signal
  // restores the default action and raises it again.
  if (g_signal.exchange(sig) != 0) {
    // The second: the user means it.
    std::signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = 1;
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}

void OnResize(int) { g_resized.store(true); }

void Install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void CatchInterrupts() {
  // The pipe is made only once. Being non-blocking, it never stalls the handler's write on a full
  // pipe, and the drain loop stops once the pipe is empty.
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  Install(SIGINT, OnInterrupt);
  Install(SIGTERM, OnInterrupt);
}

bool Interrupted() { return g_signal.load() != 0; }
int InterruptSignal() { return g_signal.load(); }
int InterruptFd() { return g_pipe[0]; }

void DrainInterruptFd() {
  char buffer[64];
  if (g_pipe[0] >= 0)
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void CatchResize() { Install(SIGWINCH, OnResize); }
bool ResizeSeen() { return g_resized.exchange(false); }

}  // namespace plghost

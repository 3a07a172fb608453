// --stats: what a run cost. The plug-ins' own CPU time is told apart from the
// host's by switching a per-thread CPU clock between the two sides at every
// crossing: into an export or a page sink (plug-in code), into a service
// (host code). Every probe does nothing unless --stats was given.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>

namespace plghost::stats {

inline bool g_on = false;  // set once, from the command line

struct State {
  int64_t wall_start = 0;   // ns, monotonic
  int64_t mark = 0;         // thread CPU ns at the last crossing
  int64_t plugin_ns = 0;    // thread CPU ns spent on the plug-ins' side
  bool in_plugin = false;   // which side the thread is on now
  int64_t links = 0;
  int64_t resolved = 0;
};
// The plug-ins are only ever called from the main thread, so one state does.
inline State g_state;

inline int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// At the start of main: the wall clock of the run starts here.
inline void Start() { g_state.wall_start = Nanoseconds(CLOCK_MONOTONIC); }

inline void CountLink(bool resolved) {
  ++g_state.links;
  if (resolved) ++g_state.resolved;
}

// Puts the thread on one side (true: plug-in code) for the guard's lifetime,
// charging the CPU time so far to the side it leaves; nests.
class Side {
 public:
  explicit Side(bool plugin) : active_(g_on) {
    if (active_) saved_ = Cross(plugin);
  }
  ~Side() {
    if (active_) Cross(saved_);
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

 private:
  static bool Cross(bool plugin) {
    const int64_t now = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    if (g_state.in_plugin) g_state.plugin_ns += now - g_state.mark;
    g_state.mark = now;
    const bool was = g_state.in_plugin;
    g_state.in_plugin = plugin;
    return was;
  }

  bool active_;
  bool saved_ = false;
};

inline double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Five lines on stderr, read by bench/e2e_bench.sh.
inline void Report() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double wall = static_cast<double>(Nanoseconds(CLOCK_MONOTONIC) - g_state.wall_start) / 1e9;
  const double user = Seconds(usage.ru_utime);
  const double system = Seconds(usage.ru_stime);
  std::fprintf(stderr, "plghost: stats: %lld of %lld links resolved\n", static_cast<long long>(g_state.resolved),
               static_cast<long long>(g_state.links));
  std::fprintf(stderr, "plghost: stats: wall time %.6f s\n", wall);
  std::fprintf(stderr, "plghost: stats: cpu time %.6f s (user %.6f s, system %.6f s)\n", user + system, user,
               system);
  std::fprintf(stderr, "plghost: stats: plug-in cpu time %.6f s (in the exports, services excluded)\n",
               static_cast<double>(g_state.plugin_ns) / 1e9);
  std::fprintf(stderr, "plghost: stats: peak memory %ld KiB\n", usage.ru_maxrss);
}

// Reports when main returns, after the plug-ins have been unloaded.
struct ReportAtEnd {
  ReportAtEnd() = default;
  ReportAtEnd(const ReportAtEnd&) = delete;
  ReportAtEnd& operator=(const ReportAtEnd&) = delete;
  ~ReportAtEnd() {
    if (g_on) Report();
  }
};

}  // namespace plghost::stats

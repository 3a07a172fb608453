#include "random.h"

#include <chrono>
#include <cstdint>

namespace platform {

namespace {

// splitmix64: spreads a clock reading over all 64 bits.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t ClockSeed() {
  // The monotonic clock is mixed in because the wall clock may tick coarsely
  // on Windows.
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
         Mix(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

}  // namespace

int RandomInRange(int lo, int hi) {
  if (hi <= lo) return lo;
  // Seeded from the time of day right before the draw.
  uint64_t state = ClockSeed();
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;  // rejects the biased top
  uint64_t r;
  do {
    state = Mix(state);
    r = state;
  } while (r >= limit);
  return lo + static_cast<int>(r % span);
}

uint64_t RandomBits() {
  static uint64_t calls = 0;  // two draws within one clock tick still differ
  return Mix(ClockSeed() ^ Mix(++calls));
}

}  // namespace platform

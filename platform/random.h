#pragma once

#include <cstdint>

namespace platform {

// A whole number from lo to hi, each equally likely, drawn from a generator
// seeded from the time of day right before the draw.
int RandomInRange(int lo, int hi);

// 64 bits that differ from call to call (clocks and a call count, mixed);
// for names that must not repeat, not for secrets.
uint64_t RandomBits();

}  // namespace platform

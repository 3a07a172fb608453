#pragma once

namespace platform {

// A whole number from lo to hi, each equally likely, drawn from a generator
// seeded from the time of day right before the draw.
int RandomInRange(int lo, int hi);

}  // namespace platform

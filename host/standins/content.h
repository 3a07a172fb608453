// The bytes of the files that the stand-ins host. Deterministic, so a test
// can check a download byte for byte without a copy of the file.
#pragma once

#include <cstdint>
#include <string>

namespace standins {

// `size` bytes from a xorshift generator started at `seed`.
inline std::string FileBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The files every stand-in hosts, by the id in their links.
struct FileFacts {
  const char* id;
  const char* name;
  size_t size;
  uint32_t seed;
};

inline constexpr FileFacts kDemoFile{"demo", "demo.bin", 8u << 20, 1};
inline constexpr FileFacts kSmallFile{"small", "small.bin", 100000, 2};
// Its first whole download breaks off halfway; ranged requests work.
inline constexpr FileFacts kFlakyFile{"flaky", "flaky.bin", 1u << 20, 3};

}  // namespace standins

namespace standins {

// Dravik's password-protected file.
inline constexpr FileFacts kLockedFile{"locked", "locked.bin", 100000, 4};

}  // namespace standins

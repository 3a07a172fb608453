// What the hostile server and the tests that use it agree on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostile {

// The files of the download modes: the bytes of standins::FileBytes(kSize,
// seed), the first version and the one a "changed" file becomes.
inline constexpr size_t kSize = 100000;
inline constexpr uint32_t kSeedV1 = 21;
inline constexpr uint32_t kSeedV2 = 22;

// The direct link that the /evil-headers page hands out.
inline constexpr const char* kSafeLink = "http://echo.test/safe.bin";

// EchoP's script: records joined by this byte, each a verb, a blank and
// its text ("reply TEXT", "msg TEXT", "log TEXT", "save NAME<US>TEXT",
// "get URL", "post URL": the page passed over).
inline constexpr char kRecord = '\x1e';
inline constexpr char kUnit = '\x1f';

}  // namespace hostile

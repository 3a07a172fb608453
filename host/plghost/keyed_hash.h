// SipHash-2-4: a keyed hash, so that the state file can tell account entries
// apart, and notice an edited one, without holding anything from which the
// entry could be guessed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plghost {

using HashKey = std::array<uint8_t, 16>;

uint64_t SipHash24(const HashKey& key, std::string_view data);

}  // namespace plghost

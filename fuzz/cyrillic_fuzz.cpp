// Arbitrary bytes through the UTF-8 rewrite: each lead pair and each plain
// byte must come out as exactly the one byte it calls for, and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cyrillic.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = brondel::CyrillicUtf8ToCp1251(text);

  size_t i = 0, j = 0;
  bool has_lead = false;
  while (i < size) {
    Require(j < out.size());
    const uint8_t got = static_cast<uint8_t>(out[j]);
    const uint8_t byte = data[i];
    if (byte == 0xD0 || byte == 0xD1) {
      has_lead = true;
      const uint8_t next = i + 1 < size ? data[i + 1] : 0;
      if (byte == 0xD0 && next == 0x81) Require(got == 0xA8);
      else if (byte == 0xD1 && next == 0x91) Require(got == 0xB8);
      else Require(got == static_cast<uint8_t>(next + (byte == 0xD0 ? 0x30 : 0x70)));
      i += 2;
    } else {
      Require(got == byte);  // a zero byte included
      ++i;
    }
    ++j;
  }
  Require(j == out.size());
  Require(has_lead || out == text);
  return 0;
}

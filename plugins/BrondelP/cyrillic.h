// Some of the service's pages come in UTF-8, while its Russian markers are
// matched as windows-1251 bytes: such pages are folded to that code page
// first.
#pragma once

#include <string>
#include <string_view>

namespace brondel {

// Rewrites each two-byte form that starts with D0 or D1 as one byte:
// D0 90..BF become C0..EF, D1 80..8F become F0..FF, D0 81 and D1 91 (the two
// forms of the letter Yo) become A8 and B8; other second bytes follow the
// same arithmetic (+0x30 after D0, +0x70 after D1, modulo 256). Every other
// byte, a zero byte included, is copied. A lead byte that ends the text is
// paired with a zero byte. Pure: no state, no failure.
std::string CyrillicUtf8ToCp1251(std::string_view text);

}  // namespace brondel

/*
 * Folds UTF-8 Cyrillic letters to single windows-1251 bytes in one pass, so that markers written
 * in that code page can match.
 */
#include "cyrillic.h"

namespace brondel {

std::string CyrillicUtf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead != 0xD0 && lead != 0xD1) {
      out += text[i];
      ++i;
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    unsigned byte;
    if (lead == 0xD0)
      byte = next == 0x81 ? 0xA8u : next + 0x30u;
    else
      byte = next == 0x91 ? 0xB8u : next + 0x70u;
    // D1 9F sums to 0x10F; the mask keeps 0x0F.
    out += static_cast<char>(static_cast<unsigned char>(byte & 0xFFu));
    i += 2;
  }
  return out;
}

}  // namespace brondel

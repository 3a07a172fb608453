// Any direct link, and any last path segment of one, as a default file
// name: whatever the server hands out, the name is one plain entry of the
// download folder. Never "", "." or "..", never a "/" (no other folder),
// never a leading dot (no hidden file such as .bashrc), never a control
// byte (no terminal escape in a listing), at most kMaxFileName bytes. A
// plain segment of letters and digits is kept as it is, and a long one is
// cut exactly as the rule says: not inside a UTF-8 character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "download.h"

namespace {

using plghost::kMaxFileName;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void Check(const std::string& name) {
  Require(!name.empty() && name != "." && name != "..");
  Require(name.size() <= kMaxFileName);
  Require(name.front() != '.');
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    Require(c != '/' && c != '\\' && b >= 0x20 && b != 0x7F);
  }
}

bool Plain(std::string_view text) {
  if (text.empty() || text.size() > kMaxFileName) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(plghost::FileNameOf(text));
  const std::string segment = plghost::FileNameOf("http://h/dl/" + text);
  Check(segment);
  if (Plain(text)) Require(segment == text);

  // The bytes percent-encoded after a few letters short of the limit: the
  // name is those letters and the bytes, made safe, then cut back to the
  // limit and further while the next byte continues a UTF-8 character.
  const std::string letters(kMaxFileName - 3, 'a');
  std::string encoded = "http://h/dl/" + letters;
  std::string expected = letters;
  for (const char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    encoded += hex;
    const auto b = static_cast<unsigned char>(c);
    expected += c == '/' || c == '\\' || b < 0x20 || b == 0x7F ? '_' : c;
  }
  if (expected.size() > kMaxFileName) {
    size_t cut = kMaxFileName;
    while (Continuation(expected[cut])) --cut;
    expected.resize(cut);
  }
  const std::string cut = plghost::FileNameOf(encoded);
  Check(cut);
  Require(cut == expected);
  return 0;
}

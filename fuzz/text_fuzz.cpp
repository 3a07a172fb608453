// The text routines on arbitrary bytes. The input is cut into two positions
// (two signed 16-bit numbers, so that positions below 1 and beyond the end
// come up), a slot count, a pattern up to the first zero byte and a text; each
// routine's result is checked against a plain search.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "text.h"

namespace {

using utils::Pos;

void Check(bool ok) {
  if (!ok) std::abort();
}

unsigned char U8(char c) { return static_cast<unsigned char>(c); }
unsigned char AsciiFold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The pattern at 0-based i: its first byte in either code-page case, the rest
// equal under ASCII case folding.
bool FirstByteMatch(std::string_view p, std::string_view t, size_t i) {
  if (i + p.size() > t.size()) return false;
  const unsigned char lower = platform::CpLower(U8(p[0])), upper = platform::CpUpper(lower);
  if (U8(t[i]) != lower && U8(t[i]) != upper) return false;
  for (size_t k = 1; k < p.size(); ++k)
    if (AsciiFold(U8(t[i + k])) != AsciiFold(U8(p[k]))) return false;
  return true;
}

void CheckPosFrom(std::string_view p, std::string_view t, Pos start) {
  const Pos r = utils::PosFrom(p, t, start);
  const Pos from = std::max<Pos>(start, 1);
  if (p.empty() || t.empty() || from > static_cast<Pos>(t.size())) return Check(r == 0);
  const size_t plain = t.find(p, static_cast<size_t>(from - 1));
  Check(r == (plain == std::string_view::npos ? 0 : static_cast<Pos>(plain) + 1));
}

void CheckBackPos(std::string_view p, std::string_view t, Pos before) {
  const Pos r = utils::BackPos(p, t, before);
  const Pos n = static_cast<Pos>(t.size()), m = static_cast<Pos>(p.size());
  Pos expected = 0;
  if (n > 0 && m > 0 && m <= n)
    for (Pos i = std::min(before, n) - m; i >= 1 && expected == 0; --i)
      if (FirstByteMatch(p, t, static_cast<size_t>(i - 1))) expected = i;
  Check(r == expected);
}

void CheckCount(std::string_view p, std::string_view t, Pos from, Pos to) {
  const Pos r = utils::CountOccurrences(p, t, from, to);
  const Pos n = static_cast<Pos>(t.size()), m = static_cast<Pos>(p.size());
  Pos expected = 0;
  if (n > 0 && m > 0 && m <= n) {
    const Pos lo = std::max<Pos>(std::min(from, to), 1), hi = std::min(std::max(from, to), n);
    for (Pos i = hi - m + 1; i >= lo;) {
      if (FirstByteMatch(p, t, static_cast<size_t>(i - 1))) {
        ++expected;
        i -= m;
      } else {
        --i;
      }
    }
  }
  Check(r == expected);
  Check(utils::CountOccurrences("\n", t, 0, 2147483647) == std::count(t.begin(), t.end(), '\n'));
}

void CheckReplace(std::string_view p, std::string_view t) {
  if (p.empty()) return;
  // Replacing by itself keeps the length and only moves bytes to the pattern's.
  const std::string same = utils::ReplaceNoCase(t, p, p);
  Check(same.size() == t.size());
  // k matches: deleting them shortens the text by k pattern lengths, and a
  // three-byte replacement lengthens it by k times three.
  const std::string gone = utils::ReplaceNoCase(t, p, "");
  Check(gone.size() <= t.size() && (t.size() - gone.size()) % p.size() == 0);
  const size_t k = (t.size() - gone.size()) / p.size();
  Check(utils::ReplaceNoCase(t, p, "<#>").size() == gone.size() + 3 * k);
}

void CheckDeleteLine(std::string_view key, std::string_view t) {
  if (key.empty()) return;
  const std::string out = utils::DeleteLineWith(t, key);
  Check(out.size() <= t.size());
  std::string framed = "\n" + std::string(t) + "\n", lowered_key(key);
  for (char& c : framed) c = static_cast<char>(platform::CpLower(U8(c)));
  for (char& c : lowered_key) c = static_cast<char>(platform::CpLower(U8(c)));
  if (framed.find(lowered_key) == std::string::npos) return Check(out == t);
  if (key.find('\n') != std::string_view::npos) return;
  // One whole line and one LF gone, the rest kept in order.
  Check(std::count(t.begin(), t.end(), '\n') - std::count(out.begin(), out.end(), '\n') == 1 ||
        (out.empty() && std::count(t.begin(), t.end(), '\n') == 0));
  size_t head = 0;
  while (head < out.size() && out[head] == t[head]) ++head;
  const size_t gap = t.size() - out.size();
  Check(t.substr(head + gap) == std::string_view(out).substr(head));
}

void CheckSplit(std::string_view t, size_t count, char delim) {
  std::vector<std::string> slots(count, "stale");
  utils::SplitByChar(t, slots, delim);
  size_t pieces = static_cast<size_t>(std::count(t.begin(), t.end(), delim));
  if (!t.empty() && t.back() != delim) ++pieces;
  std::string joined;
  for (size_t i = 0; i < count; ++i) {
    Check(slots[i].find(delim) == std::string::npos);
    if (i >= pieces) Check(slots[i].empty());
    if (i < pieces) joined += slots[i] + (i + 1 < pieces || (!t.empty() && t.back() == delim) ? std::string(1, delim) : "");
  }
  Check(t.substr(0, joined.size()) == joined);
  if (pieces <= count) Check(joined == t);
}

void CheckFirstCharOf(std::string_view set, std::string_view t) {
  const Pos r = utils::FirstCharOf(set, t);
  const size_t plain = set.empty() ? std::string_view::npos : t.find_first_of(set);
  Check(r == (plain == std::string_view::npos ? 0 : static_cast<Pos>(plain) + 1));
}

void CheckSiteRoot(std::string_view url) {
  const std::string root = utils::SiteRoot(url);
  Check(url.starts_with(root));
  if (!root.empty()) Check(url[root.size()] == '/' && root.size() >= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const Pos a = static_cast<int16_t>(data[0] | data[1] << 8), b = static_cast<int16_t>(data[2] | data[3] << 8);
  const size_t slots = data[4] % 5;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  const size_t cut = std::min(rest.find('\0'), rest.size());
  const std::string_view pattern = rest.substr(0, cut), text = rest.substr(std::min(cut + 1, rest.size()));

  CheckPosFrom(pattern, text, a);
  CheckBackPos(pattern, text, a);
  CheckBackPos(pattern, text, 2147483647);
  CheckCount(pattern, text, a, b);
  CheckReplace(pattern, text);
  CheckDeleteLine(pattern, text);
  CheckSplit(text, slots, pattern.empty() ? ',' : pattern[0]);
  CheckFirstCharOf(pattern, text);
  CheckSiteRoot(text);
  Check(utils::Clamp(a, b, b + 10) == std::max(b, std::min(a, b + 10)));
  return 0;
}

#include "text.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace trill {

namespace {

inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

inline unsigned char AsciiFold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// The first-byte rule: the first pattern byte matches its code-page lower or
// upper form, the rest match under ASCII case folding.
struct FirstByteMatcher {
  std::string_view pattern;
  unsigned char lower, upper;

  explicit FirstByteMatcher(std::string_view p)
      : pattern(p), lower(platform::CpLower(U8(p[0]))), upper(platform::CpUpper(lower)) {}

  bool RestMatches(const char* at) const {
    for (size_t k = 1; k < pattern.size(); ++k)
      if (AsciiFold(U8(at[k])) != AsciiFold(U8(pattern[k]))) return false;
    return true;
  }
};

// Eight bytes at a time: a word whose bytes equal a or b somewhere.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

inline bool HasEither(uint64_t w, uint64_t a, uint64_t b) {
  return (ZeroBytes(w ^ a) | ZeroBytes(w ^ b)) != 0;
}

// The last byte in [begin, end) equal to a or b, or null.
const char* LastOfEither(const char* begin, const char* end, unsigned char a, unsigned char b) {
  const uint64_t wa = kOnes * a, wb = kOnes * b;
  while (end - begin >= 8) {
    if (HasEither(Load64(end - 8), wa, wb)) break;
    end -= 8;
  }
  while (end > begin) {
    --end;
    if (U8(*end) == a || U8(*end) == b) return end;
  }
  return nullptr;
}

// The first byte in [begin, end) equal to a or b, or null.
const char* FirstOfEither(const char* begin, const char* end, unsigned char a, unsigned char b) {
  if (a == b) return static_cast<const char*>(std::memchr(begin, a, static_cast<size_t>(end - begin)));
  const uint64_t wa = kOnes * a, wb = kOnes * b;
  while (end - begin >= 8) {
    if (HasEither(Load64(begin), wa, wb)) break;
    begin += 8;
  }
  for (; begin < end; ++begin)
    if (U8(*begin) == a || U8(*begin) == b) return begin;
  return nullptr;
}

}  // namespace

Pos CountOccurrences(std::string_view pattern, std::string_view text, Pos from, Pos to) {
  Pos lo = std::min(from, to), hi = std::max(from, to);
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  hi = std::min(hi, n);
  lo = std::max<Pos>(lo, 1);
  if (hi - m + 1 < lo) return 0;
  const FirstByteMatcher match(pattern);
  const char* const base = text.data();
  const char* const floor = base + (lo - 1);
  const char* end = base + (hi - m + 1);  // one past the last start to try
  Pos count = 0;
  while (end > floor) {
    const char* at = LastOfEither(floor, end, match.lower, match.upper);
    if (!at) break;
    if (match.RestMatches(at)) {
      ++count;
      end = at - m + 1;  // the next occurrence ends before this one starts
    } else {
      end = at;
    }
  }
  return count;
}

Pos BackPos(std::string_view pattern, std::string_view text, Pos before) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  before = std::min(before, n);
  if (before - m < 1) return 0;
  const FirstByteMatcher match(pattern);
  const char* const base = text.data();
  const char* end = base + (before - m);  // one past the last start to try
  while (end > base) {
    const char* at = LastOfEither(base, end, match.lower, match.upper);
    if (!at) return 0;
    if (match.RestMatches(at)) return at - base + 1;
    end = at;
  }
  return 0;
}

Pos PosFrom(std::string_view pattern, std::string_view text, Pos start) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (m == 0 || n == 0) return 0;
  start = std::max<Pos>(start, 1);
  if (start > n - m + 1) return 0;
  const char* const base = text.data();
  const char* at = base + (start - 1);
  const char* const last = base + (n - m);  // last start at which the pattern fits
  const char first = pattern[0];
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, first, static_cast<size_t>(last - at) + 1));
    if (!at) return 0;
    if (std::memcmp(at + 1, pattern.data() + 1, static_cast<size_t>(m - 1)) == 0) return at - base + 1;
    ++at;
  }
  return 0;
}

std::string ReplaceNoCase(std::string_view text, std::string_view pattern,
                          std::string_view replacement) {
  if (pattern.empty() || pattern.size() > text.size()) return std::string(text);
  std::string upper(pattern);
  for (char& c : upper) c = static_cast<char>(platform::CpUpper(U8(c)));

  std::string out;
  out.reserve(replacement.size() > pattern.size() ? text.size() * 2 : text.size());
  const char* const base = text.data();
  const char* const end = base + text.size();
  const char* const last = end - pattern.size();  // last start at which the pattern fits
  const char* copied = base;
  const char* at = base;
  while (at <= last) {
    at = FirstOfEither(at, last + 1, U8(pattern[0]), U8(upper[0]));
    if (!at) break;
    size_t k = 1;
    while (k < pattern.size() && (at[k] == pattern[k] || at[k] == upper[k])) ++k;
    if (k == pattern.size()) {
      out.append(copied, at);
      out.append(replacement);
      at += pattern.size();
      copied = at;
    } else {
      ++at;
    }
  }
  out.append(copied, end);
  return out;
}

Pos FirstCharOf(std::string_view set, std::string_view text) {
  if (set.empty() || text.empty()) return 0;
  if (set.size() == 1) {
    const void* at = std::memchr(text.data(), set[0], text.size());
    return at ? static_cast<const char*>(at) - text.data() + 1 : 0;
  }
  bool in_set[256] = {};
  for (char c : set) in_set[U8(c)] = true;
  for (size_t i = 0; i < text.size(); ++i)
    if (in_set[U8(text[i])]) return static_cast<Pos>(i) + 1;
  return 0;
}

std::string DeleteLineWith(std::string_view text, std::string_view key) {
  std::string framed;
  framed.reserve(text.size() + 2);
  framed += '\n';
  framed += text;
  framed += '\n';
  std::string lowered(framed), lowered_key(key);
  for (char& c : lowered) c = static_cast<char>(platform::CpLower(U8(c)));
  for (char& c : lowered_key) c = static_cast<char>(platform::CpLower(U8(c)));
  const Pos q = Find(lowered_key, lowered);
  if (q == 0) return std::string(text);
  const Pos line_start = BackPos("\n", framed, q) + 1;
  const Pos line_end = PosFrom("\n", framed, line_start);  // the LF that ends the line
  framed.erase(static_cast<size_t>(line_start - 1), static_cast<size_t>(line_end - line_start + 1));
  return framed.substr(1, framed.size() - 2);
}

void SplitByChar(std::string_view text, std::span<std::string> slots, char delim) {
  for (auto& slot : slots) slot.clear();
  if (slots.empty()) return;
  size_t start = 0, n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool at_delim = text[i] == delim;
    if (!at_delim && i + 1 != text.size()) continue;
    slots[n].assign(text.substr(start, (at_delim ? i : i + 1) - start));
    start = i + 1;
    if (++n == slots.size()) return;
  }
}

Pos Clamp(Pos value, Pos low, Pos high) { return std::max(low, std::min(value, high)); }

std::string SiteRoot(std::string_view url) {
  // The first byte after "http://", or after "https://" for secure links.
  const Pos host_start = url.starts_with("https://") ? 9 : 8;
  const Pos slash = PosFrom("/", url, host_start);
  return slash == 0 ? std::string() : std::string(url.substr(0, static_cast<size_t>(slash - 1)));
}

std::string_view TrimControls(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && U8(text[b]) <= 32) ++b;
  while (e > b && U8(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

std::string_view TailFrom(std::string_view text, Pos pos) {
  const size_t from = pos <= 1 ? 0 : static_cast<size_t>(pos - 1);
  return from >= text.size() ? std::string_view() : text.substr(from);
}

}  // namespace trill

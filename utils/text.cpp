#include "text.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codepage.h"

namespace utils {

namespace {

inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

inline unsigned char AsciiFold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Block scanning. Hits(p) flags which of the kBlock bytes from p equal one of
// two byte values (the two case forms of a first byte, or one byte twice), so
// a page is tested a block at a time and only flagged bytes are looked at.
#if defined(__SSE2__)

// Four 16-byte vectors at a time: one branch per 64 bytes keeps sparse
// scans fast.
constexpr ptrdiff_t kBlock = 64;
using Mask = uint64_t;  // bit i flags byte i

struct ByteScanner {
  __m128i a, b;
  ByteScanner(unsigned char x, unsigned char y)
      : a(_mm_set1_epi8(static_cast<char>(x))), b(_mm_set1_epi8(static_cast<char>(y))) {}
  Mask Hits16(const char* p) const {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, a), _mm_cmpeq_epi8(w, b))));
  }
  Mask Hits(const char* p) const {
    return Hits16(p) | Hits16(p + 16) << 16 | Hits16(p + 32) << 32 | Hits16(p + 48) << 48;
  }
};

inline ptrdiff_t Lowest(Mask m) { return std::countr_zero(m); }
inline ptrdiff_t Highest(Mask m) { return 63 - std::countl_zero(m); }
inline Mask Without(Mask m, ptrdiff_t i) { return m & ~(Mask{1} << i); }
inline int CountFlags(Mask m) { return std::popcount(m); }

#else

// Eight bytes in a word; a flag is the top bit of its byte.
static_assert(std::endian::native == std::endian::little, "byte i of a word is bits 8i..8i+7");
constexpr ptrdiff_t kBlock = 8;
using Mask = uint64_t;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The top bit of every zero byte of w, exactly: no carry crosses a byte.
inline uint64_t ZeroBytes(uint64_t w) { return ~(((w & kLow7) + kLow7) | w) & kHighs; }

struct ByteScanner {
  uint64_t a, b;
  ByteScanner(unsigned char x, unsigned char y) : a(kOnes * x), b(kOnes * y) {}
  Mask Hits(const char* p) const {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return ZeroBytes(w ^ a) | ZeroBytes(w ^ b);
  }
};

inline ptrdiff_t Lowest(Mask m) { return std::countr_zero(m) / 8; }
inline ptrdiff_t Highest(Mask m) { return (63 - std::countl_zero(m)) / 8; }
inline Mask Without(Mask m, ptrdiff_t i) { return m & ~(uint64_t{0x80} << (8 * i)); }
// One multiply adds the eight 0/1 bytes into the top byte.
inline int CountFlags(Mask m) { return static_cast<int>(((m >> 7) * kOnes) >> 56); }

#endif

// Visits, from the first on, every byte in [begin, end) equal to x or y.
// visit(at) answers where to go on: at + 1 to continue, further on to skip
// what it consumed, or null to stop.
template <class Visit>
void ScanForward(const char* begin, const char* end, unsigned char x, unsigned char y, Visit visit) {
  const ByteScanner scanner(x, y);
  const char* p = begin;
  while (end - p >= kBlock) {
    const char* resume = p + kBlock;
    for (Mask hits = scanner.Hits(p); hits != 0;) {
      const ptrdiff_t i = Lowest(hits);
      const char* next = visit(p + i);
      if (!next) return;
      if (next != p + i + 1) {
        resume = next;
        break;
      }
      hits = Without(hits, i);
    }
    p = resume;
  }
  while (p < end) {
    if (U8(*p) != x && U8(*p) != y) {
      ++p;
      continue;
    }
    p = visit(p);
    if (!p) return;
  }
}

// Visits, from the last down, every byte in [begin, end) equal to x or y.
// visit(at) answers where the rest of the scan ends (exclusive): at to
// continue, lower to skip, or null to stop.
template <class Visit>
void ScanBackward(const char* begin, const char* end, unsigned char x, unsigned char y, Visit visit) {
  const ByteScanner scanner(x, y);
  const char* p = end;
  while (p - begin >= kBlock) {
    const char* block = p - kBlock;
    const char* resume = block;
    for (Mask hits = scanner.Hits(block); hits != 0;) {
      const ptrdiff_t i = Highest(hits);
      const char* next = visit(block + i);
      if (!next) return;
      if (next != block + i) {
        resume = next;
        break;
      }
      hits = Without(hits, i);
    }
    p = resume;
  }
  while (p > begin) {
    --p;
    if (U8(*p) != x && U8(*p) != y) continue;
    p = visit(p);
    if (!p) return;
  }
}

// The number of bytes in [begin, end) equal to x or y.
Pos CountBytes(const char* begin, const char* end, unsigned char x, unsigned char y) {
  const ByteScanner scanner(x, y);
  Pos count = 0;
  const char* p = begin;
  for (; end - p >= kBlock; p += kBlock) count += CountFlags(scanner.Hits(p));
  for (; p < end; ++p) count += (U8(*p) == x || U8(*p) == y) ? 1 : 0;
  return count;
}

// The first-byte rule: the first pattern byte matches its code-page lower or
// upper form, the rest match under ASCII case folding.
struct FirstByteRule {
  std::string_view pattern;
  unsigned char lower, upper;

  explicit FirstByteRule(std::string_view p)
      : pattern(p), lower(platform::CpLower(U8(p[0]))), upper(platform::CpUpper(lower)) {}

  bool RestMatches(const char* at) const {
    for (size_t k = 1; k < pattern.size(); ++k)
      if (AsciiFold(U8(at[k])) != AsciiFold(U8(pattern[k]))) return false;
    return true;
  }
};

}  // namespace

Pos CountOccurrences(std::string_view pattern, std::string_view text, Pos from, Pos to) {
  Pos lo = std::min(from, to), hi = std::max(from, to);
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  hi = std::min(hi, n);
  lo = std::max<Pos>(lo, 1);
  if (hi < m || hi - m + 1 < lo) return 0;  // the first test keeps hi - m from overflowing
  const FirstByteRule rule(pattern);
  const char* const floor = text.data() + (lo - 1);
  const char* const end = text.data() + (hi - m + 1);  // one past the last start to try
  // A one-byte pattern has no rest and cannot overlap itself.
  if (m == 1) return CountBytes(floor, end, rule.lower, rule.upper);
  Pos count = 0;
  ScanBackward(floor, end, rule.lower, rule.upper, [&](const char* at) {
    if (!rule.RestMatches(at)) return at;
    ++count;
    // The next occurrence ends before this one starts.
    return at - floor >= m - 1 ? at - (m - 1) : floor;
  });
  return count;
}

Pos BackPos(std::string_view pattern, std::string_view text, Pos before) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  before = std::min(before, n);
  if (before <= m) return 0;  // no start left; also keeps before - m from overflowing
  const FirstByteRule rule(pattern);
  const char* const base = text.data();
  Pos found = 0;
  ScanBackward(base, base + (before - m), rule.lower, rule.upper, [&](const char* at) -> const char* {
    if (!rule.RestMatches(at)) return at;
    found = at - base + 1;
    return nullptr;
  });
  return found;
}

Pos PosFrom(std::string_view pattern, std::string_view text, Pos start) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (m == 0 || n == 0) return 0;
  start = std::max<Pos>(start, 1);
  if (start > n - m + 1) return 0;
  const char* const base = text.data();
  const char* const rest = pattern.data() + 1;
  const size_t rest_size = pattern.size() - 1;
  Pos found = 0;
  ScanForward(base + (start - 1), base + (n - m + 1), U8(pattern[0]), U8(pattern[0]),
              [&](const char* at) -> const char* {
                if (rest_size != 0 && (at[1] != rest[0] || std::memcmp(at + 2, rest + 1, rest_size - 1) != 0))
                  return at + 1;
                found = at - base + 1;
                return nullptr;
              });
  return found;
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
  const char* copied = base;
  const size_t m = pattern.size();
  ScanForward(base, end - m + 1, U8(pattern[0]), U8(upper[0]), [&](const char* at) {
    for (size_t k = 1; k < m; ++k)
      if (at[k] != pattern[k] && at[k] != upper[k]) return at + 1;
    out.append(copied, at);
    out.append(replacement);
    copied = at + m;  // the replacement is not scanned again
    return copied;
  });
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

std::string_view HostOf(std::string_view address) {
  const size_t scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos && scheme_end > 0) {
    const std::string_view scheme = address.substr(0, scheme_end);
    const auto scheme_byte = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
             c == '-' || c == '.';
    };
    if (std::all_of(scheme.begin(), scheme.end(), scheme_byte)) address.remove_prefix(scheme_end + 3);
  }
  std::string_view authority = address.substr(0, address.find_first_of("/?#"));
  // Some readers take a backslash for a slash, others for a byte of the user
  // part: such an authority is handed back whole, as no plain host.
  if (authority.find('\\') != std::string_view::npos) return authority;
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

bool HostWithin(std::string_view host, std::string_view domain) {
  // Only plain names: a backslash, a percent sign or a blank is read one way
  // here and maybe another way by the host's own parser.
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  };
  if (!std::all_of(host.begin(), host.end(), plain)) return false;
  if (domain.empty() || host.size() < domain.size()) return false;
  const size_t cut = host.size() - domain.size();
  if (cut > 0 && host[cut - 1] != '.') return false;
  for (size_t i = 0; i < domain.size(); ++i)
    if (AsciiFold(U8(host[cut + i])) != AsciiFold(U8(domain[i]))) return false;
  return true;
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

}  // namespace utils

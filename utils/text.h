// Byte-string routines with which the plug-ins search and cut service pages.
//
// Texts are bytes in the page's own code page; nothing is decoded. Positions
// are 1-based and 0 means "not found". All routines are pure, never fail and
// never allocate beyond their result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace utils {

using Pos = int64_t;

// Non-overlapping occurrences lying wholly between positions from and to
// (either order). The first pattern byte ignores case in the code page, the
// rest ignore case for Latin letters only.
Pos CountOccurrences(std::string_view pattern, std::string_view text, Pos from, Pos to);

// Start of the last occurrence that ends before position `before`, by the same
// first-byte rule. A `before` beyond the end is clamped to the text's length,
// so an occurrence ending on the last byte is not found.
Pos BackPos(std::string_view pattern, std::string_view text, Pos before);

// First exact occurrence starting at or after `start` (below 1 counts as 1).
Pos PosFrom(std::string_view pattern, std::string_view text, Pos start);

// First exact occurrence, or 0.
inline Pos Find(std::string_view pattern, std::string_view text) { return PosFrom(pattern, text, 1); }
inline bool Contains(std::string_view text, std::string_view marker) { return PosFrom(marker, text, 1) != 0; }

// Every occurrence, left to right without overlap, replaced. A pattern byte
// matches itself or its code-page upper-case form, so lower-case patterns
// match in any letter case. An empty pattern leaves the text unchanged.
std::string ReplaceNoCase(std::string_view text, std::string_view pattern, std::string_view replacement);

// Position of the first text byte that is one of the bytes of `set`, or 0.
Pos FirstCharOf(std::string_view set, std::string_view text);

// Removes the first line (LF-delimited) holding `key`, compared in code-page
// lower case, with one LF beside it. A key that does not occur leaves the
// text unchanged.
std::string DeleteLineWith(std::string_view text, std::string_view key);

// Cuts text at `delim` into the slots; empties every slot first. Pieces beyond
// the last slot are dropped; a delimiter at the very end adds no empty piece.
void SplitByChar(std::string_view text, std::span<std::string> slots, char delim);

// The larger of low and the smaller of value and high.
Pos Clamp(Pos value, Pos low, Pos high);

// The url before the first "/" after its scheme ("http://host/x" gives
// "http://host", "https://host/x" gives "https://host"); empty when the url
// has no such "/".
std::string SiteRoot(std::string_view url);

// The address as a full one: unchanged when it holds "://", else put behind
// SiteRoot(link).
inline std::string FullAddress(std::string_view address, std::string_view link) {
  if (PosFrom("://", address, 1) != 0) return std::string(address);
  return SiteRoot(link) + std::string(address);
}

// The host an address names: after a scheme (letters, digits, "+", "-", "."
// before "://" at its very start) and any user part (up to the last "@"), up
// to the port, path, query or fragment; brackets kept around an IPv6
// address. An address without a scheme is read the way a host would read it
// with its default scheme, host first. An authority holding a backslash is
// handed back whole.
std::string_view HostOf(std::string_view address);

// Whether `host` is `domain` or a subdomain of it, in any letter case. Only a
// plain name (letters, digits, "." and "-") can be within anything.
bool HostWithin(std::string_view host, std::string_view domain);

// The text with every byte of code 0 to 32 removed from both ends.
std::string_view TrimControls(std::string_view text);

// The text from position pos (1-based; below 1 counts as 1) to the end.
std::string_view TailFrom(std::string_view text, Pos pos);

// Go's strings.Cut by PosFrom's exact search: the text before and after the
// first occurrence of `sep`. Without one, `before` is the whole text and
// `found` is false. For flows that walk a page without 1-based arithmetic.
struct Cut {
  std::string_view before, after;
  bool found = false;
};
inline Cut CutAt(std::string_view text, std::string_view sep) {
  const Pos at = PosFrom(sep, text, 1);
  if (at == 0) return {text, {}, false};
  return {text.substr(0, static_cast<size_t>(at - 1)), TailFrom(text, at + static_cast<Pos>(sep.size())), true};
}

// The text after the occurrence of `pattern` that the routines found at
// position `at` (from the start when `at` is 0).
inline std::string_view After(std::string_view text, Pos at, std::string_view pattern) {
  return at == 0 ? text : TailFrom(text, at + static_cast<Pos>(pattern.size()));
}

// The address that starts at position `start`: the text up to its closing
// double quote, apostrophe, blank or ">"; empty when nothing closes it.
inline std::string_view LinkAt(std::string_view text, Pos start) {
  const std::string_view kept = TailFrom(text, start);
  const Pos end = FirstCharOf("\"' >", kept);
  return end == 0 ? std::string_view() : kept.substr(0, static_cast<size_t>(end - 1));
}

}  // namespace utils

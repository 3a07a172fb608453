// The text routines the resolvers cut service pages with, rule by rule.
// Cyrillic bytes are windows-1251.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "text.h"

namespace {

using utils::Pos;

// kMax32 is the largest 32-bit signed value and stands for "to the end" in the tables, while
// kMin64 and kMax64 put bounds at the very limits of Pos, far outside any text.
constexpr Pos kMax32 = 2147483647;
constexpr Pos kMin64 = std::numeric_limits<Pos>::min();
constexpr Pos kMax64 = std::numeric_limits<Pos>::max();

// Builds the large pages below, reserving the final size up front so appending never regrows the
// string.
std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---------------------------------------------------------------------------
// CountOccurrences

struct CountCase {
  const char* name;
  std::string_view pattern, text;
  Pos from, to, expected;
};

// Positions are 1-based and from and to are both inclusive. An occurrence counts only when it lies
// wholly inside the window, and the order of from and to does not matter. Runs are counted from
// the back without overlap, so "aa" in "aaa" gives 1: the reference below first tries start
// 3-2+1=2, counts a hit there and jumps to 0.
const CountCase kCountCases[] = {
    {"three LF over everything", "\n", "a\nb\nc\n", 0, kMax32, 3},
    {"three LF, from and to swapped", "\n", "a\nb\nc\n", kMax32, 0, 3},
    {"LF none", "\n", "abc", 0, kMax32, 0},
    {"non-overlapping pairs", "aa", "aaaa", 0, kMax32, 2},
    {"odd run counts from the back", "aa", "aaa", 0, kMax32, 1},
    {"overlapping triples", "aba", "ababa", 1, 5, 1},
    {"occurrence reaching past to", "ab", "abab", 1, 3, 1},
    {"occurrence starting before from", "ab", "abab", 2, 4, 1},
    {"from and to on one occurrence", "ab", "xabx", 2, 3, 1},
    {"window narrower than pattern", "ab", "xabx", 2, 2, 0},
    {"single byte window", "a", "xax", 2, 2, 1},
    {"to beyond the end", "b", "abab", 1, 100, 2},
    {"from below 1", "a", "aba", -7, 3, 2},
    {"both below 1", "a", "aba", -7, 0, 0},
    {"both beyond the end", "a", "aba", 9, 12, 0},
    {"extreme bounds", "a", "aba", kMin64, kMax64, 2},
    {"both at the lowest value", "a", "aba", kMin64, kMin64, 0},
    {"empty text", "a", "", 0, kMax32, 0},
    {"empty pattern", "", "abc", 0, kMax32, 0},
    {"pattern longer than text", "abcd", "abc", 0, kMax32, 0},
    {"pattern equals text", "abc", "abc", 0, kMax32, 1},
    // First byte in the code page, the rest under ASCII folding.
    {"Ab matches aB", "Ab", "aB", 0, kMax32, 1},
    {"ab matches AB and ab", "ab", "AB ab Ab aB", 0, kMax32, 4},
    {"later non-letters must be equal", "a[", "a{ A[", 0, kMax32, 1},
    // ф / Ф
    {"small ef matches capital", "\xF4", "\xD4", 0, kMax32, 1},
    // Ф / ф
    {"capital ef matches small", "\xD4", "\xF4\xD4", 0, kMax32, 2},
    // ё / Ё
    {"small yo matches capital", "\xB8", "\xA8\xB8", 0, kMax32, 2},
    // aф against Aф and AФ: the Cyrillic byte is not the first
    {"later Cyrillic byte must be equal", "a\xF4", "A\xD4 A\xF4", 0, kMax32, 1},
    // Фа / фА: first byte folds in the code page, the Latin rest in ASCII
    {"Cyrillic first, Latin rest", "\xD4" "a", "\xF4" "A", 0, kMax32, 1},
};

// SCOPED_TRACE attaches the row's name to any failure, since every row shares one EXPECT line.
TEST(CountOccurrences, Table) {
  for (const auto& c : kCountCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::CountOccurrences(c.pattern, c.text, c.from, c.to), c.expected);
  }
}

// "<TD>" matches the lowercase cells because '<' equals itself and the rest folds under ASCII
// rules; 50000 rows of 20 bytes make a page of one million bytes.
TEST(CountOccurrences, LinesOfALargePage) {
  const std::string page = Repeat("<tr><td>x</td></tr>\n", 50000);
  EXPECT_EQ(utils::CountOccurrences("\n", page, 0, kMax32), 50000);
  EXPECT_EQ(utils::CountOccurrences("<TD>", page, 0, kMax32), 50000);
}

// ---------------------------------------------------------------------------
// BackPos

struct BackCase {
  const char* name;
  std::string_view pattern, text;
  Pos before, expected;
};

// BackPos returns the 1-based start of the last occurrence that ends before position before, with
// before capped at the text length, and 0 when there is none. So a hit ending on the last byte is
// never found: for ">" in "ab>" only start 3-1=2 and lower are tried.
const BackCase kBackCases[] = {
    {"occurrence ending on the last byte is not found", ">", "ab>", kMax32, 0},
    {"earlier occurrence found when before is beyond the end", ">", "a>b>", kMax32, 2},
    {"before equal to the length", "b", "abc", 3, 2},
    {"occurrence must end before the position", "b", "abc", 2, 0},
    {"last of several", "a", "aXaXa", 5, 3},
    {"pattern starting at 1", "ab", "abc", 3, 1},
    {"before 1", "a", "aaa", 1, 0},
    {"before 0", "a", "aaa", 0, 0},
    {"before negative", "a", "aaa", -5, 0},
    {"before at the lowest value", "a", "aaa", kMin64, 0},
    {"before at the highest value", "a", "aaab", kMax64, 3},
    {"empty text", "a", "", kMax32, 0},
    {"empty pattern", "", "abc", kMax32, 0},
    {"pattern longer than text", "abcd", "abc", kMax32, 0},
    {"not there", "z", "abcdefghijklmnopqrstuvwxy", kMax32, 0},
    {"Ab matches aB", "Ab", "xaBx", kMax32, 2},
    // ф / Ф
    {"small ef matches capital", "\xF4", "\xD4x", kMax32, 1},
    // Ф / ф
    {"capital ef matches small", "\xD4", "\xF4x", kMax32, 1},
    // aф / AФ
    {"later Cyrillic byte must be equal", "a\xF4", "A\xD4xx", kMax32, 0},
    // Ї / ї
    {"capital yi matches small", "\xAF", "x\xBFx", kMax32, 2},
};

TEST(BackPos, Table) {
  for (const auto& c : kBackCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::BackPos(c.pattern, c.text, c.before), c.expected);
  }
}

// How the resolvers find the form around a marker: the last "<form" in any
// letter case that ends before the marker starts.
TEST(BackPos, FormBeforeMarker) {
  struct Case {
    const char* name;
    std::string_view page;
    Pos expected;
  };
  // In "<form 1><form 2" the marker "rm 2" starts at 12, and the second "<form" spans 9 to 13, so
  // it does not end before the marker and the first one, at 1, is returned.
  static const Case kCases[] = {
      {"lower", "<p><form a><i>MARK</i>", 4},
      {"upper", "<p><FORM a><i>MARK</i>", 4},
      {"capitalised", "<p><Form a><i>MARK</i>", 4},
      {"last of three", "<form 1><FORM 2><Form 3>MARK", 17},
      {"one after the marker is ignored", "<form 1>MARK<FORM 2>", 1},
      {"none before the marker", "MARK<form>", 0},
      // The second one runs into the marker "rm 2".
      {"one overlapping the marker", "<form 1><form 2", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the last row lacks MARK, so it uses "rm 2", whose start falls inside the second
    // "<form".
    const std::string_view marker = c.page.find("MARK") != std::string_view::npos ? "MARK" : "rm 2";
    // Find gives the 1-based start of the marker and 0 when it is absent, which the assertion
    // rules out before BackPos runs.
    const Pos at = utils::Find(marker, c.page);
    ASSERT_NE(at, 0);
    EXPECT_EQ(utils::BackPos("<form", c.page, at), c.expected);
  }
}

TEST(BackPos, FormNearTheStartOfALargePage) {
  const std::string page = "<html><FORM action=x>" + Repeat("<div class=a>text</div>\n", 40000) + "end";
  // "<html>" is six bytes, so "<FORM" starts at 7 and ends at 11; the backward search must pass
  // over all 40000 lines behind it.
  EXPECT_EQ(utils::BackPos("<form", page, kMax32), 7);
  EXPECT_EQ(utils::BackPos("<form", page, 11), 0);  // would end on 11
  // With before 12 the last start tried is 12-5=7, which holds the tag.
  EXPECT_EQ(utils::BackPos("<form", page, 12), 7);
}

// ---------------------------------------------------------------------------
// PosFrom, Find, Contains

struct PosFromCase {
  const char* name;
  std::string_view pattern, text;
  Pos start, expected;
};

// PosFrom is case-sensitive and returns the 1-based start of the first occurrence at or after
// start, with 0 for none. A start below 1 counts as 1, and a start past the last place the pattern
// fits gives 0, as with "gh" from 8 in an eight-byte text.
const PosFromCase kPosFromCases[] = {
    {"from 4", "/", "ab/cdefg/h", 4, 9},
    {"from 0", "/", "ab/cdefg/h", 0, 3},
    {"from 10", "/", "ab/cdefg/h", 10, 0},
    {"from the hit itself", "/", "ab/cdefg/h", 9, 9},
    {"from negative", "/", "ab/cdefg/h", -3, 3},
    {"from the lowest value", "/", "ab/cdefg/h", kMin64, 3},
    {"from the highest value", "/", "ab/cdefg/h", kMax64, 0},
    {"last start at which it fits", "gh", "abcdefgh", 7, 7},
    {"start beyond the last fit", "gh", "abcdefgh", 8, 0},
    {"start beyond the end", "h", "abcdefgh", 9, 0},
    {"partial match before the real one", "aab", "aaab", 1, 2},
    {"first byte at the end without room", "ab", "xxa", 1, 0},
    {"case-sensitive", "A", "a", 1, 0},
    {"case-sensitive later byte", "aB", "ab aB", 1, 4},
    // ф is not Ф here
    {"Cyrillic compared exactly", "\xF4", "\xD4\xF4", 1, 2},
    {"empty pattern", "", "abc", 1, 0},
    {"empty text", "a", "", 1, 0},
    {"pattern longer than text", "abcd", "abc", 1, 0},
    {"whole text", "abc", "abc", 1, 1},
};

TEST(PosFrom, Table) {
  for (const auto& c : kPosFromCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::PosFrom(c.pattern, c.text, c.start), c.expected);
  }
}

// Find searches from position 1. Contains takes the text first and the pattern second, the reverse
// of Find, and is case-sensitive too.
TEST(PosFrom, FindAndContainsSearchFromTheStart) {
  EXPECT_EQ(utils::Find("/", "ab/cdefg/h"), 3);
  EXPECT_EQ(utils::Find("x", "ab/cdefg/h"), 0);
  EXPECT_TRUE(utils::Contains("ab/cdefg/h", "efg"));
  EXPECT_FALSE(utils::Contains("ab/cdefg/h", "EFG"));
  EXPECT_FALSE(utils::Contains("", "a"));
}

TEST(PosFrom, MarkerNearTheEndOfALargePage) {
  const std::string page = Repeat("<a href=\"/d/1\"><img src=\"download.gif\"></a>\n", 20000) +
                           "<a href=\"http://x/f\"><img src=\"download_vip.gif\"></a>";
  const Pos at = utils::Find("download_vip.gif", page);
  // Find's 1-based result is std::string::find's 0-based one plus one, and the marker comes only
  // once, at the end, so a search from the next byte finds nothing.
  EXPECT_EQ(static_cast<size_t>(at), page.find("download_vip.gif") + 1);
  EXPECT_EQ(utils::PosFrom("download_vip.gif", page, at + 1), 0);
}

// ---------------------------------------------------------------------------
// ReplaceNoCase

struct ReplaceCase {
  const char* name;
  std::string_view text, pattern, replacement, expected;
};

// A lowercase pattern byte matches itself or its code-page capital, and any other byte, capitals
// included, matches only itself. Matching runs left to right without overlap, and the inserted
// replacement is not searched again, so "aa" in "aaa" gives "ba".
const ReplaceCase kReplaceCases[] = {
    {"mixed case tag lowered", "<FoRm action=x>", "<form", "<form", "<form action=x>"},
    {"every variant", "<form><FORM><Form>", "<form", "<form", "<form><form><form>"},
    {"capital in pattern does not match small", "form", "Form", "X", "form"},
    {"capital in pattern matches itself", "Form", "Form", "X", "X"},
    {"small letters after it match either", "FORM", "Form", "X", "X"},
    {"replacement not scanned again", "aaa", "a", "ab", "ababab"},
    {"left to right without overlap", "aaa", "aa", "b", "ba"},
    {"back to back", "aaaa", "aa", "b", "bb"},
    {"empty replacement deletes", "a-b--c-", "-", "", "abc"},
    {"empty pattern leaves the text", "abc", "", "x", "abc"},
    {"pattern longer than text", "ab", "abc", "x", "ab"},
    {"no match", "abcdef", "xyz", "!", "abcdef"},
    {"partial match at the end", "x<for", "<form", "!", "x<for"},
    {"match at the very end", "x<FORM", "<form", "!", "x!"},
    {"empty text", "", "a", "b", ""},
    {"non-letters must be equal", "[{", "{", "!", "[!"},
    // файл in Файл, ФАЙЛ and файл
    {"Cyrillic in any case", "\xD4\xE0\xE9\xEB \xD4\xC0\xC9\xCB \xF4\xE0\xE9\xEB", "\xF4\xE0\xE9\xEB", "X",
     "X X X"},
    // ё matches Ё
    {"small yo matches capital", "\xA8-\xB8", "\xB8", "e", "e-e"},
    // ФАЙЛ does not match файл
    {"capital Cyrillic pattern does not match small", "\xF4\xE0\xE9\xEB", "\xD4\xC0\xC9\xCB", "X",
     "\xF4\xE0\xE9\xEB"},
    {"name= in any case", "Name=a\nNAME=b\nname=c", "name=", "n=", "n=a\nn=b\nn=c"},
};

TEST(ReplaceNoCase, Table) {
  for (const auto& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::ReplaceNoCase(c.text, c.pattern, c.replacement), c.expected);
  }
}

TEST(ReplaceNoCase, LargeTexts) {
  struct Case {
    const char* name;
    std::string text, pattern, replacement, expected;
  };
  // The pages are about 1 MiB: 131072 copies of eight bytes, or 95326 copies of eleven. In the
  // deletion row the lowercase pattern removes every capital 'A'.
  const Case kCases[] = {
      {"longer replacement on a 1 MiB page", Repeat("x<FORM y", 131072), "<form", "<form class=big>",
       Repeat("x<form class=big> y", 131072)},
      // Four times the text: more than the room reserved up front.
      {"every byte replaced by four", std::string(300000, 'a'), "a", "abcd", Repeat("abcd", 300000)},
      {"every byte deleted", std::string(300000, 'A'), "a", "", ""},
      {"no match on a 1 MiB page", Repeat("<p>text</p>", 95326), "<form", "<form",
       Repeat("<p>text</p>", 95326)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out = utils::ReplaceNoCase(c.text, c.pattern, c.replacement);
    // Comparing the sizes first gives a short, readable failure when the lengths differ.
    EXPECT_EQ(out.size(), c.expected.size());
    EXPECT_TRUE(out == c.expected);  // no megabyte dump on failure
  }
}

// ---------------------------------------------------------------------------
// FirstCharOf

struct FirstCharCase {
  const char* name;
  std::string_view set, text;
  Pos expected;
};

// FirstCharOf returns the 1-based position of the first text byte that appears in set, comparing
// bytes exactly. It returns 0 when no byte matches or when set or text is empty.
const FirstCharCase kFirstCharCases[] = {
    {"blank before >", " >", "xy z>", 3},
    {"> alone", " >", "xyz>", 4},
    {"first byte", " >", " xyz", 1},
    {"none", " >", "xyz", 0},
    {"empty text", " >", "", 0},
    {"empty set", "", "abc", 0},
    {"one-byte set", "z", "xyz", 3},
    {"end of a link", "\"' >", "http://a/b/c\" x", 13},
    {"end of a link at an apostrophe", "\"' >", "http://a/b'>", 11},
    {"compared exactly", "A", "aA", 2},
    // Ф, not ф
    {"Cyrillic compared exactly", "\xD4", "\xF4\xD4", 2},
    {"byte above 0x7F in the set", "\xFF", "abc\xFF", 4},
};

TEST(FirstCharOf, Table) {
  for (const auto& c : kFirstCharCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::FirstCharOf(c.set, c.text), c.expected);
  }
}

// ---------------------------------------------------------------------------
// DeleteLineWith

struct DeleteLineCase {
  const char* name;
  std::string_view text, key, expected;
};

// DeleteLineWith removes the first line that holds key anywhere in it, ignoring case in both
// directions in the code page, together with its LF. When that line is the last one and has no LF,
// the LF before it goes instead, so "a=1\nb=2" becomes "a=1". A key inside a longer name still
// matches.
const DeleteLineCase kDeleteLineCases[] = {
    {"last line with its LF", "a=1\nb=2\n", "b=", "a=1\n"},
    {"last line without LF", "a=1\nb=2", "b=", "a=1"},
    {"only line", "b=2\n", "b=", ""},
    {"only line without LF", "b=2", "b=", ""},
    {"first line", "b=1\nc=2\n", "b=", "c=2\n"},
    {"middle line", "a=1\nb=2\nc=3", "b=", "a=1\nc=3"},
    {"only the first of two", "b=1\nb=2", "b=", "b=2"},
    {"key in capitals", "a=1\nb=2\nc=3", "B=", "a=1\nc=3"},
    {"text in capitals", "a=1\nB=2\nc=3", "b=", "a=1\nc=3"},
    {"key inside a line", "a=1\nxx b=2 yy\nc", "b=", "a=1\nc"},
    {"key as the end of a longer name", "x=1\nusername=x\nname=y", "name=", "x=1\nname=y"},
    {"empty lines kept", "\n\nb=2\n", "b=", "\n\n"},
    {"key not there", "a=1\nb=2", "z=", "a=1\nb=2"},
    // key ф= against a line Ф=1
    {"Cyrillic key in the other case", "\xD4=1\nx", "\xF4=", "x"},
    // key Ё against a line ё
    {"yo in the other case", "a\n\xB8\nb", "\xA8", "a\nb"},
};

TEST(DeleteLineWith, Table) {
  for (const auto& c : kDeleteLineCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::DeleteLineWith(c.text, c.key), c.expected);
  }
}

// Keys that hold LF reach past the framing; the result is whatever remains,
// but nothing may break.
TEST(DeleteLineWith, KeysHoldingLineFeedsStayInBounds) {
  // Five texts by five keys, each key holding at least one LF, give 25 runs, and only the length
  // bound is checked.
  for (std::string_view text : {"", "a", "\n", "a\nb", "a\nb\n"})
    for (std::string_view key : {"\n", "\n\n", "a\n", "\nb", "\n\n\n\n"}) {
      const std::string out = utils::DeleteLineWith(text, key);
      EXPECT_LE(out.size(), text.size()) << '"' << text << "\" / \"" << key << '"';
    }
}

// ---------------------------------------------------------------------------
// SplitByChar

struct SplitCase {
  const char* name;
  std::string_view text;
  size_t slots;
  char delim;
  std::vector<std::string> expected;
};

// SplitByChar fills exactly as many slots as the vector holds. Pieces past the last slot are
// dropped, slots without a piece end empty, and a delimiter at the end yields one more empty
// piece.
const SplitCase kSplitCases[] = {
    {"empty pieces, final delimiter", "a,,b,", 4, ',', {"a", "", "b", ""}},
    {"one piece into two slots", "x", 2, '=', {"x", ""}},
    {"extra pieces dropped", "a=b=c", 2, '=', {"a", "b"}},
    {"exactly filled", "a=b=c", 3, '=', {"a", "b", "c"}},
    {"one slot", "a,b", 1, ',', {"a"}},
    {"leading delimiter", ",a", 2, ',', {"", "a"}},
    {"only a delimiter", ",", 2, ',', {"", ""}},
    {"empty text", "", 3, ',', {"", "", ""}},
    {"no slots", "a=b", 0, '=', {}},
    {"lines of a reply", "Login1=a\nPass1=b\n", 3, '\n', {"Login1=a", "Pass1=b", ""}},
    {"single-byte piece at the end", "ab,c", 2, ',', {"ab", "c"}},
    // Cyrillic delimiter byte я
    {"byte above 0x7F as delimiter", "a\xFF" "b", 2, '\xFF', {"a", "b"}},
};

TEST(SplitByChar, Table) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> slots(c.slots, "old");  // every slot is emptied first
    utils::SplitByChar(c.text, slots, c.delim);
    EXPECT_EQ(slots, c.expected);
  }
}

// ---------------------------------------------------------------------------
// Clamp

TEST(Clamp, Table) {
  struct Case {
    Pos value, low, high, expected;
  };
  // The value is bounded to low..high, and when low is above high, low wins, so both {5, 3, 1} and
  // {0, 3, 1} give 3.
  static const Case kCases[] = {
      {-1, 0, 2, 0}, {7, 0, 2, 2}, {1, 0, 2, 1}, {0, 0, 2, 0}, {2, 0, 2, 2},
      {5, 3, 1, 3},  // low above high: low
      {0, 3, 1, 3},  {kMin64, 0, 2, 0}, {kMax64, 0, 2, 2},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(utils::Clamp(c.value, c.low, c.high), c.expected)
        << c.value << " to " << c.low << ".." << c.high;
}

// ---------------------------------------------------------------------------
// SiteRoot

TEST(SiteRoot, Table) {
  struct Case {
    std::string_view url, expected;
  };
  static const Case kCases[] = {
      {"http://dravik.ru/file/12/a.zip", "http://dravik.ru"},
      {"http://host/", "http://host"},
      {"http://host", ""},
      {"http://h/x/y", "http://h"},
      {"https://host/x", "https://host"},
      {"https://www.quillax.com/d/1?x=/y", "https://www.quillax.com"},
      {"https://host/", "https://host"},
      {"https://host", ""},
      {"https://", ""},
      {"http://", ""},
      {"http:/", ""},
      {"", ""},
      {"x", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(utils::SiteRoot(c.url), c.expected) << c.url;
}

// ---------------------------------------------------------------------------
// HostOf, HostWithin

TEST(HostOf, Table) {
  struct Case {
    std::string_view address, host;
  };
  // The host is taken after "://", or from the start when no scheme opens the address, and ends
  // before a slash, question mark, hash or port. A user part ending in @ is dropped, letter case
  // is kept and a bracketed address keeps its brackets. The rows with a backslash keep every byte
  // up to the slash. An address that opens with a slash, or with "://" and no scheme, gives an
  // empty host.
  static const Case kCases[] = {
      {"http://brondel.ru/gold.php", "brondel.ru"},
      {"https://BRONDEL.RU:8080/x", "BRONDEL.RU"},
      {"http://brondel.ru", "brondel.ru"},
      {"http://brondel.ru?x=1", "brondel.ru"},
      {"http://brondel.ru#top", "brondel.ru"},
      {"http://user:pw@brondel.ru/x", "brondel.ru"},
      {"http://brondel.ru@evil.example/x", "evil.example"},
      {"http://brondel.ru\\@evil.example/x", "brondel.ru\\@evil.example"},
      {"http://evil.example\\@brondel.ru/x", "evil.example\\@brondel.ru"},
      {"http://evil.example\\.brondel.ru/x", "evil.example\\.brondel.ru"},
      {"http://[::1]:8080/x", "[::1]"},
      {"svn+ssh.1://h/x", "h"},
      // No scheme at the start: the host comes first, as with a default scheme.
      {"evil.example/x?back=http://brondel.ru/", "evil.example"},
      {"brondel.ru:80/x", "brondel.ru"},
      {"/gold.php?r=http://evil.example/", ""},
      {"://evil.example/x", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(utils::HostOf(c.address), c.host) << c.address;
}

TEST(HostWithin, Table) {
  struct Case {
    std::string_view host, domain;
    bool within;
  };
  // HostWithin ignores letter case and holds when host equals domain or ends in a dot followed by
  // domain. An empty host or an empty domain never holds. The table also expects false for the
  // backslash host, for the percent-escaped one, and for the bracketed address even when it is
  // compared with itself.
  static const Case kCases[] = {
      {"brondel.ru", "brondel.ru", true},
      {"BRONDEL.Ru", "brondel.ru", true},
      {"dl3.brondel.ru", "brondel.ru", true},
      {"a.b.brondel.ru", "brondel.ru", true},
      {"brondel.ru.evil.example", "brondel.ru", false},
      {"evilbrondel.ru", "brondel.ru", false},
      {".brondel.ru", "brondel.ru", true},
      {"brondel.r", "brondel.ru", false},
      {"", "brondel.ru", false},
      {"brondel.ru", "", false},
      {"", "", false},
      {"evil.example\\.brondel.ru", "brondel.ru", false},
      {"evil%2ebrondel.ru", "brondel.ru", false},
      {"[::1]", "[::1]", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(utils::HostWithin(c.host, c.domain), c.within) << c.host << " in " << c.domain;
}

// ---------------------------------------------------------------------------
// TrimControls, TailFrom

TEST(TrimControls, Table) {
  struct Case {
    std::string_view text, expected;
  };
  // TrimControls strips bytes from 0 to 0x20 at both ends, NUL included, and keeps inner blanks,
  // '!' and bytes above 0x7F.
  static const Case kCases[] = {
      {" \t\r\nabc \r\n", "abc"},
      {"\x01x\x20", "x"},
      {"a b", "a b"},
      {"   ", ""},
      {"", ""},
      {"!x!", "!x!"},                    // 33 stays
      {"\xA0x\xA0", "\xA0x\xA0"},        // bytes above 0x7F stay
      {std::string_view("\0x\0", 3), "x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(utils::TrimControls(c.text), c.expected) << c.text;
}

TEST(TailFrom, Table) {
  struct Case {
    std::string_view text;
    Pos pos;
    std::string_view expected;
  };
  // TailFrom returns the text from 1-based position pos onward. A pos of 1 or less gives the whole
  // text, and a pos past the end gives an empty string.
  static const Case kCases[] = {
      {"abc", 1, "abc"}, {"abc", 2, "bc"},  {"abc", 3, "c"},      {"abc", 4, ""},
      {"abc", 0, "abc"}, {"abc", -5, "abc"}, {"abc", kMin64, "abc"}, {"abc", kMax64, ""},
      {"", 1, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(utils::TailFrom(c.text, c.pos), c.expected) << c.pos;
}

// ---------------------------------------------------------------------------
// The searches scan in words; a step-by-step reading of the rules must give
// the same answers for every window of many texts, whatever the alignment.

bool FirstByteRuleAt(std::string_view pattern, std::string_view text, Pos p) {
  // This is the reference rule for a match starting at 1-based p, which must leave room for the
  // whole pattern. The first pattern byte is lowered in the code page, and the text byte may be
  // that byte or its capital. Later bytes are compared after folding only A to Z.
  const unsigned char c = platform::CpLower(static_cast<unsigned char>(pattern[0]));
  const unsigned char big = platform::CpUpper(c);
  const unsigned char t = static_cast<unsigned char>(text[static_cast<size_t>(p - 1)]);
  if (t != c && t != big) return false;
  // fold adds 32 to 'A'..'Z' only, so a Cyrillic byte after the first must be equal, as the
  // later-Cyrillic-byte rows expect.
  auto fold = [](char x) { return (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x; };
  for (size_t k = 1; k < pattern.size(); ++k)
    if (fold(text[static_cast<size_t>(p - 1) + k]) != fold(pattern[k])) return false;
  return true;
}

// Mirrors the table rules: it swaps the bounds into lo..hi, caps hi at the length, tries starts
// from the last one that fits down to lo, and skips a whole pattern length after each hit.
Pos CountStepByStep(std::string_view pattern, std::string_view text, Pos from, Pos to) {
  Pos lo = std::min(from, to), hi = std::max(from, to);
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  if (hi > n) hi = n;
  Pos count = 0;
  // Starting at hi-m+1 keeps each counted occurrence inside the window. For "ab" in "abab" with
  // window 1..3, start 2 fails and start 1 matches, giving 1.
  for (Pos p = hi - m + 1; p >= lo && p >= 1;) {
    if (FirstByteRuleAt(pattern, text, p)) {
      ++count;
      p -= m;
    } else {
      --p;
    }
  }
  return count;
}

Pos BackStepByStep(std::string_view pattern, std::string_view text, Pos before) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0 || m > n) return 0;
  if (before > n) before = n;
  // Starting at before-m makes the hit end at before-1 at the latest, and a before of 0 or less
  // leaves p below 1, so the result is 0.
  for (Pos p = before - m; p >= 1; --p)
    if (FirstByteRuleAt(pattern, text, p)) return p;
  return 0;
}

Pos PosFromStepByStep(std::string_view pattern, std::string_view text, Pos start) {
  const Pos n = static_cast<Pos>(text.size()), m = static_cast<Pos>(pattern.size());
  if (n == 0 || m == 0) return 0;
  // A start below 1 is moved to 1, and the loop stops at the last start where m bytes still fit.
  // The comparison is exact, matching the case-sensitive PosFrom.
  for (Pos p = std::max<Pos>(start, 1); p + m - 1 <= n; ++p)
    if (text.substr(static_cast<size_t>(p - 1), static_cast<size_t>(m)) == pattern) return p;
  return 0;
}

std::string ReplaceStepByStep(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string upper(pattern), out;
  // upper holds the code-page capital of each pattern byte. A lowercase byte therefore also
  // matches its capital, while a capital, whose upper is itself, matches only itself.
  for (char& c : upper) c = static_cast<char>(platform::CpUpper(static_cast<unsigned char>(c)));
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + pattern.size() <= text.size();
    for (size_t k = 0; match && k < pattern.size(); ++k)
      match = text[i + k] == pattern[k] || text[i + k] == upper[k];
    if (match) {
      out += replacement;
      // Jumping over the whole pattern after a hit gives left-to-right matches without overlap and
      // never scans the replacement.
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

TEST(SearchRules, AgreeWithAStepByStepReading) {
  // Latin and Cyrillic case pairs (ф Ф ё Ё), markup bytes and LF.
  static const char kAlphabet[] = {'a', 'A', 'b', 'B', '<', '\n', '\xF4', '\xD4', '\xB8', '\xA8'};
  static const std::string_view kPatterns[] = {
      "a", "A", "\n", "<", "ab", "aa", "Ab", "<a", "a\n", "\xF4", "\xD4" "a", "a\xF4", "\xB8\xB8", "abab", "aBa<b",
  };
  // A fixed seed makes every run build the same texts, and seed>>16 drops the low bits of each
  // linear congruential step.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 400; ++round) {
    // Short texts over few bytes give many hits; some span several blocks.
    const size_t length = round % 40 + (round % 7 == 0 ? 40 : 0) + (round % 50 == 0 ? 170 : 0);
    // Every third round draws only 'a', 'A' and 'b', so case pairs and repeated letters crowd
    // together and hits are frequent.
    const size_t spread = round % 3 == 0 ? 3 : sizeof kAlphabet;
    std::string text;
    for (size_t i = 0; i < length; ++i) text += kAlphabet[next() % spread];
    const Pos n = static_cast<Pos>(length);
    for (std::string_view pattern : kPatterns) {
      SCOPED_TRACE(testing::Message() << "text \"" << text << "\" pattern \"" << pattern << '"');
      // Bounds from -1 to n+2 cover positions below 1 and past the end as well as every position
      // inside the text.
      for (Pos a = -1; a <= n + 2; ++a) {
        ASSERT_EQ(utils::BackPos(pattern, text, a), BackStepByStep(pattern, text, a)) << "before " << a;
        ASSERT_EQ(utils::PosFrom(pattern, text, a), PosFromStepByStep(pattern, text, a)) << "start " << a;
        for (Pos b = a; b <= n + 2; ++b) {
          // For texts over 80 bytes this keeps the number of pairs down: only windows at most nine
          // wide and windows ending at or past n are checked.
          if (n > 80 && b - a > 9 && b < n) continue;  // long texts: short windows and the whole tail
          ASSERT_EQ(utils::CountOccurrences(pattern, text, a, b), CountStepByStep(pattern, text, a, b))
              << "from " << a << " to " << b;
        }
      }
      // Replacing with one byte and then with two checks that the output stays in order whether it
      // shrinks or grows.
      ASSERT_EQ(utils::ReplaceNoCase(text, pattern, "#"), ReplaceStepByStep(text, pattern, "#"));
      ASSERT_EQ(utils::ReplaceNoCase(text, pattern, "[]"), ReplaceStepByStep(text, pattern, "[]"));
    }
  }
}

}  // namespace

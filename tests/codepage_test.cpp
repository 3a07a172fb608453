// The windows-1251 case mapping of single bytes, checked over all 256 bytes.
#include <gtest/gtest.h>

#include <vector>

#include "codepage.h"

namespace {

struct CasePair {
  unsigned char upper, lower;
  const char* name;
};

// The letters above 0x7F outside А..я that have a case pair.
const CasePair kOtherLetters[] = {
    {0x80, 0x90, "Dje"},          // Ђ ђ
    {0x81, 0x83, "Gje"},          // Ѓ ѓ
    {0x8A, 0x9A, "Lje"},          // Љ љ
    {0x8C, 0x9C, "Nje"},          // Њ њ
    {0x8D, 0x9D, "Kje"},          // Ќ ќ
    {0x8E, 0x9E, "Tshe"},         // Ћ ћ
    {0x8F, 0x9F, "Dzhe"},         // Џ џ
    {0xA1, 0xA2, "Short U"},      // Ў ў
    {0xA3, 0xBC, "Je"},           // Ј ј
    {0xA5, 0xB4, "Ghe upturn"},   // Ґ ґ
    {0xA8, 0xB8, "Io"},           // Ё ё
    {0xAA, 0xBA, "Ukrainian Ie"}, // Є є
    {0xAF, 0xBF, "Yi"},           // Ї ї
    {0xB2, 0xB3, "Byelorussian-Ukrainian I"},  // І і
    {0xBD, 0xBE, "Dze"},          // Ѕ ѕ
};

std::vector<CasePair> AllPairs() {
  std::vector<CasePair> pairs;
  for (unsigned char c = 'A'; c <= 'Z'; ++c) pairs.push_back({c, static_cast<unsigned char>(c + 32), "Latin"});
  // А..Я (0xC0..0xDF) and а..я (0xE0..0xFF)
  for (int c = 0xC0; c <= 0xDF; ++c)
    pairs.push_back({static_cast<unsigned char>(c), static_cast<unsigned char>(c + 32), "Cyrillic"});
  for (const auto& p : kOtherLetters) pairs.push_back(p);
  return pairs;
}

TEST(CodePage, EveryCasePairMapsBothWays) {
  const auto pairs = AllPairs();
  EXPECT_EQ(pairs.size(), 26u + 32u + 15u);
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.name << " 0x" << std::hex << int{p.upper} << "/0x" << int{p.lower});
    EXPECT_EQ(platform::CpLower(p.upper), p.lower);
    EXPECT_EQ(platform::CpLower(p.lower), p.lower);
    EXPECT_EQ(platform::CpUpper(p.lower), p.upper);
    EXPECT_EQ(platform::CpUpper(p.upper), p.upper);
  }
}

TEST(CodePage, NamedBytesMapToThemselves) {
  struct Same {
    unsigned char byte;
    const char* name;
  };
  static const Same kSame[] = {
      {'0', "digit 0"}, {'9', "digit 9"}, {'!', "exclamation"}, {'@', "at, before A"},
      {'[', "bracket, after Z"}, {'`', "backquote, before a"}, {'{', "brace, after z"},
      {'\n', "LF"}, {'\0', "zero"},
      {0xB5, "micro sign"}, {0xA0, "no-break space"}, {0xB9, "numero sign"},
      {0xAB, "left guillemet"}, {0xBB, "right guillemet"}, {0x98, "unused"},
      {0x82, "low quote"}, {0xA4, "currency sign"}, {0xA7, "section sign"},
  };
  for (const auto& s : kSame) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(platform::CpLower(s.byte), s.byte);
    EXPECT_EQ(platform::CpUpper(s.byte), s.byte);
  }
}

// Every byte outside the pairs maps to itself, so no other byte folds.
TEST(CodePage, AllOtherBytesMapToThemselves) {
  unsigned char lower[256], upper[256];
  for (int i = 0; i < 256; ++i) lower[i] = upper[i] = static_cast<unsigned char>(i);
  for (const auto& p : AllPairs()) {
    lower[p.upper] = p.lower;
    upper[p.lower] = p.upper;
  }
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    EXPECT_EQ(platform::CpLower(b), lower[i]) << "byte " << i;
    EXPECT_EQ(platform::CpUpper(b), upper[i]) << "byte " << i;
  }
}

}  // namespace

#include "codepage.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

#if defined(_WIN32)

unsigned char CpLower(unsigned char c) {
  char b = static_cast<char>(c);
  CharLowerBuffA(&b, 1);
  return static_cast<unsigned char>(b);
}

unsigned char CpUpper(unsigned char c) {
  char b = static_cast<char>(c);
  CharUpperBuffA(&b, 1);
  return static_cast<unsigned char>(b);
}

#else

namespace {

// windows-1251 letters above 0x7F that have a case pair: {upper, lower}.
constexpr unsigned char kPairs[][2] = {
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
};

struct Tables {
  unsigned char lower[256];
  unsigned char upper[256];
  constexpr Tables() : lower(), upper() {
    for (int i = 0; i < 256; ++i) lower[i] = upper[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i) {
      lower[i] = static_cast<unsigned char>(i + 32);
      upper[i + 32] = static_cast<unsigned char>(i);
    }
    for (int i = 0xC0; i <= 0xDF; ++i) {  // А..Я and а..я
      lower[i] = static_cast<unsigned char>(i + 32);
      upper[i + 32] = static_cast<unsigned char>(i);
    }
    for (const auto& p : kPairs) {
      lower[p[0]] = p[1];
      upper[p[1]] = p[0];
    }
  }
};

constexpr Tables kTables;

}  // namespace

unsigned char CpLower(unsigned char c) { return kTables.lower[c]; }
unsigned char CpUpper(unsigned char c) { return kTables.upper[c]; }

#endif

}  // namespace platform

// Single-byte case mapping of the system's ANSI code page. On Windows it is
// the system's own mapping; elsewhere a built-in windows-1251 table.
#pragma once

namespace platform {

unsigned char CpLower(unsigned char c);
unsigned char CpUpper(unsigned char c);

}  // namespace platform

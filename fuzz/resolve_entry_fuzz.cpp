// Any text as a --resolve entry: CheckResolve takes exactly what a plain
// reading of HOST:PORT:ADDR[,ADDR]... takes (a host name of letters,
// digits, "-", "." and "_" up to 253 bytes; a port from 1 to 65535 in at
// most five digits; IPv4 or IPv6 addresses, IPv6 optionally in brackets),
// so nothing else ever reaches libcurl; what it refuses it names.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arguments.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

bool Host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._") ==
         std::string_view::npos;
}

bool Port(std::string_view port) {
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned value = 0;
  for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
  return value >= 1 && value <= 65535;
}

bool Address(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  unsigned char bytes[16];
  const std::string plain(text);
  if (inet_pton(AF_INET, plain.c_str(), bytes) == 1 || inet_pton(AF_INET6, plain.c_str(), bytes) == 1) return true;
  return text.size() > 2 && text.front() == '[' && text.back() == ']' &&
         inet_pton(AF_INET6, std::string(text.substr(1, text.size() - 2)).c_str(), bytes) == 1;
}

bool Addresses(std::string_view list) {
  if (list.empty()) return false;
  while (true) {
    const size_t comma = list.find(',');
    if (!Address(list.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
    if (list.empty()) return false;  // a trailing comma
  }
}

bool Plain(std::string_view entry) {
  const size_t first = entry.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = entry.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  return Host(entry.substr(0, first)) && Port(entry.substr(first + 1, second - first - 1)) &&
         Addresses(entry.substr(second + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string entry(reinterpret_cast<const char*>(data), size);
  const std::string why = plghost::CheckResolve(entry);
  Require(why.empty() == Plain(entry));
  if (why.empty()) {
    for (const char c : entry) Require(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
  } else {
    Require(why.find("\"" + entry + "\"") != std::string::npos);
  }
  return 0;
}

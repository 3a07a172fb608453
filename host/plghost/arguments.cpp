/*
 * Checks the --limit-rate and --resolve values and streams the links of a batch file. CheckRate
 * and CheckResolve return a refusal text, or "" on success, and CheckRate also rewrites its
 * argument as a plain byte count. BatchReader owns its FILE only when Open opened it. Its Next
 * reads one byte at a time, so the memory a line takes stays capped at kMaxLine.
 */
#include "arguments.h"

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace plghost {

namespace {

bool HostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

}  // namespace

bool IpAddress(const std::string& text) {
  unsigned char bytes[16];
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    return inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), bytes) == 1;
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

std::string CheckRate(std::string& text) {
  const std::string why = "a rate from 1 byte per second, such as 500K or 2M, not \"" + text + "\"";
  // CLI11 reads negative numbers as huge ones: a size starts with a digit.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[first]))) return why;
  std::string bytes = text;
  try {
    // Works on a copy, so `text` is left as given on refusal; the validator turns "500K" into
    // "512000" in `bytes`.
    if (!CLI::AsSizeValue(false)(bytes).empty()) return why;
  } catch (const CLI::Error&) {  // a fraction, an overflow
    return why;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (error != std::errc() || end != bytes.data() + bytes.size() || value < 1 ||
      value > static_cast<uint64_t>(INT64_MAX))
    return why;
  text = bytes;
  return {};
}

std::string CheckResolve(const std::string& entry) {
  const std::string why = "HOST:PORT:ADDR with a port from 1 to 65535 and an IPv4 or IPv6 address, not \"" + entry + "\"";
  // A NUL would end the address early where inet_pton and libcurl read it.
  if (entry.find('\0') != std::string::npos) return why;
  const size_t first = entry.find(':');
  const size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
  if (second == std::string::npos || !HostName(std::string_view(entry).substr(0, first))) return why;
  const std::string_view port = std::string_view(entry).substr(first + 1, second - first - 1);
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || port.size() > 5 || error != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535)
    return why;
  std::string_view addresses = std::string_view(entry).substr(second + 1);
  do {
    const size_t comma = addresses.find(',');
    if (!IpAddress(std::string(addresses.substr(0, comma)))) return why;
    addresses.remove_prefix(comma == std::string_view::npos ? addresses.size() : comma + 1);
  } while (!addresses.empty());
  // The loop stops when a trailing comma leaves nothing, so no empty last address is ever tested;
  // this check refuses that case.
  return entry.back() == ',' ? why : std::string();
}

BatchReader::~BatchReader() {
  // Standard input and streams given to Read are left open.
  if (owned_) std::fclose(file_);
}

std::string BatchReader::Open(const std::string& path) {
  if (path == "-") {
    file_ = stdin;
    return {};
  }
  file_ = std::fopen(path.c_str(), "r");
  if (!file_) return "cannot read the batch file " + path + ": " + std::strerror(errno);
  owned_ = true;
  return {};
}

void BatchReader::Read(std::FILE* file) { file_ = file; }

bool BatchReader::Next(std::string& link, Fault& fault) {
  while (file_) {
    link.clear();
    fault = Fault::None;
    bool too_long = false;
    int c = 0;
    bool any = false;
    while ((c = getc_unlocked(file_)) != EOF && c != '\n') {
      any = true;
      if (link.size() < kMaxLine) link += static_cast<char>(c);
      else too_long = true;
    }
    // At the end, the stream is closed and file_ is cleared, so later calls return false. A last
    // line without a newline is still returned when it held any byte.
    if (c == EOF) {
      if (std::ferror(file_)) error_ = std::strerror(errno);
      if (owned_) std::fclose(file_);
      owned_ = false;
      file_ = nullptr;
      if (!any) return false;
    }
    // Every line read counts, passed-over ones included, so reports name the file's own line.
    ++line_;
    const size_t start = link.find_first_not_of(" \t\r");
    if (start == std::string::npos || link[start] == '#' || link[start] == ';') continue;
    link.erase(0, start);
    if (too_long) fault = Fault::TooLong;
    else link.erase(link.find_last_not_of(" \t\r") + 1);
    if (!too_long && link.find('\0') != std::string::npos) fault = Fault::Nul;
    return true;
  }
  return false;
}

}  // namespace plghost

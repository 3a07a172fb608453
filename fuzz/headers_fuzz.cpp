// Any bytes as a header block. The redirect address is the one a plain
// reading of the rules gives; the masked block differs from the original
// only in the values of secret headers, which it never shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "headers.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The address by the letter of the rules: the first "Location:" at or after
// the first CR, up to the next CR, blanks and controls off both ends.
std::string PlainTarget(std::string_view h) {
  const size_t cr = h.find('\r');
  const size_t at = h.find("Location:", cr == std::string_view::npos ? 0 : cr);
  if (at == std::string_view::npos) return {};
  const size_t end = h.find('\r', at + 9);
  if (end == std::string_view::npos) return {};
  std::string_view v = h.substr(at + 9, end - at - 9);
  while (!v.empty() && Blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && Blank(v.back())) v.remove_suffix(1);
  return std::string(v);
}

// The block cut into lines at CR LF, a lone CR or a lone LF; the breaks
// themselves are compared separately.
std::vector<std::string_view> Lines(std::string_view h) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= h.size(); ++i) {
    if (i < h.size() && h[i] != '\r' && h[i] != '\n') continue;
    lines.push_back(h.substr(start, i - start));
    if (i + 1 < h.size() && h[i] == '\r' && h[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::string Breaks(std::string_view h) {
  std::string out;
  for (char c : h)
    if (c == '\r' || c == '\n') out += c;
  return out;
}

bool SecretName(std::string_view name) {
  while (!name.empty() && Blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
  for (std::string_view secret : {"set-cookie", "cookie", "authorization", "proxy-authorization"}) {
    if (name.size() != secret.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      same = c == secret[i];
    }
    if (same) return true;
  }
  return false;
}

bool Folded(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);

  const std::string target = utils::RedirectTargetOf(block);
  Check(target == PlainTarget(block));

  const std::string masked = utils::MaskSecretHeaders(block);
  Check(Breaks(masked) == Breaks(block));
  const std::vector<std::string_view> in = Lines(block), out = Lines(masked);
  Check(in.size() == out.size());
  bool secret = false;  // a folded line continues the header above it
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t colon = in[i].find(':');
    const bool named = colon != std::string_view::npos && SecretName(in[i].substr(0, colon));
    secret = named || (Folded(in[i]) && secret);
    if (!secret) {
      Check(out[i] == in[i]);
      continue;
    }
    // Nothing of the value is left: the name as it was, then only "***".
    const size_t keep = named ? colon + 1 : 0;
    Check(out[i].substr(0, keep) == in[i].substr(0, keep));
    std::string_view rest = out[i].substr(keep);
    while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
    Check(rest == "***");
  }
  Check(utils::MaskSecretHeaders(masked) == masked);
  return 0;
}

#include "headers.h"

#include "text.h"

namespace trill {

std::string RedirectTargetOf(std::string_view headers) {
  // Starting at the first CR skips a status line that might mention it.
  const Pos cr = Find("\r", headers);
  const Pos at = PosFrom("Location:", headers, cr);
  if (at == 0) return {};
  const std::string_view rest = TailFrom(headers, at + 9);
  const Pos end = Find("\r", rest);
  if (end == 0) return {};
  return std::string(TrimControls(rest.substr(0, static_cast<size_t>(end - 1))));
}

namespace {

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsSecretHeader(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = TrimControls(line.substr(0, colon));
  for (std::string_view secret : {"Set-Cookie", "Cookie", "Authorization", "Proxy-Authorization"})
    if (EqualsAsciiNoCase(name, secret)) return true;
  return false;
}

}  // namespace

std::string MaskSecretHeaders(std::string_view headers) {
  std::string out;
  out.reserve(headers.size());
  while (!headers.empty()) {
    const size_t lf = headers.find('\n');
    const std::string_view line = headers.substr(0, lf);  // LF excluded
    headers = lf == std::string_view::npos ? std::string_view() : headers.substr(lf + 1);
    if (IsSecretHeader(line)) {
      out.append(line.substr(0, line.find(':') + 1));
      out.append(" ***");
      if (line.ends_with('\r')) out += '\r';
    } else {
      out.append(line);
    }
    if (lf != std::string_view::npos) out += '\n';
  }
  return out;
}

}  // namespace trill

#include "headers.h"

#include <algorithm>

#include "text.h"

namespace utils {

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
  // Lines end at CR LF, a lone CR (as for the redirect address) or a lone
  // LF; a line that begins with a blank or a tab continues the header above
  // it, value and all.
  bool secret = false;
  for (size_t start = 0; start <= headers.size();) {
    const size_t end = std::min(headers.find_first_of("\r\n", start), headers.size());
    const std::string_view line = headers.substr(start, end - start);
    const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const bool named = IsSecretHeader(line);
    secret = named || (folded && secret);
    if (named) {
      out.append(line.substr(0, line.find(':') + 1));
      out.append(" ***");
    } else if (secret) {
      out += line[0];
      out.append("***");
    } else {
      out.append(line);
    }
    if (end == headers.size()) break;
    const size_t next = headers.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    out.append(headers.substr(end, next - end));
    start = next;
  }
  return out;
}

}  // namespace utils

/*
 * Turns what plug-ins hand the host into host-side values. Post data becomes a form body, and a
 * link becomes scheme-checked parts through libcurl's URL parser. A registration string becomes
 * lower-case host names, which Serves matches against a link's host and path. A plug-in's reply
 * becomes an Outcome, which ExitCodeOf, ResultOf, ResultText and Describe map to exit statuses and
 * user text. Dialog descriptions become DialogItem values, written back later as name=value lines.
 * SplitLines is shared by the post-data, registration and dialog readers, and no function keeps
 * state between calls.
 */
#include "protocol.h"

#include <curl/curl.h>

#include <cctype>

#include "output.h"

namespace plghost {

namespace {

// Splits on LF only and keeps a trailing empty piece: "a\nb\n" gives "a", "b", "", and an empty
// text gives one empty line. A CR stays in place for the caller to trim or skip.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string FormEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The byte goes through unsigned char first because isalnum's argument must be an unsigned
    // char value or EOF; which bytes count as alphanumeric follows the current C locale.
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // Two upper-case hex digits from the high and low nibble: byte 0x2F ("/") gives "%2F", byte
      // 0xE9 gives "%E9".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string EncodePostData(std::string_view data) {
  constexpr std::string_view kSimple = "%simple%";
  // Example with the marker: "%simple%a b=x&y\nc" gives "a+b=x%26y&c=". The first line is split at
  // its first "=", and the second line, having none, gets an empty value.
  const bool simple = data.starts_with(kSimple);
  if (simple) data.remove_prefix(kSimple.size());
  std::string out;
  for (const std::string_view line : SplitLines(data)) {
    // Empty lines are skipped in both forms, but a line holding only a CR is not empty and is
    // kept.
    if (line.empty()) continue;
    if (!out.empty()) out += '&';
    if (!simple) {
      out.append(line);
      continue;
    }
    const size_t eq = line.find('=');
    out += FormEncode(line.substr(0, eq));
    out += '=';
    // A line without "=" still gets one, so the name is sent with an empty value.
    if (eq != std::string_view::npos) out += FormEncode(line.substr(eq + 1));
  }
  return out;
}

namespace {

// One parsed URL, freed with its strings.
class Url {
 public:
  // Owns one CURLU handle; copying is deleted so the handle is cleaned up exactly once.
  Url() : handle_(curl_url()) {}
  ~Url() { curl_url_cleanup(handle_); }
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;
  CURLUcode Set(const std::string& url) {
    // CURLU_NON_SUPPORT_SCHEME lets a scheme this libcurl build cannot fetch still parse, so
    // ParseLink rejects it by name. CURLU_DEFAULT_SCHEME lets a link with no scheme parse at all.
    return curl_url_set(handle_, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_DEFAULT_SCHEME);
  }
  std::string Get(CURLUPart part) const {
    char* text = nullptr;
    // An unset part and a failed lookup both give an empty string, so callers cannot tell the two
    // apart.
    if (curl_url_get(handle_, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
  }

 private:
  CURLU* handle_;
};

}  // namespace

std::optional<LinkParts> ParseLink(std::string_view link, std::string* error) {
  LinkParts parts{std::string(link), {}, {}};
  Url url;
  CURLUcode code = url.Set(parts.url);
  // libcurl fills in its own default scheme when the link names none.
  std::string scheme = AsciiLower(url.Get(CURLUPART_SCHEME));
  if (code == CURLUE_OK && !AsciiLower(parts.url.substr(0, scheme.size() + 1)).starts_with(scheme + ":")) {
    parts.url = "http://" + parts.url;
    code = url.Set(parts.url);
    scheme = "http";
  }
  // Either parse failing ends here, with libcurl's own error text when the caller gave an error
  // string.
  if (code != CURLUE_OK) {
    if (error) *error = curl_url_strerror(code);
    return std::nullopt;
  }
  if (scheme != "http" && scheme != "https") {
    if (error) *error = "not an http or https link";
    return std::nullopt;
  }
  parts.host = AsciiLower(url.Get(CURLUPART_HOST));
  // "[::1]" becomes "::1" so an IPv6 host compares with registered names the same way a named host
  // does.
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  parts.path = url.Get(CURLUPART_PATH);
  return parts;
}

// rfind takes the last "|", so a "|" inside the names stays part of them; with no "|" at all,
// substr(0, npos) takes the whole text. Example: "Host.com\r\nb.org/dl |x" gives "host.com" and
// "b.org/dl".
std::vector<std::string> RegisteredNames(std::string_view registration) {
  const size_t bar = registration.rfind('|');
  std::vector<std::string> names;
  for (const std::string_view line : SplitLines(registration.substr(0, bar))) {
    std::string name = AsciiLower(line);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

bool Serves(std::string_view name, const LinkParts& link) {
  const size_t slash = name.find('/');
  std::string_view host = name.substr(0, slash);
  if (host.starts_with("www.")) host.remove_prefix(4);
  std::string_view link_host = link.host;
  if (link_host.starts_with("www.")) link_host.remove_prefix(4);
  if (host != link_host) return false;
  if (slash == std::string_view::npos) return true;
  return link.path.starts_with(name.substr(slash));
}

Outcome ReadOutcome(bool replied, std::string_view reply, std::string_view transfer_error) {
  Outcome outcome;
  if (replied && reply == "%notfound%") {
    outcome.verdict = Verdict::NotFound;
  } else if (replied && reply == "%deleted%") {
    outcome.verdict = Verdict::Deleted;
  } else if (replied && reply.starts_with("%")) {
    outcome.verdict = Verdict::Message;
    outcome.text = std::string(reply.substr(1));
  } else if (replied) {
    const size_t bar = reply.rfind('|');
    outcome.text = std::string(reply.substr(0, bar));
    if (bar != std::string_view::npos && bar + 1 < reply.size() &&
        std::isdigit(static_cast<unsigned char>(reply[bar + 1])))
      outcome.digit = reply[bar + 1] - '0';
    outcome.verdict = outcome.text.empty() ? Verdict::NoAnswer : Verdict::Link;
  }
  // A transfer error replaces only NoAnswer; a link, message, not-found or deleted reply wins over
  // a failed transfer.
  if (outcome.verdict == Verdict::NoAnswer && !transfer_error.empty()) {
    outcome.verdict = Verdict::TransferFailed;
    outcome.text = std::string(transfer_error);
  }
  return outcome;
}

Exit ExitCodeOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Link: return Exit::Ok;
    case Verdict::NotFound:
    case Verdict::Deleted: return Exit::Gone;
    case Verdict::Message: return Exit::Message;
    case Verdict::NoAnswer: return Exit::NoAnswer;
    case Verdict::TransferFailed: return Exit::Failed;
  }
  // Reached only for a value outside the enum's listed members.
  return Exit::NoAnswer;
}

LinkResult ResultOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Link: return LinkResult::Direct;
    case Verdict::NotFound: return LinkResult::NotFound;
    case Verdict::Deleted: return LinkResult::Deleted;
    case Verdict::Message: return LinkResult::Message;
    case Verdict::NoAnswer: return LinkResult::NoAnswer;
    case Verdict::TransferFailed: return LinkResult::TransferFailed;
  }
  // Reached only for a value outside the enum's listed members.
  return LinkResult::NoAnswer;
}

const char* ResultText(LinkResult result) {
  switch (result) {
    case LinkResult::Direct: return "direct";
    case LinkResult::NotFound: return "not found";
    case LinkResult::Deleted: return "deleted";
    case LinkResult::Message: return "message";
    case LinkResult::NoAnswer: return "no answer";
    case LinkResult::TransferFailed: return "transfer failed";
    case LinkResult::NoPlugin: return "no plug-in";
    case LinkResult::Skipped: return "skipped";
    case LinkResult::Kept: return "kept";
  }
  // Reached only for a value outside the enum's listed members.
  return "no answer";
}

// Results without text of their own fall out of the switch and are described by their ResultText
// name.
std::string Describe(LinkResult result, std::string_view text) {
  switch (result) {
    case LinkResult::Direct:
    case LinkResult::NoPlugin: return std::string(text);
    case LinkResult::Message: return OneLine(text);
    case LinkResult::TransferFailed: return "transfer failed: " + std::string(text);
    case LinkResult::NotFound:
    case LinkResult::Deleted:
    case LinkResult::NoAnswer:
    case LinkResult::Skipped:
    case LinkResult::Kept: break;
  }
  return ResultText(result);
}

// Example: "type=edit|name=user|value=a|b" gives type "edit", name "user", value "a|b". Unknown
// keys are skipped, a field with no "=" ends the line's parsing, and each non-empty line yields
// one item even if no known key was found.
std::vector<DialogItem> ParseDialog(std::string_view description) {
  std::vector<DialogItem> items;
  for (std::string_view line : SplitLines(description)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    DialogItem item;
    while (!line.empty()) {
      const size_t eq = line.find('=');
      const std::string_view key = line.substr(0, eq);
      if (eq == std::string_view::npos) break;
      line.remove_prefix(eq + 1);
      if (key == "value") {  // the last key: the rest of the line is its text
        item.value = std::string(line);
        break;
      }
      const size_t bar = line.find('|');
      const std::string_view value = line.substr(0, bar);
      if (key == "type") item.type = std::string(value);
      else if (key == "name") item.name = std::string(value);
      else if (key == "caption") item.caption = std::string(value);
      line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string ComposeDialogReply(const std::vector<DialogItem>& items) {
  std::string reply;
  for (const DialogItem& item : items) {
    // Unnamed items such as labels are left out of the reply.
    if (item.name.empty()) continue;
    reply += item.name + "=" + item.value + "\n";
  }
  return reply;
}

}  // namespace plghost

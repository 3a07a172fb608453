/*
 * Holds the libcurl pieces that page transfers and downloads share. InitHttp sets libcurl up once
 * per process, and Retry turns a failure count into a doubling wait and a note. CookieShare keeps
 * a cookie store behind its own mutex, and two checks judge whether a failure is worth a retry.
 * SetCommon puts the same limits, protocols and trace callback on each easy handle, using the list
 * ResolveList builds. The trace callback masks cookie and authorization values before each line
 * reaches stderr.
 */
#include "http.h"

#include <cmath>
#include <string_view>

#include "headers.h"
#include "output.h"

namespace plghost {

void InitHttp() {
  // A function-local static runs curl_global_init exactly once, even when several threads call
  // InitHttp.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

double Retry::DelayBefore(int retry) const {
  // The wait doubles per retry from `delay` and is capped at 600 s. With delay 1, retry 1 waits 1
  // s, retry 3 waits 4 s, and retry 11 would be 1024 s, so it is cut to 600. A retry of 0 or below
  // counts as retry 1.
  return std::min(600.0, delay * std::pow(2.0, std::max(0, retry - 1)));
}

std::optional<RetryStep> Retry::After(int failures, bool transient) const {
  // With times 3, failures 1 to 3 each yield a step and the fourth yields none; a failure that is
  // not transient never yields one.
  if (!transient || failures > times) return std::nullopt;
  RetryStep step;
  step.delay = DelayBefore(failures);
  step.note = "trying again in " + SecondsText(step.delay) + " (" + std::to_string(failures) + " of " +
              std::to_string(times) + ")";
  return step;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

CookieShare::CookieShare() : share_(curl_share_init()) {
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  // The share's user pointer is this object, which the lock callbacks cast back to reach mutex_.
  // The object therefore must not be copied or moved, and the deleted copy operations prevent
  // both.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CookieShare*>(self)->mutex_.lock();
  });
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC,
                    +[](CURL*, curl_lock_data, void* self) { static_cast<CookieShare*>(self)->mutex_.unlock(); });
}

CookieShare::~CookieShare() { curl_share_cleanup(share_); }

bool TransientCode(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
      return true;
    default:
      return false;
  }
}

bool TransientStatus(long status) {
  return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

namespace {

// The cookie a libcurl note names ("Added cookie sid=\"...\" for domain
// ..."), with its value as "***".
std::string MaskCookieNote(std::string_view line) {
  for (const std::string_view note : {"Added cookie ", "Replaced cookie "}) {
    if (!line.starts_with(note)) continue;
    const size_t eq = line.find('=', note.size());
    if (eq == std::string_view::npos) return std::string(note) + "***";
    // Only a quoted value is cut out up to its closing quote. `Added cookie sid="abc" for domain
    // x` becomes `Added cookie sid="***" for domain x`, while for an unquoted value everything
    // after the '=' is replaced.
    const size_t quote = eq + 1 < line.size() && line[eq + 1] == '"' ? line.find('"', eq + 2) : std::string_view::npos;
    const std::string rest = quote == std::string_view::npos ? std::string() : std::string(line.substr(quote + 1));
    return std::string(line.substr(0, eq + 1)) + "\"***\"" + rest;
  }
  return std::string(line);
}

// --trace: libcurl's notes and both header blocks, a line each, made
// visible like everything else a server says, with every cookie and
// authorization value as "***".
int OnTrace(CURL*, curl_infotype type, char* data, size_t size, void*) {
  const char* mark = type == CURLINFO_TEXT         ? "* "
                     : type == CURLINFO_HEADER_IN  ? "< "
                     : type == CURLINFO_HEADER_OUT ? "> "
                                                   : nullptr;
  if (!mark) return 0;
  std::string_view text(data, size);
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // One chunk may carry several lines. Each is cut at its newline and loses a trailing CR, and
    // blank lines, such as the one ending a header block, are skipped.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string shown = type == CURLINFO_TEXT ? MaskCookieNote(line) : utils::MaskSecretHeaders(line);
    ErrorLine(mark + Visible(shown));
  }
  return 0;
}

}  // namespace

curl_slist* ResolveList(const SessionConfig& config) {
  curl_slist* list = nullptr;
  for (const std::string& entry : config.resolve) list = curl_slist_append(list, entry.c_str());
  return list;
}

void SetCommon(CURL* curl, const SessionConfig& config, curl_slist* resolve, char* error_buffer, bool follow) {
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "plghost/1.0");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, config.connect_timeout);
  // With a floor of 1 byte per second, a transfer that moves less than that for stall_timeout
  // seconds (60 by default) is aborted as a timeout, which TransientCode counts as worth a retry.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, config.stall_timeout);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, config.trace ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &OnTrace);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
  error_buffer[0] = '\0';
}

}  // namespace plghost

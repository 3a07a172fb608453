// What every libcurl transfer of plghost shares, the plug-ins' page
// transfers and the downloads alike: the settings, the cookie store, the
// options set on each handle, and which failures are worth another try.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plghost {

struct SessionConfig {
  std::vector<std::string> resolve;      // "HOST:PORT:ADDR", as curl takes them
  uint64_t max_page = 16u << 20;         // larger pages are refused
  long connect_timeout = 15;             // seconds
  long stall_timeout = 60;               // seconds without a byte ends a transfer
  long page_timeout = 120;               // seconds for a whole page transfer; downloads have none
  int64_t rate_limit = 0;                // bytes per second for downloads; 0: none
  bool trace = false;                    // curl's own trace on stderr
};

// One more try of a transfer that failed: the wait before it, and the end
// of the line that says so ("trying again in 1 s (1 of 3)").
struct RetryStep {
  double delay = 0;
  std::string note;
};

// How transfers that fail in transit are tried again (--retry, --retry-delay):
// up to `times` more, after `delay` seconds, each next wait twice as long
// (at most ten minutes). Page transfers and downloads both ask After.
struct Retry {
  int times = 3;
  double delay = 1;
  double DelayBefore(int retry) const;  // retry: 1 for the first
  // After the `failures`-th failure in a row (1 for the first): the retry,
  // when the failure is transient and retries are left.
  std::optional<RetryStep> After(int failures, bool transient) const;
};

// "1 s", "0.5 s", "120 s".
std::string SecondsText(double seconds);

// The cookie store of one plug-in, shared by its page transfers and its
// downloads, which run on another thread (libcurl's share interface, with a
// lock of its own).
class CookieShare {
 public:
  CookieShare();
  ~CookieShare();
  CookieShare(const CookieShare&) = delete;
  CookieShare& operator=(const CookieShare&) = delete;
  CURLSH* handle() const { return share_; }

 private:
  CURLSH* share_;
  std::mutex mutex_;
};

// One-time libcurl set-up for the process.
void InitHttp();

// Failures worth another try: the transfer broke off or timed out on the way.
bool TransientCode(CURLcode code);
// Answers worth another try: 408, 429, 500, 502, 503, 504.
bool TransientStatus(long status);

// The --resolve entries as libcurl takes them; the caller frees the list.
curl_slist* ResolveList(const SessionConfig& config);

// The options of every transfer, pages and downloads.
void SetCommon(CURL* curl, const SessionConfig& config, curl_slist* resolve, char* error_buffer, bool follow);

}  // namespace plghost

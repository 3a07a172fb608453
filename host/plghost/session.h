// One plug-in's connection to the web: a libcurl easy handle that lives for
// the whole run, so the cookies that a service sets during sign-in go along
// with every later transfer of that plug-in.
#pragma once
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "http.h"

namespace plghost {

// What a transfer ended with. `error` is empty when the server answered.
// `transient`: trying again may help. For a GET or HEAD: it broke off or
// timed out on the way, or the server answered 408, 429, 500, 502, 503 or
// 504. A POST (a sign-in, a GOLD number) only when it timed out before the
// request left (see NothingSent): once a server may have acted on it, it is
// not sent twice.
struct TransferResult {
  std::string body;
  long status = 0;
  std::string error;
  bool transient = false;
  bool ok() const { return error.empty(); }
};

// Whether a failed transfer sent nothing at all: no connection was made (the
// name did not resolve, the connection was refused or its set-up timed out)
// and no request of it, redirects included, left (`request_bytes`,
// libcurl's CURLINFO_REQUEST_SIZE, counts every request it sent).
// `connected`: the connection of the last request had been made.
bool NothingSent(CURLcode code, long request_bytes, long redirects, bool connected);
class Session {
 public:
  explicit Session(const SessionConfig& config);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TransferResult Get(const std::string& url);
  // `form` is sent as it stands, as application/x-www-form-urlencoded.
  TransferResult Post(const std::string& url, const std::string& form);
  TransferResult Head(const std::string& url);

  // Header block of the last response: status line first, CR LF after
  // every line. Empty when the last transfer got no answer.
  const std::string& LastHeaders() const { return headers_; }

  void SetFollowRedirects(bool follow) { follow_ = follow; }

  // A cookie "name=value" for exactly this host name, sent from now on.
  void SetCookie(const std::string& host, std::string_view cookie);

  // The cookies, for this plug-in's downloads.
  const std::shared_ptr<CookieShare>& cookies() const { return cookies_; }
  const SessionConfig& config() const { return config_; }

 private:
  enum class Method { Get, Post, Head };
  TransferResult Perform(Method method, const std::string& url, const std::string* form);
  void Prepare(const std::string& url);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnPageProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  SessionConfig config_;
  std::shared_ptr<CookieShare> cookies_;
  CURL* curl_ = nullptr;
  curl_slist* resolve_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  bool follow_ = true;
  std::string headers_;
  std::string body_;
  bool too_large_ = false;
  std::chrono::steady_clock::time_point deadline_;  // of the page transfer under way
  bool past_deadline_ = false;
  bool interrupted_ = false;
};

}  // namespace plghost

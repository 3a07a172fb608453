// One plug-in's connection to the web: a libcurl easy handle that lives for
// the whole run, so the cookies that a service sets during sign-in go along
// with every later transfer of that plug-in.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plghost {

struct SessionConfig {
  std::vector<std::string> resolve;      // "HOST:PORT:ADDR", as curl takes them
  uint64_t max_page = 16u << 20;         // larger pages are refused
  long connect_timeout = 15;             // seconds
  long stall_timeout = 60;               // seconds without a byte ends a transfer
  int64_t rate_limit = 0;                // bytes per second for downloads; 0: none
  bool trace = false;                    // curl's own trace on stderr
};

// What a transfer ended with. `error` is empty when the server answered.
struct TransferResult {
  std::string body;
  long status = 0;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Called while a download runs: bytes so far, bytes expected (0: unknown).
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

struct DownloadResult {
  std::string error;     // empty: the file is complete
  long status = 0;
  uint64_t written = 0;  // bytes in the file afterwards
  bool restarted = false;  // the server ignored the range: written from the start
};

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
  bool FollowRedirects() const { return follow_; }

  // A cookie "name=value" for exactly this host name, sent from now on.
  void SetCookie(const std::string& host, std::string_view cookie);

  // GETs url into `file`, which already holds `offset` bytes of it: asks for
  // the rest and appends, or starts again when the server sends it whole.
  DownloadResult Download(const std::string& url, std::FILE* file, uint64_t offset,
                          const ProgressFn& progress);

 private:
  enum class Method { Get, Post, Head };
  TransferResult Perform(Method method, const std::string& url, const std::string* form);
  void Prepare(const std::string& url);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  SessionConfig config_;
  CURL* curl_ = nullptr;
  curl_slist* resolve_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  bool follow_ = true;
  std::string headers_;
  std::string body_;
  bool too_large_ = false;
};

// One-time libcurl set-up for the process.
void InitHttp();

}  // namespace plghost

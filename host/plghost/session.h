// One plug-in's connection to the web: a libcurl easy handle that lives for
// the whole run, so the cookies that a service sets during sign-in go along
// with every later transfer of that plug-in.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// How transfers that fail in transit are tried again (--retry, --retry-delay):
// up to `times` more, after `delay` seconds, each next wait twice as long
// (at most ten minutes).
struct Retry {
  int times = 3;
  double delay = 1;
  double DelayBefore(int retry) const;  // retry: 1 for the first
};

// "1 s", "0.5 s", "120 s".
std::string SecondsText(double seconds);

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

// Called while a download runs: bytes so far, bytes expected (0: unknown).
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

// Where a download resumes: the bytes already on disk, and what the server
// said of the file when they came (its validator, an ETag or a date, and
// its size; -1 unknown).
struct ResumePoint {
  uint64_t offset = 0;
  std::string validator;
  int64_t total = -1;
};

// A body that is taken: it belongs at `offset` of the file, whose full size
// is `total` (-1 unknown) and whose validator is `validator` ("" none).
struct BodyStart {
  uint64_t offset = 0;
  int64_t total = -1;
  std::string validator;
};

// Where a download's bytes go.
class DownloadSink {
 public:
  virtual ~DownloadSink() = default;
  // Before the first byte of a body that is taken (also of an empty one).
  virtual bool Begin(const BodyStart& start) = 0;
  virtual bool Write(const char* data, size_t size) = 0;
};

// What the final response of a download said, as far as taking it goes.
struct AnswerFacts {
  long status = 0;
  int64_t content_length = -1;  // -1: not given
  std::string content_range;
  std::string etag;
  std::string last_modified;
  bool has_location = false;
};

// Whether a download's answer is taken, asked for again from zero (the
// answer to a range cannot be used), or refused with its reason.
struct Judgement {
  enum class Kind { Take, Restart, Fail } kind = Kind::Fail;
  BodyStart start;
  std::string reason;
  bool transient = false;  // a refusal that asking again may mend
};

// The rules: a 2xx other than 206 is the whole file, from zero, except that
// an answer to a range request whose length is not the one recorded for the
// partial file (or is not given), with no validator saying the file changed,
// is refused and the partial file kept (a server's glitch, such as an empty
// 200, must not cost the bytes on disk); asking again may mend it. A 206 is
// taken only for a range request, with a Content-Range that starts at the
// partial size, the same total as before and no other validator; any other
// answer to a range request (416 too) is asked again from zero; anything
// else is refused ("the server answered 302 without a Location").
Judgement JudgeAnswer(const AnswerFacts& answer, const ResumePoint& from);

// The validator a response offers for If-Range: a strong ETag, else the
// Last-Modified date; "" when neither is usable (weak, too long, or holding
// control bytes, which must never reach a request header).
std::string ValidatorOf(const std::string& etag, const std::string& last_modified);
// The text when it is fit for a request header, else "".
std::string CleanValidator(std::string_view text);

struct DownloadResult {
  std::string error;       // empty: the body arrived whole
  long status = 0;
  bool restart = false;    // the answer to the range was not taken: ask again from zero
  bool transient = false;  // the error may pass: the transfer broke off, or a 5xx, 408, 429
};

struct DownloadState;

// One download as a libcurl easy handle, for a multi handle to run: a GET
// of url into `sink`. With bytes on disk it asks for the rest (Range, with
// If-Range when there is a validator) and takes the answer only as
// JudgeAnswer says. No deadline but the stall rule.
class DownloadTransfer {
 public:
  DownloadTransfer(const SessionConfig& config, std::shared_ptr<CookieShare> cookies, const std::string& url,
                   const ResumePoint& from, DownloadSink& sink, ProgressFn progress);
  ~DownloadTransfer();
  DownloadTransfer(const DownloadTransfer&) = delete;
  DownloadTransfer& operator=(const DownloadTransfer&) = delete;

  CURL* handle() const { return curl_; }
  // What it came to, once the multi handle is done with it (`code`).
  DownloadResult Finish(CURLcode code);

 private:
  std::shared_ptr<CookieShare> cookies_;
  CURL* curl_ = nullptr;
  curl_slist* resolve_ = nullptr;
  curl_slist* request_headers_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  std::string range_;
  std::unique_ptr<DownloadState> state_;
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
};

// One-time libcurl set-up for the process.
void InitHttp();

}  // namespace plghost

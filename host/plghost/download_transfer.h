// One download as a libcurl easy handle, and the rules by which its answer
// is taken: the whole file, the rest of a partial one, or neither.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http.h"

namespace plghost {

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

}  // namespace plghost

/*
 * Drives one HTTP GET of a download's body on a curl easy handle and decides whether its answer
 * may go to the partial file. At the first body byte the write callback has JudgeAnswer weigh the
 * status and headers against the ResumePoint on disk. A Take opens the sink with Begin and passes
 * the bytes to Write, clipped at the announced total. DownloadState, reached by the write and
 * progress callbacks through curl's data pointers, records the judgement, the bytes taken and any
 * write failure. Finish builds the DownloadResult from it once the multi loop reports the transfer
 * done.
 */
#include "download_transfer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace plghost {

namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Digits only, in their shortest form, at most INT64_MAX: from_chars rejects signs, and the round
// trip through to_string refuses "007" (7 prints as one digit) and "12x" (parsing stops at 12).
bool Number(std::string_view text, uint64_t& value) {
  return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc() &&
         std::to_string(value).size() == text.size() && value <= static_cast<uint64_t>(INT64_MAX);
}

// "bytes FIRST-LAST/TOTAL" with FIRST <= LAST < TOTAL.
bool ReadContentRange(std::string_view text, uint64_t& first, uint64_t& last, uint64_t& total) {
  if (!text.starts_with("bytes ")) return false;
  text.remove_prefix(6);
  const size_t dash = text.find('-');
  const size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
  return Number(text.substr(0, dash), first) && Number(text.substr(dash + 1, slash - dash - 1), last) &&
         Number(text.substr(slash + 1), total) && first <= last && last < total;
}

std::string HeaderOf(CURL* curl, const char* name) {
  curl_header* header = nullptr;
  // Index 0 and request -1 take the header's first instance in the last answer, the one after any
  // redirects.
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header) return {};
  return Trimmed(header->value);
}

AnswerFacts FactsOf(CURL* curl) {
  AnswerFacts facts;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &facts.status);
  curl_off_t length = -1;
  // -1 stays when the length is unknown, which JudgeAnswer and the write callback read as no
  // announced size.
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  facts.content_length = length;
  facts.content_range = HeaderOf(curl, "Content-Range");
  facts.etag = HeaderOf(curl, "ETag");
  facts.last_modified = HeaderOf(curl, "Last-Modified");
  facts.has_location = !HeaderOf(curl, "Location").empty();
  return facts;
}

}  // namespace

struct DownloadState {
  DownloadState(CURL* c, const ResumePoint& f, DownloadSink& s, ProgressFn p)
      : curl(c), from(f), sink(s), progress(std::move(p)) {}
  CURL* curl;
  ResumePoint from;
  DownloadSink& sink;
  ProgressFn progress;
  bool judged = false;
  Judgement judgement;
  uint64_t received = 0;  // bytes of the body taken
  int write_error = 0;    // errno of a failed write
  bool overlong = false;  // more bytes than the answer announced
};

namespace {

// Looks at the answer once its body starts (or ends empty).
bool Judge(DownloadState& s) {
  // judged is set first, so the answer is judged once even when Begin fails.
  s.judged = true;
  s.judgement = JudgeAnswer(FactsOf(s.curl), s.from);
  if (s.judgement.kind != Judgement::Kind::Take) return false;
  if (s.sink.Begin(s.judgement.start)) return true;
  // EIO stands in when Begin failed without setting errno, so write_error is never 0 after a
  // failure.
  s.write_error = errno ? errno : EIO;
  return false;
}

size_t WriteDownload(char* data, size_t size, size_t count, void* p) {
  DownloadState& s = *static_cast<DownloadState*>(p);
  const size_t n = size * count;
  // Returning fewer bytes than given makes curl end the transfer with a write error.
  if (!s.judged && !Judge(s)) return 0;  // ends the transfer
  // Once the answer was judged anything but Take, every later chunk is refused too.
  if (s.judgement.kind != Judgement::Kind::Take) return 0;
  const BodyStart& start = s.judgement.start;
  size_t take = n;
  // A negative total means none was announced, and nothing is clipped. Example: offset 900, total
  // 1000, 50 already taken, a 100-byte chunk: 1050 > 1000, so 50 bytes are written and the
  // transfer ends.
  if (start.total >= 0 && start.offset + s.received + n > static_cast<uint64_t>(start.total)) {
    s.overlong = true;  // the file's bytes are kept, the rest is not
    take = static_cast<size_t>(static_cast<uint64_t>(start.total) - start.offset - s.received);
  }
  if (!s.sink.Write(data, take)) {
    s.write_error = errno ? errno : EIO;
    return 0;
  }
  s.received += take;
  return s.overlong ? 0 : n;
}

int OnDownloadProgress(void* p, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  const DownloadState& s = *static_cast<DownloadState*>(p);
  if (s.progress && s.judged && s.judgement.kind == Judgement::Kind::Take) {
    const BodyStart& start = s.judgement.start;
    // now counts this transfer's bytes, so the offset is added to give a position in the whole
    // file; an unknown total is reported as 0.
    s.progress(start.offset + static_cast<uint64_t>(now), start.total > 0 ? static_cast<uint64_t>(start.total) : 0);
  }
  return 0;
}

}  // namespace

std::string CleanValidator(std::string_view text) {
  std::string value = Trimmed(text);
  // A value longer than 256 bytes or holding control bytes, CR and LF among them, becomes "", so
  // it never goes back out as an If-Range line.
  if (value.size() > 256) return {};
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  return value;
}

std::string ValidatorOf(const std::string& etag, const std::string& last_modified) {
  // A weak ETag ("W/...") must not go into If-Range.
  std::string strong = CleanValidator(etag);
  // A quoted ETag such as "v1" is strong and kept; W/"v1" does not begin with a quote and falls
  // back to Last-Modified.
  if (strong.size() >= 2 && strong.front() == '"' && strong.back() == '"') return strong;
  return CleanValidator(last_modified);
}

namespace {

// Whether the answer names the file otherwise than the validator recorded
// with the bytes on disk: then those bytes are of another file.
bool NamedOtherwise(const AnswerFacts& answer, const ResumePoint& from) {
  // A recorded value beginning with a quote is an ETag, anything else a Last-Modified date; the
  // answer names another file only when it carries that same kind of value and it differs.
  if (from.validator.empty()) return false;
  const std::string& now = from.validator.front() == '"' ? answer.etag : answer.last_modified;
  return !now.empty() && now != from.validator;
}

}  // namespace

Judgement JudgeAnswer(const AnswerFacts& answer, const ResumePoint& from) {
  Judgement j;
  const bool ranged = from.offset > 0;
  if (answer.status < 200 || answer.status > 299) {
    // A 416 to a range means the bytes on disk do not fit the file now, so the whole file is
    // fetched again.
    if (ranged && answer.status == 416) {
      j.kind = Judgement::Kind::Restart;
      return j;
    }
    j.reason = "the server answered " + std::to_string(answer.status);
    if (answer.status >= 300 && answer.status < 400 && !answer.has_location) j.reason += " without a Location";
    return j;
  }
  const std::string validator = ValidatorOf(answer.etag, answer.last_modified);
  if (answer.status != 206) {
    // Example: 4000 of 10000 bytes on disk, a 200 of 9000 bytes with the same ETag: refused as
    // transient, so a retry asks again rather than losing the partial file.
    if (ranged && from.total >= 0 && answer.content_length != from.total && !NamedOtherwise(answer, from)) {
      j.reason = "the server answered the range with a whole file of " +
                 (answer.content_length >= 0 ? std::to_string(answer.content_length) + " bytes" : "unknown length") +
                 ", not the " + std::to_string(from.total) +
                 " bytes it announced before, and no validator says the file changed";
      j.transient = true;
      return j;
    }
    // The whole file: from zero, whatever is on disk.
    j.kind = Judgement::Kind::Take;
    j.start = {0, answer.content_length, validator};
    return j;
  }
  if (!ranged) {
    j.reason = "the server answered 206 (a part) to a request for the whole file";
    return j;
  }
  j.kind = Judgement::Kind::Restart;
  uint64_t first = 0, last = 0, total = 0;
  // From here any mismatch leaves Restart. Example: offset 4000, "bytes 4000-9999/10000" and
  // Content-Length 6000 pass every check when the recorded total was 10000.
  if (!ReadContentRange(answer.content_range, first, last, total) || first != from.offset) return j;
  if (from.total >= 0 && total != static_cast<uint64_t>(from.total)) return j;
  if (answer.content_length >= 0 && static_cast<uint64_t>(answer.content_length) != last - first + 1) return j;
  // Bytes the server names otherwise than the ones on disk are of another file.
  if (NamedOtherwise(answer, from)) return j;
  j.kind = Judgement::Kind::Take;
  // The recorded validator is kept when there is one, so later attempts send the same If-Range.
  j.start = {from.offset, static_cast<int64_t>(total), from.validator.empty() ? validator : from.validator};
  return j;
}

DownloadTransfer::DownloadTransfer(const SessionConfig& config, std::shared_ptr<CookieShare> cookies,
                                   const std::string& url, const ResumePoint& from, DownloadSink& sink,
                                   ProgressFn progress)
    : cookies_(std::move(cookies)), curl_(curl_easy_init()), resolve_(ResolveList(config)) {
  state_ = std::make_unique<DownloadState>(curl_, from, sink, std::move(progress));
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  SetCommon(curl_, config, resolve_, error_buffer_, true);  // a file may move; follow it
  curl_easy_setopt(curl_, CURLOPT_SHARE, cookies_->handle());
  // An empty COOKIEFILE turns on curl's cookie engine without reading a file, so the shared
  // cookies are sent and updated.
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl_, CURLOPT_PRIVATE, this);
  // The file's own bytes, so that a range means the same on every attempt.
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &WriteDownload);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, state_.get());
  // A plain range rather than curl's resume, so that every answer is
  // judged here; If-Range makes a changed file come whole.
  if (from.offset > 0) {
    range_ = std::to_string(from.offset) + "-";
    curl_easy_setopt(curl_, CURLOPT_RANGE, range_.c_str());
    // curl keeps the list's pointer rather than a copy, so it lives in request_headers_ until the
    // destructor.
    if (!from.validator.empty())
      request_headers_ = curl_slist_append(nullptr, ("If-Range: " + from.validator).c_str());
  }
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, request_headers_);
  // libcurl treats 0 as no limit.
  curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(config.rate_limit));
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnDownloadProgress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, state_.get());
  // Without this curl never calls OnDownloadProgress.
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
}

DownloadTransfer::~DownloadTransfer() {
  // The handle is cleaned up before the lists it points to are freed.
  curl_easy_cleanup(curl_);
  curl_slist_free_all(resolve_);
  curl_slist_free_all(request_headers_);
}

DownloadResult DownloadTransfer::Finish(CURLcode code) {
  DownloadState& state = *state_;
  DownloadResult result;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
  // With no body the write callback never ran, so the answer is judged here: a 416 to a range
  // still yields Restart, and an empty 200 opens the sink at zero.
  if (code == CURLE_OK && !state.judged) Judge(state);  // an empty body
  const BodyStart& start = state.judgement.start;
  // The checks go in order of precedence; a write error and an overlong body come before the curl
  // code, since both end the transfer through a refused write and would otherwise show only as
  // curl's write error.
  if (state.judged && state.judgement.kind == Judgement::Kind::Restart) {
    result.restart = true;
  } else if (state.judged && state.judgement.kind == Judgement::Kind::Fail) {
    result.error = state.judgement.reason;
    result.transient = state.judgement.transient || TransientStatus(result.status);
  } else if (state.write_error) {
    result.error = std::string("cannot write the file: ") + std::strerror(state.write_error);
  } else if (state.overlong) {
    result.error = "the server sent more than the " + std::to_string(start.total) + " bytes it announced";
  } else if (code != CURLE_OK) {
    result.error = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
    result.transient = TransientCode(code);
  } else if (start.total >= 0 && start.offset + state.received != static_cast<uint64_t>(start.total)) {
    result.error = "the server sent " + std::to_string(start.offset + state.received) + " of " +
                   std::to_string(start.total) + " bytes";
    result.transient = true;
  }
  return result;
}

}  // namespace plghost

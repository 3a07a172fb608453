#include "session.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "headers.h"
#include "output.h"

namespace plghost {

void InitHttp() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

double Retry::DelayBefore(int retry) const {
  return std::min(600.0, delay * std::pow(2.0, std::max(0, retry - 1)));
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

CookieShare::CookieShare() : share_(curl_share_init()) {
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CookieShare*>(self)->mutex_.lock();
  });
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC,
                    +[](CURL*, curl_lock_data, void* self) { static_cast<CookieShare*>(self)->mutex_.unlock(); });
}

CookieShare::~CookieShare() { curl_share_cleanup(share_); }

namespace {

// Failures worth another try: the transfer broke off or timed out on the way.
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

std::string SizeText(uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The cookie a libcurl note names ("Added cookie sid=\"...\" for domain
// ..."), with its value as "***".
std::string MaskCookieNote(std::string_view line) {
  for (const std::string_view note : {"Added cookie ", "Replaced cookie "}) {
    if (!line.starts_with(note)) continue;
    const size_t eq = line.find('=', note.size());
    if (eq == std::string_view::npos) return std::string(note) + "***";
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
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string shown = type == CURLINFO_TEXT ? MaskCookieNote(line) : utils::MaskSecretHeaders(line);
    ErrorLine(mark + Visible(shown));
  }
  return 0;
}

curl_slist* ResolveList(const SessionConfig& config) {
  curl_slist* list = nullptr;
  for (const std::string& entry : config.resolve) list = curl_slist_append(list, entry.c_str());
  return list;
}

// The options of every transfer, pages and downloads.
void SetCommon(CURL* curl, const SessionConfig& config, curl_slist* resolve, char* error_buffer, bool follow) {
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "plghost/1.0");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, config.connect_timeout);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, config.stall_timeout);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, config.trace ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &OnTrace);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
  error_buffer[0] = '\0';
}

}  // namespace

bool NothingSent(CURLcode code, long request_bytes, long redirects, bool connected) {
  if (request_bytes != 0 || redirects != 0) return false;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      // The same code for a stall after the request: only a connection that
      // was never made says nothing left.
      return !connected;
    default:
      return false;
  }
}

Session::Session(const SessionConfig& config) : config_(config), cookies_(std::make_shared<CookieShare>()) {
  InitHttp();
  curl_ = curl_easy_init();
  resolve_ = ResolveList(config_);
  // The cookie engine on, with no file to read: cookies live for this run.
  curl_easy_setopt(curl_, CURLOPT_SHARE, cookies_->handle());
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
}

Session::~Session() {
  curl_easy_cleanup(curl_);
  curl_slist_free_all(resolve_);
}

size_t Session::OnHeader(char* data, size_t size, size_t count, void* self) {
  Session& s = *static_cast<Session*>(self);
  std::string_view line(data, size * count);
  // Every response of a transfer (a 100 Continue, each redirect followed)
  // starts with its status line; keep only the last response's block.
  if (line.starts_with("HTTP/")) s.headers_.clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.empty()) {
    s.headers_.append(line);
    s.headers_.append("\r\n");
  }
  return size * count;
}

size_t Session::OnBody(char* data, size_t size, size_t count, void* self) {
  Session& s = *static_cast<Session*>(self);
  const size_t n = size * count;
  if (s.body_.size() + n > s.config_.max_page) {
    s.too_large_ = true;
    return 0;  // ends the transfer
  }
  s.body_.append(data, n);
  return n;
}

void Session::Prepare(const std::string& url) {
  // Options common to every transfer; the method-specific ones are set anew
  // each time, so a HEAD or a POST never leaks into the next request.
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  SetCommon(curl_, config_, resolve_, error_buffer_, follow_);
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Session::OnHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  headers_.clear();
}

TransferResult Session::Perform(Method method, const std::string& url, const std::string* form) {
  Prepare(url);
  body_.clear();
  too_large_ = false;
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Session::OnBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config_.max_page));
  curl_easy_setopt(curl_, CURLOPT_RANGE, nullptr);
  curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t{0});
  // The deadline is kept here rather than by CURLOPT_TIMEOUT, whose error
  // cannot be told from the stall rule's.
  deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(config_.page_timeout);
  past_deadline_ = false;
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &Session::OnPageProgress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  switch (method) {
    case Method::Get:
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Head:
      curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
      break;
    case Method::Post:
      curl_easy_setopt(curl_, CURLOPT_POST, 1L);
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
      curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, form->c_str());
      break;
  }
  const CURLcode code = curl_easy_perform(curl_);
  TransferResult result;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
  if (code == CURLE_OK) {
    result.body.swap(body_);
    result.transient = method != Method::Post && TransientStatus(result.status);
    return result;
  }
  body_.clear();
  if (method == Method::Post) {
    long request_bytes = -1, redirects = -1;
    curl_off_t connect_time = 0;
    curl_easy_getinfo(curl_, CURLINFO_REQUEST_SIZE, &request_bytes);
    curl_easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(curl_, CURLINFO_CONNECT_TIME_T, &connect_time);
    // As for any request, and only when it never left.
    result.transient = TransientCode(code) && NothingSent(code, request_bytes, redirects, connect_time > 0);
  } else {
    result.transient = TransientCode(code) && !too_large_ && !past_deadline_;
  }
  if (too_large_ || code == CURLE_FILESIZE_EXCEEDED)
    result.error = "page larger than " + SizeText(config_.max_page) + " refused";
  else if (past_deadline_)
    result.error = "no whole page within " + std::to_string(config_.page_timeout) + " s (--page-timeout)";
  else
    result.error = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
  return result;
}

int Session::OnPageProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this at least once a second, also while nothing comes.
  Session& s = *static_cast<Session*>(self);
  s.past_deadline_ = std::chrono::steady_clock::now() >= s.deadline_;
  return s.past_deadline_ ? 1 : 0;  // non-zero ends the transfer
}

TransferResult Session::Get(const std::string& url) { return Perform(Method::Get, url, nullptr); }

TransferResult Session::Post(const std::string& url, const std::string& form) {
  return Perform(Method::Post, url, &form);
}

TransferResult Session::Head(const std::string& url) { return Perform(Method::Head, url, nullptr); }

void Session::SetCookie(const std::string& host, std::string_view cookie) {
  const size_t eq = cookie.find('=');
  const std::string name(cookie.substr(0, eq));
  const std::string value(eq == std::string_view::npos ? std::string_view() : cookie.substr(eq + 1));
  // Netscape cookie-file form: host-only, every path, no expiry.
  const std::string line = host + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
  curl_easy_setopt(curl_, CURLOPT_COOKIELIST, line.c_str());
}

namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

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
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header) return {};
  return Trimmed(header->value);
}

AnswerFacts FactsOf(CURL* curl) {
  AnswerFacts facts;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &facts.status);
  curl_off_t length = -1;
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
  s.judged = true;
  s.judgement = JudgeAnswer(FactsOf(s.curl), s.from);
  if (s.judgement.kind != Judgement::Kind::Take) return false;
  if (s.sink.Begin(s.judgement.start)) return true;
  s.write_error = errno ? errno : EIO;
  return false;
}

size_t WriteDownload(char* data, size_t size, size_t count, void* p) {
  DownloadState& s = *static_cast<DownloadState*>(p);
  const size_t n = size * count;
  if (!s.judged && !Judge(s)) return 0;  // ends the transfer
  if (s.judgement.kind != Judgement::Kind::Take) return 0;
  const BodyStart& start = s.judgement.start;
  size_t take = n;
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
    s.progress(start.offset + static_cast<uint64_t>(now), start.total > 0 ? static_cast<uint64_t>(start.total) : 0);
  }
  return 0;
}

}  // namespace

std::string CleanValidator(std::string_view text) {
  std::string value = Trimmed(text);
  if (value.size() > 256) return {};
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  return value;
}

std::string ValidatorOf(const std::string& etag, const std::string& last_modified) {
  // A weak ETag ("W/...") must not go into If-Range.
  std::string strong = CleanValidator(etag);
  if (strong.size() >= 2 && strong.front() == '"' && strong.back() == '"') return strong;
  return CleanValidator(last_modified);
}

namespace {

// Whether the answer names the file otherwise than the validator recorded
// with the bytes on disk: then those bytes are of another file.
bool NamedOtherwise(const AnswerFacts& answer, const ResumePoint& from) {
  if (from.validator.empty()) return false;
  const std::string& now = from.validator.front() == '"' ? answer.etag : answer.last_modified;
  return !now.empty() && now != from.validator;
}

}  // namespace

Judgement JudgeAnswer(const AnswerFacts& answer, const ResumePoint& from) {
  Judgement j;
  const bool ranged = from.offset > 0;
  if (answer.status < 200 || answer.status > 299) {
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
  if (!ReadContentRange(answer.content_range, first, last, total) || first != from.offset) return j;
  if (from.total >= 0 && total != static_cast<uint64_t>(from.total)) return j;
  if (answer.content_length >= 0 && static_cast<uint64_t>(answer.content_length) != last - first + 1) return j;
  // Bytes the server names otherwise than the ones on disk are of another file.
  if (NamedOtherwise(answer, from)) return j;
  j.kind = Judgement::Kind::Take;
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
    if (!from.validator.empty())
      request_headers_ = curl_slist_append(nullptr, ("If-Range: " + from.validator).c_str());
  }
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, request_headers_);
  curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(config.rate_limit));
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnDownloadProgress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, state_.get());
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
}

DownloadTransfer::~DownloadTransfer() {
  curl_easy_cleanup(curl_);
  curl_slist_free_all(resolve_);
  curl_slist_free_all(request_headers_);
}

DownloadResult DownloadTransfer::Finish(CURLcode code) {
  DownloadState& state = *state_;
  DownloadResult result;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
  if (code == CURLE_OK && !state.judged) Judge(state);  // an empty body
  const BodyStart& start = state.judgement.start;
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

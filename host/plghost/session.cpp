#include "session.h"

#include "interrupt.h"

#include <cstdio>

namespace plghost {

namespace {

std::string SizeText(uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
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
    result.transient = TransientCode(code) && !too_large_ && !past_deadline_ && !interrupted_;
  }
  if (too_large_ || code == CURLE_FILESIZE_EXCEEDED)
    result.error = "page larger than " + SizeText(config_.max_page) + " refused";
  else if (past_deadline_)
    result.error = "no whole page within " + std::to_string(config_.page_timeout) + " s (--page-timeout)";
  else if (interrupted_)
    result.error = "interrupted";
  else
    result.error = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
  return result;
}

int Session::OnPageProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this at least once a second, also while nothing comes.
  Session& s = *static_cast<Session*>(self);
  s.past_deadline_ = std::chrono::steady_clock::now() >= s.deadline_;
  s.interrupted_ = Interrupted();  // Ctrl-C or SIGTERM: the run is ending
  return s.past_deadline_ || s.interrupted_ ? 1 : 0;  // non-zero ends the transfer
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

}  // namespace plghost

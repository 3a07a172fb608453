#include "session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plghost {

void InitHttp() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

namespace {

std::string SizeText(uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Session::Session(const SessionConfig& config) : config_(config) {
  InitHttp();
  curl_ = curl_easy_init();
  for (const std::string& entry : config_.resolve) resolve_ = curl_slist_append(resolve_, entry.c_str());
  // The cookie engine on, with no file to read: cookies live for this run.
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
  curl_easy_setopt(curl_, CURLOPT_RESOLVE, resolve_);
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, follow_ ? 1L : 0L);
  curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, "plghost/1.0");
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, config_.connect_timeout);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, config_.stall_timeout);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Session::OnHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, config_.trace ? 1L : 0L);
  error_buffer_[0] = '\0';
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
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, nullptr);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 0L);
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
    return result;
  }
  body_.clear();
  if (too_large_ || code == CURLE_FILESIZE_EXCEEDED)
    result.error = "page larger than " + SizeText(config_.max_page) + " refused";
  else
    result.error = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
  return result;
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

struct DownloadState {
  CURL* curl;
  std::FILE* file;
  uint64_t offset;
  bool decided = false;   // the status has been looked at
  bool refused = false;   // an error status: nothing is written
  bool write_failed = false;
  bool restarted = false;
  uint64_t written;
  const ProgressFn* progress;
};

size_t WriteDownload(char* data, size_t size, size_t count, void* p) {
  DownloadState& s = *static_cast<DownloadState*>(p);
  const size_t n = size * count;
  if (!s.decided) {
    s.decided = true;
    long status = 0;
    curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      s.refused = true;
      return 0;
    }
    if (s.offset > 0 && status != 206) {
      // The server sends the whole file: begin the partial one again.
      std::fflush(s.file);
      if (ftruncate(fileno(s.file), 0) != 0 || std::fseek(s.file, 0, SEEK_SET) != 0) {
        s.write_failed = true;
        return 0;
      }
      s.offset = 0;
      s.written = 0;
      s.restarted = true;
    }
  }
  if (std::fwrite(data, 1, n, s.file) != n) {
    s.write_failed = true;
    return 0;
  }
  s.written += n;
  return n;
}

int OnDownloadProgress(void* p, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  const DownloadState& s = *static_cast<DownloadState*>(p);
  if (*s.progress && s.decided && !s.refused) {
    const uint64_t expected = total > 0 ? s.offset + static_cast<uint64_t>(total) : 0;
    (*s.progress)(s.offset + static_cast<uint64_t>(now), expected);
  }
  return 0;
}

}  // namespace

DownloadResult Session::Download(const std::string& url, std::FILE* file, uint64_t offset,
                                  const ProgressFn& progress) {
  Prepare(url);
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);  // a file may move; follow it
  // The file's own bytes, so that a range means the same on every attempt.
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, nullptr);
  DownloadState state{curl_, file, offset, false, false, false, false, offset, &progress};
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &WriteDownload);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  // A plain range rather than curl's resume: a server that ignores it and
  // sends the whole file is then handled here, by starting over.
  const std::string range = std::to_string(offset) + "-";
  curl_easy_setopt(curl_, CURLOPT_RANGE, offset > 0 ? range.c_str() : nullptr);
  curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(config_.rate_limit));
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnDownloadProgress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 0L);
  const CURLcode code = curl_easy_perform(curl_);
  std::fflush(file);

  DownloadResult result;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
  result.written = state.written;
  result.restarted = state.restarted;
  if (result.status == 416 && offset > 0) {
    // "bytes */SIZE": the partial file is whole when it has that size.
    const size_t at = headers_.find("bytes */");
    if (at != std::string::npos && std::strtoull(headers_.c_str() + at + 8, nullptr, 10) == offset)
      return result;
    if (std::fflush(file) != 0 || ftruncate(fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
      result.error = std::string("cannot write the file: ") + std::strerror(errno);
      return result;
    }
    DownloadResult again = Download(url, file, 0, progress);
    again.restarted = true;
    return again;
  }
  if (state.refused || (code == CURLE_OK && result.status >= 400)) {
    result.error = "the server answered " + std::to_string(result.status);
    return result;
  }
  if (state.write_failed) {
    result.error = std::string("cannot write the file: ") + std::strerror(errno);
    return result;
  }
  if (code != CURLE_OK) result.error = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
  return result;
}

}  // namespace plghost

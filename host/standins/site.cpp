/*
 * Holds the hosted files and hands out one-off download tokens and per-service sessions, alongside
 * small request and page helpers. The constructor builds the file table once, and File looks
 * entries up in it. DirectPath mints a grant that Serve, mounted by MountDownloads, redeems later.
 * OpenSession and UserOf share a sessions map keyed by service and sid. One mutex guards grants,
 * sessions and the token counter, and no entry is ever erased, so StoredFile pointers stay valid
 * for the Site's life.
 */
#include "site.h"

#include <algorithm>
#include <random>

namespace standins {

Site::Site(std::vector<std::string> pelliton_loads, int copies) : pelliton_loads_(std::move(pelliton_loads)) {
  // Each fixed file gets its own bytes. contents_ is a deque, so the references held in StoredFile
  // survive later push_backs.
  for (const FileFacts* facts : {&kDemoFile, &kSmallFile, &kFlakyFile, &kLockedFile}) {
    contents_.push_back(FileBytes(facts->size, facts->seed));
    files_.push_back(StoredFile{facts, contents_.back()});
  }
  // Copies reuse the demo file's bytes, size and seed; only the id and name differ. For copies =
  // 2, the ids are "copy1" and "copy2" and the names "copy1.bin" and "copy2.bin"; zero or fewer
  // adds none.
  for (int n = 1; n <= copies; ++n) {
    // FileFacts keeps these strings' c_str() pointers, which a deque leaves in place as more names
    // are added.
    const std::string& id = copy_names_.emplace_back("copy" + std::to_string(n));
    const std::string& name = copy_names_.emplace_back(id + ".bin");
    copy_facts_.push_back(FileFacts{id.c_str(), name.c_str(), kDemoFile.size, kDemoFile.seed});
    files_.push_back(StoredFile{&copy_facts_.back(), contents_.front()});
  }
}

// A linear scan where the first match wins; any id not in the table gives null.
const StoredFile* Site::File(std::string_view id) const {
  for (const StoredFile& f : files_)
    if (id == f.facts->id) return &f;
  return nullptr;
}

// Builds 16 hex digits from a per-thread generator plus 4 from the counter's low 16 bits, for
// example "…0001" after the first call, 20 characters in all. Callers hold mutex_ because counter_
// is shared.
std::string Site::Token() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%04llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(++counter_ & 0xFFFF));
  return text;
}

std::string Site::DirectPath(const StoredFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string token = Token();
  grants_[token] = Grant{&file};
  return "/dl/" + token + "/" + file.facts->name;
}

void Site::MountDownloads(httplib::Server& server) {
  // The pattern takes only lowercase hex tokens, which is what Token produces.
  server.Get(R"(/dl/([0-9a-f]+)/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
}

void Site::Serve(const httplib::Request& request, httplib::Response& response) {
  const StoredFile* file = nullptr;
  bool cut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto grant = grants_.find(request.matches[1]);
    // A bare 404 goes to an unknown token or to a name that differs from the granted file's.
    if (grant == grants_.end() || request.matches[2] != grant->second.file->facts->name) {
      response.status = 404;
      return;
    }
    file = grant->second.file;
    // A flaky mirror: the first whole download breaks off; resuming works.
    if (file->facts == &kFlakyFile && !grant->second.cut_done && request.ranges.empty() &&
        request.method == "GET") {
      grant->second.cut_done = true;
      cut = true;
    }
  }
  // Read outside the lock: a file's bytes are fixed once the Site is built.
  const size_t size = file->bytes.size();
  if (request.ranges.size() == 1 && request.ranges[0].first >= 0 &&
      static_cast<size_t>(request.ranges[0].first) >= size) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  response.set_header("Content-Disposition", "attachment; filename=\"" + std::string(file->facts->name) + "\"");
  response.set_content_provider(
      size, "application/octet-stream",
      [file, cut, size](size_t offset, size_t length, httplib::DataSink& sink) {
        // Each call writes at most 64 KiB. When cut, a 1000-byte file sends bytes 0 to 499, and
        // the next call, at offset 500, returns false, ending the response short of its declared
        // length.
        size_t end = offset + std::min<size_t>(length, 64 * 1024);
        if (cut) {
          if (offset >= size / 2) return false;  // the connection drops here
          end = std::min(end, size / 2);
        }
        sink.write(file->bytes.data() + offset, end - offset);
        return true;
      });
}

std::string Site::OpenSession(std::string_view service, std::string_view user) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string sid = Token();
  // Keying by "service sid" means a sid opened for one service names nobody at another.
  sessions_[std::string(service) + " " + sid] = std::string(user);
  return sid;
}

std::string Site::UserOf(std::string_view service, const httplib::Request& request) const {
  const std::string sid = CookieValue(request, "sid");
  // No cookie means signed out, with no need to take the lock; an empty result always means signed
  // out.
  if (sid.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sessions_.find(std::string(service) + " " + sid);
  return found == sessions_.end() ? std::string() : found->second;
}

std::string Origin(const httplib::Request& request) {
  return "http://" + request.get_header_value("Host");
}

std::string CookieValue(const httplib::Request& request, std::string_view name) {
  const std::string cookies = request.get_header_value("Cookie");
  // Splits on ';' and drops leading spaces, then returns the first exact name match: "a=1; sid=ab"
  // with "sid" gives "ab". A missing cookie gives an empty string.
  std::string_view rest = cookies;
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    std::string_view pair = rest.substr(0, semi);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return {};
}

void SendPage(httplib::Response& response, std::string_view charset, std::string_view title,
              std::string_view body) {
  std::string page = "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  page.append(charset);
  page += "\">\n<title>";
  page.append(title);
  page += "</title>\n</head>\n<body>\n";
  page.append(body);
  page += "\n</body>\n</html>\n";
  response.set_content(page, "text/html; charset=" + std::string(charset));
}

void SetNotFoundPage(httplib::Server& server) {
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // Only 404s with an empty body get this page, which includes Serve's bare 404; other statuses
    // pass through untouched.
    if (response.status != 404 || !response.body.empty()) return;
    response.set_content(
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
        "<title>404 Not Found</title>\n</head><body>\n<h1>Not Found</h1>\n"
        "<p>The requested URL was not found on this server.</p>\n</body></html>\n",
        "text/html; charset=iso-8859-1");
  });
}

std::string Field(const httplib::Request& request, const char* name) {
  // A missing field reads as an empty string, the same as one sent empty.
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

}  // namespace standins

// What the six stand-in services share: the hosted files, the direct links
// handed out for them, the signed-in sessions, and small page helpers.
#pragma once

#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "content.h"

namespace standins {

struct StoredFile {
  const FileFacts* facts;
  const std::string& bytes;
};

class Site {
 public:
  // `copies`: that many more files, "copy1" to "copyN" ("copy1.bin", ...),
  // each with the demo file's bytes, for runs that need many files of
  // their own names.
  Site(std::vector<std::string> pelliton_loads, int copies);

  // A hosted file by its link id ("demo", "small", "flaky", "locked",
  // "copyN"), or null: every other id names no file.
  const StoredFile* File(std::string_view id) const;

  // A fresh direct link path for the file: "/dl/<token>/<name>".
  std::string DirectPath(const StoredFile& file);

  // Serves "/dl/<token>/<name>" with ranges; the flaky file's first whole
  // download breaks off halfway.
  void MountDownloads(httplib::Server& server);

  // Signed-in sessions, per service: the "sid" cookie names the user.
  std::string OpenSession(std::string_view service, std::string_view user);
  std::string UserOf(std::string_view service, const httplib::Request& request) const;

  const std::vector<std::string>& PellitonLoads() const { return pelliton_loads_; }

 private:
  struct Grant {
    const StoredFile* file;
    bool cut_done = false;
  };
  std::string Token();
  void Serve(const httplib::Request& request, httplib::Response& response);

  std::deque<std::string> contents_;
  std::deque<std::string> copy_names_;  // the copies' ids and names
  std::deque<FileFacts> copy_facts_;
  std::deque<StoredFile> files_;
  std::vector<std::string> pelliton_loads_;
  mutable std::mutex mutex_;
  std::map<std::string, Grant> grants_;
  std::map<std::string, std::string> sessions_;  // service + " " + sid -> user
  uint64_t counter_ = 0;
};

// "http://" + the Host header: links point back the way the client came.
std::string Origin(const httplib::Request& request);

// The "sid" cookie's value.
std::string CookieValue(const httplib::Request& request, std::string_view name);

// A whole HTML page in the given charset.
void SendPage(httplib::Response& response, std::string_view charset, std::string_view title,
              std::string_view body);

// The "404 Not Found" page of a plain web server, for unknown paths.
void SetNotFoundPage(httplib::Server& server);

// A field of a form post (or of the query string).
std::string Field(const httplib::Request& request, const char* name);

}  // namespace standins

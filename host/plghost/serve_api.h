// The download service's HTTP API, as a function from a request to a
// response, apart from the server that carries them: every check a request
// passes (its Host, its Origin, its credentials, its method, its content
// type, its body) is here, and so is every route.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "queue.h"

namespace plghost {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::map<std::string, std::string> query;    // decoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON, or empty
  std::vector<std::pair<std::string, std::string>> headers;
  bool credentials_refused = false;  // the server answers such a request late
  std::string content_type = "application/json";
};

// What the API asks of the service around it.
class ApiBackend {
 public:
  virtual ~ApiBackend() = default;
  // Why no plug-in takes the link, or "".
  virtual std::string CheckLink(const std::string& link) = 0;
  // Makes the folder below the download root (relative, checked already);
  // returns why it cannot be used, or "".
  virtual std::string MakeFolder(const std::string& folder) = 0;
  // Removes a link's file, partial or whole, below the root; returns why
  // not, or "".
  virtual std::string RemoveFile(const QueueRow& row) = 0;
  // A link was added, paused, resumed, retried or removed.
  virtual void Changed(int64_t id) = 0;
  // A link being downloaded: its bytes and total so far put in the row;
  // returns its bytes per second (0 for any other link).
  virtual double Live(QueueRow& row) = 0;
  // The plug-ins and their accounts, as JSON arrays.
  virtual std::string Plugins() = 0;
  virtual std::string Accounts() = 0;
  virtual double TotalSpeed() = 0;
};

struct ApiConfig {
  std::string token;                // what a client proves it knows
  std::set<std::string> hosts;      // Host values taken, in lower case ("127.0.0.1:6464", ...)
  std::set<std::string> origins;    // Origin values taken on changes ("http://127.0.0.1:6464", ...)
  std::string version;              // plghost's
  std::chrono::seconds session_life{12 * 3600};
};

// The Host values and origins of a service listening on `address`:`port`:
// that address, localhost, 127.0.0.1 and [::1], each with the port, and the
// names given with --allow-host (with or without a port).
void AllowHosts(ApiConfig& config, const std::string& address, int port, const std::vector<std::string>& names);

// A LINK object of the API.
nlohmann::json LinkJson(const QueueRow& row, double speed);

// Whether a folder named by a client may be made below the root: relative,
// no "." or ".." component, no empty component, no control byte or
// backslash, at most 255 bytes. Returns why not, or "".
std::string CheckFolderName(const std::string& folder);

class Api {
 public:
  static constexpr size_t kMaxBody = 1 << 20;
  static constexpr size_t kMaxLinksPerRequest = 10000;
  static constexpr size_t kMaxSessions = 64;
  static constexpr const char* kPagePolicy =
      "default-src 'self'; base-uri 'none'; form-action 'self'; object-src 'none'; frame-ancestors 'none'";

  Api(ApiConfig config, Queue& queue, ApiBackend& backend);

  ApiResponse Handle(const ApiRequest& request);
  // Whether a request may read the event stream (the same checks as a GET).
  // Returns the refusal, or nothing.
  std::optional<ApiResponse> Admit(const ApiRequest& request);

 private:
  bool SignedIn(const ApiRequest& request);
  ApiResponse Route(const ApiRequest& request);
  ApiResponse Login(const ApiRequest& request);
  ApiResponse Logout(const ApiRequest& request);
  ApiResponse AddLinks(const nlohmann::json& body);
  ApiResponse ListLinks(const ApiRequest& request);
  ApiResponse LinkAction(int64_t id, const std::string& action, const ApiRequest& request);
  ApiResponse Status();
  ApiResponse Page(const ApiRequest& request);
  std::string SessionOf(const ApiRequest& request) const;

  const ApiConfig config_;
  Queue& queue_;
  ApiBackend& backend_;
  std::mutex sessions_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> sessions_;  // id: expiry
};

// Constant-time comparison of a secret with what a client sent.
bool SameSecret(const std::string& secret, const std::string& given);

}  // namespace plghost

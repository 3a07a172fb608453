/*
 * Serves the HTTP API and the web page of the download queue. Handle checks the Host header
 * against the names set up by AllowHosts, sends paths outside /api/ to Page, checks Origin and
 * Content-Type for changing methods and the body size, lets /api/login through without sign-in,
 * and otherwise needs a bearer token or a session cookie before Route dispatches by path and
 * method. Sessions are random ids in a map of expiry times, guarded by sessions_mutex_ and pruned
 * on each cookie check. Link routes read and change the shared Queue and pass each changed id to
 * the backend's Changed.
 */
#include "serve_api.h"

#include <algorithm>
#include <charconv>

#include "json_text.h"
#include "private_file.h"
#include "protocol.h"
#include "state.h"
#include "token.h"
#include "web_assets.h"

namespace plghost {

namespace {

constexpr const char* kCookie = "plghost_session";

// Strips only spaces and tabs from both ends; a text of nothing else gives an empty string.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

ApiResponse Json(int status, const nlohmann::json& json) {
  ApiResponse response;
  response.status = status;
  response.body = JsonText(json);
  return response;
}

ApiResponse Error(int status, const std::string& why) { return Json(status, {{"error", why}}); }

// A 405 carries an Allow header listing the methods the route takes, e.g. "GET, POST".
ApiResponse NotAllowed(const char* allow) {
  ApiResponse response = Error(405, std::string("method not allowed; allowed: ") + allow);
  response.headers.emplace_back("Allow", allow);
  return response;
}

// Looked up by the exact name given; every caller here passes a lower-case name. A missing header
// reads as empty.
std::string Header(const ApiRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? std::string() : found->second;
}

// A decimal number of at most 18 digits, nothing else.
std::optional<int64_t> Number(std::string_view text) {
  // At most 18 digits keeps any accepted value below 10^18, inside int64_t; trailing bytes or a
  // negative value are refused, so "12a" and "-3" give nullopt.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

nlohmann::json TextOrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

}  // namespace

// An empty secret never matches, so an empty token signs nobody in; a length mismatch is folded
// into difference instead of returning early.
bool SameSecret(const std::string& secret, const std::string& given) {
  // Every byte of the secret is looked at whatever was given, so the time
  // taken tells nothing of how much of it was right.
  unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (size_t i = 0; i < secret.size(); ++i)
    difference |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
  return difference == 0 && !secret.empty();
}

void AllowHosts(ApiConfig& config, const std::string& address, int port, const std::vector<std::string>& names) {
  const std::string p = ":" + std::to_string(port);
  // An IPv6 address holds ':' and is bracketed as it appears in a Host header.
  const std::string bracketed = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  for (const std::string& host : {bracketed, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")}) {
    config.hosts.insert(AsciiLower(host + p));
    config.origins.insert("http://" + AsciiLower(host + p));
  }
  for (const std::string& name : names) {
    const std::string lower = AsciiLower(name);
    // A name has a port when it holds a ':' and does not end in ']': "host:9000" keeps its own
    // port, while "[fe80::1]" gets :port added.
    const bool has_port = lower.rfind(':') != std::string::npos && lower.back() != ']';
    config.hosts.insert(has_port ? lower : lower + p);
    config.origins.insert("http://" + (has_port ? lower : lower + p));
    if (!has_port) config.hosts.insert(lower);  // a proxy in front on port 80
  }
}

// Optional fields and empty texts become null; account 0 means no entry and is null too.
nlohmann::json LinkJson(const QueueRow& row, double speed) {
  nlohmann::json json;
  json["id"] = row.id;
  json["link"] = row.link;
  json["plugin"] = TextOrNull(row.plugin);
  json["state"] = StateText(row.state);
  json["result"] = TextOrNull(row.result);
  json["message"] = TextOrNull(row.message);
  json["file"] = TextOrNull(row.file);
  json["bytes"] = row.bytes ? nlohmann::json(*row.bytes) : nlohmann::json();
  json["total"] = row.total ? nlohmann::json(*row.total) : nlohmann::json();
  json["speed"] = speed;
  json["tries"] = row.tries;
  json["account"] = row.account > 0 ? nlohmann::json(row.account) : nlohmann::json();
  json["added"] = row.added;
  json["finished"] = row.finished ? nlohmann::json(*row.finished) : nlohmann::json();
  return json;
}

// Returns the rule broken as a text, empty when the name passes; an empty name passes.
std::string CheckFolderName(const std::string& folder) {
  if (folder.size() > 255) return "a folder name of at most 255 bytes";
  if (!folder.empty() && folder.front() == '/') return "a folder below the download root, not an absolute path";
  for (const char c : folder)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
      return "a folder name without control bytes or backslashes";
  if (!folder.empty() && folder.back() == '/') return "a folder name without a \"/\" at its end";
  std::string_view rest = folder;
  // Each '/'-separated part must be non-empty and not "." or "..": "a//b" fails on its empty
  // middle part, "a/../b" on "..".
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return "a folder below the download root, without \"..\", \".\" or \"//\"";
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  return {};
}

Api::Api(ApiConfig config, Queue& queue, ApiBackend& backend)
    : config_(std::move(config)), queue_(queue), backend_(backend) {}

// Cookies are split on ';' and trimmed; the first pair starting with plghost_session= gives the
// id, empty when there is none.
std::string Api::SessionOf(const ApiRequest& request) const {
  const std::string header = Header(request, "cookie");
  std::string_view cookies = header;
  const std::string want = std::string(kCookie) + "=";
  while (!cookies.empty()) {
    const size_t semicolon = cookies.find(';');
    const std::string pair = Trim(cookies.substr(0, semicolon));
    cookies.remove_prefix(semicolon == std::string_view::npos ? cookies.size() : semicolon + 1);
    if (pair.starts_with(want)) return pair.substr(want.size());
  }
  return {};
}

bool Api::SignedIn(const ApiRequest& request) {
  const std::string authorization = Header(request, "authorization");
  // A bearer header decides alone: a wrong token is refused even when a valid session cookie is
  // also sent. The scheme is matched in any letter case.
  if (AsciiLower(authorization.substr(0, 7)) == "bearer ") return SameSecret(config_.token, Trim(authorization.substr(7)));
  const std::string session = SessionOf(request);
  if (session.empty()) return false;
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Expired sessions are dropped on each cookie check, before the lookup.
  for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second <= now ? sessions_.erase(it) : std::next(it);
  // Session ids are random and looked up by value; comparing each in
  // constant time keeps the lookup from telling how close a guess came.
  bool found = false;
  // SameSecret is called before || so a match does not cut the comparisons of the other ids short.
  for (const auto& [id, expiry] : sessions_) found = SameSecret(id, session) || found;
  return found;
}

// The same host and sign-in checks as Handle, without the Origin, Content-Type or body checks;
// nullopt lets the request on. A refusal here always marks the credentials refused.
std::optional<ApiResponse> Api::Admit(const ApiRequest& request) {
  if (!config_.hosts.count(AsciiLower(Header(request, "host")))) return Error(403, "this service is not known by that host name");
  if (!SignedIn(request)) {
    ApiResponse refused = Error(401, "sign in first: a bearer token or the session cookie");
    refused.credentials_refused = true;
    return refused;
  }
  return std::nullopt;
}

ApiResponse Api::Handle(const ApiRequest& request) {
  // A page elsewhere that resolves its own name to this machine sends its
  // name as the Host: only the names this service is known by are served.
  if (!config_.hosts.count(AsciiLower(Header(request, "host")))) return Error(403, "this service is not known by that host name");
  // Paths outside /api/ are the page's files, served before any sign-in check.
  if (!request.path.starts_with("/api/")) return Page(request);
  // Only methods that change anything are checked for Origin and Content-Type; a request with no
  // Origin header passes the origin check.
  const bool changes = request.method != "GET" && request.method != "HEAD";
  if (changes) {
    const std::string origin = Header(request, "origin");
    if (request.headers.count("origin") && !config_.origins.count(AsciiLower(origin)))
      return Error(403, "a request from another site's page");
    const std::string type_header = Header(request, "content-type");
    const std::string type = AsciiLower(Trim(type_header.substr(0, type_header.find(';'))));
    if (type != "application/json") return Error(415, "a change needs Content-Type: application/json");
  }
  // The body limit is checked before the login route, so it covers login bodies too.
  if (request.body.size() > kMaxBody) return Error(413, "a body of at most 1 MiB");
  if (request.path == "/api/login") return request.method == "POST" ? Login(request) : NotAllowed("POST");
  if (!SignedIn(request)) {
    ApiResponse refused = Error(401, "sign in first: a bearer token or the session cookie");
    // Marked refused only when an Authorization header or a session cookie was actually sent.
    refused.credentials_refused = request.headers.count("authorization") || !SessionOf(request).empty();
    return refused;
  }
  return Route(request);
}

ApiResponse Api::Login(const ApiRequest& request) {
  // With exceptions off, bad JSON parses to a discarded value, which is_object rejects.
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
    return Error(400, "a JSON object with \"token\"");
  if (!SameSecret(config_.token, body["token"].get<std::string>())) {
    ApiResponse refused = Error(401, "wrong token");
    refused.credentials_refused = true;
    return refused;
  }
  const std::optional<std::string> bytes = RandomBytes(32);
  if (!bytes) return Error(500, "no random bytes for a session");
  const std::optional<std::string> id = Base64Url(*bytes);
  {
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    if (sessions_.size() >= kMaxSessions) {  // the one nearest its end goes
      auto oldest = sessions_.begin();
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->second < oldest->second) oldest = it;
      sessions_.erase(oldest);
    }
    // The expiry uses the steady clock, so changes to the wall clock do not move it; the same
    // count is sent as the cookie's Max-Age.
    sessions_[*id] = std::chrono::steady_clock::now() + config_.session_life;
  }
  ApiResponse response = Json(200, {{"signed_in", true}});
  response.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + *id + "; HttpOnly; SameSite=Strict; Path=/; Max-Age=" +
                                                  std::to_string(config_.session_life.count()));
  return response;
}

ApiResponse Api::Logout(const ApiRequest& request) {
  const std::string session = SessionOf(request);
  {
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    // Erasing an unknown or empty id does nothing, so logout without a session still answers 200
    // and clears the cookie.
    sessions_.erase(session);
  }
  ApiResponse response = Json(200, {{"signed_in", false}});
  // Max-Age=0 tells the browser to drop the cookie.
  response.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
  return response;
}

ApiResponse Api::Route(const ApiRequest& request) {
  const std::string& path = request.path;
  const std::string& method = request.method;
  if (path == "/api/logout") return method == "POST" ? Logout(request) : NotAllowed("POST");
  // The backend's text is sent as the body unchanged.
  if (path == "/api/plugins") return method == "GET" ? ApiResponse{200, backend_.Plugins(), {}, false} : NotAllowed("GET");
  if (path == "/api/accounts") return method == "GET" ? ApiResponse{200, backend_.Accounts(), {}, false} : NotAllowed("GET");
  if (path == "/api/status") return method == "GET" ? Status() : NotAllowed("GET");
  // A GET of the events that reaches this router gets 400 rather than a stream.
  if (path == "/api/events") return method == "GET" ? Error(400, "read the events as a stream") : NotAllowed("GET");
  if (path == "/api/links") {
    if (method == "GET") return ListLinks(request);
    if (method != "POST") return NotAllowed("GET, POST");
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    return AddLinks(body);
  }
  if (!path.starts_with("/api/links/")) return Error(404, "no such route");
  // 11 is the length of "/api/links/": "/api/links/42/pause" gives id 42 and action "pause",
  // "/api/links/42" an empty action, and "/api/links/" an empty id, hence 404.
  std::string_view rest = std::string_view(path).substr(11);
  const size_t slash = rest.find('/');
  const std::optional<int64_t> id = Number(rest.substr(0, slash));
  if (!id) return Error(404, "no such link");
  const std::string action = slash == std::string_view::npos ? "" : std::string(rest.substr(slash + 1));
  if (action.empty()) {
    if (method != "GET" && method != "DELETE") return NotAllowed("GET, DELETE");
  } else if (action == "pause" || action == "resume" || action == "retry") {
    if (method != "POST") return NotAllowed("POST");
  } else {
    return Error(404, "no such route");
  }
  return LinkAction(*id, action, request);
}

ApiResponse Api::AddLinks(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("links") || !body["links"].is_array())
    return Error(400, "a JSON object with \"links\": an array of links");
  const nlohmann::json& links = body["links"];
  if (links.empty()) return Error(400, "no links given");
  if (links.size() > kMaxLinksPerRequest) return Error(400, "at most 10000 links a request");
  std::string folder;
  if (body.contains("folder") && !body["folder"].is_null()) {
    if (!body["folder"].is_string()) return Error(400, "\"folder\" is a text");
    folder = body["folder"].get<std::string>();
    if (const std::string why = CheckFolderName(folder); !why.empty()) return Error(400, "folder: " + why);
  }
  std::vector<std::string> accepted;
  nlohmann::json rejected = nlohmann::json::array();
  // A non-text entry fails the whole request, while an empty, control-byte or backend-refused link
  // is only listed in rejected, with its text as sent.
  for (const nlohmann::json& entry : links) {
    if (!entry.is_string()) return Error(400, "each link is a text");
    const std::string link = Trim(entry.get<std::string>());
    const bool control = std::any_of(link.begin(), link.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    std::string why = link.empty() ? "an empty link"
                      : control    ? "a link cannot hold control bytes"
                                   : backend_.CheckLink(link);
    if (why.empty()) accepted.push_back(link);
    else rejected.push_back({{"link", entry.get<std::string>()}, {"reason", why}});
  }
  // The folder is made only when some link was accepted, and before any is queued, so a folder
  // failure queues none.
  if (!folder.empty() && !accepted.empty())
    if (const std::string why = backend_.MakeFolder(folder); !why.empty()) return Error(400, "folder: " + why);
  nlohmann::json added = nlohmann::json::array();
  if (!accepted.empty()) {
    // rows is read index for index against accepted; only rows marked fresh are passed to Changed.
    const std::vector<Queue::Added> rows = queue_.Add(accepted, folder, Now());
    for (size_t i = 0; i < rows.size(); ++i) {
      added.push_back({{"id", rows[i].id}, {"link", accepted[i]}});
      if (rows[i].fresh) backend_.Changed(rows[i].id);
    }
  }
  return Json(201, {{"added", added}, {"rejected", rejected}});
}

ApiResponse Api::ListLinks(const ApiRequest& request) {
  std::optional<LinkState> state;
  int64_t after = 0;
  int64_t limit = 100;
  // Parameters are checked in the order given and any unknown name fails the request; after
  // defaults to 0 and limit to 100.
  for (const auto& [name, value] : request.query) {
    if (name == "state") {
      state = StateFromText(value);
      if (!state) return Error(400, "state: one of queued, resolving, downloading, paused, done, failed");
    } else if (name == "after") {
      const std::optional<int64_t> n = Number(value);
      if (!n) return Error(400, "after: a link id");
      after = *n;
    } else if (name == "limit") {
      const std::optional<int64_t> n = Number(value);
      if (!n || *n < 1 || *n > 1000) return Error(400, "limit: from 1 to 1000");
      limit = *n;
    } else {
      return Error(400, "unknown parameter: " + name);
    }
  }
  QueuePage page = queue_.List(state, after, static_cast<int>(limit));
  nlohmann::json rows = nlohmann::json::array();
  for (QueueRow& row : page.rows) {
    const double speed = backend_.Live(row);
    rows.push_back(LinkJson(row, speed));
  }
  return Json(200, {{"links", rows}, {"next", page.next ? nlohmann::json(*page.next) : nlohmann::json()}});
}

ApiResponse Api::LinkAction(int64_t id, const std::string& action, const ApiRequest& request) {
  std::optional<QueueRow> row = queue_.Get(id);
  if (!row) return Error(404, "no such link");
  // A GET answers the row with its live speed from the backend.
  if (action.empty() && request.method == "GET") {
    const double speed = backend_.Live(*row);
    return Json(200, LinkJson(*row, speed));
  }
  if (action.empty()) {  // DELETE
    bool delete_file = false;
    for (const auto& [name, value] : request.query) {
      // Any other parameter, or a value other than 0 or 1, fails before anything is removed; a
      // repeated delete_file takes its last value.
      if (name != "delete_file" || (value != "0" && value != "1")) return Error(400, "only delete_file=0 or 1");
      delete_file = value == "1";
    }
    // The row read above is kept, so its file can still be removed after the link has left the
    // queue.
    if (queue_.Remove(id) == Change::NotFound) return Error(404, "no such link");
    backend_.Changed(id);
    nlohmann::json answer = {{"deleted", id}};
    if (delete_file) {
      const std::string why = backend_.RemoveFile(*row);
      // file_deleted is true when RemoveFile gives no reason; otherwise the reason goes in
      // file_error, and the link stays deleted either way.
      answer["file_deleted"] = why.empty();
      if (!why.empty()) answer["file_error"] = why;
    }
    return Json(200, answer);
  }
  const Change change = action == "pause" ? queue_.Pause(id) : action == "resume" ? queue_.Resume(id) : queue_.Retry(id);
  if (change == Change::NotFound) return Error(404, "no such link");
  // The 409 names the state read before the change was tried.
  if (change == Change::WrongState)
    return Error(409, "link " + std::to_string(id) + " is " + StateText(row->state) + "; it cannot be " +
                          (action == "pause" ? "paused" : action == "resume" ? "resumed" : "retried"));
  backend_.Changed(id);
  // Read again so the answer shows the state after the change; its speed is given as 0.
  row = queue_.Get(id);
  if (!row) return Error(404, "no such link");
  return Json(200, LinkJson(*row, 0));
}

// The page's own files: the same to everyone, so no sign-in; it asks for
// the token itself. Its policy lets it load only its own files, run no
// inline script or style and be framed by nobody.
ApiResponse Api::Page(const ApiRequest& request) {
  const std::optional<WebAsset> asset = FindWebAsset(request.path);
  if (!asset) return Error(404, "no such route");
  // The 404 comes before the method check, so an unknown path gets 404 whatever its method.
  if (request.method != "GET" && request.method != "HEAD") return NotAllowed("GET, HEAD");
  ApiResponse response;
  response.body = std::string(asset->body);
  response.content_type = std::string(WebContentType(asset->path));
  response.headers.emplace_back("Content-Security-Policy", kPagePolicy);
  return response;
}

ApiResponse Api::Status() {
  nlohmann::json counts;
  // Each state that Counts returns becomes a key named by its text.
  for (const auto& [state, count] : queue_.Counts()) counts[StateText(state)] = count;
  return Json(200, {{"version", config_.version}, {"counts", counts}, {"speed", backend_.TotalSpeed()}});
}

}  // namespace plghost

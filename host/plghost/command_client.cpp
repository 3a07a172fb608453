// plghost token, add and queue: the service's token, and a client of a
// running service over its API, signed in with that token.
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "http.h"
#include "json_text.h"
#include "output.h"
#include "progress.h"
#include "token.h"

namespace plghost {

namespace {

// 64 MiB, a cap on one answer's body.
constexpr size_t kMaxAnswer = 64u << 20;

struct Answer {
  long status = 0;
  std::string body;
  std::string error;  // the transfer's, "" when an answer came
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // Returning 0 instead of the byte count makes libcurl stop the transfer with a write error, so
  // an oversized answer ends in answer.error.
  if (body->size() + size * count > kMaxAnswer) return 0;
  body->append(data, size * count);
  return size * count;
}

// One request to the service; never follows a redirect, so the token goes
// nowhere but the server named.
Answer Request(const std::string& url, const std::string& token, const char* method, const std::string& body) {
  // No easy handle leaves status 0 and "out of memory" as the transfer's error.
  InitHttp();
  Answer answer;
  CURL* curl = curl_easy_init();
  if (!curl) return {0, "", "out of memory"};
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  if (std::string(method) == "POST") {
    // libcurl does not copy POSTFIELDS, so `body` must outlive curl_easy_perform, which it does as
    // a parameter of this call. The explicit size sends every byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // Only http and https are allowed, and FOLLOWLOCATION is never set. NOSIGNAL keeps libcurl's
  // timeouts from using signals.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) answer.error = curl_easy_strerror(code);
  // Stays 0 when no answer came.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// Why an answer is no good, said so that the user knows what to do; "" when
// it is a JSON object with the status wanted.
std::string Problem(const ClientArgs& args, const Answer& answer, long wanted, nlohmann::json& json) {
  // The order matters: no answer at all means no service, then a 401 means a wrong token, then any
  // other status or a body that is not a JSON object. The service's "error" text is added when
  // present. Parsing with exceptions off makes bad JSON a discarded value, which is not an object.
  if (!answer.error.empty())
    return "no plghost serve answers at " + args.server + " (" + answer.error + "); start one with: plghost serve";
  json = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status == 401)
    return "the service at " + args.server + " refused the token; is it the service's own (plghost token)?";
  if (answer.status != wanted || !json.is_object()) {
    const std::string why = json.is_object() && json["error"].is_string() ? json["error"].get<std::string>() : "";
    return "the service at " + args.server + " answered " + std::to_string(answer.status) +
           (why.empty() ? "" : ": " + why);
  }
  return {};
}

bool ReadToken(const ClientArgs& args, std::string& token) {
  // Uses the default path when none is given, and reports its own error.
  const std::string path = args.token_path.empty() ? DefaultTokenPath() : args.token_path;
  if (const std::string error = LoadToken(path, token); !error.empty()) {
    Error("cannot read the service's token: " + error);
    return false;
  }
  return true;
}

std::string Field(const nlohmann::json& json, const char* name) {
  // "" when the field is missing or not a string.
  return json.contains(name) && json[name].is_string() ? json[name].get<std::string>() : "";
}

}  // namespace

int Token(const ClientArgs& args) {
  std::string token;
  if (!ReadToken(args, token)) return Code(Exit::Usage);
  return Print(token) ? Code(Exit::Ok) : StdoutFailed();
}

int AddLinks(const Setup& setup, const ClientArgs& args) {
  if (args.links.empty() && args.batch.empty()) return NoLinks("add");
  Links links(args.links, args.batch);
  if (const std::string error = links.Open(); !error.empty()) {
    Error(error);
    return Code(Exit::Usage);
  }
  std::string token;
  if (!ReadToken(args, token)) return Code(Exit::Usage);
  Exit status = Exit::Ok;
  size_t count = 0;
  std::string raw, bad;
  bool more = true;
  while (more) {
    // In batches, so that a long list is one request per thousand links.
    nlohmann::json request;
    request["links"] = nlohmann::json::array();
    if (!args.folder.empty()) request["folder"] = args.folder;
    // The inner loop calls Next only while the batch has room, so `more` stays true at exactly
    // 1000 and the next pass reads on. Example: 2500 links are sent as 1000, 1000 and 500. Bad
    // lines count, are reported and are not sent.
    while (request["links"].size() < 1000 && (more = links.Next(raw, bad))) {
      ++count;
      if (!bad.empty()) {
        Error(bad);
        status = Exit::Usage;
        continue;
      }
      request["links"].push_back(raw);
    }
    if (request["links"].empty()) break;
    const Answer answer =
        Request(args.server + "/api/links", token, "POST", request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    nlohmann::json json;
    if (const std::string problem = Problem(args, answer, 201, json); !problem.empty()) {
      Error(problem);
      // A failed transfer gives Failed, an answer refused by the service gives Usage; earlier
      // batches stay added.
      return Code(answer.error.empty() ? Exit::Usage : Exit::Failed);
    }
    for (const nlohmann::json& added : json["added"]) {
      const std::string line = setup.json ? JsonText(added)
                                          : "added " + std::to_string(added.value("id", 0)) + "  " + Field(added, "link");
      if (!Print(line)) return StdoutFailed();
    }
    for (const nlohmann::json& rejected : json["rejected"]) {
      Error("not added: " + Field(rejected, "link") + ": " + Field(rejected, "reason"));
      status = Exit::Usage;
    }
  }
  return Finish("add", status, links, count);
}

int ShowQueue(const Setup& setup, const ClientArgs& args) {
  std::string token;
  if (!ReadToken(args, token)) return Code(Exit::Usage);
  // Pages of up to 1000 links, each asked for after the "next" value of the one before, starting
  // from 0.
  std::string query = "limit=1000";
  if (!args.state.empty()) {
    char* escaped = curl_easy_escape(nullptr, args.state.c_str(), static_cast<int>(args.state.size()));
    query += std::string("&state=") + (escaped ? escaped : "");
    curl_free(escaped);
  }
  int64_t after = 0;
  while (true) {
    const Answer answer =
        Request(args.server + "/api/links?" + query + "&after=" + std::to_string(after), token, "GET", "");
    nlohmann::json json;
    if (const std::string problem = Problem(args, answer, 200, json); !problem.empty()) {
      Error(problem);
      return Code(answer.error.empty() ? Exit::Usage : Exit::Failed);
    }
    for (const nlohmann::json& link : json["links"]) {
      std::string line;
      if (setup.json) {
        line = JsonText(link);
      } else {
        const std::string state = Field(link, "state");
        line = std::to_string(link.value("id", 0)) + "  " + state;
        if (link["bytes"].is_number()) line += "  " + HumanSize(link["bytes"].get<double>());
        const std::string file = Field(link, "file");
        line += "  " + (file.empty() ? Field(link, "link") : file);
        const std::string message = Field(link, "message");
        if (state == "failed") line += "  (" + Field(link, "result") + (message.empty() ? "" : ": " + OneLine(message)) + ")";
      }
      if (!Print(line)) return StdoutFailed();
    }
    // A missing or non-numeric "next" ends the paging.
    if (!json["next"].is_number()) break;
    after = json["next"].get<int64_t>();
  }
  return Code(Exit::Ok);
}

}  // namespace plghost

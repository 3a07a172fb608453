// Any bytes as a request to the download service's API: a method line, a
// target with its query, header lines, an empty line and a body. Whatever
// comes in, the answer is one of the page's own files, unchanged, or one
// JSON object with a status the API uses; a refusal changes nothing, and no
// request to the API without the token gets past the sign-in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "serve_api.h"
#include "web_assets.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

constexpr const char* kToken = "fuzz-token-fuzz-token-fuzz-token-0123456789";

struct Backend : plghost::ApiBackend {
  std::string CheckLink(const std::string& link) override { return link.starts_with("http") ? "" : "not a link"; }
  std::string MakeFolder(const std::string& folder) override {
    Check(plghost::CheckFolderName(folder).empty());
    return "";
  }
  std::string RemoveFile(const plghost::QueueRow&) override { return ""; }
  void Changed(int64_t) override { ++changes; }
  double Live(plghost::QueueRow&) override { return 0; }
  std::string Plugins() override { return "[]"; }
  std::string Accounts() override { return "[]"; }
  double TotalSpeed() override { return 0; }
  int changes = 0;
};

std::string_view Line(std::string_view& data) {
  const size_t lf = data.find('\n');
  const std::string_view line = data.substr(0, lf);
  data.remove_prefix(lf == std::string_view::npos ? data.size() : lf + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  plghost::ApiRequest request;
  request.method = std::string(Line(data));
  std::string_view target = Line(data);
  const size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
      const size_t eq = pair.find('=');
      request.query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    }
  }
  for (std::string_view line = Line(data); !line.empty(); line = Line(data)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers[name] = std::string(value);
  }
  request.body = std::string(data);
  // "TOKEN" in the input stands for the right token, so that the routes
  // behind the sign-in are reached too.
  for (auto& [name, value] : request.headers)
    if (const size_t at = value.find("TOKEN"); at != std::string::npos) value.replace(at, 5, kToken);

  plghost::Queue queue(":memory:");
  Backend backend;
  plghost::ApiConfig config;
  config.token = kToken;
  plghost::AllowHosts(config, "127.0.0.1", 6464, {});
  plghost::Api api(config, queue, backend);
  const plghost::ApiResponse response = api.Handle(request);

  if (response.content_type != "application/json") {  // a file of the page
    const std::optional<plghost::WebAsset> asset = plghost::FindWebAsset(request.path);
    Check(!request.path.starts_with("/api/") && asset && response.body == asset->body);
    Check(response.status == 200 && backend.changes == 0);
    return 0;
  }
  const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
  Check(body.is_object());
  static const int kStatuses[] = {200, 201, 400, 401, 403, 404, 405, 409, 413, 415, 500};
  bool known = false;
  for (const int status : kStatuses) known = known || status == response.status;
  Check(known);
  if (response.status >= 400) {
    Check(body["error"].is_string());
    Check(backend.changes == 0);
  }
  // The scheme's case and the spaces around the token are the API's to
  // forgive; what must hold is that nothing gets past without the secret.
  const bool has_token =
      request.headers.count("authorization") && request.headers["authorization"].find(kToken) != std::string::npos;
  if (!has_token && request.path.starts_with("/api/") && request.path != "/api/login") Check(response.status >= 400);
  return 0;
}

#include "report.h"

#include <nlohmann/json.hpp>

#include "output.h"
#include "stats.h"

namespace plghost {

namespace {

nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

}  // namespace

std::string JsonLine(const LinkReport& r) {
  nlohmann::ordered_json json;
  json["link"] = r.link;
  json["plugin"] = TextOrNull(r.plugin);
  json["result"] = ResultText(r.result);
  json["direct"] = TextOrNull(r.direct);
  json["message"] = TextOrNull(r.message);
  json["tries"] = r.tries;
  json["account"] = r.account > 0 ? nlohmann::ordered_json(r.account) : nlohmann::ordered_json();
  json["exit"] = Code(r.exit);
  if (r.download) {
    json["file"] = TextOrNull(r.file);
    json["bytes"] = r.bytes ? nlohmann::ordered_json(*r.bytes) : nlohmann::ordered_json();
  }
  return json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

bool Reporter::Add(size_t index, LinkReport report) {
  waiting_.emplace(index, std::move(report));
  for (auto found = waiting_.find(next_); found != waiting_.end(); found = waiting_.find(next_)) {
    const LinkReport& r = found->second;
    stats::CountLink(r.exit == Exit::Ok);
    if (status_ == Exit::Ok) status_ = r.exit;
    for (const std::string& note : r.notes) Error(note);
    const bool printed = json_ ? Print(JsonLine(r)) : r.out.empty() || Print(r.out);
    waiting_.erase(found);
    ++next_;
    if (!printed) return false;
  }
  return true;
}

}  // namespace plghost

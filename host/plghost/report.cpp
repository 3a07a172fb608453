/*
 * Turns link reports and account views into output: one JSON object per line with --json, or short
 * lines for people. JsonLine and AccountsJson build objects whose keys keep insertion order,
 * writing null where a text is empty or a number is zero or absent. AccountsLines reuses
 * AccountsJson for JSON; otherwise it builds a header line and one line per entry with
 * ResultForPeople and TimeText. Reporter::Add holds reports in a map keyed by link index and
 * prints them only once the next expected index has arrived, so output follows link order whatever
 * order reports come in.
 */
#include "report.h"

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "output.h"
#include "stats.h"

namespace plghost {

namespace {

// An empty text becomes JSON null, so readers see null rather than "" for a missing plugin, direct
// link, message or file.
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
  // Entry lines start at 1 (the counter line is 0), so 0 means no account was used and is written
  // as null.
  json["account"] = r.account > 0 ? nlohmann::ordered_json(r.account) : nlohmann::ordered_json();
  json["exit"] = Code(r.exit);
  // file and bytes appear only in download reports; other reports leave the keys out rather than
  // writing null.
  if (r.download) {
    json["file"] = TextOrNull(r.file);
    json["bytes"] = r.bytes ? nlohmann::ordered_json(*r.bytes) : nlohmann::ordered_json();
  }
  return JsonText(json);
}

std::string ResultForPeople(const std::string& result, bool refused) {
  if (refused) return "refused";
  if (result == "direct") return "ok";
  if (result == "not found" || result == "deleted") return "file " + result;
  return result;
}

nlohmann::ordered_json AccountsJson(const AccountsView& view) {
  nlohmann::ordered_json json;
  json["plugin"] = view.plugin;
  json["file"] = view.file;
  json["status"] = view.status;
  json["next"] = view.next > 0 ? nlohmann::ordered_json(view.next) : nlohmann::ordered_json();
  json["entries"] = nlohmann::ordered_json::array();
  for (const AccountEntryView& e : view.entries) {
    nlohmann::ordered_json entry;
    entry["line"] = e.line;
    entry["file_line"] = e.file_line;
    entry["account"] = e.shown;
    // result, message and time come from the state file, so an entry it does not have (known
    // false) gets null or false for them whatever the fields hold.
    entry["result"] = e.known && !e.result.empty() ? nlohmann::ordered_json(e.result) : nlohmann::ordered_json();
    entry["message"] = e.known && !e.message.empty() ? nlohmann::ordered_json(e.message) : nlohmann::ordered_json();
    entry["refused"] = e.known && e.refused;
    entry["time"] = e.known && e.time > 0 ? nlohmann::ordered_json(e.time) : nlohmann::ordered_json();
    // resting_until does not depend on known: it is written whenever the entry is resting.
    entry["resting_until"] = e.resting ? nlohmann::ordered_json(e.until) : nlohmann::ordered_json();
    json["entries"].push_back(entry);
  }
  return json;
}

std::vector<std::string> AccountsLines(const AccountsView& view, bool as_json) {
  if (as_json) return {JsonText(AccountsJson(view))};
  std::string head = view.plugin + "  " + view.file;
  if (view.status == "missing") head += "  (no such file)";
  else if (view.status == "unreadable") head += "  (cannot be read)";
  else if (view.entries.empty()) head += "  (no entries)";
  std::vector<std::string> lines = {head};
  for (const AccountEntryView& e : view.entries) {
    // "  > " marks the entry the next request takes; the others get four spaces so the numbers
    // line up. file_line, as editors count, is shown here, not line.
    std::string line = std::string(e.next ? "  > " : "    ") + std::to_string(e.file_line) + "  " + e.shown;
    if (!e.known || e.result.empty()) {
      line += "  not used yet";
    } else {
      line += "  " + ResultForPeople(e.result, e.refused) +
              (e.message.empty() ? "" : " (" + OneLine(e.message) + ")") + " at " + TimeText(e.time);
      if (e.resting) line += "; resting until " + TimeText(e.until);
    }
    lines.push_back(line);
  }
  return lines;
}

bool Reporter::Add(size_t index, LinkReport report) {
  waiting_.emplace(index, std::move(report));
  // Example: with next_ at 0, adding index 2 and then 1 prints nothing; adding 0 then prints 0, 1
  // and 2 in that order and leaves next_ at 3.
  for (auto found = waiting_.find(next_); found != waiting_.end(); found = waiting_.find(next_)) {
    const LinkReport& r = found->second;
    stats::CountLink(r.exit == Exit::Ok);
    // Only the first non-Ok exit in link order is kept, whatever order the reports arrive in.
    if (status_ == Exit::Ok) status_ = r.exit;
    for (const std::string& note : r.notes) Error(note);
    // The notes go to stderr before the stdout line; for people an empty out prints nothing and
    // counts as written.
    const bool printed = json_ ? Print(JsonLine(r)) : r.out.empty() || Print(r.out);
    waiting_.erase(found);
    ++next_;
    // The report is counted and erased before a failed print ends the loop, so later reports stay
    // waiting in the map.
    if (!printed) return false;
  }
  return true;
}

}  // namespace plghost

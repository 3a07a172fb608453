// plghost accounts: each plug-in's entries with their secrets masked, the
// next one, and what plghost knows of each.
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "commands.h"
#include "output.h"

namespace plghost {

int Accounts(const Setup& setup, const std::string& name) {
  Loaded loaded(setup.host);
  if (loaded.failed) return Code(Exit::Usage);
  const Plugin* only = name.empty() ? nullptr : FindPlugin(loaded.plugins, name);
  if (!name.empty() && !only) {
    Error("no plug-in named " + name);
    return Code(Exit::Usage);
  }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  const double now = Now();
  for (const auto& p : loaded.plugins) {
    if (only && p.get() != only) continue;
    const std::string path = p->AccountFile();
    const AccountList list = ReadAccounts(path, EntryRuleOf(p->name));
    const std::vector<EntryState> known = state->Entries(p->StateKey());
    const AccountEntry* next = NextEntry(list, [&](const AccountEntry& e) {
      const EntryState* s = state->StateOf(known, e);
      return s && s->Resting(setup.pacing.cooldown, now);
    });
    nlohmann::ordered_json json;
    json["plugin"] = p->name;
    json["file"] = path;
    std::string head = p->name + "  " + path;
    if (list.status == platform::ReadStatus::Missing) head += "  (no such file)";
    else if (list.status == platform::ReadStatus::Unreadable) head += "  (cannot be read)";
    else if (list.entries.empty()) head += "  (no entries)";
    json["status"] = list.status == platform::ReadStatus::Missing      ? "missing"
                     : list.status == platform::ReadStatus::Unreadable ? "unreadable"
                                                                       : "ok";
    json["next"] = next ? nlohmann::ordered_json(next->line) : nlohmann::ordered_json();
    json["entries"] = nlohmann::ordered_json::array();
    std::vector<std::string> lines = {head};
    for (const AccountEntry& e : list.entries) {
      const EntryState* s = state->StateOf(known, e);
      const bool cooling = s && s->Resting(setup.pacing.cooldown, now);
      const double until = s ? s->RestsUntil(setup.pacing.cooldown, now) : 0;
      std::string line = std::string(&e == next ? "  > " : "    ") + std::to_string(e.line) + "  " + e.shown;
      if (!s || s->result.empty()) {
        line += "  not used yet";
      } else {
        line += "  " + s->result + (s->message.empty() ? "" : " (" + OneLine(s->message) + ")") + " at " +
                TimeText(s->time);
        if (cooling) line += "; resting until " + TimeText(until);
      }
      lines.push_back(line);
      nlohmann::ordered_json entry;
      entry["line"] = e.line;
      entry["account"] = e.shown;
      entry["result"] = s && !s->result.empty() ? nlohmann::ordered_json(s->result) : nlohmann::ordered_json();
      entry["message"] = s && !s->message.empty() ? nlohmann::ordered_json(s->message) : nlohmann::ordered_json();
      entry["time"] = s && s->time > 0 ? nlohmann::ordered_json(s->time) : nlohmann::ordered_json();
      entry["resting_until"] = cooling ? nlohmann::ordered_json(until) : nlohmann::ordered_json();
      json["entries"].push_back(entry);
    }
    if (setup.json) lines = {json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)};
    for (const std::string& line : lines)
      if (!Print(line)) return StdoutFailed();
  }
  return Code(Exit::Ok);
}

}  // namespace plghost

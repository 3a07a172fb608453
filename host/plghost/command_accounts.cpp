// plghost accounts: each plug-in's entries with their secrets masked, the
// next one, and what plghost knows of each; --reset ends rests by hand.
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "commands.h"
#include "json_text.h"
#include "output.h"

namespace plghost {

// Marks as next the entry NextEntry picks when entries resting under the configured cooldown are
// skipped, so it matches MovePast given the same skip. Entries with no state record are never
// skipped.
AccountsView ViewOfAccounts(const Pacing& pacing, const Plugin& plugin, StateFile& state, double now) {
  const std::string path = plugin.AccountFile();
  const AccountList list = ReadAccounts(path, EntryRuleOf(plugin.name));
  const std::vector<EntryState> known = state.Entries(plugin.StateKey());
  const AccountEntry* next = NextEntry(list, [&](const AccountEntry& e) {
    const EntryState* s = state.StateOf(known, e);
    return s && s->Resting(pacing.cooldown, now);
  });
  AccountsView view;
  view.plugin = plugin.name;
  view.file = path;
  // Any status other than Missing and Unreadable is shown as "ok".
  view.status = list.status == platform::ReadStatus::Missing      ? "missing"
                : list.status == platform::ReadStatus::Unreadable ? "unreadable"
                                                                  : "ok";
  view.next = next ? next->line : 0;
  for (const AccountEntry& e : list.entries) {
    const EntryState* s = state.StateOf(known, e);
    AccountEntryView& shown = view.entries.emplace_back();
    shown.line = e.line;
    shown.file_line = e.file_line;
    shown.shown = e.shown;
    shown.next = &e == next;
    // An entry without a record keeps known false and its other fields at their defaults.
    if (!s) continue;
    shown.known = true;
    shown.result = s->result;
    shown.message = s->message;
    shown.time = s->time;
    shown.refused = s->refused;
    shown.resting = s->Resting(pacing.cooldown, now);
    shown.until = s->RestsUntil(pacing.cooldown, now);
  }
  return view;
}

namespace {

int Show(const Setup& setup, Loaded& loaded, const Plugin* only, StateFile& state) {
  // One `now` for all plug-ins, so every rest is judged at the same moment; output stops at the
  // first failed write.
  const double now = Now();
  for (const auto& p : loaded.plugins) {
    if (only && p.get() != only) continue;
    for (const std::string& line : AccountsLines(ViewOfAccounts(setup.pacing, *p, state, now), setup.json))
      if (!Print(line)) return StdoutFailed();
  }
  return Code(Exit::Ok);
}

// Drops the refusals of the chosen plug-ins' entries (one entry's, with a
// line) and says which entries rested: "DravikP  line 3  demo:***  may be
// tried again". A record of an entry since edited names no entry any more
// (the edited one starts afresh): it is dropped without a word.
int Reset(const Setup& setup, Loaded& loaded, const Plugin* only, long file_line, StateFile& state) {
  // A file_line of 0 drops the records of every entry. With a line, Accounts has already checked
  // that it holds an entry, and the lambda reads `chosen` only in that case.
  const double now = Now();
  int said = 0;
  for (const auto& p : loaded.plugins) {
    if (only && p.get() != only) continue;
    const AccountList list = ReadAccounts(p->AccountFile(), EntryRuleOf(p->name));
    const AccountEntry* chosen = nullptr;
    for (const AccountEntry& e : list.entries)
      if (e.file_line == file_line) chosen = &e;
    const std::vector<EntryState> dropped =
        state.EndRests(p->StateKey(), [&](const EntryState& s) { return file_line == 0 || s.line == chosen->line; });
    nlohmann::ordered_json json;
    json["plugin"] = p->name;
    json["reset"] = nlohmann::ordered_json::array();
    std::vector<std::string> lines;
    for (const AccountEntry& e : list.entries) {
      const EntryState* s = state.StateOf(dropped, e);
      // Only records that were resting at `now` are reported; dropped records whose cooldown had
      // already ended go unmentioned.
      if (!s || !s->Resting(setup.pacing.cooldown, now)) continue;
      lines.push_back(p->name + "  line " + std::to_string(e.file_line) + "  " + e.shown + "  may be tried again");
      json["reset"].push_back(e.file_line);
    }
    // In JSON mode each plug-in gives one object, even with an empty "reset" array, so `said`
    // counts it and the closing "no entry was resting" is not printed.
    if (setup.json) lines = {JsonText(json)};
    else if (lines.empty() && file_line > 0)
      lines = {p->name + "  line " + std::to_string(file_line) + "  " + chosen->shown + "  was not resting"};
    else if (lines.empty() && only)
      lines = {p->name + "  no entry was resting"};
    for (const std::string& line : lines)
      if (!Print(line)) return StdoutFailed();
    said += static_cast<int>(lines.size());
  }
  if (said == 0 && !Print("no entry was resting")) return StdoutFailed();
  // Failure here turns the exit into Failed even after everything was printed.
  if (!state.kept()) return Code(Exit::Failed);
  return Code(Exit::Ok);
}

}  // namespace

int Accounts(const Setup& setup, const AccountsArgs& args) {
  // Every usage error returns Exit::Usage before the state file is opened.
  if (args.line > 0 && !args.reset) {
    Error("accounts: a line is named only with --reset (see plghost accounts --help)");
    return Code(Exit::Usage);
  }
  Loaded loaded(setup.host);
  if (loaded.failed) return Code(Exit::Usage);
  const Plugin* only = args.name.empty() ? nullptr : FindPlugin(loaded.plugins, args.name);
  if (!args.name.empty() && !only) {
    Error("no plug-in named " + args.name);
    return Code(Exit::Usage);
  }
  if (args.line > 0) {
    const AccountList list = ReadAccounts(only->AccountFile(), EntryRuleOf(only->name));
    bool found = false;
    // Compared with file_line, the numbering people are shown and name.
    for (const AccountEntry& e : list.entries) found = found || e.file_line == args.line;
    if (!found) {
      Error("line " + std::to_string(args.line) + " of " + only->AccountFile() + " holds no entry");
      return Code(Exit::Usage);
    }
  }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  return args.reset ? Reset(setup, loaded, only, args.line, *state) : Show(setup, loaded, only, *state);
}

}  // namespace plghost

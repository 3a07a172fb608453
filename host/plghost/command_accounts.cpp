// plghost accounts: each plug-in's entries with their secrets masked, the
// next one, and what plghost knows of each.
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
    AccountsView view;
    view.plugin = p->name;
    view.file = path;
    view.status = list.status == platform::ReadStatus::Missing      ? "missing"
                  : list.status == platform::ReadStatus::Unreadable ? "unreadable"
                                                                    : "ok";
    view.next = next ? next->line : 0;
    for (const AccountEntry& e : list.entries) {
      const EntryState* s = state->StateOf(known, e);
      AccountEntryView& shown = view.entries.emplace_back();
      shown.line = e.line;
      shown.shown = e.shown;
      shown.next = &e == next;
      if (!s) continue;
      shown.known = true;
      shown.result = s->result;
      shown.message = s->message;
      shown.time = s->time;
      shown.resting = s->Resting(setup.pacing.cooldown, now);
      shown.until = s->RestsUntil(setup.pacing.cooldown, now);
    }
    const std::vector<std::string> lines = AccountsLines(view, setup.json);
    for (const std::string& line : lines)
      if (!Print(line)) return StdoutFailed();
  }
  return Code(Exit::Ok);
}

}  // namespace plghost

/*
 * Resolves one link through a plug-in, moving on through the entries of its account file when the
 * plug-in refuses for an account reason. Each pass reads the account file and picks the next entry
 * that was not tried for this link, was not refused earlier in the run and is not resting in its
 * cooldown, moving the plug-in's counter past skipped entries. It then waits for the pacing
 * interval, calls ResolveLink, takes the entry the counter names afterwards as the one used, and
 * records the outcome in the shared state. Entries refused for an account reason stay in refused_
 * for the rest of the run.
 */
#include "resolver.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "output.h"

namespace plghost {

// Seconds since the epoch, cut to whole seconds and shown in local time; 0.9 shows the same as 0.
std::string TimeText(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void Resolver::Wait(Plugin& plugin) {
  // A zero or negative interval turns pacing off; otherwise the state reserves this plug-in's next
  // slot and returns how long to sleep until it.
  if (pacing_.interval <= 0) return;
  const double wait = state_.Reserve(plugin.name, pacing_.interval);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

Resolution Resolver::Resolve(Plugin& plugin, const LinkParts& link) {
  const std::string path = plugin.AccountFile();
  const std::string key = plugin.StateKey();
  Resolution resolution;
  std::set<long> tried;  // entry lines taken for this link
  const double now = Now();
  std::vector<EntryState> known = state_.Entries(key);
  // An entry is passed over when it was already tried for this link, was refused for an account
  // reason earlier in this run (matched by line and label), or is still resting as of the time
  // taken when this call began.
  const Skip skip = [&](const AccountEntry& entry) {
    if (tried.count(entry.line) || refused_.count({key, {entry.line, entry.label}})) return true;
    const EntryState* s = StateOf(known, entry);
    return s && s->Resting(pacing_.cooldown, now);
  };
  while (true) {
    // Read again on each pass, since the plug-in moves its counter line during each call.
    const AccountList list = ReadAccounts(path);
    if (!list.entries.empty()) {
      // The counter is rewritten (under the lock, read anew) only when the
      // plug-in's own pick must be passed over.
      const AccountEntry* next_entry = NextEntry(list, skip);
      long next = next_entry ? next_entry->line : 0;
      // Only when the plug-in's own pick must be skipped does MovePast rewrite the counter; it may
      // change next.
      if (next_entry != OwnPick(list))
        MovePast(path, skip, next);  // a failed write: the plug-in says why
      // No entry is left to take: after at least one try the last outcome is returned; with none,
      // the message names when the earliest cooldown ends, or says the refusals were during this
      // run when none is resting.
      if (next == 0) {
        if (resolution.tries > 0) return resolution;  // every entry has had its try
        double until = 0;  // the end of the first cooldown to end
        for (const EntryState& s : known)
          if (s.Resting(pacing_.cooldown, now) && (until == 0 || s.time + pacing_.cooldown < until))
            until = s.time + pacing_.cooldown;
        resolution.outcome.verdict = Verdict::Message;
        resolution.outcome.text = "every entry of " + path + " was refused for an account reason" +
                                  (until > now ? "; the first is tried again after " + TimeText(until) + " (--cooldown)"
                                               : " during this run");
        return resolution;
      }
    }
    // With an empty or missing account file the selection is skipped and the plug-in is called as
    // things stand.
    Wait(plugin);
    const double started = Now();
    resolution.outcome = ResolveLink(plugin, link);
    ++resolution.tries;
    const VerdictAbout about = Classify(resolution.outcome, path);
    // The entry taken is the one the counter line names now.
    const AccountList after = about == VerdictAbout::AccountFile ? AccountList{} : ReadAccounts(path);
    const AccountEntry* used = nullptr;
    // The entry whose line equals the counter after the call is taken as the one the plug-in used.
    for (const AccountEntry& e : after.entries)
      if (e.line == after.counter) used = &e;
    resolution.account = used ? used->line : 0;
    EntryState result;
    if (used) {
      result.line = used->line;
      result.label = used->label;
      result.result = ResultName(resolution.outcome.verdict);
      result.time = started;
      if (about == VerdictAbout::Account) {
        result.message = resolution.outcome.text;
        result.refused = true;
      }
    }
    const long last_line = after.entries.empty() ? 0 : after.entries.back().line;
    // A record is made even when no entry was used, with an empty result; last_line is the line of
    // the file's last entry, 0 when it has none.
    state_.Record(plugin.name, key, result, started, last_line);
    // Only an account refusal of an entry not tried before loops to another entry; any other
    // outcome, or a refusal of an entry already tried, ends the link with this outcome.
    if (about != VerdictAbout::Account || !used || tried.count(used->line)) return resolution;
    tried.insert(used->line);
    refused_.insert({key, {used->line, used->label}});
  }
}

}  // namespace plghost

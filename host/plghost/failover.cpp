#include "failover.h"

#include "interrupt.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "account_list.h"
#include "files.h"
#include "output.h"

namespace plghost {

namespace {

// Another run's turn lasts one link; past these it is said, then given up.
constexpr int kTurnNoticeMs = 2000;
constexpr int kTurnWaitMs = 10 * 60 * 1000;
constexpr double kWaitNoticeSeconds = 2;

Outcome MessageOutcome(std::string text) {
  Outcome outcome;
  outcome.verdict = Verdict::Message;
  outcome.text = std::move(text);
  return outcome;
}

// Takes the plug-in's turn. Returns a message when it cannot be had; a
// folder that takes no lock file needs none, as the plug-in cannot rotate
// its entries there either and says so.
std::string TakeTurn(platform::FileLock& turn, const std::string& plugin, const std::string& account_path) {
  const std::string path = TurnLockPath(account_path);
  // Readable by whoever can read the account file: a lock needs no more.
  struct stat st {};
  const unsigned mode = 0600 | (stat(account_path.c_str(), &st) == 0 ? (st.st_mode & 0044) : 0);
  platform::WriteResult taken = turn.Acquire(path, kTurnNoticeMs, mode);
  if (taken.status == platform::WriteStatus::Locked) {
    Error("waiting for another plghost's request with " + plugin + " (" + path + ")");
    taken = turn.Acquire(path, kTurnWaitMs - kTurnNoticeMs, mode);
  }
  switch (taken.status) {
    case platform::WriteStatus::Unchanged:
    case platform::WriteStatus::ReadOnly:
      return {};
    case platform::WriteStatus::Locked:
      return "another plghost has been resolving with " + plugin + " for " + std::to_string(kTurnWaitMs / 60000) +
             " minutes (" + path + ")";
    default:
      return utils::WriteFailure(path, taken) + "!";
  }
}

}  // namespace

std::string TurnLockPath(const std::string& account_path) {
  const std::string lock = platform::LockPathOf(account_path);
  return lock.substr(0, lock.size() - 4) + ".turn";
}

void Failover::Wait(Plugin& plugin) {
  if (pacing_.interval <= 0) return;
  const double wait = state_.Reserve(plugin.name, pacing_.interval);
  if (wait <= 0) return;
  if (wait > kWaitNoticeSeconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", wait);
    Error("waiting " + std::string(seconds) + " s before the next request to " + plugin.name + " (--interval)");
  }
  // In slices, so that Ctrl-C or SIGTERM ends the wait.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(wait));
  while (!Interrupted() && Clock::now() < until)
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(100)));
}

Resolution Failover::Resolve(Plugin& plugin, const LinkParts& link) {
  const std::string path = plugin.AccountFile();
  const std::string file_key = plugin.StateKey();
  const EntryRule rule = EntryRuleOf(plugin.name);
  Resolution resolution;
  platform::FileLock turn;
  if (std::string why = TakeTurn(turn, plugin.name, path); !why.empty()) {
    resolution.outcome = MessageOutcome(std::move(why));
    return resolution;
  }
  std::set<long> tried;  // entry lines taken for this link
  const double now = Now();
  const std::vector<EntryState> known = state_.Entries(file_key);
  const Skip skip = [&](const AccountEntry& entry) {
    if (tried.count(entry.line) || refused_.count({file_key, {entry.line, state_.KeyOf(entry)}})) return true;
    const EntryState* s = state_.StateOf(known, entry);
    return s && s->Resting(pacing_.cooldown, now);
  };
  while (true) {
    AccountList list = ReadAccounts(path, rule);
    if (!list.entries.empty()) {
      // The counter is rewritten (under the lock, read anew) only when the
      // plug-in's own pick must be passed over.
      const AccountEntry* next = NextEntry(list, skip);
      if (next && next != OwnPick(list)) {
        long moved_to = 0;
        const platform::WriteResult moved = MovePast(path, rule, skip, moved_to);
        if (moved.status != platform::WriteStatus::Written && moved.status != platform::WriteStatus::Unchanged) {
          resolution.outcome = MessageOutcome(utils::WriteFailure(path, moved) + "!");
          return resolution;
        }
        list = ReadAccounts(path, rule);
        next = moved_to ? OwnPick(list) : nullptr;
      }
      if (!next) {
        if (resolution.tries > 0) return resolution;  // every entry has had its try
        double until = 0;  // the end of the first rest to end
        for (const EntryState& s : known)
          if (s.Resting(pacing_.cooldown, now) && (until == 0 || s.RestsUntil(pacing_.cooldown, now) < until))
            until = s.RestsUntil(pacing_.cooldown, now);
        resolution.outcome = MessageOutcome(
            "every entry of " + path + " was refused for an account reason" +
            (until > now ? "; the first is tried again after " + TimeText(until) + " (--cooldown)"
                         : " during this run"));
        return resolution;
      }
    }
    // The entry this request takes: the plug-in's own pick now.
    const AccountEntry* pick = OwnPick(list);
    const std::optional<AccountEntry> expected = pick ? std::optional<AccountEntry>(*pick) : std::nullopt;
    Wait(plugin);
    const double started = Now();
    resolution.outcome = ResolveLink(plugin, link);
    ++resolution.tries;
    const VerdictAbout about = Classify(resolution.outcome, path);
    // It was taken when the counter names it now; otherwise another program
    // moved the counter meanwhile, and nothing is known of either entry.
    const AccountList after = about == VerdictAbout::AccountFile ? AccountList{} : ReadAccounts(path, rule);
    const AccountEntry* used = nullptr;
    if (expected && after.counter == expected->line)
      for (const AccountEntry& e : after.entries)
        if (e.line == expected->line && e.text == expected->text) used = &e;
    resolution.account = used ? used->line : 0;
    EntryState result;
    if (used) {
      result.line = used->line;
      result.key = state_.KeyOf(*used);
      result.result = ResultText(ResultOf(resolution.outcome.verdict));
      result.time = started;
      if (about == VerdictAbout::Account) {
        result.message = resolution.outcome.text;
        result.refused = true;
      }
    }
    const long last_line = after.entries.empty() ? 0 : after.entries.back().line;
    state_.Record(plugin.name, file_key, result, started, last_line);
    if (about != VerdictAbout::Account || !used || tried.count(used->line) ||
        resolution.tries >= pacing_.max_tries)
      return resolution;
    tried.insert(used->line);
    refused_.insert({file_key, {used->line, result.key}});
  }
}

}  // namespace plghost

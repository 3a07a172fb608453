// plghost's memory between runs (the state file, JSON): the time of each
// plug-in's last link request, for --interval, and the last result of each
// account entry with its cooldown. It holds no password, GOLD number or
// cookie: an entry is named by its line and a keyed hash of its whole text
// (the key in a private file beside the state), so an edited entry is a new
// one and nothing in the file tells what an entry holds.
//
// Several plghost runs may share the file: every change is one
// read-change-replace under the file's lock (platform::UpdateTextFile, as
// the account files), so no run loses another's change. A new file is the
// owner's alone. The file is outside input too: a damaged one is moved
// aside, and a path that is not a regular file of plghost's is refused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts.h"
#include "keyed_hash.h"

namespace plghost {

// Seconds since 1970, with fractions.
double Now();

// A file of plghost's in one of the user's XDG folders:
// $<variable>/plghost/<name>, else ~/<home_folder>/plghost/<name>; "" when
// neither variable holds an absolute path.
std::string XdgFile(const char* variable, const char* home_folder, const char* name);

// The lock file of a state file: "state.json.lock" beside "state.json".
std::string StateLockPath(const std::string& path);

// The default place: $XDG_STATE_HOME/plghost/state.json, or
// ~/.local/state/plghost/state.json.
std::string DefaultStatePath();

// The largest state file read, and the deepest nesting of its JSON: a file
// past either is damaged, not parsed.
inline constexpr size_t kMaxStateBytes = 16u << 20;
inline constexpr int kMaxStateDepth = 8;

struct EntryState {
  long line = 0;
  std::string key;      // the keyed hash of the entry's text (StateFile::KeyOf)
  std::string result;   // as in --json: "direct", "message", ...
  std::string message;  // the text of a refusal for an account reason (never a file's or a link's)
  double time = 0;      // of the request
  bool refused = false;  // for an account reason: the entry rests for the cooldown after `time`
  // The end of its rest (0: none). A time in the future (the clock was set
  // back) counts as now, so that no rest lasts longer than the cooldown.
  double RestsUntil(double cooldown, double now) const {
    return refused ? std::min(time, now) + cooldown : 0;
  }
  bool Resting(double cooldown, double now) const { return RestsUntil(cooldown, now) > now; }
};

// The state file's JSON when it is sound: an object whose known parts have
// their types, no deeper than kMaxStateDepth. Otherwise null, with `why`.
std::optional<nlohmann::json> ParseState(std::string_view text, std::string& why);

class StateFile {
 public:
  // Opens the state kept at `path`. "" keeps it for this run only (said on
  // stderr once). `chosen`: the user named the file (--state), so a file
  // that is not plghost's is refused rather than moved aside; otherwise the
  // path's folders are made (owner-only) when missing. Returns null with
  // `error` set when the path must not be used: a symbolic link, anything
  // but a regular file, a file that cannot be read, foreign text, or a key
  // file that is not the user's own.
  static std::optional<StateFile> Open(const std::string& path, bool chosen, std::string& error);

  // Writes what is still pending.
  ~StateFile();
  StateFile(StateFile&&) = default;

  const std::string& path() const { return path_; }

  // The name an entry has in the state: a keyed hash of its whole line.
  std::string KeyOf(const AccountEntry& entry) const;
  // What `known` says of the entry (the same line and text), or null.
  const EntryState* StateOf(const std::vector<EntryState>& known, const AccountEntry& entry) const;

  // Takes the plug-in's next request time: now, or `interval` seconds after
  // its last request, whichever is later, and keeps it as its last request.
  // A slot more than one interval ahead of now was taken under a clock that
  // has since been set back, and is not waited for. Returns the seconds to
  // wait until then.
  double Reserve(const std::string& plugin, double interval);

  // The entry's result of a request made at `time` (which also becomes the
  // plug-in's last request time when it is later); `entry.line` 0 records
  // only the time. Entries of the file past `last_line` are forgotten. A
  // refusal is written at once, since other runs must pass the entry over;
  // other results at most once a second (and at the end), so that a fast
  // run does not wait for the disk at every link.
  void Record(const std::string& plugin, const std::string& account_file, const EntryState& entry,
              double time, long last_line);
  void Flush();

  // Ends the rests of the account file's refused entries that `which`
  // picks: one read-change-replace under the lock, like every change.
  // Returns the records dropped.
  std::vector<EntryState> EndRests(const std::string& account_file,
                                   const std::function<bool(const EntryState&)>& which);
  // Whether the changes reach the file (false: kept for this run only).
  bool kept() const { return !path_.empty() && !failed_; }

  // What is known of the entries of an account file.
  std::vector<EntryState> Entries(const std::string& account_file);

 private:
  StateFile(std::string path, const HashKey& key);

  using Change = std::function<void(nlohmann::json&)>;
  // Runs the pending changes and `change` on the state (read anew under
  // the lock) and writes it back.
  void Update(const Change& change);
  // The state as the file has it, with the pending changes.
  nlohmann::json Read();
  // The file's state read without the lock: a damaged or missing file
  // reads as a fresh state (Recover moves it aside at the next write).
  nlohmann::json FileState() const;
  // The file's state read under its lock: a damaged file is moved aside
  // (said once) and the state starts afresh.
  nlohmann::json Recover(platform::ReadStatus status, const platform::TextFile& file);

  std::string path_;
  HashKey key_{};
  std::vector<Change> pending_;  // recorded, not yet written
  double written_at_ = 0;
  nlohmann::json memory_;  // the state when there is no file to keep it
  bool failed_ = false;    // said once that the file cannot be kept
};

}  // namespace plghost

// plghost's memory between runs (the state file, JSON): the time of each
// plug-in's last link request, for --interval, and the last result of each
// account entry with its cooldown. It holds no password, GOLD number or
// cookie: an entry is named by its line and its label (the login, or the
// last four digits of a number; see AccountEntry).
//
// Several plghost runs may share the file: every change is one
// read-change-replace under the file's lock (platform::UpdateTextFile, as
// the account files), so no run loses another's change. A new file is the
// owner's alone. When it cannot be written, plghost says so once and keeps
// the state for the run only.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts.h"

namespace plghost {

// Seconds since 1970, with fractions.
double Now();

// A file of plghost's in one of the user's XDG folders:
// $<variable>/plghost/<name>, else ~/<home_folder>/plghost/<name>; "" when
// neither variable holds an absolute path.
std::string XdgFile(const char* variable, const char* home_folder, const char* name);

// The default place: $XDG_STATE_HOME/plghost/state.json, or
// ~/.local/state/plghost/state.json.
std::string DefaultStatePath();

struct EntryState {
  long line = 0;
  std::string label;
  std::string result;   // as in --json: "direct", "message", ...; "" never used
  std::string message;  // the text of a refusal for an account reason (never a file's or a link's)
  double time = 0;      // of the request
  bool refused = false;  // for an account reason: the entry rests for the cooldown after `time`
  // Whether it rests now, with a cooldown of `cooldown` seconds.
  bool Resting(double cooldown, double now) const { return refused && time + cooldown > now; }
};

// What `known` says of the entry (the same line and label), or null.
const EntryState* StateOf(const std::vector<EntryState>& known, const AccountEntry& entry);

class StateFile {
 public:
  // `path` "" keeps the state in memory only; `create_folder` makes the
  // path's folders (owner-only) when they are missing.
  StateFile(std::string path, bool create_folder);
  // Writes what is still pending.
  ~StateFile();
  StateFile(StateFile&&) = default;

  const std::string& path() const { return path_; }

  // Takes the plug-in's next request time: now, or `interval` seconds after
  // its last request, whichever is later, and keeps it as its last request.
  // Returns the seconds to wait until then.
  double Reserve(const std::string& plugin, double interval);

  // The entry's result of a request made at `time` (which also becomes the
  // plug-in's last request time when it is later). Entries of the file past
  // `last_line` are forgotten. A refusal is written at once, since other
  // runs must pass the entry over; other results at most once a second
  // (and at the end), so that a fast run does not wait for the disk at
  // every link.
  void Record(const std::string& plugin, const std::string& account_file, const EntryState& entry,
              double time, long last_line);
  void Flush();

  // What is known of the entries of an account file.
  std::vector<EntryState> Entries(const std::string& account_file);

 private:
  using Change = std::function<void(nlohmann::json&)>;
  // Runs the pending changes and `change` on the state (read anew under
  // the lock) and writes it back.
  void Update(const Change& change);
  // The state as the file has it, with the pending changes.
  nlohmann::json Read();

  std::string path_;
  std::vector<Change> pending_;  // recorded, not yet written
  double written_at_ = 0;
  nlohmann::json memory_;  // the state when there is no file to keep it
  bool failed_ = false;    // said once that the file cannot be kept
};

}  // namespace plghost

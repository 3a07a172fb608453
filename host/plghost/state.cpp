/*
 * Keeps plghost's state between runs as one JSON document in a file that several runs share. Open
 * checks the path, loads or makes the hash key beside it, and runs one locked pass in which
 * Recover moves a damaged file aside without writing anything. Each change is a closure: Record
 * queues closures in pending_, and Update applies the queued ones plus its own to the state read
 * anew under the lock, then writes the result back. Read and Entries read without the lock and
 * replay the queued closures on a copy. Once a write fails, failed_ sends every later change to
 * memory_ for the rest of the run.
 */
#include "state.h"

#include "private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output.h"

namespace plghost {

namespace {

using Json = nlohmann::json;

// Both top-level objects are present, so later lookups under "plugins" and "accounts" find an
// object.
Json Fresh() { return Json{{"plugins", Json::object()}, {"accounts", Json::object()}}; }

// Deeper nesting than the state ever has is refused before the parser sees
// it, whose recursion a crafted file could otherwise exhaust.
bool NestedTooDeep(std::string_view text) {
  // Brackets inside strings are not counted, so {"a":"[[["} has depth 1 while [[{}]] has depth 3.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash never closes the string, so "a\"b" stays one string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first bracket past kMaxStateDepth: a ninth nested opener returns true before
      // the rest is scanned.
      if (++depth > kMaxStateDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool IsBlank(std::string_view text) {
  // Empty text counts as blank too, so an empty file reads as a fresh state.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Each entry as written by Record; entries of the earlier format (a label
// instead of the key) name no entry any more and are dropped.
bool CheckEntries(Json& entries, std::string& why) {
  // The comma operator sets `why` and returns false, so one bad entry refuses the whole state
  // rather than dropping that entry.
  if (!entries.is_array()) return why = "\"entries\" is not a list", false;
  Json kept = Json::array();
  for (const Json& e : entries) {
    if (!e.is_object()) return why = "an entry is not an object", false;
    // An entry with neither "key" nor "label" is not skipped here; it fails the "key" check below.
    if (!e.contains("key") && e.contains("label")) continue;
    // True only when the field is present and the given type predicate holds for it.
    const auto has = [&](const char* name, bool (Json::*is)() const noexcept) {
      const auto at = e.find(name);
      return at != e.end() && ((*at).*is)();
    };
    // A line must be an integer from 1 to kLastEntryLine. A line given as 3.0 fails
    // is_number_integer.
    if (!has("line", &Json::is_number_integer) || e["line"].get<int64_t>() < 1 ||
        e["line"].get<int64_t>() > kLastEntryLine)
      return why = "an entry has no line number", false;
    if (!has("key", &Json::is_string) || !has("result", &Json::is_string) || !has("message", &Json::is_string) ||
        !has("time", &Json::is_number) || !has("refused", &Json::is_boolean))
      return why = "an entry lacks a field or has one of the wrong type", false;
    kept.push_back(e);
  }
  // The checked list replaces the original only after the loop, so iterating over `entries` is
  // never disturbed.
  entries = std::move(kept);
  return true;
}

// Gives the text back with "\n" after each line, then the tail: lines {"a","b"} with tail "c" give
// "a\nb\nc".
std::string JoinLines(const platform::TextFile& file) {
  std::string text;
  for (const std::string& line : file.lines) text += line + "\n";
  return text + file.tail;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < size; ++i) {
    // Two lowercase digits per byte, with the terminator fitting the three-char buffer: a byte of
    // 10 gives "0a".
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

bool FromHex(std::string_view text, HashKey& key) {
  // Only exactly two digits per key byte pass, so a trailing newline or a space makes the text
  // invalid.
  if (text.size() != key.size() * 2) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned value = 0;
    for (const char c : text.substr(i * 2, 2)) {
      const char* digits = "0123456789abcdef";
      const char* at = std::strchr(digits, c);
      // strchr finds the string's own terminator when c is '\0', so that case is refused on its
      // own. Uppercase digits are refused too.
      if (!at || c == '\0') return false;
      // Builds the byte one digit at a time: "ff" gives 15*16+15 = 255.
      value = value * 16 + static_cast<unsigned>(at - digits);
    }
    key[i] = static_cast<uint8_t>(value);
  }
  return true;
}

bool RandomKey(HashKey& key) {
  const std::optional<std::string> bytes = RandomBytes(key.size());
  // On failure `key` is left as it was.
  if (!bytes) return false;
  std::memcpy(key.data(), bytes->data(), key.size());
  return true;
}

// The key beside the state file, as hex in a private file of the user's
// own, made at the first run.
std::string LoadKey(const std::string& path, HashKey& key) {
  std::string text;
  // The lambda supplies the text when the key file has to be made: a fresh random key in hex, or
  // nullopt when no random bytes could be had.
  const std::string error = LoadPrivateFile(
      path, 64,
      []() -> std::optional<std::string> {
        HashKey fresh{};
        if (!RandomKey(fresh)) return std::nullopt;
        return Hex(fresh.data(), fresh.size());
      },
      text);
  if (!error.empty()) return error;
  if (!FromHex(text, key)) return path + " does not hold a key";
  return {};
}

std::string TimeStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  // Local time to the second, in the form YYYYmmdd-HHMMSS, used for the names of files moved
  // aside.
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

Json& PluginState(Json& state, const std::string& plugin) {
  Json& entry = state["plugins"][plugin];
  // Makes or replaces the plug-in's slot, so callers can always write into an object.
  if (!entry.is_object()) entry = Json::object();
  return entry;
}

// Whether the bytes could be a state file at all: empty, or a JSON object.
bool LooksLikeState(std::string_view head) {
  const size_t first = head.find_first_not_of(" \t\r\n");
  // Only the first non-whitespace byte is looked at: "\n {" passes, and "#" does not.
  return first == std::string_view::npos || head[first] == '{';
}

// Earlier plghosts locked the state file with the account files' rule,
// which names it "state..lck"; that empty file of plghost's own folder is
// no use to anyone now (two plghost versions do not share a state).
void RemoveOldLock(const std::string& path) {
  const std::string old = platform::LockPathOf(path);
  struct stat st {};
  // Only an empty regular file of the effective user is removed. lstat makes a symbolic link at
  // that name count as no match.
  if (old != StateLockPath(path) && lstat(old.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      st.st_uid == geteuid())
    unlink(old.c_str());
}

}  // namespace

double Now() {
  // Wall-clock time, which can jump back; Reserve and RestsUntil allow for that.
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string XdgFile(const char* variable, const char* home_folder, const char* name) {
  const char* folder = std::getenv(variable);
  // An unset variable, an empty one or a relative one falls back to HOME.
  if (folder && *folder == '/') return std::string(folder) + "/plghost/" + name;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/" + home_folder + "/plghost/" + name;
  return {};
}

std::string StateLockPath(const std::string& path) { return path + ".lock"; }

std::string DefaultStatePath() { return XdgFile("XDG_STATE_HOME", ".local/state", "state.json"); }

std::optional<Json> ParseState(std::string_view text, std::string& why) {
  // The size is checked before the depth scan and the parse, so no oversized text is ever scanned.
  if (text.size() > kMaxStateBytes) return why = "larger than 16 MiB", std::nullopt;
  if (IsBlank(text)) return Fresh();
  if (NestedTooDeep(text)) return why = "nested too deeply", std::nullopt;
  // With exceptions off, a parse failure gives a discarded value instead of throwing.
  Json state = Json::parse(text, nullptr, false);
  if (state.is_discarded()) return why = "not JSON", std::nullopt;
  if (!state.is_object()) return why = "not a JSON object", std::nullopt;
  Json& plugins = state["plugins"];
  // operator[] adds a missing key as null, so "{}" gets its empty parts here.
  if (plugins.is_null()) plugins = Json::object();
  if (!plugins.is_object()) return why = "\"plugins\" is not an object", std::nullopt;
  for (const Json& p : plugins) {
    if (!p.is_object()) return why = "a plug-in's state is not an object", std::nullopt;
    // Of a plug-in's fields, only the type of "last_request" is checked.
    if (p.contains("last_request") && !p["last_request"].is_number())
      return why = "\"last_request\" is not a number", std::nullopt;
  }
  Json& accounts = state["accounts"];
  if (accounts.is_null()) accounts = Json::object();
  if (!accounts.is_object()) return why = "\"accounts\" is not an object", std::nullopt;
  for (Json& file : accounts) {
    if (!file.is_object()) return why = "an account file's state is not an object", std::nullopt;
    Json& entries = file["entries"];
    if (entries.is_null()) entries = Json::array();
    // CheckEntries may drop entries of the earlier format, so the state returned can differ from
    // the text.
    if (!CheckEntries(entries, why)) return std::nullopt;
  }
  return state;
}

StateFile::StateFile(std::string path, const HashKey& key) : path_(std::move(path)), key_(key), memory_(Fresh()) {}

std::optional<StateFile> StateFile::Open(const std::string& path, bool chosen, std::string& error) {
  HashKey key{};
  // No usable path: the state lives in memory_ for this run, and every write goes there.
  if (path.empty()) {
    Error("no HOME, or not an absolute one: the interval and the cooldowns hold for this run only");
    if (!RandomKey(key)) key = {};
    return StateFile({}, key);
  }
  // Folders are made only for the default path, never for one the user named.
  if (!chosen) MakeFolders(path);
  struct stat st {};
  bool damaged_size = false;
  if (lstat(path.c_str(), &st) == 0) {
    // lstat sees a link itself; O_NOFOLLOW below refuses a link put there in between, and
    // O_NONBLOCK keeps the open from hanging if a FIFO took the file's place.
    if (S_ISLNK(st.st_mode)) return error = path + " is a symbolic link", std::nullopt;
    if (!S_ISREG(st.st_mode)) return error = path + " is not a regular file", std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = path + " cannot be read (" + std::strerror(errno) + ")", std::nullopt;
    char head[64];
    // At most 64 bytes are read; a short read is enough for LooksLikeState.
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n < 0) return error = path + " cannot be read (" + std::strerror(errno) + ")", std::nullopt;
    // A file the user named that is not plghost's is left alone; in
    // plghost's own folder anything else is damage.
    if (chosen && !LooksLikeState(std::string_view(head, static_cast<size_t>(n))))
      return error = path + " does not hold plghost's state", std::nullopt;
    // An oversized file is moved aside below, after the key has been loaded.
    damaged_size = static_cast<uint64_t>(st.st_size) > kMaxStateBytes;
  } else if (errno != ENOENT) {
    // A missing file is fine: the first Update creates it.
    return error = path + ": " + std::strerror(errno), std::nullopt;
  }
  // The key sits in path + ".key"; any failure there refuses the whole path.
  if (std::string why = LoadKey(path + ".key", key); !why.empty()) return error = why, std::nullopt;
  StateFile state(path, key);
  if (damaged_size) {
    // Not read at all: moved aside as it is.
    const std::string aside = path + ".bad-" + TimeStamp();
    if (rename(path.c_str(), aside.c_str()) == 0)
      Error("the state file " + path + " is larger than 16 MiB; moved it to " + aside + " and started afresh");
  }
  // A damaged file is found and moved aside now, once, under the lock.
  platform::UpdateTextFile(path, StateLockPath(path), platform::IfMissing::Skip,
                           [&](platform::ReadStatus status, platform::TextFile& file) {
                             state.Recover(status, file);
                             // false leaves the file unwritten: this pass only lets Recover move a
                             // damaged file aside, and the state it returns is dropped.
                             return false;
                           });
  if (!chosen) RemoveOldLock(path);
  return state;
}

StateFile::~StateFile() {
  try {
    // Flush can throw from JSON or allocation, and a destructor must not throw, so the exception
    // is swallowed.
    Flush();
  } catch (...) {
  }
}

std::string StateFile::KeyOf(const AccountEntry& entry) const {
  char text[17];
  // The 64-bit SipHash of the entry's text under key_, as 16 lowercase hex digits plus the
  // terminator.
  std::snprintf(text, sizeof text, "%016" PRIx64, SipHash24(key_, entry.text));
  return text;
}

const EntryState* StateFile::StateOf(const std::vector<EntryState>& known, const AccountEntry& entry) const {
  const std::string key = KeyOf(entry);
  for (const EntryState& s : known)
    if (s.line == entry.line && s.key == key) return &s;
  return nullptr;
}

Json StateFile::Recover(platform::ReadStatus status, const platform::TextFile& file) {
  // A file that is missing or could not be read gives a fresh state, and nothing is moved.
  if (status != platform::ReadStatus::Ok) return Fresh();
  std::string why;
  if (std::optional<Json> state = ParseState(JoinLines(file), why)) return *std::move(state);
  const std::string aside = path_ + ".bad-" + TimeStamp();
  if (rename(path_.c_str(), aside.c_str()) == 0)
    Error("the state file " + path_ + " is damaged (" + why + "); moved it to " + aside + " and started afresh");
  // If the rename fails, the state still starts afresh, and a write under Update then replaces the
  // damaged file.
  return Fresh();
}

Json StateFile::FileState() const {
  platform::TextFile file;
  std::string why;
  if (platform::ReadTextFile(path_, file) != platform::ReadStatus::Ok) return Fresh();
  // Without the lock, a damaged file reads as fresh and stays where it is.
  return ParseState(JoinLines(file), why).value_or(Fresh());
}

Json StateFile::Read() {
  Json state = !path_.empty() && !failed_ ? FileState() : memory_;
  // The queued changes are replayed on a copy, so callers see recorded results that have not been
  // written yet.
  for (const Change& change : pending_) change(state);
  return state;
}

void StateFile::Flush() {
  // An empty change makes Update write what is queued.
  if (!pending_.empty()) Update([](Json&) {});
}

void StateFile::Update(const Change& change) {
  std::vector<Change> changes;
  // Swapping empties pending_ at once, on the memory path as well, so no change is applied twice.
  changes.swap(pending_);
  changes.push_back(change);
  // Set before the write is tried; Record's once-a-second flush is timed from here.
  written_at_ = Now();
  const auto apply = [&](Json& state) {
    for (const Change& c : changes) c(state);
  };
  if (path_.empty() || failed_) {
    apply(memory_);
    return;
  }
  std::optional<Json> state;
  const platform::WriteResult written = platform::UpdateTextFile(
      path_, StateLockPath(path_), platform::IfMissing::Create, [&](platform::ReadStatus status, platform::TextFile& file) {
        state = Recover(status, file);
        apply(*state);
        // The whole state becomes one compact line; invalid UTF-8 is replaced instead of throwing.
        file.lines = {state->dump(-1, ' ', false, Json::error_handler_t::replace)};
        file.tail.clear();
        return true;
      });
  if (written.status == platform::WriteStatus::Written) return;
  // From here on the run keeps the state in memory, starting from what the
  // file holds, so that no cooldown is forgotten.
  failed_ = true;
  Error("cannot keep the state in " + path_ + " (" +
        (written.status == platform::WriteStatus::ReadOnly ? std::string("read only")
         : written.status == platform::WriteStatus::Locked ? std::string("locked by another program")
                                                           : written.reason) +
        "); the interval and the cooldowns hold for this run only");
  // `state` is empty only when the callback never ran; otherwise the changes are already applied
  // to it.
  if (!state) {
    state = FileState();
    apply(*state);
  }
  // From now on Read and Update use memory_ as the base.
  memory_ = *std::move(state);
}

double StateFile::Reserve(const std::string& plugin, double interval) {
  double wait = 0;
  Update([&](Json& state) {
    Json& entry = PluginState(state, plugin);
    const double now = Now();
    // With interval 10, last 100 and now 95, the slot is 110 and the wait 15. With last 200, 200 >
    // 105, so last becomes 85 and the slot is 95 with no wait.
    double last = entry.value("last_request", 0.0);
    // A slot taken by another run is kept; one further ahead than any run
    // takes was taken before the clock was set back.
    if (last > now + interval) last = now - interval;
    const double at = std::max(now, last + interval);
    wait = at - now;
    entry["last_request"] = at;
  });
  return wait;
}

void StateFile::Record(const std::string& plugin, const std::string& account_file, const EntryState& entry,
                       double time, long last_line) {
  pending_.push_back([=](Json& state) {
    Json& times = PluginState(state, plugin);
    // The time only ever moves forward here.
    if (times.value("last_request", 0.0) < time) times["last_request"] = time;
    if (entry.line <= 0) return;
    Json& entries = state["accounts"][account_file]["entries"];
    if (!entries.is_array()) entries = Json::array();
    Json kept = Json::array();
    for (const Json& e : entries)
      if (e["line"] != entry.line && e["line"].get<long>() <= last_line) kept.push_back(e);
    kept.push_back({{"line", entry.line},
                    {"key", entry.key},
                    {"result", entry.result},
                    {"message", entry.message},
                    {"time", entry.time},
                    {"refused", entry.refused}});
    // Keeps the list ordered by line.
    std::sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) { return a["line"] < b["line"]; });
    entries = std::move(kept);
  });
  // With written_at_ 100.0, a result at 100.4 waits in the queue, and one at 101.0 flushes both.
  if (entry.refused || Now() - written_at_ >= 1) Flush();
}

namespace {

EntryState EntryOf(const Json& e) {
  EntryState s;
  // The get calls rely on the types that CheckEntries enforced or that Record wrote.
  s.line = e["line"].get<long>();
  s.key = e["key"].get<std::string>();
  s.result = e["result"].get<std::string>();
  s.message = e["message"].get<std::string>();
  s.time = e["time"].get<double>();
  s.refused = e["refused"].get<bool>();
  return s;
}

}  // namespace

std::vector<EntryState> StateFile::EndRests(const std::string& account_file,
                                            const std::function<bool(const EntryState&)>& which) {
  std::vector<EntryState> dropped;
  Update([&](Json& state) {
    // Cleared so that the result holds only what the last application of this change dropped.
    dropped.clear();
    const auto file = state["accounts"].find(account_file);
    // An unknown account file drops nothing.
    if (file == state["accounts"].end()) return;
    Json kept = Json::array();
    for (const Json& e : (*file)["entries"]) {
      EntryState s = EntryOf(e);
      // Only refused entries that `which` picks are removed; all others stay in their order.
      if (s.refused && which(s)) dropped.push_back(std::move(s));
      else kept.push_back(e);
    }
    (*file)["entries"] = std::move(kept);
  });
  return dropped;
}

std::vector<EntryState> StateFile::Entries(const std::string& account_file) {
  std::vector<EntryState> out;
  // Read without the lock, with queued results included.
  const Json state = Read();
  const auto file = state["accounts"].find(account_file);
  if (file == state["accounts"].end()) return out;
  for (const Json& e : (*file)["entries"]) out.push_back(EntryOf(e));
  return out;
}

}  // namespace plghost

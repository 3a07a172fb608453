#include "state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "output.h"

namespace plghost {

namespace {

using Json = nlohmann::json;

// The file is one line of JSON (UpdateTextFile keeps lines).
Json Parse(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  Json state = Json::parse(text, nullptr, false);
  if (!state.is_object()) state = Json::object();
  if (!state["plugins"].is_object()) state["plugins"] = Json::object();
  if (!state["accounts"].is_object()) state["accounts"] = Json::object();
  return state;
}

double Number(const Json& value) { return value.is_number() ? value.get<double>() : 0; }

std::string Text(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// Makes each missing folder of the path, owner-only.
void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

// A state whose parts are not what they should be (edited by hand) is
// started afresh rather than trusted.
void Apply(const std::function<void(Json&)>& change, Json& state) {
  try {
    change(state);
  } catch (const Json::exception&) {
    state = Parse({});
    change(state);
  }
}

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string XdgFile(const char* variable, const char* home_folder, const char* name) {
  const char* folder = std::getenv(variable);
  if (folder && *folder == '/') return std::string(folder) + "/plghost/" + name;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/" + home_folder + "/plghost/" + name;
  return {};
}

std::string DefaultStatePath() { return XdgFile("XDG_STATE_HOME", ".local/state", "state.json"); }

const EntryState* StateOf(const std::vector<EntryState>& known, const AccountEntry& entry) {
  for (const EntryState& s : known)
    if (s.line == entry.line && s.label == entry.label) return &s;
  return nullptr;
}

StateFile::StateFile(std::string path, bool create_folder) : path_(std::move(path)), memory_(Parse({})) {
  if (!path_.empty() && create_folder) MakeFolders(path_);
}

StateFile::~StateFile() {
  try {
    Flush();
  } catch (...) {
  }
}

Json StateFile::Read() {
  Json state = memory_;
  if (!path_.empty() && !failed_) {
    platform::TextFile file;
    state = Parse(platform::ReadTextFile(path_, file) == platform::ReadStatus::Ok ? file.lines
                                                                                   : std::vector<std::string>());
  }
  for (const Change& change : pending_) Apply(change, state);
  return state;
}

void StateFile::Flush() {
  if (!pending_.empty()) Update([](Json&) {});
}

void StateFile::Update(const Change& change) {
  std::vector<Change> changes;
  changes.swap(pending_);
  changes.push_back(change);
  written_at_ = Now();
  const auto apply = [&](Json& state) {
    for (const Change& c : changes) Apply(c, state);
  };
  if (!path_.empty() && !failed_) {
    Json state;
    const platform::WriteResult written =
        platform::UpdateTextFile(path_, platform::IfMissing::Create, [&](platform::ReadStatus status, platform::TextFile& file) {
          state = Parse(status == platform::ReadStatus::Ok ? file.lines : std::vector<std::string>());
          apply(state);
          file.lines = {state.dump(-1, ' ', false, Json::error_handler_t::replace)};
          file.tail.clear();
          return true;
        });
    if (written.status == platform::WriteStatus::Written) {
      memory_ = std::move(state);
      return;
    }
    failed_ = true;
    Error("cannot keep the state in " + path_ + " (" +
          (written.reason.empty() ? std::string("read only or locked") : written.reason) +
          "); the interval and the cooldowns hold for this run only");
  }
  apply(memory_);
}

double StateFile::Reserve(const std::string& plugin, double interval) {
  double wait = 0;
  Update([&](Json& state) {
    Json& entry = state["plugins"][plugin];
    const double now = Now();
    // A clock set back never makes a wait longer than the interval.
    const double last = std::min(Number(entry["last_request"]), now);
    const double at = std::max(now, last + interval);
    wait = at - now;
    entry["last_request"] = at;
  });
  return wait;
}

void StateFile::Record(const std::string& plugin, const std::string& account_file, const EntryState& entry,
                       double time, long last_line) {
  pending_.push_back([=](Json& state) {
    Json& last = state["plugins"][plugin]["last_request"];
    if (Number(last) < time) last = time;
    if (entry.line <= 0) return;
    Json& entries = state["accounts"][account_file]["entries"];
    if (!entries.is_array()) entries = Json::array();
    Json kept = Json::array();
    for (const Json& e : entries)
      if (e.is_object() && Number(e["line"]) != entry.line && Number(e["line"]) <= last_line) kept.push_back(e);
    kept.push_back({{"line", entry.line},
                    {"label", entry.label},
                    {"result", entry.result},
                    {"message", entry.message},
                    {"time", entry.time},
                    {"refused", entry.refused}});
    std::sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) { return Number(a["line"]) < Number(b["line"]); });
    entries = kept;
  });
  if (entry.refused || Now() - written_at_ >= 1) Flush();
}

std::vector<EntryState> StateFile::Entries(const std::string& account_file) {
  std::vector<EntryState> out;
  const Json state = Read();
  const auto file = state["accounts"].find(account_file);
  if (file == state["accounts"].end() || !file->is_object()) return out;
  const Json entries = file->value("entries", Json());
  if (!entries.is_array()) return out;
  for (const Json& e : entries) {
    if (!e.is_object()) continue;
    EntryState s;
    s.line = static_cast<long>(Number(e.value("line", Json())));
    s.label = Text(e.value("label", Json()));
    s.result = Text(e.value("result", Json()));
    s.message = Text(e.value("message", Json()));
    s.time = Number(e.value("time", Json()));
    s.refused = e.value("refused", Json()).is_boolean() && e["refused"].get<bool>();
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace plghost

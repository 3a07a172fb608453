// The download service's queue: one row per link in an SQLite database
// (WAL), changed only in transactions, one per change of state, so that a
// crash at any moment leaves every link in the state it last reached.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace plghost {

enum class LinkState { Queued, Resolving, Downloading, Paused, Done, Failed };

// "queued", "resolving", "downloading", "paused", "done", "failed".
const char* StateText(LinkState state);
std::optional<LinkState> StateFromText(const std::string& text);

struct QueueRow {
  int64_t id = 0;
  std::string link;
  std::string folder;  // below the download root; "" the root
  std::string plugin;  // "" not known yet
  LinkState state = LinkState::Queued;
  std::string result;   // as --json has it; "" none yet
  std::string message;  // "" none
  std::string file;     // below the download root; "" none yet
  std::optional<int64_t> bytes;  // on disk
  std::optional<int64_t> total;  // expected
  int tries = 0;
  long account = 0;  // the entry's line; 0 none
  double added = 0;
  std::optional<double> finished;
};

struct QueuePage {
  std::vector<QueueRow> rows;
  std::optional<int64_t> next;  // the `after` of the next page; none: the last
};

// What a change asked by id came to.
enum class Change { Done, NotFound, WrongState };

// Safe to use from several threads.
class Queue {
 public:
  // Opens (or makes) the database, brings its schema to this version and
  // puts the links that a stopped service left resolving or downloading
  // back in the queue. Throws std::runtime_error with the reason: a file
  // that is no database, or one of a newer plghost.
  explicit Queue(const std::string& path);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // The schema version this plghost writes.
  static constexpr int kVersion = 1;

  struct Added {
    int64_t id = 0;
    bool fresh = false;  // false: the link had a row already, which stays as it is
  };
  // Adds the links in one transaction, in order, into `folder`.
  std::vector<Added> Add(const std::vector<std::string>& links, const std::string& folder, double now);

  std::optional<QueueRow> Get(int64_t id);
  std::optional<QueueRow> Find(const std::string& link);
  // Rows with ids above `after`, in id order, at most `limit` (1 to 1000);
  // only those in `state` when given.
  QueuePage List(std::optional<LinkState> state, int64_t after, int limit);
  std::map<LinkState, int64_t> Counts();
  // Whether a link other than `except` has (or had) that file.
  bool FileTaken(const std::string& file, int64_t except);
  // How many links a stopped service had left resolving or downloading,
  // queued again when the queue was opened.
  int64_t recovered() const { return recovered_; }

  // The first queued link, now resolving; none when nothing is queued.
  std::optional<QueueRow> Claim();
  // Writes the row's fields (not its link, folder or added time) when its
  // state in the database is still `from`: a link paused or removed by the
  // user meanwhile is left alone (false).
  bool Update(const QueueRow& row, LinkState from);

  // queued, resolving or downloading: paused.
  Change Pause(int64_t id);
  // paused: queued.
  Change Resume(int64_t id);
  // failed: queued afresh (result, message and tries cleared).
  Change Retry(int64_t id);
  // The row goes; its file is the caller's.
  Change Remove(int64_t id);

 private:
  void Execute(const char* sql);
  Change Move(int64_t id, const char* from_states, LinkState to, const char* extra_sets);

  // One connection for every thread: each change is a transaction of its
  // own, which no other thread's statements may fall into.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string path_;
  int64_t recovered_ = 0;
};

}  // namespace plghost

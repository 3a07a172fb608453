/*
 * Keeps the download queue in SQLite behind one connection. The constructor opens the file, runs
 * the schema steps up to Queue::kVersion inside a transaction and puts interrupted links back in
 * the queue. Each public method takes mutex_ first, and each that writes opens a Transaction.
 * Statement and Transaction throw std::runtime_error on any SQLite failure, so a thrown error
 * rolls the write back. Rows are read by RowOf in kColumns order, and states are stored as kStates
 * texts. Workers take links with Claim and report through Update, whose state guard lets a user's
 * Pause or Remove made in between win.
 */
#include "queue.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace plghost {

namespace {

// Indexed by LinkState's numeric value, so its order must match the enum and the schema's CHECK
// list; StateText and StateFromText both depend on it.
constexpr const char* kStates[] = {"queued", "resolving", "downloading", "paused", "done", "failed"};

// The schema, one step per version: step i brings version i to i + 1.
constexpr const char* kMigrations[] = {
    "CREATE TABLE links("
    " id INTEGER PRIMARY KEY,"
    " link TEXT NOT NULL UNIQUE,"
    " folder TEXT NOT NULL DEFAULT '',"
    " plugin TEXT NOT NULL DEFAULT '',"
    " state TEXT NOT NULL CHECK(state IN ('queued','resolving','downloading','paused','done','failed')),"
    " result TEXT NOT NULL DEFAULT '',"
    " message TEXT NOT NULL DEFAULT '',"
    " file TEXT NOT NULL DEFAULT '',"
    " bytes INTEGER,"
    " total INTEGER,"
    " tries INTEGER NOT NULL DEFAULT 0,"
    " account INTEGER NOT NULL DEFAULT 0,"
    " added REAL NOT NULL,"
    " finished REAL);"
    "CREATE INDEX links_by_state ON links(state, id);"
    "CREATE INDEX links_by_file ON links(file) WHERE file <> '';",
};
// A schema step added without raising kVersion, or the reverse, stops the build.
static_assert(std::size(kMigrations) == Queue::kVersion);

// RowOf reads by position, so this order and RowOf's column indexes must change together.
constexpr const char* kColumns =
    "id, link, folder, plugin, state, result, message, file, bytes, total, tries, account, added, finished";

// One prepared statement, finalized with its scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A failed prepare throws with the connection's current error message.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& Bind(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value));
    return *this;
  }
  Statement& Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as
    // std::string(StateText(...)) may be bound.
    Check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
  }
  template <typename T>
  Statement& Bind(int index, const std::optional<T>& value) {
    // An empty optional binds SQL NULL, which is how bytes, total and finished stay unknown.
    if (value) return Bind(index, *value);
    Check(sqlite3_bind_null(stmt_, index));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    // Any other code, such as SQLITE_BUSY after the busy timeout runs out, throws.
    if (code != SQLITE_DONE) Fail();
    return false;
  }
  // Ready to run again with new values.
  void Reset() {
    sqlite3_reset(stmt_);
    // Bindings are cleared as well, so a parameter left unbound on the next run is NULL rather
    // than the previous value.
    sqlite3_clear_bindings(stmt_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  bool Null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  void Check(int code) {
    if (code != SQLITE_OK) Fail();
  }
  [[noreturn]] void Fail() { throw std::runtime_error(std::string("queue database: ") + sqlite3_errmsg(db_)); }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A transaction: committed by Commit, rolled back when left otherwise.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at the start, so a competing writer waits there (up to
  // the busy timeout) instead of failing partway through.
  explicit Transaction(sqlite3* db) : db_(db) { Run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Reached when an exception or early return leaves the scope; the ROLLBACK result is ignored
    // because a destructor must not throw.
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Run("COMMIT");
    // open_ is cleared only after COMMIT succeeds, so a failed COMMIT still gets rolled back by
    // the destructor.
    open_ = false;
  }

 private:
  void Run(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "error";
      sqlite3_free(error);
      throw std::runtime_error("queue database: " + why);
    }
  }

  sqlite3* db_;
  bool open_ = true;
};

QueueRow RowOf(const Statement& s) {
  QueueRow row;
  row.id = s.Int(0);
  row.link = s.Text(1);
  row.folder = s.Text(2);
  row.plugin = s.Text(3);
  // An unknown state text reads as Failed instead of throwing.
  row.state = StateFromText(s.Text(4)).value_or(LinkState::Failed);
  row.result = s.Text(5);
  row.message = s.Text(6);
  row.file = s.Text(7);
  if (!s.Null(8)) row.bytes = s.Int(8);
  if (!s.Null(9)) row.total = s.Int(9);
  row.tries = static_cast<int>(s.Int(10));
  row.account = static_cast<long>(s.Int(11));
  row.added = s.Real(12);
  if (!s.Null(13)) row.finished = s.Real(13);
  return row;
}

}  // namespace

// The enum's numeric value indexes kStates directly.
const char* StateText(LinkState state) { return kStates[static_cast<int>(state)]; }

std::optional<LinkState> StateFromText(const std::string& text) {
  for (size_t i = 0; i < std::size(kStates); ++i)
    if (text == kStates[i]) return static_cast<LinkState>(i);
  return std::nullopt;
}

Queue::Queue(const std::string& path) : path_(path) {
  // Never through a symbolic link, never a FIFO that would hang the open.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here; with no
  // handle at all, the cause is taken to be memory.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open the queue " + path + ": " + why);
  }
  try {
    // Other connections' writes are waited for up to 5000 ms before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    // WAL: readers never wait for the writer. NORMAL: a committed change
    // survives the service's crash (kill -9 included); a power cut may
    // take the last changes, which the next start does again (a link
    // resolved or fetched once more, its partial file resumed).
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=NORMAL");
    Execute("PRAGMA foreign_keys=ON");
    // Version check, schema steps and requeue share one transaction, so a crash part-way through
    // leaves the old version and rows as they were.
    Transaction transaction(db_);
    Statement version_query(db_, "PRAGMA user_version");
    version_query.Step();
    const int64_t version = version_query.Int(0);
    if (version > kVersion)
      throw std::runtime_error("the queue " + path + " is of a newer plghost (schema " + std::to_string(version) +
                               ", this one knows up to " + std::to_string(kVersion) + ")");
    // A new file has user_version 0, so it runs kMigrations[0] and ends at version 1; a file at
    // version 1 runs no step.
    for (int64_t step = version; step < kVersion; ++step) Execute(kMigrations[step]);
    Execute(("PRAGMA user_version=" + std::to_string(kVersion)).c_str());
    // A service that stopped left these mid-way: their partial files resume.
    Statement requeue(db_, "UPDATE links SET state='queued' WHERE state IN ('resolving','downloading')");
    requeue.Step();
    // Counts the rows changed by the requeue UPDATE just run.
    recovered_ = sqlite3_changes(db_);
    transaction.Commit();
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

Queue::~Queue() { sqlite3_close(db_); }

void Queue::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // Prefers sqlite3_exec's own error text and falls back to the connection's message.
    const std::string why = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error("queue database " + path_ + ": " + why);
  }
}

// Example on an empty queue: links "a", "b", "a" give ids 1 and 2 as fresh, then id 1 again as not
// fresh. The third insert conflicts with the first row of the same transaction and returns no row.
std::vector<Queue::Added> Queue::Add(const std::vector<std::string>& links, const std::string& folder, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Added> added;
  added.reserve(links.size());
  Transaction transaction(db_);
  Statement insert(db_, "INSERT INTO links(link, folder, state, added) VALUES(?1, ?2, 'queued', ?3) "
                        "ON CONFLICT(link) DO NOTHING RETURNING id");
  Statement existing(db_, "SELECT id FROM links WHERE link=?1");
  for (const std::string& link : links) {
    Added a;
    insert.Bind(1, link).Bind(2, folder).Bind(3, now);
    if (insert.Step()) {
      a.id = insert.Int(0);
      a.fresh = true;
      // Steps the RETURNING statement to its end before it is reset.
      while (insert.Step()) {
      }
    } else {
      existing.Bind(1, link);
      // If the lookup finds nothing, the id stays 0.
      if (existing.Step()) a.id = existing.Int(0);
      existing.Reset();
    }
    insert.Reset();
    added.push_back(a);
  }
  transaction.Commit();
  return added;
}

std::optional<QueueRow> Queue::Get(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kColumns + " FROM links WHERE id=?1").c_str());
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return RowOf(s);
}

std::optional<QueueRow> Queue::Find(const std::string& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kColumns + " FROM links WHERE link=?1").c_str());
  s.Bind(1, link);
  if (!s.Step()) return std::nullopt;
  return RowOf(s);
}

QueuePage Queue::List(std::optional<LinkState> state, int64_t after, int limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clamped: a limit of 0 becomes 1, and 5000 becomes 1000.
  limit = std::clamp(limit, 1, 1000);
  std::string sql = std::string("SELECT ") + kColumns + " FROM links WHERE id>?1";
  if (state) sql += " AND state=?3";
  sql += " ORDER BY id LIMIT ?2";
  Statement s(db_, sql.c_str());
  // One row more than the limit is fetched to learn whether another page follows. Example: limit 2
  // over ids 3, 5 and 8 returns 3 and 5 with next 5, and the call with after=5 starts at 8.
  s.Bind(1, after).Bind(2, static_cast<int64_t>(limit) + 1);
  if (state) s.Bind(3, std::string(StateText(*state)));
  QueuePage page;
  while (s.Step()) {
    if (page.rows.size() == static_cast<size_t>(limit)) {
      page.next = page.rows.back().id;
      break;
    }
    page.rows.push_back(RowOf(s));
  }
  return page;
}

bool Queue::FileTaken(const std::string& file, int64_t except) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One match answers the question; `except` keeps the asking link's own row out.
  Statement s(db_, "SELECT 1 FROM links WHERE file=?1 AND id<>?2 LIMIT 1");
  s.Bind(1, file).Bind(2, except);
  return s.Step();
}

std::map<LinkState, int64_t> Queue::Counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<LinkState, int64_t> counts;
  // Every state starts at 0 so states with no rows still appear in the map.
  for (size_t i = 0; i < std::size(kStates); ++i) counts[static_cast<LinkState>(i)] = 0;
  Statement s(db_, "SELECT state, count(*) FROM links GROUP BY state");
  while (s.Step())
    if (const std::optional<LinkState> state = StateFromText(s.Text(0))) counts[*state] = s.Int(1);
  return counts;
}

std::optional<QueueRow> Queue::Claim() {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction transaction(db_);
  // The subquery picks the queued row with the lowest id, and RETURNING hands back that row as it
  // is after the UPDATE, already resolving. Doing this in one statement under the mutex and a
  // write transaction means two Claim calls never get the same row.
  Statement s(db_, (std::string("UPDATE links SET state='resolving' WHERE id=(SELECT id FROM links WHERE "
                                "state='queued' ORDER BY id LIMIT 1) RETURNING ") +
                    kColumns)
                       .c_str());
  std::optional<QueueRow> row;
  if (s.Step()) {
    row = RowOf(s);
    while (s.Step()) {
    }
  }
  transaction.Commit();
  return row;
}

bool Queue::Update(const QueueRow& row, LinkState from) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction transaction(db_);
  Statement s(db_,
              "UPDATE links SET plugin=?2, state=?3, result=?4, message=?5, file=?6, bytes=?7, total=?8, tries=?9, "
              "account=?10, finished=?11 WHERE id=?1 AND state=?12");
  s.Bind(1, row.id)
      .Bind(2, row.plugin)
      .Bind(3, std::string(StateText(row.state)))
      .Bind(4, row.result)
      .Bind(5, row.message)
      .Bind(6, row.file)
      .Bind(7, row.bytes)
      .Bind(8, row.total)
      .Bind(9, static_cast<int64_t>(row.tries))
      .Bind(10, static_cast<int64_t>(row.account))
      .Bind(11, row.finished)
      .Bind(12, std::string(StateText(from)));
  s.Step();
  // Counts the rows changed by this UPDATE: 1 when the guard held, 0 otherwise.
  const bool changed = sqlite3_changes(db_) > 0;
  transaction.Commit();
  return changed;
}

Change Queue::Move(int64_t id, const char* from_states, LinkState to, const char* extra_sets) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction transaction(db_);
  // from_states and extra_sets are pasted into the SQL text as they are; every caller in this file
  // passes a literal.
  Statement s(db_, (std::string("UPDATE links SET state=?2") + extra_sets + " WHERE id=?1 AND state IN (" +
                    from_states + ")")
                       .c_str());
  s.Bind(1, id).Bind(2, std::string(StateText(to)));
  s.Step();
  Change change = Change::Done;
  // No row changed: a second query in the same transaction tells a missing id (NotFound) from a
  // row in another state (WrongState).
  if (sqlite3_changes(db_) == 0) {
    Statement exists(db_, "SELECT 1 FROM links WHERE id=?1");
    exists.Bind(1, id);
    change = exists.Step() ? Change::WrongState : Change::NotFound;
  }
  transaction.Commit();
  return change;
}

// Pausing a resolving or downloading link makes the worker's later Update with that state as
// `from` return false.
Change Queue::Pause(int64_t id) { return Move(id, "'queued','resolving','downloading'", LinkState::Paused, ""); }

Change Queue::Resume(int64_t id) { return Move(id, "'paused'", LinkState::Queued, ""); }

Change Queue::Retry(int64_t id) {
  // Plugin, file, bytes, total and account are left as they were.
  return Move(id, "'failed'", LinkState::Queued, ", result='', message='', tries=0, finished=NULL");
}

Change Queue::Remove(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction transaction(db_);
  Statement s(db_, "DELETE FROM links WHERE id=?1");
  s.Bind(1, id);
  s.Step();
  // No state check: a link being resolved or downloaded can be removed, and its worker's later
  // Update then returns false.
  const Change change = sqlite3_changes(db_) > 0 ? Change::Done : Change::NotFound;
  transaction.Commit();
  return change;
}

}  // namespace plghost

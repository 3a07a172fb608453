// The service's queue database: rows, pages, changes of state, and what a
// stopped service leaves behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "queue.h"
#include "temp_dir.h"

namespace {

using plghost::Change;
using plghost::LinkState;
using plghost::Queue;
using plghost::QueueRow;

class QueueTest : public ::testing::Test {
 public:
  std::string Path() const { return dir_.File("queue.db"); }
  // Runs SQL on the file behind the queue's back.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    // No callback is passed, so any rows a statement yields are dropped; a failed ASSERT here
    // returns from this helper only, and the calling test goes on.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Public so that the RefusedFiles cases, which get only a QueueTest&, can make files beside the
  // queue file.
  common::TempDir dir_;
};

// Add answers one entry per link, in the order given. The repeat of a/1 in the first call gets row
// 1's id with fresh false. The second call reuses row 2 without moving it to the new folder.
TEST_F(QueueTest, AddingTheSameLinkAgainAnswersItsRow) {
  Queue queue(Path());
  const auto first = queue.Add({"http://a/1", "http://a/2", "http://a/1"}, "", 100);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].id, 1);
  EXPECT_TRUE(first[0].fresh);
  EXPECT_EQ(first[1].id, 2);
  EXPECT_TRUE(first[1].fresh);
  EXPECT_EQ(first[2].id, 1);
  EXPECT_FALSE(first[2].fresh);
  const auto again = queue.Add({"http://a/2", "http://a/3"}, "sub", 200);
  EXPECT_EQ(again[0].id, 2);
  EXPECT_FALSE(again[0].fresh);
  EXPECT_EQ(again[1].id, 3);
  EXPECT_TRUE(again[1].fresh);
  // bytes and finished stay empty until a worker sets them; an id never handed out gives an empty
  // optional.
  const std::optional<QueueRow> row = queue.Get(3);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->link, "http://a/3");
  EXPECT_EQ(row->folder, "sub");
  EXPECT_EQ(row->state, LinkState::Queued);
  EXPECT_EQ(row->added, 200);
  EXPECT_FALSE(row->bytes);
  EXPECT_FALSE(row->finished);
  EXPECT_EQ(queue.Get(2)->folder, "");  // the second add did not move it
  EXPECT_FALSE(queue.Get(4));
}

TEST_F(QueueTest, TextsAreKeptByteForByte) {
  Queue queue(Path());
  // Markup and bytes that are not valid UTF-8 must come back from the database exactly as they
  // went in.
  const std::string link = std::string("http://a/<script>alert(1)</script>\x1b[2J\x01'\"", 34) + "\xff\xfe";
  const int64_t id = queue.Add({link}, "", 1)[0].id;
  QueueRow row = *queue.Claim();
  row.state = LinkState::Failed;
  // The length is given because the text holds a NUL: four letters, CR, LF, NUL and three letters
  // make 10 bytes. The const char* constructor alone would stop at 6.
  row.message = std::string("line\r\n\0end", 10);
  // Claim left the row in Resolving, so that is the state Update must find before it writes; true
  // means the write took place.
  ASSERT_TRUE(queue.Update(row, LinkState::Resolving));
  EXPECT_EQ(queue.Get(id)->link, link);
  EXPECT_EQ(queue.Get(id)->message, std::string("line\r\n\0end", 10));
  EXPECT_EQ(queue.Find(link)->id, id);
}

// Rows 1 to 7 are made and 2, 5 and 6 paused, so the cases below can page both over all rows and
// over one state.
TEST_F(QueueTest, PagesInIdOrder) {
  Queue queue(Path());
  std::vector<std::string> links;
  for (int i = 0; i < 7; ++i) links.push_back("http://a/" + std::to_string(i));
  queue.Add(links, "", 1);
  ASSERT_EQ(queue.Pause(2), Change::Done);
  ASSERT_EQ(queue.Pause(5), Change::Done);
  ASSERT_EQ(queue.Pause(6), Change::Done);
  struct Case {
    const char* name;
    std::optional<LinkState> state;
    int64_t after;
    int limit;
    std::vector<int64_t> ids;
    std::optional<int64_t> next;
  };
  // List answers the rows with an id above after, in id order, at most limit of them. next is the
  // last id shown only if a further row exists. So after 4 with limit 3 gives 5, 6, 7 and no next,
  // and a limit of 0 acts as 1.
  const Case cases[] = {
      {"FirstPage", std::nullopt, 0, 3, {1, 2, 3}, 3},
      {"MiddlePage", std::nullopt, 3, 3, {4, 5, 6}, 6},
      {"LastPageExactlyFull", std::nullopt, 4, 3, {5, 6, 7}, std::nullopt},
      {"PastTheEnd", std::nullopt, 7, 3, {}, std::nullopt},
      {"OneState", LinkState::Paused, 0, 2, {2, 5}, 5},
      {"OneStateLastPage", LinkState::Paused, 5, 2, {6}, std::nullopt},
      {"NoneInThatState", LinkState::Done, 0, 10, {}, std::nullopt},
      {"LimitRaisedToOne", std::nullopt, 0, 0, {1}, 1},
  };
  for (const Case& c : cases) {
    const plghost::QueuePage page = queue.List(c.state, c.after, c.limit);
    std::vector<int64_t> ids;
    for (const QueueRow& r : page.rows) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(page.next, c.next) << c.name;
  }
  // counts.at would throw for a missing state, so Done being 0 shows that a state with no rows
  // still gets an entry.
  const auto counts = queue.Counts();
  EXPECT_EQ(counts.at(LinkState::Queued), 4);
  EXPECT_EQ(counts.at(LinkState::Paused), 3);
  EXPECT_EQ(counts.at(LinkState::Done), 0);
}

// Every change asked by id, from every state.
TEST_F(QueueTest, ChangesOfStateByTheUser) {
  enum class Op { Pause, Resume, Retry, Remove };
  struct Case {
    LinkState from;
    Op op;
    Change change;
    std::optional<LinkState> to;  // none: the row is gone
  };
  // Pause works from Queued, Resolving and Downloading, Resume only from Paused, Retry only from
  // Failed, and Remove from any of those shown; a refused change leaves the row as it was.
  const Case cases[] = {
      {LinkState::Queued, Op::Pause, Change::Done, LinkState::Paused},
      {LinkState::Resolving, Op::Pause, Change::Done, LinkState::Paused},
      {LinkState::Downloading, Op::Pause, Change::Done, LinkState::Paused},
      {LinkState::Paused, Op::Pause, Change::WrongState, LinkState::Paused},
      {LinkState::Done, Op::Pause, Change::WrongState, LinkState::Done},
      {LinkState::Failed, Op::Pause, Change::WrongState, LinkState::Failed},
      {LinkState::Paused, Op::Resume, Change::Done, LinkState::Queued},
      {LinkState::Queued, Op::Resume, Change::WrongState, LinkState::Queued},
      {LinkState::Downloading, Op::Resume, Change::WrongState, LinkState::Downloading},
      {LinkState::Failed, Op::Retry, Change::Done, LinkState::Queued},
      {LinkState::Done, Op::Retry, Change::WrongState, LinkState::Done},
      {LinkState::Queued, Op::Retry, Change::WrongState, LinkState::Queued},
      {LinkState::Downloading, Op::Remove, Change::Done, std::nullopt},
      {LinkState::Done, Op::Remove, Change::Done, std::nullopt},
  };
  Queue queue(Path());
  int n = 0;
  for (const Case& c : cases) {
    const std::string why = std::string(plghost::StateText(c.from)) + " op " + std::to_string(static_cast<int>(c.op));
    const int64_t id = queue.Add({"http://a/" + std::to_string(++n)}, "", 1)[0].id;
    // The state is forced in SQL, written as StateText spells it, rather than driven through Claim
    // and Update for each case. result, message and tries are filled so the checks below can see
    // which changes clear them.
    Sql("UPDATE links SET state='" + std::string(plghost::StateText(c.from)) +
        "', result='transfer failed', message='gone away', tries=3 WHERE id=" + std::to_string(id));
    const Change change = c.op == Op::Pause    ? queue.Pause(id)
                          : c.op == Op::Resume ? queue.Resume(id)
                          : c.op == Op::Retry  ? queue.Retry(id)
                                               : queue.Remove(id);
    EXPECT_EQ(change, c.change) << why;
    const std::optional<QueueRow> after = queue.Get(id);
    ASSERT_EQ(after.has_value(), c.to.has_value()) << why;
    if (!after) continue;
    EXPECT_EQ(after->state, *c.to) << why;
    // Only a Retry that succeeds clears result and resets tries to 0; every other outcome keeps
    // the 'transfer failed' and 3 written above.
    const bool retried = c.op == Op::Retry && c.change == Change::Done;
    EXPECT_EQ(after->result, retried ? "" : "transfer failed") << why;
    EXPECT_EQ(after->tries, retried ? 0 : 3) << why;
  }
  EXPECT_EQ(queue.Pause(999), Change::NotFound);
  EXPECT_EQ(queue.Remove(999), Change::NotFound);
}

// Row 1 is paused, so Claim takes row 2, the lowest-id Queued row, and has already marked it
// Resolving in the file when it returns.
TEST_F(QueueTest, ClaimTakesTheFirstQueuedAndUpdateNeedsTheStateItSaw) {
  Queue queue(Path());
  queue.Add({"http://a/1", "http://a/2", "http://a/3"}, "", 1);
  ASSERT_EQ(queue.Pause(1), Change::Done);
  QueueRow row = *queue.Claim();
  EXPECT_EQ(row.id, 2);
  EXPECT_EQ(row.state, LinkState::Resolving);
  EXPECT_EQ(queue.Get(2)->state, LinkState::Resolving);
  // The user pauses it while it resolves: the worker's next write is refused.
  ASSERT_EQ(queue.Pause(2), Change::Done);
  row.state = LinkState::Downloading;
  row.plugin = "DravikP";
  // Update fails because the row is now Paused, not the Resolving it expects; neither the new
  // state nor the plugin is written.
  EXPECT_FALSE(queue.Update(row, LinkState::Resolving));
  EXPECT_EQ(queue.Get(2)->state, LinkState::Paused);
  EXPECT_EQ(queue.Get(2)->plugin, "");
  EXPECT_EQ(queue.Claim()->id, 3);
  EXPECT_FALSE(queue.Claim());
}

// The inner scope closes the first Queue before the second opens the same file, as a stopped
// service would leave it.
TEST_F(QueueTest, ReopenedQueueRequeuesWhatWasUnderWay) {
  {
    Queue queue(Path());
    queue.Add({"http://a/1", "http://a/2", "http://a/3", "http://a/4"}, "", 1);
    QueueRow resolving = *queue.Claim();
    QueueRow downloading = *queue.Claim();
    downloading.state = LinkState::Downloading;
    downloading.bytes = 4096;
    ASSERT_TRUE(queue.Update(downloading, LinkState::Resolving));
    QueueRow done = *queue.Claim();
    done.state = LinkState::Done;
    done.finished = 5.5;
    ASSERT_TRUE(queue.Update(done, LinkState::Resolving));
    EXPECT_EQ(resolving.id, 1);
    EXPECT_EQ(queue.recovered(), 0);
  }
  Queue queue(Path());
  // On opening, the Resolving row 1 and the Downloading row 2 go back to Queued and are counted,
  // so recovered is 2. Done row 3 and Queued row 4 are untouched, and the first open of a new file
  // recovered nothing.
  EXPECT_EQ(queue.recovered(), 2);
  EXPECT_EQ(queue.Get(1)->state, LinkState::Queued);
  EXPECT_EQ(queue.Get(2)->state, LinkState::Queued);
  EXPECT_EQ(queue.Get(2)->bytes, 4096);  // its partial file is resumed
  EXPECT_EQ(queue.Get(3)->state, LinkState::Done);
  EXPECT_EQ(queue.Get(4)->state, LinkState::Queued);
}

// Each case builds one bad file at the queue's path; the constructor must throw a runtime_error
// whose text holds the expected part.
TEST_F(QueueTest, RefusedFiles) {
  struct Case {
    const char* name;
    std::function<void(QueueTest&)> make;
    std::string message_part;
  };
  const Case cases[] = {
      {"NewerSchema", [](QueueTest& t) { t.Sql("PRAGMA user_version=99"); }, "is of a newer plghost (schema 99"},
      {"NotADatabase", [](QueueTest& t) { common::WriteFile(t.Path(), std::string(4096, 'x')); },
       "file is not a database"},
      {"SymbolicLink",
       [](QueueTest& t) {
         common::WriteFile(t.dir_.File("elsewhere"), "");
         // The link points at an empty file, so the check after the loop can tell whether anything
         // was written through it.
         ASSERT_EQ(symlink(t.dir_.File("elsewhere").c_str(), t.Path().c_str()), 0);
       },
       "cannot open the queue"},
  };
  for (const Case& c : cases) {
    // Leftovers of the previous case are removed first; on the first pass these files do not exist
    // yet and the failing unlink is ignored.
    unlink(Path().c_str());
    unlink(dir_.File("elsewhere").c_str());
    c.make(*this);
    try {
      Queue queue(Path());
      ADD_FAILURE() << c.name << ": opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // The symbolic-link case runs last, so its target is still there to read and must still be
  // empty.
  EXPECT_EQ(common::ReadFile(dir_.File("elsewhere")), "");
}

// Opening and closing a Queue must leave the schema version in user_version and the file in WAL
// journal mode.
TEST_F(QueueTest, SchemaVersionIsWritten) {
  { Queue queue(Path()); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), Queue::kVersion);
  sqlite3_finalize(s);
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace

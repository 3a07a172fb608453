// plghost serve against the stand-ins: links added through the API end as
// files, byte for byte; the queue's changes come as events; refusals change
// nothing; and a service killed at any moment, started again, ends every
// link exactly once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "account_facts.h"
#include "content.h"
#include "harness.h"
#include "profile.h"

namespace {

using e2e::ReadFile;
using e2e::TempDir;
using e2e::WriteFile;
using nlohmann::json;

struct Service {
  std::string plugin;
  std::string host;
  std::string page;
};

// One entry for each profile, in AllProfiles order; the tests rely on this order to match settled
// rows to services and take the first one as their sample.
std::vector<Service> Services() {
  std::vector<Service> all;
  for (const fake::Profile* p : fake::AllProfiles()) all.push_back({p->name, p->host, p->standin.page});
  return all;
}

// The stand-ins, a plug-in folder with an account each service takes, and a
// service's own files: its download root, queue, token and state.
class Serve : public ::testing::Test {
 protected:
  // Writes each profile's good account, ending in CRLF, into that plug-in's account file, and
  // makes the download root with mode 0700 before any service starts.
  Serve() {
    for (const fake::Profile* p : fake::AllProfiles())
      WriteFile(plugins_.File(account_facts::AccountFileName(p->name)), std::string(p->standin.good) + "\r\n");
    mkdir(Root().c_str(), 0700);
  }
  // Kills a service still left running when a test ends early on a failed assertion.
  ~Serve() override { Stop(); }

  std::string Root() const { return files_.File("root"); }
  std::string Link(const Service& s, const std::string& id) const { return standins_.Link(s.host, s.page + id); }

  // Starts the service and waits until it answers.
  void Start(const std::vector<std::string>& extra = {}) {
    // Options before "serve" apply to the whole program and those after it to the serve command;
    // `extra` is appended last, so rate and job limits reach serve.
    std::vector<std::string> args = {"--plugins", plugins_.folder(), "--no-wait", "--state", files_.File("state.json"),
                                     "--interval", "0"};
    args.insert(args.end(), standins_.ResolveArgs().begin(), standins_.ResolveArgs().end());
    args.insert(args.end(), {"serve", "--listen", "127.0.0.1:" + std::to_string(port_), "-P", Root(), "--queue",
                             files_.File("queue.db"), "--token-file", files_.File("token")});
    args.insert(args.end(), extra.begin(), extra.end());
    service_ = std::make_unique<e2e::Background>(args);
    // Polls /api/status up to 500 times, 20 ms apart, about 10 s in all; the first 200 means the
    // token file exists, so it is read here.
    for (int i = 0; i < 500; ++i) {
      if (const httplib::Result r = Client().Get("/api/status", Auth()); r && r->status == 200) {
        token_ = ReadFile(files_.File("token"));
        token_.pop_back();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the service did not answer: " << service_->Finish().err;
  }
  // Finish collects the exit status and stderr; the reset makes a later Stop, such as the
  // destructor's, return an empty Result.
  e2e::Result Stop(int signal = SIGTERM) {
    if (!service_) return {};
    kill(service_->pid(), signal);
    e2e::Result r = service_->Finish();
    service_.reset();
    return r;
  }

  // A new client per call, on the fixed port_, so requests keep reaching a service that has been
  // killed and started again.
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(30));
    return client;
  }
  // Reads the token file on every call, because a restarted service may write it again; only a
  // trailing newline is dropped.
  httplib::Headers Auth() const {
    std::string token = ReadFile(files_.File("token"));
    if (!token.empty() && token.back() == '\n') token.pop_back();
    return {{"Authorization", "Bearer " + token}};
  }
  // Gives null JSON when nothing answers, and a discarded value when the body is not JSON, since
  // parse is called without exceptions.
  json Get(const std::string& path) {
    const httplib::Result r = Client().Get(path.c_str(), Auth());
    if (!r) return json();
    return json::parse(r->body, nullptr, false);
  }
  // A status of 0 means the request got no response at all.
  std::pair<int, json> Post(const std::string& path, const json& body) {
    const httplib::Result r = Client().Post(path.c_str(), Auth(), body.dump(), "application/json");
    if (!r) return {0, json()};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  // Waits until every link is done or failed (at most `seconds`).
  json Settled(int seconds = 120) {
    json links;
    for (int i = 0; i < seconds * 10; ++i) {
      links = Get("/api/links?limit=1000")["links"];
      bool settled = links.is_array();
      for (const json& l : links) settled = settled && (l["state"] == "done" || l["state"] == "failed");
      if (settled) return links;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "not settled: " << links.dump();
    return links;
  }

  e2e::StandIns standins_;
  e2e::PluginFolder plugins_;
  TempDir files_;
  // One port for the whole test, reused by every Start, so restarts listen where the clients
  // already point.
  int port_ = e2e::ClosedPort();
  std::string token_;
  std::unique_ptr<e2e::Background> service_;
};

TEST_F(Serve, OneLinkPerServiceEndsAsItsFile) {
  Start();
  std::vector<std::string> links;
  for (const Service& s : Services()) {
    // Each link goes into a folder named after its plug-in, so each service's file lands apart
    // from the others.
    const auto [status, added] = Post("/api/links", {{"links", {Link(s, "small")}}, {"folder", s.plugin}});
    ASSERT_EQ(status, 201) << added.dump();
    ASSERT_EQ(added["added"].size(), 1u) << added.dump();
    links.push_back(Link(s, "small"));
  }
  const json settled = Settled();
  const std::vector<Service> services = Services();
  // The list is expected in the order the links were added, which is also the order of Services().
  ASSERT_EQ(settled.size(), services.size());
  const std::string bytes = standins::FileBytes(standins::kSmallFile.size, standins::kSmallFile.seed);
  for (size_t i = 0; i < settled.size(); ++i) {
    const json& l = settled[i];
    const Service& s = services[i];
    EXPECT_EQ(l["link"], links[i]);
    EXPECT_EQ(l["state"], "done") << l.dump();
    EXPECT_EQ(l["result"], "direct") << l.dump();
    EXPECT_EQ(l["plugin"], s.plugin);
    EXPECT_EQ(l["file"], s.plugin + "/small.bin");
    EXPECT_EQ(l["bytes"], standins::kSmallFile.size);
    // Each plug-in folder holds a single account, so every download must have used account 1.
    EXPECT_EQ(l["account"], 1);
    EXPECT_TRUE(ReadFile(Root() + "/" + s.plugin + "/small.bin") == bytes) << s.plugin;
    // ReadFile answers "<missing>" for an absent file: no partial file may remain next to the
    // finished one.
    EXPECT_EQ(ReadFile(Root() + "/" + s.plugin + "/small.bin.part"), "<missing>");
  }
  const e2e::Result stopped = Stop();
  // SIGTERM must lead to a clean exit with status 0.
  EXPECT_EQ(stopped.status, 0) << stopped.err;
}

TEST_F(Serve, AddsRefusedAndRepeated) {
  Start();
  mkdir(files_.File("outside").c_str(), 0700);
  // "elsewhere" is a symbolic link inside the root that points outside it, for the case that names
  // elsewhere/x as its folder.
  ASSERT_EQ(symlink(files_.File("outside").c_str(), (Root() + "/elsewhere").c_str()), 0);
  const Service dravik = Services()[0];
  struct Case {
    const char* name;
    json body;
    int status;
    json answer;  // exact
  };
  const std::string link = Link(dravik, "small");
  // Answers are compared whole. In a mixed batch the good link is still added while the others are
  // rejected with reasons, and sending the same link again returns its existing id 1 instead of
  // making a new row.
  const Case cases[] = {
      {"NotALinkAndNoPlugin",
       {{"links", {"not a link at all", "http://nobody.example/file/1", link}}},
       201,
       {{"added", {{{"id", 1}, {"link", link}}}},
        {"rejected",
         {{{"link", "not a link at all"}, {"reason", "not a link (Bad hostname)"}},
          {{"link", "http://nobody.example/file/1"}, {"reason", "no plug-in serves this link"}}}}}},
      {"TheSameLinkAgain", {{"links", {link}}}, 201, {{"added", {{{"id", 1}, {"link", link}}}}, {"rejected", json::array()}}},
      {"FolderUpwards", {{"links", {link}}, {"folder", "a/../.."}}, 400,
       {{"error", "folder: a folder below the download root, without \"..\", \".\" or \"//\""}}},
      {"AbsoluteFolder", {{"links", {link}}, {"folder", "/tmp"}}, 400,
       {{"error", "folder: a folder below the download root, not an absolute path"}}},
      {"LinkInsideTheRoot", {{"links", {Link(dravik, "demo")}}, {"folder", "elsewhere/x"}}, 400,
       {{"error", "folder: elsewhere is not a folder (a symbolic link or a file)"}}},
  };
  for (const Case& c : cases) {
    const auto [status, answer] = Post("/api/links", c.body);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name << ": " << answer.dump();
  }
  // After all the cases only the first link exists and has finished; the refused folders created
  // no row.
  Settled();
  EXPECT_EQ(Get("/api/status")["counts"]["done"], 1);
  EXPECT_EQ(Get("/api/links")["links"].size(), 1u);
  struct stat info {};
  // The refused folder must not have been created through the symbolic link.
  EXPECT_NE(stat(files_.File("outside/x").c_str(), &info), 0);
}

// Each refusal over the network, with nothing changed by it.
TEST_F(Serve, RefusedRequests) {
  Start();
  // Drops the seven characters of "Bearer " to keep the raw token, for the case that puts it in
  // the query string instead.
  const std::string token = Auth().begin()->second.substr(7);
  const std::string body = json({{"links", {Link(Services()[0], "small")}}}).dump();
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    const char* type;
    int status;
  };
  const httplib::Headers auth = Auth();
  // Adds the real token to a case's headers, so the host and origin cases are refused for that
  // reason alone and not for a missing token.
  const auto with = [&](httplib::Headers h) {
    h.insert(auth.begin(), auth.end());
    return h;
  };
  const Case cases[] = {
      {"NoToken", "POST", "/api/links", {}, body, "application/json", 401},
      {"WrongToken", "POST", "/api/links", {{"Authorization", "Bearer nope"}}, body, "application/json", 401},
      {"TokenInTheQuery", "POST", "/api/links?token=" + token, {}, body, "application/json", 401},
      {"ForeignHost", "POST", "/api/links", with({{"Host", "evil.example"}}), body, "application/json", 403},
      {"ForeignOrigin", "POST", "/api/links", with({{"Origin", "http://evil.example"}}), body, "application/json", 403},
      {"PlainText", "POST", "/api/links", auth, body, "text/plain", 415},
      {"FormEncoded", "POST", "/api/links", auth, "links=x", "application/x-www-form-urlencoded", 415},
      {"TwoMebibytes", "POST", "/api/links", auth, std::string(2 << 20, ' '), "application/json", 413},
      {"GetToAChange", "GET", "/api/links/1/pause", auth, "", "", 405},
  };
  for (const Case& c : cases) {
    httplib::Client client = Client();
    const httplib::Result r = std::string(c.method) == "GET"
                                  ? client.Get(c.path.c_str(), c.headers)
                                  : client.Post(c.path.c_str(), c.headers, c.body, c.type);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_TRUE(json::parse(r->body, nullptr, false)["error"].is_string()) << c.name << ": " << r->body;
  }
  // None of the refused requests may have added a link.
  EXPECT_EQ(Get("/api/links")["links"].size(), 0u);
}

TEST_F(Serve, PauseResumeRemoveWithEvents) {
  // A 200K rate limit keeps the download running long enough for the pause to catch it part way
  // through.
  Start({"--limit-rate", "200K"});
  std::mutex events_mutex;
  std::string events;
  const auto seen = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(events_mutex);
    return events.find(text) != std::string::npos;
  };
  std::atomic<bool> enough{false};
  // The follower keeps reading the stream until `enough` is set; stopping the service below also
  // ends the stream, so the join cannot hang.
  std::thread follower([&] {
    httplib::Client client = Client();
    client.Get("/api/events", Auth(), [&](const char* data, size_t size) {
      std::lock_guard<std::mutex> lock(events_mutex);
      events.append(data, size);
      return !enough.load();
    });
  });
  // Waits up to 5 s for ": connected", so the first "queued" event is not missed.
  for (int i = 0; i < 200 && !seen(": connected\n\n"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::string link = Link(Services()[0], "demo");
  ASSERT_EQ(Post("/api/links", {{"links", {link}}}).first, 201);
  json row;
  // Polls for up to 15 s until the link is downloading and has written bytes, so the pause meets a
  // real transfer in progress.
  for (int i = 0; i < 300; ++i) {
    row = Get("/api/links/1");
    if (row["state"] == "downloading" && row["bytes"].is_number() && row["bytes"].get<int64_t>() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(row["state"], "downloading") << row.dump();
  auto [status, paused] = Post("/api/links/1/pause", json::object());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(paused["state"], "paused");
  // Pausing a link that is already paused is refused with 409.
  EXPECT_EQ(Post("/api/links/1/pause", json::object()).first, 409);
  // The transfer stops; its partial file stays for the resume.
  for (int i = 0; i < 100 && ReadFile(Root() + "/demo.bin.part") == "<missing>"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(ReadFile(Root() + "/demo.bin.part"), "<missing>");
  EXPECT_EQ(Post("/api/links/1/resume", json::object()).first, 200);
  for (int i = 0; i < 300 && Get("/api/links/1")["state"] != "downloading"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // delete_file=1 asks for the partial file to be removed together with the row.
  const httplib::Result removed = Client().Delete("/api/links/1?delete_file=1", Auth(), "", "application/json");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200) << removed->body;
  EXPECT_EQ(json::parse(removed->body), json::parse(R"({"deleted": 1, "file_deleted": true})"));
  EXPECT_EQ(Get("/api/links/1")["error"], "no such link");
  // Waits for the removal event before ending the follower, so the check on it below has the data.
  for (int i = 0; i < 100 && !seen("event: removed"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  enough = true;
  Stop();
  follower.join();
  EXPECT_EQ(ReadFile(Root() + "/demo.bin.part"), "<missing>");
  EXPECT_EQ(ReadFile(Root() + "/demo.bin"), "<missing>");
  // The states as the events told them, in order, repeats of one state aside.
  std::vector<std::string> states;
  size_t at = 0;
  // Moves past the 9 characters of "state":" to read each state value, and keeps a state only when
  // it differs from the one before it.
  while ((at = events.find("\"state\":\"", at)) != std::string::npos) {
    at += 9;
    const std::string state = events.substr(at, events.find('"', at) - at);
    if (states.empty() || states.back() != state) states.push_back(state);
  }
  // Resuming puts the link back in the queue, so it passes through queued and resolving again
  // before downloading.
  EXPECT_EQ(states, (std::vector<std::string>{"queued", "resolving", "downloading", "paused", "queued", "resolving",
                                              "downloading"}))
      << events;
  EXPECT_NE(events.find("event: removed\ndata: {\"id\":1}\n\n"), std::string::npos) << events;
}

TEST_F(Serve, RetryAFailedLink) {
  Start();
  // The "gone" link fails, so retry is tested on a link that is sure to fail again.
  const std::string link = Link(Services()[0], "gone");
  ASSERT_EQ(Post("/api/links", {{"links", {link}}}).first, 201);
  json settled = Settled();
  ASSERT_EQ(settled[0]["state"], "failed");
  const json first = settled[0];
  auto [status, retried] = Post("/api/links/1/retry", json::object());
  EXPECT_EQ(status, 200) << retried.dump();
  settled = Settled();
  EXPECT_EQ(settled[0]["state"], "failed");
  // A second failure must report the same result as the first.
  EXPECT_EQ(settled[0]["result"], first["result"]);
  EXPECT_EQ(settled[0]["tries"], 1);  // counted afresh
}

// Killed at random moments while links resolve and download, and started
// again each time: every link ends done once, whole, with nothing stray.
TEST_F(Serve, KilledAndStartedAgain) {
  std::vector<std::string> links;
  for (const Service& s : Services()) links.push_back(Link(s, "demo"));
  Start({"--limit-rate", "1M", "-j", "3"});
  ASSERT_EQ(Post("/api/links", {{"links", links}}).first, 201);
  // A fixed seed makes the sleeps between kills the same on every run.
  std::mt19937 random(20261217);
  int rounds = 0;
  // Up to 30 rounds: each sleeps 50 to 700 ms, stops early once every link is done, and otherwise
  // kills the service with SIGKILL, giving it no chance to clean up, then starts it again.
  for (; rounds < 30; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 700)(random)));
    const json status = Get("/api/status");
    if (status.is_object() && status["counts"]["done"] == static_cast<int>(links.size())) break;
    Stop(SIGKILL);
    Start({"--limit-rate", "1M", "-j", "3"});
  }
  const json settled = Settled(180);
  Stop();
  // More than two rounds means the service was killed at least three times before the links
  // finished.
  EXPECT_GT(rounds, 2);
  ASSERT_EQ(settled.size(), links.size());
  const std::string bytes = standins::FileBytes(standins::kDemoFile.size, standins::kDemoFile.seed);
  std::set<std::string> files;
  for (size_t i = 0; i < settled.size(); ++i) {
    EXPECT_EQ(settled[i]["link"], links[i]);
    EXPECT_EQ(settled[i]["state"], "done") << settled[i].dump();
    files.insert(settled[i]["file"].get<std::string>());
    EXPECT_TRUE(ReadFile(Root() + "/" + settled[i]["file"].get<std::string>()) == bytes) << settled[i].dump();
  }
  // All six links share the file name "demo.bin", so each must end in its own numbered file, with
  // none written twice.
  EXPECT_EQ(files, (std::set<std::string>{"demo.bin", "demo.1.bin", "demo.2.bin", "demo.3.bin", "demo.4.bin",
                                          "demo.5.bin"}));
  // Nothing else in the root: no partial file, no sidecar, no empty file.
  std::string listing = e2e::RunProgram("/bin/ls", {"-A", Root()}).out;
  EXPECT_EQ(listing, "demo.1.bin\ndemo.2.bin\ndemo.3.bin\ndemo.4.bin\ndemo.5.bin\ndemo.bin\n");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(files_.File("queue.db").c_str(), &db), SQLITE_OK);
  std::string check;
  // The callback appends the first column of each row it is given; a sound database answers with
  // one row, "ok".
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
      },
      &check, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(check, "ok");
}

}  // namespace

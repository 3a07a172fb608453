// The service's API over a real socket: cpp-httplib's own limits answered
// in JSON, the safety headers, the event stream, and idle connections that
// do not keep a client out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "serve_http.h"
#include "temp_dir.h"
#include "web_assets.h"

namespace {

using nlohmann::json;

// Bearer token that SetUp gives the Api config and Auth() sends, so every signed-in request in
// these tests matches it.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789a";

// Stub backend whose hooks all answer empty, zero or "[]", so every status in these tests comes
// from the HTTP layer and the Api's own checks rather than from link handling.
struct Backend : plghost::ApiBackend {
  std::string CheckLink(const std::string&) override { return ""; }
  std::string MakeFolder(const std::string&) override { return ""; }
  std::string RemoveFile(const plghost::QueueRow&) override { return ""; }
  void Changed(int64_t) override {}
  double Live(plghost::QueueRow&) override { return 0; }
  std::string Plugins() override { return "[]"; }
  std::string Accounts() override { return "[]"; }
  double TotalSpeed() override { return 0; }
};

class ServeHttpTest : public ::testing::Test {
 protected:
  // Short limits keep the tests quick: idle reads end after 1 s, refusals are not delayed, and the
  // event stream writes a keep-alive comment each second, which EventsInOrderWithKeepAlive waits
  // for.
  void SetUp() override {
    plghost::HttpLimits limits;
    limits.threads = 4;
    limits.read_timeout = std::chrono::seconds(1);
    limits.keep_alive_timeout = std::chrono::seconds(1);
    limits.refused_delay = std::chrono::milliseconds(0);
    limits.keep_alive_comment = std::chrono::seconds(1);
    http_ = std::make_unique<plghost::ServeHttp>(hub_, limits, [](const std::string&) {});
    // Port 0 lets the system pick a free port; the allowed hosts are built only after Bind,
    // because they need the port that port() reports.
    ASSERT_EQ(http_->Bind("127.0.0.1", 0), "");
    plghost::ApiConfig config;
    config.token = kToken;
    plghost::AllowHosts(config, "127.0.0.1", http_->port(), {});
    api_ = std::make_unique<plghost::Api>(config, queue_, backend_);
    // Run blocks, so it gets its own thread, and WaitRunning holds the test back until the server
    // is accepting.
    thread_ = std::thread([this] { http_->Run(*api_); });
    ASSERT_TRUE(http_->WaitRunning());
  }
  // Stop must come before join, or join would wait forever on the blocking Run.
  void TearDown() override {
    http_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  // Each call opens a new client, so no case reuses another's connection; the 10 s read timeout is
  // well above the server's 1 s limits.
  std::unique_ptr<httplib::Client> Client() {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", http_->port());
    client->set_read_timeout(std::chrono::seconds(10));
    return client;
  }
  static httplib::Headers Auth() { return {{"Authorization", std::string("Bearer ") + kToken}}; }

  common::TempDir dir_;
  plghost::Queue queue_{dir_.File("queue.db")};
  Backend backend_;
  plghost::EventHub hub_;
  std::unique_ptr<plghost::Api> api_;
  std::unique_ptr<plghost::ServeHttp> http_;
  std::thread thread_;
};

TEST_F(ServeHttpTest, AnswersInJsonWithTheSafetyHeaders) {
  struct Case {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
  };
  // 2 << 20 is 2,097,152 bytes, two mebibytes, a body the case below expects cpp-httplib's size
  // limit to refuse with 413.
  const std::string big(2 << 20, 'x');
  const Case cases[] = {
      {"SignedIn", [](httplib::Client& c) { return c.Get("/api/status", Auth()); }, 200},
      {"NoToken", [](httplib::Client& c) { return c.Get("/api/status"); }, 401},
      {"ForgedHost",
       [](httplib::Client& c) {
         httplib::Headers h = Auth();
         h.emplace("Host", "evil.example");
         return c.Get("/api/status", h);
       },
       403},
      {"TwoMebibyteBody", [&](httplib::Client& c) { return c.Post("/api/links", Auth(), big, "application/json"); }, 413},
      {"NotTheApi", [](httplib::Client& c) { return c.Get("/etc/passwd", Auth()); }, 404},
      {"FormPost",
       [](httplib::Client& c) {
         return c.Post("/api/links", Auth(), "links=http://a/b", "application/x-www-form-urlencoded");
       },
       415},
  };
  // Every answer, whether from the Api or from cpp-httplib's own refusals, must be a JSON object
  // that holds "error" exactly when the status is not 200, and must carry each safety header.
  for (const Case& c : cases) {
    const std::unique_ptr<httplib::Client> client = Client();
    const httplib::Result r = c.send(*client);
    ASSERT_TRUE(r) << c.name << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.name;
    const json body = json::parse(r->body, nullptr, false);
    EXPECT_TRUE(body.is_object()) << c.name << ": " << r->body;
    EXPECT_EQ(body.contains("error"), c.status != 200) << c.name << ": " << r->body;
    for (const auto& [name, value] : plghost::SafetyHeaders())
      EXPECT_EQ(r->get_header_value(name.c_str()), value) << c.name << ": " << name;
  }
  // No case may have stored a link: the oversized and form-encoded posts leave the queue without a
  // row 1.
  EXPECT_FALSE(queue_.Get(1));
}

// The page's files: to anyone who names the service rightly, signed in or
// not, each with its type and the page's own policy in place of the API's.
TEST_F(ServeHttpTest, ServesThePageWithItsPolicy) {
  struct Case {
    const char* path;
    const char* type;
    const char* file;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "/index.html"},
      {"/index.html", "text/html; charset=utf-8", "/index.html"},
      {"/app.js", "text/javascript; charset=utf-8", "/app.js"},
      {"/queue.js", "text/javascript; charset=utf-8", "/queue.js"},
      {"/app.css", "text/css; charset=utf-8", "/app.css"},
      {"/icon.svg", "image/svg+xml", "/icon.svg"},
  };
  for (const Case& c : cases) {
    const httplib::Result r = Client()->Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r->body, plghost::FindWebAsset(c.file)->body) << c.path;
    // Exactly one policy header: the page's policy takes the place of the API's rather than being
    // sent alongside it.
    EXPECT_EQ(r->get_header_value_count("Content-Security-Policy"), 1u) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"),
              "default-src 'self'; base-uri 'none'; form-action 'self'; object-src 'none'; frame-ancestors 'none'")
        << c.path;
    // The other safety headers stay as the API sends them; only the policy differs, and it was
    // checked above.
    for (const auto& [name, value] : plghost::SafetyHeaders()) {
      if (name == "Content-Security-Policy") continue;
      EXPECT_EQ(r->get_header_value(name.c_str()), value) << c.path << ": " << name;
    }
  }
  struct Refusal {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
  };
  // Refusals on the page's paths still answer in JSON, with the API's strict policy instead of the
  // page's.
  const Refusal refusals[] = {
      {"NoSuchFile", [](httplib::Client& c) { return c.Get("/admin.js"); }, 404},
      {"OutsideTheFiles", [](httplib::Client& c) { return c.Get("/../../etc/passwd"); }, 404},
      {"ForgedHost", [](httplib::Client& c) { return c.Get("/", {{"Host", "evil.example"}}); }, 403},
      {"PostToThePage", [](httplib::Client& c) { return c.Post("/", Auth(), "{}", "application/json"); }, 405},
  };
  for (const Refusal& c : refusals) {
    const httplib::Result r = c.send(*Client());
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "default-src 'none'; frame-ancestors 'none'") << c.name;
  }
}

TEST_F(ServeHttpTest, EventsInOrderWithKeepAlive) {
  std::string received;
  // The stream runs on its own thread because Get blocks until the callback returns false.
  std::thread reader([&] {
    const std::unique_ptr<httplib::Client> client = Client();
    client->Get("/api/events", Auth(), [&](const char* data, size_t size) {
      received.append(data, size);
      // Two events and a keep-alive comment, then the reader hangs up.
      return received.find(": keep-alive\n\n") == std::string::npos;
    });
  });
  // Waits up to 5 s (500 × 10 ms) for the stream to subscribe, so no Publish below happens before
  // there is a follower to receive it.
  for (int i = 0; i < 500 && hub_.Followers() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(hub_.Followers(), 1u);
  // One base time passed to every Publish makes the throttling depend on the given times, not on
  // how fast the test runs: progress for link 1 at t+249 ms is within 250 ms of the one at t and
  // is dropped, while t+250 ms is kept.
  const auto t = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  hub_.Publish({{"id", 1}, {"state", "queued"}}, false, t);
  hub_.Publish({{"id", 1}, {"bytes", 10}}, true, t);
  hub_.Publish({{"id", 1}, {"bytes", 20}}, true, t + milliseconds(249));  // too soon after the last: dropped
  hub_.Publish({{"id", 2}, {"bytes", 5}}, true, t + milliseconds(249));   // another link's own
  hub_.Publish({{"id", 1}, {"bytes", 30}}, true, t + milliseconds(250));
  hub_.Publish({{"id", 1}, {"state", "resolving"}}, false, t + milliseconds(251));  // a change: always
  reader.join();
  // The keys come out in alphabetical order ("bytes" before "id"), which is how nlohmann::json
  // orders an object's keys by default.
  EXPECT_EQ(received,
            ": connected\n\n"
            "event: link\ndata: {\"id\":1,\"state\":\"queued\"}\n\n"
            "event: link\ndata: {\"bytes\":10,\"id\":1}\n\n"
            "event: link\ndata: {\"bytes\":5,\"id\":2}\n\n"
            "event: link\ndata: {\"bytes\":30,\"id\":1}\n\n"
            "event: link\ndata: {\"id\":1,\"state\":\"resolving\"}\n\n"
            ": keep-alive\n\n");
}

// The event stream is guarded like the rest of the API: without a token it answers 401 with the
// sign-in message instead of opening.
TEST_F(ServeHttpTest, EventsNeedTheToken) {
  const std::unique_ptr<httplib::Client> client = Client();
  const httplib::Result r = client->Get("/api/events");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(json::parse(r->body)["error"], "sign in first: a bearer token or the session cookie");
}

// Connections opened and left idle take their turn after a new client's.
TEST_F(ServeHttpTest, IdleConnectionsDoNotKeepAClientOut) {
  // The client sockets and the server's accepted sockets share this process, so 1000 connections
  // need about 2000 descriptors. The soft limit is raised to 2200, the test is skipped if the hard
  // limit forbids that, and the old limits are restored at the end.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t need = 2200;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < need) GTEST_SKIP() << "the file limit is below " << need;
  const rlimit before = files;
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, need);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  std::vector<int> idle;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(http_->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connected all at once: the server's short listen queue makes each
  // connection beyond it wait for a retransmission of its handshake.
  std::vector<pollfd> pending;
  // Non-blocking connects return at once, either connected or EINPROGRESS, so all 1000 handshakes
  // start together.
  for (int i = 0; i < 1000; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
    const int code = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ASSERT_TRUE(code == 0 || code == EINPROGRESS) << code;
    pending.push_back({fd, POLLOUT, 0});
  }
  size_t connected = 0;
  // Up to 60 one-second polls. Once a socket reports POLLOUT its events are set to 0, so poll
  // stops watching it and it counts as connected.
  for (int round = 0; round < 60 && connected < pending.size(); ++round) {
    poll(pending.data(), pending.size(), 1000);
    connected = 0;
    for (pollfd& p : pending) {
      if (p.revents & POLLOUT) p.events = 0;
      connected += p.events == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(connected, 1000u);
  // A generous 60 s read timeout: the test only asks that the new client gets its 200 at all while
  // 1000 idle connections are open.
  const std::unique_ptr<httplib::Client> client = Client();
  client->set_read_timeout(std::chrono::seconds(60));
  const httplib::Result r = client->Get("/api/status", Auth());
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  // Closing the idle sockets and restoring the old file limit keeps later tests in this process
  // unaffected.
  for (const int fd : idle) close(fd);
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace

/*
 * Puts the API on cpp-httplib. Every method and path reaches one handler, which turns the
 * library's request into an ApiRequest, passes it to Api::Handle, delays answers that refused
 * credentials, and logs the status. GET /api/events is checked by Api::Admit instead and kept open
 * as a chunked stream, fed by the EventHub: Publish and PublishRemoved queue text for each
 * follower under the hub's lock, and Next lets a stream wait on its own follower. A custom task
 * queue hands the newest connection to the next free thread. Bind must come before Run, Run stores
 * the Api the handler uses, and Stop closes the hub before the server.
 */
#include "serve_http.h"

#include <httplib.h>

#include <thread>

#include "json_text.h"
#include "output.h"
#include "protocol.h"

namespace plghost {

namespace {

// Serves the newest connection first: a client that just connected is not
// kept waiting behind connections that were opened and left idle, which
// are closed as their time runs out.
class NewestFirst : public httplib::TaskQueue {
 public:
  // Each worker starts at once and sleeps in Work until a job is queued or shutdown is called.
  explicit NewestFirst(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Jobs go on the back and Work takes from the back, so the connection queued last is served
      // first.
      jobs_.push_back(std::move(fn));
    }
    signal_.notify_one();
  }
  void shutdown() override {
    {
      // stop_ is set under the lock so that a worker between its check and its wait cannot miss
      // the wakeup.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    signal_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // A worker exits only once stop_ is set and the deque is empty, so jobs queued before
        // shutdown still run before join returns.
        if (jobs_.empty()) return;  // stopping, and nothing left: each job closes its socket
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

// For example, ErrorBody("x") is the text of the object {"error":"x"}.
std::string ErrorBody(const std::string& why) {
  return JsonText(nlohmann::json({{"error", why}}));
}

ApiRequest ToApi(const httplib::Request& req) {
  ApiRequest r;
  r.method = req.method;
  r.path = req.path;
  for (const auto& [name, value] : req.params) r.query[name] = value;
  // Names are lowered so the API can look up "host" or "origin" whatever case the client used; a
  // repeated header or query name keeps only the value seen last.
  for (const auto& [name, value] : req.headers) r.headers[AsciiLower(name)] = value;
  r.body = req.body;
  return r;
}

void Answer(httplib::Response& res, const ApiResponse& answer) {
  res.status = answer.status;
  // An answer's own header takes the place of the default one of its name
  // (the page's policy for the API's): two policies would both apply.
  for (const auto& [name, value] : answer.headers) res.headers.erase(name);
  // Erasing in a separate loop lets an answer carry two headers of one name: erasing inside this
  // loop would drop the first one added.
  for (const auto& [name, value] : answer.headers) res.headers.emplace(name, value);
  res.set_content(answer.body, answer.content_type.c_str());
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& SafetyHeaders() {
  // Built once; the constructor copies them into the server's default headers.
  static const std::vector<std::pair<std::string, std::string>> kHeaders = {
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return kHeaders;
}

std::shared_ptr<EventHub::Follower> EventHub::Follow() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Null also after Close, so no stream starts while the service stops.
  if (closed_ || followers_.size() >= kMaxFollowers) return nullptr;
  followers_.push_back(std::make_shared<Follower>());
  return followers_.back();
}

void EventHub::Leave(const std::shared_ptr<Follower>& follower) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(followers_, follower);
}

void EventHub::Publish(const nlohmann::json& link, bool progress, std::chrono::steady_clock::time_point now) {
  // A LINK without an id is throttled as id 0.
  const int64_t id = link.value("id", int64_t{0});
  // The text is formatted before the lock is taken, so other publishers do not wait on JSON
  // formatting.
  const std::string event =
      "event: link\ndata: " + JsonText(link) + "\n\n";
  std::lock_guard<std::mutex> lock(mutex_);
  if (progress) {
    auto [last, fresh] = last_progress_.try_emplace(id, now);
    // Example: progress sent at 0 ms, a second at 100 ms is dropped (100 < 250), a third at 300 ms
    // is sent and becomes the new mark. A change of state clears the mark, so the next progress
    // goes out at once.
    if (!fresh && now - last->second < kProgressGap) return;
    last->second = now;
  } else {
    last_progress_.erase(id);
  }
  Send(event);
}

void EventHub::PublishRemoved(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the throttle mark so the map does not keep removed links.
  last_progress_.erase(id);
  Send("event: removed\ndata: {\"id\":" + std::to_string(id) + "}\n\n");
}

void EventHub::Send(const std::string& event) {
  for (auto it = followers_.begin(); it != followers_.end();) {
    Follower& f = **it;
    // The lock order is hub, then follower; Next takes only the follower's lock, so the two cannot
    // wait on each other.
    std::lock_guard<std::mutex> follower_lock(f.mutex);
    if (f.events.size() >= kMaxBacklog) {  // it reads too slowly: its stream ends, it may reconnect
      // Events already queued are still handed out by Next before the stream ends.
      f.closed = true;
      f.signal.notify_all();
      it = followers_.erase(it);
      continue;
    }
    f.events.push_back(event);
    f.signal.notify_all();
    ++it;
  }
}

size_t EventHub::Followers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return followers_.size();
}

void EventHub::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (const auto& f : followers_) {
    std::lock_guard<std::mutex> follower_lock(f->mutex);
    f->closed = true;
    f->signal.notify_all();
  }
  followers_.clear();
}

std::optional<std::string> EventHub::Next(Follower& follower, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(follower.mutex);
  // Queued events are returned even after closed is set; nothing is returned only once the queue
  // is empty and closed.
  follower.signal.wait_for(lock, wait, [&] { return follower.closed || !follower.events.empty(); });
  if (!follower.events.empty()) {
    std::string event = std::move(follower.events.front());
    follower.events.pop_front();
    return event;
  }
  if (follower.closed) return std::nullopt;
  return std::string();
}

ServeHttp::ServeHttp(EventHub& hub, HttpLimits limits, std::function<void(const std::string&)> log)
    : server_(std::make_unique<httplib::Server>()), hub_(hub), limits_(limits), log_(std::move(log)) {
  httplib::Server& s = *server_;
  const int threads = limits_.threads;
  s.new_task_queue = [threads] { return new NewestFirst(threads); };
  s.set_payload_max_length(Api::kMaxBody);
  s.set_read_timeout(limits_.read_timeout);
  s.set_write_timeout(limits_.write_timeout);
  // A connection left idle closes after this many seconds, and serves at most 100 requests.
  s.set_keep_alive_timeout(limits_.keep_alive_timeout.count());
  s.set_keep_alive_max_count(100);
  // An answer's head and body go in separate writes: without this, the
  // body waits for the client's delayed acknowledgement.
  s.set_tcp_nodelay(true);
  // Answer replaces any of these that the API's answer names itself.
  s.set_default_headers(httplib::Headers(SafetyHeaders().begin(), SafetyHeaders().end()));

  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    const ApiRequest request = ToApi(req);
    if (request.path == "/api/events" && request.method == "GET") {
      if (const std::optional<ApiResponse> refused = api_->Admit(request)) {
        if (refused->credentials_refused) std::this_thread::sleep_for(limits_.refused_delay);
        return Answer(res, *refused);
      }
      std::shared_ptr<EventHub::Follower> follower = hub_.Follow();
      if (!follower) return Answer(res, {503, ErrorBody("too many clients follow the events"), {}, false});
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.keep_alive_comment);
      // The provider lambda is copied by the library, so the flag is shared through a pointer to
      // last across its calls.
      auto opened = std::make_shared<bool>(false);
      res.set_chunked_content_provider(
          "text/event-stream",
          [follower, wait, opened](size_t, httplib::DataSink& sink) {
            if (!*opened) {  // the client knows from here on that nothing is missed
              *opened = true;
              static const std::string kOpen = ": connected\n\n";
              return sink.write(kOpen.data(), kOpen.size());
            }
            const std::optional<std::string> event = EventHub::Next(*follower, wait);
            if (!event) {
              sink.done();
              return true;
            }
            // An empty event means `wait` passed with nothing to send: a comment line keeps the
            // connection busy without being an event.
            const std::string text = event->empty() ? std::string(": keep-alive\n\n") : *event;
            return sink.write(text.data(), text.size());
          },
          [this, follower](bool) { hub_.Leave(follower); });
      return;
    }
    const ApiResponse answer = api_->Handle(request);
    if (answer.credentials_refused) std::this_thread::sleep_for(limits_.refused_delay);
    Answer(res, answer);
    log_(req.method + " " + Visible(req.path) + " " + std::to_string(answer.status));
  };
  // One handler for every method lets the API answer an unknown method or route itself, in its
  // JSON.
  s.Get(".*", handle);
  s.Post(".*", handle);
  s.Delete(".*", handle);
  s.Put(".*", handle);
  s.Patch(".*", handle);
  s.Options(".*", handle);
  // cpp-httplib's own refusals (a body too large, a request it cannot read)
  // come without a body: they get one, in JSON like every other answer.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    // The 1 MiB in the text matches Api::kMaxBody, 1 << 20.
    const char* why = res.status == 413 ? "a body of at most 1 MiB"
                      : res.status == 414 ? "a request line too long"
                      : res.status == 404 ? "no such route"
                                          : "a request the service cannot read";
    res.set_content(ErrorBody(why), "application/json");
  });
  // The exception's text goes only to the log; the client gets a fixed message.
  s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string why = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    log_(req.method + " " + Visible(req.path) + " failed: " + Visible(why));
    res.status = 500;
    res.set_content(ErrorBody("the service could not answer"), "application/json");
  });
}

ServeHttp::~ServeHttp() { Stop(); }

std::string ServeHttp::Bind(const std::string& address, int port) {
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a negative number on failure.
    port_ = server_->bind_to_any_port(address);
    if (port_ < 0) return "cannot listen on " + address;
  } else {
    if (!server_->bind_to_port(address, port)) return "cannot listen on " + address + ":" + std::to_string(port);
    port_ = port;
  }
  return {};
}

bool ServeHttp::Run(Api& api) {
  // api_ is set before listening starts, so the handler never runs without an Api.
  api_ = &api;
  return server_->listen_after_bind();
}

bool ServeHttp::WaitRunning() const {
  // 500 checks at 10 ms apart bound the wait to about 5 s.
  for (int i = 0; i < 500; ++i) {
    if (server_->is_running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void ServeHttp::Stop() {
  // Closing the hub first ends every open event stream, so the workers serving those streams can
  // return and the task queue's join can finish.
  hub_.Close();
  server_->stop();
}

}  // namespace plghost

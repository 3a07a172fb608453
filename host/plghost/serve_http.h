// The download service on the network: cpp-httplib carries the API's
// requests to Api::Handle and its event stream to the clients that follow
// it, within bounds on bodies, time, threads and listeners.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serve_api.h"

namespace httplib {
class Server;
}

namespace plghost {

// What the service says of its links as they change, to every client that
// follows /api/events. Progress of one link is passed on at most four
// times a second; every change of state is passed on.
class EventHub {
 public:
  static constexpr size_t kMaxFollowers = 16;
  static constexpr size_t kMaxBacklog = 4096;  // events a slow follower may lag behind before it is let go
  static constexpr std::chrono::milliseconds kProgressGap{250};

  struct Follower {
    std::mutex mutex;
    std::condition_variable signal;
    std::deque<std::string> events;  // "event: link\ndata: ...\n\n"
    bool closed = false;
  };

  // A new follower; null when there are kMaxFollowers already.
  std::shared_ptr<Follower> Follow();
  void Leave(const std::shared_ptr<Follower>& follower);
  // One LINK object. `progress`: only its bytes and speed changed.
  void Publish(const nlohmann::json& link, bool progress,
               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  size_t Followers();
  // A link was removed from the queue.
  void PublishRemoved(int64_t id);
  // Ends every stream: the service stops.
  void Close();

  // The next event of the follower, "" when `wait` passed without one (time
  // for a keep-alive comment); nothing when the stream ends.
  static std::optional<std::string> Next(Follower& follower, std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Follower>> followers_;
  void Send(const std::string& event);  // with mutex_ held

  std::map<int64_t, std::chrono::steady_clock::time_point> last_progress_;
  bool closed_ = false;
};

struct HttpLimits {
  int threads = 32;
  std::chrono::seconds read_timeout{5};
  std::chrono::seconds write_timeout{5};
  std::chrono::seconds keep_alive_timeout{2};
  std::chrono::milliseconds refused_delay{300};  // each refused credential waits this long
  std::chrono::seconds keep_alive_comment{15};
};

class ServeHttp {
 public:
  ServeHttp(EventHub& hub, HttpLimits limits, std::function<void(const std::string&)> log);
  ~ServeHttp();
  ServeHttp(const ServeHttp&) = delete;
  ServeHttp& operator=(const ServeHttp&) = delete;

  // Binds the address (port 0: any free one). Returns an error text, or "".
  // Clients may connect from then on; they are answered once Run starts.
  std::string Bind(const std::string& address, int port);
  int port() const { return port_; }
  // Serves the API until Stop; returns false when the server could not run.
  bool Run(Api& api);
  // Until Run has started serving (at most 5 s); false when it has not.
  bool WaitRunning() const;
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  Api* api_ = nullptr;
  EventHub& hub_;
  HttpLimits limits_;
  std::function<void(const std::string&)> log_;
  int port_ = 0;
};

// The headers every answer of the service carries: no page of another site
// may frame it, sniff it or keep it.
const std::vector<std::pair<std::string, std::string>>& SafetyHeaders();

}  // namespace plghost

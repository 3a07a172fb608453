// plg-standins: local stand-ins of the six services, one HTTP server per
// service. When all listen, it prints one curl-style "HOST:PORT:ADDR" line
// per host name (ready for plghost --resolve) and then "ready"; SIGINT or
// SIGTERM stops it.
#include <signal.h>

#include <time.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <chrono>
#include <thread>

#include "services.h"

namespace {

// Splits at every comma and keeps empty pieces: "40,12.5,35" gives three loads, "" gives one empty
// load, and "40," ends with an empty one.
std::vector<std::string> SplitLoads(const std::string& text) {
  std::vector<std::string> loads;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    // When no comma is left, comma is npos and substr takes the rest of the text.
    loads.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return loads;
}

// --request-log: one line per request as it arrives, for the tests that
// check which requests a run made and when: "SECONDS HOST METHOD TARGET
// range=RANGE" (the wall clock with microseconds; "-" for no Range).
class RequestLog {
 public:
  // An empty path leaves the stream closed, so on() is false and main installs no logging hook.
  explicit RequestLog(const std::string& path) {
    if (!path.empty()) file_.open(path, std::ios::app);
  }
  bool on() const { return file_.is_open(); }
  void Add(const std::string& service, const httplib::Request& request) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char seconds[40];
    // Converts nanoseconds to microseconds, zero-padded to six digits: tv_sec 12 with tv_nsec
    // 3456789 gives "12.003456".
    std::snprintf(seconds, sizeof seconds, "%lld.%06ld", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    const std::string range = request.get_header_value("Range");
    // The thread pools of all servers share this one log. The lock keeps each line whole, and
    // std::endl flushes it at once.
    std::lock_guard<std::mutex> lock(mutex_);
    file_ << seconds << ' ' << service << ' ' << request.method << ' ' << request.target
          << " range=" << (range.empty() ? "-" : range) << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ofstream file_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"plg-standins: local stand-ins of the six file-hosting services."};
  std::string bind = "127.0.0.1";
  int base_port = 0;
  std::string port_file;
  // Each comma-separated figure becomes one numbered PellitonP download server.
  std::string loads = "40,12.5,35";
  std::string request_log;
  int copies = 0;
  bool verbose = false;
  app.add_option("--bind", bind, "Address to listen on")->capture_default_str();
  app.add_option("--base-port", base_port,
                 "Ports BASE, BASE+1, ... in the order of the plug-ins' list; 0: free ports")
      ->check(CLI::Range(0, 65530));
  app.add_option("--port-file", port_file, "Also write the HOST:PORT:ADDR lines to FILE once listening");
  app.add_option("--pelliton-loads", loads, "Loads in percent of PellitonP's servers dl1, dl2, ...")
      ->capture_default_str();
  app.add_flag("-v,--verbose", verbose, "Log every request on stderr");
  app.add_option("--copies", copies, "Also host copy1 ... copyN: the demo file's bytes under names of their own")
      ->check(CLI::Range(0, 1000));
  app.add_option("--request-log", request_log,
                 "Append \"SECONDS HOST METHOD TARGET range=RANGE\" to FILE as each request arrives");
  bool list = false;
  app.add_flag("--list", list,
               "Print \"PLUGIN HOST PATH ACCOUNT...\" a line per service (its main host, the path of its links "
               "before the file id, the demo accounts it accepts) and exit; the demo and the benchmarks read it");
  CLI11_PARSE(app, argc, argv);

  // Signals are taken by sigwait below, not by the server threads.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked here, before any server thread starts, so every thread inherits the mask and only
  // sigwait receives these signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The site is made first because AllServices takes it.
  standins::Site site(SplitLoads(loads), copies);
  RequestLog log(request_log);
  std::vector<standins::Service> services = standins::AllServices(site);
  // --list prints its lines and exits before any port is bound.
  if (list) {
    for (const standins::Service& s : services)
      std::printf("%s %s %s %s\n", s.plugin, s.hosts[0].c_str(), s.link_path, s.accounts);
    return 0;
  }

  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::string lines;
  for (size_t i = 0; i < services.size(); ++i) {
    auto server = std::make_unique<httplib::Server>();
    server->set_tcp_nodelay(true);  // headers and body leave together, no delayed-ACK stall
    server->new_task_queue = [] { return new httplib::ThreadPool(4); };
    // Each server gets the not-found page, then the shared download routes, then the service's own
    // routes.
    standins::SetNotFoundPage(*server);
    site.MountDownloads(*server);
    services[i].mount(*server, site);
    if (log.on()) {
      const std::string name = services[i].hosts[0];
      server->set_pre_routing_handler([&log, name](const httplib::Request& request, httplib::Response&) {
        log.Add(name, request);
        // Returning Unhandled lets routing go on, so the log hook never answers a request itself.
        return httplib::Server::HandlerResponse::Unhandled;
      });
    }
    if (verbose) {
      const std::string name = services[i].hosts[0];
      server->set_logger([name](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stderr, "%s %s %s %s -> %d\n", name.c_str(), request.get_header_value("Host").c_str(),
                     request.method.c_str(), request.target.c_str(), response.status);
      });
    }
    // With --base-port, server i takes BASE+i: a BASE of 8000 gives 8000, 8001, ... in service
    // order. A BASE of 0 lets the system choose each port.
    int port = base_port ? base_port + static_cast<int>(i) : 0;
    if (port) {
      if (!server->bind_to_port(bind.c_str(), port)) port = -1;
    } else {
      port = server->bind_to_any_port(bind.c_str());
    }
    // A failed fixed bind is turned into -1, and a failed free bind returns a non-positive value;
    // either one ends the program with status 1.
    if (port <= 0) {
      std::fprintf(stderr, "plg-standins: cannot listen on %s for %s\n", bind.c_str(), services[i].plugin);
      return 1;
    }
    for (const std::string& host : services[i].hosts)
      lines += host + ":" + std::to_string(port) + ":" + bind + "\n";
    servers.push_back(std::move(server));
  }

  std::vector<std::thread> threads;
  // Each server listens on its own thread. The captured reference stays valid because servers is
  // not changed after this point.
  for (auto& server : servers) threads.emplace_back([&server] { server->listen_after_bind(); });
  // "ready" only once every server takes requests: a stop asked before a
  // server runs would be lost, and its thread would never end.
  for (auto& server : servers)
    for (int i = 0; i < 1000 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  if (!port_file.empty()) {
    // The lines are written to a side file and then renamed, so a reader polling the port file
    // never sees it half written.
    const std::string temporary = port_file + ".tmp";
    std::ofstream(temporary) << lines;
    std::rename(temporary.c_str(), port_file.c_str());
  }
  std::fputs(lines.c_str(), stdout);
  std::fputs("ready\n", stdout);
  // Flushed so that a reader on a pipe sees "ready" without waiting for the program to exit.
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  // stop ends each listen_after_bind, which lets its thread be joined.
  for (auto& server : servers) server->stop();
  for (auto& thread : threads) thread.join();
  return 0;
}

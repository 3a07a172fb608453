// plg-hostile: a small web server that misbehaves on purpose, for plghost's
// tests. It listens on a free port of 127.0.0.1, prints "port N" and
// "ready", and serves until SIGTERM or SIGINT, one thread per connection,
// each answer followed by closing the connection.
//
//   /echo?s=TEXT      the percent-decoded TEXT as the page (other parameters
//                     are passed over) (the test plug-in
//                     EchoP reads its script from it)
//   /evil-headers     a page whose headers hold ESC, BEL and a C1 control
//   /trickle          a page that never ends: one byte every 100 ms
//   /busy             503 Service Unavailable to every request, POST too
//   /dl/MODE/NAME     a file, the way MODE says (the table at the end)
//
// Every request is logged, one line each, to --log FILE:
//   METHOD PATH range=VALUE if-range=VALUE        ("-" for a missing header)
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "content.h"
#include "hostile.h"

namespace {

using hostile::kSize;

struct Request {
  std::string method;
  std::string path;
  std::string query;
  std::string range;     // "" when absent
  std::string if_range;  // "" when absent
  int index = 0;         // how many requests of the same MODE came before
};

std::mutex g_mutex;
std::ofstream g_log;
std::map<std::string, int> g_counts;  // requests so far per download mode

std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0 && head[at + name.size()] == ':') {
      const size_t start = head.find_first_not_of(' ', at + name.size() + 1);
      return head.substr(start, head.find("\r\n", start) - start);
    }
  }
  return {};
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

bool Send(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A status line, the headers given, Connection: close, then the body.
void Answer(int fd, const std::string& status, const std::string& headers, const std::string& body,
            bool with_length = true) {
  std::string head = "HTTP/1.1 " + status + "\r\n" + headers;
  if (with_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  Send(fd, head + "Connection: close\r\n\r\n" + body);
}

// The whole file announced, half of it sent, then the connection drops.
void Broken(int fd, const std::string& bytes, const std::string& headers) {
  Send(fd, "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(bytes.size()) +
               "\r\nConnection: close\r\n\r\n" + bytes.substr(0, bytes.size() / 2));
}

// 206 from `first` to the end, claiming the file is `total` bytes.
void Part(int fd, const std::string& bytes, size_t first, size_t total, const std::string& headers) {
  Answer(fd, "206 Partial Content",
         headers + "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(bytes.size() - 1) + "/" +
             std::to_string(total) + "\r\n",
         bytes.substr(first));
}

// Sends `bytes` a byte at a time, every `gap_ms`, until done or hung up.
void Trickle(int fd, const std::string& head, const std::string& bytes, int gap_ms) {
  if (!Send(fd, head)) return;
  for (const char c : bytes) {
    if (!Send(fd, std::string(1, c))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
  }
}

size_t RangeStart(const Request& r) { return std::stoul(r.range.substr(r.range.find('=') + 1)); }

const std::string& V1() {
  static const std::string bytes = standins::FileBytes(kSize, hostile::kSeedV1);
  return bytes;
}
const std::string& V2() {
  static const std::string bytes = standins::FileBytes(kSize, hostile::kSeedV2);
  return bytes;
}

const std::string kTagV1 = "ETag: \"v1\"\r\n";
const std::string kTagV2 = "ETag: \"v2\"\r\n";
const std::string kDateV1 = "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n";
const std::string kDateV2 = "Last-Modified: Sun, 02 Jan 2000 00:00:00 GMT\r\n";

// A file that changed after the first, broken, answer: the server honours
// If-Range, but answers a range without it with the new bytes (joining them
// to the old ones would corrupt the file).
void Changed(int fd, const Request& r, const std::string& v1_headers, const std::string& v2_headers,
             const std::string& v2_validator) {
  if (r.index == 0) return Broken(fd, V1(), v1_headers);
  if (!r.range.empty() && (r.if_range.empty() || r.if_range == v2_validator))
    return Part(fd, V2(), RangeStart(r), kSize, v2_headers);
  Answer(fd, "200 OK", v2_headers, V2());
}

using Mode = std::function<void(int, const Request&)>;

const std::map<std::string, Mode>& Modes() {
  static const std::map<std::string, Mode> modes = {
      {"plain", [](int fd, const Request&) { Answer(fd, "200 OK", kTagV1, V1()); }},
      // An honest server: breaks off once, then honours the range.
      {"resume",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1 + kDateV1);
         if (!r.range.empty() && (r.if_range.empty() || r.if_range == "\"v1\""))
           return Part(fd, V1(), RangeStart(r), kSize, kTagV1);
         Answer(fd, "200 OK", kTagV1, V1());
       }},
      // An honest server that never breaks off, at about 40 KB/s (so that
      // a run lasts long enough to be watched or interrupted): the range
      // when asked for it.
      {"paced",
       [](int fd, const Request& r) {
         const size_t first = !r.range.empty() && (r.if_range.empty() || r.if_range == "\"v1\"") ? RangeStart(r) : 0;
         std::string head = "HTTP/1.1 " + std::string(first > 0 ? "206 Partial Content" : "200 OK") + "\r\n" + kTagV1 +
                            "Content-Length: " + std::to_string(kSize - first) + "\r\n";
         if (first > 0)
           head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(kSize - 1) + "/" +
                   std::to_string(kSize) + "\r\n";
         if (!Send(fd, head + "Connection: close\r\n\r\n")) return;
         for (size_t at = first; at < kSize; at += 2000) {
           if (!Send(fd, V1().substr(at, 2000))) return;
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
       }},
      {"changed", [](int fd, const Request& r) { Changed(fd, r, kTagV1 + kDateV1, kTagV2 + kDateV2, "\"v2\""); }},
      // Weak ETags only: the date is the validator.
      {"changed-date",
       [](int fd, const Request& r) {
         Changed(fd, r, "ETag: W/\"v1\"\r\n" + kDateV1, "ETag: W/\"v2\"\r\n" + kDateV2,
                 "Sun, 02 Jan 2000 00:00:00 GMT");
       }},
      // Sends the new bytes for any range, If-Range or not.
      {"ignores-if-range",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1);
         if (!r.range.empty()) return Part(fd, V2(), RangeStart(r), kSize, kTagV2);
         Answer(fd, "200 OK", kTagV2, V2());
       }},
      // Answers a range with the whole file as a 206 from byte 0.
      {"range-from-zero",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1);
         if (!r.range.empty()) return Part(fd, V1(), 0, kSize, kTagV1);
         Answer(fd, "200 OK", kTagV1, V1());
       }},
      // A 206 from byte 0 to every request after the first.
      {"always-206",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1);
         Part(fd, V1(), 0, kSize, kTagV1);
       }},
      // A 200 with an empty body to the range request.
      {"empty-200",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1);
         Answer(fd, "200 OK", "", "");
       }},
      // The range comes, but of a file of another size.
      {"other-total",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), "");
         if (!r.range.empty()) return Part(fd, V1(), RangeStart(r), 2 * kSize, "");
         Answer(fd, "200 OK", "", V1());
       }},
      {"416",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), "");
         if (!r.range.empty())
           return Answer(fd, "416 Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(kSize) + "\r\n",
                         "");
         Answer(fd, "200 OK", "", V1());
       }},
      // A range answer with more bytes than its Content-Range names.
      {"overlong",
       [](int fd, const Request& r) {
         if (r.index == 0) return Broken(fd, V1(), kTagV1);
         const size_t first = RangeStart(r);
         Answer(fd, "206 Partial Content",
                kTagV1 + "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(kSize - 1) + "/" +
                    std::to_string(kSize) + "\r\n",
                V1().substr(first) + "trailing junk", false);
       }},
      {"redirect-no-location", [](int fd, const Request&) { Answer(fd, "302 Found", "", "moved somewhere"); }},
      {"not-found", [](int fd, const Request&) { Answer(fd, "404 Not Found", "", "<html>gone</html>"); }},
      // Half the file, then nothing until the client hangs up.
      {"hold",
       [](int fd, const Request&) {
         Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n" +
                      V1().substr(0, kSize / 2));
         pollfd wait{fd, POLLIN, 0};
         char byte;
         while (poll(&wait, 1, -1) >= 0 && recv(fd, &byte, 1, 0) > 0) {
         }
       }},
      // A small file sent slowly: 20 bytes over two seconds.
      {"slow",
       [](int fd, const Request&) {
         Trickle(fd, "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\n", V1().substr(0, 20), 100);
       }},
  };
  return modes;
}

void Serve(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  // The body too (a POST's form): a socket closed with bytes unread would
  // be reset under the answer.
  const size_t end = head.find("\r\n\r\n");
  if (end != std::string::npos) {
    const std::string length = HeaderValue(head.substr(0, end + 2), "Content-Length");
    const size_t body = std::strtoul(length.c_str(), nullptr, 10);
    while (head.size() < end + 4 + body && head.size() < 65536 + body) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
  }
  Request r;
  const size_t space = head.find(' ');
  r.method = head.substr(0, space);
  const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  r.path = target.substr(0, target.find('?'));
  if (target.find('?') != std::string::npos) r.query = target.substr(target.find('?') + 1);
  r.range = HeaderValue(head, "Range");
  r.if_range = HeaderValue(head, "If-Range");
  std::string mode;
  if (r.path.starts_with("/dl/")) mode = r.path.substr(4, r.path.find('/', 4) - 4);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!mode.empty()) r.index = g_counts[mode]++;
    g_log << r.method << ' ' << r.path << " range=" << (r.range.empty() ? "-" : r.range)
          << " if-range=" << (r.if_range.empty() ? "-" : r.if_range) << std::endl;
  }
  const size_t script = ("&" + r.query).find("&s=");
  if (r.path == "/echo" && script != std::string::npos) {
    const std::string value = r.query.substr(script + 2);
    Answer(fd, "200 OK", "Content-Type: text/plain\r\n", Decode(value.substr(0, value.find('&'))));
  } else if (r.path == "/evil-headers") {
    Answer(fd, "200 OK", "X-Evil: \x1b]0;pwned\x07 \xc2\x9b" "2J\r\n", std::string("reply ") + hostile::kSafeLink);
  } else if (r.path == "/busy") {
    Answer(fd, "503 Service Unavailable", "Retry-After: 0\r\n", "busy");
  } else if (r.path == "/trickle") {
    Trickle(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", std::string(100000, 'x'), 100);
  } else if (const auto found = Modes().find(mode); found != Modes().end()) {
    found->second(fd, r);
  } else {
    Answer(fd, "404 Not Found", "", "no such page");
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--log") != 0) {
    std::fprintf(stderr, "usage: plg-hostile --log FILE\n");
    return 1;
  }
  g_log.open(argv[2], std::ios::app);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("plg-hostile");
    return 1;
  }
  std::thread([listener] {
    while (true) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) std::thread(Serve, fd).detach();
    }
  }).detach();
  std::printf("port %d\nready\n", ntohs(address.sin_port));
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}

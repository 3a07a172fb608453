/*
 * Starts plghost and the test servers as child processes and gathers what they print. Server forks
 * a program with its standard output on a pipe, reads until a "ready" line, hands back the lines
 * before it, and on destruction sends SIGTERM and reaps the child; StandIns and Hostile turn those
 * lines into ports. RunHost, RunProgram and Background share one path: Spawn points the child's
 * standard streams at files in a temporary folder and gives it private XDG folders, then Collect
 * waits, with an optional deadline, and reads the files back.
 */
#include "harness.h"

#include "hostile.h"
#include "list.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// The files the tests write get modes that plghost accepts of a
// configuration file and a plug-in folder (no write for group or others),
// whatever umask the tests run under.
[[maybe_unused]] const mode_t kUmask = umask(022);

}  // namespace

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat inspects a symlink itself, so a link counts as present even when its target is missing.
  return lstat(path.c_str(), &info) == 0;
}

PluginFolder::PluginFolder() {
// PLG_PLUGINS applies this macro to each plug-in entry, so the list becomes the plug-in names as
// string literals, each followed by a comma.
#define PLG_NAME_ENTRY(name, dialog) #name,
  for (const char* name : {PLG_PLUGINS(PLG_NAME_ENTRY)}) {
#undef PLG_NAME_ENTRY
    const std::string target = std::string(PLUGINS_DIR) + "/" + name + ".plg";
    // symlink fails when the name already exists, so a name listed twice throws here.
    if (symlink(target.c_str(), File(std::string(name) + ".plg").c_str()) != 0)
      throw std::runtime_error("cannot link " + target);
  }
}

namespace {

// The pointers borrow from `program` and `args`, which must outlive every use of the vector. The
// trailing nullptr ends the list, as execv requires.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

EchoFolder::EchoFolder() {
  if (symlink(ECHO_PLUGIN, File("EchoP.plg").c_str()) != 0) throw std::runtime_error("cannot link EchoP");
}

Server::Server(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>& lines) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv = Argv(program, args);
  pid_ = fork();
  // In the child, standard output becomes the pipe's write end. If execv returns, the child exits
  // with 127.
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops its write end, so read sees end of file once the child exits instead of
  // blocking forever.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads until "ready\n" appears or the pipe ends or fails; a chunk may also hold text after
  // "ready", which the getline loop below skips.
  while (text.find("ready\n") == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (text.find("ready\n") == std::string::npos) throw std::runtime_error(program + " did not start: " + text);
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line) && line != "ready") lines.push_back(line);
}

Server::~Server() {
  // pid_ stays -1 when fork failed.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

// "HOST:PORT:ADDR" lines, then "ready".
StandIns::StandIns(const std::vector<std::string>& extra_args) : server_(STANDINS_EXE, extra_args, lines_) {
  for (const std::string& line : lines_) {
    const size_t first = line.find(':');
    ports_[line.substr(0, first)] = std::stoi(line.substr(first + 1));
    resolve_args_.push_back("--resolve");
    resolve_args_.push_back(line);
  }
}

// "port N", then "ready".
Hostile::Hostile() : server_(HOSTILE_EXE, {"--log", dir_.File("log")}, lines_) {
  // dir_ is declared before server_, so the log path is valid when plg-hostile starts. "port 8080"
  // yields 8080 after the five-character prefix.
  if (lines_.empty() || !lines_[0].starts_with("port ")) throw std::runtime_error("plg-hostile said no port");
  port_ = std::stoi(lines_[0].substr(5));
}

std::string Hostile::Link(const std::string& path) const {
  return "http://echo.test:" + std::to_string(port_) + path;
}

std::string Hostile::Script(const std::vector<std::string>& records) const {
  std::string script;
  // hostile::kRecord goes between records only, never before the first.
  for (const std::string& record : records) script += (script.empty() ? "" : std::string(1, hostile::kRecord)) + record;
  std::string encoded;
  for (const char c : script) {
    char hex[4];
    // Every byte that is not a letter or digit becomes %XX in upper-case hex, e.g. a space becomes
    // "%20"; hex has room for '%', two digits and the terminator.
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    encoded += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
  }
  return Link("/echo?s=" + encoded);
}

std::vector<std::string> Hostile::ResolveArgs() const {
  return {"--resolve", "echo.test:" + std::to_string(port_) + ":127.0.0.1"};
}

std::string Hostile::Log() const { return ReadFile(dir_.File("log")); }

int StandIns::Port(const std::string& host) const {
  const auto found = ports_.find(host);
  if (found == ports_.end()) throw std::runtime_error("no stand-in for " + host);
  return found->second;
}

std::string StandIns::Link(const std::string& host, const std::string& path) const {
  return "http://" + host + ":" + std::to_string(Port(host)) + path;
}

namespace {

// Runs plghost in a child with its standard streams on the given files.
pid_t Spawn(const std::vector<std::string>& args, const std::string& in_path, const std::string& out_path,
            const std::string& err_path, const std::string& cwd, Stdout out_mode,
            const std::string& program = PLGHOST_EXE) {
  std::vector<char*> argv = Argv(program, args);
  // Each run has state, configuration and data folders of its own (under the
  // run's temporary folder), so no run sees another's or the user's.
  const std::string xdg = err_path + ".xdg";
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit 126 marks a failed chdir and 127 a failed exec, both visible in Result.status.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    setenv("XDG_STATE_HOME", (xdg + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (xdg + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (xdg + "/data").c_str(), 1);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = out_mode == Stdout::Full ? open("/dev/full", O_WRONLY)
                                             : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // With Closed, the output file is still created, but descriptor 1 is closed before exec.
    if (out_mode == Stdout::Closed) close(STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

Result Collect(pid_t pid, const std::string& out_path, const std::string& err_path, int limit_seconds = 0) {
  int status = 0;
  bool hung = false;
  if (limit_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    // Polls every 20 ms. At the deadline the child is killed with SIGKILL and reaped, so status
    // then reports a signal and becomes -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        hung = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else {
    waitpid(pid, &status, 0);
  }
  Result result;
  result.hung = hung;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace

Result RunHost(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
               Stdout out, int limit_seconds) {
  // io holds in, out, err and the .xdg folders, and is removed on return, after Collect has read
  // the files.
  TempDir io;
  WriteFile(io.File("in"), input);
  const pid_t pid = Spawn(args, io.File("in"), io.File("out"), io.File("err"), cwd, out);
  Result result = Collect(pid, io.File("out"), io.File("err"), limit_seconds);
  // With Full or Closed, nothing plghost printed reached the file, so out is emptied.
  if (out != Stdout::File) result.out.clear();
  return result;
}

Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir io;
  WriteFile(io.File("in"), "");
  const pid_t pid = Spawn(args, io.File("in"), io.File("out"), io.File("err"), "", Stdout::File, program);
  return Collect(pid, io.File("out"), io.File("err"));
}

Background::Background(const std::vector<std::string>& args) {
  WriteFile(io_.File("in"), "");
  pid_ = Spawn(args, io_.File("in"), io_.File("out"), io_.File("err"), "", Stdout::File);
}

Background::~Background() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Result Background::Finish() {
  // Waits with no limit. Setting pid_ to -1 stops the destructor from signalling or reaping the
  // finished child again.
  const Result result = Collect(pid_, io_.File("out"), io_.File("err"));
  pid_ = -1;
  return result;
}

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  // getline yields no empty line after a final newline, but an empty line inside the output throws
  // as not JSON.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);  // bound but never listening: connections to it are refused
  return ntohs(address.sin_port);
}

}  // namespace e2e

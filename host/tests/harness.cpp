#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

TempDir::TempDir() {
  char name[] = "/tmp/plghost-e2e-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  nftw(
      path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return std::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

PluginFolder::PluginFolder() {
  for (const char* name : {"DravikP", "QuillaxP", "BrondelP", "MarzetP", "CorvathP", "PellitonP"}) {
    const std::string target = std::string(PLUGINS_DIR) + "/" + name + ".plg";
    if (symlink(target.c_str(), File(std::string(name) + ".plg").c_str()) != 0)
      throw std::runtime_error("cannot link " + target);
  }
}

namespace {

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

StandIns::StandIns(const std::vector<std::string>& extra_args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string program = STANDINS_EXE;
  std::vector<char*> argv = Argv(program, extra_args);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  // "HOST:PORT:ADDR" lines, then "ready".
  std::string text;
  char buffer[4096];
  while (text.find("ready\n") == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (text.find("ready\n") == std::string::npos) throw std::runtime_error("the stand-ins did not start: " + text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line != "ready") {
    const size_t first = line.find(':');
    ports_[line.substr(0, first)] = std::stoi(line.substr(first + 1));
    resolve_args_.push_back("--resolve");
    resolve_args_.push_back(line);
  }
}

StandIns::~StandIns() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

int StandIns::Port(const std::string& host) const {
  const auto found = ports_.find(host);
  if (found == ports_.end()) throw std::runtime_error("no stand-in for " + host);
  return found->second;
}

std::string StandIns::Link(const std::string& host, const std::string& path) const {
  return "http://" + host + ":" + std::to_string(Port(host)) + path;
}

Result RunHost(const std::vector<std::string>& args, const std::string& input, const std::string& cwd) {
  TempDir io;
  const std::string in_path = io.File("in"), out_path = io.File("out"), err_path = io.File("err");
  WriteFile(in_path, input);
  const std::string program = PLGHOST_EXE;
  std::vector<char*> argv = Argv(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);  // bound but never listening: connections to it are refused
  return ntohs(address.sin_port);
}

}  // namespace e2e

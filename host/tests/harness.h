// Runs plghost and the stand-ins as the user would: separate processes,
// real HTTP on 127.0.0.1, every host name mapped with --resolve.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

std::string ReadFile(const std::string& path);  // "<missing>" when absent
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A plug-in folder holding links to the build's six plug-ins, where the
// tests write account files.
class PluginFolder : public TempDir {
 public:
  PluginFolder();
};

// plg-standins on free ports, stopped (SIGTERM) when the object goes.
class StandIns {
 public:
  explicit StandIns(const std::vector<std::string>& extra_args = {});
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  int Port(const std::string& host) const;
  // "http://" + host + ":" + port + path.
  std::string Link(const std::string& host, const std::string& path) const;
  // "--resolve", "HOST:PORT:127.0.0.1" for every host name served.
  const std::vector<std::string>& ResolveArgs() const { return resolve_args_; }

 private:
  pid_t pid_ = -1;
  std::map<std::string, int> ports_;
  std::vector<std::string> resolve_args_;
};

struct Result {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs plghost with the arguments and `input` on its standard input (a
// file, so not a terminal), in folder `cwd` when given.
Result RunHost(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& cwd = "");

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace e2e

// Runs plghost and the stand-ins as the user would: separate processes,
// real HTTP on 127.0.0.1, every host name mapped with --resolve.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace e2e {

using common::ReadFile;
using common::WriteFile;
bool Exists(const std::string& path);

// A fresh folder, removed with everything in it.
using TempDir = common::TempDir;

// A plug-in folder holding links to the build's six plug-ins, where the
// tests write account files.
class PluginFolder : public TempDir {
 public:
  PluginFolder();
};

// A plug-in folder holding only EchoP, the test plug-in that does what
// the page it fetches says (hostile.h).
class EchoFolder : public TempDir {
 public:
  EchoFolder();
};

// A server program started on free ports, stopped (SIGTERM) when the
// object goes. `lines` gets what it printed before "ready".
class Server {
 public:
  Server(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>& lines);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

 private:
  pid_t pid_ = -1;
};

// plg-standins on free ports, stopped (SIGTERM) when the object goes.
class StandIns {
 public:
  explicit StandIns(const std::vector<std::string>& extra_args = {});
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  int Port(const std::string& host) const;
  // "http://" + host + ":" + port + path.
  std::string Link(const std::string& host, const std::string& path) const;
  // "--resolve", "HOST:PORT:127.0.0.1" for every host name served.
  const std::vector<std::string>& ResolveArgs() const { return resolve_args_; }

 private:
  std::map<std::string, int> ports_;
  std::vector<std::string> resolve_args_;
  std::vector<std::string> lines_;
  Server server_;
};

// plg-hostile, the misbehaving web server, on a free port, serving as the
// host echo.test (EchoP's).
class Hostile {
 public:
  Hostile();
  int port() const { return port_; }
  // "http://echo.test:PORT" + path.
  std::string Link(const std::string& path) const;
  // An EchoP link whose page is this script (records joined by kRecord).
  std::string Script(const std::vector<std::string>& records) const;
  // "--resolve", "echo.test:PORT:127.0.0.1".
  std::vector<std::string> ResolveArgs() const;
  // The request log so far: "METHOD PATH range=R if-range=I" lines.
  std::string Log() const;

 private:
  TempDir dir_;
  std::vector<std::string> lines_;
  Server server_;
  int port_ = 0;
};

struct Result {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
  bool hung = false;  // still running at the limit, and killed
};

// Where plghost's standard output goes: a file read back into Result.out,
// /dev/full (every write fails), or nowhere (closed).
enum class Stdout { File, Full, Closed };

// Runs plghost with the arguments and `input` on its standard input (a
// file, so not a terminal), in folder `cwd` when given. Its state,
// configuration and data folders (XDG_STATE_HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME) are fresh ones of
// the run: a test that keeps state across runs names it with --state.
// With `limit_seconds`, a run still going then is killed and marked `hung`,
// so that a hang fails its test instead of blocking the suite (a bound on
// hanging, far above any run's time, never one on speed).
Result RunHost(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& cwd = "", Stdout out = Stdout::File, int limit_seconds = 0);
// The same for another plghost program (an installed one).
Result RunProgram(const std::string& program, const std::vector<std::string>& args);

// plghost started in the background, its output to files; Finish waits.
class Background {
 public:
  explicit Background(const std::vector<std::string>& args);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  pid_t pid() const { return pid_; }
  Result Finish();

 private:
  TempDir io_;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// Each line of --json output, parsed (a line that is not JSON throws).
std::vector<nlohmann::json> JsonLines(const std::string& out);

}  // namespace e2e

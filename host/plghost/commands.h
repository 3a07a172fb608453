// plghost's commands, one file each (command_*.cpp), and the pieces they
// share (commands.cpp). main.cpp only wires the options to them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "download.h"
#include "exit_codes.h"
#include "failover.h"
#include "registry.h"
#include "report.h"
#include "services.h"
#include "state.h"

namespace plghost {

// --on-complete, --on-error, --hook-timeout.
struct HookArgs {
  std::string on_complete;
  std::string on_error;
  std::chrono::milliseconds timeout{60000};
};

// Everything a command that resolves links works with.
struct Setup {
  HostOptions host;
  Pacing pacing;
  std::string state_path;  // "" the default
  bool json = false;
  std::string only_plugin;
  HookArgs hooks;
};

struct DownloadArgs {
  std::vector<std::string> links;
  std::string batch;
  std::string output;  // -o
  std::string folder;  // -P
  std::string archive;
  DownloadOptions options;
};

struct ServeArgs {
  std::string listen = "127.0.0.1:6464";
  bool listen_any = false;
  std::vector<std::string> allow_hosts;
  std::string folder;      // -P: the download root
  std::string archive;
  std::string queue_path;  // "" the default
  std::string token_path;  // "" the default
  DownloadOptions options;
};

// The clients of a running service: add, queue.
struct ClientArgs {
  std::string server = "http://127.0.0.1:6464";
  std::string token_path;  // "" the default
  std::vector<std::string> links;
  std::string batch;
  std::string folder;
  std::string state;  // queue --state
};

// ADDR:PORT as --listen takes it; "localhost" is 127.0.0.1. Returns why it
// is refused, or "".
std::string ParseListen(const std::string& text, std::string& address, int& port);
bool IsLoopback(const std::string& address);
// $XDG_STATE_HOME/plghost/queue.db, or ~/.local/state/plghost/queue.db.
std::string DefaultQueuePath();

int Serve(const Setup& setup, ServeArgs& args);
int Token(const ClientArgs& args);
int AddLinks(const Setup& setup, const ClientArgs& args);
int ShowQueue(const Setup& setup, const ClientArgs& args);

int Resolve(const Setup& setup, const std::vector<std::string>& args, const std::string& batch_path, bool urls_only);
int Download(const Setup& setup, DownloadArgs& args);
int List(const HostOptions& options);
struct AccountsArgs {
  std::string name;  // "" every plug-in
  long line = 0;     // with `reset`: only the entry on this line of the file (0: every entry)
  bool reset = false;
};
// Each plug-in's entries with their secrets masked, the next one, and what
// plghost knows of each; or with `reset`, ends the rests of refused entries.
int Accounts(const Setup& setup, const AccountsArgs& args);
int Options(const HostOptions& options, const std::string& name);

// What the list command shows of a plug-in.
struct PluginInfo {
  std::string name;
  std::string version;
  std::vector<std::string> hosts;
  std::string about;
  bool dialog = false;
};
PluginInfo InfoOf(Plugin& plugin);

// What the accounts command shows of one plug-in's account file.
AccountsView ViewOfAccounts(const Pacing& pacing, const Plugin& plugin, StateFile& state, double now);

// What the commands share.

// Says that standard output failed; returns its exit code.
int StdoutFailed();
int NoLinks(const std::string& command);
// The exit code of a run of `count` links whose reports ended in `status`:
// a batch file that could not be read to its end makes it a usage error.
int Finish(const std::string& command, Exit status, const Links& links, size_t count);
// A line of the batch file that is too long to be read as a link.
void BadLine(LinkReport& report, const std::string& why);

// The plug-ins of a run, bound to its context.
struct Loaded {
  // Says on stderr what could not be loaded.
  explicit Loaded(const HostOptions& options);

  RunContext run;  // outlives the plug-ins, which call into it until unloaded
  Plugins plugins;
  bool failed = false;
};

// The state file of the run; null (said on stderr) when its path must not
// be used.
std::optional<StateFile> OpenState(const Setup& setup);

// A link resolved: its report so far, and the plug-in when it gave a direct link.
struct Resolved {
  LinkReport report;
  Plugin* plugin = nullptr;
};
Resolved ResolveOne(const Setup& setup, Loaded& loaded, Failover& failover, const std::string& raw);

}  // namespace plghost

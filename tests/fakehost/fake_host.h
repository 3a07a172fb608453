// A scripted download-manager host for tests. It offers all thirteen services
// with the host's calling convention, records every call in order, answers
// transfers from a script, and loads the real plug-in libraries.
//
// The services are plain C functions, so there is one host per process: call
// Reset() (the fixture does) before each test.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "service_list.h"
#include "temp_dir.h"

namespace fake {

struct Call {
  std::string service;            // "HostGet", "ShowMsg", ...
  std::vector<std::string> args;  // texts as passed, integers in decimal
  bool operator==(const Call&) const = default;
};

// Readable call lists in test failures: control and high bytes as \xNN,
// long texts cut short.
void PrintTo(const Call& call, std::ostream* os);

struct Answer {
  std::string body;     // handed to the sink
  std::string headers;  // what GetHeaders hands over after this transfer
};

enum class SinkMode { Once, Never, Twice };

struct Host {
  // Script: answers per method ("GET", "POST", "HEAD") and URL. An unscripted
  // transfer delivers an empty body and empty headers.
  std::map<std::pair<std::string, std::string>, Answer> answers;
  // Services whose lookup (or PlgInit argument) is null, by name.
  std::set<std::string> null_services;
  SinkMode sink_mode = SinkMode::Once;
  // What SimpleOptions hands to the sink; Never/empty means cancelled.
  std::string options_reply;

  std::vector<Call> calls;
  std::string last_headers;
  int stack_faults = 0;  // 32-bit x86: sink calls that did not pop exactly their argument

  void Reset();
  void On(const std::string& method, const std::string& url, std::string body,
          std::string headers = {}) {
    answers[{method, url}] = Answer{std::move(body), std::move(headers)};
  }
  // Only the calls of the named services, in order.
  std::vector<Call> CallsOf(std::initializer_list<const char*> services) const;
  std::vector<std::string> Replies() const;
  std::vector<std::string> Logs() const;
  // Whether the data of any post so far holds `text`.
  bool Posted(const std::string& text) const;
};

Host& TheHost();

// One real plug-in library, loaded by dlopen from the build's Plugins folder.
class Plugin {
 public:
  explicit Plugin(const std::string& name);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // PlgInit with the fake host's services (nulls as the host is told).
  void Init(uint32_t debug_flag, const char* plugin_dir);
  void Destroy() { destroy_(); }
  void GetAbout() { about_(); }
  void GetDirectLink(const char* link) { link_(link); }
  bool HasOptions() const { return options_ != nullptr; }
  void GetOptions() { options_(); }
  void* Symbol(const char* name) const;

 private:
  void Resolve(const std::string& name);
  void* handle_ = nullptr;
  PlgInitFn init_ = nullptr;
  PlgVoidFn destroy_ = nullptr, about_ = nullptr, options_ = nullptr;
  PlgGetDirectLinkFn link_ = nullptr;
};

// A fresh folder for a plug-in; path() has its trailing separator.
using TempDir = common::TempDir;

using common::ReadFile;
using common::WriteFile;
// The names in a folder, sorted; "." and ".." left out.
std::vector<std::string> Listing(const std::string& folder);
bool Exists(const std::string& path);
void MakeReadOnly(const std::string& path);

// The file a plug-in keeps its accounts in: "DravikP" keeps "DravikL.txt".
std::string AccountFile(const std::string& plugin);
// The lock file kept beside it by every writer: "DravikP" locks "DravikL.lck".
std::string LockFile(const std::string& plugin);
// Makes `entry` the one line, ended by CR LF, of the plug-in's account file in `dir`.
void WriteAccount(const TempDir& dir, const std::string& plugin, const std::string& entry);

// One link request through a freshly loaded plug-in bound to `dir`: the calls
// of the request only, PlgInit's dropped (TheHost().calls holds the same).
std::vector<Call> LinkRequest(const std::string& plugin, const TempDir& dir, const std::string& link,
                              uint32_t debug_flag = 0);

// What the host records when the plug-in replies `text`.
inline Call ReplyCall(const std::string& text) { return {"HostReply", {text}}; }

// Whether the plug-in draws the digit after a found link at random (1 to 6);
// the others write a fixed one.
inline bool DrawsDigit(const std::string& plugin) { return plugin == "BrondelP" || plugin == "MarzetP"; }

// Writes the random digit of a link reply as "#", so that the reply can be
// compared whole. False, and the reply untouched, when it is a "%" reply or
// does not end in a bar and a digit from 1 to 6.
inline bool MaskDigit(std::string& reply) {
  const size_t n = reply.size();
  if (n < 2 || reply[0] == '%' || reply[n - 2] != '|' || reply[n - 1] < '1' || reply[n - 1] > '6')
    return false;
  reply[n - 1] = '#';
  return true;
}

// Every plug-in of plugins/list.h, by name, in its order.
extern const std::vector<const char*> kAllPlugins;
// Whether the list gives the plug-in the options dialog.
bool HasDialog(const std::string& plugin);

// The six services PlgInit takes, in its order (null where the host is told).
void Services(void* out[6]);

#if defined(__i386__)
// Calls fn with `count` 32-bit arguments and returns how far the stack
// pointer moved across the call: 0 when the callee removed its arguments.
int CallMeasuringStack(void* fn, const uint32_t* args, int count);
#endif

}  // namespace fake

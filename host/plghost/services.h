// The thirteen host services that the plug-ins call, and the one run
// context they work in.
//
// The services are plain C functions without a pointer of the caller's, so
// they find the run through the one context that is bound while plghost
// runs. Only one thread calls into plug-ins (the one that resolves links;
// downloads run on a thread of their own and never reach a service), and it
// makes one call at a time, so the context holds one call under way.
#pragma once

#include <iosfwd>
#include <string>

#include "plugin_api.h"
#include "session.h"
#include "stats.h"

namespace plghost {

struct Plugin;

struct HostOptions {
  std::string plugins_dir;
  SessionConfig http;
  bool verbose = false;  // plug-in logs and transfers on stderr
  bool debug = false;    // debug flag for the plug-ins; implies the logs
  bool no_wait = false;  // WaitTime returns at once
  Retry retry;           // page transfers that fail in transit are tried again
  bool insecure = false;  // --insecure-config: plug-ins also from a folder others can write
};

// The options dialog being drawn (the options command).
struct DialogContext {
  std::istream* in;
  std::ostream* out;
  bool tty;
  bool shown = false;      // SimpleOptions was called
  bool confirmed = false;  // and the user saved
  int messages = 0;        // ShowMsg calls after that: the plug-in could not save
};

// One link request under way: what the services gather for the caller.
struct RequestState {
  bool replied = false;
  std::string reply;
  std::string transfer_error;  // the first failed transfer's error
  std::string link_host;       // SetCookie's host
};

class RunContext {
 public:
  // Binds this context for the services; one at a time.
  explicit RunContext(const HostOptions& options);
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const HostOptions& options;
  Plugin* calling = nullptr;               // the plug-in inside one of its exports
  bool binding = false;                    // inside PlgInit: HostReply registers
  std::string* message_capture = nullptr;  // PlgGetAbout: ShowMsg is captured
  DialogContext* dialog = nullptr;         // PlgGetOptions: SimpleOptions draws it
  RequestState request;                    // PlgGetDirectLink: its outcome
};

// Puts the plug-in on the context for one call into it (and, with --stats,
// counts the call's CPU time as the plug-in's).
class Calling {
 public:
  Calling(RunContext& run, Plugin& plugin);
  ~Calling();
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  RunContext& run_;
  Plugin* saved_;
  stats::Side plugin_code_{true};  // --stats: the call's CPU time is the plug-in's
};

// The six services handed to PlgInit; the seven others come from HostGetProc.
struct ServiceTable {
  HostGetFn get;
  HostPostFn post;
  HostLogFn log;
  HostGetProcFn get_proc;
  HostSaveFileFn save_file;
  HostReplyFn reply;
};
ServiceTable Services();

}  // namespace plghost

// Failover: resolving one link the way an unattended run needs it: no two requests to
// a plug-in closer than the interval (across runs too), and when a verdict
// is about the account, the same link asked again, so that the plug-in
// takes its next entry: at most one try per entry, and at most max_tries in
// all. An entry refused for an account reason is not taken again during the
// run, nor by later runs until its cooldown has passed: plghost moves the
// plug-in's counter past it before the request. plghost runs sharing a
// plug-in folder take turns with each plug-in for a whole link (a lock file
// of plghost's own beside the account file's lock), so the entry a request
// used is known; when another program moved the counter meanwhile, nothing
// is recorded of that request.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "protocol.h"
#include "registry.h"
#include "state.h"

namespace plghost {

struct Pacing {
  double interval = 1;     // --interval: seconds between two link requests to a plug-in
  double cooldown = 3600;  // --cooldown: seconds an entry refused for an account reason rests
  int max_tries = 5;       // --max-tries: calls of PlgGetDirectLink for one link
};

// The lock file of a plug-in's turn: "DravikL.turn" beside the account
// file's own lock.
std::string TurnLockPath(const std::string& account_path);

struct Resolution {
  Outcome outcome;
  int tries = 0;     // calls of PlgGetDirectLink
  long account = 0;  // the entry line of the last try (0: none known)
};

class Failover {
 public:
  Failover(StateFile& state, const Pacing& pacing) : state_(state), pacing_(pacing) {}

  // Only the thread that loaded the plug-ins calls this.
  Resolution Resolve(Plugin& plugin, const LinkParts& link);

 private:
  void Wait(Plugin& plugin);

  StateFile& state_;
  const Pacing pacing_;
  // Entries refused during this run: account file, line, key.
  std::set<std::pair<std::string, std::pair<long, std::string>>> refused_;
};

}  // namespace plghost

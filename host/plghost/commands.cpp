#include "commands.h"

#include "output.h"

namespace plghost {

std::string DefaultQueuePath() { return XdgFile("XDG_STATE_HOME", ".local/state", "queue.db"); }

int StdoutFailed() {
  Error("cannot write to standard output: " + StdoutError());
  return Code(Exit::Failed);
}

int NoLinks(const std::string& command) {
  Error(command + ": no links given (see plghost " + command + " --help)");
  return Code(Exit::Usage);
}

// The exit code of a run of `count` links whose reports ended in `status`:
// a batch file that could not be read to its end makes it a usage error.
int Finish(const std::string& command, Exit status, const Links& links, size_t count) {
  if (const std::string error = links.Error(); !error.empty()) {
    Error(error);
    if (status == Exit::Ok) status = Exit::Usage;
  }
  if (count == 0) return NoLinks(command);
  return Code(status);
}

// A line of the batch file that is too long to be read as a link.
void BadLine(LinkReport& report, const std::string& why) {
  report.result = LinkResult::NoPlugin;
  report.message = why;
  report.exit = Exit::Usage;
}

std::optional<StateFile> OpenState(const Setup& setup) {
  const bool chosen = !setup.state_path.empty();
  std::string error;
  std::optional<StateFile> state = StateFile::Open(chosen ? setup.state_path : DefaultStatePath(), chosen, error);
  if (!state)
    Error("cannot keep the state: " + error + (chosen ? "; name another file with --state" : "; move it away"));
  return state;
}

Loaded::Loaded(const HostOptions& options) : run(options) {
  std::vector<std::string> warnings;
  const std::string error = LoadPlugins(run, plugins, warnings);
  for (const std::string& w : warnings) Error(w);
  if (!error.empty()) {
    Error(error);
    failed = true;
  }
}

}  // namespace plghost

// What a run says about each link: a line for people (stdout or stderr), or
// with --json one JSON object per link per line on stdout. Reports are
// printed in the order of the links, whatever order downloads end in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exit_codes.h"
#include "protocol.h"

namespace plghost {

struct LinkReport {
  std::string link;
  std::string plugin;   // "" none
  LinkResult result = LinkResult::NoPlugin;
  std::string direct;   // "" none
  std::string message;  // "" none: the plug-in's message, the transfer's error, ...
  int tries = 0;
  long account = 0;     // the entry line of the last try; 0 none
  Exit exit = Exit::Ok;
  bool download = false;
  std::string file;     // downloads: the target ("" none)
  std::optional<uint64_t> bytes;

  // For people: a line on stdout (printed as it stands) and lines on stderr
  // (each after "plghost: "); --json replaces the stdout line.
  std::string out;
  std::vector<std::string> notes;
};

// The JSON object of a report, on one line, ASCII only: control bytes and
// every other character escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonLine(const LinkReport& report);

// What the accounts command shows of one plug-in's account file.
struct AccountEntryView {
  long line = 0;         // as the plug-ins count (the counter line is 0), as in the links' "account"
  long file_line = 0;    // as an editor counts: what people are shown
  std::string shown;     // the entry, its secret masked
  bool next = false;     // the entry the next request takes
  bool known = false;    // the state file has it
  std::string result;    // as the state file has it; "" none
  std::string message;   // its refusal; "" none
  double time = 0;       // of the request
  bool refused = false;  // for an account reason
  bool resting = false;  // refused, and passed over until `until`
  double until = 0;
};
struct AccountsView {
  std::string plugin;
  std::string file;
  std::string status;  // "missing", "unreadable", "ok"
  long next = 0;       // the next entry's line; 0 none
  std::vector<AccountEntryView> entries;
};

// An entry's last result as people read it: "ok" for a direct link,
// "refused" for an account reason, "file not found", ...; --json keeps the
// result words of the links' objects.
std::string ResultForPeople(const std::string& result, bool refused);

// The view as lines for people (the file, then an entry a line), or with
// `json` as one JSON object on one line.
std::vector<std::string> AccountsLines(const AccountsView& view, bool json);
nlohmann::ordered_json AccountsJson(const AccountsView& view);

// Prints reports in the order of their links.
class Reporter {
 public:
  explicit Reporter(bool json) : json_(json) {}
  // The report of link `index` (0, 1, ...): printed once every link before
  // it is. False when standard output could not be written.
  bool Add(size_t index, LinkReport report);
  // The exit code of the first link (in order) that did not resolve.
  Exit status() const { return status_; }
  size_t count() const { return next_; }

 private:
  bool json_;
  std::map<size_t, LinkReport> waiting_;
  size_t next_ = 0;
  Exit status_ = Exit::Ok;
};

}  // namespace plghost

/*
 * Runs every profile's plug-in through one fixed script in a shared folder, writes what happened
 * as text, and builds the text that result must equal. RotationTranscript loads each plug-in in
 * turn, scripts the host for each step, and calls Step after every request or options save. Step
 * prints the recorded calls and the state of the folder. The set of earlier names carries over
 * from one plug-in to the next, so the output follows the order of AllProfiles.
 */
#include "rotation_script.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "profile.h"

namespace fake {

namespace {

// Bytes as the tests print them: printable ASCII as it is, the rest \xNN.
std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // The backslash itself is escaped too, so a \x in the output always stands for exactly one
    // byte: a backslash gives \x5C and a CR (13) gives \x0D.
    if (c >= 32 && c < 127 && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string WithoutFolder(std::string text, const std::string& folder) {
  // The search resumes 5 characters past the match, the length of "<dir>", so it goes on after the
  // inserted text: "/t/d/P1.html" with folder "/t/d/" gives "<dir>P1.html".
  for (size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += 5)
    text.replace(at, folder.size(), "<dir>");
  return text;
}

// After each step: the calls, the account file, and what lies beside it.
// The files the earlier plug-ins left are written "<earlier>" when all are
// still there, so that a plug-in's part of the transcript is its own.
void Step(std::ostream& out, const std::string& plugin, const std::set<std::string>& earlier, const TempDir& dir,
          const std::string& what) {
  out << what << "\n";
  for (Call call : TheHost().calls) {
    // Only the printed copy is masked; otherwise the random digit of BrondelP and MarzetP would
    // make each run's text differ.
    if (call.service == "HostReply" && DrawsDigit(plugin)) MaskDigit(call.args[0]);
    std::ostringstream line;
    PrintTo(call, &line);
    out << "  " << WithoutFolder(line.str(), dir.path()) << "\n";
  }
  out << "  file " << Escaped(ReadFile(dir.File(AccountFile(plugin)))) << "\n  beside";
  const std::vector<std::string> listing = Listing(dir.path());
  const std::set<std::string> beside(listing.begin(), listing.end());
  // std::includes needs both ranges sorted, which both std::sets are.
  if (std::includes(beside.begin(), beside.end(), earlier.begin(), earlier.end())) out << " <earlier>";
  for (const std::string& name : listing)
    if (!earlier.contains(name)) out << " " << name;
  out << "\n";
}

}  // namespace

std::string RotationTranscript(const TempDir& dir) {
  std::ostringstream out;
  std::set<std::string> earlier;
  for (const Profile* p : AllProfiles()) {
    const RotationRun& s = p->rotation;
    const std::string plugin = p->name;
    out << "== " << plugin << "\n";
    WriteFile(dir.File(AccountFile(plugin)), s.accounts);
    Host& host = TheHost();
    host.Reset();
    Plugin loaded(plugin);
    loaded.Init(1, dir.path().c_str());
    // Clearing the calls and the answers first makes each step's block hold only its own calls,
    // answered only by that step's script.
    const auto run = [&](const std::vector<Transfer>& script, const std::string& what) {
      host.calls.clear();
      host.answers.clear();
      for (const Transfer& t : script) host.On(t.method, t.url, t.body, t.headers);
      loaded.GetDirectLink(s.link.c_str());
      Step(out, plugin, earlier, dir, what);
    };
    run(s.found, "request, found");
    run(s.failure, "request, failure");
    if (s.options_reply) {
      host.calls.clear();
      host.options_reply = s.options_reply;
      loaded.GetOptions();
      Step(out, plugin, earlier, dir, "options saved");
    }
    run(s.found, "request, found");
    run(s.found, "request, found");
    const std::vector<std::string> listing = Listing(dir.path());
    earlier.insert(listing.begin(), listing.end());
  }
  return out.str();
}

std::string ExpectedRotationTranscript() {
  std::string all;
  for (const Profile* p : AllProfiles()) {
    // The message takes the place of the whole text, so the comparison fails and names the
    // profile.
    if (!p->rotation.transcript) return std::string(p->name) + "'s profile has no rotation transcript";
    all += "== " + std::string(p->name) + "\n" + p->rotation.transcript;
  }
  return all;
}

}  // namespace fake

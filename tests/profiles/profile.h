// One test profile per plug-in: what the cross-plug-in suites need to know
// of it, in one place (tests/profiles/<Name>.cpp). The suites iterate
// AllProfiles(), which follows plugins/list.h: a listed plug-in without a
// profile leaves `fake::profiles::<Name>` undefined, and the link says so.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fake {

// One transfer of a scripted path.
struct Transfer {
  std::string method, url, body, headers = {};
};

// What a plug-in meets on a link whose pages all go well.
struct FoundPath {
  std::vector<Transfer> transfers;
  size_t main;        // the first page whose text decides how the request goes on
  std::string reply;  // "#" stands for the random digit
};

struct Profile {
  const char* name;

  // Binding: the services looked up at PlgInit in order, the registration
  // and the about text.
  std::vector<std::string> lookups;
  const char* registration;
  const char* about;

  // The request frame.
  const char* banner;         // null: no banner line
  int dumps;                  // name + 1..dumps + ".html" removed at the start
  const char* hint;           // the account hint, "" when the plug-in has none
  const char* frame_link;     // a link the frame ends on before any transfer

  // The happy path.
  bool logins;                // entries are login:password, else GOLD numbers
  std::string entry;          // the one account of the file
  std::string link_head;      // up to the host name; DravikP's carries a file password
  std::string host;
  FoundPath (*found)(const std::string& root, const std::string& file);
  // Services without which the found path cannot reach its link.
  std::set<std::string> needs;

  // Markers: one that, seen on the main page, would end the request at
  // once; every marker, in the order the flow tests them, and the reply to
  // pages made of all of them; those that mean something only with a form
  // or a link around them.
  std::string spoiler;
  std::vector<std::string> markers;
  std::string markers_reply;
  std::vector<std::string> lone_markers;

  // Options dialog: a reply and the file it leaves from entry + CR LF
  // (empty for a plug-in without a dialog).
  std::string options_reply = {};
  std::string options_file = {};
};

inline void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }

// Every plug-in's profile, in the order of plugins/list.h.
const std::vector<const Profile*>& AllProfiles();
// The same as values, for ::testing::ValuesIn.
std::vector<Profile> ProfileValues();

// Shared by the profiles' paths.
extern const std::string kWelcome;
std::string Redirect(const std::string& to);

}  // namespace fake

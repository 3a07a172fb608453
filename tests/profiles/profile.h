// One test profile per plug-in: what the cross-plug-in suites need to know
// of it, in one place (tests/profiles/<Name>.cpp). The suites iterate
// AllProfiles(), which follows plugins/list.h: a listed plug-in without a
// profile leaves `fake::profiles::<Name>` undefined, and the link says so.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fake {

// One transfer of a scripted path.
struct Transfer {
  std::string method, url, body, headers = {};
};

// Secrets: the sentinels a path may carry, and an answer that redirects to
// `to` with the session cookie in every form servers use. A transfer of a
// secret path without headers of its own answers with the cookies and 200.
struct Sentinels {
  std::string password, gold, file_password, cookie;
  std::string (*moved)(const std::string& to);
};

// One path through a plug-in in debug mode.
struct SecretPath {
  std::string name, link;
  std::vector<Transfer> answers;
  std::optional<std::string> reply = std::nullopt;  // none: no reply; "#" for a random digit
  std::string sent = {};                            // a secret that must go out in a post
  bool in_a_value = false;  // the secret lands in a field whose value names it
};

struct SecretRun {
  std::string entry;  // the one account entry, holding the plug-in's secret
  std::vector<SecretPath> paths;
};

// A download link with nothing in it, met at the end of `script`.
struct EmptyLinkRun {
  std::string name, link;
  std::vector<Transfer> script;
};

// Where a rotation run's found pages point.
inline const std::string kRotationFound = "http://dl.example.net/file.zip";

// The fixed rotation run (tests/fakehost/rotation_script.cpp): the account
// file at the start, the pages of a found link and of a failure, the dialog's
// reply (null: no dialog), and what the run must write for this plug-in.
struct RotationRun {
  std::string link, accounts;
  std::vector<Transfer> found, failure;
  const char* options_reply;
  const char* transcript;
};

// Against its stand-in (host/standins), through plghost: the path of its
// links before the file id, an entry the stand-in accepts and one it
// refuses, the verdict on that one (about the account: plghost rotates on
// it), the host of the direct links and the verdict on a deleted file.
struct StandinRun {
  const char* page;
  const char* good;
  const char* bad;
  const char* refusal;
  const char* direct_host;
  const char* deleted;
};

// The Windows test host's run (tests/win32): a link, the one account entry,
// the pages of a found link and its reply (without "|digit" where the digit
// is drawn), a failure's pages and reply, and a dialog reply with the file it
// leaves from "1\r\n" (null: no dialog).
struct WindowsRun {
  const char* link;
  const char* account;
  std::vector<Transfer> found;
  const char* found_reply;
  std::vector<Transfer> failure;
  const char* failure_reply;
  const char* options_reply;
  const char* options_file;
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

  // Secrets: every path in debug mode with the sentinels.
  SecretRun (*secrets)(const Sentinels&) = nullptr;

  // Hostile pages: the account given; a plug-in that posts the account
  // where the page's form says has `account_form` (the page with the form
  // sending to `action`) and what of the account goes into that post; one
  // that signs in builds the address from the link: `sign_in` for
  // `sign_in_link`.
  std::string hostile_entry = {};
  std::string (*account_form)(const std::string& action) = nullptr;
  std::string account_form_secret = {};
  std::string sign_in_link = {}, sign_in = {};
  EmptyLinkRun empty_link = {};

  RotationRun rotation = {};

  StandinRun standin = {};

  WindowsRun windows = {};
};

inline void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }

// Every plug-in's profile, in the order of plugins/list.h.
const std::vector<const Profile*>& AllProfiles();
// The same as values, for ::testing::ValuesIn.
std::vector<Profile> ProfileValues();
// The profile of a listed plug-in; one not listed stops the test program
// with its name.
const Profile& ProfileOf(const std::string& name);

// Shared by the profiles' paths.
extern const std::string kWelcome;
extern const std::string kWelcomeUser1;
std::string Redirect(const std::string& to);
// The headers of a bare redirect to `to`.
std::string Moved(const std::string& to);

}  // namespace fake

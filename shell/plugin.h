// What each plug-in brings to the shared shell: one table of constants and
// its resolver. The shell's exports, frame and dialog are written once and
// driven by this table; every plug-in defines exactly one `kPlugin`.
#pragma once

#include <string>

namespace shell {

// The values of one link request, filled by the frame.
struct Request {
  std::string link;
  std::string file_password;   // cut from the link by a plug-in's link hook
  std::string login, password;  // plug-ins with logins
  std::string gold_number;      // plug-ins with GOLD numbers, trimmed
};

enum class EntryUse { LoginPassword, GoldNumber };
enum class OptionsFamily { None, Login, GoldNumbers };

struct PluginTraits {
  const char* name;                 // "DravikP"; also the dump file prefix
  const char* lookups[8];           // services looked up at PlgInit, in order, null-ended
  const char* registration;         // host names + "|1036"
  const char* banner;               // null: no banner line
  const char* about;                // three lines joined by LF

  // Request frame.
  int dumps_removed;                // name + 1..n + ".html" removed at the start
  bool format_check;                // entries must hold ":"
  EntryUse entry_use;
  // The account hint: "Enter your <what to enter> into ... if you not have
  // <what users lack>". Null: an empty hint.
  const char* hint_what_to_enter;   // "premium Login and Password"
  const char* hint_what_users_lack; // "Premium login"
  const char* post_log_format;      // two %s: URL, masked data
  void (*link_hook)(Request&);      // runs after the banner, before the account; may be null
  void (*resolve)(Request&);

  // Options dialog.
  OptionsFamily options;
  const char* caption;
  int width, height;
  const char* login_word;           // login family only
  int edit_left;
};

extern const PluginTraits kPlugin;

}  // namespace shell

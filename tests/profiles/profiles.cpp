/*
 * Gathers every listed plug-in's profile into one vector, checks each against the list, and serves
 * lookups by name along with the shared welcome pages and redirect headers. The X-macro declares
 * one extern Profile per listed plug-in, so a listed name with no definition fails at link time.
 * AllProfiles builds its vector once, in list order. ProfileValues and ProfileOf both read through
 * it, so the first call to any of the three runs every check.
 */
#include "profile.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "list.h"

namespace fake {

namespace profiles {
// Each defined by tests/profiles/<Name>.cpp.
#define PLG_DECLARE_PROFILE(name, dialog) extern const Profile name;
// Expands once per entry of PLG_PLUGINS; the dialog trait is not used in the declaration.
PLG_PLUGINS(PLG_DECLARE_PROFILE)
#undef PLG_DECLARE_PROFILE
}  // namespace profiles

namespace {

// A profile filed under another name, or one whose dialog does not match
// the list's trait, would test the wrong thing: stop with its name.
const Profile* Checked(const Profile& profile, std::string_view listed, bool dialog) {
  const char* wrong = nullptr;
  // The name is compared first, so the dialog mismatch is only reported once the names agree.
  if (listed != profile.name) wrong = "its name field differs from the list's";
  else if (dialog != !profile.options_reply.empty())
    wrong = dialog ? "the list gives it a dialog, the profile no options_reply"
                   : "the list gives it no dialog, the profile an options_reply";
  if (wrong) {
    // The %.*s form prints the string_view by its length, since its data need not end in a
    // terminator.
    std::fprintf(stderr, "tests/profiles/%.*s.cpp: %s\n", static_cast<int>(listed.size()), listed.data(), wrong);
    std::abort();
  }
  return &profile;
}

}  // namespace

const std::vector<const Profile*>& AllProfiles() {
#define PLG_PROFILE_ENTRY(name, dialog) Checked(profiles::name, #name, dialog),
  // A function-local static is built on the first call only; a profile that fails Checked aborts
  // the program during that call.
  static const std::vector<const Profile*> all = {PLG_PLUGINS(PLG_PROFILE_ENTRY)};
#undef PLG_PROFILE_ENTRY
  return all;
}

std::vector<Profile> ProfileValues() {
  std::vector<Profile> out;
  // Each profile is copied whole, as gtest's ValuesIn wants values rather than pointers.
  for (const Profile* p : AllProfiles()) out.push_back(*p);
  return out;
}

const Profile& ProfileOf(const std::string& name) {
  for (const Profile* p : AllProfiles())
    if (name == p->name) return *p;
  // Reached only when no profile's name equals `name`.
  std::fprintf(stderr, "no test profile for %s: it is not in plugins/list.h\n", name.c_str());
  std::abort();
}

const std::string kWelcome = "<html><p>Welcome back</p></html>";
const std::string kWelcomeUser1 = "<html><p>Welcome back, user1</p></html>";

std::string Redirect(const std::string& to) {
  // Unlike Moved below, this carries Content-Length: 0, so the two give different header blocks
  // for the same `to`.
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace fake

namespace fake {

std::string Moved(const std::string& to) { return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n\r\n"; }

}  // namespace fake

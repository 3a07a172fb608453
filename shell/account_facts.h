// What both a plug-in and a host that rotates its accounts (plghost) must
// agree on, written once: the account file's name, and the verdicts that are
// about the account entry (the next entry may do) rather than the file.
#pragma once

#include <string>
#include <string_view>

// The verdict texts about the account entry, without the reply's "%". Macros,
// so that a plug-in's verdict table writes "%" PLG_... as one literal.
#define PLG_VERDICT_LOGIN_INCORRECT "Premium login/password incorrect"
#define PLG_VERDICT_REGULAR_LOGIN_INCORRECT "Server return: Login or password for regular user is incorrect!"
#define PLG_VERDICT_INVALID_LOGIN "Invalid login or password"
#define PLG_VERDICT_GOLD_UNKNOWN "Error code for GOLD access"
#define PLG_VERDICT_GOLD_EXHAUSTED "Password limit exhaust"  // sic: the message the host's users know
#define PLG_VERDICT_GOLD_EXPIRED "Code for GOLD access is expired"
#define PLG_VERDICT_GOLD_LIMIT "Reached download limit for this password"

namespace account_facts {

// Every verdict text above: a reply "%" + one of these is about the entry.
inline constexpr std::string_view kEntryVerdicts[] = {
    PLG_VERDICT_LOGIN_INCORRECT, PLG_VERDICT_REGULAR_LOGIN_INCORRECT, PLG_VERDICT_INVALID_LOGIN,
    PLG_VERDICT_GOLD_UNKNOWN,    PLG_VERDICT_GOLD_EXHAUSTED,          PLG_VERDICT_GOLD_EXPIRED,
    PLG_VERDICT_GOLD_LIMIT,
};

// The account file's name without its extension: "DravikP" keeps its
// accounts in "DravikL.txt", the final "P" giving way to "L".
inline std::string AccountStem(std::string_view plugin) {
  if (plugin.size() > 1 && plugin.back() == 'P') plugin.remove_suffix(1);
  return std::string(plugin) + "L";
}

// "DravikP" keeps "DravikL.txt".
inline std::string AccountFileName(std::string_view plugin) { return AccountStem(plugin) + ".txt"; }

}  // namespace account_facts

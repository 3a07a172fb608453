/*
 * Runs one link request: banner, link hook, stale dumps removed, account entry loaded and split
 * into the request, then the plug-in's resolver.
 */
#include "frame.h"

#include <string>

#include "account_facts.h"
#include "account_list.h"
#include "files.h"
#include "host.h"
#include "plugin.h"
#include "state.h"
#include "text.h"

namespace shell {

namespace {

std::string AccountHint() {
  // No thing to enter gives an empty hint; for name "DravikP" the hint names "DravikP.plg".
  if (!kPlugin.hint_what_to_enter) return {};
  const std::string file = std::string(kPlugin.name) + ".plg";
  return "\nEnter your " + std::string(kPlugin.hint_what_to_enter) + " into\nPlugins -> " + file +
         " -> Plugin Options\n\nOr delete " + file +
         " from your Plugins folder if you not have " + kPlugin.hint_what_users_lack;  // sic
}

}  // namespace

void RunRequest(const char* link) {
  Request request;
  request.link = link ? link : "";
  if (kPlugin.banner) Log(kPlugin.banner);
  if (kPlugin.link_hook) kPlugin.link_hook(request);

  for (int i = 1; i <= kPlugin.dumps_removed; ++i)
    platform::RemoveFile(gModule.PluginDir + kPlugin.name + std::to_string(i) + ".html");

  const std::string entry = utils::LoadAccountList(gModule.PluginDir + account_facts::AccountFileName(kPlugin.name),
                                                   kPlugin.format_check, AccountHint());
  // A leading LF marks a message, not an entry: it is shown, replied as "%" + message, and the
  // resolver never runs.
  if (!entry.empty() && entry[0] == '\n') {
    const std::string message = entry.substr(1);
    ShowMessage(message);
    Reply("%" + message);
    return;
  }

  if (kPlugin.entry_use == EntryUse::LoginPassword) {
    // Split at the first colon, so a password may hold colons; without one the whole entry is the
    // login and the password is empty.
    const size_t colon = entry.find(':');
    request.login = entry.substr(0, colon);
    request.password = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
  } else {
    request.gold_number = utils::TrimControls(entry);
  }
  kPlugin.resolve(request);
}

}  // namespace shell

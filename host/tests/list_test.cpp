// Every plug-in of plugins/list.h has what the rest of the system needs of
// it, and a missing piece fails with the plug-in's name: a test profile (its
// absence fails the link), a stand-in that serves its host, and a refusal
// that plghost knows to be about the account (else failover to the next
// entry would silently never happen for it).
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "account_facts.h"
#include "list.h"
#include "profile.h"

namespace {

struct Listed {
  const char* name;
  bool dialog;
};

#define PLG_LISTED(name, dialog) {#name, dialog},
const Listed kListed[] = {PLG_PLUGINS(PLG_LISTED)};
#undef PLG_LISTED

// What `plg-standins --list` says: each stand-in's main host, by plug-in.
std::map<std::string, std::string> StandinHosts() {
  std::map<std::string, std::string> hosts;
  FILE* pipe = popen(STANDINS_EXE " --list", "r");
  if (!pipe) return hosts;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string plugin, host;
    fields >> plugin >> host;
    hosts[plugin] = host;
  }
  pclose(pipe);
  return hosts;
}

TEST(EveryListedPlugin, HasAStandinServingItsHost) {
  const std::map<std::string, std::string> hosts = StandinHosts();
  ASSERT_FALSE(hosts.empty()) << STANDINS_EXE " --list named no stand-in";
  for (const Listed& listed : kListed) {
    const auto found = hosts.find(listed.name);
    if (found == hosts.end()) {
      ADD_FAILURE() << listed.name << " has no stand-in (host/standins)";
      continue;
    }
    EXPECT_EQ(found->second, fake::ProfileOf(listed.name).host)
        << listed.name << "'s stand-in does not serve the host of its test profile";
  }
  EXPECT_EQ(hosts.size(), std::size(kListed)) << "a stand-in for a plug-in that plugins/list.h does not name";
}

TEST(EveryListedPlugin, RefusesABadAccountWithAVerdictAboutTheAccount) {
  for (const Listed& listed : kListed) {
    const char* refusal = fake::ProfileOf(listed.name).standin.refusal;
    if (!refusal) {
      ADD_FAILURE() << listed.name << "'s test profile has no refusal (standin.refusal)";
      continue;
    }
    bool about_the_account = false;
    for (const std::string_view verdict : account_facts::kEntryVerdicts) about_the_account |= verdict == refusal;
    EXPECT_TRUE(about_the_account) << listed.name << "'s refusal \"" << refusal
                                   << "\" is not among the verdicts about the account in shell/account_facts.h: "
                                      "plghost would not go on to the next entry";
  }
}

}  // namespace

#include "resolver.h"

#include <string>

#include "account_facts.h"
#include "flow.h"
#include "text.h"

namespace corvath {

namespace {

// The "Location:" of the host's last response, completed with the root of the
// link the request began with when the server sent a relative address. False
// when there is none: the site root is never worth handing on as a link.
bool NextAddress(const std::string& link, std::string& target) {
  target = shell::FetchRedirectTarget();
  if (target.empty()) return false;
  target = utils::FullAddress(target, link);
  return true;
}

// The sign-in reply; the first marker found decides.
constexpr shell::Verdict kSignInVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"username or it might be invalid", "%" PLG_VERDICT_LOGIN_INCORRECT},
    {"password or it might be invalid", "%" PLG_VERDICT_LOGIN_INCORRECT},
};
// The file page: only the dashed form means the file is missing.
constexpr shell::Verdict kFilePageVerdicts[] = {{"404 - Not Found", "%notfound%"}};

}  // namespace

void Resolve(shell::Request& request) {
  if (!shell::CanWalkRedirects()) return;

  const std::string url = utils::SiteRoot(request.link) + "/index.php";
  const std::string data = "txtuser=" + request.login + "\ntxtpass=" + request.password +
                           "\ntxtcheck=login\ntxtlogin=";
  const std::string reply = shell::PostForm(url, data, shell::PostAs::SimpleForm);
  if (shell::EndsOn(reply, 1, kSignInVerdicts)) return;

  // From here on the host hands us each redirect instead of following it.
  shell::SetRelocationMode(0);
  const std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 2, kFilePageVerdicts, shell::IfEmpty::GoesOn)) return;

  std::string target;
  if (!NextAddress(request.link, target)) return;
  shell::FetchHead(target);
  if (!NextAddress(request.link, target)) return;
  shell::ReplyLink(target, 3);
}

}  // namespace corvath

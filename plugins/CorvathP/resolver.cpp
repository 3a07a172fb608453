#include "resolver.h"

#include <string>

#include "host.h"
#include "state.h"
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
    {"username or it might be invalid", "%Premium login/password incorrect"},
    {"password or it might be invalid", "%Premium login/password incorrect"},
};
// The file page: only the dashed form means the file is missing.
constexpr shell::Verdict kFilePageVerdicts[] = {{"404 - Not Found", "%notfound%"}};

}  // namespace

void Resolve(shell::Request& request) {
  // Without these the redirects cannot be walked, and a skipped request would
  // leave the headers of an earlier answer to be read as if they were new.
  const shell::ModuleState& host = shell::gModule;
  if (!host.HostGet || !host.HTTPHead || !host.GetHeaders) return;

  const std::string root = utils::SiteRoot(request.link);
  const std::string url = root + "/index.php";
  const std::string data = "txtuser=" + request.login + "\ntxtpass=" + request.password +
                           "\ntxtcheck=login\ntxtlogin=";
  shell::LogPost(url, data);
  const std::string reply = shell::PostPage(url, "%simple%" + data);
  shell::DumpPage(1, reply);
  if (reply.empty()) return;
  if (shell::ReplyFirstVerdict(reply, kSignInVerdicts)) return;

  // From here on the host hands us each redirect instead of following it.
  shell::SetRelocationMode(0);
  const std::string page = shell::FetchPage(request.link);
  shell::DumpPage(2, page);
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;

  std::string target;
  if (!NextAddress(request.link, target)) return;
  shell::FetchHead(target);
  if (!NextAddress(request.link, target)) return;
  shell::ReplyLink(target, 3);
}

}  // namespace corvath

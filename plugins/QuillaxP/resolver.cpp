#include "resolver.h"

#include <string>
#include <string_view>

#include "host.h"
#include "html_form.h"
#include "text.h"

namespace quillax {

namespace {

constexpr std::string_view kSignInPath = "/login";
// The host sends these posts as a plain form.
constexpr std::string_view kSimple = "%simple%";
// The sign-in reply: "[L]ogin failed!", either letter case of the first letter.
constexpr shell::Verdict kSignInVerdicts[] = {
    {"ogin failed!", "%Server return: Login or password for regular user is incorrect!"},
};
// The file page: the service's ways of saying that the file does not exist.
constexpr shell::Verdict kFilePageVerdicts[] = {
    {"is not a valid file", "%notfound%"},
    {"Datei existiert nicht", "%notfound%"},
    {"File doesn't exist", "%notfound%"},
};
// An attribute of the download form's start tag.
constexpr std::string_view kDownloadForm = "=\"download_form\"";
// Lets the file page's countdown run out before the download post.
constexpr int kWaitSeconds = 5;

}  // namespace

void Resolve(shell::Request& request) {
  const std::string site = utils::SiteRoot(request.link);
  const std::string sign_in_url = site + std::string(kSignInPath);
  const std::string sign_in = "email=" + request.login + "\npassword=" + request.password;
  shell::LogPost(sign_in_url, sign_in);
  const std::string reply = shell::PostPage(sign_in_url, std::string(kSimple) + sign_in);
  shell::DumpPage(1, reply);
  if (reply.empty()) return;
  if (shell::ReplyFirstVerdict(reply, kSignInVerdicts)) return;

  const std::string page = shell::FetchPage(request.link);
  shell::DumpPage(2, page);
  if (page.empty()) return;
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;
  const utils::Pos marker = utils::Find(kDownloadForm, page);
  if (marker == 0) return;

  std::string action, fields;
  utils::ReadFormBefore(page, marker, action, fields);
  const std::string url = utils::FullAddress(action, request.link);
  shell::LogPost(url, fields);
  shell::WaitSeconds(kWaitSeconds);
  // The answer to the download post is a redirect to the file itself: keep
  // the host from following it, and read its address instead.
  shell::SetRelocationMode(0);
  shell::PostPage(url, std::string(kSimple) + fields);
  const std::string target = shell::FetchRedirectTarget();
  if (target.empty()) return;
  shell::ReplyLink(target, 0);
}

}  // namespace quillax

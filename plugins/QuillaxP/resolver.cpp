#include "resolver.h"

#include <string>
#include <string_view>

#include "account_facts.h"
#include "flow.h"
#include "text.h"

namespace quillax {

namespace {

constexpr std::string_view kSignInPath = "/login";
// The sign-in reply: "[L]ogin failed!", either letter case of the first letter.
constexpr shell::Verdict kSignInVerdicts[] = {
    {"ogin failed!", "%" PLG_VERDICT_REGULAR_LOGIN_INCORRECT},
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
  const std::string sign_in_url = utils::SiteRoot(request.link) + std::string(kSignInPath);
  const std::string sign_in = "email=" + request.login + "\npassword=" + request.password;
  const std::string reply = shell::PostForm(sign_in_url, sign_in, shell::PostAs::SimpleForm);
  if (shell::EndsOn(reply, 1, kSignInVerdicts)) return;

  const std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 2, kFilePageVerdicts)) return;
  const utils::Pos marker = utils::Find(kDownloadForm, page);
  if (marker == 0) return;

  // The answer to the download post is a redirect to the file itself: the
  // host is kept from following it, and its address is read instead.
  const shell::Form form = shell::FormBefore(page, marker, request.link);
  shell::PostForm(form.action, form.data, shell::PostAs::SimpleForm, [] {
    shell::WaitSeconds(kWaitSeconds);
    shell::SetRelocationMode(0);
  });
  shell::ReplyLink(shell::FetchRedirectTarget(), 0);
}

}  // namespace quillax

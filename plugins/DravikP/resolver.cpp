#include "resolver.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "account_facts.h"
#include "flow.h"
#include "text.h"

namespace dravik {

namespace {

constexpr std::string_view kDisplayName = "Dravik.ru";
constexpr std::string_view kSignInPath = "/log.php?type=in";
// Shown to the user as the stand-in for a file password in the example link.
constexpr std::string_view kSamplePassword = "mypassword";

constexpr std::string_view kMissingPage = "404 Not Found";
// The sign-in reply; the first marker found decides.
constexpr shell::Verdict kSignInVerdicts[] = {
    {kMissingPage, "%notfound%"},
    // "Неверно введены логин и пароль"
    {"\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xFB \xEB\xEE\xE3\xE8\xED \xE8 "
     "\xEF\xE0\xF0\xEE\xEB\xFC",
     "%" PLG_VERDICT_LOGIN_INCORRECT},
};
// The file page, before its password form and download button are looked at.
constexpr shell::Verdict kFilePageVerdicts[] = {
    {kMissingPage, "%notfound%"},
    // "Файл не найден"
    {"\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED", "%notfound%"},
    // "Файл удален пользователем"
    {"\xD4\xE0\xE9\xEB \xF3\xE4\xE0\xEB\xE5\xED \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xEC",
     "%deleted%"},
};
// "Пароль на файл:"
constexpr std::string_view kPasswordAsked = "\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB:";
// "[П]ароль на файл указан неверно": without its first letter, so that the
// page may write it as a capital or a small one.
constexpr std::string_view kPasswordWrong =
    "\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB \xF3\xEA\xE0\xE7\xE0\xED \xED\xE5\xE2\xE5\xF0\xED\xEE";
// The premium download button; the link around it comes before it.
constexpr std::string_view kVipButton = "download_vip.gif";
constexpr std::string_view kHref = "href=\"";

// What the password form's answer may say before its download button.
constexpr shell::Verdict kPasswordReplyVerdicts[] = {{kMissingPage, "%notfound%"}};

// The scheme that the link keeps when a file password is cut out of it.
// Anything but a secure link is taken for a plain one.
std::string_view SchemeOf(std::string_view link) {
  return link.starts_with("https://") ? "https://" : "http://";
}

// The link without as many bytes as its scheme takes.
std::string_view WithoutScheme(std::string_view link) {
  return link.substr(std::min(SchemeOf(link).size(), link.size()));
}

// The premium link of the download button: the href value in front of the
// button's image. Replies nothing when the page has no such link.
void ReplyVipLink(std::string_view page) {
  const utils::Pos button = utils::Find(kVipButton, page);
  if (button == 0) return;
  const utils::Pos href = utils::BackPos(kHref, page, button);
  if (href == 0) return;
  const utils::Cut value = utils::CutAt(utils::After(page, href, kHref), "\"");
  if (value.found) shell::ReplyLink(value.before, 3);
}

// Answers the file-password form, the last one that starts before the
// marker at `marker`, and goes on with the service's answer. The form goes
// back to the file's page, whatever action it names.
void AnswerPasswordForm(const shell::Request& request, std::string_view page, utils::Pos marker) {
  if (request.file_password.empty()) {
    const std::string_view scheme = SchemeOf(request.link);
    // sic: "you need enter", the message users know.
    shell::Reply("%" + std::string(kDisplayName) + ": For download you need enter password! Like: " +
                 std::string(scheme) + std::string(kSamplePassword) + "@" + std::string(WithoutScheme(request.link)));
    return;
  }
  const shell::Form form = shell::FormBefore(page, marker, request.link);
  const std::string data = utils::ReplaceNoCase(form.data, "password=", "password=" + request.file_password);
  const std::string reply = shell::PostForm(request.link, data, shell::PostAs::SimpleForm);
  if (shell::EndsOn(reply, 3, kPasswordReplyVerdicts)) return;
  if (utils::Contains(reply, kPasswordWrong))
    return shell::Reply("%File password \"" + request.file_password + "\" is wrong!");
  ReplyVipLink(reply);
}

}  // namespace

void LinkHook(shell::Request& request) {
  // A file password travels in the link as scheme://password@host/path.
  const utils::Cut at = utils::CutAt(request.link, "@");
  if (!at.found) return;
  const std::string_view scheme = SchemeOf(request.link);
  std::string password(at.before.size() > scheme.size() ? at.before.substr(scheme.size()) : "");
  request.link = std::string(scheme) + std::string(at.after);
  request.file_password = std::move(password);
}

void Resolve(shell::Request& request) {
  const std::string sign_in_url = utils::SiteRoot(request.link) + std::string(kSignInPath);
  const std::string sign_in = "login=" + request.login + "\npassword=" + request.password;
  // The sign-in answers with a redirect whose page is of no use.
  const std::string reply = shell::PostForm(sign_in_url, sign_in, shell::PostAs::SimpleForm,
                                            [] { shell::SetRelocationMode(0); });
  if (shell::EndsOn(reply, 1, kSignInVerdicts, shell::IfEmpty::GoesOn)) return;

  shell::SetRelocationMode(1);
  const std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 2, kFilePageVerdicts)) return;
  if (const utils::Pos marker = utils::Find(kPasswordAsked, page); marker != 0)
    return AnswerPasswordForm(request, page, marker);
  ReplyVipLink(page);
}

}  // namespace dravik

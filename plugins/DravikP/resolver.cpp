#include "resolver.h"

#include <string>
#include <string_view>

#include "host.h"
#include "html_form.h"
#include "text.h"

namespace dravik {

namespace {

constexpr std::string_view kDisplayName = "Dravik.ru";
constexpr std::string_view kSignInPath = "/log.php?type=in";
// The host sends these posts as a plain form.
constexpr std::string_view kSimple = "%simple%";
// Shown to the user as the stand-in for a file password in the example link.
constexpr std::string_view kSamplePassword = "mypassword";

constexpr std::string_view kMissingPage = "404 Not Found";
// The sign-in reply; the first marker found decides.
constexpr shell::Verdict kSignInVerdicts[] = {
    {kMissingPage, "%notfound%"},
    // "Неверно введены логин и пароль"
    {"\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xFB \xEB\xEE\xE3\xE8\xED \xE8 "
     "\xEF\xE0\xF0\xEE\xEB\xFC",
     "%Premium login/password incorrect"},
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

// The scheme that the link keeps when a file password is cut out of it.
// Anything but a secure link is taken for a plain one.
std::string_view SchemeOf(std::string_view link) {
  return link.starts_with("https://") ? "https://" : "http://";
}

// The premium link of the download button: the href value in front of the
// button's image. Replies nothing when the page has no such link.
void ReplyVipLink(std::string_view page) {
  const utils::Pos button = utils::Find(kVipButton, page);
  if (button == 0) return;
  const utils::Pos href = utils::BackPos(kHref, page, button);
  if (href == 0) return;
  const std::string_view rest = utils::TailFrom(page, href + static_cast<utils::Pos>(kHref.size()));
  const utils::Pos quote = utils::Find("\"", rest);
  if (quote == 0) return;
  shell::ReplyLink(rest.substr(0, static_cast<size_t>(quote - 1)), 3);
}

// Answers the file-password form, the last one that starts before the
// marker at `marker`, and goes on with the service's answer.
void AnswerPasswordForm(const shell::Request& request, std::string_view page, utils::Pos marker) {
  if (request.file_password.empty()) {
    const std::string_view scheme = SchemeOf(request.link);
    shell::Reply("%" + std::string(kDisplayName) + ": For download you need enter password! Like: " +
                 std::string(scheme) + std::string(kSamplePassword) + "@" +
                 std::string(utils::TailFrom(request.link, static_cast<utils::Pos>(scheme.size()) + 1)));
    return;
  }

  std::string action, fields;
  utils::ReadFormBefore(page, marker, action, fields);
  const std::string data = utils::ReplaceNoCase(fields, "password=", "password=" + request.file_password);

  shell::LogPost(request.link, data);
  const std::string reply = shell::PostPage(request.link, std::string(kSimple) + data);
  shell::DumpPage(3, reply);
  if (reply.empty()) return;
  if (utils::Contains(reply, kMissingPage)) return shell::Reply("%notfound%");
  if (utils::Contains(reply, kPasswordWrong))
    return shell::Reply("%File password \"" + request.file_password + "\" is wrong!");
  ReplyVipLink(reply);
}

}  // namespace

void LinkHook(shell::Request& request) {
  // A file password travels in the link as scheme://password@host/path.
  const size_t at = request.link.find('@');
  if (at == std::string::npos) return;
  const std::string_view scheme = SchemeOf(request.link);
  request.file_password =
      at > scheme.size() ? request.link.substr(scheme.size(), at - scheme.size()) : std::string();
  request.link = std::string(scheme) + request.link.substr(at + 1);
}

void Resolve(shell::Request& request) {
  const std::string sign_in_url = utils::SiteRoot(request.link) + std::string(kSignInPath);
  const std::string sign_in = "login=" + request.login + "\npassword=" + request.password;
  shell::LogPost(sign_in_url, sign_in);
  // The sign-in answers with a redirect whose page is of no use.
  shell::SetRelocationMode(0);
  const std::string reply = shell::PostPage(sign_in_url, std::string(kSimple) + sign_in);
  shell::DumpPage(1, reply);
  if (shell::ReplyFirstVerdict(reply, kSignInVerdicts)) return;

  shell::SetRelocationMode(1);
  const std::string page = shell::FetchPage(request.link);
  shell::DumpPage(2, page);
  if (page.empty()) return;
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;
  if (const utils::Pos marker = utils::Find(kPasswordAsked, page); marker != 0)
    return AnswerPasswordForm(request, page, marker);
  ReplyVipLink(page);
}

}  // namespace dravik

#include "resolver.h"

#include <string>
#include <string_view>

#include "account_facts.h"
#include "flow.h"
#include "servers.h"
#include "text.h"

namespace pelliton {

namespace {

using utils::Pos;

// The file page; the first marker found decides.
constexpr shell::Verdict kFilePageVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    // "[к]оторый Вы запросили, не существует" (...which you asked for does not
    // exist), windows-1251; the first letter is left out so that either case
    // of it matches.
    {"\xEE\xF2\xEE\xF0\xFB\xE9 \xC2\xFB \xE7\xE0\xEF\xF0\xEE\xF1\xE8\xEB\xE8, "
     "\xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2",
     "%notfound%"},
};

// The reply to the sign-in form, which comes in KOI8-R, unlike the file page.
constexpr shell::Verdict kSignInVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    // "авторизацию могут только зарегистрированные" (only registered users
    // may sign in), KOI8-R
    {"\xC1\xD7\xD4\xCF\xD2\xC9\xDA\xC1\xC3\xC9\xC0 \xCD\xCF\xC7\xD5\xD4 \xD4\xCF\xCC\xD8\xCB\xCF "
     "\xDA\xC1\xD2\xC5\xC7\xC9\xD3\xD4\xD2\xC9\xD2\xCF\xD7\xC1\xCE\xCE\xD9\xC5",
     "%" PLG_VERDICT_INVALID_LOGIN},
};

}  // namespace

void Resolve(shell::Request& request) {
  std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 1, kFilePageVerdicts)) return;
  const Pos sign_in = utils::Find("/login.php?get", page);
  if (sign_in == 0) return;

  const shell::Form form = shell::FormBefore(page, sign_in, request.link);
  if (!shell::SecretMayGoTo(form.action, request.link)) return;
  // Every "name=" takes the login, "username=" included; then the password.
  std::string data = utils::ReplaceNoCase(form.data, "name=", "name=" + request.login);
  data = utils::ReplaceNoCase(data, "password=", "password=" + request.password);
  page = shell::PostForm(form.action, data, shell::PostAs::AsIs);
  if (shell::EndsOn(page, 2, kSignInVerdicts)) return;

  // No server to offer leaves an empty link: nothing is handed over.
  shell::ReplyLink(PickLeastLoadedLink(page, shell::InDebugMode() ? &shell::Log : nullptr), 5);
}

}  // namespace pelliton

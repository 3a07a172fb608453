#include "resolver.h"

#include <string>
#include <string_view>

#include "account_facts.h"
#include "cyrillic.h"
#include "flow.h"
#include "random.h"
#include "text.h"

namespace brondel {

namespace {

using utils::Contains;
using utils::Pos;

// The file page; the first marker found decides.
constexpr shell::Verdict kFilePageVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"has been deleted", "%notfound%"},
    {"File delited for abuse", "%deleted%"},  // sic: the service's own spelling
    // "файл не найден" (file not found), windows-1251
    {"\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED", "%notfound%"},
};

// The reply to the GOLD post; the first marker found decides.
constexpr shell::Verdict kReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    // "пароль не существует" (no such password), windows-1251
    {"\xEF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2",
     "%" PLG_VERDICT_GOLD_UNKNOWN},
    // "[и]счерпан лимит пароля" (password limit used up), windows-1251; the
    // first letter is left out so that either case of it matches
    {"\xF1\xF7\xE5\xF0\xEF\xE0\xED \xEB\xE8\xEC\xE8\xF2 \xEF\xE0\xF0\xEE\xEB\xFF",
     "%" PLG_VERDICT_GOLD_EXHAUSTED},
};

// "[С]сылка на скачивание файла</a>" (download link), windows-1251: the end of
// the anchor whose address is the download link; first letter left out as above.
constexpr std::string_view kLinkAnchorEnd =
    "\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>";

}  // namespace

void Resolve(shell::Request& request) {
  // The Russian markers below need the service's Russian pages.
  shell::SetHostCookie("lang=ru", 1);

  std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 1, {})) return;
  if (Contains(page, "charset=utf-8")) page = CyrillicUtf8ToCp1251(page);
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;
  const Pos uid = utils::Find("name=\"uid\"", page);
  if (uid == 0) return;

  const shell::Form form = shell::FormBefore(page, uid, request.link);
  if (!shell::SecretMayGoTo(form.action, request.link)) return;
  const std::string data = utils::ReplaceNoCase(form.data, "pass=", "pass=" + request.gold_number) + "\nfix=1";
  page = shell::PostForm(form.action, data, shell::PostAs::SimpleForm);
  if (shell::EndsOn(page, 2, {})) return;
  // Any declaration ending in "=utf-8" counts, not only "charset=utf-8".
  if (Contains(page, "=utf-8")) page = CyrillicUtf8ToCp1251(page);
  if (shell::ReplyFirstVerdict(page, kReplyVerdicts)) return;
  const Pos anchor = utils::Find(kLinkAnchorEnd, page);
  if (anchor == 0) return;
  shell::ReplyLink(shell::LinkBefore(page, anchor), platform::RandomInRange(1, 6));
}

}  // namespace brondel

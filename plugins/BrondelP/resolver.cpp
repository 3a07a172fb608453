#include "resolver.h"

#include <string>
#include <string_view>

#include "cyrillic.h"
#include "host.h"
#include "html_form.h"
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
    {"File delited for abuse", "%deleted%"},
    // "файл не найден" (file not found), windows-1251
    {"\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED", "%notfound%"},
};

// The reply to the GOLD post; the first marker found decides.
constexpr shell::Verdict kReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    // "пароль не существует" (no such password), windows-1251
    {"\xEF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2",
     "%Error code for GOLD access"},
    // "[и]счерпан лимит пароля" (password limit used up), windows-1251; the
    // first letter is left out so that either case of it matches
    {"\xF1\xF7\xE5\xF0\xEF\xE0\xED \xEB\xE8\xEC\xE8\xF2 \xEF\xE0\xF0\xEE\xEB\xFF",
     "%Password limit exhaust"},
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
  shell::DumpPage(1, page);
  if (page.empty()) return;
  if (Contains(page, "charset=utf-8")) page = CyrillicUtf8ToCp1251(page);
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;
  const Pos uid = utils::Find("name=\"uid\"", page);
  if (uid == 0) return;

  std::string action, data;
  utils::ReadFormBefore(page, uid, action, data);
  action = utils::FullAddress(action, request.link);
  if (!shell::SecretMayGoTo(action, request.link)) return;
  data = utils::ReplaceNoCase(data, "pass=", "pass=" + request.gold);
  data += "\nfix=1";
  shell::LogPost(action, data);

  page = shell::PostPage(action, "%simple%" + data);
  shell::DumpPage(2, page);
  if (page.empty()) return;
  // Any declaration ending in "=utf-8" counts, not only "charset=utf-8".
  if (Contains(page, "=utf-8")) page = CyrillicUtf8ToCp1251(page);
  if (shell::ReplyFirstVerdict(page, kReplyVerdicts)) return;
  const Pos anchor = utils::Find(kLinkAnchorEnd, page);
  if (anchor == 0) return;

  // Without an address in front of the anchor there is no link to hand over.
  const Pos start = utils::BackPos("http:", page, anchor);
  if (start == 0) return;
  const std::string_view link = utils::LinkAt(page, start);
  if (link.empty()) return;
  shell::ReplyLink(link, platform::RandomInRange(1, 6));
}

}  // namespace brondel

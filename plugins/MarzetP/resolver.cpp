#include "resolver.h"

#include <string>
#include <string_view>

#include "host.h"
#include "html_form.h"
#include "random.h"
#include "text.h"

namespace marzet {

namespace {

using utils::Pos;

// The file page. "ile not found" matches "File" and "file" alike.
constexpr shell::Verdict kFilePageVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"ile not found", "%notfound%"},
};

// The reply to the high-speed form, which writes it with a small f only.
constexpr shell::Verdict kSpeedReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"file not found", "%notfound%"},
};

// The reply to the GOLD form; the first marker found decides. The premium
// page is where the service sends a GOLD number it does not accept.
constexpr shell::Verdict kGoldReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"/tmpl/premium.php", "%Error code for GOLD access"},
    {"password expired", "%Code for GOLD access is expired"},
    {"eached download limit", "%Reached download limit for this password"},
};

}  // namespace

void Resolve(shell::Request& request) {
  std::string page = shell::FetchPage(request.link);
  shell::DumpPage(1, page);
  if (page.empty()) return;
  if (shell::ReplyFirstVerdict(page, kFilePageVerdicts)) return;

  // The high-speed form, when offered, goes back to the file page itself,
  // whatever action it names; the GOLD form is then on its reply.
  if (const Pos speed = utils::Find("id=\"very_hihg_speed\"", page); speed != 0) {
    std::string unused_action, data;
    utils::ReadFormBefore(page, speed, unused_action, data);
    shell::LogPost(request.link, data);
    page = shell::PostPage(request.link, "%simple%" + data);
    shell::DumpPage(2, page);
    if (page.empty()) return;
    if (shell::ReplyFirstVerdict(page, kSpeedReplyVerdicts)) return;
  }

  const Pos pass = utils::Find("name=\"pass\"", page);
  if (pass == 0) return;
  std::string action, data;
  utils::ReadFormBefore(page, pass, action, data);
  action = utils::FullAddress(action, request.link);
  if (!shell::SecretMayGoTo(action, request.link)) return;
  data = utils::ReplaceNoCase(data, "pass=", "pass=" + request.gold);
  shell::LogPost(action, data);

  page = shell::PostPage(action, data);
  shell::DumpPage(3, page);
  if (page.empty()) return;
  if (shell::ReplyFirstVerdict(page, kGoldReplyVerdicts)) return;
  const Pos button = utils::Find("\"btnround", page);
  if (button == 0) return;

  // The address follows the button; without one there is no link to hand over.
  const Pos start = utils::PosFrom("http:", page, button);
  if (start == 0) return;
  const std::string_view link = utils::LinkAt(page, start);
  if (link.empty()) return;
  shell::ReplyLink(link, platform::RandomInRange(1, 6));
}

}  // namespace marzet

#include "resolver.h"

#include <string>
#include <string_view>

#include "account_facts.h"
#include "flow.h"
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

// The high-speed form's button. "hihg" is the service's own spelling.
constexpr std::string_view kSpeedButton = "id=\"very_hihg_speed\"";

// The reply to the high-speed form, which writes it with a small f only.
constexpr shell::Verdict kSpeedReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"file not found", "%notfound%"},
};

// The reply to the GOLD form; the first marker found decides. The premium
// page is where the service sends a GOLD number it does not accept.
constexpr shell::Verdict kGoldReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"/tmpl/premium.php", "%" PLG_VERDICT_GOLD_UNKNOWN},
    {"password expired", "%" PLG_VERDICT_GOLD_EXPIRED},
    // "[R]eached": either letter case of the first letter.
    {"eached download limit", "%" PLG_VERDICT_GOLD_LIMIT},
};

}  // namespace

void Resolve(shell::Request& request) {
  std::string page = shell::FetchPage(request.link);
  if (shell::EndsOn(page, 1, kFilePageVerdicts)) return;

  // The high-speed form, when offered, goes back to the file page itself,
  // whatever action it names; the GOLD form is then on its reply.
  if (const Pos speed = utils::Find(kSpeedButton, page); speed != 0) {
    const shell::Form form = shell::FormBefore(page, speed, request.link);
    page = shell::PostForm(request.link, form.data, shell::PostAs::SimpleForm);
    if (shell::EndsOn(page, 2, kSpeedReplyVerdicts)) return;
  }

  const Pos pass = utils::Find("name=\"pass\"", page);
  if (pass == 0) return;
  const shell::Form form = shell::FormBefore(page, pass, request.link);
  if (!shell::SecretMayGoTo(form.action, request.link)) return;
  const std::string data = utils::ReplaceNoCase(form.data, "pass=", "pass=" + request.gold_number);
  page = shell::PostForm(form.action, data, shell::PostAs::AsIs);
  if (shell::EndsOn(page, 3, kGoldReplyVerdicts)) return;
  const Pos button = utils::Find("\"btnround", page);
  if (button == 0) return;
  // The address follows the button.
  shell::ReplyLink(shell::LinkFrom(page, button), platform::RandomInRange(1, 6));
}

}  // namespace marzet

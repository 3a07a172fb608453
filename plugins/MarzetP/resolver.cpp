#include "resolver.h"

#include <span>
#include <string>
#include <string_view>

#include "host.h"
#include "html_form.h"
#include "random.h"
#include "text.h"

namespace marzet {

namespace {

using trill::Contains;
using trill::Pos;

// A marker that settles the request, and what the host is told then.
struct Verdict {
  std::string_view marker;
  const char* outcome;
};

// The file page. "ile not found" matches "File" and "file" alike.
constexpr Verdict kFilePageVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"ile not found", "%notfound%"},
};

// The reply to the high-speed form, which writes it with a small f only.
constexpr Verdict kSpeedReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"file not found", "%notfound%"},
};

// The reply to the GOLD form; the first marker found decides. The premium
// page is where the service sends a GOLD number it does not accept.
constexpr Verdict kGoldReplyVerdicts[] = {
    {"404 Not Found", "%notfound%"},
    {"/tmpl/premium.php", "%Error code for GOLD access"},
    {"password expired", "%Code for GOLD access is expired"},
    {"eached download limit", "%Reached download limit for this password"},
};

// Replies with the outcome of the first verdict whose marker the page holds.
bool Settle(std::string_view page, std::span<const Verdict> verdicts) {
  for (const Verdict& verdict : verdicts) {
    if (Contains(page, verdict.marker)) {
      shell::Reply(verdict.outcome);
      return true;
    }
  }
  return false;
}

// The fields of the form whose "<form" is the last one before `marker_at`;
// the action goes to `action` when the page holds a form.
std::string FormBefore(std::string_view page, Pos marker_at, std::string& action) {
  std::string data;
  trill::ReadHtmlForm(trill::TailFrom(page, trill::BackPos("<form", page, marker_at)), action, true,
                      data);
  return data;
}

// The page text from `start` up to the closing quote, blank or ">" of the
// address; empty when nothing closes it.
std::string_view LinkAt(std::string_view page, Pos start) {
  const std::string_view kept = trill::TailFrom(page, start);
  const Pos end = trill::FirstCharOf("\"' >", kept);
  return end == 0 ? std::string_view() : kept.substr(0, static_cast<size_t>(end - 1));
}

}  // namespace

void Resolve(shell::Request& request) {
  std::string page = shell::FetchPage(request.link);
  shell::DumpPage(1, page);
  if (page.empty()) return;
  if (Settle(page, kFilePageVerdicts)) return;

  // The high-speed form, when offered, goes back to the file page itself,
  // whatever action it names; the GOLD form is then on its reply.
  if (const Pos speed = trill::Find("id=\"very_hihg_speed\"", page); speed != 0) {
    std::string unused_action;
    const std::string data = FormBefore(page, speed, unused_action);
    shell::LogPost(request.link, data);
    page = shell::PostPage(request.link, "%simple%" + data);
    shell::DumpPage(2, page);
    if (page.empty()) return;
    if (Settle(page, kSpeedReplyVerdicts)) return;
  }

  const Pos pass = trill::Find("name=\"pass\"", page);
  if (pass == 0) return;
  std::string action;
  std::string data = FormBefore(page, pass, action);
  if (!Contains(action, "://")) action = trill::SiteRoot(request.link) + action;
  data = trill::ReplaceNoCase(data, "pass=", "pass=" + request.gold);
  shell::LogPost(action, data);

  page = shell::PostPage(action, data);
  shell::DumpPage(3, page);
  if (page.empty()) return;
  if (Settle(page, kGoldReplyVerdicts)) return;
  const Pos button = trill::Find("\"btnround", page);
  if (button == 0) return;

  // The address follows the button; without one there is no link to hand over.
  const Pos start = trill::PosFrom("http:", page, button);
  if (start == 0) return;
  const std::string_view link = LinkAt(page, start);
  if (link.empty()) return;
  shell::ReplyLink(link, platform::RandomInRange(1, 6));
}

}  // namespace marzet

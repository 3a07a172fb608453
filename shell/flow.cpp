/*
 * Shared steps of the resolvers, built on the calls of host.h: pages are dumped and checked
 * against verdicts, forms are read and posted, and a post carrying a secret is first checked
 * against the link's host and the registered names.
 */
#include "flow.h"

#include "html_form.h"
#include "plugin.h"
#include "state.h"

namespace shell {

void ReplyLink(std::string_view link, int digit) {
  if (link.empty()) return;
  std::string outcome(link);
  outcome += '|';
  outcome += std::to_string(digit);
  Reply(outcome);
}

namespace {

// The host names of the registration: LF-separated, each maybe with a path,
// the whole ended by "|" and a number.
bool IsRegisteredHost(std::string_view host) {
  std::string_view names = kPlugin.registration;
  // Everything from the last "|" on is cut, so the trailing number is never read as a name; with
  // no "|" the whole text stays.
  names = names.substr(0, names.rfind('|'));
  while (!names.empty()) {
    const size_t lf = names.find('\n');
    const std::string_view name = names.substr(0, lf);
    // Only the part before a name's first "/" counts, so "host/path" is matched as "host".
    if (utils::HostWithin(host, name.substr(0, name.find('/')))) return true;
    names = lf == std::string_view::npos ? std::string_view() : names.substr(lf + 1);
  }
  return false;
}

}  // namespace

bool SecretMayGoTo(std::string_view url, std::string_view link) {
  const std::string_view host = utils::HostOf(url), link_host = utils::HostOf(link);
  // An empty host never passes here, even when the link's host is empty too.
  if (!host.empty() && host == link_host) return true;
  if (utils::HostWithin(host, link_host) || IsRegisteredHost(host)) return true;
  Reply("%The form would send the account to a foreign host \"" + std::string(host) +
        "\"; nothing was sent");
  return false;
}

bool ReplyFirstVerdict(std::string_view page, std::span<const Verdict> verdicts) {
  for (const Verdict& verdict : verdicts) {
    if (utils::Contains(page, verdict.marker)) {
      Reply(verdict.outcome);
      return true;
    }
  }
  return false;
}

bool EndsOn(std::string_view page, int dump, std::span<const Verdict> verdicts, IfEmpty if_empty) {
  DumpPage(dump, page);
  // The dump is written before this check, so an empty page still leaves its dump in debug mode.
  if (page.empty() && if_empty == IfEmpty::Ends) return true;
  return ReplyFirstVerdict(page, verdicts);
}

std::string PostForm(const std::string& url, std::string_view data, PostAs as, void (*before_post)()) {
  LogPost(url, data);
  if (before_post) before_post();
  return PostPage(url, (as == PostAs::SimpleForm ? "%simple%" : "") + std::string(data));
}

Form FormBefore(std::string_view page, utils::Pos marker, std::string_view link) {
  Form form;
  utils::ReadFormBefore(page, marker, form.action, form.data);
  form.action = utils::FullAddress(form.action, link);
  return form;
}

std::string_view LinkBefore(std::string_view page, utils::Pos marker) {
  const utils::Pos start = utils::BackPos("http:", page, marker);
  // A position of 0 from the search means no "http:" was found, giving an empty link.
  return start == 0 ? std::string_view() : utils::LinkAt(page, start);
}

std::string_view LinkFrom(std::string_view page, utils::Pos marker) {
  const utils::Pos start = utils::PosFrom("http:", page, marker);
  return start == 0 ? std::string_view() : utils::LinkAt(page, start);
}

bool InDebugMode() { return gModule.DebugMode; }

bool CanWalkRedirects() { return gModule.HostGet && gModule.HTTPHead && gModule.GetHeaders; }

}  // namespace shell

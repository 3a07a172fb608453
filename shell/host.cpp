#include "host.h"

#include <cstdio>

#include "headers.h"
#include "plugin.h"
#include "state.h"
#include "text.h"

namespace shell {

void PLG_CALL PageSink(const char* text) {
  // Called by the host: nothing may escape, not even a failed allocation.
  try {
    gModule.PageBuffer.assign(text ? text : "");
  } catch (...) {
    gModule.PageBuffer.clear();
    gModule.PageBuffer.shrink_to_fit();
  }
}

void Log(const std::string& text) {
  if (gModule.HostLog) gModule.HostLog(text.c_str());
}

void ShowMessage(const std::string& text) {
  if (gModule.ShowMsg) gModule.ShowMsg(text.c_str(), 0);
}

void Reply(const std::string& outcome) {
  if (gModule.HostReply) gModule.HostReply(outcome.c_str());
}

void SetRelocationMode(int follow) {
  if (gModule.RelocationMode) gModule.RelocationMode(follow);
}

void WaitSeconds(int seconds) {
  if (gModule.WaitTime) gModule.WaitTime(seconds);
}

void SetHostCookie(const std::string& cookie, int flag) {
  if (gModule.SetCookie) gModule.SetCookie(cookie.c_str(), flag);
}

namespace {

// Empties the buffer, lets `call` run the host service, and takes the text.
template <class Call>
std::string Transfer(bool available, Call call) {
  gModule.PageBuffer.clear();
  if (!available) return {};
  call();
  std::string page;
  page.swap(gModule.PageBuffer);
  return page;
}

}  // namespace

std::string FetchPage(const std::string& url) {
  return Transfer(gModule.HostGet != nullptr, [&] { gModule.HostGet(url.c_str(), PageSink); });
}

std::string PostPage(const std::string& url, const std::string& data) {
  return Transfer(gModule.HostPost != nullptr,
                  [&] { gModule.HostPost(url.c_str(), data.c_str(), PageSink); });
}

std::string FetchHead(const std::string& url) {
  return Transfer(gModule.HTTPHead != nullptr, [&] { gModule.HTTPHead(url.c_str(), PageSink); });
}

std::string FetchRedirectTarget() {
  const std::string headers =
      Transfer(gModule.GetHeaders != nullptr, [] { gModule.GetHeaders(PageSink); });
  Log("Headers: " + utils::MaskSecretHeaders(headers));
  return utils::RedirectTargetOf(headers);
}

namespace {

// Whether the line holds "pass=" or "password=" anywhere, in any letter case.
// The resolvers put a secret after every such text, so it may sit in a field
// named *pass or *password, or inside some other field's value.
bool CarriesSecret(std::string_view line) {
  const utils::Pos end = static_cast<utils::Pos>(line.size());
  return utils::CountOccurrences("pass=", line, 1, end) > 0 ||
         utils::CountOccurrences("password=", line, 1, end) > 0;
}

std::string MaskPostData(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  while (true) {
    const size_t lf = data.find('\n');
    const std::string_view line = data.substr(0, lf);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && CarriesSecret(line)) {
      out.append(line.substr(0, eq + 1));
      out.append("***");
    } else {
      out.append(line);
    }
    if (lf == std::string_view::npos) break;
    out += '\n';
    data.remove_prefix(lf + 1);
  }
  return out;
}

// printf of the plug-in's format with two %s, without a length limit.
std::string FormatTwo(const char* format, const std::string& a, const std::string& b) {
  const int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace

void LogPost(const std::string& url, std::string_view data) {
  if (!gModule.DebugMode) return;
  Log(FormatTwo(kPlugin.post_log_format, url, MaskPostData(data)));
}

void DumpPage(int n, std::string_view page) {
  if (!gModule.DebugMode || !gModule.HostSaveFile) return;
  const std::string path = gModule.PluginDir + kPlugin.name + std::to_string(n) + ".html";
  gModule.HostSaveFile(path.c_str(), std::string(page).c_str());
}

}  // namespace shell

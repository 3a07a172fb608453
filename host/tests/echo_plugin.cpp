// EchoP, a plug-in for plghost's tests that does what a server tells it:
// it fetches the link and reads the page as a script (hostile.h), so a test
// decides every text that a plug-in hands the host.
#include <string>
#include <string_view>

#include "hostile.h"
#include "plugin_api.h"

namespace {

HostGetFn g_get = nullptr;
HostPostFn g_post = nullptr;
HostLogFn g_log = nullptr;
HostSaveFileFn g_save = nullptr;
HostReplyFn g_reply = nullptr;
ShowMsgFn g_show = nullptr;
std::string g_folder;
std::string g_page;

void PLG_CALL Sink(const char* text) { g_page = text ? text : ""; }
void PLG_CALL Drop(const char*) {}

void Run(std::string_view verb, const std::string& text) {
  if (verb == "reply") g_reply(text.c_str());
  else if (verb == "msg" && g_show) g_show(text.c_str(), 0);
  else if (verb == "log") g_log(text.c_str());
  else if (verb == "get") g_get(text.c_str(), &Drop);
  else if (verb == "post") g_post(text.c_str(), "n=1", &Drop);
  else if (verb == "save") {
    const size_t unit = text.find(hostile::kUnit);
    g_save((g_folder + text.substr(0, unit)).c_str(), text.substr(unit + 1).c_str());
  }
}

}  // namespace

PLG_EXPORT void PLG_CALL PlgInit(HostGetFn get, HostPostFn post, HostLogFn log, HostGetProcFn proc, HostSaveFileFn save,
                                 HostReplyFn reply, uint32_t, const char* folder) {
  g_get = get;
  g_post = post;
  g_log = log;
  g_save = save;
  g_reply = reply;
  g_show = reinterpret_cast<ShowMsgFn>(proc("ShowMsg"));
  g_folder = folder ? folder : "";
  reply("echo.test|1036");
}

PLG_EXPORT void PLG_CALL PlgDestroy() {}

PLG_EXPORT void PLG_CALL PlgGetDirectLink(const char* link) {
  g_page.clear();
  g_get(link, &Sink);
  std::string_view script = g_page;
  while (!script.empty()) {
    const size_t end = script.find(hostile::kRecord);
    const std::string_view record = script.substr(0, end);
    const size_t blank = record.find(' ');
    Run(record.substr(0, blank), blank == std::string_view::npos ? std::string() : std::string(record.substr(blank + 1)));
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
  }
}

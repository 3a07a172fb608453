// DravikP's test profile.
#include "profile.h"
#include "service_texts.h"

namespace fake::profiles {

using namespace texts;

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  return {{{"POST", root + "/log.php?type=in", kWelcome},
           {"GET", file, "<a href=\"http://dl.dravik.ru/vip/f1.zip\"><img src=\"/i/download_vip.gif\"></a>"}},
          1,
          "http://dl.dravik.ru/vip/f1.zip|3"};
}

}  // namespace

extern const Profile DravikP = {
    .name = "DravikP",
    .lookups = {"ShowMsg", "HTTPHead", "GetHeaders", "SimpleOptions", "RelocationMode"},
    .registration = "dravik.ru|1036",
    .about = "Dravik.ru Premium Plugin plugin\nVersion 1.0\nWritten by the Trill plug-in team",
    .banner = "Plugin Dravik.ru Premium Plugin ver. 1.0",
    .dumps = 3,
    .hint = "\nEnter your premium Login and Password into\nPlugins -> DravikP.plg -> Plugin Options\n\n"
            "Or delete DravikP.plg from your Plugins folder if you not have Premium login",
    .frame_link = "http://dravik.ru/file/12345/name.zip.html",
    .logins = true,
    .entry = "u1:p1pw",
    .link_head = "http://fp1@",
    .host = "dravik.ru",
    .found = Found,
    .needs = {"HostGet", "HostReply"},
    .spoiler = "404 Not Found",
    .markers = {"404 Not Found", kDravikRejected, kDravikNoFile, kDravikDeleted, kDravikAsked, kDravikWrong,
                "download_vip.gif", "href=\""},
    .markers_reply = "%notfound%",
    .lone_markers = {kDravikAsked, "download_vip.gif", "href=\"", kDravikWrong},
    .options_reply = "Login2=u2\nPass2=p2pw\n",
    .options_file = "u1:p1pw\r\nu2:p2pw\r\n",
};

}  // namespace fake::profiles

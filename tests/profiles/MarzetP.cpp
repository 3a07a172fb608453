// MarzetP's test profile.
#include "profile.h"

namespace fake::profiles {

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  return {{{"GET", file,
            "<form method=\"POST\" action=\"/gold/check.php\">"
            "<input type=\"password\" name=\"pass\" value=\"\"></form>"},
           {"POST", root + "/gold/check.php",
            "<a class=\"btnround\" href=\"http://s3.marzet.com/d/f1.zip\">Download</a>"}},
          0,
          "http://s3.marzet.com/d/f1.zip|#"};
}

}  // namespace

extern const Profile MarzetP = {
    .name = "MarzetP",
    .lookups = {"ShowMsg", "SimpleOptions"},
    .registration = "marzet.com|1036",
    .about = "Marzet.com Premium plugin\nVersion 1.3\nWritten by the Trill plug-in team",
    .banner = "Plugin Marzet.com Premium ver. 1.3",
    .dumps = 3,
    .hint = "\nEnter your GOLD number into\nPlugins -> MarzetP.plg -> Plugin Options\n\n"
            "Or delete MarzetP.plg from your Plugins folder if you not have GOLD numbers",
    .frame_link = "http://marzet.com/download/12345/name.zip",
    .logins = false,
    .entry = "G0LD-1111",
    .link_head = "http://",
    .host = "marzet.com",
    .found = Found,
    .needs = {"HostGet", "HostPost", "HostReply"},
    .spoiler = "404 Not Found",
    .markers = {"404 Not Found", "ile not found", "id=\"very_hihg_speed\"", "file not found", "name=\"pass\"",
                "/tmpl/premium.php", "password expired", "eached download limit", "\"btnround"},
    .markers_reply = "%notfound%",
    .lone_markers = {"id=\"very_hihg_speed\"", "name=\"pass\"", "\"btnround", "http:"},
    .options_reply = "Premium1=G0LD-1111\nPremium2=G0LD-2222\nPremium3=\n",
    .options_file = "G0LD-1111\r\nG0LD-2222\r\n",
};

}  // namespace fake::profiles

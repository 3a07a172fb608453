// CorvathP's test profile.
#include "profile.h"

namespace fake::profiles {

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  return {{{"POST", root + "/index.php", kWelcome},
           {"GET", file, "<h1>f1.zip</h1>", Redirect("http://dl.corvath.com/get/f1")},
           {"HEAD", "http://dl.corvath.com/get/f1", "", Redirect("http://s5.corvath.net/f/f1.zip")}},
          0,
          "http://s5.corvath.net/f/f1.zip|3"};
}

}  // namespace

extern const Profile CorvathP = {
    .name = "CorvathP",
    .lookups = {"ShowMsg", "HTTPHead", "GetHeaders", "SimpleOptions", "RelocationMode"},
    .registration = "corvath.com|1036",
    .about = "Corvath.com Premium Plugin plugin\nVersion 1.0\nWritten by the Trill plug-in team",
    .banner = "Plugin Corvath.com Premium Plugin ver. 1.0",
    .dumps = 2,
    .hint = "\nEnter your premium Login and Password into\nPlugins -> CorvathP.plg -> Plugin Options\n\n"
            "Or delete CorvathP.plg from your Plugins folder if you not have Premium login",
    .frame_link = "http://corvath.com/file/12345/name.zip.html",
    .logins = true,
    .entry = "u1:p1pw",
    .link_head = "http://",
    .host = "corvath.com",
    .found = Found,
    .needs = {"HostGet", "HostPost", "HostReply", "HostGetProc", "HTTPHead", "GetHeaders"},
    .spoiler = "404 Not Found",
    .markers = {"404 Not Found", "username or it might be invalid", "password or it might be invalid",
                "404 - Not Found"},
    .markers_reply = "%notfound%",
    .lone_markers = {"Location: /x\r\n", "Location:", "\r"},
    .options_reply = "Login2=u2\nPass2=p2pw\n",
    .options_file = "u1:p1pw\r\nu2:p2pw\r\n",
};

}  // namespace fake::profiles

// PellitonP's test profile.
#include "profile.h"
#include "service_texts.h"

namespace fake::profiles {

using namespace texts;

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  return {{{"GET", file,
            "<form action=\"/login.php?get=f1\" method=\"post\"><input type=\"text\" name=\"username\">"
            "<input type=\"password\" name=\"password\"></form>"},
           {"POST", root + "/login.php?get=f1",
            "<a href=\"http://dl1.pelliton.ru/f1.rar\">1</a><red>40%</red>"
            "<a href=\"http://dl2.pelliton.ru/f1.rar\">2</a><red>20%</red>"}},
          0,
          "http://dl2.pelliton.ru/f1.rar|5"};
}

}  // namespace

extern const Profile PellitonP = {
    .name = "PellitonP",
    .lookups = {"ShowMsg", "GetHeaders"},
    .registration = "pelliton.ru/get|1036",
    .about = "PellitonP plugin (For Premium Accounts)\nVersion 1.0\nWritten by the Trill plug-in team",
    .banner = "Plugin PellitonP ver 1.0",
    .dumps = 3,
    .hint = "",
    .frame_link = "http://pelliton.ru/get/12345/name.zip",
    .logins = true,
    .entry = "u1:p1pw",
    .link_head = "http://",
    .host = "pelliton.ru",
    .found = Found,
    .needs = {"HostGet", "HostPost", "HostReply"},
    .spoiler = "404 Not Found",
    .markers = {"404 Not Found", kPellitonNoFile, "/login.php?get", kPellitonRefused, "http://dl1.", "</red>"},
    .markers_reply = "%notfound%",
    .lone_markers = {"/login.php?get", "http://dl1.", "</red>", "%</red>"},
};

}  // namespace fake::profiles

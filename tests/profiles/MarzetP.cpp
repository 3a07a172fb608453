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

// Builds paths for a GOLD number entered on its own. Only the paths in which the site serves
// gold_form or a pass field carry s.gold; those that stop earlier carry no sentinel.
SecretRun Secrets(const Sentinels& s) {
  const std::string root = "http://marzet.com", file = root + "/files/1", post = root + "/gold/check.php";
  const std::string gold_form =
      "<form method=\"POST\" action=\"/gold/check.php\"><input type=\"hidden\" name=\"op\" value=\"gold\">"
      "<input type=\"password\" name=\"pass\" value=\"\"></form>";
  // The speed form's action is /free.php, yet FoundAfterHighSpeedForm and HighSpeedReplyNotFound
  // script its submission as a POST to `file`. Only after that reply brings gold_form does the
  // GOLD POST go to /gold/check.php.
  const std::string speed_form =
      "<form method=\"post\" action=\"/free.php\"><input type=\"hidden\" name=\"op\" value=\"download1\">"
      "<input type=\"submit\" id=\"very_hihg_speed\" value=\"High speed\"></form>";
  const std::string link_reply = "<a class=\"btnround\" href=\"http://s3.marzet.com/d/f1.zip\">Download</a>";
  // The href of link_reply with "|#" appended.
  const std::string found = "http://s3.marzet.com/d/f1.zip|#";
  const Transfer page{"GET", file, gold_form};
  // GoldRejected is recognised by the /tmpl/premium.php link rather than by an error text. "File
  // not found" on the page and "file not found" after the speed form both map to %notfound%; the
  // marker "ile not found" is a substring of each.
  std::vector<SecretPath> paths = {
      {"Found", file, {page, {"POST", post, link_reply}}, found, s.gold},
      {"FoundAfterHighSpeedForm", file,
       {{"GET", file, speed_form}, {"POST", file, gold_form}, {"POST", post, link_reply}}, found, s.gold},
      {"FilePageEmpty", file, {}},
      {"FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"FileNotFound", file, {{"GET", file, "File not found"}}, "%notfound%"},
      {"HighSpeedReplyNotFound", file,
       {{"GET", file, speed_form}, {"POST", file, "file not found"}}, "%notfound%"},
      {"NoGoldForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"ReplyEmpty", file, {page}, std::nullopt, s.gold},
      {"GoldRejected", file, {page, {"POST", post, "<a href=/tmpl/premium.php>"}},
       "%Error code for GOLD access", s.gold},
      {"GoldExpired", file, {page, {"POST", post, "password expired"}},
       "%Code for GOLD access is expired", s.gold},
      {"GoldLimit", file, {page, {"POST", post, "Reached download limit"}},
       "%Reached download limit for this password", s.gold},
      {"NoButton", file, {page, {"POST", post, "<p>thanks</p>"}}, std::nullopt, s.gold},
  };
  // A secret in a field whose value names it is filled in (and masked) too.
  paths.push_back({"GoldInAValue", "http://marzet.com/files/1",
       {{"GET", "http://marzet.com/files/1",
         "<form method=\"POST\" action=\"/gold/check.php\"><input type=\"password\" name=\"pass\">"
         "<input type=\"hidden\" name=\"back\" value=\"/x?pass=1\"></form>"},
        {"POST", "http://marzet.com/gold/check.php", link_reply}},
       "http://s3.marzet.com/d/f1.zip|#", s.gold, true});
  // The entry is the bare s.gold with no login part, matching logins = false.
  return {s.gold, paths};
}

// The page whose form takes the GOLD number to `action`.
std::string AccountForm(const std::string& action) {
  // account_form_secret "pass=G0LD-4402" is this form's field name joined to hostile_entry.
  return "<form method=\"post\" action=\"" + action + "\"><input type=\"password\" name=\"pass\" value=\"\"></form>";
}

const std::string kRotationForm = "<form action=\"/gold\" method=\"post\"><input name=\"pass\" value=\"\"></form>";

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=111111")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside <earlier> MarzetL.lck MarzetL.txt
request, failure
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=222222")
  HostSaveFile("<dir>MarzetP3.html", "your password expired")
  HostReply("%Code for GOLD access is expired")
  file 2\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside <earlier> MarzetL.lck MarzetL.txt
options saved
  SimpleOptions("type=form|width=267|height=136|caption=Marzet Premium options\x0Atype=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1\x0Atype=edit|left=104|top=4|width=150|height=21|name=Premium1|value=111111"...)
  file 555555\x0D\x0A666666\x0D\x0A
  beside <earlier> MarzetL.lck MarzetL.txt
request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=555555")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A555555\x0D\x0A666666\x0D\x0A
  beside <earlier> MarzetL.lck MarzetL.txt
request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=666666")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 2\x0D\x0A555555\x0D\x0A666666\x0D\x0A
  beside <earlier> MarzetL.lck MarzetL.txt
)transcript";

}  // namespace

// Entries are one GOLD number per line. Premium1 and Premium2 each give a line of options_file,
// while the empty Premium3= gives none, so the file is "G0LD-1111\r\nG0LD-2222\r\n". In the
// transcript, 111111 succeeds with file 1 and 222222 fails on "your password expired" with file 2.
// Saving 555555/666666 restarts the count at 1. "eached download limit" is a substring of the
// reply "Reached download limit".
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
    .secrets = Secrets,
    .hostile_entry = "G0LD-4402",
    .account_form = AccountForm,
    .account_form_secret = "pass=G0LD-4402",
    .empty_link = {"MarzetEmptyHref", "http://marzet.com/f/1",
                   {{"GET", "http://marzet.com/f/1", AccountForm("/gold")},
                    {"POST", "http://marzet.com/gold", "<a class=\"btnround\" href=\"\">Download</a>"}}},
    .rotation = {"http://marzet.com/f/1", "111111\r\n222222\r\n",
                 {{"GET", "http://marzet.com/f/1", kRotationForm},
                  {"POST", "http://marzet.com/gold", "<a class=\"btnround\" href=\"" + kRotationFound + "\">Go</a>"}},
                 {{"GET", "http://marzet.com/f/1", kRotationForm}, {"POST", "http://marzet.com/gold", "your password expired"}},
                 "Premium1=555555\nPremium2=666666\nPremium3=", kTranscript},
    .standin = {"/", "7700112233", "7700999999",
                "Error code for GOLD access",
                "marzet.com", "not found"},
    .windows = {"http://marzet.com/f/1",
                "987654321",
                {{"GET", "http://marzet.com/f/1", "<form action=\"/gold\" method=\"post\"><input name=\"pass\" value=\"\"></form>"},
                 {"POST", "http://marzet.com/gold", "<a class=\"btnround\" href=\"" + kRotationFound + "\">Go</a>"}},
                "http://dl.example.net/file.zip",
                {{"GET", "http://marzet.com/f/1", "<form action=\"/gold\" method=\"post\"><input name=\"pass\" value=\"\"></form>"},
                 {"POST", "http://marzet.com/gold", "your password expired"}},
                "%Code for GOLD access is expired",
                "Premium1=555555\nPremium2=666666\nPremium3=",
                "555555\r\n666666\r\n"},
};

}  // namespace fake::profiles

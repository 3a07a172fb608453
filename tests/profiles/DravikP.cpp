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

// Returns the sign-in entry and one scripted path per outcome. Each path gives a name, the link
// handed to the plug-in and the transfers answered in order. It then optionally gives the expected
// reply (std::nullopt where the script ends before a link can appear) and a sentinel.
SecretRun Secrets(const Sentinels& s) {
  const std::string root = "http://dravik.ru", file = root + "/f/1";
  const std::string with_password = "http://" + s.file_password + "@dravik.ru/f/1";
  const std::string sign_in = root + "/log.php?type=in";
  // Its img src lacks the leading slash that Found uses; both still contain the marker
  // "download_vip.gif".
  const std::string vip = "<a href=\"http://dl.dravik.ru/vip/f1.zip\"><img src=\"download_vip.gif\"></a>";
  const std::string found = "http://dl.dravik.ru/vip/f1.zip|3";
  // The form's action is empty. The FilePassword paths therefore answer its submission as a POST
  // to `file` itself, the page the form came from.
  const std::string asked = "<form method=post action=\"\"><input type=hidden name=op value=unlock>" +
                            kDravikAsked + "<input type=password name=password></form>";
  // Every field that takes the file password, however it is named.
  const std::string odd_fields = "<form><input name=FilePassword><input name=PASSWORD value=old>" +
                                 kDravikAsked + "<input name=x_password></form>";
  // The successful sign-in that opens every path past SignInMissing and SignInRejected; those two
  // replace it with their own failing reply and end there.
  const Transfer welcome{"POST", sign_in, kWelcomeUser1};
  // In the FilePassword paths the last field is s.file_password rather than s.password.
  // FilePasswordWrong's expected text quotes that same sentinel, as in File password "<sentinel>"
  // is wrong!. FilePasswordAndSecureLink checks that https is kept for the sign-in, the page and
  // the POST alike.
  std::vector<SecretPath> paths = {
      {"Found", file, {welcome, {"GET", file, vip}}, found, s.password},
      {"SignInMissing", file, {{"POST", sign_in, "404 Not Found"}}, "%notfound%", s.password},
      {"SignInRejected", file, {{"POST", sign_in, kDravikRejected}},
       "%Premium login/password incorrect", s.password},
      {"FilePageEmpty", file, {welcome}, std::nullopt, s.password},
      {"FileMissing", file, {welcome, {"GET", file, "404 Not Found"}}, "%notfound%"},
      {"FileNotFound", file, {welcome, {"GET", file, kDravikNoFile}}, "%notfound%"},
      {"FileDeleted", file, {welcome, {"GET", file, kDravikDeleted}}, "%deleted%"},
      {"NoButton", file, {welcome, {"GET", file, "<p>free download</p>"}}},
      {"FilePasswordLacking", file, {welcome, {"GET", file, asked}},
       "%Dravik.ru: For download you need enter password! Like: http://mypassword@dravik.ru/f/1"},
      {"FilePasswordAccepted", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, vip}}, found, s.file_password},
      {"FilePasswordIntoOddFields", with_password,
       {welcome, {"GET", file, odd_fields}, {"POST", file, vip}}, found, s.file_password},
      {"FilePasswordWrong", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, kDravikWrong}},
       "%File password \"" + s.file_password + "\" is wrong!", s.file_password},
      {"FilePasswordReplyMissing", with_password,
       {welcome, {"GET", file, asked}, {"POST", file, "404 Not Found"}}, "%notfound%", s.file_password},
      {"FilePasswordReplyEmpty", with_password, {welcome, {"GET", file, asked}}, std::nullopt,
       s.file_password},
      {"FilePasswordAndSecureLink", "https://" + s.file_password + "@dravik.ru/f/1",
       {{"POST", "https://dravik.ru/log.php?type=in", kWelcomeUser1},
        {"GET", "https://dravik.ru/f/1", asked},
        {"POST", "https://dravik.ru/f/1", vip}},
       found, s.file_password},
  };
  // A secret in a field whose value names it is filled in (and masked) too.
  paths.push_back({"FilePasswordInAValue", "http://" + s.file_password + "@dravik.ru/f/1",
       {{"POST", "http://dravik.ru/log.php?type=in", kWelcomeUser1},
        {"GET", "http://dravik.ru/f/1",
         "<form><input type=hidden name=next value=\"/unlock?password=1\">" + kDravikAsked +
             "<input name=pw></form>"},
        {"POST", "http://dravik.ru/f/1", vip}},
       "http://dl.dravik.ru/vip/f1.zip|3", s.file_password, true});
  // Pairs login user1 with the sentinel password in login:password form, matching the s.password
  // carried by the sign-in paths.
  return {"user1:" + s.password, paths};
}

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("Plugin Dravik.ru Premium Plugin ver. 1.0")
  HostLog("POST to <http://dravik.ru/log.php?type=in>, data: <login=first\x0Apassword=***>")
  RelocationMode("0")
  HostPost("http://dravik.ru/log.php?type=in", "%simple%login=first\x0Apassword=account1")
  HostSaveFile("<dir>DravikP1.html", "welcome")
  RelocationMode("1")
  HostGet("http://dravik.ru/f/1")
  HostSaveFile("<dir>DravikP2.html", "<a href="http://dl.example.net/file.zip"><img src="/i/download_vip.gif"></a>")
  HostReply("http://dl.example.net/file.zip|3")
  file 1\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> DravikL.lck DravikL.txt
request, failure
  HostLog("Plugin Dravik.ru Premium Plugin ver. 1.0")
  HostLog("POST to <http://dravik.ru/log.php?type=in>, data: <login=second\x0Apassword=***>")
  RelocationMode("0")
  HostPost("http://dravik.ru/log.php?type=in", "%simple%login=second\x0Apassword=account2")
  HostSaveFile("<dir>DravikP1.html", "welcome")
  RelocationMode("1")
  HostGet("http://dravik.ru/f/1")
  HostSaveFile("<dir>DravikP2.html", "<p>404 Not Found</p>")
  HostReply("%notfound%")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> DravikL.lck DravikL.txt
options saved
  SimpleOptions("type=form|width=235|height=265|caption=Dravik Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Login 1\x0Atype=edit|left=69|top=10|width=150|height=21|name=Login1|value=first\x0Atype=label|"...)
  file alpha:bravo1\x0D\x0Acharlie:delta2\x0D\x0A
  beside <earlier> DravikL.lck DravikL.txt
request, found
  HostLog("Plugin Dravik.ru Premium Plugin ver. 1.0")
  HostLog("POST to <http://dravik.ru/log.php?type=in>, data: <login=alpha\x0Apassword=***>")
  RelocationMode("0")
  HostPost("http://dravik.ru/log.php?type=in", "%simple%login=alpha\x0Apassword=bravo1")
  HostSaveFile("<dir>DravikP1.html", "welcome")
  RelocationMode("1")
  HostGet("http://dravik.ru/f/1")
  HostSaveFile("<dir>DravikP2.html", "<a href="http://dl.example.net/file.zip"><img src="/i/download_vip.gif"></a>")
  HostReply("http://dl.example.net/file.zip|3")
  file 1\x0D\x0Aalpha:bravo1\x0D\x0Acharlie:delta2\x0D\x0A
  beside <earlier> DravikL.lck DravikL.txt
request, found
  HostLog("Plugin Dravik.ru Premium Plugin ver. 1.0")
  HostLog("POST to <http://dravik.ru/log.php?type=in>, data: <login=charlie\x0Apassword=***>")
  RelocationMode("0")
  HostPost("http://dravik.ru/log.php?type=in", "%simple%login=charlie\x0Apassword=delta2")
  HostSaveFile("<dir>DravikP1.html", "welcome")
  RelocationMode("1")
  HostGet("http://dravik.ru/f/1")
  HostSaveFile("<dir>DravikP2.html", "<a href="http://dl.example.net/file.zip"><img src="/i/download_vip.gif"></a>")
  HostReply("http://dl.example.net/file.zip|3")
  file 2\x0D\x0Aalpha:bravo1\x0D\x0Acharlie:delta2\x0D\x0A
  beside <earlier> DravikL.lck DravikL.txt
)transcript";

}  // namespace

// Entries take the login:password form (logins = true). options_file is entry u1:p1pw followed by
// the Login2/Pass2 pair of options_reply, giving "u1:p1pw\r\nu2:p2pw\r\n". In the rotation
// transcript the first request signs in as first and writes file 1, and the failing one uses
// second and writes file 2. After the options reply stores alpha:bravo1 and charlie:delta2, the
// next requests use alpha, then charlie. RelocationMode is "0" around the sign-in POST and "1"
// before the file GET.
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
    .secrets = Secrets,
    .hostile_entry = "user1:Pw-7731",
    .sign_in_link = "http://dravik.ru/f/1",
    .sign_in = "http://dravik.ru/log.php?type=in",
    .empty_link = {"DravikEmptyHref", "http://dravik.ru/f/1",
                   {{"POST", "http://dravik.ru/log.php?type=in", "welcome"},
                    {"GET", "http://dravik.ru/f/1", "<a href=\"\"><img src=\"/i/download_vip.gif\"></a>"}}},
    .rotation = {"http://dravik.ru/f/1", "first:account1\r\nsecond:account2\r\n",
                 {{"POST", "http://dravik.ru/log.php?type=in", "welcome"},
                  {"GET", "http://dravik.ru/f/1", "<a href=\"" + kRotationFound + "\"><img src=\"/i/download_vip.gif\"></a>"}},
                 {{"POST", "http://dravik.ru/log.php?type=in", "welcome"}, {"GET", "http://dravik.ru/f/1", "<p>404 Not Found</p>"}},
                 "Login1=alpha\nPass1=bravo1\nLogin2=charlie\nPass2=delta2\n", kTranscript},
    .standin = {"/file/", "demo:demo-pass", "demo:guess",
                "Premium login/password incorrect",
                "dravik.ru", "deleted"},
    .windows = {"http://dravik.ru/f/1",
                "user1:secret1",
                {{"POST", "http://dravik.ru/log.php?type=in", "welcome"},
                 {"GET", "http://dravik.ru/f/1", "<a href=\"" + kRotationFound + "\"><img src=\"/i/download_vip.gif\"></a>"}},
                "http://dl.example.net/file.zip|3",
                {{"POST", "http://dravik.ru/log.php?type=in", "welcome"},
                 // "Файл не найден"
                 {"GET", "http://dravik.ru/f/1", "<p>\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED</p>"}},
                "%notfound%",
                "Login1=alpha\nPass1=bravo1\n",
                "alpha:bravo1\r\n"},
};

}  // namespace fake::profiles

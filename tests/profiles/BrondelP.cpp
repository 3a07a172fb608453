// BrondelP's test profile.
#include "profile.h"
#include "service_texts.h"

namespace fake::profiles {

using namespace texts;

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  // The form holds a hidden uid field with f1 and an empty text field pass. The rotation
  // transcript shows pass as the field that receives the GOLD number.
  return {{{"GET", file,
            "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"f1\">"
            "<input type=\"text\" name=\"pass\" value=\"\"></form>"},
           {"POST", root + "/gold.php",
            "<a href=\"http://dl7.brondel.ru/get/f1.zip\">" + kBrondelLinkCapital + "</a>"}},
          0,
          "http://dl7.brondel.ru/get/f1.zip|#"};
}

SecretRun Secrets(const Sentinels& s) {
  // Every path uses the same link and, when it gets that far, posts to the same target, so the
  // paths differ only in the answers they script.
  const std::string root = "http://brondel.ru", file = root + "/f/1", post = root + "/gold.php";
  // Unlike the form in Found, this one adds a "Gpass" text field with no value attribute. The
  // secret paths therefore meet a second field whose name contains "pass".
  const std::string form =
      "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"f1\">"
      "<input type=\"text\" name=\"pass\" value=\"\"><input type=\"text\" name=\"Gpass\"></form>";
  // Here the anchor text is kBrondelAnchor, where Found uses kBrondelLinkCapital. Both lead to the
  // same "|#" reply.
  const std::string link_reply = "<a href=\"http://dl7.brondel.ru/get/f1.zip\">" + kBrondelAnchor + "</a>";
  // Every path that gets past the file page shares this GET. The paths that stop earlier script
  // their own GET instead.
  const Transfer page{"GET", file, form};
  // Paths that reach the POST name s.gold as the secret they carry. Those that end on the file
  // page (empty, 404, removed, abuse, not found, no form) name none. FilePageEmpty, NoForm,
  // ReplyEmpty and NoLink give no reply, so the run expects nothing handed over. In ReplyEmpty the
  // POST is made but gets no scripted answer, so it still carries s.gold. Of the file-page
  // refusals only "File delited for abuse" maps to "%deleted%"; the others map to "%notfound%".
  std::vector<SecretPath> paths = {
      {"Found", file, {page, {"POST", post, link_reply}}, "http://dl7.brondel.ru/get/f1.zip|#",
       s.gold},
      {"FilePageEmpty", file, {}},
      {"FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"FileRemoved", file, {{"GET", file, "has been deleted"}}, "%notfound%"},
      {"FileAbuse", file, {{"GET", file, "File delited for abuse"}}, "%deleted%"},
      {"FileNotFound", file, {{"GET", file, kBrondelNoFile}}, "%notfound%"},
      {"FileNotFoundUtf8", file, {{"GET", file, "charset=utf-8 " + kBrondelNoFileUtf8}},
       "%notfound%"},
      {"NoForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"ReplyEmpty", file, {page}, std::nullopt, s.gold},
      {"ReplyMissing", file, {page, {"POST", post, "404 Not Found"}}, "%notfound%", s.gold},
      {"NoSuchGold", file, {page, {"POST", post, kBrondelNoGold}}, "%Error code for GOLD access",
       s.gold},
      {"GoldExhausted", file, {page, {"POST", post, kBrondelLimit}}, "%Password limit exhaust",
       s.gold},
      {"NoLink", file, {page, {"POST", post, "<p>thanks</p>"}}, std::nullopt, s.gold},
  };
  // A secret in a field whose value names it is filled in (and masked) too.
  paths.push_back({"GoldInAValue", "http://brondel.ru/f/1",
       {{"GET", "http://brondel.ru/f/1",
         "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"f1\">"
         "<input type=\"hidden\" name=\"back\" value=\"/x?PASS=1\"><input name=\"code\"></form>"},
        {"POST", "http://brondel.ru/gold.php", link_reply}},
       "http://dl7.brondel.ru/get/f1.zip|#", s.gold, true});
  // The stored entry wraps the GOLD number in two leading blanks and one trailing blank, so every
  // path runs with an entry that is not the bare secret.
  return {"  " + s.gold + " ", paths};
}

// The page whose form takes the GOLD number to `action`.
std::string AccountForm(const std::string& action) {
  return "<form method=\"post\" action=\"" + action +
         "\"><input name=\"uid\" value=\"f1\"><input name=\"pass\" value=\"\"></form>";
}

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "<form action="/get"><input name="uid" value="7"><input name="pass" value=""></form>")
  HostLog("POST to <http://brondel.ru/get>, data: <uid=7\x0Apass=***\x0Afix=1>")
  HostPost("http://brondel.ru/get", "%simple%uid=7\x0Apass=111111\x0Afix=1")
  HostSaveFile("<dir>BrondelP2.html", "<a href="http://dl.example.net/file.zip">\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside <earlier> BrondelL.lck BrondelL.txt
request, failure
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "File delited for abuse")
  HostReply("%deleted%")
  file 2\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside <earlier> BrondelL.lck BrondelL.txt
options saved
  SimpleOptions("type=form|width=267|height=136|caption=Brondel Premium options\x0Atype=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1\x0Atype=edit|left=104|top=4|width=150|height=21|name=Premium1|value=11111"...)
  file 333333\x0D\x0A444444\x0D\x0A
  beside <earlier> BrondelL.lck BrondelL.txt
request, found
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "<form action="/get"><input name="uid" value="7"><input name="pass" value=""></form>")
  HostLog("POST to <http://brondel.ru/get>, data: <uid=7\x0Apass=***\x0Afix=1>")
  HostPost("http://brondel.ru/get", "%simple%uid=7\x0Apass=333333\x0Afix=1")
  HostSaveFile("<dir>BrondelP2.html", "<a href="http://dl.example.net/file.zip">\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A333333\x0D\x0A444444\x0D\x0A
  beside <earlier> BrondelL.lck BrondelL.txt
request, found
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "<form action="/get"><input name="uid" value="7"><input name="pass" value=""></form>")
  HostLog("POST to <http://brondel.ru/get>, data: <uid=7\x0Apass=***\x0Afix=1>")
  HostPost("http://brondel.ru/get", "%simple%uid=7\x0Apass=444444\x0Afix=1")
  HostSaveFile("<dir>BrondelP2.html", "<a href="http://dl.example.net/file.zip">\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 2\x0D\x0A333333\x0D\x0A444444\x0D\x0A
  beside <earlier> BrondelL.lck BrondelL.txt
)transcript";

}  // namespace

// Entries are single GOLD numbers (logins is false), one per line of the account file. An empty
// PremiumN writes no line: "Premium1=111111\nPremium2=\nPremium3=333333" gives
// "111111\r\n333333\r\n". The transcript shows each request, failed ones included, putting a
// counter line in front of the numbers. Starting from "111111\r\n222222\r\n", the first request
// posts 111111 and leaves 1, and the second leaves 2. Saving the options drops the counter. The
// two dumps appear there as BrondelP1.html and BrondelP2.html.
extern const Profile BrondelP = {
    .name = "BrondelP",
    .lookups = {"ShowMsg", "SimpleOptions", "SetCookie"},
    .registration = "brondel.ru\nbrondel.com\nbrondel.net|1036",
    .about = "Brondel.ru Premium plugin\nVersion 1.6\nWritten by the Trill plug-in team",
    .banner = "Plugin Brondel.ru Premium ver. 1.6",
    .dumps = 2,
    .hint = "\nEnter your GOLD number into\nPlugins -> BrondelP.plg -> Plugin Options\n\n"
            "Or delete BrondelP.plg from your Plugins folder if you not have GOLD numbers",
    .frame_link = "http://brondel.ru/file/12345",
    .logins = false,
    .entry = "G0LD-1111",
    .link_head = "http://",
    .host = "brondel.ru",
    .found = Found,
    .needs = {"HostGet", "HostPost", "HostReply"},
    .spoiler = "404 Not Found",
    .markers = {"charset=utf-8", "404 Not Found", "has been deleted", "File delited for abuse", kBrondelNoFile,
                "name=\"uid\"", "=utf-8", kBrondelNoGold, kBrondelLimit, kBrondelAnchor},
    .markers_reply = "%notfound%",
    // A UTF-8 page whose last byte starts a two-byte letter.
    .lone_markers = {"name=\"uid\"", kBrondelAnchor, "http:", "\xD1\x81=utf-8\xD0"},
    .options_reply = "Premium1=G0LD-1111\nPremium2=G0LD-2222\nPremium3=\n",
    .options_file = "G0LD-1111\r\nG0LD-2222\r\n",
    .secrets = Secrets,
    .hostile_entry = "G0LD-4402",
    .account_form = AccountForm,
    .account_form_secret = "pass=G0LD-4402",
    .empty_link = {"BrondelEmptyHref", "http://brondel.ru/f/1",
                   {{"GET", "http://brondel.ru/f/1", AccountForm("/gold.php")},
                    {"POST", "http://brondel.ru/gold.php", "<a href=\"\">" + kBrondelLinkCapital + "</a>"}}},
    .rotation = {"http://brondel.ru/f/1", "111111\r\n222222\r\n",
                 {{"GET", "http://brondel.ru/f/1",
                   "<form action=\"/get\"><input name=\"uid\" value=\"7\"><input name=\"pass\" value=\"\"></form>"},
                  {"POST", "http://brondel.ru/get", "<a href=\"" + kRotationFound + "\">" + kBrondelLinkCapital + "</a>"}},
                 {{"GET", "http://brondel.ru/f/1", "File delited for abuse"}},
                 "Premium1=333333\nPremium2=\nPremium3=444444", kTranscript},
    .standin = {"/file/", "4111222233334444", "1234123412341234",
                "Error code for GOLD access",
                "brondel.ru", "deleted"},
    .windows = {"http://brondel.ru/f/1",
                "123456789",
                {{"GET", "http://brondel.ru/f/1", "<form action=\"/get\"><input name=\"uid\" value=\"7\"><input name=\"pass\" value=\"\"></form>"},
                 // "Ссылка на скачивание файла"
                 {"POST", "http://brondel.ru/get", "<a href=\"" + kRotationFound + "\">\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 " "\xF4\xE0\xE9\xEB\xE0</a>"}},
                "http://dl.example.net/file.zip",
                {{"GET", "http://brondel.ru/f/1", "File delited for abuse"}},
                "%deleted%",
                "Premium1=111111\nPremium2=\nPremium3=333333",
                "111111\r\n333333\r\n"},
};

}  // namespace fake::profiles

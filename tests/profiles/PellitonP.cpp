// PellitonP's test profile.
#include "profile.h"
#include "service_texts.h"

namespace fake::profiles {

using namespace texts;

namespace {

// The file page's sign-in form posts to /login.php?get=f1. The reply lists two servers, each href
// followed by its load in <red>. The expected reply names dl2, listed at 20% against dl1's 40%,
// with "|5" appended.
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

// This form adds a Repeat_Password field beside username and password. NoServers answers the
// sign-in with a page holding no link and expects no reply. Refused maps kPellitonRefused to the
// login message, and ReplyMissing maps the 404 text to %notfound%.
SecretRun Secrets(const Sentinels& s) {
  const std::string root = "http://pelliton.ru", file = root + "/get/f1";
  const std::string post = root + "/login.php?get=f1";
  const std::string form =
      "<form action=\"/login.php?get=f1\" method=\"post\"><input type=\"text\" name=\"username\">"
      "<input type=\"password\" name=\"password\"><input type=\"password\" name=\"Repeat_Password\"></form>";
  const std::string servers =
      "<a href=\"http://dl1.pelliton.ru/f1.rar\">1</a><red>40%</red>"
      "<a href=\"http://dl2.pelliton.ru/f1.rar\">2</a><red>20%</red>";
  // Shared by every path that reaches the sign-in; each such path carries s.password.
  const Transfer page{"GET", file, form};
  std::vector<SecretPath> paths = {
      {"Found", file, {page, {"POST", post, servers}}, "http://dl2.pelliton.ru/f1.rar|5",
       s.password},
      {"NoServers", file, {page, {"POST", post, "<p>welcome</p>"}}, std::nullopt, s.password},
      {"FilePageEmpty", file, {}},
      {"FileMissing", file, {{"GET", file, "404 Not Found"}}, "%notfound%"},
      {"NoSuchFile", file, {{"GET", file, kPellitonNoFile}}, "%notfound%"},
      {"NoSignInForm", file, {{"GET", file, "<p>nothing</p>"}}},
      {"ReplyEmpty", file, {page}, std::nullopt, s.password},
      {"ReplyMissing", file, {page, {"POST", post, "404 Not Found"}}, "%notfound%", s.password},
      {"Refused", file, {page, {"POST", post, kPellitonRefused}}, "%Invalid login or password",
       s.password},
  };
  // With only dl1 listed at 40%, PasswordInAValue expects dl1 with the same "|5". Its form has no
  // password input at all, just the hidden next field whose value names Password and a username
  // field.
  const std::string one_server = "<a href=\"http://dl1.pelliton.ru/f1.rar\">1</a><red>40%</red>";
  // A secret in a field whose value names it is filled in (and masked) too.
  paths.push_back({"PasswordInAValue", "http://pelliton.ru/get/f1",
       {{"GET", "http://pelliton.ru/get/f1",
         "<form action=\"/login.php?get=f1\" method=\"post\"><input type=\"hidden\" name=\"next\" "
         "value=\"/x?Password=1\"><input type=\"text\" name=\"username\"></form>"},
        {"POST", "http://pelliton.ru/login.php?get=f1", one_server}},
       "http://dl1.pelliton.ru/f1.rar|5", s.password, true});
  // Pairs login user1 with the sentinel password in login:password form.
  return {"user1:" + s.password, paths};
}

// The page whose form takes the account to `action`; the marker the
// plug-in looks for is part of the action itself.
std::string AccountForm(const std::string& action) {
  // The trailing anchor repeats /login.php?get=f1, so the page holds the marker "/login.php?get"
  // whatever `action` is. account_form_secret "password=Pw-7731" is this form's password field
  // name joined to the password part of hostile_entry "user1:Pw-7731".
  return "<form method=\"post\" action=\"" + action +
         "\"><input name=\"name\"><input type=\"password\" name=\"password\"></form>"
         "<a href=\"/login.php?get=f1\">sign in</a>";
}

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("Plugin PellitonP ver 1.0")
  HostGet("http://pelliton.ru/get/1")
  HostSaveFile("<dir>PellitonP1.html", "<form method="post" action="/login.php?get=1"><input name="name"><input type="password" name="password"></form>")
  HostLog("POST to <http://pelliton.ru/login.php?get=1>, tada: <name=first\x0Apassword=***>")
  HostPost("http://pelliton.ru/login.php?get=1", "name=first\x0Apassword=account1")
  HostSaveFile("<dir>PellitonP2.html", "<a href="http://dl1.pelliton.ru/f/1">1</a> <red>40%</red><a href="http://dl2.pelliton.ru/f/1">2</a> <red>25%</red>")
  HostLog("Found 1 link <http://dl1.pelliton.ru/f/1> (40% load)")
  HostLog("Found 2 link <http://dl2.pelliton.ru/f/1> (25% load)")
  HostReply("http://dl2.pelliton.ru/f/1|5")
  file 1\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> PellitonL.lck PellitonL.txt
request, failure
  HostLog("Plugin PellitonP ver 1.0")
  HostGet("http://pelliton.ru/get/1")
  HostSaveFile("<dir>PellitonP1.html", "404 Not Found")
  HostReply("%notfound%")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> PellitonL.lck PellitonL.txt
request, found
  HostLog("Plugin PellitonP ver 1.0")
  HostGet("http://pelliton.ru/get/1")
  HostSaveFile("<dir>PellitonP1.html", "<form method="post" action="/login.php?get=1"><input name="name"><input type="password" name="password"></form>")
  HostLog("POST to <http://pelliton.ru/login.php?get=1>, tada: <name=first\x0Apassword=***>")
  HostPost("http://pelliton.ru/login.php?get=1", "name=first\x0Apassword=account1")
  HostSaveFile("<dir>PellitonP2.html", "<a href="http://dl1.pelliton.ru/f/1">1</a> <red>40%</red><a href="http://dl2.pelliton.ru/f/1">2</a> <red>25%</red>")
  HostLog("Found 1 link <http://dl1.pelliton.ru/f/1> (40% load)")
  HostLog("Found 2 link <http://dl2.pelliton.ru/f/1> (25% load)")
  HostReply("http://dl2.pelliton.ru/f/1|5")
  file 1\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> PellitonL.lck PellitonL.txt
request, found
  HostLog("Plugin PellitonP ver 1.0")
  HostGet("http://pelliton.ru/get/1")
  HostSaveFile("<dir>PellitonP1.html", "<form method="post" action="/login.php?get=1"><input name="name"><input type="password" name="password"></form>")
  HostLog("POST to <http://pelliton.ru/login.php?get=1>, tada: <name=second\x0Apassword=***>")
  HostPost("http://pelliton.ru/login.php?get=1", "name=second\x0Apassword=account2")
  HostSaveFile("<dir>PellitonP2.html", "<a href="http://dl1.pelliton.ru/f/1">1</a> <red>40%</red><a href="http://dl2.pelliton.ru/f/1">2</a> <red>25%</red>")
  HostLog("Found 1 link <http://dl1.pelliton.ru/f/1> (40% load)")
  HostLog("Found 2 link <http://dl2.pelliton.ru/f/1> (25% load)")
  HostReply("http://dl2.pelliton.ru/f/1|5")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> PellitonL.lck PellitonL.txt
)transcript";

}  // namespace

// No options fields are set, and rotation's options reply is nullptr, so the transcript has no
// "options saved" section. The failing request meets a 404 on the file page before any POST, yet
// still writes file 2; the next request starts again with first and file 1. Sign-in data joins
// name and password with a line feed and has no %simple% prefix. Each server's load is logged
// before dl2 is replied.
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
    .secrets = Secrets,
    .hostile_entry = "user1:Pw-7731",
    .account_form = AccountForm,
    .account_form_secret = "password=Pw-7731",
    .empty_link = {"PellitonEmptyServerAddress", "http://pelliton.ru/get/f1",
                   {{"GET", "http://pelliton.ru/get/f1", AccountForm("/login.php?get=f1")},
                    {"POST", "http://pelliton.ru/login.php?get=f1", "<a href=\"\">1</a><red>40%</red>"}}},
    .rotation = {"http://pelliton.ru/get/1", "first:account1\r\nsecond:account2\r\n",
                 {{"GET", "http://pelliton.ru/get/1",
                   "<form method=\"post\" action=\"/login.php?get=1\"><input name=\"name\">"
                   "<input type=\"password\" name=\"password\"></form>"},
                  {"POST", "http://pelliton.ru/login.php?get=1",
                   "<a href=\"http://dl1.pelliton.ru/f/1\">1</a> <red>40%</red>"
                   "<a href=\"http://dl2.pelliton.ru/f/1\">2</a> <red>25%</red>"}},
                 {{"GET", "http://pelliton.ru/get/1", "404 Not Found"}},
                 nullptr, kTranscript},
    .standin = {"/get/", "demo:demo-pass", "demo:guess",
                "Invalid login or password",
                "dl2.pelliton.ru", "not found"},
    .windows = {"http://pelliton.ru/get/1",
                "user1:secret1",
                {{"GET", "http://pelliton.ru/get/1", "<form method=\"post\" action=\"/login.php?get=1\"><input name=\"name\">" "<input type=\"password\" name=\"password\"></form>"},
                 {"POST", "http://pelliton.ru/login.php?get=1", "<a href=\"http://dl1.pelliton.ru/f/1\">1</a> <red>40%</red>" "<a href=\"" + std::string("http://dl2.pelliton.ru/f/1") + "\">2</a> <red>25%</red>"}},
                "http://dl2.pelliton.ru/f/1|5",
                {// "Файл, который Вы запросили, не существует"
                 {"GET", "http://pelliton.ru/get/1", "\xD4\xE0\xE9\xEB, \xEA\xEE\xF2\xEE\xF0\xFB\xE9 \xC2\xFB \xE7\xE0\xEF\xF0\xEE\xF1\xE8\xEB\xE8, " "\xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2"}},
                "%notfound%",
                nullptr,
                nullptr},
};

}  // namespace fake::profiles

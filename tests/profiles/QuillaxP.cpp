// QuillaxP's test profile.
#include "profile.h"

namespace fake::profiles {

namespace {

FoundPath Found(const std::string& root, const std::string& file) {
  return {{{"POST", root + "/login", kWelcome},
           {"GET", file,
            "<form method=\"post\" name=\"download_form\" action=\"/download\">"
            "<input type=hidden name=op value=download></form>"},
           {"POST", root + "/download", "", Redirect("http://dl.quillax.com/f1.zip")}},
          1,
          "http://dl.quillax.com/f1.zip|0"};
}

// Found gets its redirect from s.moved(target). HeadersWithLineFeedsOnly instead returns a 302
// block split by bare \n, with a Set-Cookie line carrying s.cookie. It expects no reply even
// though its Location names target.
SecretRun Secrets(const Sentinels& s) {
  const std::string root = "http://quillax.com", file = root + "/file/1";
  const std::string sign_in = root + "/login";
  // Its hidden fields become the POST data; the transcript's form with only id=1 is posted as
  // "%simple%id=1".
  const std::string form =
      "<form method=\"post\" name=\"download_form\" action=\"/download\">"
      "<input type=hidden name=op value=download><input type=hidden name=id value=1></form>";
  const Transfer welcome{"POST", sign_in, kWelcomeUser1};
  const Transfer page{"GET", file, form};
  const std::string target = "http://dl.quillax.com/f1.zip";
  // "Login failed!" maps to the account message, and the marker "ogin failed!" is a substring of
  // it. SignInEmpty has no transfers at all, yet it still carries s.password. NotAValidFile
  // expects %notfound% and carries no sentinel.
  std::vector<SecretPath> paths = {
      {"Found", file, {welcome, page, {"POST", root + "/download", "", s.moved(target)}},
       target + "|0", s.password},
      {"HeadersWithLineFeedsOnly", file,
       {welcome, page,
        {"POST", root + "/download", "",
         "HTTP/1.1 302 Found\nSet-Cookie: SESSION=" + s.cookie + "\nLocation: " + target + "\n\n"}},
       std::nullopt, s.password},
      {"NoRedirect", file, {welcome, page, {"POST", root + "/download", "<p>wait</p>"}},
       std::nullopt, s.password},
      {"SignInEmpty", file, {}, std::nullopt, s.password},
      {"LoginFailed", file, {{"POST", sign_in, "Login failed!"}},
       "%Server return: Login or password for regular user is incorrect!", s.password},
      {"FilePageEmpty", file, {welcome}, std::nullopt, s.password},
      {"NotAValidFile", file, {welcome, {"GET", file, "1 is not a valid file"}}, "%notfound%"},
      {"NoDownloadForm", file, {welcome, {"GET", file, "<form action=/x></form>"}}},
  };
  // Pairs login user1 with the sentinel password in login:password form.
  return {"user1:" + s.password, paths};
}

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("POST to <http://quillax.com/login>, data: <email=4711\x0Apassword=***>")
  HostPost("http://quillax.com/login", "%simple%email=4711\x0Apassword=account1")
  HostSaveFile("<dir>QuillaxP1.html", "welcome")
  HostGet("http://quillax.com/f/1")
  HostSaveFile("<dir>QuillaxP2.html", "<form method="post" action="/dl/1" class="download_form"><input type="hidden" name="id" value="1"></form>")
  HostLog("POST to <http://quillax.com/dl/1>, data: <id=1>")
  WaitTime("5")
  RelocationMode("0")
  HostPost("http://quillax.com/dl/1", "%simple%id=1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|0")
  file 1\x0D\x0A4711:account1\x0D\x0A4712:account2\x0D\x0A
  beside <earlier> QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("POST to <http://quillax.com/login>, data: <email=4712\x0Apassword=***>")
  HostPost("http://quillax.com/login", "%simple%email=4712\x0Apassword=account2")
  HostSaveFile("<dir>QuillaxP1.html", "Login failed!")
  HostReply("%Server return: Login or password for regular user is incorrect!")
  file 2\x0D\x0A4711:account1\x0D\x0A4712:account2\x0D\x0A
  beside <earlier> QuillaxL.lck QuillaxL.txt
options saved
  SimpleOptions("type=form|width=241|height=265|caption=Quillax Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Account-ID 1\x0Atype=edit|left=78|top=10|width=150|height=21|name=Login1|value=4711\x0Atype=l"...)
  file 4800:bravo1\x0D\x0A4712:account2\x0D\x0A
  beside <earlier> QuillaxL.lck QuillaxL.txt
request, found
  HostLog("POST to <http://quillax.com/login>, data: <email=4800\x0Apassword=***>")
  HostPost("http://quillax.com/login", "%simple%email=4800\x0Apassword=bravo1")
  HostSaveFile("<dir>QuillaxP1.html", "welcome")
  HostGet("http://quillax.com/f/1")
  HostSaveFile("<dir>QuillaxP2.html", "<form method="post" action="/dl/1" class="download_form"><input type="hidden" name="id" value="1"></form>")
  HostLog("POST to <http://quillax.com/dl/1>, data: <id=1>")
  WaitTime("5")
  RelocationMode("0")
  HostPost("http://quillax.com/dl/1", "%simple%id=1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|0")
  file 1\x0D\x0A4800:bravo1\x0D\x0A4712:account2\x0D\x0A
  beside <earlier> QuillaxL.lck QuillaxL.txt
request, found
  HostLog("POST to <http://quillax.com/login>, data: <email=4712\x0Apassword=***>")
  HostPost("http://quillax.com/login", "%simple%email=4712\x0Apassword=account2")
  HostSaveFile("<dir>QuillaxP1.html", "welcome")
  HostGet("http://quillax.com/f/1")
  HostSaveFile("<dir>QuillaxP2.html", "<form method="post" action="/dl/1" class="download_form"><input type="hidden" name="id" value="1"></form>")
  HostLog("POST to <http://quillax.com/dl/1>, data: <id=1>")
  WaitTime("5")
  RelocationMode("0")
  HostPost("http://quillax.com/dl/1", "%simple%id=1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|0")
  file 2\x0D\x0A4800:bravo1\x0D\x0A4712:account2\x0D\x0A
  beside <earlier> QuillaxL.lck QuillaxL.txt
)transcript";

}  // namespace

// banner is nullptr, and each transcript request opens with the sign-in log line instead of a
// plug-in banner. Before the download POST the transcript shows WaitTime("5"), then
// RelocationMode("0"), and GetHeaders after it. Login1/Pass1 "4800"/"bravo1" replace only the
// first account, giving "4800:bravo1\r\n4712:account2\r\n"; the Windows case likewise turns the
// single 12345:secret1 into "4711:bravo1\r\n". markers_reply is the login failure text, not
// %notfound%. empty_link's Location is three spaces. The Windows third transfer spells out the
// header block the transcript logs for Moved(kRotationFound).
extern const Profile QuillaxP = {
    .name = "QuillaxP",
    .lookups = {"ShowMsg", "GetHeaders", "SimpleOptions", "WaitTime", "RelocationMode"},
    .registration = "quillax.com|1036",
    .about = "Quillax.com Premium plugin (For Premium Accounts)\nVersion 1.0\nWritten by the Trill plug-in team",
    .banner = nullptr,
    .dumps = 2,
    .hint = "\nEnter your Premium Account-ID and Password into\nPlugins -> QuillaxP.plg -> Plugin Options\n\n"
            "Or delete QuillaxP.plg from your Plugins folder if you not have Premium login",
    .frame_link = "http://quillax.com/files/12345/name.zip",
    .logins = true,
    .entry = "u1:p1pw",
    .link_head = "http://",
    .host = "quillax.com",
    .found = Found,
    .needs = {"HostGet", "HostPost", "HostReply", "HostGetProc", "GetHeaders"},
    .spoiler = "File doesn't exist",
    .markers = {"ogin failed!", "is not a valid file", "Datei existiert nicht", "File doesn't exist",
                "=\"download_form\""},
    .markers_reply = "%Server return: Login or password for regular user is incorrect!",
    .lone_markers = {"=\"download_form\"", "Location: /x\r\n"},
    .options_reply = "Login2=u2\nPass2=p2pw\n",
    .options_file = "u1:p1pw\r\nu2:p2pw\r\n",
    .secrets = Secrets,
    .hostile_entry = "4711:Pw-7731",
    .sign_in_link = "http://quillax.com/f/1",
    .sign_in = "http://quillax.com/login",
    .empty_link = {"QuillaxBlankLocation", "http://quillax.com/f/1",
                   {{"POST", "http://quillax.com/login", "welcome"},
                    {"GET", "http://quillax.com/f/1", "<form action=\"/dl\" class=\"download_form\"></form>"},
                    {"POST", "http://quillax.com/dl", "", Moved("   ")}}},
    .rotation = {"http://quillax.com/f/1", "4711:account1\r\n4712:account2\r\n",
                 {{"POST", "http://quillax.com/login", "welcome"},
                  {"GET", "http://quillax.com/f/1",
                   "<form method=\"post\" action=\"/dl/1\" class=\"download_form\">"
                   "<input type=\"hidden\" name=\"id\" value=\"1\"></form>"},
                  {"POST", "http://quillax.com/dl/1", "moved", Moved(kRotationFound)}},
                 {{"POST", "http://quillax.com/login", "Login failed!"}},
                 "Login1=4800\nPass1=bravo1\n", kTranscript},
    .standin = {"/f/", "100200:demo-pass", "100200:guess",
                "Server return: Login or password for regular user is incorrect!",
                "quillax.com", "not found"},
    .windows = {"http://quillax.com/f/1",
                "12345:secret1",
                {{"POST", "http://quillax.com/login", "welcome"},
                 {"GET", "http://quillax.com/f/1", "<form method=\"post\" action=\"/dl/1\" class=\"download_form\">" "<input type=\"hidden\" name=\"id\" value=\"1\"></form>"},
                 {"POST", "http://quillax.com/dl/1", "moved", "HTTP/1.1 302 Found\r\nLocation: " + kRotationFound + "\r\n\r\n"}},
                "http://dl.example.net/file.zip|0",
                {{"POST", "http://quillax.com/login", "Login failed!"}},
                "%Server return: Login or password for regular user is incorrect!",
                "Login1=4711\nPass1=bravo1\n",
                "4711:bravo1\r\n"},
};

}  // namespace fake::profiles

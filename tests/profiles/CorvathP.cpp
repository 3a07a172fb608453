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

// Sign-in failures end the run before the file page, so those paths script only the POST. Every
// path still names s.password, because each one starts with the sign-in POST. This includes
// SignInEmpty, where that POST gets no scripted answer.
SecretRun Secrets(const Sentinels& s) {
  const std::string root = "http://corvath.com", file = root + "/file/1/f1.zip.html";
  // Every path signs in here first. SignInMissing gets a 404 page from this address and ends with
  // "%notfound%".
  const std::string sign_in = root + "/index.php";
  const Transfer welcome{"POST", sign_in, kWelcomeUser1};
  const Transfer page{"GET", file, "<h1>f1.zip</h1>", s.moved("/get/f1")};
  // A missing redirect at either step ends with nothing handed over. The username and password
  // refusals both give "%Premium login/password incorrect". "404 - Not Found" on the file page,
  // spelled with a dash, still maps to "%notfound%".
  std::vector<SecretPath> paths = {
      {"Found", file,
       {welcome, page, {"HEAD", root + "/get/f1", "", s.moved("http://s5.corvath.net/f/f1.zip")}},
       "http://s5.corvath.net/f/f1.zip|3", s.password},
      {"NoSecondRedirect", file, {welcome, page}, std::nullopt, s.password},
      {"NoFirstRedirect", file, {welcome, {"GET", file, "<h1>f1.zip</h1>"}}, std::nullopt,
       s.password},
      {"SignInEmpty", file, {}, std::nullopt, s.password},
      {"SignInMissing", file, {{"POST", sign_in, "404 Not Found"}}, "%notfound%", s.password},
      {"UsernameRejected", file, {{"POST", sign_in, "username or it might be invalid"}},
       "%Premium login/password incorrect", s.password},
      {"PasswordRejected", file, {{"POST", sign_in, "password or it might be invalid"}},
       "%Premium login/password incorrect", s.password},
      {"FileMissing", file, {welcome, {"GET", file, "404 - Not Found"}}, "%notfound%",
       s.password},
  };
  // The entry is login and password joined by a colon, with user1 as the login and the secret as
  // the password.
  return {"user1:" + s.password, paths};
}

// What the rotation run writes for this plug-in: reviewed, the same in the
// Windows build.
const char* const kTranscript = R"transcript(request, found
  HostLog("Plugin Corvath.com Premium Plugin ver. 1.0")
  HostLog("POST to <http://corvath.com/index.php>, data: <txtuser=first\x0Atxtpass=***\x0Atxtcheck=login\x0Atxtlogin=>")
  HostPost("http://corvath.com/index.php", "%simple%txtuser=first\x0Atxtpass=account1\x0Atxtcheck=login\x0Atxtlogin=")
  HostSaveFile("<dir>CorvathP1.html", "welcome")
  RelocationMode("0")
  HostGet("http://corvath.com/f/1")
  HostSaveFile("<dir>CorvathP2.html", "moved")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: /go/1\x0D\x0A\x0D\x0A")
  HTTPHead("http://corvath.com/go/1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|3")
  file 1\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> CorvathL.lck CorvathL.txt
request, failure
  HostLog("Plugin Corvath.com Premium Plugin ver. 1.0")
  HostLog("POST to <http://corvath.com/index.php>, data: <txtuser=second\x0Atxtpass=***\x0Atxtcheck=login\x0Atxtlogin=>")
  HostPost("http://corvath.com/index.php", "%simple%txtuser=second\x0Atxtpass=account2\x0Atxtcheck=login\x0Atxtlogin=")
  HostSaveFile("<dir>CorvathP1.html", "Wrong username or it might be invalid")
  HostReply("%Premium login/password incorrect")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> CorvathL.lck CorvathL.txt
options saved
  SimpleOptions("type=form|width=235|height=265|caption=Corvath Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Login 1\x0Atype=edit|left=69|top=10|width=150|height=21|name=Login1|value=first\x0Atype=label"...)
  file alpha:bravo1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> CorvathL.lck CorvathL.txt
request, found
  HostLog("Plugin Corvath.com Premium Plugin ver. 1.0")
  HostLog("POST to <http://corvath.com/index.php>, data: <txtuser=alpha\x0Atxtpass=***\x0Atxtcheck=login\x0Atxtlogin=>")
  HostPost("http://corvath.com/index.php", "%simple%txtuser=alpha\x0Atxtpass=bravo1\x0Atxtcheck=login\x0Atxtlogin=")
  HostSaveFile("<dir>CorvathP1.html", "welcome")
  RelocationMode("0")
  HostGet("http://corvath.com/f/1")
  HostSaveFile("<dir>CorvathP2.html", "moved")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: /go/1\x0D\x0A\x0D\x0A")
  HTTPHead("http://corvath.com/go/1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|3")
  file 1\x0D\x0Aalpha:bravo1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> CorvathL.lck CorvathL.txt
request, found
  HostLog("Plugin Corvath.com Premium Plugin ver. 1.0")
  HostLog("POST to <http://corvath.com/index.php>, data: <txtuser=second\x0Atxtpass=***\x0Atxtcheck=login\x0Atxtlogin=>")
  HostPost("http://corvath.com/index.php", "%simple%txtuser=second\x0Atxtpass=account2\x0Atxtcheck=login\x0Atxtlogin=")
  HostSaveFile("<dir>CorvathP1.html", "welcome")
  RelocationMode("0")
  HostGet("http://corvath.com/f/1")
  HostSaveFile("<dir>CorvathP2.html", "moved")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: /go/1\x0D\x0A\x0D\x0A")
  HTTPHead("http://corvath.com/go/1")
  GetHeaders()
  HostLog("Headers: HTTP/1.1 302 Found\x0D\x0ALocation: http://dl.example.net/file.zip\x0D\x0A\x0D\x0A")
  HostReply("http://dl.example.net/file.zip|3")
  file 2\x0D\x0Aalpha:bravo1\x0D\x0Asecond:account2\x0D\x0A
  beside <earlier> CorvathL.lck CorvathL.txt
)transcript";

}  // namespace

// Entries are login:password pairs (logins is true). The options reply changes only the lines it
// names. In rotation, "Login1=alpha\nPass1=bravo1\n" turns "first:account1\r\nsecond:account2\r\n"
// into "alpha:bravo1\r\nsecond:account2\r\n", keeping the second pair. The transcript shows each
// request posting the pair after the one the counter line names and logging the password as ***.
// It calls RelocationMode("0") before the file GET, and GetHeaders after the GET and after
// HTTPHead, logging each header block. In empty_link the second Location holds only a blank.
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
    .secrets = Secrets,
    .hostile_entry = "user1:Pw-7731",
    .sign_in_link = "http://corvath.com/f/1",
    .sign_in = "http://corvath.com/index.php",
    .empty_link = {"CorvathBlankSecondLocation", "http://corvath.com/f/1",
                   {{"POST", "http://corvath.com/index.php", "welcome"},
                    {"GET", "http://corvath.com/f/1", "", Moved("/go/1")},
                    {"HEAD", "http://corvath.com/go/1", "", Moved(" ")}}},
    .rotation = {"http://corvath.com/f/1", "first:account1\r\nsecond:account2\r\n",
                 {{"POST", "http://corvath.com/index.php", "welcome"},
                  {"GET", "http://corvath.com/f/1", "moved", Moved("/go/1")},
                  {"HEAD", "http://corvath.com/go/1", "", Moved(kRotationFound)}},
                 {{"POST", "http://corvath.com/index.php", "Wrong username or it might be invalid"}},
                 "Login1=alpha\nPass1=bravo1\n", kTranscript},
    .standin = {"/file/", "demo:demo-pass", "nobody:demo-pass",
                "Premium login/password incorrect",
                "corvath.com", "not found"},
    .windows = {"http://corvath.com/f/1",
                "user1:secret1",
                {{"POST", "http://corvath.com/index.php", "welcome"},
                 {"GET", "http://corvath.com/f/1", "moved", "HTTP/1.1 302 Found\r\nLocation: /go/1\r\n\r\n"},
                 {"HEAD", "http://corvath.com/go/1", "", "HTTP/1.1 302 Found\r\nLocation: " + kRotationFound + "\r\n\r\n"}},
                "http://dl.example.net/file.zip|3",
                {{"POST", "http://corvath.com/index.php", "Wrong username or it might be invalid"}},
                "%Premium login/password incorrect",
                "Login1=alpha\nPass1=bravo1\n",
                "alpha:bravo1\r\n"},
};

}  // namespace fake::profiles

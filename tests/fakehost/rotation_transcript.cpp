// What the fixed run over the six plug-ins gives, recorded from the native
// build and reviewed; the Windows build must give the same.
#include "rotation_script.h"

namespace fake {

// Each plug-in's part opens with "== name" and holds one block per step, in the order
// RotationTranscript runs them: found, failure, "options saved" where the profile has an options
// reply (PellitonP has none), then found twice. Each block lists the recorded calls, then "file"
// with the account file's bytes, then "beside" with the folder's names. The folder path is shown
// as "<dir>", and a randomly drawn reply digit is shown as "#". The account file's first line
// alternates between 1 and 2 from one request to the next. The options save writes only the
// account lines.
const char* const kRotationTranscript = R"transcript(== DravikP
request, found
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
  beside DravikL.lck DravikL.txt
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
  beside DravikL.lck DravikL.txt
options saved
  SimpleOptions("type=form|width=235|height=265|caption=Dravik Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Login 1\x0Atype=edit|left=69|top=10|width=150|height=21|name=Login1|value=first\x0Atype=label|"...)
  file alpha:bravo1\x0D\x0Acharlie:delta2\x0D\x0A
  beside DravikL.lck DravikL.txt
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
  beside DravikL.lck DravikL.txt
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
  beside DravikL.lck DravikL.txt
== QuillaxP
request, found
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
  beside DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("POST to <http://quillax.com/login>, data: <email=4712\x0Apassword=***>")
  HostPost("http://quillax.com/login", "%simple%email=4712\x0Apassword=account2")
  HostSaveFile("<dir>QuillaxP1.html", "Login failed!")
  HostReply("%Server return: Login or password for regular user is incorrect!")
  file 2\x0D\x0A4711:account1\x0D\x0A4712:account2\x0D\x0A
  beside DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
options saved
  SimpleOptions("type=form|width=241|height=265|caption=Quillax Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Account-ID 1\x0Atype=edit|left=78|top=10|width=150|height=21|name=Login1|value=4711\x0Atype=l"...)
  file 4800:bravo1\x0D\x0A4712:account2\x0D\x0A
  beside DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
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
  beside DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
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
  beside DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
== BrondelP
request, found
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "<form action="/get"><input name="uid" value="7"><input name="pass" value=""></form>")
  HostLog("POST to <http://brondel.ru/get>, data: <uid=7\x0Apass=***\x0Afix=1>")
  HostPost("http://brondel.ru/get", "%simple%uid=7\x0Apass=111111\x0Afix=1")
  HostSaveFile("<dir>BrondelP2.html", "<a href="http://dl.example.net/file.zip">\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("Plugin Brondel.ru Premium ver. 1.6")
  SetCookie("lang=ru", "1")
  HostGet("http://brondel.ru/f/1")
  HostSaveFile("<dir>BrondelP1.html", "File delited for abuse")
  HostReply("%deleted%")
  file 2\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
options saved
  SimpleOptions("type=form|width=267|height=136|caption=Brondel Premium options\x0Atype=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1\x0Atype=edit|left=104|top=4|width=150|height=21|name=Premium1|value=11111"...)
  file 333333\x0D\x0A444444\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt QuillaxL.lck QuillaxL.txt
== MarzetP
request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=111111")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=222222")
  HostSaveFile("<dir>MarzetP3.html", "your password expired")
  HostReply("%Code for GOLD access is expired")
  file 2\x0D\x0A111111\x0D\x0A222222\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
options saved
  SimpleOptions("type=form|width=267|height=136|caption=Marzet Premium options\x0Atype=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1\x0Atype=edit|left=104|top=4|width=150|height=21|name=Premium1|value=111111"...)
  file 555555\x0D\x0A666666\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=555555")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 1\x0D\x0A555555\x0D\x0A666666\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
request, found
  HostLog("Plugin Marzet.com Premium ver. 1.3")
  HostGet("http://marzet.com/f/1")
  HostSaveFile("<dir>MarzetP1.html", "<form action="/gold" method="post"><input name="pass" value=""></form>")
  HostLog("POST to <http://marzet.com/gold>, data: <pass=***>")
  HostPost("http://marzet.com/gold", "pass=666666")
  HostSaveFile("<dir>MarzetP3.html", "<a class="btnround" href="http://dl.example.net/file.zip">Go</a>")
  HostReply("http://dl.example.net/file.zip|#")
  file 2\x0D\x0A555555\x0D\x0A666666\x0D\x0A
  beside BrondelL.lck BrondelL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
== CorvathP
request, found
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("Plugin Corvath.com Premium Plugin ver. 1.0")
  HostLog("POST to <http://corvath.com/index.php>, data: <txtuser=second\x0Atxtpass=***\x0Atxtcheck=login\x0Atxtlogin=>")
  HostPost("http://corvath.com/index.php", "%simple%txtuser=second\x0Atxtpass=account2\x0Atxtcheck=login\x0Atxtlogin=")
  HostSaveFile("<dir>CorvathP1.html", "Wrong username or it might be invalid")
  HostReply("%Premium login/password incorrect")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
options saved
  SimpleOptions("type=form|width=235|height=265|caption=Corvath Premium Options\x0Atype=label|left=7|top=14|width=35|height=13|value=Login 1\x0Atype=edit|left=69|top=10|width=150|height=21|name=Login1|value=first\x0Atype=label"...)
  file alpha:bravo1\x0D\x0Asecond:account2\x0D\x0A
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt QuillaxL.lck QuillaxL.txt
== PellitonP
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt PellitonL.lck PellitonL.txt QuillaxL.lck QuillaxL.txt
request, failure
  HostLog("Plugin PellitonP ver 1.0")
  HostGet("http://pelliton.ru/get/1")
  HostSaveFile("<dir>PellitonP1.html", "404 Not Found")
  HostReply("%notfound%")
  file 2\x0D\x0Afirst:account1\x0D\x0Asecond:account2\x0D\x0A
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt PellitonL.lck PellitonL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt PellitonL.lck PellitonL.txt QuillaxL.lck QuillaxL.txt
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
  beside BrondelL.lck BrondelL.txt CorvathL.lck CorvathL.txt DravikL.lck DravikL.txt MarzetL.lck MarzetL.txt PellitonL.lck PellitonL.txt QuillaxL.lck QuillaxL.txt
)transcript";

}  // namespace fake

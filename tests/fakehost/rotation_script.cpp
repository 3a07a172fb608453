#include "rotation_script.h"

#include <functional>
#include <sstream>
#include <vector>

#include "service_texts.h"

namespace fake {

namespace {

const std::string kFound = "http://dl.example.net/file.zip";

struct Script {
  const char* plugin;
  const char* link;
  const char* accounts;  // the account file at the start
  std::function<void(Host&)> found, failure;
  const char* options_reply;  // null: no options dialog
};

const Script kScripts[] = {
    {"DravikP", "http://dravik.ru/f/1", "first:account1\r\nsecond:account2\r\n",
     [](Host& h) {
       h.On("POST", "http://dravik.ru/log.php?type=in", "welcome");
       h.On("GET", "http://dravik.ru/f/1", "<a href=\"" + kFound + "\"><img src=\"/i/download_vip.gif\"></a>");
     },
     [](Host& h) {
       h.On("POST", "http://dravik.ru/log.php?type=in", "welcome");
       h.On("GET", "http://dravik.ru/f/1", "<p>404 Not Found</p>");
     },
     "Login1=alpha\nPass1=bravo1\nLogin2=charlie\nPass2=delta2\n"},
    {"QuillaxP", "http://quillax.com/f/1", "4711:account1\r\n4712:account2\r\n",
     [](Host& h) {
       h.On("POST", "http://quillax.com/login", "welcome");
       h.On("GET", "http://quillax.com/f/1",
            "<form method=\"post\" action=\"/dl/1\" class=\"download_form\">"
            "<input type=\"hidden\" name=\"id\" value=\"1\"></form>");
       h.On("POST", "http://quillax.com/dl/1", "moved", "HTTP/1.1 302 Found\r\nLocation: " + kFound + "\r\n\r\n");
     },
     [](Host& h) { h.On("POST", "http://quillax.com/login", "Login failed!"); },
     "Login1=4800\nPass1=bravo1\n"},
    {"BrondelP", "http://brondel.ru/f/1", "111111\r\n222222\r\n",
     [](Host& h) {
       h.On("GET", "http://brondel.ru/f/1",
            "<form action=\"/get\"><input name=\"uid\" value=\"7\"><input name=\"pass\" value=\"\"></form>");
       h.On("POST", "http://brondel.ru/get", "<a href=\"" + kFound + "\">" + texts::kBrondelLinkCapital + "</a>");
     },
     [](Host& h) { h.On("GET", "http://brondel.ru/f/1", "File delited for abuse"); },
     "Premium1=333333\nPremium2=\nPremium3=444444"},
    {"MarzetP", "http://marzet.com/f/1", "111111\r\n222222\r\n",
     [](Host& h) {
       h.On("GET", "http://marzet.com/f/1", "<form action=\"/gold\" method=\"post\"><input name=\"pass\" value=\"\"></form>");
       h.On("POST", "http://marzet.com/gold", "<a class=\"btnround\" href=\"" + kFound + "\">Go</a>");
     },
     [](Host& h) {
       h.On("GET", "http://marzet.com/f/1", "<form action=\"/gold\" method=\"post\"><input name=\"pass\" value=\"\"></form>");
       h.On("POST", "http://marzet.com/gold", "your password expired");
     },
     "Premium1=555555\nPremium2=666666\nPremium3="},
    {"CorvathP", "http://corvath.com/f/1", "first:account1\r\nsecond:account2\r\n",
     [](Host& h) {
       h.On("POST", "http://corvath.com/index.php", "welcome");
       h.On("GET", "http://corvath.com/f/1", "moved", "HTTP/1.1 302 Found\r\nLocation: /go/1\r\n\r\n");
       h.On("HEAD", "http://corvath.com/go/1", "", "HTTP/1.1 302 Found\r\nLocation: " + kFound + "\r\n\r\n");
     },
     [](Host& h) { h.On("POST", "http://corvath.com/index.php", "Wrong username or it might be invalid"); },
     "Login1=alpha\nPass1=bravo1\n"},
    {"PellitonP", "http://pelliton.ru/get/1", "first:account1\r\nsecond:account2\r\n",
     [](Host& h) {
       h.On("GET", "http://pelliton.ru/get/1",
            "<form method=\"post\" action=\"/login.php?get=1\"><input name=\"name\">"
            "<input type=\"password\" name=\"password\"></form>");
       h.On("POST", "http://pelliton.ru/login.php?get=1",
            "<a href=\"http://dl1.pelliton.ru/f/1\">1</a> <red>40%</red>"
            "<a href=\"http://dl2.pelliton.ru/f/1\">2</a> <red>25%</red>");
     },
     [](Host& h) { h.On("GET", "http://pelliton.ru/get/1", "404 Not Found"); },
     nullptr},
};

// Bytes as the tests print them: printable ASCII as it is, the rest \xNN.
std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127 && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string WithoutFolder(std::string text, const std::string& folder) {
  for (size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += 5)
    text.replace(at, folder.size(), "<dir>");
  return text;
}

void Step(std::ostream& out, const Script& s, const TempDir& dir, const std::string& what) {
  out << what << "\n";
  for (Call call : TheHost().calls) {
    if (call.service == "HostReply" && DrawsDigit(s.plugin)) MaskDigit(call.args[0]);
    std::ostringstream line;
    PrintTo(call, &line);
    out << "  " << WithoutFolder(line.str(), dir.path()) << "\n";
  }
  out << "  file " << Escaped(ReadFile(dir.File(AccountFile(s.plugin)))) << "\n  beside";
  for (const std::string& name : Listing(dir.path())) out << " " << name;
  out << "\n";
}

}  // namespace

std::string RotationTranscript(const TempDir& dir) {
  std::ostringstream out;
  for (const Script& s : kScripts) {
    const std::string plugin = s.plugin;
    out << "== " << plugin << "\n";
    WriteFile(dir.File(AccountFile(plugin)), s.accounts);
    Host& host = TheHost();
    host.Reset();
    Plugin loaded(plugin);
    loaded.Init(1, dir.path().c_str());
    const auto run = [&](const std::function<void(Host&)>& script, const std::string& what) {
      host.calls.clear();
      host.answers.clear();
      script(host);
      loaded.GetDirectLink(s.link);
      Step(out, s, dir, what);
    };
    run(s.found, "request, found");
    run(s.failure, "request, failure");
    if (s.options_reply) {
      host.calls.clear();
      host.options_reply = s.options_reply;
      loaded.GetOptions();
      Step(out, s, dir, "options saved");
    }
    run(s.found, "request, found");
    run(s.found, "request, found");
  }
  return out.str();
}

}  // namespace fake

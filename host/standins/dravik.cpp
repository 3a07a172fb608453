// dravik.ru: sign-in post that answers with a redirect and a session
// cookie, file pages in windows-1251, a file-password form, and the premium
// download button for signed-in users.
#include "services.h"

namespace standins {

namespace {

constexpr const char* kCharset = "windows-1251";
// The key under which this service's sessions are opened and looked up.
constexpr const char* kService = "dravik";
// Unlocks only kLockedFile; every other file needs no password.
constexpr const char* kFilePassword = "sesame";

// "Неверно введены логин и пароль"
constexpr const char* kBadLogin =
    "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xFB \xEB\xEE\xE3\xE8\xED \xE8 "
    "\xEF\xE0\xF0\xEE\xEB\xFC";
// "Файл не найден"
constexpr const char* kNoFile = "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "Файл удален пользователем"
constexpr const char* kDeleted =
    "\xD4\xE0\xE9\xEB \xF3\xE4\xE0\xEB\xE5\xED \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xEC";
// "Пароль на файл:"
constexpr const char* kPasswordPrompt = "\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB:";
// "Пароль на файл указан неверно"
constexpr const char* kWrongPassword =
    "\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB \xF3\xEA\xE0\xE7\xE0\xED "
    "\xED\xE5\xE2\xE5\xF0\xED\xEE";

// The form posts op=unlock and the password back to the file's own address, which Mount routes for
// POST as well as GET.
std::string PasswordForm(const std::string& id) {
  return "<form method=\"post\" action=\"/file/" + id + "\">\n"
         "<input type=\"hidden\" name=\"op\" value=\"unlock\">\n" +
         std::string(kPasswordPrompt) +
         " <input type=\"password\" name=\"password\" value=\"\">\n"
         "<input type=\"submit\" value=\"OK\">\n</form>";
}

// The file's page as a signed-in user (or a guest) sees it.
void FilePage(Site& site, const httplib::Request& request, httplib::Response& response,
              const StoredFile& file) {
  // The size shown is the length of the stored bytes, e.g. "100000 bytes" for the small and locked
  // files.
  std::string body = "<h1>" + std::string(file.facts->name) + "</h1>\n<p>" +
                     std::to_string(file.bytes.size()) + " bytes</p>\n";
  // Signed-in users get an absolute direct link behind the VIP image, and guests get a prompt
  // instead. Both then get the free link.
  if (!site.UserOf(kService, request).empty()) {
    body += "<a href=\"" + Origin(request) + site.DirectPath(file) +
            "\"><img src=\"/img/download_vip.gif\" alt=\"VIP\"></a>\n";
  } else {
    body += "<p>Sign in for the premium download.</p>\n";
  }
  body += "<a href=\"/free/" + std::string(file.facts->id) + "\"><img src=\"/img/download_free.gif\"></a>";
  SendPage(response, kCharset, file.facts->name, body);
}

void File(Site& site, const httplib::Request& request, httplib::Response& response) {
  const std::string id = request.matches[1];
  // The id "deleted" gets the deletion notice without any lookup.
  if (id == "deleted") return SendPage(response, kCharset, "Dravik", std::string("<p>") + kDeleted + "</p>");
  const StoredFile* file = site.File(id);
  if (!file) return SendPage(response, kCharset, "Dravik", std::string("<p>") + kNoFile + "</p>");
  // A locked file is recognized by its facts pointer being kLockedFile itself, not by its id. A
  // GET, or a post without op=unlock, gets only the form.
  if (file->facts == &kLockedFile) {
    if (request.method != "POST" || Field(request, "op") != "unlock")
      return SendPage(response, kCharset, "Dravik", PasswordForm(id));
    // A wrong password shows the error and the form again; only the right one falls through to the
    // page.
    if (Field(request, "password") != kFilePassword)
      return SendPage(response, kCharset, "Dravik",
                      std::string("<p>") + kWrongPassword + "</p>\n" + PasswordForm(id));
  }
  // The unlocked file, and any request for the other files, whether GET or POST, reach the
  // ordinary page.
  FilePage(site, request, response, *file);
}

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  server.Post("/log.php", [&site](const httplib::Request& request, httplib::Response& response) {
    // Only type=in is a sign-in; any other post gets a bare question-mark page.
    if (Field(request, "type") != "in") return SendPage(response, kCharset, "Dravik", "<p>?</p>");
    const std::string login = Field(request, "login");
    if (!KnownAccount(login, Field(request, "password")))
      return SendPage(response, kCharset, "Dravik", std::string("<p>") + kBadLogin + "</p>");
    // The cookie is HttpOnly, and the answer is a 302 to the front page with a short welcome body.
    response.set_header("Set-Cookie", "sid=" + site.OpenSession(kService, login) + "; Path=/; HttpOnly");
    response.set_redirect("/", 302);
    response.set_content("<p>Welcome, " + login + "</p>", "text/html; charset=windows-1251");
  });
  // One handler serves both methods, so the password form's post reaches File.
  const auto file = [&site](const httplib::Request& request, httplib::Response& response) {
    File(site, request, response);
  };
  server.Get(R"(/file/([A-Za-z0-9_-]+))", file);
  server.Post(R"(/file/([A-Za-z0-9_-]+))", file);
}

namespace {

std::vector<std::string> Hosts(const Site&) { return {"dravik.ru"}; }

}  // namespace

extern const Standin DravikP = {"DravikP", &Hosts, &Mount, "/file/", "demo:demo-pass alice:wonderland"};

}  // namespace standins

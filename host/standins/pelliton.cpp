// pelliton.ru: the sign-in form on every file page; its reply lists the
// file on the numbered download servers "dlN." with their loads. The
// refusal comes in KOI8-R, the other pages in windows-1251.
#include "services.h"

namespace standins {

namespace {

// "Файл, который Вы запросили, не существует"
constexpr const char* kNoFile =
    "\xD4\xE0\xE9\xEB, \xEA\xEE\xF2\xEE\xF0\xFB\xE9 \xC2\xFB \xE7\xE0\xEF\xF0\xEE\xF1\xE8\xEB\xE8, "
    "\xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2";
// "Проводить авторизацию могут только зарегистрированные пользователи"
constexpr const char* kRefusedKoi8 =
    "\xF0\xD2\xCF\xD7\xCF\xC4\xC9\xD4\xD8 \xC1\xD7\xD4\xCF\xD2\xC9\xDA\xC1\xC3\xC9\xC0 \xCD\xCF\xC7\xD5\xD4 "
    "\xD4\xCF\xCC\xD8\xCB\xCF \xDA\xC1\xD2\xC5\xC7\xC9\xD3\xD4\xD2\xC9\xD2\xCF\xD7\xC1\xCE\xCE\xD9\xC5 "
    "\xD0\xCF\xCC\xD8\xDA\xCF\xD7\xC1\xD4\xC5\xCC\xC9";

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  server.Get(R"(/get/([A-Za-z0-9_-]+))", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    const StoredFile* file = site.File(id);
    if (!file) return SendPage(response, "windows-1251", "Pelliton", std::string("<p>") + kNoFile + "</p>");
    SendPage(response, "windows-1251", file->facts->name,
             "<h1>" + std::string(file->facts->name) + "</h1>\n"
             "<form method=\"post\" action=\"/login.php?get=" + id + "\">\n"
             "Login: <input type=\"text\" name=\"name\" value=\"\">\n"
             "Password: <input type=\"password\" name=\"password\" value=\"\">\n"
             "<input type=\"submit\" value=\"Enter\">\n</form>");
  });

  server.Post("/login.php", [&site](const httplib::Request& request, httplib::Response& response) {
    const StoredFile* file = site.File(Field(request, "get"));
    if (!file) return SendPage(response, "windows-1251", "Pelliton", std::string("<p>") + kNoFile + "</p>");
    if (!KnownAccount(Field(request, "name"), Field(request, "password")))
      return SendPage(response, "koi8-r", "Pelliton", std::string("<p>") + kRefusedKoi8 + "</p>");
    // The same file on every numbered server; the client picks by load.
    const std::string path = site.DirectPath(*file);
    const std::string host = request.get_header_value("Host");
    std::string rows;
    int n = 0;
    for (const std::string& load : site.PellitonLoads()) {
      ++n;
      const std::string server_name = "dl" + std::to_string(n);
      rows += "<tr><td><a href=\"http://" + server_name + "." + host + path + "\">Server " + std::to_string(n) +
              "</a></td><td>load <red>" + load + "%</red></td></tr>\n";
    }
    SendPage(response, "windows-1251", file->facts->name, "<table>\n" + rows + "</table>");
  });
}

namespace {

// Its numbered download servers "dlN.", one per load figure, beside it.
std::vector<std::string> Hosts(const Site& site) {
  std::vector<std::string> hosts = {"pelliton.ru"};
  for (size_t n = 1; n <= site.PellitonLoads().size(); ++n)
    hosts.push_back("dl" + std::to_string(n) + ".pelliton.ru");
  return hosts;
}

}  // namespace

extern const Standin PellitonP = {"PellitonP", &Hosts, &Mount, "/get/", "demo:demo-pass alice:wonderland"};

}  // namespace standins

// brondel.ru (also .com and .net): pages in UTF-8, in Russian when the
// client sends the cookie lang=ru and in English otherwise; a download form
// that takes a GOLD number.
#include "services.h"

namespace standins {

namespace {

constexpr const char* kCharset = "utf-8";
// The only numbers that get a download link; anything else, the empty text included, is refused.
constexpr const char* kGoodGold[] = {"4111222233334444", "4222333344445555"};
// Answered as used up. It is checked before the good numbers, though it is not among them.
constexpr const char* kSpentGold = "4111000000000000";

// "К сожалению, файл не найден"
constexpr const char* kNoFileRu =
    "\xD0\x9A \xD1\x81\xD0\xBE\xD0\xB6\xD0\xB0\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8E, "
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB \xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD";
// "Такой пароль не существует"
constexpr const char* kNoSuchGoldRu =
    "\xD0\xA2\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xB9 \xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C "
    "\xD0\xBD\xD0\xB5 \xD1\x81\xD1\x83\xD1\x89\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB5\xD1\x82";
// "Исчерпан лимит пароля"
constexpr const char* kSpentRu =
    "\xD0\x98\xD1\x81\xD1\x87\xD0\xB5\xD1\x80\xD0\xBF\xD0\xB0\xD0\xBD \xD0\xBB\xD0\xB8\xD0\xBC\xD0\xB8\xD1\x82 "
    "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8F";
// "Ссылка на скачивание файла"
constexpr const char* kLinkRu =
    "\xD0\xA1\xD1\x81\xD1\x8B\xD0\xBB\xD0\xBA\xD0\xB0 \xD0\xBD\xD0\xB0 "
    "\xD1\x81\xD0\xBA\xD0\xB0\xD1\x87\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 "
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB0";
// "Скачать"
constexpr const char* kDownloadRu = "\xD0\xA1\xD0\xBA\xD0\xB0\xD1\x87\xD0\xB0\xD1\x82\xD1\x8C";

// Only an exact lang=ru cookie switches to Russian; any other value, or no cookie, gives English.
bool Russian(const httplib::Request& request) { return CookieValue(request, "lang") == "ru"; }

// Every message page is one paragraph under the title Brondel, sent in UTF-8.
void Say(httplib::Response& response, const std::string& text) {
  SendPage(response, kCharset, "Brondel", "<p>" + text + "</p>");
}

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  // The id is one path segment of letters, digits, '_' or '-'. The same id fills the form's action
  // and its hidden uid field, which the post handler compares with its own path.
  server.Get(R"(/file/([A-Za-z0-9_-]+))", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    const bool ru = Russian(request);
    // These two ids get fixed English deletion notices before any lookup, whatever the language
    // cookie says.
    if (id == "removed") return Say(response, "This file has been deleted by its owner.");
    if (id == "deleted") return Say(response, "File delited for abuse.");
    const StoredFile* file = site.File(id);
    if (!file) return Say(response, ru ? kNoFileRu : "Sorry, the file was not found.");
    SendPage(response, kCharset, file->facts->name,
             "<h1>" + std::string(file->facts->name) + "</h1>\n"
             "<form method=\"post\" action=\"/file/" + id + "/get\">\n"
             "<input type=\"hidden\" name=\"uid\" value=\"" + id + "\">\n"
             "GOLD: <input type=\"text\" name=\"pass\" value=\"\">\n"
             "<input type=\"submit\" value=\"" + (ru ? kDownloadRu : "Download") + "\">\n</form>");
  });

  server.Post(R"(/file/([A-Za-z0-9_-]+)/get)", [&site](const httplib::Request& request, httplib::Response& response) {
    const bool ru = Russian(request);
    // request.matches[1] is the id from the path. An unknown id, a uid field that differs from it,
    // or a missing fix=1 all get the same English "Bad request."
    const StoredFile* file = site.File(request.matches[1].str());
    // The service's own page script adds fix=1; a post without it is ignored.
    if (!file || Field(request, "uid") != request.matches[1] || Field(request, "fix") != "1")
      return Say(response, "Bad request.");
    const std::string gold = Field(request, "pass");
    // The order matters only for the messages: the used-up number is named as used up rather than
    // as unknown.
    if (gold == kSpentGold) return Say(response, ru ? kSpentRu : "The download limit of this number is used up.");
    if (gold != kGoodGold[0] && gold != kGoodGold[1])
      return Say(response, ru ? kNoSuchGoldRu : "There is no such number.");
    // The link is absolute: Origin(request) followed by the site's direct path of the file.
    SendPage(response, kCharset, file->facts->name,
             "<a href=\"" + Origin(request) + site.DirectPath(*file) + "\">" +
                 (ru ? kLinkRu : "Download the file") + "</a>");
  });
}

namespace {

// The first host is the one main prints for --list and uses to name this server in its logs.
std::vector<std::string> Hosts(const Site&) { return {"brondel.ru", "brondel.com", "brondel.net"}; }

}  // namespace

// File pages sit under "/file/", and the last string lists both accepted numbers, separated by a
// space.
extern const Standin BrondelP = {"BrondelP", &Hosts, &Mount, "/file/", "4111222233334444 4222333344445555"};

}  // namespace standins

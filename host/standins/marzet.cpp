// marzet.com: a file page with a high-speed form (the small file skips it),
// then a GOLD form whose post answers with the download button, or with the
// reasons a GOLD number is refused.
#include "services.h"

namespace standins {

namespace {

constexpr const char* kCharset = "windows-1251";
// The only number that gets a link; the next two are refused, each with its own reason.
constexpr const char* kGoodGold = "7700112233";
constexpr const char* kExpiredGold = "7700000001";
constexpr const char* kExhaustedGold = "7700000002";

// Posts the file id and the number to /gold.php, not to the file's page.
std::string GoldForm(const std::string& id) {
  return "<form method=\"POST\" action=\"/gold.php\">\n"
         "<input type=\"hidden\" name=\"id\" value=\"" + id + "\">\n"
         "GOLD number: <input type=\"password\" name=\"pass\" value=\"\">\n"
         "<input type=\"submit\" value=\"Get link\">\n</form>";
}

void NotFound(httplib::Response& response) {
  SendPage(response, kCharset, "Marzet", "<h2>File not found</h2>\n<p>It was removed, or it never was here.</p>");
}

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  // Shared by GET and POST of a file page. The high-speed form posts back to the same address with
  // op=download1.
  const auto page = [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    const StoredFile* file = site.File(id);
    if (!file) return NotFound(response);
    const std::string title = "<h1>" + std::string(file->facts->name) + "</h1>\n";
    // Only a POST with op=download1 counts as having passed the high-speed step.
    const bool high_speed_done = request.method == "POST" && Field(request, "op") == "download1";
    // The small file, or any file whose step has been passed, gets the GOLD form at once; other
    // files first get the high-speed form.
    if (file->facts == &kSmallFile || high_speed_done)
      return SendPage(response, kCharset, file->facts->name, title + GoldForm(id));
    SendPage(response, kCharset, file->facts->name,
             title + "<form method=\"POST\" action=\"\" id=\"very_hihg_speed\">\n"
                     "<input type=\"hidden\" name=\"op\" value=\"download1\">\n"
                     "<input type=\"hidden\" name=\"id\" value=\"" + id + "\">\n"
                     "<input type=\"submit\" name=\"method_premium\" value=\"High speed download\">\n</form>");
  };
  // The segment pattern has no '.', so /gold.php is never taken for a file page.
  server.Get(R"(/([A-Za-z0-9_-]+))", page);
  server.Post(R"(/([A-Za-z0-9_-]+))", page);

  server.Post("/gold.php", [&site](const httplib::Request& request, httplib::Response& response) {
    // The file comes from the posted id field; an unknown or missing id gets the not-found page.
    const StoredFile* file = site.File(Field(request, "id"));
    if (!file) return NotFound(response);
    const std::string gold = Field(request, "pass");
    // The expired and exhausted numbers are checked first, each with its own message. Any other
    // number but the good one is answered as wrong.
    if (gold == kExpiredGold)
      return SendPage(response, kCharset, "Marzet", "<p>Your GOLD password expired on 2009-12-31.</p>");
    if (gold == kExhaustedGold)
      return SendPage(response, kCharset, "Marzet", "<p>You have reached download limit for this GOLD number today.</p>");
    if (gold != kGoodGold)
      return SendPage(response, kCharset, "Marzet",
                      "<p>Wrong GOLD code.</p>\n<a href=\"/tmpl/premium.php\">Buy GOLD access</a>");
    // The button links absolutely to the site's direct path of the file.
    SendPage(response, kCharset, file->facts->name,
             "<a class=\"btnround\" href=\"" + Origin(request) + site.DirectPath(*file) + "\">Download " +
                 file->facts->name + "</a>");
  });
}

namespace {

std::vector<std::string> Hosts(const Site&) { return {"marzet.com"}; }

}  // namespace

// Links take the form /ID, so the path before the id is just "/".
extern const Standin MarzetP = {"MarzetP", &Hosts, &Mount, "/", "7700112233"};

}  // namespace standins

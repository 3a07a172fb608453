// corvath.com: sign-in post, then a file page that answers with a redirect
// to a download address, whose own answer redirects to the file.
#include "services.h"

namespace standins {

namespace {

constexpr const char* kCharset = "iso-8859-1";
// The key under which OpenSession records this service's sessions and UserOf looks them up.
constexpr const char* kService = "corvath";

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  server.Post("/index.php", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string user = Field(request, "txtuser");
    const std::string password = Field(request, "txtpass");
    // Without txtcheck=login the post only shows a greeting and opens no session.
    if (Field(request, "txtcheck") != "login") return SendPage(response, kCharset, "Corvath", "<p>Welcome.</p>");
    // Only demo and alice pass this step. Any other name gets the username message before its
    // password is checked.
    if (user != "demo" && user != "alice")
      return SendPage(response, kCharset, "Corvath",
                      "<p>You have entered an incorrect username or it might be invalid.</p>");
    if (!KnownAccount(user, password))
      return SendPage(response, kCharset, "Corvath",
                      "<p>You have entered an incorrect password or it might be invalid.</p>");
    // The session id goes into the sid cookie for every path, and the page then greets the user by
    // name.
    response.set_header("Set-Cookie", "sid=" + site.OpenSession(kService, user) + "; Path=/");
    SendPage(response, kCharset, "Corvath", "<p>Welcome back, " + user + ".</p>");
  });

  server.Get(R"(/file/([A-Za-z0-9_-]+))", [&site](const httplib::Request& request, httplib::Response& response) {
    const StoredFile* file = site.File(request.matches[1].str());
    if (!file) {
      response.status = 404;
      return SendPage(response, kCharset, "404 - Not Found", "<h1>404 - Not Found</h1>");
    }
    // Without a session of this service, the client is sent to sign in instead of to the download
    // address.
    if (site.UserOf(kService, request).empty()) return response.set_redirect("/index.php?login=1", 302);
    // A relative redirect carrying the id and the file name, e.g. /getfile/demo/demo.bin. The name
    // segment is matched by the route below but never read.
    response.set_redirect("/getfile/" + std::string(file->facts->id) + "/" + file->facts->name, 302);
  });

  // Answers HEAD as well as GET.
  server.Get(R"(/getfile/([A-Za-z0-9_-]+)/[^/]+)", [&site](const httplib::Request& request, httplib::Response& response) {
    const StoredFile* file = site.File(request.matches[1].str());
    // An unknown id gets a bare 404 with no page.
    if (!file) return void(response.status = 404);
    if (site.UserOf(kService, request).empty()) return response.set_redirect("/index.php?login=1", 302);
    // A second redirect, this time absolute, to the site's direct path of the file.
    response.set_redirect(Origin(request) + site.DirectPath(*file), 302);
  });
}

namespace {

std::vector<std::string> Hosts(const Site&) { return {"corvath.com"}; }

}  // namespace

extern const Standin CorvathP = {"CorvathP", &Hosts, &Mount, "/file/", "demo:demo-pass alice:wonderland"};

}  // namespace standins

// quillax.com: sign-in with an account ID, a file page whose download form
// is shown to signed-in users, and a download post answered by a redirect
// to the file.
#include <algorithm>
#include <cctype>

#include "services.h"

namespace standins {

namespace {

// The charset every page of this service declares, used by SendPage for both the meta tag and the
// Content-Type header.
constexpr const char* kCharset = "utf-8";
constexpr const char* kService = "quillax";

// Accepts only a non-empty id of ASCII letters and digits, so "demo" passes while "a-b" or ""
// fail; the file page checks this before the id is looked up or written into the form's HTML.
bool ValidId(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

static void Mount(httplib::Server& server, Site& site) {
  server.Post("/login", [&site](const httplib::Request& request, httplib::Response& response) {
    // The "email" field carries the account ID. On a match, a session is opened for this service
    // and its token is sent as the sid cookie that UserOf reads later.
    const std::string account = Field(request, "email");
    // Account IDs stand where the other services have logins.
    const bool known = (account == "100200" && Field(request, "password") == "demo-pass") ||
                       (account == "100300" && Field(request, "password") == "wonderland");
    if (!known)
      return SendPage(response, kCharset, "Quillax", "<p class=\"error\">Login failed! Check your account ID and password.</p>");
    response.set_header("Set-Cookie", "sid=" + site.OpenSession(kService, account) + "; Path=/");
    SendPage(response, kCharset, "Quillax", "<p>Welcome back, premium member " + account + ".</p>");
  });

  server.Get(R"(/f/([^/]+))", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    if (!ValidId(id))
      return SendPage(response, kCharset, "Quillax", "<p>The link you followed is not a valid file link.</p>");
    const StoredFile* file = site.File(id);
    if (!file) return SendPage(response, kCharset, "Quillax", "<p>File doesn't exist or was removed.</p>");
    std::string body = "<h1>" + std::string(file->facts->name) + "</h1>\n";
    if (site.UserOf(kService, request).empty()) {
      body += "<p>Premium members only: please sign in.</p>";
    } else {
      // The id goes into both the form's action path and a hidden field, and the download post
      // refuses the request unless the two agree.
      body += "<form method=\"post\" action=\"/f/" + id + "/download\" id=\"download_form\">\n"
              "<input type=\"hidden\" name=\"id\" value=\"" + id + "\">\n"
              "<input type=\"hidden\" name=\"premium\" value=\"1\">\n"
              "<input type=\"submit\" value=\"Download now\">\n</form>";
    }
    SendPage(response, kCharset, file->facts->name, body);
  });

  server.Post(R"(/f/([^/]+)/download)", [&site](const httplib::Request& request, httplib::Response& response) {
    const StoredFile* file = site.File(request.matches[1].str());
    // Each refusal gets the same page: an unknown file, a hidden id that differs from the path's,
    // or no session for this service.
    if (!file || Field(request, "id") != request.matches[1] || site.UserOf(kService, request).empty())
      return SendPage(response, kCharset, "Quillax", "<p>Your download could not be started.</p>");
    // Each successful post mints a fresh /dl/ grant and redirects to it on the Host the client
    // used.
    response.set_redirect(Origin(request) + site.DirectPath(*file), 302);
  });
}

namespace {

std::vector<std::string> Hosts(const Site&) { return {"quillax.com"}; }

}  // namespace

// Registers the one host, the mount function, the "/f/" link prefix and the two demo account IDs,
// the first being the demo's.
extern const Standin QuillaxP = {"QuillaxP", &Hosts, &Mount, "/f/", "100200:demo-pass 100300:wonderland"};

}  // namespace standins

// The download service's API without a network: each request goes straight
// to the handler, over a real queue database and a recording backend.
#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

#include "serve_api.h"
#include "web_assets.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using plghost::Api;
using plghost::ApiRequest;
using plghost::ApiResponse;
using plghost::LinkState;

// Serves both as the configured token and in the Bearer header that Request adds; one refusal case
// cuts its first byte.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789a";
// Matches the address and port passed to AllowHosts in Config, so a request built by Request
// passes the host check.
constexpr const char* kHost = "127.0.0.1:6464";

// Records each call for the tests to inspect. CheckLink accepts only links under one prefix,
// answering an empty text when it accepts and a reason otherwise; the API copies that reason into
// the rejected list.
struct FakeBackend : plghost::ApiBackend {
  std::string CheckLink(const std::string& link) override {
    return link.starts_with("http://dravik.ru/") ? "" : "no plug-in serves this link";
  }
  std::string MakeFolder(const std::string& folder) override {
    folders.push_back(folder);
    return "";
  }
  std::string RemoveFile(const plghost::QueueRow& row) override {
    removed.push_back(row.id);
    return "";
  }
  void Changed(int64_t id) override { changed.push_back(id); }
  // Only a Downloading row gets a speed, so the queued links in these tests show speed 0.
  double Live(plghost::QueueRow& row) override { return row.state == LinkState::Downloading ? 1024 : 0; }
  std::string Plugins() override { return R"([{"name":"DravikP"}])"; }
  std::string Accounts() override { return "[]"; }
  double TotalSpeed() override { return 2048; }

  std::vector<std::string> folders;
  std::vector<int64_t> removed;
  std::vector<int64_t> changed;
};

class ServeApi : public ::testing::Test {
 protected:
  // Members are built in declaration order, dir_, queue_, backend_, api_, which is the order
  // needed here: the queue file lives in dir_, and the Api is given the queue and backend.
  ServeApi() : queue_(dir_.File("queue.db")), api_(Config(), queue_, backend_) {}

  static plghost::ApiConfig Config() {
    plghost::ApiConfig config;
    config.token = kToken;
    config.version = "9.9";
    // Allows the loopback names at port 6464 plus nas.home; AllowedHostsAndOrigins below shows the
    // full set this builds.
    plghost::AllowHosts(config, "127.0.0.1", 6464, {"nas.home"});
    return config;
  }

  // A request as a signed-in client on the same machine sends it.
  static ApiRequest Request(const std::string& method, const std::string& path, const std::string& body = "") {
    ApiRequest r;
    r.method = method;
    r.path = path;
    r.headers["host"] = kHost;
    r.headers["authorization"] = std::string("Bearer ") + kToken;
    // A JSON content type goes on every non-GET request, since the write routes answer 415 without
    // it.
    if (method != "GET") r.headers["content-type"] = "application/json";
    r.body = body;
    return r;
  }

  ApiResponse Send(const ApiRequest& r) { return api_.Handle(r); }
  // json::parse throws on a body that is not JSON, so every response checked through Body must
  // carry a JSON body.
  json Body(const ApiResponse& r) { return json::parse(r.body); }

  common::TempDir dir_;
  plghost::Queue queue_;
  FakeBackend backend_;
  Api api_;
};

TEST_F(ServeApi, AddListAndGet) {
  // Links are trimmed. A link CheckLink refuses and an empty one go to rejected with their
  // reasons, and the repeat of file/1 answers id 1 again.
  const ApiResponse added = Send(Request("POST", "/api/links",
                                         R"({"links": ["http://dravik.ru/file/1", " http://dravik.ru/file/2 ",
                                             "ftp://elsewhere/x", "", "http://dravik.ru/file/1"],
                                             "folder": "films/new"})"));
  EXPECT_EQ(added.status, 201);
  EXPECT_EQ(Body(added), json::parse(R"({"added": [{"id": 1, "link": "http://dravik.ru/file/1"},
                                                   {"id": 2, "link": "http://dravik.ru/file/2"},
                                                   {"id": 1, "link": "http://dravik.ru/file/1"}],
                                         "rejected": [{"link": "ftp://elsewhere/x", "reason": "no plug-in serves this link"},
                                                      {"link": "", "reason": "an empty link"}]})"));
  // Changed is called only for the two new rows, and MakeFolder once for the request's folder.
  EXPECT_EQ(backend_.changed, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(backend_.folders, (std::vector<std::string>{"films/new"}));

  ApiRequest list = Request("GET", "/api/links");
  // With limit 1 the page holds link 1 and next is 1; a link not yet claimed has no plugin or
  // account, shown as null.
  list.query = {{"limit", "1"}};
  const json page = Body(Send(list));
  ASSERT_EQ(page["links"].size(), 1u);
  EXPECT_EQ(page["next"], 1);
  const json& link = page["links"][0];
  EXPECT_EQ(link["id"], 1);
  EXPECT_EQ(link["state"], "queued");
  EXPECT_EQ(link["plugin"], nullptr);
  EXPECT_EQ(link["account"], nullptr);
  EXPECT_EQ(link["speed"], 0);
  list.query = {{"after", "1"}, {"state", "queued"}};
  // After id 1 only link 2 is queued, so this is the last page and next is null.
  EXPECT_EQ(Body(Send(list))["next"], nullptr);

  const ApiResponse one = Send(Request("GET", "/api/links/2"));
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(Body(one)["link"], "http://dravik.ru/file/2");
  EXPECT_EQ(Send(Request("GET", "/api/links/3")).status, 404);

  const json status = Body(Send(Request("GET", "/api/status")));
  EXPECT_EQ(status["version"], "9.9");
  // Counts are keyed by state text and include states that have no links.
  EXPECT_EQ(status["counts"]["queued"], 2);
  EXPECT_EQ(status["counts"]["done"], 0);
  EXPECT_EQ(status["speed"], 2048);
}

TEST_F(ServeApi, PauseResumeRetryDelete) {
  // The steps run in order on link 1, each starting from the state the one before left. A change
  // from the wrong state is 409, while an unknown id, an unknown action or an id that is not a
  // number is 404.
  Send(Request("POST", "/api/links", R"({"links": ["http://dravik.ru/a", "http://dravik.ru/b"]})"));
  struct Step {
    const char* method;
    const char* path;
    int status;
    const char* state;  // of link 1 afterwards; "" gone
  };
  const Step steps[] = {
      {"POST", "/api/links/1/pause", 200, "paused"},
      {"POST", "/api/links/1/pause", 409, "paused"},
      {"POST", "/api/links/1/retry", 409, "paused"},
      {"POST", "/api/links/1/resume", 200, "queued"},
      {"POST", "/api/links/1/resume", 409, "queued"},
      {"POST", "/api/links/9/pause", 404, "queued"},
      {"POST", "/api/links/1/explode", 404, "queued"},
      {"POST", "/api/links/x/pause", 404, "queued"},
      {"DELETE", "/api/links/1", 200, ""},
      {"DELETE", "/api/links/1", 404, ""},
  };
  for (const Step& s : steps) {
    const ApiResponse r = Send(Request(s.method, s.path));
    EXPECT_EQ(r.status, s.status) << s.method << " " << s.path << ": " << r.body;
    const std::optional<plghost::QueueRow> row = queue_.Get(1);
    EXPECT_EQ(row ? plghost::StateText(row->state) : "", std::string(s.state)) << s.path;
  }
  EXPECT_EQ(Body(Send(Request("POST", "/api/links/2/retry")))["error"], "link 2 is queued; it cannot be retried");
  ApiRequest remove = Request("DELETE", "/api/links/2");
  // RemoveFile runs only with delete_file, so the earlier DELETE of link 1 left removed empty and
  // this one adds 2.
  remove.query = {{"delete_file", "1"}};
  EXPECT_EQ(Body(Send(remove)), json::parse(R"({"deleted": 2, "file_deleted": true})"));
  EXPECT_EQ(backend_.removed, (std::vector<int64_t>{2}));
}

// Each refusal with its exact status, and nothing changed by it.
TEST_F(ServeApi, Refusals) {
  // Each case changes one thing in an otherwise good add request, so the status shows which check
  // refused it. The token counts in the Authorization header or as a known session cookie, not in
  // the query.
  struct Case {
    const char* name;
    std::function<void(ApiRequest&)> change;
    int status;
  };
  const std::string add = R"({"links": ["http://dravik.ru/new"]})";
  const Case cases[] = {
      {"NoToken", [](ApiRequest& r) { r.headers.erase("authorization"); }, 401},
      {"WrongToken", [](ApiRequest& r) { r.headers["authorization"] = "Bearer 0123"; }, 401},
      {"TokenOneByteShort",
       [](ApiRequest& r) { r.headers["authorization"] = std::string("Bearer ") + std::string(kToken).substr(1); }, 401},
      {"TokenInTheQuery",
       [](ApiRequest& r) {
         r.headers.erase("authorization");
         r.query["token"] = kToken;
       },
       401},
      {"UnknownSessionCookie",
       [](ApiRequest& r) {
         r.headers.erase("authorization");
         r.headers["cookie"] = "plghost_session=00ff";
       },
       401},
      {"ForeignHost", [](ApiRequest& r) { r.headers["host"] = "evil.example"; }, 403},
      {"ForeignHostWithOurPort", [](ApiRequest& r) { r.headers["host"] = "evil.example:6464"; }, 403},
      {"NoHost", [](ApiRequest& r) { r.headers.erase("host"); }, 403},
      {"OtherSitesOrigin", [](ApiRequest& r) { r.headers["origin"] = "http://evil.example"; }, 403},
      {"NullOrigin", [](ApiRequest& r) { r.headers["origin"] = "null"; }, 403},
      {"PlainText", [](ApiRequest& r) { r.headers["content-type"] = "text/plain"; }, 415},
      {"FormEncoded", [](ApiRequest& r) { r.headers["content-type"] = "application/x-www-form-urlencoded"; }, 415},
      {"NoContentType", [](ApiRequest& r) { r.headers.erase("content-type"); }, 415},
      {"TwoMebibytes", [](ApiRequest& r) { r.body = std::string(2 << 20, ' '); }, 413},
      {"NotJson", [](ApiRequest& r) { r.body = "links=http://dravik.ru/new"; }, 400},
      {"LinksNotAnArray", [](ApiRequest& r) { r.body = R"({"links": "http://dravik.ru/new"})"; }, 400},
      {"ALinkNotAText", [](ApiRequest& r) { r.body = R"({"links": ["http://dravik.ru/new", 5]})"; }, 400},
      {"FolderWithDotDot", [](ApiRequest& r) { r.body = R"({"links": ["http://dravik.ru/new"], "folder": "a/../../etc"})"; }, 400},
      {"AbsoluteFolder", [](ApiRequest& r) { r.body = R"({"links": ["http://dravik.ru/new"], "folder": "/etc"})"; }, 400},
      {"FolderWithControlBytes", [](ApiRequest& r) { r.body = R"({"links": ["http://dravik.ru/new"], "folder": "a\u0007b"})"; }, 400},
      {"GetToAddRoute", [](ApiRequest& r) { r.method = "PUT"; }, 405},
  };
  // The TwoMebibytes body is 2 << 20, that is 2,097,152 bytes. Every refusal must answer a JSON
  // error, add no link, and reach neither Changed nor MakeFolder.
  for (const Case& c : cases) {
    ApiRequest r = Request("POST", "/api/links", add);
    c.change(r);
    const ApiResponse response = Send(r);
    EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
    EXPECT_TRUE(Body(response).contains("error")) << c.name;
    EXPECT_FALSE(queue_.Find("http://dravik.ru/new")) << c.name;
  }
  EXPECT_TRUE(backend_.changed.empty());
  EXPECT_TRUE(backend_.folders.empty());
}

// Each route that changes a link or signs in or out answers GET with 405 and a single Allow: POST
// header, and changes nothing.
TEST_F(ServeApi, NoChangeOnGet) {
  Send(Request("POST", "/api/links", R"({"links": ["http://dravik.ru/a"]})"));
  // The add above recorded id 1; clearing it lets the check below see only calls made by the GETs.
  backend_.changed.clear();
  const char* const routes[] = {"/api/links/1/pause", "/api/links/1/resume", "/api/links/1/retry", "/api/logout",
                                "/api/login"};
  for (const char* route : routes) {
    const ApiResponse r = Send(Request("GET", route));
    EXPECT_EQ(r.status, 405) << route;
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Allow", "POST"}})) << route;
  }
  EXPECT_EQ(queue_.Get(1)->state, LinkState::Queued);
  EXPECT_TRUE(backend_.changed.empty());
}

TEST_F(ServeApi, SessionCookie) {
  // A wrong token at login answers 401 marked as refused credentials and sets no cookie.
  ApiRequest login = Request("POST", "/api/login", R"({"token": "wrong"})");
  login.headers.erase("authorization");
  const ApiResponse wrong = Send(login);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(wrong.credentials_refused);
  EXPECT_TRUE(wrong.headers.empty());

  login.body = std::string(R"({"token": ")") + kToken + "\"}";
  const ApiResponse signed_in = Send(login);
  ASSERT_EQ(signed_in.status, 200);
  ASSERT_EQ(signed_in.headers.size(), 1u);
  // The single header's value is the cookie: name=value, then its attributes after the first
  // semicolon.
  const std::string cookie = signed_in.headers[0].second;
  const std::string session = cookie.substr(0, cookie.find(';'));
  // The cookie lives 43200 s, that is 12 hours. Its value is 43 bytes, the same length as kToken.
  EXPECT_EQ(cookie.substr(cookie.find(';')), "; HttpOnly; SameSite=Strict; Path=/; Max-Age=43200");
  EXPECT_EQ(session.size(), std::string("plghost_session=").size() + 43);

  ApiRequest get = Request("GET", "/api/status");
  get.headers.erase("authorization");
  // The session is still found when other cookies come before it in the same header.
  get.headers["cookie"] = "theme=dark; " + session;
  EXPECT_EQ(Send(get).status, 200);

  ApiRequest logout = Request("POST", "/api/logout");
  logout.headers.erase("authorization");
  logout.headers["cookie"] = session;
  const ApiResponse out = Send(logout);
  EXPECT_EQ(out.status, 200);
  // Logout sends an empty cookie with Max-Age=0, and the old session value is refused from then
  // on.
  EXPECT_EQ(out.headers[0].second, "plghost_session=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
  EXPECT_EQ(Send(get).status, 401);
}

// A separate Api over the same queue and backend, with a session life of 0 s, so the session has
// expired by the first request that uses it.
TEST_F(ServeApi, ExpiredSession) {
  plghost::ApiConfig config = Config();
  config.session_life = std::chrono::seconds(0);
  Api api(config, queue_, backend_);
  ApiRequest login = Request("POST", "/api/login", std::string(R"({"token": ")") + kToken + "\"}");
  const ApiResponse signed_in = api.Handle(login);
  ASSERT_EQ(signed_in.status, 200);
  ApiRequest get = Request("GET", "/api/status");
  get.headers.erase("authorization");
  get.headers["cookie"] = signed_in.headers[0].second.substr(0, signed_in.headers[0].second.find(';'));
  const ApiResponse r = api.Handle(get);
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(r.credentials_refused);
}

TEST_F(ServeApi, HostileTextsComeBackAsJsonStrings) {
  const std::string link = "http://dravik.ru/<script>alert(1)</script>\"\xc3\xa9";
  const std::string with_controls = "http://dravik.ru/a\x1b[31m\x01";
  // The length is given so the NUL stays in: 18 bytes before it, the NUL and 4 after make 23.
  const std::string with_nul = std::string("http://dravik.ru/b\0evil", 23);
  json body;
  body["links"] = {link, with_controls, with_nul};
  const ApiResponse added = Send(Request("POST", "/api/links", body.dump()));
  ASSERT_EQ(added.status, 201);
  // The exact text shows the response's form. There are no spaces, the quote and control bytes are
  // escaped, and non-ASCII is written as a u-escape. The < is left as it is inside the string.
  EXPECT_EQ(added.body,
            R"({"added":[{"id":1,"link":"http://dravik.ru/<script>alert(1)</script>\"\u00e9"}],"rejected":[)"
            R"({"link":"http://dravik.ru/a\u001b[31m\u0001","reason":"a link cannot hold control bytes"},)"
            R"({"link":"http://dravik.ru/b\u0000evil","reason":"a link cannot hold control bytes"}]})");
  const ApiResponse r = Send(Request("GET", "/api/links/1"));
  EXPECT_NE(r.body.find(R"("link":"http://dravik.ru/<script>alert(1)</script>\"\u00e9")"), std::string::npos) << r.body;
  EXPECT_EQ(Body(r)["link"], link);
}

// Every file the page names is built in and served with a known type, and
// the page runs no inline script or style, which its policy would refuse.
TEST(ServeApiUnits, ThePageIsWhole) {
  // Group 1 takes an absolute path in a src or href attribute, group 2 a file imported from './',
  // which is made absolute by adding '/'.
  const std::regex named(R"re((?:src|href)="(/[^"]*)"|from '\./([^']+)')re");
  size_t files = 0;
  for (const plghost::WebAsset& asset : plghost::EmbeddedWebAssets()) {
    ++files;
    EXPECT_NE(plghost::WebContentType(asset.path), "application/octet-stream") << asset.path;
    const std::string text(asset.body);
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      const std::string path = (*it)[1].matched ? (*it)[1].str() : "/" + (*it)[2].str();
      EXPECT_TRUE(plghost::FindWebAsset(path)) << asset.path << " names " << path;
    }
  }
  EXPECT_GE(files, 3u);
  const std::string html(plghost::FindWebAsset("/")->body);
  // Matches a script tag without src, a style element, a style attribute or an on-handler
  // attribute, in any letter case; the lookahead looks only inside the tag.
  EXPECT_FALSE(std::regex_search(html, std::regex(R"(<script(?![^>]*\bsrc=)[^>]*>|<style|\sstyle=|\son[a-z]+=)",
                                                  std::regex::icase)));
  EXPECT_FALSE(plghost::FindWebAsset("/missing.js"));
  // '/' finds the page itself, but an empty path finds nothing.
  EXPECT_FALSE(plghost::FindWebAsset(""));
}

TEST(ServeApiUnits, AllowedHostsAndOrigins) {
  plghost::ApiConfig config;
  plghost::AllowHosts(config, "::1", 7000, {"NAS.home", "proxy.example:8443"});
  EXPECT_EQ(config.hosts, (std::set<std::string>{"[::1]:7000", "localhost:7000", "127.0.0.1:7000", "nas.home:7000",
                                                 "nas.home", "proxy.example:8443"}));
  EXPECT_EQ(config.origins, (std::set<std::string>{"http://[::1]:7000", "http://localhost:7000", "http://127.0.0.1:7000",
                                                   "http://nas.home:7000", "http://proxy.example:8443"}));
}

TEST(ServeApiUnits, FolderNames) {
  // The empty name passes. Dot segments, empty segments, leading or trailing slashes, backslashes
  // and control bytes are refused, as is, below, a 256-byte name.
  const std::pair<const char*, bool> cases[] = {
      {"", true},       {"films", true},  {"films/new", true}, {"a b/c-d_e", true}, {"..", false},
      {"a/..", false},  {"./a", false},   {"a//b", false},     {"/etc", false},     {"a/", false},
      {"a\\b", false},  {"a\nb", false},
  };
  for (const auto& [folder, ok] : cases) EXPECT_EQ(plghost::CheckFolderName(folder).empty(), ok) << folder;
  EXPECT_FALSE(plghost::CheckFolderName(std::string(256, 'a')).empty());
}

TEST(ServeApiUnits, SameSecret) {
  // Texts match only with the same length and the same bytes; a prefix or an extension of the
  // secret fails.
  EXPECT_TRUE(plghost::SameSecret("abc", "abc"));
  EXPECT_FALSE(plghost::SameSecret("abc", "abd"));
  EXPECT_FALSE(plghost::SameSecret("abc", "ab"));
  EXPECT_FALSE(plghost::SameSecret("abc", "abcd"));
  EXPECT_FALSE(plghost::SameSecret("", ""));  // no token: nobody gets in
}

}  // namespace

namespace {

// A plug-in's message and a file name as a LINK carries them: JSON strings,
// every control byte escaped, nothing left for a page to read as markup.
TEST(ServeApiUnits, LinkJsonOfHostileTexts) {
  // Every field of a failed row is set, so the expected text covers each key LinkJson writes.
  plghost::QueueRow row;
  row.id = 3;
  row.link = "http://dravik.ru/f";
  row.plugin = "DravikP";
  row.state = LinkState::Failed;
  row.result = "message";
  row.message = "<img src=x onerror=alert(1)>\r\n\x1b]0;title\x07";
  row.file = "a<b>.bin";
  row.tries = 2;
  row.account = 4;
  row.added = 1.5;
  row.finished = 2.5;
  // dump(-1, ' ', true) writes without indentation and escapes non-ASCII. Keys come out sorted,
  // the unset bytes and total as null, and a speed of 0 as 0.0. Markup in message and file is
  // kept, while CR, LF, ESC and BEL are escaped.
  EXPECT_EQ(plghost::LinkJson(row, 0).dump(-1, ' ', true),
            R"({"account":4,"added":1.5,"bytes":null,"file":"a<b>.bin","finished":2.5,"id":3,)"
            R"("link":"http://dravik.ru/f","message":"<img src=x onerror=alert(1)>\r\n\u001b]0;title\u0007",)"
            R"("plugin":"DravikP","result":"message","speed":0.0,"state":"failed","total":null,"tries":2})");
}

}  // namespace

// The frame every link request runs, for all six plug-ins: banner line, old
// page dumps removed, account entry loaded, and the account file's errors
// reported to the user and to the host without a single transfer.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugin_suite.h"
#include "profile.h"

namespace {

using fake::CaseName;
using fake::Call;
using fake::TheHost;

// Each plug-in's banner, dumps, account rule, hint and a link: its profile.
using Frame = fake::Profile;

class FrameTest : public ::testing::TestWithParam<Frame> {
 protected:
  void SetUp() override { TheHost().Reset(); }

  // The calls of a request that ends in the frame with `message`.
  std::vector<Call> EndsWith(const std::string& message) const {
    std::vector<Call> calls;
    if (GetParam().banner) calls.push_back({"HostLog", {GetParam().banner}});
    calls.push_back({"ShowMsg", {message, "0"}});
    calls.push_back({"HostReply", {"%" + message}});
    return calls;
  }

  std::string Dump(int n) const { return dir_.File(GetParam().name + std::to_string(n) + ".html"); }

  fake::TempDir dir_;
};

// In and out of debug mode, the dumps of the last request go before the
// account is even looked at; a missing account file then ends the request
// with the message on screen and for the host, and nothing is fetched.
TEST_P(FrameTest, MissingAccountFileEndsAfterTheDumpsAreRemoved) {
  const Frame& f = GetParam();
  for (uint32_t debug : {0u, 1u}) {
    SCOPED_TRACE("debug flag " + std::to_string(debug));
    fake::Plugin plugin(f.name);
    plugin.Init(debug, dir_.path().c_str());
    for (int n = 1; n <= f.dumps + 1; ++n) fake::WriteFile(Dump(n), "<html>old page</html>");
    TheHost().calls.clear();

    plugin.GetDirectLink(f.frame_link);

    const std::string path = dir_.File(fake::AccountFile(f.name));
    const std::string hint = *f.hint ? "\n" + std::string(f.hint) : "";
    EXPECT_EQ(TheHost().calls, EndsWith("File \"" + path + "\" not found!" + hint));
    for (int n = 1; n <= f.dumps; ++n) EXPECT_FALSE(fake::Exists(Dump(n))) << n;
    EXPECT_TRUE(fake::Exists(Dump(f.dumps + 1)));  // not one of ours
    EXPECT_EQ(fake::ReadFile(path), "<missing>");
  }
}

// The check for "login:password" entries belongs to the plug-ins with logins;
// the GOLD-number plug-ins take such a line as their number.
TEST_P(FrameTest, EntryWithoutColon) {
  const Frame& f = GetParam();
  const std::string path = dir_.File(fake::AccountFile(f.name));
  fake::WriteFile(path, "A1B2C3D4E5\r\n");

  fake::LinkRequest(f.name, dir_, f.frame_link);

  EXPECT_EQ(fake::ReadFile(path), "1\r\nA1B2C3D4E5\r\n");  // counted before the check
  const std::string message = "File " + path + " have not correct format! Need: login:pass";
  if (f.logins) {
    EXPECT_EQ(TheHost().calls, EndsWith(message));
  } else {
    EXPECT_TRUE(TheHost().CallsOf({"ShowMsg"}).empty());
    for (const std::string& reply : TheHost().Replies()) EXPECT_NE(reply, "%" + message);
  }
}

// The frame's message may span lines; it goes out without its leading LF,
// also when the host cannot show messages at all.
TEST_P(FrameTest, BlankAccountFileWithoutShowMsg) {
  const Frame& f = GetParam();
  const std::string path = dir_.File(fake::AccountFile(f.name));
  fake::WriteFile(path, "2\r\n\r\n \t \r\n");
  TheHost().null_services = {"ShowMsg"};

  fake::LinkRequest(f.name, dir_, f.frame_link);

  const std::string hint = *f.hint ? "\n" + std::string(f.hint) : "";
  std::vector<Call> expected = EndsWith("File \"" + path + "\" has no data!" + hint);
  std::erase_if(expected, [](const Call& c) { return c.service == "ShowMsg"; });
  EXPECT_EQ(TheHost().calls, expected);
  EXPECT_EQ(fake::ReadFile(path), "2\r\n\r\n \t \r\n");
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, FrameTest, ::testing::ValuesIn(fake::ProfileValues()), CaseName);

// Only the low byte of the debug flag counts, and only the value 1 turns
// debug mode on; seen through CorvathP's logged and dumped sign-in post.
TEST(DebugFlag, OnlyTheLowByteCounts) {
  const struct {
    uint32_t flag;
    bool debug;
  } kFlags[] = {{1, true}, {0x101, true}, {0xFFFFFF01u, true},
                {0, false}, {2, false}, {0x100, false}, {0x1FF, false}};
  for (const auto& f : kFlags) {
    SCOPED_TRACE("debug flag " + std::to_string(f.flag));
    TheHost().Reset();
    fake::TempDir dir;
    fake::WriteAccount(dir, "CorvathP", "u1:p1");
    TheHost().On("POST", "http://corvath.com/index.php", "<h1>404 Not Found</h1>");

    fake::LinkRequest("CorvathP", dir, "http://corvath.com/file/1/a.zip", f.flag);

    const std::string data = "txtuser=u1\ntxtpass=p1\ntxtcheck=login\ntxtlogin=";
    std::vector<Call> expected = {{"HostLog", {"Plugin Corvath.com Premium Plugin ver. 1.0"}}};
    if (f.debug) {
      expected.push_back({"HostLog", {"POST to <http://corvath.com/index.php>, data: "
                                      "<txtuser=u1\ntxtpass=***\ntxtcheck=login\ntxtlogin=>"}});
    }
    expected.push_back({"HostPost", {"http://corvath.com/index.php", "%simple%" + data}});
    if (f.debug)
      expected.push_back({"HostSaveFile", {dir.File("CorvathP1.html"), "<h1>404 Not Found</h1>"}});
    expected.push_back({"HostReply", {"%notfound%"}});
    EXPECT_EQ(TheHost().calls, expected);
  }
}

}  // namespace

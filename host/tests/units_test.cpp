// The host's own rules, without processes: post data, routing, outcomes,
// dialog descriptions and the download's naming and progress line.
#include <gtest/gtest.h>

#include <sstream>

#include "dialog.h"
#include "download.h"
#include "protocol.h"

namespace {

using namespace plghost;

struct PostCase {
  const char* data;
  const char* body;
};

TEST(PlghostPostData, SimpleMarkerEncodesEachNameAndValue) {
  const PostCase cases[] = {
      {"%simple%login=demo\npassword=demo-pass", "login=demo&password=demo-pass"},
      {"%simple%login=a b&c\npassword=x=y%", "login=a+b%26c&password=x%3Dy%25"},
      {"%simple%txtuser=\xC8\xE2\xE0\xED\ntxtlogin=", "txtuser=%C8%E2%E0%ED&txtlogin="},  // "Иван" in windows-1251
      {"%simple%a=1\n\nb\n", "a=1&b="},
      {"%simple%", ""},
      {"name=a b&password=x=y", "name=a b&password=x=y"},  // without the marker: as it stands
      {"id=42\npass=7700\nfix=1", "id=42&pass=7700&fix=1"},
      {"", ""},
  };
  for (const PostCase& c : cases) EXPECT_EQ(EncodePostData(c.data), c.body) << c.data;
}

struct RouteCase {
  const char* name;  // registered
  const char* link;
  bool serves;
};

TEST(PlghostRouting, RegisteredNamesMatchHostAndPath) {
  const RouteCase cases[] = {
      {"dravik.ru", "http://dravik.ru/file/x", true},
      {"dravik.ru", "http://www.DRAVIK.ru:8080/file/x", true},
      {"dravik.ru", "http://secret@dravik.ru:99/file/x", true},
      {"dravik.ru", "http://dl.dravik.ru/file/x", false},
      {"dravik.ru", "http://dravik.ru.example/file/x", false},
      {"pelliton.ru/get", "http://pelliton.ru:81/get/abc", true},
      {"pelliton.ru/get", "http://pelliton.ru/getfile", true},  // a plain prefix of the path
      {"pelliton.ru/get", "http://pelliton.ru/file/abc", false},
      {"pelliton.ru/get", "http://pelliton.ru", false},
  };
  for (const RouteCase& c : cases) {
    const std::optional<LinkParts> parts = ParseLink(c.link);
    ASSERT_TRUE(parts) << c.link;
    EXPECT_EQ(Serves(c.name, *parts), c.serves) << c.name << " " << c.link;
  }
}

TEST(PlghostRouting, RegistrationStrings) {
  EXPECT_EQ(RegisteredNames("brondel.ru\nbrondel.com\nbrondel.net|1036"),
            (std::vector<std::string>{"brondel.ru", "brondel.com", "brondel.net"}));
  EXPECT_EQ(RegisteredNames("Pelliton.ru/get|1036"), std::vector<std::string>{"pelliton.ru/get"});
  EXPECT_EQ(RegisteredNames("|1036"), std::vector<std::string>{});
}

struct OutcomeCase {
  bool replied;
  const char* reply;
  const char* error;
  Verdict verdict;
  int code;
  const char* line;
};

TEST(PlghostOutcome, RepliesBecomeVerdictsAndExitCodes) {
  const OutcomeCase cases[] = {
      {true, "http://x/dl/f.bin|3", "", Verdict::Link, 0, "http://x/dl/f.bin"},
      {true, "http://x/a|b|5", "", Verdict::Link, 0, "http://x/a|b"},
      {true, "%notfound%", "", Verdict::NotFound, 2, "not found"},
      {true, "%deleted%", "", Verdict::Deleted, 2, "deleted"},
      {true, "%Premium login/password incorrect", "", Verdict::Message, 3, "Premium login/password incorrect"},
      {true, "%File \"/p/DravikL.txt\" not found!\n\nEnter your login\nPlugins -> DravikP.plg", "", Verdict::Message,
       3, "File \"/p/DravikL.txt\" not found! Enter your login Plugins -> DravikP.plg"},
      {false, "", "", Verdict::NoAnswer, 4, "no answer"},
      {true, "|5", "", Verdict::NoAnswer, 4, "no answer"},
      {false, "", "Couldn't connect", Verdict::TransferFailed, 5, "transfer failed: Couldn't connect"},
      {true, "|0", "Empty reply", Verdict::TransferFailed, 5, "transfer failed: Empty reply"},
      {true, "%notfound%", "Empty reply", Verdict::NotFound, 2, "not found"},
  };
  for (const OutcomeCase& c : cases) {
    const Outcome o = ReadOutcome(c.replied, c.reply, c.error);
    EXPECT_EQ(o.verdict, c.verdict) << c.reply;
    EXPECT_EQ(ExitCodeOf(o.verdict), c.code) << c.reply;
    EXPECT_EQ(Describe(o), c.line) << c.reply;
  }
  EXPECT_EQ(ReadOutcome(true, "http://x/f|3", "").digit, 3);
}

TEST(PlghostDialog, DescriptionAndReply) {
  const std::vector<DialogItem> items = ParseDialog(
      "type=form|width=235|height=265|caption=Dravik Premium Options\n"
      "type=label|left=7|top=14|width=35|height=13|value=Login 1\n"
      "type=edit|left=69|top=10|width=150|height=21|name=Login1|value=a|b=c\n"
      "type=password|left=69|top=35|width=150|height=21|name=Pass1|value=\n");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].caption, "Dravik Premium Options");
  EXPECT_EQ(items[1].value, "Login 1");
  EXPECT_EQ(items[2].name, "Login1");
  EXPECT_EQ(items[2].value, "a|b=c");  // everything after "value=" is the value
  EXPECT_EQ(items[3].type, "password");
  EXPECT_EQ(ComposeDialogReply(items), "Login1=a|b=c\nPass1=\n");
}

TEST(PlghostDialog, PromptsKeepClearAndReplace) {
  std::istringstream in("\n-\nnew\ny\n");
  std::ostringstream out;
  const std::optional<std::string> reply = RunDialog(
      "type=form|caption=C\ntype=label|value=First\ntype=edit|name=A|value=1\n"
      "type=edit|name=B|value=2\ntype=password|name=C|value=3",
      in, out, false);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "A=1\nB=\nC=new\n");
  EXPECT_EQ(out.str(),
            "== C ==\n(Enter keeps the value in brackets, \"-\" clears it.)\n"
            "First [1]: \nB [2]: \nC [****]: \nSave? [Y/n]: \n");
}

TEST(PlghostDownloadNames, FileNameOfTheDirectLink) {
  EXPECT_EQ(FileNameOf("http://h:1/dl/abc/demo.bin"), "demo.bin");
  EXPECT_EQ(FileNameOf("http://h/dl/abc/demo.bin?x=1#y"), "demo.bin");
  EXPECT_EQ(FileNameOf("http://h/dl/"), "download");
  EXPECT_EQ(FileNameOf("http://h"), "download");
  EXPECT_EQ(FileNameOf("http://h/.."), "download");
}

TEST(PlghostDownloadNames, ProgressLine) {
  EXPECT_EQ(ProgressLine("f.bin", 1 << 20, 4 << 20, 512 * 1024, 8),
            "f.bin   25% [##......]  1.0 MiB / 4.0 MiB  512.0 KiB/s  ETA 0:00:06");
  EXPECT_EQ(ProgressLine("f.bin", 4 << 20, 4 << 20, 1 << 20, 4), "f.bin  100% [####]  4.0 MiB / 4.0 MiB  1.0 MiB/s");
  EXPECT_EQ(ProgressLine("f.bin", 300, 0, 0, 4), "f.bin  300 B  0 B/s");
}

}  // namespace

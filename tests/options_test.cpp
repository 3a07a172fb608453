// The options dialog of the five plug-ins that have one, seen from the host
// through the real libraries: the description each one shows, how it reads
// the reply, and the account file it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "fake_host.h"
#include "files.h"
#include "plugin_suite.h"

namespace {

using namespace std::string_literals;
using fake::AccountFile;
using fake::CaseName;
using fake::Call;
using fake::TheHost;

// fake::ReadFile's answer for an absent file; as a "before" it means no file.
const std::string kNoFile = "<missing>";

const char* const kDialogPlugins[] = {"DravikP", "QuillaxP", "BrondelP", "MarzetP", "CorvathP"};

// Binds the plug-in to `dir` and forgets the calls PlgInit made.
void Bind(fake::Plugin& plugin, const std::string& dir) {
  plugin.Init(0, dir.c_str());
  TheHost().calls.clear();
}

// One dialog through the plug-in freshly loaded and bound to `dir`, the host
// answering `reply`; its calls are all the host then holds.
void Dialog(const std::string& name, const std::string& dir, const std::string& reply) {
  fake::Plugin plugin(name);
  Bind(plugin, dir);
  TheHost().options_reply = reply;
  plugin.GetOptions();
}

// An empty folder standing where a file would go.
void MakeFolder(const std::string& path) {
#if defined(_WIN32)
  CreateDirectoryA(path.c_str(), nullptr);
#else
  mkdir(path.c_str(), 0700);
#endif
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

// ---- The description each plug-in hands to SimpleOptions ----

struct DialogCase {
  const char* plugin;
  std::string file;  // kNoFile: none
  std::string dialog;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.plugin; }

const DialogCase kDialogs[] = {
    // Pre-filled: short lines and lines without ":" are passed over, the
    // password runs to the end of the line, the fourth pair is not shown.
    {"DravikP", "3\r\nshort\r\nab:cd\r\nx:y\r\nuser:pa:ss\r\nu3:p3pw\r\nu4:p4pw\r\n",
     R"dlg(type=form|width=235|height=265|caption=Dravik Premium Options
type=label|left=7|top=14|width=35|height=13|value=Login 1
type=edit|left=69|top=10|width=150|height=21|name=Login1|value=ab
type=label|left=7|top=38|width=55|height=13|value=Password 1
type=password|left=69|top=35|width=150|height=21|name=Pass1|value=cd
type=label|left=7|top=68|width=35|height=13|value=Login 2
type=edit|left=69|top=65|width=150|height=21|name=Login2|value=user
type=label|left=7|top=94|width=55|height=13|value=Password 2
type=password|left=69|top=91|width=150|height=21|name=Pass2|value=pa:ss
type=label|left=7|top=124|width=35|height=13|value=Login 3
type=edit|left=69|top=121|width=150|height=21|name=Login3|value=u3
type=label|left=7|top=150|width=55|height=13|value=Password 3
type=password|left=69|top=147|width=150|height=21|name=Pass3|value=p3pw
type=label|left=7|top=174|width=165|height=13|value=* If you have only one login, fill only
type=label|left=14|top=189|width=114|height=13|value=Login 1 and Password 1
)dlg"},
    {"QuillaxP", "me@x:secret\n",
     R"dlg(type=form|width=241|height=265|caption=Quillax Premium Options
type=label|left=7|top=14|width=35|height=13|value=Account-ID 1
type=edit|left=78|top=10|width=150|height=21|name=Login1|value=me@x
type=label|left=7|top=38|width=55|height=13|value=Password 1
type=password|left=78|top=35|width=150|height=21|name=Pass1|value=secret
type=label|left=7|top=68|width=35|height=13|value=Account-ID 2
type=edit|left=78|top=65|width=150|height=21|name=Login2|value=
type=label|left=7|top=94|width=55|height=13|value=Password 2
type=password|left=78|top=91|width=150|height=21|name=Pass2|value=
type=label|left=7|top=124|width=35|height=13|value=Account-ID 3
type=edit|left=78|top=121|width=150|height=21|name=Login3|value=
type=label|left=7|top=150|width=55|height=13|value=Password 3
type=password|left=78|top=147|width=150|height=21|name=Pass3|value=
type=label|left=7|top=174|width=165|height=13|value=* If you have only one login, fill only
type=label|left=14|top=189|width=114|height=13|value=Account-ID 1 and Password 1
)dlg"},
    {"CorvathP", kNoFile,
     R"dlg(type=form|width=235|height=265|caption=Corvath Premium Options
type=label|left=7|top=14|width=35|height=13|value=Login 1
type=edit|left=69|top=10|width=150|height=21|name=Login1|value=
type=label|left=7|top=38|width=55|height=13|value=Password 1
type=password|left=69|top=35|width=150|height=21|name=Pass1|value=
type=label|left=7|top=68|width=35|height=13|value=Login 2
type=edit|left=69|top=65|width=150|height=21|name=Login2|value=
type=label|left=7|top=94|width=55|height=13|value=Password 2
type=password|left=69|top=91|width=150|height=21|name=Pass2|value=
type=label|left=7|top=124|width=35|height=13|value=Login 3
type=edit|left=69|top=121|width=150|height=21|name=Login3|value=
type=label|left=7|top=150|width=55|height=13|value=Password 3
type=password|left=69|top=147|width=150|height=21|name=Pass3|value=
type=label|left=7|top=174|width=165|height=13|value=* If you have only one login, fill only
type=label|left=14|top=189|width=114|height=13|value=Login 1 and Password 1
)dlg"},
    // The counter, a blank line and a line of blanks are passed over; the
    // fourth number is not shown. No LF after the last line.
    {"BrondelP", "2\r\n1111\r\n\r\n  \r\n2222\r\n3333\r\n4444\r\n",
     R"dlg(type=form|width=267|height=136|caption=Brondel Premium options
type=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1
type=edit|left=104|top=4|width=150|height=21|name=Premium1|value=1111
type=label|left=5|top=31|width=94|height=13|value=Number for GOLD 2
type=edit|left=104|top=28|width=150|height=21|name=Premium2|value=2222
type=label|left=5|top=55|width=94|height=13|value=Number for GOLD 3
type=edit|left=104|top=52|width=150|height=21|name=Premium3|value=3333)dlg"},
    // A counter of three digits is taken for a number.
    {"MarzetP", "100\r\n5555\r\n",
     R"dlg(type=form|width=267|height=136|caption=Marzet Premium options
type=label|left=5|top=8|width=94|height=13|value=Number for GOLD 1
type=edit|left=104|top=4|width=150|height=21|name=Premium1|value=100
type=label|left=5|top=31|width=94|height=13|value=Number for GOLD 2
type=edit|left=104|top=28|width=150|height=21|name=Premium2|value=5555
type=label|left=5|top=55|width=94|height=13|value=Number for GOLD 3
type=edit|left=104|top=52|width=150|height=21|name=Premium3|value=)dlg"},
};

class DialogTest : public ::testing::TestWithParam<DialogCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

// Shown exactly; cancelling (the sink never called) leaves the file as it was.
TEST_P(DialogTest, ShowsTheDescriptionAndCancelLeavesTheFile) {
  const DialogCase& c = GetParam();
  fake::TempDir dir;
  const std::string path = dir.File(AccountFile(c.plugin));
  if (c.file != kNoFile) fake::WriteFile(path, c.file);
  TheHost().sink_mode = fake::SinkMode::Never;
  Dialog(c.plugin, dir.path(), "");
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{{"SimpleOptions", {c.dialog}}}));
  EXPECT_EQ(fake::ReadFile(path), c.file);
}

INSTANTIATE_TEST_SUITE_P(EachPlugin, DialogTest, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.plugin); });

// ---- Confirming: (file before, reply) -> file after ----

struct SaveCase {
  const char* name;
  const char* plugin;
  std::string before;  // kNoFile: none
  std::string reply;
  std::string after;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const std::string kFourPairs = "3\r\nu1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n";
const std::string kSamePairs = "Login1=u1\nPass1=p1pw\nLogin2=u2\nPass2=p2pw\nLogin3=u3\nPass3=p3pw\n";
const std::string kFourNumbers = "2\r\n1111\r\n2222\r\n3333\r\n4444\r\n";

const SaveCase kSaves[] = {
    // Login dialogs.
    {"UnchangedDropsTheCounterKeepsTheFourth", "DravikP", kFourPairs, kSamePairs,
     "u1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"ClearedPairMovesTheRestUp", "DravikP", kFourPairs,
     "Login1=u1\nPass1=p1pw\nLogin2=\nPass2=\nLogin3=u3\nPass3=p3pw\n",
     "u1:p1pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"FiveBytePairKeptShorterDropped", "DravikP", "ab:cd\r\n",
     "Login1=ab\nPass1=cd\nLogin2=a\nPass2=b\n", "ab:cd\r\n"},
    {"PasswordHoldingEquals", "DravikP", kNoFile, "Login1=user\nPass1=a=b\n", "user:a=b\r\n"},
    {"LoginLastLineWithoutLfIsNotRead", "DravikP", "u1:p1pw\r\n", "Login1=new1\nPass1=newpw",
     "new1:p1pw\r\n"},
    {"NameInCapitals", "DravikP", kNoFile, "LOGIN2=x2345\npAsS2=pw\n", "x2345:pw\r\n"},
    {"NameWithoutDigitIsPairOne", "DravikP", kFourPairs, "Login=first\nPass=pw1\n",
     "first:pw1\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"DigitZeroIsPairOne", "DravikP", kFourPairs, "Login0=zero\nPass0=pw0\n",
     "zero:pw0\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"DigitSevenIsPairThree", "DravikP", kFourPairs, "Login7=seven\nPass9=pw9\n",
     "u1:p1pw\r\nu2:p2pw\r\nseven:pw9\r\nu4:p4pw\r\n"},
    // "Password2": the byte after "pass" is "w", not a digit, so pair 1.
    {"SpelledOutPasswordIsPairOne", "DravikP", kFourPairs, "Password2=new\nUser3=zz\n",
     "u1:new\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"LineWithoutEqualsEmptiesTheField", "DravikP", kFourPairs, "Login3\n",
     "u1:p1pw\r\nu2:p2pw\r\n:p3pw\r\nu4:p4pw\r\n"},
    {"EmptyReplyLinesSkipped", "DravikP", kNoFile, "\n\nLogin1=abc\n\nPass1=defg\n",
     "abc:defg\r\n"},
    {"LoginAllBlankCreatesAnEmptyFile", "DravikP", kNoFile, "Login1=\nPass1=\n", ""},
    {"EveryShortLineGoesNotOnlyTheCounter", "DravikP",
     "7\r\nu1:p1pw\r\nab\r\n\r\nu2:p2pw\r\nu3:p3pw\r\nx\r\nu4:p4pw\r\n", kSamePairs,
     "u1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nu4:p4pw\r\n"},
    {"AnyLineEndBecomesCrLf", "DravikP", "u1:p1pw\nu2:p2pw\ru3:p3pw\r\nextra:line", kSamePairs,
     "u1:p1pw\r\nu2:p2pw\r\nu3:p3pw\r\nextra:line\r\n"},
    // A long line without ":" is not shown, yet it stands among the first
    // three lines that the pairs replace.
    {"LineWithoutColonGivesWayToThePairs", "DravikP", "abcdef\r\nu1:p1pw\r\n",
     "Login1=u1\nPass1=p1pw\n", "u1:p1pw\r\n"},
    {"StrayNulTailKeptAfterTheLines", "DravikP", "3\r\nu1:p1pw\r\nu2:p2pw\0after\r\nnul"s,
     "Login1=u1\nPass1=p1pw\nLogin2=new2\nPass2=pw\n", "u1:p1pw\r\nnew2:pw\r\n\0after\r\nnul"s},
    {"QuillaxAccountIds", "QuillaxP", kNoFile, "Login1=12345\nPass1=secret\nLogin3=67890\nPass3=pw\n",
     "12345:secret\r\n67890:pw\r\n"},
    // "\xC8\xE2\xE0\xED" is windows-1251 for "Иван".
    {"CorvathCyrillicLoginKeptAsBytes", "CorvathP", "2\r\nu1:p1pw\r\n",
     "Login1=u1\nPass1=p1pw\nLogin2=\xC8\xE2\xE0\xED\nPass2=pw2\n",
     "u1:p1pw\r\n\xC8\xE2\xE0\xED:pw2\r\n"},

    // GOLD-number dialogs.
    {"BlankSecondNumberMovesTheRestUp", "BrondelP", kFourNumbers,
     "Premium1=1111\nPremium2=\nPremium3=3333\n", "1111\r\n3333\r\n4444\r\n"},
    {"UnchangedNumbersDropTheCounter", "BrondelP", kFourNumbers,
     "Premium1=1111\nPremium2=2222\nPremium3=3333\n", "1111\r\n2222\r\n3333\r\n4444\r\n"},
    {"NumberLastLineWithoutLfIsRead", "BrondelP", kNoFile,
     "Premium1=1111\nPremium2=2222\nPremium3=3333", "1111\r\n2222\r\n3333\r\n"},
    {"FieldNamesNotLookedAtFourthLineIgnored", "MarzetP", kNoFile,
     "Premium3=aaa\nbbb\nx=ccc=d\nPremium1=ignored\n", "aaa\r\nbbb\r\nccc=d\r\n"},
    {"ThreeDigitCounterStaysAsANumber", "BrondelP", "100\r\n1111\r\n",
     "Premium1=100\nPremium2=1111\nPremium3=\n", "100\r\n1111\r\n"},
    {"FourDigitCounterOverwritten", "MarzetP", "1234\r\n1111\r\n2222\r\n3333\r\n",
     "Premium1=9999\nPremium2=1111\nPremium3=2222\n", "9999\r\n1111\r\n2222\r\n3333\r\n"},
    {"NumbersKeptUnchangedBlanksRemoved", "BrondelP", kNoFile,
     "Premium1= 5555 \nPremium2= \t \nPremium3=7777\n", " 5555 \r\n7777\r\n"},
    {"ShortAndBlankLinesOfTheFileGo", "BrondelP",
     "12\r\n1111\r\n\r\n  \r\nab\r\n2222\r\n3333\r\n 4 \r\n4444\r\n",
     "Premium1=1111\nPremium2=2222\nPremium3=3333\n", "1111\r\n2222\r\n3333\r\n4444\r\n"},
    {"BlankFirstNumberMovesTheRestUp", "BrondelP", "1111\r\n2222\r\n",
     "Premium1=\nPremium2=2222\nPremium3=3333\n", "2222\r\n3333\r\n"},
    {"NumbersAllBlankCreateAnEmptyFile", "MarzetP", kNoFile, "Premium1=\nPremium2=\nPremium3=\n",
     ""},
    {"NumberStrayNulTailKept", "BrondelP", "2\r\n1111\r\n\0x"s, "Premium1=1111\nPremium2=2222\n",
     "1111\r\n2222\r\n\0x"s},
};

class SaveTest : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(SaveTest, WritesTheAccountFile) {
  const SaveCase& c = GetParam();
  fake::TempDir dir;
  const std::string path = dir.File(AccountFile(c.plugin));
  if (c.before != kNoFile) fake::WriteFile(path, c.before);
  Dialog(c.plugin, dir.path(), c.reply);
  ASSERT_EQ(TheHost().calls.size(), 1u);  // the dialog, and no message
  EXPECT_EQ(TheHost().calls[0].service, "SimpleOptions");
  EXPECT_EQ(fake::ReadFile(path), c.after);
  // The file and its lock, and no temporary left.
  EXPECT_EQ(fake::Listing(dir.path()),
            (std::vector<std::string>{fake::LockFile(c.plugin), AccountFile(c.plugin)}));
}

INSTANTIATE_TEST_SUITE_P(Replies, SaveTest, ::testing::ValuesIn(kSaves), CaseName);

// ---- Cancel, a missing service, and files that cannot be used ----

TEST_F(OptionsTest, EmptyReplyLeavesTheFileByteIdentical) {
  for (const char* name : kDialogPlugins) {
    SCOPED_TRACE(name);
    TheHost().Reset();
    fake::TempDir dir;
    const std::string path = dir.File(AccountFile(name));
    const std::string before = "2\nentry:one\n\n1111\r\n";
    fake::WriteFile(path, before);
    Dialog(name, dir.path(), "");
    EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}), std::vector<Call>{});
    EXPECT_EQ(fake::ReadFile(path), before);
  }
}

// A reply from an earlier dialog is not taken for the answer to this one.
TEST_F(OptionsTest, CancelAfterAConfirmedDialogSavesNothing) {
  fake::TempDir dir;
  const std::string path = dir.File("DravikL.txt");
  fake::Plugin plugin("DravikP");
  Bind(plugin, dir.path());
  TheHost().options_reply = "Login1=first\nPass1=pw1\n";
  plugin.GetOptions();
  ASSERT_EQ(fake::ReadFile(path), "first:pw1\r\n");
  fake::WriteFile(path, "5\nu1:p1pw\n");
  TheHost().sink_mode = fake::SinkMode::Never;
  plugin.GetOptions();
  EXPECT_EQ(fake::ReadFile(path), "5\nu1:p1pw\n");
}

TEST_F(OptionsTest, WithoutSimpleOptionsOnlyTheMessage) {
  for (const bool with_file : {true, false}) {
    for (const char* name : kDialogPlugins) {
      SCOPED_TRACE(std::string(name) + (with_file ? " with file" : " without file"));
      TheHost().Reset();
      TheHost().null_services = {"SimpleOptions"};
      fake::TempDir dir;
      const std::string path = dir.File(AccountFile(name));
      if (with_file) fake::WriteFile(path, "3\nu1:p1pw\n");
      Dialog(name, dir.path(), "Login1=abcde\nPremium1=1111\n");
      EXPECT_EQ(TheHost().calls,
                (std::vector<Call>{
                    {"ShowMsg", {"This feature work only into 1.3.4 final or better", "0"}}}));
      EXPECT_EQ(fake::ReadFile(path), with_file ? "3\nu1:p1pw\n" : kNoFile);
    }
  }
}

TEST_F(OptionsTest, StillWorksAfterDestroy) {
  fake::TempDir dir;
  fake::Plugin plugin("MarzetP");
  Bind(plugin, dir.path());
  plugin.Destroy();
  TheHost().options_reply = "Premium1=1111\n";
  plugin.GetOptions();
  EXPECT_EQ(TheHost().CallsOf({"SimpleOptions"}).size(), 1u);
  EXPECT_EQ(fake::ReadFile(dir.File("MarzetL.txt")), "1111\r\n");
}

// ---- What stands in the way of a save ----
//
// For both families: a confirmed reply that the file cannot take is reported
// with the file's name and the reason, and nothing on disk changes; what only
// looks like an obstacle does not stop the save.

const char* const kObstaclePlugins[] = {"DravikP", "BrondelP"};

std::string ReplyFor(const std::string& plugin) {
  return plugin == "DravikP" ? "Login1=abc\nPass1=defg\n" : "Premium1=1111\n";
}
std::string SavedFor(const std::string& plugin) {
  return plugin == "DravikP" ? "abc:defg\r\n" : "1111\r\n";
}

const std::string kOldFile = "1\nold:entry\n";

std::string NotSaved(const std::string& path, const std::string& why) {
  return "File \"" + path + "\" " + why + ". The accounts were not saved.";
}

std::string CannotBeLocked(const std::string& lock, const std::string& why) {
  return "cannot be locked (" + lock + ": " + why + ")";
}

struct Obstacle {
  const char* name;
  const char* folder;  // the plug-in folder within the test's folder
  // Puts the obstacle around the account file at `path`; returns why the
  // save fails, or nothing when it goes through.
  std::string (*setup)(const std::string& path);
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

const Obstacle kObstacles[] = {
    {"ReadOnlyFile", "",
     [](const std::string& path) -> std::string {
       fake::WriteFile(path, kOldFile);
       fake::MakeReadOnly(path);
       return "is read only";
     }},
    {"FolderThatDoesNotExist", "gone/",
     [](const std::string& path) -> std::string {
       return CannotBeLocked(platform::LockPathOf(path), std::strerror(ENOENT));
     }},
    {"FolderWhereTheLockFileGoes", "",
     [](const std::string& path) -> std::string {
       fake::WriteFile(path, kOldFile);
       MakeFolder(platform::LockPathOf(path));
       return CannotBeLocked(platform::LockPathOf(path), "not a regular file");
     }},
    // Every writer picks a temporary of its own: nothing with another name
    // is in its way, and nothing that is not its own is touched.
    {"FolderWhereAnOldTemporaryWent", "",
     [](const std::string& path) -> std::string {
       fake::WriteFile(path, kOldFile);
       MakeFolder(path + ".tmp");
       return {};
     }},
    {"FoldersNamedLikeTemporaries", "",
     [](const std::string& path) -> std::string {
       fake::WriteFile(path, kOldFile);
       const std::string stem = path.substr(0, path.size() - 4);
       for (const char* mark : {"~000", "~abc", "~zzz"}) MakeFolder(stem + mark);
       return {};
     }},
};

class ObstacleTest : public ::testing::TestWithParam<Obstacle> {};

TEST_P(ObstacleTest, IsReportedWithItsReasonOrDoesNotStopTheSave) {
  const Obstacle& o = GetParam();
  for (const char* plugin : kObstaclePlugins) {
    SCOPED_TRACE(plugin);
    TheHost().Reset();
    fake::TempDir dir;
    const std::string folder = dir.File(o.folder);
    const std::string path = folder + AccountFile(plugin);
    const std::string lock = platform::LockPathOf(path);
    const std::string why = o.setup(path);
    const std::string before = fake::ReadFile(path);
    std::vector<std::string> beside = fake::Listing(folder);

    Dialog(plugin, folder, ReplyFor(plugin));
    if (why.empty()) {
      EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}), std::vector<Call>{});
      EXPECT_EQ(fake::ReadFile(path), SavedFor(plugin));
      beside.push_back(lock.substr(folder.size()));  // kept for the next writer
      std::sort(beside.begin(), beside.end());
    } else {
      EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}),
                (std::vector<Call>{{"ShowMsg", {NotSaved(path, why), "0"}}}));
      EXPECT_EQ(fake::ReadFile(path), before);
    }
    // Beside the file, nothing new but its lock: no temporary is left.
    std::vector<std::string> now = fake::Listing(folder);
    std::erase(now, lock.substr(folder.size()));
    std::erase(beside, lock.substr(folder.size()));
    EXPECT_EQ(now, beside);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, ObstacleTest, ::testing::ValuesIn(kObstacles), fake::CaseName);

// Saving over a file we could not read might lose its further entries.
TEST_F(OptionsTest, UnreadableFileIsReportedWithoutTheDialog) {
  for (const char* plugin : kObstaclePlugins) {
    SCOPED_TRACE(plugin);
    TheHost().Reset();
    fake::TempDir dir;
    const std::string path = dir.File(AccountFile(plugin));
    MakeFolder(path);
    Dialog(plugin, dir.path(), ReplyFor(plugin));
    EXPECT_EQ(TheHost().calls,
              (std::vector<Call>{
                  {"ShowMsg",
                   {"File \"" + path + "\" cannot be read, so the accounts cannot be edited.",
                    "0"}}}));
  }
}

#if !defined(_WIN32)
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Accounts are secrets: a file we create is its owner's alone; a file the
// user made keeps the permissions the user gave it.
TEST_F(OptionsTest, NewFileIsOwnerOnlyExistingKeepsItsMode) {
  const std::pair<const char*, const char*> kFilled[] = {
      {"DravikP", "Login1=abc\nPass1=defg\n"}, {"QuillaxP", "Login1=abc\nPass1=defg\n"},
      {"CorvathP", "Login1=abc\nPass1=defg\n"}, {"BrondelP", "Premium1=1111\n"},
      {"MarzetP", "Premium1=1111\n"}};
  for (const auto& [name, reply] : kFilled) {
    SCOPED_TRACE(name);
    TheHost().Reset();
    fake::TempDir dir;
    const std::string path = dir.File(AccountFile(name));
    fake::Plugin plugin(name);
    Bind(plugin, dir.path());
    TheHost().options_reply = reply;
    plugin.GetOptions();
    ASSERT_TRUE(fake::Exists(path));
    EXPECT_EQ(ModeOf(path), 0600u);
    chmod(path.c_str(), 0640);
    plugin.GetOptions();
    EXPECT_EQ(ModeOf(path), 0640u);
  }
}

TEST_F(OptionsTest, EmptyNewFileIsOwnerOnlyToo) {
  fake::TempDir dir;
  Dialog("BrondelP", dir.path(), "Premium1=\n");
  EXPECT_EQ(fake::ReadFile(dir.File("BrondelL.txt")), "");
  EXPECT_EQ(ModeOf(dir.File("BrondelL.txt")), 0600u);
}
#endif

}  // namespace

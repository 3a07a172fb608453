// The host's own rules, without processes: post data, links and routing,
// outcomes, dialog descriptions, option values, batch lines, escaping, the
// judging of download answers and the download's naming and progress lines,
// the speed window, the summary,
// the account entries and the verdicts that fail over, JSON lines, retries,
// the files whose word plghost takes (configuration, plug-ins).
#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "accounts.h"
#include "arguments.h"
#include "harness.h"
#include "report.h"
#include "dialog.h"
#include "download.h"
#include "output.h"
#include "progress.h"
#include "protocol.h"
#include "session.h"
#include "state.h"
#include "trust.h"

namespace {

using namespace plghost;

// One case: the raw post data a plug-in hands over, and the request body expected to be sent for
// it.
struct PostCase {
  const char* data;
  const char* body;
};

// With the "%simple%" marker, each line is split at its first '=' only, so "x=y%" keeps "y%" as
// the value and encodes it as "y%3D…%25" style: space becomes '+', '&', '=', '%' and high bytes
// become %XX, and pairs are joined by '&'. Blank lines are dropped, and a line with no '=' gets an
// empty value ("b" gives "b="). Without the marker, line breaks only become '&' and nothing is
// encoded.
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
  // The raw data is streamed into each failure, so a broken case names its own input.
  for (const PostCase& c : cases) EXPECT_EQ(EncodePostData(c.data), c.body) << c.data;
}

// One case: a name the plug-in registered, a link, and whether that plug-in is to serve the link.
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
    // ASSERT ends the test here, since Serves needs parsed parts to work on.
    ASSERT_TRUE(parts) << c.link;
    EXPECT_EQ(Serves(c.name, *parts), c.serves) << c.name << " " << c.link;
  }
}

// The names are split at line breaks, the list ends at '|' and its number, and each name is
// lowercased. Nothing before the bar gives an empty list rather than one empty name.
TEST(PlghostRouting, RegistrationStrings) {
  EXPECT_EQ(RegisteredNames("brondel.ru\nbrondel.com\nbrondel.net|1036"),
            (std::vector<std::string>{"brondel.ru", "brondel.com", "brondel.net"}));
  EXPECT_EQ(RegisteredNames("Pelliton.ru/get|1036"), std::vector<std::string>{"pelliton.ru/get"});
  EXPECT_EQ(RegisteredNames("|1036"), std::vector<std::string>{});
}

// One reply case: whether the plug-in answered, its reply, the transfer error text, and the
// verdict, exit code number and one-line description expected.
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
    EXPECT_EQ(Code(ExitCodeOf(o.verdict)), c.code) << c.reply;
    EXPECT_EQ(Describe(o), c.line) << c.reply;
  }
  // The digit after the last bar is kept apart from the link as Outcome::digit.
  EXPECT_EQ(ReadOutcome(true, "http://x/f|3", "").digit, 3);
}

// Each line is one item of '|'-separated key=value fields, except that "value=" takes the rest of
// its line. The reply lists only the items that have a name, in their order, as name=value lines.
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
  // The form and the label carry no name, so only the edit and the password fields reach the
  // reply.
  EXPECT_EQ(ComposeDialogReply(items), "Login1=a|b=c\nPass1=\n");
}

// The four answers are read in turn: an empty line keeps A's "1", "-" clears B, "new" replaces C,
// and "y" confirms the save.
TEST(PlghostDialog, PromptsKeepClearAndReplace) {
  std::istringstream in("\n-\nnew\ny\n");
  std::ostringstream out;
  const std::optional<std::string> reply = RunDialog(
      "type=form|caption=C\ntype=label|value=First\ntype=edit|name=A|value=1\n"
      "type=edit|name=B|value=2\ntype=password|name=C|value=3",
      in, out, false);
  ASSERT_TRUE(reply);
  // A kept value and a cleared one both still appear, so the reply always names every field of
  // this form.
  EXPECT_EQ(*reply, "A=1\nB=\nC=new\n");
  // The label "First" becomes the prompt of the edit after it, while B and C are prompted by their
  // names. The password shows "****" for the one-character "3", so the mask does not give away its
  // length here.
  EXPECT_EQ(out.str(),
            "== C ==\n(Enter keeps the value in brackets, \"-\" clears it.)\n"
            "First [1]: \nB [2]: \nC [****]: \nSave? [y/n]: \n");
}

// The last path segment is taken, with query and fragment dropped, and then percent-decoded. '/',
// '\\' and control bytes become '_' and leading dots go, so "../../etc/passwd" becomes
// ".._.._etc_passwd" and then "_.._etc_passwd". An empty result, "..", or an unparsable link gives
// "download".
TEST(PlghostDownloadNames, FileNameOfTheDirectLink) {
  // Longer than kMaxFileName, so the name comes back cut to exactly that many bytes.
  const std::string long_name(300, 'a');
  // 244 bytes, then a two-byte letter that the cut would split.
  const std::string split = std::string(244, 'b') + "\xd0\x96" + ".bin";
  const std::pair<std::string, std::string> cases[] = {
      {"http://h:1/dl/abc/demo.bin", "demo.bin"},
      {"http://h/dl/abc/demo.bin?x=1#y", "demo.bin"},
      {"http://h/dl/", "download"},
      {"http://h", "download"},
      {"http://h/..", "download"},
      {"http://h/dl/.bashrc", "bashrc"},
      {"http://h/dl/..%2F..%2Fetc%2Fpasswd", "_.._etc_passwd"},
      {"http://h/dl/a%5Cb%00c%7Fd%1B.bin", "a_b_c_d_.bin"},
      {"http://h/dl/%D0%96%D1%83%D0%BA.txt", "\xd0\x96\xd1\x83\xd0\xba.txt"},
      {"http://h/dl/" + long_name, std::string(kMaxFileName, 'a')},
      {"http://h/dl/" + split, std::string(244, 'b')},
      {"not a link", "download"},
  };
  // A pair is a direct link and the file name expected from it.
  for (const auto& [url, name] : cases) EXPECT_EQ(FileNameOf(url), name) << url;
}

// One parse case: the input, whether it is accepted, and the url, host and path expected from it.
struct LinkCase {
  const char* link;
  bool ok;
  const char* url;
  const char* host;
  const char* path;
};

TEST(PlghostLinks, ParsedByLibcurl) {
  const LinkCase cases[] = {
      {"http://[::1]:8080/x", true, "http://[::1]:8080/x", "::1", "/x"},
      {"dravik.ru/f?back=http://evil.example/", true, "http://dravik.ru/f?back=http://evil.example/", "dravik.ru", "/f"},
      {"dravik.ru:8080/file/x", true, "http://dravik.ru:8080/file/x", "dravik.ru", "/file/x"},
      {"sesame@dravik.ru:99/file/locked", true, "http://sesame@dravik.ru:99/file/locked", "dravik.ru", "/file/locked"},
      {"HTTPS://Dravik.RU/x", true, "HTTPS://Dravik.RU/x", "dravik.ru", "/x"},
      {"http://www.dravik.ru", true, "http://www.dravik.ru", "www.dravik.ru", "/"},
      {"ftp://dravik.ru/x", false, "", "", ""},
      {"http://dra\x1bvik.ru/x", false, "", "", ""},
      {"http://dravik.ru:99999/x", false, "", "", ""},
  };
  for (const LinkCase& c : cases) {
    const std::optional<LinkParts> parts = ParseLink(c.link);
    ASSERT_EQ(parts.has_value(), c.ok) << c.link;
    // Refused links have no fields to compare.
    if (!parts) continue;
    EXPECT_EQ(parts->url, c.url);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->path, c.path);
  }
}

// C0 controls and DEL become \xNN, apart from CR, LF and TAB, which get their letter escapes. A
// backslash is not escaped, which is why a second pass changes nothing. Valid UTF-8 passes
// through, but its two-byte C1 controls are escaped byte by byte. Bytes that are not UTF-8,
// windows-1251 text or a lone trailing lead byte, pass through as they are.
TEST(PlghostOutput, ControlBytesMadeVisible) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"line\r\nnext\tcol", "line\\r\\nnext\\tcol"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"back\\slash", "back\\slash"},
      {"caf\xc3\xa9 \xd0\x96", "caf\xc3\xa9 \xd0\x96"},  // UTF-8 kept
      {"csi \xc2\x9b" "2J, nel \xc2\x85", "csi \\xc2\\x9b2J, nel \\xc2\\x85"},  // UTF-8 C1 controls
      {"\xcf\xf0\xe8\xe2\xe5\xf2 \x97 \x9b \xc2\xa0", "\xcf\xf0\xe8\xe2\xe5\xf2 \x97 \x9b \xc2\xa0"},  // windows-1251
      {"end \xc2", "end \xc2"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(Visible(text), shown) << text;
    EXPECT_EQ(Visible(shown), shown);  // made visible once is enough
  }
  // CR/LF pairs and the blank line fold into one line, the final break goes, and the ESC byte is
  // made visible.
  EXPECT_EQ(OneLine("First line  \r\n\n second\x1b\r\n"), "First line  second\\x1b");
}

// An accepted rate is rewritten in place as plain bytes, with K, M and G (either case) as powers
// of 1024, so "500K" is 500×1024 = 512000. The largest accepted value is the int64 maximum.
TEST(PlghostArguments, Rates) {
  const std::pair<const char*, const char*> good[] = {
      {"1", "1"}, {"100000", "100000"}, {"500K", "512000"}, {"2M", "2097152"}, {"2m", "2097152"},
      {"1G", "1073741824"}, {"9223372036854775807", "9223372036854775807"},
  };
  for (const auto& [text, bytes] : good) {
    std::string value = text;
    EXPECT_EQ(CheckRate(value), "") << text;
    EXPECT_EQ(value, bytes);
  }
  // Zero, fractions, exponents, signs, hex, a bare or unknown suffix, one past the int64 maximum,
  // and a suffix that would overflow ("99999999999G") are all refused with a non-empty message.
  for (const char* text : {"", "0", "0K", "0.5", "1.5M", "nan", "inf", "-inf", "1e-300", "1e3", "-5", "99999999999G",
                           "9223372036854775808", "18446744073709551615", "2X", "M", "0x10"}) {
    std::string value = text;
    EXPECT_NE(CheckRate(value), "") << text;
    // A refused value is left exactly as given.
    EXPECT_EQ(value, text);
  }
}

// An entry is host:port:addresses, where the first two colons split it, so "h:1:::1" is host h,
// port 1, address ::1. Addresses are comma-separated IPv4 dotted quads or IPv6, with or without
// brackets.
TEST(PlghostArguments, ResolveEntries) {
  for (const char* entry : {"dravik.ru:80:127.0.0.1", "dl1.pelliton.ru:65535:10.0.0.1", "h:1:::1", "h:443:[::1]",
                            "h:80:127.0.0.1,[::1],10.0.0.2", "a-b_c.d:8080:fe80::1"})
    EXPECT_EQ(CheckResolve(entry), "") << entry;
  // Refused: a missing part, a port outside 1..65535 or written with a sign, letters or too many
  // digits, host names or bad numbers as addresses, an empty or trailing-comma list, and a space
  // in the host.
  for (const char* entry : {"dravik.ru:80", "dravik.ru:http:127.0.0.1", "dravik.ru:0:127.0.0.1",
                            "dravik.ru:65536:127.0.0.1", "dravik.ru:99999999999999999999:127.0.0.1",
                            "dravik.ru:+80:127.0.0.1", "dravik.ru:80:localhost", "dravik.ru:80:127.0.0.256",
                            "dravik.ru:80:[::g]", "dravik.ru:80:", ":80:127.0.0.1", "dra vik:80:127.0.0.1",
                            "dravik.ru:80:127.0.0.1,", "dravik.ru:80:1.2.3"})
    EXPECT_NE(CheckResolve(entry), "") << entry;
  // The string holds all 27 bytes, so the check sees the NUL and the junk after it, which a C
  // string would have cut off.
  EXPECT_NE(CheckResolve(std::string("dravik.ru:80:127.0.0.1\0junk", 27)), "");  // cut short by a NUL
}

// Lines in the file: 1 comment, 2 link, 3 blank, 4 ';' comment, 5 overlong, 6 link without LF.
// Comments and blank lines are skipped and spaces and CR trimmed. line() gives the number of the
// line the last link came from.
TEST(PlghostArguments, BatchLinesAreCapped) {
  // mkstemp rewrites the X's in place with the unique name it creates.
  char path[] = "/tmp/plghost-batch-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string huge(BatchReader::kMaxLine + 10, 'x');
  const std::string text = "# comment\n  http://a/1  \r\n\n;skip\n" + huge + "\nhttp://a/2";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  BatchReader batch;
  // An empty string means the file opened.
  ASSERT_EQ(batch.Open(path), "");
  std::string link;
  BatchReader::Fault fault = BatchReader::Fault::None;
  ASSERT_TRUE(batch.Next(link, fault));
  EXPECT_EQ(link, "http://a/1");
  EXPECT_EQ(fault, BatchReader::Fault::None);
  EXPECT_EQ(batch.line(), 2u);
  ASSERT_TRUE(batch.Next(link, fault));
  EXPECT_EQ(fault, BatchReader::Fault::TooLong);
  // An overlong line is still returned, cut to kMaxLine, and flagged TooLong rather than skipped.
  EXPECT_EQ(link.size(), BatchReader::kMaxLine);  // no more is kept
  EXPECT_EQ(batch.line(), 5u);
  ASSERT_TRUE(batch.Next(link, fault));  // a last line without LF
  EXPECT_EQ(link, "http://a/2");
  EXPECT_EQ(fault, BatchReader::Fault::None);
  // At the end Next returns false, and error() stays empty, so a plain end is told apart from a
  // read failure.
  EXPECT_FALSE(batch.Next(link, fault));
  EXPECT_EQ(batch.error(), "");
  unlink(path);
}

// What one Next call yielded, together with the line number reported right after it.
struct BatchLine {
  std::string link;
  BatchReader::Fault fault;
  size_t line;
};

// A NUL byte would cut the link short where libcurl reads it: the line is a
// bad link, whole; a comment holding one is still only a comment.
TEST(PlghostArguments, BatchLinesWithNulBytes) {
  using F = BatchReader::Fault;
  // The length 52 is given so the NULs count: 16 + 10 + 4 + 11 + 11 bytes for the five lines.
  const std::string text("http://a/1\0junk\n# c\0mment\n \0 \nhttp://a/2\nhttp://a/3\0", 52);
  // fmemopen serves the bytes as a FILE; the test closes it itself once reading is done.
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(file, nullptr);
  BatchReader batch;
  batch.Read(file);
  std::vector<BatchLine> lines;
  std::string link;
  F fault = F::None;
  while (batch.Next(link, fault)) lines.push_back({link, fault, batch.line()});
  std::fclose(file);
  const std::vector<BatchLine> expected = {{std::string("http://a/1\0junk", 15), F::Nul, 1},
                                           {std::string("\0", 1), F::Nul, 3},
                                           {"http://a/2", F::None, 4},
                                           {std::string("http://a/3\0", 11), F::Nul, 5}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].link, expected[i].link) << i;
    EXPECT_EQ(lines[i].fault, expected[i].fault) << i;
    EXPECT_EQ(lines[i].line, expected[i].line) << i;
  }
  EXPECT_EQ(batch.error(), "");
}

// One answer case: the answer's facts, what is already on disk, and the kind, body start, reason
// and transient flag expected.
struct JudgeCase {
  const char* name;
  AnswerFacts answer;
  ResumePoint from;
  Judgement::Kind kind;
  BodyStart start;  // when taken
  const char* reason;
  bool transient = false;  // a refusal that asking again may mend
};

// A whole answer takes a strong ETag as its validator and otherwise the Last-Modified date, so a
// weak or control-byte ETag yields the date or nothing. A 206 is taken only when its range starts
// at the kept offset, its total and length agree (500-999 is 500 bytes, so 400 fails), and its
// validator is unchanged. Otherwise the download restarts. A 206 or 416 for a whole file, 3xx
// without a Location, and too many redirects fail.
TEST(PlghostDownloadAnswers, TakenRestartedOrRefused) {
  using K = Judgement::Kind;
  // Nothing on disk yet.
  const ResumePoint fresh{};
  // 500 bytes kept, of a 1000-byte file known by ETag.
  const ResumePoint tagged{500, "\"v1\"", 1000};
  // The same 500 of 1000 bytes, known by date.
  const ResumePoint dated{500, "Sat, 01 Jan 2000 00:00:00 GMT", 1000};
  // 500 bytes kept, with neither a validator nor a known total (-1).
  const ResumePoint bare{500, "", -1};
  const JudgeCase cases[] = {
      {"Whole", {200, 1000, "", "\"v1\"", "", false}, fresh, K::Take, {0, 1000, "\"v1\""}, ""},
      {"WholeWithoutLength", {200, -1, "", "", "", false}, fresh, K::Take, {0, -1, ""}, ""},
      {"WeakETagGivesTheDate", {200, 10, "", "W/\"x\"", "Sat, 01 Jan 2000 00:00:00 GMT", false}, fresh, K::Take,
       {0, 10, "Sat, 01 Jan 2000 00:00:00 GMT"}, ""},
      {"ETagWithControlBytesUnused", {200, 10, "", "\"a\x01\"", "", false}, fresh, K::Take, {0, 10, ""}, ""},
      {"WholeInsteadOfTheRange", {200, 1000, "", "\"v2\"", "", false}, tagged, K::Take, {0, 1000, "\"v2\""}, ""},
      {"Resumed", {206, 500, "bytes 500-999/1000", "\"v1\"", "", false}, tagged, K::Take, {500, 1000, "\"v1\""}, ""},
      {"ResumedByDate", {206, 500, "bytes 500-999/1000", "", "Sat, 01 Jan 2000 00:00:00 GMT", false}, dated, K::Take,
       {500, 1000, "Sat, 01 Jan 2000 00:00:00 GMT"}, ""},
      {"ResumedWithoutValidator", {206, -1, "bytes 500-999/1000", "", "", false}, bare, K::Take, {500, 1000, ""}, ""},
      {"RangeFromZero", {206, 1000, "bytes 0-999/1000", "\"v1\"", "", false}, tagged, K::Restart, {}, ""},
      {"RangeOfAnotherSize", {206, 500, "bytes 500-1499/2000", "\"v1\"", "", false}, tagged, K::Restart, {}, ""},
      {"RangeUnderAnotherETag", {206, 500, "bytes 500-999/1000", "\"v2\"", "", false}, tagged, K::Restart, {}, ""},
      {"RangeUnderAnotherDate", {206, 500, "bytes 500-999/1000", "", "Sun, 02 Jan 2000 00:00:00 GMT", false}, dated,
       K::Restart, {}, ""},
      {"RangeLengthDisagrees", {206, 400, "bytes 500-999/1000", "", "", false}, tagged, K::Restart, {}, ""},
      {"RangeWithoutTotal", {206, 500, "bytes 500-999/*", "", "", false}, tagged, K::Restart, {}, ""},
      {"RangeGarbage", {206, 500, "bytes=500-999/1000", "", "", false}, tagged, K::Restart, {}, ""},
      {"RangeNotSatisfiable", {416, 0, "bytes */1000", "", "", false}, tagged, K::Restart, {}, ""},
      {"PartForTheWhole", {206, 1000, "bytes 0-999/1000", "", "", false}, fresh, K::Fail, {},
       "the server answered 206 (a part) to a request for the whole file"},
      {"RedirectWithoutLocation", {302, 5, "", "", "", false}, fresh, K::Fail, {},
       "the server answered 302 without a Location"},
      {"TooManyRedirects", {301, 5, "", "", "", true}, fresh, K::Fail, {}, "the server answered 301"},
      {"NotFound", {404, 5, "", "", "", false}, tagged, K::Fail, {}, "the server answered 404"},
      {"NotSatisfiableForTheWhole", {416, 0, "", "", "", false}, fresh, K::Fail, {}, "the server answered 416"},
      // A whole file for the range, of another length than recorded: the
      // partial file stays unless a validator says the file changed.
      {"EmptyWholeForTheRange", {200, 0, "", "", "", false}, tagged, K::Fail, {},
       "the server answered the range with a whole file of 0 bytes, not the 1000 bytes it announced before, and no "
       "validator says the file changed",
       true},
      {"ShorterWholeUnderTheSameETag", {200, 700, "", "\"v1\"", "", false}, tagged, K::Fail, {},
       "the server answered the range with a whole file of 700 bytes, not the 1000 bytes it announced before, and no "
       "validator says the file changed",
       true},
      {"WholeOfUnknownLengthForTheRange", {200, -1, "", "", "", false}, dated, K::Fail, {},
       "the server answered the range with a whole file of unknown length, not the 1000 bytes it announced before, "
       "and no validator says the file changed",
       true},
      {"ShorterWholeUnderANewETag", {200, 700, "", "\"v2\"", "", false}, tagged, K::Take, {0, 700, "\"v2\""}, ""},
      {"ShorterWholeOfANewDate", {200, 0, "", "", "Sun, 02 Jan 2000 00:00:00 GMT", false}, dated, K::Take,
       {0, 0, "Sun, 02 Jan 2000 00:00:00 GMT"}, ""},
      {"ShorterWholeWhenNoSizeWasKnown", {200, 700, "", "", "", false}, bare, K::Take, {0, 700, ""}, ""},
  };
  for (const JudgeCase& c : cases) {
    const Judgement j = JudgeAnswer(c.answer, c.from);
    EXPECT_EQ(j.kind, c.kind) << c.name;
    EXPECT_EQ(j.reason, c.reason) << c.name;
    EXPECT_EQ(j.transient, c.transient) << c.name;
    // The body start matters only when the answer is taken.
    if (c.kind != K::Take) continue;
    EXPECT_EQ(j.start.offset, c.start.offset) << c.name;
    EXPECT_EQ(j.start.total, c.start.total) << c.name;
    EXPECT_EQ(j.start.validator, c.start.validator) << c.name;
  }
}

// One retry case: the curl code, the request bytes sent, the redirects followed, whether a
// connection was made, and the answer expected.
struct SentCase {
  const char* name;
  CURLcode code;
  long request_bytes;
  long redirects;
  bool connected;
  bool nothing_sent;
};

// Whether a failed POST may be sent again: only when not a byte of any
// request of it left.
TEST(PlghostRetry, PostAgainOnlyWhenNothingWasSent) {
  const SentCase cases[] = {
      {"Refused", CURLE_COULDNT_CONNECT, 0, 0, false, true},
      {"NameNotResolved", CURLE_COULDNT_RESOLVE_HOST, 0, 0, false, true},
      {"ProxyNotResolved", CURLE_COULDNT_RESOLVE_PROXY, 0, 0, false, true},
      {"ConnectTimedOut", CURLE_OPERATION_TIMEDOUT, 0, 0, false, true},
      {"StalledAfterConnecting", CURLE_OPERATION_TIMEDOUT, 0, 0, true, false},
      {"StalledAfterTheRequest", CURLE_OPERATION_TIMEDOUT, 180, 0, true, false},
      {"RefusedAfterARedirect", CURLE_COULDNT_CONNECT, 0, 1, false, false},
      {"RefusedAfterThePostWasSent", CURLE_COULDNT_CONNECT, 180, 1, false, false},
      {"EmptyReply", CURLE_GOT_NOTHING, 180, 0, true, false},
      {"BrokenOff", CURLE_RECV_ERROR, 180, 0, true, false},
      {"SendFailed", CURLE_SEND_ERROR, 0, 0, true, false},
  };
  for (const SentCase& c : cases)
    EXPECT_EQ(NothingSent(c.code, c.request_bytes, c.redirects, c.connected), c.nothing_sent) << c.name;
}

// One width case: the text, the columns allowed, the cut expected, and the column count of the
// whole text.
struct CutCase {
  const char* name;
  const char* text;
  size_t columns;
  const char* cut;
  size_t width;  // Columns of the whole text
};

// Lines are cut to the terminal's width by columns, never inside a
// character: a wide character that would straddle the edge goes whole.
TEST(PlghostProgress, CutToWidthByColumns) {
  const CutCase cases[] = {
      {"Ascii", "x.bin  25%", 5, "x.bin", 10},
      {"FitsWhole", "x.bin", 80, "x.bin", 5},
      {"Zero", "x.bin", 0, "", 5},
      {"Cyrillic", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin", 3, "\xD1\x84\xD0\xB0\xD0\xB9", 8},  // "файл.bin"
      {"WideNotSplit", "\xE6\x96\x87\xE4\xBB\xB6.bin", 3, "\xE6\x96\x87", 8},                 // "文件.bin"
      {"WideFits", "\xE6\x96\x87\xE4\xBB\xB6.bin", 4, "\xE6\x96\x87\xE4\xBB\xB6", 8},
      {"CombiningStaysWithItsLetter", "e\xCC\x81x", 1, "e\xCC\x81", 2},
      {"FourBytes", "\xF0\x9F\x98\x80z", 1, "", 3},  // an emoji takes two columns
      {"StrayContinuationBytes", "\x80\x80\x80", 2, "\x80\x80", 3},
      {"CutLeadByte", "ab\xD1", 3, "ab\xD1", 3},  // a lone lead byte is shown as one column
      {"Windows1251", "\xF4\xE0\xE9\xEB", 2, "\xF4\xE0", 4},
      {"OverlongIsNoCharacter", "\xC0\xAF", 1, "\xC0", 2},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(CutToWidth(c.text, c.columns), c.cut) << c.name;
    EXPECT_EQ(Columns(c.text), c.width) << c.name;
  }
}

// One step: the sample time in seconds, total bytes so far, and the rate expected just after it.
struct SpeedSample {
  double time;
  uint64_t received;
  double rate;  // expected after the sample; negative: none yet
};

// A named run of samples fed to one fresh window.
struct SpeedCase {
  const char* name;
  std::vector<SpeedSample> samples;
};

// The speed comes from the bytes of the last five seconds, once the
// samples span a second; synthetic times, no clock.
TEST(PlghostProgress, SpeedOverASlidingWindow) {
  const SpeedCase cases[] = {
      {"NoneUntilASecond", {{0, 0, -1}, {0.5, 800000, -1}, {1.0, 1000000, 1000000}}},
      {"BurstAtTheStartFadesOut",
       {{0, 0, -1}, {1, 8000000, 8000000}, {2, 9000000, 4500000}, {6, 13000000, 1000000}, {7, 14000000, 1000000},
        {8, 15000000, 1000000}}},
      {"StallShowsZero", {{0, 0, -1}, {1, 1000, 1000}, {3, 1000, 1000.0 / 3}, {7, 1000, 0}}},
      {"ABodyStartingAgainStartsTheWindowAgain", {{0, 0, -1}, {1, 5000, 5000}, {2, 100, -1}, {3, 2100, 2000}}},
  };
  for (const SpeedCase& c : cases) {
    SpeedWindow window;
    for (const SpeedSample& s : c.samples) {
      window.Add(s.time, s.received);
      const std::optional<double> rate = window.Rate();
      if (s.rate < 0) {
        EXPECT_FALSE(rate) << c.name << " at " << s.time;
      } else {
        ASSERT_TRUE(rate) << c.name << " at " << s.time;
        EXPECT_DOUBLE_EQ(*rate, s.rate) << c.name << " at " << s.time;
      }
    }
  }
}

struct FileLineCase {
  const char* name;
  uint64_t done;
  uint64_t total;
  double speed;  // negative: none
  size_t columns;
  const char* line;
};

// At 100 columns the bar has 30 cells, with 7 filled for 25%, and the time left is (4 MiB − 1 MiB)
// / 512 KiB/s = 6 s. As the width shrinks, the bar goes first, then the time left, then the total,
// then the done size, and the speed is kept last. A total of 0 is read as unknown, so the percent
// and the bar are left out.
TEST(PlghostProgress, FileLinesFitTheirWidth) {
  const FileLineCase cases[] = {
      {"WideWithBar", 1 << 20, 4 << 20, 512 * 1024, 100,
       "x.bin   25% [#######.......................]  1.0 MiB / 4.0 MiB  512.0 KiB/s  ETA 0:00:06"},
      {"NoSpeedYet", 1 << 20, 4 << 20, -1, 100,
       "x.bin   25% [#######.......................]  1.0 MiB / 4.0 MiB"},
      {"NarrowDropsTheBar", 1 << 20, 4 << 20, 512 * 1024, 59, "x.bin   25%  1.0 MiB / 4.0 MiB  512.0 KiB/s  ETA 0:00:06"},
      {"NarrowerDropsTheTimeLeft", 1 << 20, 4 << 20, 512 * 1024, 45, "x.bin   25%  1.0 MiB / 4.0 MiB  512.0 KiB/s"},
      {"NarrowerStill", 1 << 20, 4 << 20, 512 * 1024, 40, "x.bin   25%  1.0 MiB  512.0 KiB/s"},
      {"NarrowestKeepsTheSpeed", 1 << 20, 4 << 20, 512 * 1024, 30, "x.bin   25%  512.0 KiB/s"},
      {"Tiny", 1 << 20, 4 << 20, 512 * 1024, 8, "x.bin   "},
      {"UnknownSize", 300, 0, 10, 60, "x.bin  300 B  10 B/s"},
  };
  for (const FileLineCase& c : cases) {
    const std::string line = FileLine("x.bin", c.done, c.total, c.speed < 0 ? std::nullopt : std::optional(c.speed),
                                      c.columns);
    EXPECT_EQ(line, c.line) << c.name;
    // Whatever is dropped, the line never exceeds its columns.
    EXPECT_LE(Columns(line), c.columns) << c.name;
  }
  // A long name gives way to the numbers, cut by columns.
  const std::string name = std::string(40, 'a') + "\xE6\x96\x87\xE4\xBB\xB6.bin";
  // At 60 columns the numbers need 40, so the name is cut to 17 columns plus "..." and the bar
  // narrows to 12 cells with 3 filled.
  EXPECT_EQ(FileLine(name, 1 << 20, 4 << 20, std::nullopt, 60), std::string(17, 'a') + "...   25% [###.........]  1.0 MiB / 4.0 MiB");
}

// The ETA is (100663296 − 43201331) / 4089446.4 ≈ 14.05 s, shown as 0:00:14. With the count not
// final the file total reads "12+" and no ETA appears. A total of 0, or none, shows only the bytes
// received.
TEST(PlghostProgress, TotalAndSavedLines) {
  EXPECT_EQ(TotalLine(3, 12, true, 43201331, 100663296, 4089446.4),
            "3 of 12 files, 41.2 MiB of 96.0 MiB, 3.9 MiB/s, ETA 0:00:14");
  EXPECT_EQ(TotalLine(3, 12, false, 43201331, 100663296, 4089446.4), "3 of 12+ files, 41.2 MiB of 96.0 MiB, 3.9 MiB/s");
  EXPECT_EQ(TotalLine(0, 2, true, 1024, std::nullopt, std::nullopt), "0 of 2 files, 1.0 KiB");
  EXPECT_EQ(TotalLine(0, 3, true, 0, 0, std::nullopt), "0 of 3 files, 0 B");  // nothing started: no size yet
  // Cut at a separator, so that no half of a figure is left.
  const std::string total = "1 of 3 files, 177.7 KiB of 293.0 KiB, 65.1 KiB/s, ETA 0:00:02";
  // FitList keeps whole ", "-separated items that fit, and only when not even the first fits is it
  // cut by columns, as at 8.
  EXPECT_EQ(FitList(total, 59), "1 of 3 files, 177.7 KiB of 293.0 KiB, 65.1 KiB/s");
  EXPECT_EQ(FitList(total, 40), "1 of 3 files, 177.7 KiB of 293.0 KiB");
  EXPECT_EQ(FitList(total, 62), total);
  EXPECT_EQ(FitList(total, 8), "1 of 3 f");
  // The speed shown is 4 MiB over 2 s, 1.0 MiB/s; with 0 seconds no speed is given.
  EXPECT_EQ(SavedLine("dir/x.bin", 4 << 20, 2 << 20, 2), "saved dir/x.bin  4.0 MiB in 0:00:02, 1.0 MiB/s");
  EXPECT_EQ(SavedLine("x.bin", 0, 0, 0), "saved x.bin  0 B in 0:00:00");
  // 3725.4 s is 1 h 2 min 5 s; the fraction is dropped.
  EXPECT_EQ(Duration(3725.4), "1:02:05");
}

// Rows are aligned in fixed columns and counts are tallied per status in order of first
// appearance. The last line divides all bytes by the time: (4194304 + 100000)/5 = 858860.8 B/s, or
// 838.7 KiB/s.
TEST(PlghostProgress, SummaryRowsAndTotals) {
  const std::vector<SummaryRow> rows = {
      {"saved", 4 << 20, 1 << 20, "dir/a.bin"},
      {"kept", 1536, std::nullopt, "dir/b.bin"},
      {"not found", std::nullopt, std::nullopt, "http://x/3: not found"},
      {"saved", 100000, 20000, "dir/a.1.bin"},
  };
  EXPECT_EQ(SummaryLines(rows, (4 << 20) + 100000, 5),
            (std::vector<std::string>{
                "plghost: summary",
                "  saved         4.0 MiB     1.0 MiB/s  dir/a.bin",
                "  kept          1.5 KiB                dir/b.bin",
                "  not found                            http://x/3: not found",
                "  saved        97.7 KiB    19.5 KiB/s  dir/a.1.bin",
                "  total: 4 links, 2 saved, 1 kept, 1 not found",
                "  4.1 MiB received in 0:00:05, 838.7 KiB/s",
            }));
  // A single row gives the singular "link", and zero seconds gives no speed.
  EXPECT_EQ(SummaryLines({{"skipped", std::nullopt, std::nullopt, "l: in the archive"}}, 0, 0),
            (std::vector<std::string>{"plghost: summary", "  skipped" + std::string(28, ' ') + "l: in the archive",
                                      "  total: 1 link, 1 skipped", "  0 B received in 0:00:00"}));
}

// One naming case: the path, the number to add, the byte limit for the file name, and the result.
struct NumberCase {
  std::string path;
  unsigned n;
  size_t most;
  std::string numbered;
};

// The number goes before the last extension of the last segment only. A dot in a folder name or a
// leading dot starts no extension, so ".profile" becomes ".profile.1". With a limit the stem is
// cut so the whole name fits: "abcd.1.bin" is 10 bytes. The folder does not count, so 245 x's with
// ".3" keep 243.
TEST(PlghostProgress, NumberedNamesForTheSameName) {
  const NumberCase cases[] = {
      {"f.bin", 1, 245, "f.1.bin"},
      {"f.bin", 12, 245, "f.12.bin"},
      {"dir.d/README", 1, 245, "dir.d/README.1"},
      {"archive.tar.gz", 2, 245, "archive.tar.2.gz"},
      {".profile", 1, 245, ".profile.1"},
      {"dir/.config.json", 1, 245, "dir/.config.1.json"},
      {"trailing.", 1, 245, "trailing.1."},
      {"abcdefgh.bin", 1, 10, "abcd.1.bin"},
      // Cut before a character, not inside it: "файл" is two bytes a letter.
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin", 1, 11, "\xD1\x84\xD0\xB0.1.bin"},
      {"dir/" + std::string(245, 'x'), 3, 245, "dir/" + std::string(243, 'x') + ".3"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(NumberedName(c.path, c.n, c.most), c.numbered) << c.path;
}

// One reply and what its verdict is about.
struct ClassifyCase {
  const char* reply;
  VerdictAbout about;
};

// Which verdicts fail over: the table of account texts, the format message
// of this plug-in's own file; never the file as a whole, the file on the
// service, a link.
TEST(PlghostFailover, VerdictsAboutTheAccount) {
  // The account file this plug-in is said to read; only messages naming it exactly are tied to the
  // account.
  const std::string path = "/p/DravikL.txt";
  const ClassifyCase cases[] = {
      {"%Premium login/password incorrect", VerdictAbout::Account},
      {"%Server return: Login or password for regular user is incorrect!", VerdictAbout::Account},
      {"%Invalid login or password", VerdictAbout::Account},
      {"%Error code for GOLD access", VerdictAbout::Account},
      {"%Password limit exhaust", VerdictAbout::Account},
      {"%Code for GOLD access is expired", VerdictAbout::Account},
      {"%Reached download limit for this password", VerdictAbout::Account},
      {"%File /p/DravikL.txt have not correct format! Need: login:pass", VerdictAbout::Account},
      {"%File /q/DravikL.txt have not correct format! Need: login:pass", VerdictAbout::Other},
      {"%File \"/p/DravikL.txt\" not found!\n\nEnter your premium Login", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" is empty!", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" has no data!", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" cannot be read!", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" is read only!", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" is locked by another program (waited 5 seconds)!", VerdictAbout::AccountFile},
      {"%File \"/p/DravikL.txt\" cannot be written (No space left on device)!", VerdictAbout::AccountFile},
      {"%Premium login/password incorrect!", VerdictAbout::Other},  // matched whole
      {"%File password \"open\" is wrong!", VerdictAbout::Other},
      {"%Dravik.ru: For download you need enter password! Like: http://mypassword@dravik.ru/file/x", VerdictAbout::Other},
      {"%The form would send the account to a foreign host \"evil\"; nothing was sent", VerdictAbout::Other},
      {"%notfound%", VerdictAbout::Other},
      {"%deleted%", VerdictAbout::Other},
      {"http://x/Premium login/password incorrect|3", VerdictAbout::Other},
  };
  for (const ClassifyCase& c : cases)
    EXPECT_EQ(Classify(ReadOutcome(true, c.reply, ""), path), c.about) << c.reply;
  EXPECT_EQ(Classify(ReadOutcome(false, "", "Couldn't connect"), path), VerdictAbout::Other);
}

struct EntriesCase {
  const char* name;
  EntryRule rule;
  const char* file;
  std::vector<std::string> shown;  // "LINE SHOWN"
  long counter;
  long next;  // with nothing skipped
  long next_skipping_1_and_3;
};

// The entries as the plug-ins number and pick them, and as they may be shown.
TEST(PlghostAccounts, EntriesCounterAndNextPick) {
  const auto login = EntryRule::LoginPassword;
  const EntriesCase cases[] = {
      {"NoCounterYet", login, "demo:pw\r\nalice:pw2\r\n", {"1 demo:***", "2 alice:***"}, 0, 1, 2},
      {"CounterAndBlankLine", login, "1\r\nu1:p1\r\n\r\nu3:p3\r\n", {"1 u1:***", "3 u3:***"}, 1, 3, 0},
      {"Wraps", login, "3\r\nu1:p1\r\nu2:p2\r\nu3:p3\r\n", {"1 u1:***", "2 u2:***", "3 u3:***"}, 3, 1, 2},
      {"CounterPastTheEnd", login, "7\r\nu1:p1\r\nu2:p2\r\n", {"1 u1:***", "2 u2:***"}, 7, 1, 2},
      {"NotANumber", login, "x\r\nu1:p1\r\n", {"1 u1:***"}, 0, 1, 0},
      {"GoldNumbers", EntryRule::GoldNumber, "2\r\n 4111222233334444\t\r\n7700112233\r\n123\r\n",
       {"1 ************4444", "2 ********33", "3 ***"}, 2, 3, 2},
      {"Malformed", login, "password-without-login\r\n", {"1 ***"}, 0, 1, 0},
      {"OnlyACounter", login, "3\r\n", {}, 3, 0, 0},
  };
  e2e::TempDir dir;
  for (const EntriesCase& c : cases) {
    e2e::WriteFile(dir.File("L.txt"), c.file);
    const AccountList list = ReadAccounts(dir.File("L.txt"), c.rule);
    std::vector<std::string> shown;
    for (const AccountEntry& e : list.entries) shown.push_back(std::to_string(e.line) + " " + e.shown);
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(list.counter, c.counter) << c.name;
    // Passes over nothing, so this is the plug-in's own pick.
    const AccountEntry* next = NextEntry(list, [](const AccountEntry&) { return false; });
    EXPECT_EQ(next ? next->line : 0, c.next) << c.name;
    const AccountEntry* skipping = NextEntry(list, [](const AccountEntry& e) { return e.line == 1 || e.line == 3; });
    EXPECT_EQ(skipping ? skipping->line : 0, c.next_skipping_1_and_3) << c.name;
  }
  // A missing file is reported through its status, not as an empty list.
  EXPECT_EQ(ReadAccounts(dir.File("none"), login).status, platform::ReadStatus::Missing);
}

// Each plug-in's own entry rule: for a GOLD number the whole line is the
// secret, so a ":" in it names no login, and at most a quarter of its
// digits, four at most, are shown.
TEST(PlghostAccounts, MaskedByThePluginsOwnRule) {
  const struct {
    const char* plugin;
    const char* entry;
    const char* shown;
  } cases[] = {
      {"DravikP", "demo:demo-pass", "demo:***"},
      {"PellitonP", "no-colon-secret", "***"},
      {"BrondelP", "4111222233334444", "************4444"},
      {"BrondelP", " 4111222233334444\t", "************4444"},
      {"BrondelP", "4111222233334444:", "***"},
      {"MarzetP", "7700112233:gold", "***"},
      {"MarzetP", "7700112233", "********33"},
      {"MarzetP", "12345", "****5"},
      {"MarzetP", "1234567", "******7"},
      {"BrondelP", "123", "***"},
      {"BrondelP", "gold-word", "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedEntry(c.entry, EntryRuleOf(c.plugin)), c.shown) << c.entry;
}

// The counter line is rewritten only when the plug-in's own pick is passed over.
TEST(PlghostAccounts, MovePastRewritesOnlyTheCounter) {
  e2e::TempDir dir;
  const std::string path = dir.File("L.txt");
  const auto rule = EntryRule::LoginPassword;
  const auto skip_first = [](const AccountEntry& e) { return e.line == 1; };
  long next = -1;
  e2e::WriteFile(path, "u1:p1\nu2:p2\n");
  EXPECT_EQ(MovePast(path, rule, skip_first, next).status, platform::WriteStatus::Written);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(e2e::ReadFile(path), "1\r\nu1:p1\r\nu2:p2\r\n");
  EXPECT_EQ(MovePast(path, rule, skip_first, next).status, platform::WriteStatus::Unchanged);  // u2 is its own pick
  e2e::WriteFile(path, "2\r\nu1:p1\r\nu2:p2\r\n");
  EXPECT_EQ(MovePast(path, rule, skip_first, next).status, platform::WriteStatus::Written);  // wraps past u1
  EXPECT_EQ(e2e::ReadFile(path), "1\r\nu1:p1\r\nu2:p2\r\n");
  EXPECT_EQ(MovePast(path, rule, [](const AccountEntry&) { return true; }, next).status,
            platform::WriteStatus::Unchanged);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(MovePast(dir.File("none"), rule, skip_first, next).status, platform::WriteStatus::Unchanged);
}

// The counter line has room for four digits: past line 9999 nothing is
// taken, and passing over entry 9999 wraps to the first, never to 10000.
TEST(PlghostAccounts, NoCounterOfFiveDigits) {
  e2e::TempDir dir;
  const std::string path = dir.File("L.txt");
  std::string entries;
  // 10001 entries follow the counter, so the file goes past what the counter can name.
  for (int i = 1; i <= 10001; ++i) entries += "u" + std::to_string(i) + ":p\r\n";
  e2e::WriteFile(path, "9998\r\n" + entries);
  const AccountList list = ReadAccounts(path, EntryRule::LoginPassword);
  ASSERT_EQ(list.entries.size(), 9999u);
  EXPECT_EQ(list.entries.back().line, 9999);
  long next = -1;
  const auto skip_9999 = [](const AccountEntry& e) { return e.line == 9999; };
  EXPECT_EQ(MovePast(path, EntryRule::LoginPassword, skip_9999, next).status, platform::WriteStatus::Written);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(e2e::ReadFile(path), "0\r\n" + entries);
  e2e::WriteFile(path, "9999\r\n" + entries);
  EXPECT_EQ(OwnPick(ReadAccounts(path, EntryRule::LoginPassword))->line, 1);
}

// The state file is outside input: anything but the shape plghost writes,
// within its bounds, is refused before it is used.
TEST(PlghostState, OnlySoundStateIsRead) {
  const std::string entry =
      R"({"line":2,"key":"0123456789abcdef","result":"message","message":"m","time":1.5,"refused":true})";
  const struct {
    const char* name;
    std::string text;
    const char* why;  // "" sound
    size_t entries;   // kept in the file "f"
  } cases[] = {
      {"Empty", "", "", 0},
      {"Blank", " \n", "", 0},
      {"EmptyObject", "{}", "", 0},
      {"OneEntry", R"({"plugins":{"DravikP":{"last_request":5}},"accounts":{"f":{"entries":[)" + entry + "]}}}", "", 1},
      {"EarlierFormatDropped", R"({"accounts":{"f":{"entries":[{"line":1,"label":"demo","result":"direct",)"
                               R"("message":"","time":1,"refused":false}]}}})", "", 0},
      {"NestedArrays", std::string(100000, '[') + std::string(100000, ']'), "nested too deeply", 0},
      {"NestedInAnObject", "{\"plugins\":" + std::string(9, '[') + std::string(9, ']') + "}", "nested too deeply", 0},
      {"BracketsInStrings", R"({"plugins":{"[[[[[[[[[[[[":{}}})", "", 0},
      {"NotJson", "state=1", "not JSON", 0},
      {"NotAnObject", "[1,2]", "not a JSON object", 0},
      {"PluginsAList", R"({"plugins":[]})", "\"plugins\" is not an object", 0},
      {"LastRequestText", R"({"plugins":{"DravikP":{"last_request":"soon"}}})", "\"last_request\" is not a number", 0},
      {"EntryWithoutLine", R"({"accounts":{"f":{"entries":[{"key":"k","result":"","message":"","time":1,"refused":false}]}}})",
       "an entry has no line number", 0},
      {"LineOfFiveDigits", R"({"accounts":{"f":{"entries":[{"line":10000,"key":"k","result":"","message":"","time":1,"refused":false}]}}})",
       "an entry has no line number", 0},
      {"RefusedAsText", R"({"accounts":{"f":{"entries":[{"line":1,"key":"k","result":"","message":"","time":1,"refused":"yes"}]}}})",
       "an entry lacks a field or has one of the wrong type", 0},
      {"EntriesAnObject", R"({"accounts":{"f":{"entries":{}}}})", "\"entries\" is not a list", 0},
      {"TooLarge", "{\"x\":\"" + std::string(kMaxStateBytes, 'a') + "\"}", "larger than 16 MiB", 0},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<nlohmann::json> state = ParseState(c.text, why);
    EXPECT_EQ(why, c.why) << c.name;
    // The state is given back exactly when no reason is set.
    EXPECT_EQ(state.has_value(), *c.why == '\0') << c.name;
    if (!state) continue;
    const nlohmann::json none = {{"entries", nlohmann::json::array()}};
    // value() supplies the empty list when the file "f" has no record.
    EXPECT_EQ((*state)["accounts"].value("f", none)["entries"].size(), c.entries) << c.name;
  }
}

// A refusal stamped in the future (the clock was set back) rests no longer
// than the cooldown from now.
TEST(PlghostState, RestNeverLongerThanTheCooldown) {
  const double now = 1'000'000;
  EntryState refused;
  refused.refused = true;
  const struct {
    double time, until;
  } cases[] = {{now - 10, now + 50}, {now, now + 60}, {now + 86400, now + 60}};
  for (const auto& c : cases) {
    refused.time = c.time;
    EXPECT_EQ(refused.RestsUntil(60, now), c.until) << c.time;
  }
  EntryState fine;
  fine.time = now;
  // An entry that was not refused never rests.
  EXPECT_FALSE(fine.Resting(60, now));
}

// SipHash-2-4's published vectors: key 00..0f, messages 00, 00 01, ...
TEST(PlghostState, KeyedHashVectors) {
  HashKey key;
  // The key bytes are 0 through 15.
  for (uint8_t i = 0; i < key.size(); ++i) key[i] = i;
  std::string message;
  for (int i = 0; i < 64; ++i) message += static_cast<char>(i);
  const struct {
    size_t size;
    uint64_t hash;
  } cases[] = {{0, 0x726fdb47dd0e0e31ull}, {1, 0x74f839c593dc67fdull}, {15, 0xa129ca6149be45e5ull},
               {63, 0x958a324ceb064572ull}};
  // Each case hashes the first size bytes of the 64-byte message.
  for (const auto& c : cases) EXPECT_EQ(SipHash24(key, std::string_view(message).substr(0, c.size)), c.hash) << c.size;
}

// Another run's slot, up to one interval ahead, is waited for; a slot
// further ahead was taken under a clock since set back, and is not.
TEST(PlghostState, ReservedSlotsKeptWithinOneInterval) {
  e2e::TempDir dir;
  const std::string path = dir.File("state.json");
  const struct {
    double ahead;  // of now, the slot in the file
    double least, most;  // the wait
  } cases[] = {{-500, 0, 0}, {50, 140, 150}, {100, 190, 200}, {101, 0, 0}, {1e9, 0, 0}};
  for (const auto& c : cases) {
    // last_request is stored as an absolute time.
    e2e::WriteFile(path, R"({"plugins":{"DravikP":{"last_request":)" + std::to_string(Now() + c.ahead) + "}}}");
    std::string error;
    std::optional<StateFile> state = StateFile::Open(path, true, error);
    ASSERT_TRUE(state) << error;
    const double wait = state->Reserve("DravikP", 100);
    EXPECT_GE(wait, c.least) << c.ahead;
    EXPECT_LE(wait, c.most) << c.ahead;
  }
}

// Without a home, nothing is kept, and the user is told so once.
TEST(PlghostState, NoHomeKeepsNothing) {
  testing::internal::CaptureStderr();
  std::string error;
  std::optional<StateFile> state = StateFile::Open("", false, error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "plghost: no HOME, or not an absolute one: the interval and the cooldowns hold for this run only\n");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Reserve("DravikP", 100), 0);
  EXPECT_GT(state->Reserve("DravikP", 100), 99);
}

TEST(PlghostJson, OneAsciiLinePerLink) {
  LinkReport r;
  r.link = "http://x/\x1b[2J";
  r.plugin = "DravikP";
  r.result = LinkResult::Message;
  r.message = "caf\xc3\xa9\n\xcf\xf0";  // UTF-8, a line break, windows-1251
  r.tries = 2;
  r.account = 3;
  r.exit = Exit::Message;
  EXPECT_EQ(JsonLine(r),
            R"({"link":"http://x/\u001b[2J","plugin":"DravikP","result":"message","direct":null,)"
            R"("message":"caf\u00e9\n\ufffd\ufffd","tries":2,"account":3,"exit":3})");
  // A report with download set also carries "file" and "bytes", which the message report above
  // leaves out.
  LinkReport d;
  d.link = "l";
  d.result = LinkResult::Direct;
  d.direct = "http://x/f";
  d.download = true;
  d.file = "f";
  d.bytes = 5;
  EXPECT_EQ(JsonLine(d), R"({"link":"l","plugin":null,"result":"direct","direct":"http://x/f","message":null,)"
                         R"("tries":0,"account":null,"exit":0,"file":"f","bytes":5})");
}

// The delay doubles from the base, 1.5, 3 and 6 s, and is capped at 600 s: 100 × 2⁴ = 1600 is cut
// to 600.
TEST(PlghostRetry, DelaysGrow) {
  const Retry retry{3, 1.5};
  EXPECT_EQ(retry.DelayBefore(1), 1.5);
  EXPECT_EQ(retry.DelayBefore(2), 3);
  EXPECT_EQ(retry.DelayBefore(3), 6);
  EXPECT_EQ((Retry{20, 100}).DelayBefore(5), 600);  // at most ten minutes
  EXPECT_EQ(SecondsText(0.1), "0.1 s");
}

// Which uid the fake stat record gets.
enum class Owner { Me, Root, Other };

// One ownership case: the mode, the owner, and the reason expected, empty when the file is
// acceptable.
struct TrustCase {
  const char* name;
  mode_t mode;
  Owner owner;
  const char* why;  // null: another user's
};

// Who may have written a file: its owner when that is the user or root,
// else another user; and anyone its group and other bits let write.
TEST(PlghostTrust, OwnerAndModes) {
  const uid_t me = geteuid();
  // Any uid other than the test's own stands for another user.
  const uid_t other = me == 4242 ? 4243 : 4242;
  const TrustCase cases[] = {
      {"Mine", S_IFREG | 0644, Owner::Me, ""},
      {"MineExecutable", S_IFREG | 0755, Owner::Me, ""},
      {"Root", S_IFDIR | 0755, Owner::Root, ""},
      {"GroupWritable", S_IFREG | 0664, Owner::Me, "its group can write it (mode 0664)"},
      {"WorldWritable", S_IFREG | 0646, Owner::Me, "every user can write it (mode 0646)"},
      {"StickyWorldFolder", S_IFDIR | 01777, Owner::Root, "every user can write it (mode 1777)"},
      {"RootButGroupWritable", S_IFDIR | 0775, Owner::Root, "its group can write it (mode 0775)"},
      {"AnotherUser", S_IFREG | 0600, Owner::Other, nullptr},
  };
  for (const TrustCase& c : cases) {
    // Only st_mode and st_uid are filled in, so no real file is needed.
    struct stat info {};
    info.st_mode = c.mode;
    info.st_uid = c.owner == Owner::Me ? me : c.owner == Owner::Root ? 0 : other;
    const std::string why = c.why ? c.why : "it belongs to another user (uid " + std::to_string(other) + ")";
    EXPECT_EQ(Untrusted(info, me), why) << c.name;
  }
}

// Both "--config a" and "--config=b" are gathered, a subcommand in between does not stop the scan,
// and "--" does. A trailing "--config" with no value adds nothing.
TEST(PlghostTrust, ConfigArgumentsBeforeParsing) {
  const char* const argv[] = {"plghost", "--config", "a", "list", "--config=b", "--insecure-config",
                              "--",      "--config", "c"};
  const ConfigArgs args = ScanConfigArgs(9, argv);
  EXPECT_EQ(args.paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(args.insecure);
  const char* const plain[] = {"plghost", "list", "--config"};
  const ConfigArgs none = ScanConfigArgs(3, plain);
  EXPECT_EQ(none.paths, std::vector<std::string>{});
  EXPECT_FALSE(none.insecure);
}

// The default configuration file may be missing; a FIFO there is refused
// at once (not waited on), and a file others can write unless insecure.
TEST(PlghostTrust, ConfigFiles) {
  e2e::TempDir dir;
  EXPECT_EQ(CheckConfigFile(dir.File("none"), false), "");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const std::string fifo = "the configuration file " + dir.File("fifo") + " is a FIFO, not a regular file; not read";
  EXPECT_EQ(CheckConfigFile(dir.File("fifo"), false), fifo);
  EXPECT_EQ(CheckConfigFile(dir.File("fifo"), true), fifo);
  EXPECT_EQ(CheckConfigFile(dir.folder(), false),
            "the configuration file " + dir.folder() + " is a folder, not a regular file; not read");
  e2e::WriteFile(dir.File("config"), "retry = 1\n");
  ASSERT_EQ(chmod(dir.File("config").c_str(), 0600), 0);
  EXPECT_EQ(CheckConfigFile(dir.File("config"), false), "");
  ASSERT_EQ(chmod(dir.File("config").c_str(), 0666), 0);
  EXPECT_EQ(CheckConfigFile(dir.File("config"), false),
            "refusing the configuration file " + dir.File("config") +
                ": every user can write it (mode 0666); --insecure-config reads it anyway");
  EXPECT_EQ(CheckConfigFile(dir.File("config"), true), "");
}

}  // namespace

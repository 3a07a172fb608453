// The HTML form reader: every rule as a page -> (action, fields) row, and the
// fast reader against a plain one on many generated pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "html_form.h"
#include "plain_html_form.h"
#include "text.h"

namespace {

// The action starts as this text in every run. A page without a form must leave it as it is, so
// rows such as EmptyPage expect this very text back.
constexpr const char* kUnset = "<action as the caller had it>";

// The page and replace go into the reader; action and fields are what it must give back. Fields
// are name=value pairs joined by LF, for example "a=1\nb=2".
struct Row {
  const char* name;
  std::string page;
  // With replace on, a later field of the same name removes the earlier one and lands at the end.
  // With it off, the duplicates stay in page order.
  bool replace;
  std::string action;  // kUnset: not written
  std::string fields;
};

// Makes gtest print only the row's name in a failure message, not the raw bytes of the page.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Windows-1251 letters for the rows on letter case.
#define CYR_I_UP "\xC8"   // И
// Written as escaped bytes, so the rows hold the same single-byte text whatever the source file's
// encoding is.
#define CYR_I_LOW "\xE8"  // и
#define CYR_MYA "\xEC\xFF"  // мя
#define CYR_YA_UP "\xDF"  // Я

// Rows are grouped by rule, and each row's name says the case it pins down. Both tests below run
// every row.
const Row kRows[] = {
    // Tags and attribute names in any letter case.
    {"UppercaseTagsAndAttributes", "<FORM METHOD=post ACTION='/dl.php'><INPUT TYPE=hidden NAME=id VALUE=42></FORM>",
     true, "/dl.php", "id=42"},
    {"MixedCaseTagsAndAttributes", "<p><Form Action=\"/f\"><iNpUt NaMe=\"a\" VaLuE=\"1\"></fOrM>", true, "/f", "a=1"},
    {"TwoFieldsInOrder", "<form><input name=a value=1><input name=b value=2></form>", true, "", "a=1\nb=2"},
    {"InputsBeforeTheFormIgnored", "<input name=z value=0><form action=/f><input name=a value=1>", true, "/f", "a=1"},

    // The value rule.
    {"DoubleQuotedValueKeepsBlanks", "<form><input name=\"a b\" value=\"x y\"></form>", true, "", "a b=x y"},
    {"SingleQuotedValueKeepsDoubleQuotes", "<form><input name='a' value='say \"hi\"'></form>", true, "",
     "a=say \"hi\""},
    {"UnterminatedQuoteGivesEmptyValue", "<form><input name=a value=\"x></form>\"", true, "", "a="},
    {"UnterminatedQuoteGivesEmptyAction", "<form action='/a><input name=a value=1></form>", true, "", "a=1"},
    {"UnquotedValueEndsAtBlank", "<form action=/a b><input name=a value=1 2></form>", true, "/a", "a=1"},
    {"UnquotedValueEndsAtCloseBracket", "<form action=/a>", true, "/a", ""},
    {"UnquotedValueWithoutEndIsEmpty", "<form action=/dl", true, "", ""},
    {"UnquotedNameWithoutEndIsSkipped", "<form><input name=abc", true, "", ""},
    {"LineBreakKeptInUnquotedAction", "<form action=/a\n/b>", true, "/a\n/b", ""},
    {"LineBreakAndTabKeptInUnquotedValue", "<form><input name=a value=x\ny\tz></form>", true, "", "a=x\ny\tz"},
    {"EqualsAtTheVeryEnd", "<form action=", true, "", ""},
    {"NameEqualsAtTheVeryEnd", "<form><input name=", true, "", ""},
    {"EmptyQuotedValue", "<form><input name=a value=\"\"><input name=b value=''></form>", true, "", "a=\nb="},

    // Which value belongs to the input.
    {"ValueAfterFirstCloseBracketBelongsToAnotherTag", "<form><input name=a><b value=9></form>", true, "", "a="},
    {"NoCloseBracketAfterValueGivesEmptyValue", "<form><input name=a value=1", true, "", "a="},
    {"NoValueAttribute", "<form><input name=a type=text></form>", true, "", "a="},

    // A nameless input takes the next name there is.
    {"NamelessInputTakesNameOfLaterSelect", "<form><input type=submit value=Go><select name=s></select></form>", true,
     "", "s=Go"},
    {"NamelessInputReplacedByNamedInput", "<form><input type=submit value=Go><input name=q value=1></form>", true, "",
     "q=1"},
    {"NamelessInputKeptWithoutReplace", "<form><input type=submit value=Go><input name=q value=1></form>", false, "",
     "q=Go\nq=1"},
    {"NamelessInputWithNoLaterName", "<form><input name=a value=1><input type=submit value=Go></form>", true, "",
     "a=1"},

    // Replacing.
    {"LaterValueWinsAndMovesToTheEnd", "<form><input name=a value=1><input name=b value=2><input name=a value=3></form>",
     true, "", "b=2\na=3"},
    {"ReplaceOffKeepsDuplicates", "<form><input name=a value=1><input name=b value=2><input name=a value=3></form>",
     false, "", "a=1\nb=2\na=3"},
    {"NameRemovesEarlierUsername",
     "<form><input name=username value=u><input name=pw value=p><input name=name value=n></form>", true, "",
     "pw=p\nname=n"},
    {"NameKeepsUsernameWithoutReplace",
     "<form><input name=username value=u><input name=pw value=p><input name=name value=n></form>", false, "",
     "username=u\npw=p\nname=n"},
    {"NameFoundInsideAnEarlierValue", "<form><input name=url value=\"/?id=5\"><input name=id value=6></form>", true, "",
     "id=6"},
    {"TestIsCaseSensitiveRemovalIsNot",
     "<form><input name=ID value=1><input name=id value=2><input name=id value=3></form>", true, "", "id=2\nid=3"},
    {"CyrillicCaseTestedExactlyRemovedInLowerCase",
     "<form><input name=" CYR_I_UP CYR_MYA " value=1><input name=" CYR_I_LOW CYR_MYA
     " value=2><input name=" CYR_I_LOW CYR_MYA " value=3></form>",
     true, "", CYR_I_LOW CYR_MYA "=2\n" CYR_I_LOW CYR_MYA "=3"},
    {"ValueLineBreakLineRemovedOnItsOwn", "<form><input name=a value=\"1\nb=2\"><input name=b value=3></form>", true,
     "", "a=1\nb=3"},
    {"NameWithEqualsSign", "<form><input name=\"a=b\" value=1><input name=b value=2></form>", true, "", "b=2"},
    {"NameWithLineBreak", "<form><input name=\"x\ny\" value=1><input name=y value=2></form>", true, "", "x\ny=2"},

    // The six texts read in lower case inside names and values too; other letters keep their case.
    {"NormalisedTextsInsideValues",
     "<form ACTION=\"/x?VALUE=1\"><input name=q value=\"A NAME=b ACTION=c <FORM\"></form>", true, "/x?value=1",
     "q=A name=b action=c <form"},
    {"CyrillicLetterCaseKept", "<form><input name=a value=\"" CYR_I_UP CYR_MYA " VALUE=" CYR_YA_UP "\"></form>", true,
     "", "a=" CYR_I_UP CYR_MYA " value=" CYR_YA_UP},
    {"UppercaseInputTagInsideNameStartsNextInput", "<form><input name=\"<INPUT\" value=1 name=b value=2></form>", true,
     "", "<input=1\nb=1"},

    // Where the form starts and ends, and where its action is.
    {"NoFormLeavesActionUntouched", "<html><input name=a value=1></html>", true, kUnset, ""},
    {"EmptyPage", "", true, kUnset, ""},
    {"FormWithoutInputs", "<p>x</p><form action=\"/go\"><select name=s></select></form>", true, "/go", ""},
    {"FirstCloseEndsTheForm", "<form><input name=a value=1></FORM><input name=b value=2></form>", true, "", "a=1"},
    {"SecondFormNeverRead", "<form action=x><input name=a value=1></form><form><input name=b value=2></form>", true,
     "x", "a=1"},
    {"ActionFoundAnywhereInTheForm", "<form method=post><input name=a value=1><button formaction=/b></button></form>",
     true, "/b", "a=1"},
    {"ActionAfterTheFormIsNotRead", "<form><input name=a value=1></form><form action=/late>", true, "", "a=1"},

    // Trimming both ends.
    {"LeadingBlankOfQuotedNameTrimmed", "<form><input name=' a' value=1></form>", true, "", "a=1"},
    {"TrailingBlankOfLastValueTrimmed", "<form><input name=a value='1 '><input name=b value='2 '></form>", true, "",
     "a=1 \nb=2"},
    {"ControlBytesTrimmedAtBothEnds", "<form><input name=\"\x01\t\r x\" value=\"y\r\x1f\"></form>", true, "", "x=y"},
};

class FormRule : public ::testing::TestWithParam<Row> {};

TEST_P(FormRule, GivesActionAndFields) {
  const Row& row = GetParam();
  // Fields start as "stale", so a row that expects "" shows the reader overwrites fields rather
  // than appending to them. The action starts as kUnset, so a row shows whether the action was
  // written at all.
  std::string action = kUnset, fields = "stale";
  utils::ReadHtmlForm(row.page, action, row.replace, fields);
  EXPECT_EQ(action, row.action);
  EXPECT_EQ(fields, row.fields);
}

// The plain reader is the yardstick of the generated pages below, so it must
// keep the rules too.
TEST_P(FormRule, PlainReaderAgrees) {
  const Row& row = GetParam();
  std::string action = kUnset, fields = "stale";
  // The same inputs and starting values as the fast reader gets, so a row that fails here but not
  // above points at the yardstick itself.
  plain::PlainReadHtmlForm(row.page, action, row.replace, fields);
  EXPECT_EQ(action, row.action);
  EXPECT_EQ(fields, row.fields);
}

// Test names come from the rows' names, which is why each name is a single word of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, FormRule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Pages made of the pieces the rules turn on, in random order and number.
struct PageMaker {
  // A fixed seed makes std::mt19937 give the same pages on every run, so a failing page comes back
  // each time the test is run again.
  std::mt19937 rng;
  // Set in the second pass of each generated-page test, so the first pass covers only ordinary
  // names.
  bool odd_names;  // names may hold "=" or LF, which the reader searches the long way

  PageMaker(uint32_t seed, bool odd) : rng(seed), odd_names(odd) {}

  // Gives a number in [0, n); n must be above zero.
  size_t Below(size_t n) { return rng() % n; }
  // Taking the array by reference lets N be deduced, so a braced list of literals at the call site
  // works as the array.
  template <size_t N>
  const char* Pick(const char* const (&from)[N]) {
    return from[Below(N)];
  }

  // Bare half of the time, double-quoted a quarter, single-quoted a quarter. A bare "a b" then
  // tests that an unquoted value ends at the blank.
  std::string Quoted(const std::string& text) {
    switch (Below(4)) {
      case 0: return "\"" + text + "\"";
      case 1: return "'" + text + "'";
      default: return text;
    }
  }

  // Names that repeat, end one another, differ in letter case, or hold "=" or LF.
  std::string Name() {
    // The names repeat, differ only in case ("id", "ID", "Id"), or end one another ("token1",
    // "token11", "ken1"). Some carry edge bytes ("\tb", "b\r") or a tag text ("<INPUT"), so
    // removing a name has to match whole names.
    static const char* const kNames[] = {
        "a", "b", "id", "ID", "Id", "user", "username", "name", "NAME", "uid", "x", "X", "pw", "a b",
        CYR_I_UP CYR_MYA, CYR_I_LOW CYR_MYA, "token1", "token11", "1", "ken1", "\tb", "b\r", "<INPUT"};
    static const char* const kOddNames[] = {"b=", "x=y", "x\ny", "\nb", "=", "\n", "id\n"};
    // One name in eight is odd, and only when odd_names is set.
    return odd_names && Below(8) == 0 ? Pick(kOddNames) : Pick(kNames);
  }
  std::string Value() {
    // Values hold "=", "name=", LF or tag texts, so text a value puts into the joined fields can
    // look like another field's line.
    static const char* const kValues[] = {"", "1", "2", "a=b", "id=", "1\nb=2", "x\n", "Name=1", "<INPUT", " ",
                                          "v w", "ID=7", CYR_I_UP "=" CYR_I_LOW, "/?x=y&id=3", "b=\nid=",
                                          "user=\nname="};
    return Pick(kValues);
  }

  // The name is left out one time in six, the value one time in three, and the closing bracket one
  // time in eight. This produces nameless inputs, missing values and unclosed tags.
  std::string Input() {
    std::string tag = Pick({"<input", "<INPUT", "<Input", "<input type=hidden"});
    if (Below(6) != 0) tag += std::string(" ") + Pick({"name=", "NAME=", "Name="}) + Quoted(Name());
    if (Below(3) != 0) tag += std::string(" ") + Pick({"value=", "VALUE=", "Value="}) + Quoted(Value());
    if (Below(8) != 0) tag += ">";
    return tag;
  }

  std::string Noise() {
    // Pieces of tags, attributes, quotes, brackets and control bytes. Placed between inputs, they
    // open and close forms, and start or end values, at odd places.
    static const char* const kPieces[] = {
        "<form", "<FORM", "<Form action=/f>", "</form>", "</FORM>", "<select name=s>", "<b value=9>",
        " action=", " ACTION='/a'", "formaction=\"/b\"", ">", " ", "\n", "\t", "\"", "'", "=", "<", "/",
        "name=", "value=", "NaMe=n", "x", "\x01", "\r\n", CYR_YA_UP, "<inpu", "</for"};
    return Pick(kPieces);
  }

  std::string Page(size_t pieces) {
    // One page in ten has no opening form text at the start, so it depends on noise to open a
    // form, if anything does. Each following piece is noise one time in three, otherwise an input.
    std::string page = Below(10) == 0 ? "" : std::string(Pick({"<form", "<FORM", "<html><form action=", "<p><Form "}));
    for (size_t i = 0; i < pieces; ++i) page += Below(3) == 0 ? Noise() : Input();
    return page;
  }
};

// Runs both readers with each replace setting from the same starting values. ASSERT stops at the
// first difference and prints the whole page.
void ExpectSameAsPlain(const std::string& page) {
  for (bool replace : {true, false}) {
    std::string action = kUnset, fields = "stale", plain_action = kUnset, plain_fields = "stale";
    utils::ReadHtmlForm(page, action, replace, fields);
    plain::PlainReadHtmlForm(page, plain_action, replace, plain_fields);
    ASSERT_EQ(action, plain_action) << "replace " << replace << ", page:\n" << page;
    ASSERT_EQ(fields, plain_fields) << "replace " << replace << ", page:\n" << page;
  }
}

TEST(ReadHtmlForm, SameAsPlainReaderOnSmallGeneratedPages) {
  for (bool odd_names : {false, true}) {
    // Both passes use the same seed, so the odd-name pass differs only where an odd name is drawn
    // or where the extra draws for names shift the later ones.
    PageMaker maker(20240611, odd_names);
    for (int i = 0; i < 10000; ++i) {
      ExpectSameAsPlain(maker.Page(1 + maker.Below(24)));
      // An ASSERT failure inside the helper only returns from the helper, so this check is what
      // ends the test after the first differing page.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ReadHtmlForm, SameAsPlainReaderOnLargeGeneratedPages) {
  for (bool odd_names : {false, true}) {
    PageMaker maker(7, odd_names);
    for (int i = 0; i < 8; ++i) {
      // 500 to 3499 pieces per page, with only eight pages per pass, to test long pages without a
      // long run.
      ExpectSameAsPlain(maker.Page(500 + maker.Below(3000)));
      if (HasFatalFailure()) return;
    }
  }
}

// Thousands of inputs of realistic markup, many names repeating (radio groups,
// a field renamed by a later one), none holding "=" or LF.
TEST(ReadHtmlForm, SameAsPlainReaderOnLargeRealisticForm) {
  // 6000 inputs whose numbers come from 3000 values, so names like field<n> and s<n> repeat often.
  std::mt19937 rng(3);
  std::string page = "<html><body><FORM METHOD=post ACTION=\"/download.php\">\n";
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(rng() % 3000);
    switch (rng() % 5) {
      case 0: page += "<input type=\"hidden\" name=\"field" + n + "\" value=\"" + n + "\">\n"; break;
      // Speed and speed differ only in letter case, like the rows on case-sensitive tests with
      // case-blind removal.
      case 1: page += "<INPUT TYPE=radio NAME=Speed VALUE=" + n + ">\n"; break;
      case 2: page += "<input type=radio name=speed value=" + n + ">\n"; break;
      // "eld<n>" is the end of "field<n>", and the value holds "=", so matching by the end of a
      // name or inside a value would go wrong here.
      case 3: page += "<input name='eld" + n + "' value='x=" + n + "'>\n"; break;
      // The nameless submit is followed by a select, so it takes the select's name, as in the row
      // NamelessInputTakesNameOfLaterSelect.
      default: page += "<td><input type=submit value=\"Go " + n + "\"></td><select name=\"s" + n + "\"></select>\n";
    }
  }
  // The single closing tag ends the one form; nothing after it is read.
  page += "</form></body></html>";
  ExpectSameAsPlain(page);
}

}  // namespace

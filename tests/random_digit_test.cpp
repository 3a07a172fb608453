// BrondelP and MarzetP put a digit drawn at random from 1 to 6 after the link
// they hand over; one test over both, through the real libraries.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_suite.h"
#include "service_texts.h"

namespace {

using fake::TheHost;

// A found link: the file page with the GOLD form, the reply to its post and
// the link that reply holds.
struct Draw {
  const char* name;   // the plug-in
  const char* entry;  // its GOLD number
  std::string link, page, gold_url, reply, direct;
};

void PrintTo(const Draw& d, std::ostream* os) { *os << d.name; }

const std::string kBrondelDirect = "http://dl7.brondel.ru/get/abc123/report.zip";
const std::string kMarzetDirect = "http://s3.marzet.com/d/987/report.pdf";

const Draw kDraws[] = {
    {"BrondelP", "G0LD-7781", "http://brondel.ru/f/abc123",
     "<form method=\"post\" action=\"/gold.php\"><input type=\"hidden\" name=\"uid\" value=\"abc123\">"
     "<input type=\"text\" name=\"pass\" value=\"\"></form>",
     "http://brondel.ru/gold.php", "<a href=\"" + kBrondelDirect + "\">" + texts::kBrondelLinkCapital + "</a>",
     kBrondelDirect},
    {"MarzetP", "G0LD-31337", "http://marzet.com/files/987/report.pdf",
     "<form method=\"POST\" action=\"/gold/check.php\"><input type=\"password\" name=\"pass\" value=\"\"></form>",
     "http://marzet.com/gold/check.php", "<a class=\"btnround\" href=\"" + kMarzetDirect + "\">Download</a>",
     kMarzetDirect},
};

class RandomDigit : public ::testing::TestWithParam<Draw> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

TEST_P(RandomDigit, EachOfOneToSixAndNothingElse) {
  const Draw& d = GetParam();
  fake::TempDir dir;
  fake::WriteAccount(dir, d.name, d.entry);
  TheHost().On("GET", d.link, d.page);
  TheHost().On("POST", d.gold_url, d.reply);
  fake::Plugin plugin(d.name);
  plugin.Init(0, dir.path().c_str());

  std::set<std::string> seen;
  for (int i = 0; i < 150; ++i) {
    TheHost().calls.clear();
    plugin.GetDirectLink(d.link.c_str());
    const std::vector<std::string> replies = TheHost().Replies();
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].substr(0, d.direct.size() + 1), d.direct + "|");
    seen.insert(replies[0].substr(d.direct.size() + 1));
  }
  // Over 150 draws every digit shows up (one of them missing by chance:
  // about 8e-12), and nothing else does.
  EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, RandomDigit, ::testing::ValuesIn(kDraws), fake::CaseName);

}  // namespace

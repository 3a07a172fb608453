// Loading and binding: what every plug-in does at PlgInit, PlgDestroy and
// PlgGetAbout, seen from the host through the real libraries.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "profile.h"

namespace {

using fake::Call;
using fake::TheHost;

// Each plug-in's lookups, registration and about text: its profile.
using Binding = fake::Profile;

// Each case starts from a reset host, so recorded calls and null services left by another
// profile's case do not carry over.
class BindingTest : public ::testing::TestWithParam<Binding> {
 protected:
  void SetUp() override { TheHost().Reset(); }
};

// For {"A", "B"} this gives two HostGetProc calls, A then B, in the order given.
std::vector<Call> Lookups(const std::vector<std::string>& names) {
  std::vector<Call> out;
  for (const auto& n : names) out.push_back({"HostGetProc", {n}});
  return out;
}

// The comparison is exact: every lookup in profile order, then one HostReply carrying the
// registration, and no other call.
TEST_P(BindingTest, InitLooksUpInOrderThenRegistersLast) {
  fake::Plugin plugin(GetParam().name);
  plugin.Init(0, "/plugins/");
  std::vector<Call> expected = Lookups(GetParam().lookups);
  expected.push_back({"HostReply", {GetParam().registration}});
  EXPECT_EQ(TheHost().calls, expected);
}

TEST_P(BindingTest, InitCompletesWhenTheHostKnowsNoName) {
  // Every named service answers null here; Init must still register once, and GetAbout, with no
  // ShowMsg to call, must record nothing.
  TheHost().null_services = {std::begin(services::kNamed), std::end(services::kNamed)};
  fake::Plugin plugin(GetParam().name);
  plugin.Init(0, "/plugins/");
  EXPECT_EQ(TheHost().Replies(), std::vector<std::string>{GetParam().registration});
  // Dropping Init's calls leaves only what GetAbout records.
  TheHost().calls.clear();
  plugin.GetAbout();  // ShowMsg is null: nothing is called
  EXPECT_TRUE(TheHost().calls.empty());
}

TEST_P(BindingTest, InitWithoutHostGetProcStillRegisters) {
  // With HostGetProc itself null, no lookup is recorded and the folder may be null as well; the
  // registration is still made and is the only call.
  TheHost().null_services = {"HostGetProc"};
  fake::Plugin plugin(GetParam().name);
  plugin.Init(0, nullptr);
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{{"HostReply", {GetParam().registration}}}));
}

TEST_P(BindingTest, AboutShowsTheTextAlsoAfterDestroy) {
  fake::Plugin plugin(GetParam().name);
  plugin.Init(0, "/plugins/");
  TheHost().calls.clear();
  plugin.GetAbout();
  plugin.Destroy();
  plugin.GetAbout();
  // The about call carries the profile's text and "0"; it must appear twice, so Destroy must leave
  // what GetAbout uses in place.
  const Call about{"ShowMsg", {GetParam().about, "0"}};
  EXPECT_EQ(TheHost().calls, (std::vector<Call>{about, about}));
}

TEST_P(BindingTest, SecondInitRegistersAgain) {
  fake::Plugin plugin(GetParam().name);
  plugin.Init(0, "/a/");
  // A second Init with another number and folder must register again, not be skipped.
  plugin.Init(1, "/b/");
  EXPECT_EQ(TheHost().Replies(),
            (std::vector<std::string>{GetParam().registration, GetParam().registration}));
}

TEST_P(BindingTest, ExportsTheEntryPoints) {
  fake::Plugin plugin(GetParam().name);
  for (const char* name : {"PlgInit", "PlgDestroy", "PlgGetAbout", "PlgGetDirectLink"})
    EXPECT_NE(plugin.Symbol(name), nullptr) << name;
  // The options entry must be exported exactly when fake::HasDialog says this plug-in has a
  // dialog.
  EXPECT_EQ(plugin.HasOptions(), fake::HasDialog(GetParam().name));
  // Nothing of the shared code leaks out of the library.
  for (const char* name : {"_ZN5shell7gModuleE", "_ZN5shell7kPluginE", "_ZN5trill6PosFromESt17basic_string_viewIcSt11char_traitsIcEES3_l"})
    EXPECT_EQ(plugin.Symbol(name), nullptr) << name;
}

// One instance per profile, named after the profile, so profile names must be unique and valid
// test names.
INSTANTIATE_TEST_SUITE_P(AllPlugins, BindingTest, ::testing::ValuesIn(fake::ProfileValues()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

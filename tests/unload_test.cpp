// Unloading: a host that closes a plug-in and loads the file again (an
// updated one, say) gets a fresh module, not the old code with its state.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "fake_host.h"

namespace {

using fake::Call;
using fake::TheHost;

constexpr char kEntry[] = "user1:pass1";  // taken as a GOLD number where one is read

std::string PathOf(const std::string& name) { return std::string(PLUGINS_DIR) + "/" + name + ".plg"; }

// Whether the library is mapped in this process; asks without loading it.
bool Mapped(const std::string& name) {
  void* handle = dlopen(PathOf(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class Unload : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    TheHost().Reset();
    ASSERT_FALSE(Mapped(GetParam()));
    fake::WriteAccount(folder_, GetParam(), kEntry);
  }

  // Loads the plug-in and binds it in debug mode to `folder_`; checks that
  // the binding took (the about text is shown), destroys and closes it.
  void BindAndClose() {
    fake::Plugin plugin(GetParam());
    plugin.Init(1, folder_.path().c_str());
    TheHost().calls.clear();
    plugin.GetAbout();
    ASSERT_EQ(TheHost().CallsOf({"ShowMsg"}).size(), 1u);
    plugin.Destroy();
  }

  // The calls of a plug-in loaded now and asked for its about text and a
  // link before any PlgInit. A module without a folder works in the current
  // one, so that is an empty folder of its own for the while.
  std::vector<Call> UseBeforeInit() {
    char cwd[PATH_MAX];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    fake::TempDir elsewhere;
    EXPECT_EQ(chdir(elsewhere.path().c_str()), 0);
    {
      fake::Plugin plugin(GetParam());
      TheHost().calls.clear();
      plugin.GetAbout();
      plugin.GetDirectLink("http://files.example/1");
    }
    EXPECT_EQ(chdir(cwd), 0);
    return TheHost().calls;
  }

  std::string Account() const { return folder_.File(fake::AccountFile(GetParam())); }

  fake::TempDir folder_;
};

TEST_P(Unload, CloseUnmapsTheLibraryAndALoadStartsFresh) {
  BindAndClose();
  EXPECT_FALSE(Mapped(GetParam())) << "still mapped after dlclose";
  // No host services, no debug mode, no folder: nothing reaches the host,
  // and the first binding's folder is left alone.
  EXPECT_EQ(UseBeforeInit(), std::vector<Call>{});
  EXPECT_EQ(fake::ReadFile(Account()), std::string(kEntry) + "\r\n");
  // The fresh module binds and works as the first one did.
  fake::Plugin plugin(GetParam());
  plugin.Init(0, folder_.path().c_str());
  TheHost().calls.clear();
  plugin.GetAbout();
  EXPECT_EQ(TheHost().CallsOf({"ShowMsg"}).size(), 1u);
}

// The same steps while another handle holds the library: the module keeps
// the first binding, which is what the test above tells apart.
TEST_P(Unload, AnotherHandleKeepsTheModuleAndItsBinding) {
  void* held = dlopen(PathOf(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(held, nullptr) << dlerror();
  BindAndClose();
  EXPECT_TRUE(Mapped(GetParam()));
  const std::vector<Call> calls = UseBeforeInit();
  dlclose(held);
  EXPECT_FALSE(Mapped(GetParam()));
  // The about text is shown, and the request runs in the first folder: the
  // account rotates there.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].service, "ShowMsg");
  EXPECT_EQ(fake::ReadFile(Account()), std::string("1\r\n") + kEntry + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, Unload, ::testing::ValuesIn(fake::kAllPlugins),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

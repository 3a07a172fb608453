// The version resource of every plug-in, read back from the loaded file the
// way Explorer's Properties read it: the plug-in's own version and the first
// line of its about text, its file name and the product.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "profile.h"

namespace {

using fake::TheHost;

// One plug-in's expected resource values: the version as two numbers for the fixed part and as
// text for the string table, plus the about text's first line as the description.
struct VersionCase {
  std::string name;
  WORD major, minor;
  std::string version;
  std::string description;
};

// Each plug-in's version and description, from the about text its profile
// holds: "DESCRIPTION\nVersion MAJOR.MINOR\n...".
std::vector<VersionCase> Versions() {
  std::vector<VersionCase> all;
  for (const fake::Profile* p : fake::AllProfiles()) {
    const std::string about = p->about;
    const size_t line_end = about.find('\n');
    // 9 is the length of "\nVersion ". For an about text "Foo loader\nVersion 2.13\nWritten…" this
    // gives the description "Foo loader", the version "2.13", major 2 and minor 13. Each profile's
    // about text must hold such a line with a dot in it.
    const size_t at = about.find("\nVersion ") + 9;
    const std::string version = about.substr(at, about.find('\n', at) - at);
    const size_t dot = version.find('.');
    all.push_back({p->name, static_cast<WORD>(std::stoi(version.substr(0, dot))),
                   static_cast<WORD>(std::stoi(version.substr(dot + 1))), version, about.substr(0, line_end)});
  }
  return all;
}

// Lets GoogleTest print a case by its plug-in name alone.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionResource : public ::testing::TestWithParam<VersionCase> {
 protected:
  void SetUp() override {
    TheHost().Reset();
    // The file that was loaded, found from one of its exports.
    HMODULE module = nullptr;
    // FROM_ADDRESS finds the module that holds PlgInit. UNCHANGED_REFCOUNT takes no extra
    // reference, so nothing is freed here; the handle stays good while plugin_, built before SetUp
    // runs, keeps the library loaded.
    ASSERT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCSTR>(plugin_.Symbol("PlgInit")), &module));
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u) << path << " has no version resource";
    // VerQueryValueA hands back pointers into this buffer, so it lives as long as the fixture.
    info_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info_.data()));
  }

  // What VerQueryValueA finds under `key`, and its size as it reports it.
  const void* Query(const std::string& key, UINT* size) const {
    void* value = nullptr;
    *size = 0;
    // On success the pointer points into info_; on failure the result is null and the size stays
    // 0.
    return VerQueryValueA(info_.data(), key.c_str(), &value, size) ? value : nullptr;
  }
  std::string Text(const char* key) const {
    UINT size;
    // The block key is the language 0409 (US English) and the code page 04E4 in hex, which is
    // 1252, the same pair the Translation entry is checked for.
    const void* value = Query(std::string("\\StringFileInfo\\040904E4\\") + key, &size);
    // "<missing>" keeps a failed lookup from building a string from null and shows up plainly in
    // the assertion.
    return value ? static_cast<const char*>(value) : "<missing>";
  }

  fake::Plugin plugin_{GetParam().name};
  std::vector<char> info_;
};

TEST_P(VersionResource, FixedPartHoldsTheVersionOfADll) {
  const VersionCase& c = GetParam();
  UINT size;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query("\\", &size));
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG puts its second argument in the high word, so version 2.13 is expected as 0x0002000D.
  // Zero low words mean no third or fourth version part.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(c.minor, c.major)));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(c.minor, c.major)));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_P(VersionResource, TextsNameThePluginAndTheProductInUsEnglish) {
  const VersionCase& c = GetParam();
  UINT size;
  const auto* translation = static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", &size));
  ASSERT_NE(translation, nullptr);
  // Translation holds (language, code page) pairs of two WORDs each, so 4 bytes means exactly one
  // pair.
  ASSERT_EQ(size, 4u);  // one language: US English, code page 1252
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  const std::string file = c.name + ".plg";
  EXPECT_EQ(Text("FileVersion"), c.version);
  EXPECT_EQ(Text("ProductVersion"), c.version);
  EXPECT_EQ(Text("FileDescription"), c.description);
  EXPECT_EQ(Text("OriginalFilename"), file);
  EXPECT_EQ(Text("InternalName"), file);
  EXPECT_EQ(Text("ProductName"), "Trill plug-ins");
  EXPECT_EQ(Text("LegalCopyright"), "Copyright (C) 2026 the Trill plug-in team");
}

TEST_P(VersionResource, AgreesWithTheAboutText) {
  const VersionCase& c = GetParam();
  plugin_.Init(0, "");
  TheHost().calls.clear();
  plugin_.GetAbout();
  const auto shown = TheHost().CallsOf({"ShowMsg"});
  ASSERT_EQ(shown.size(), 1u);
  const std::string& about = shown[0].args[0];
  // Compares the about text the running plug-in shows, up to its "\nWritten" part, with the text
  // built from the resource, so the two cannot drift apart.
  EXPECT_EQ(about.substr(0, about.find("\nWritten")), Text("FileDescription") + "\nVersion " + Text("FileVersion"));
  EXPECT_EQ(Text("FileVersion"), c.version);
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, VersionResource, ::testing::ValuesIn(Versions()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

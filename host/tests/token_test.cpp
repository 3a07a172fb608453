// The service's token file: made once, owner-only, and refused when
// anything about it could have been arranged by someone else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "temp_dir.h"
#include "token.h"

namespace {

// An empty result means success. A first load creates the file and writes the token; a second load
// reads the same token back.
TEST(ServiceToken, MadeOnceOwnerOnlyThenRead) {
  common::TempDir dir;
  const std::string path = dir.File("state/plghost/token");
  std::string first, second;
  // The "state/plghost" folders do not exist yet, so this call must create them.
  ASSERT_EQ(plghost::LoadToken(path, first), "");
  ASSERT_EQ(first.size(), plghost::kTokenLength);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(common::ReadFile(path), first + "\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits and keeps only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.File("state/plghost").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(plghost::LoadToken(path, second), "");
  EXPECT_EQ(second, first);
  std::string other;
  common::TempDir dir2;
  // A fresh path must yield a different token, so tokens are not fixed.
  ASSERT_EQ(plghost::LoadToken(dir2.File("token"), other), "");
  EXPECT_NE(other, first);
}

// Each case builds its own fault in a fresh folder. LoadToken must return the path followed by the
// case's message and leave the output string alone.
TEST(ServiceToken, Refusals) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& dir)> make;
    std::string error;  // after the path
  };
  // A well-formed body, used where the only fault is the file's mode or kind.
  const std::string good(43, 'A');
  const Case cases[] = {
      {"OthersCanRead",
       [&](const std::string& p, const std::string&) {
         common::WriteFile(p, good + "\n");
         // Mode 0644 lets others read the file, and that alone is enough to refuse it.
         chmod(p.c_str(), 0644);
       },
       " can be read or written by other users (chmod 600 it, or remove it)"},
      {"SymbolicLink",
       [&](const std::string& p, const std::string& d) {
         common::WriteFile(d + "elsewhere", good);
         chmod((d + "elsewhere").c_str(), 0600);
         // The target is owner-only and holds a valid body, so only the link itself can cause the
         // refusal.
         symlink((d + "elsewhere").c_str(), p.c_str());
       },
       " is a symbolic link"},
      {"Folder", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700); }, " is not a regular file"},
      {"NotAToken",
       [](const std::string& p, const std::string&) {
         common::WriteFile(p, "short\n");
         chmod(p.c_str(), 0600);
       },
       " does not hold a token (remove it, and a new one is made)"},
      {"WrongAlphabet",
       [](const std::string& p, const std::string&) {
         // "+" lies outside the URL-safe alphabet, which uses "-" and "_".
         common::WriteFile(p, std::string(42, 'A') + "+");
         chmod(p.c_str(), 0600);
       },
       " does not hold a token (remove it, and a new one is made)"},
      {"Huge",
       [](const std::string& p, const std::string&) {
         common::WriteFile(p, std::string(1000, 'A'));
         chmod(p.c_str(), 0600);
       },
       " is larger than it can be"},
  };
  for (const Case& c : cases) {
    common::TempDir dir;
    const std::string path = dir.File("token");
    c.make(path, dir.path());
    // A sentinel value that reveals any write to the output on failure.
    std::string token = "unchanged";
    EXPECT_EQ(plghost::LoadToken(path, token), path + c.error) << c.name;
    EXPECT_EQ(token, "unchanged") << c.name;
  }
}

// No padding is written. For example "\xfb\xff" splits into the six-bit groups 62, 63 and 60,
// which give "-", "_" and "8".
TEST(ServiceToken, Base64Url) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(plghost::Base64Url(bytes), text) << bytes;
}

}  // namespace

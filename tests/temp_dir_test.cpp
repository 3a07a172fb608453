// The temporary folder every test program uses: made fresh, and gone with
// all below it, while what a link in it points to stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "temp_dir.h"

namespace {

// lstat does not follow links, so a link counts as present even when its target is gone, and a
// removed link reads as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The unnamed stream is closed at the end of the statement, so the one-byte file is complete
// before the next call.
void Write(const std::string& path) { std::ofstream(path) << "x"; }

TEST(TempDir, FreshFolderWithAndWithoutItsSeparator) {
  common::TempDir a, b;
  EXPECT_NE(a.path(), b.path());
  EXPECT_TRUE(a.path().starts_with("/tmp/plgtest.")) << a.path();
  // path() is folder() plus one trailing slash, and File appends the name after a single slash.
  EXPECT_EQ(a.path(), a.folder() + "/");
  EXPECT_EQ(a.File("x.txt"), a.folder() + "/x.txt");
  struct stat st;
  ASSERT_EQ(stat(a.folder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(TempDir, InTheFolderItIsGiven) {
  common::TempDir base;
  const common::TempDir inside(base.folder().c_str());
  EXPECT_TRUE(inside.path().starts_with(base.path() + "plgtest.")) << inside.path();
}

TEST(TempDir, RemovesAllBelowItButNothingALinkPointsTo) {
  common::TempDir outside;
  const std::string kept = outside.File("kept.txt");
  Write(kept);
  // The read-only mode 0400 is checked again at the end, where it would differ had the removal
  // changed modes through file-link.
  ASSERT_EQ(chmod(kept.c_str(), 0400), 0);
  ASSERT_EQ(mkdir(outside.File("kept").c_str(), 0700), 0);
  Write(outside.File("kept/inner.txt"));

  std::string folder;
  {
    common::TempDir dir;
    folder = dir.folder();
    Write(dir.File("plain.txt"));
    Write(dir.File("read-only.txt"));
    ASSERT_EQ(chmod(dir.File("read-only.txt").c_str(), 0400), 0);
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("sub/deeper").c_str(), 0700), 0);
    Write(dir.File("sub/deeper/file.txt"));
    ASSERT_EQ(chmod(dir.File("sub").c_str(), 0500), 0);  // its entries cannot be removed as it is
    // Both links point outside dir, so removing dir must delete the links themselves and leave
    // their targets alone.
    ASSERT_EQ(symlink(kept.c_str(), dir.File("file-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("kept").c_str(), dir.File("folder-link").c_str()), 0);
  }
  // The closing brace ran the destructor, which must have removed the read-only file and the 0500
  // sub tree as well.
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(Exists(outside.File("kept/inner.txt")));
  struct stat st;
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
}

}  // namespace

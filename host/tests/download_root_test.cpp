// The service's download root: folders made and opened below it one name
// at a time, and removals that stay inside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "download_root.h"
#include "temp_dir.h"

namespace {

using common::ReadFile;
using common::TempDir;
using common::WriteFile;

class DownloadRootTest : public ::testing::Test {
 protected:
  // Sets up a root folder and a folder outside it, holding "keep" in a secret file and reached
  // from root through the symlink root/link. An empty string from Open means the root opened.
  void SetUp() override {
    mkdir(dir_.File("root").c_str(), 0700);
    mkdir(dir_.File("outside").c_str(), 0700);
    WriteFile(dir_.File("outside/secret"), "keep");
    ASSERT_EQ(symlink(dir_.File("outside").c_str(), dir_.File("root/link").c_str()), 0);
    ASSERT_EQ(root_.Open(dir_.File("root")), "");
  }
  TempDir dir_;
  plghost::DownloadRoot root_;
};

TEST_F(DownloadRootTest, Folders) {
  struct Case {
    const char* folder;
    bool make;
    std::string error;  // "" opened
  };
  // Cases run in order: the second "films/new" opens what the first made, without making it. The
  // empty folder opens the root itself. A symlink is refused even with make. Paths with ".." or
  // absolute paths are rejected by their text.
  const Case cases[] = {
      {"", false, ""},
      {"films/new", true, ""},
      {"films/new", false, ""},
      {"missing", false, "cannot open missing: No such file or directory"},
      {"link", false, "link is not a folder (a symbolic link or a file)"},
      {"link/deeper", true, "link is not a folder (a symbolic link or a file)"},
      {"films/../..", true, "a folder below the download root, without \"..\", \".\" or \"//\""},
      {"/etc", true, "a folder below the download root, not an absolute path"},
  };
  for (const Case& c : cases) {
    std::string error;
    const int fd = root_.OpenFolder(c.folder, c.make, error);
    // A descriptor is returned exactly when the error is empty.
    EXPECT_EQ(fd >= 0, c.error.empty()) << c.folder;
    EXPECT_EQ(error, c.error) << c.folder;
    if (fd >= 0) close(fd);
  }
  struct stat info {};
  ASSERT_EQ(stat(dir_.File("root/films/new").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Nothing may have been made through the link, outside the root.
  EXPECT_EQ(stat(dir_.File("outside/deeper").c_str(), &info), -1);
}

TEST_F(DownloadRootTest, RemovesOnlyItsOwnFilesBelowTheRoot) {
  mkdir(dir_.File("root/a").c_str(), 0700);
  for (const char* name : {"root/a/f.bin", "root/a/f.bin.part", "root/a/f.bin.part.meta", "root/a/g.bin"})
    WriteFile(dir_.File(name), "x");
  // Removing a file also removes its ".part" and ".part.meta" files and leaves its siblings.
  EXPECT_EQ(root_.RemoveFile("a/f.bin"), "");
  EXPECT_EQ(ReadFile(dir_.File("root/a/f.bin")), "<missing>");
  EXPECT_EQ(ReadFile(dir_.File("root/a/f.bin.part")), "<missing>");
  EXPECT_EQ(ReadFile(dir_.File("root/a/f.bin.part.meta")), "<missing>");
  EXPECT_EQ(ReadFile(dir_.File("root/a/g.bin")), "x");
  EXPECT_EQ(root_.RemoveFile("a/f.bin"), "");  // nothing left: nothing to say
  // A symlinked folder on the path is refused, and the file it leads to survives.
  EXPECT_EQ(root_.RemoveFile("link/secret"), "link is not a folder (a symbolic link or a file)");
  EXPECT_EQ(ReadFile(dir_.File("outside/secret")), "keep");
  ASSERT_EQ(symlink(dir_.File("outside/secret").c_str(), dir_.File("root/a/h.bin").c_str()), 0);
  // A symlink in the file's own place is left alone, as is its target.
  EXPECT_EQ(root_.RemoveFile("a/h.bin"), "h.bin is not a regular file; left alone");
  EXPECT_EQ(ReadFile(dir_.File("outside/secret")), "keep");
  EXPECT_EQ(root_.RemoveFile("../outside/secret"), "a folder below the download root, without \"..\", \".\" or \"//\"");
  // "a/.." names a folder, not a file, so there is nothing to remove.
  EXPECT_EQ(root_.RemoveFile("a/.."), "no file to remove");
}

}  // namespace

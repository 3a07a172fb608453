// A fresh folder for one test, removed with everything in it when the test
// is done, and reading and writing whole files. Needs nothing but the system, so that every test program can use
// it: the fake host's suites, the Windows test host and the end-to-end tests.
#pragma once

#include <string>

namespace common {

class TempDir {
 public:
  // Made in the system's temporary folder, or in `base` when given.
  explicit TempDir(const char* base = nullptr);
  // Removes the folder and all below it, read-only entries included; a
  // symbolic link is removed, never followed.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder with its trailing separator, as a plug-in is handed its own.
  const std::string& path() const { return path_; }
  // The folder without it, as a command line or a message names it.
  std::string folder() const { return path_.substr(0, path_.size() - 1); }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A whole file's bytes, "<missing>" when it cannot be opened.
std::string ReadFile(const std::string& path);
// Replaces the file's bytes; throws when it cannot be written.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace common

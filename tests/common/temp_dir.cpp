/*
 * Makes a fresh, uniquely named folder for each TempDir and deletes it with everything below it
 * when the object is destroyed, with one Windows and one POSIX version of each step; it also reads
 * and writes whole files. `path_` always ends in a separator, and RemoveTree relies on that when
 * it appends entry names and recurses. Both versions of RemoveTree descend only into real folders,
 * so a link to a folder is removed as a link and its target is left alone.
 */
#include "temp_dir.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <stdexcept>

namespace common {

namespace {

#if defined(_WIN32)

// Empties `folder` (with its trailing separator) and removes it; a link to a
// folder elsewhere is removed as a link.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      // Clearing the attributes first lets read-only files be deleted.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      const DWORD kind = found.dwFileAttributes;
      // A reparse point such as a junction or a folder link is not entered; DeleteFileA fails on a
      // folder link, so RemoveDirectoryA then removes the link itself.
      if ((kind & FILE_ATTRIBUTE_DIRECTORY) && !(kind & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(path + "\\");
      else if (!DeleteFileA(path.c_str()))
        RemoveDirectoryA(path.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

#else

// Empties `folder` (with its trailing separator) and removes it; a symbolic
// link is removed as a link.
void RemoveTree(const std::string& folder) {
  // Setting 0700 first lets a folder that a test made read-only or unlistable be opened and
  // emptied.
  chmod(folder.c_str(), 0700);
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      struct stat st;
      // lstat does not follow links, so a symbolic link to a folder is not seen as a folder and is
      // unlinked.
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(path + "/");
      else
        unlink(path.c_str());
    }
    closedir(d);
  }
  // rmdir succeeds only once every entry is gone.
  rmdir(folder.c_str());
}

#endif

}  // namespace

#if defined(_WIN32)

TempDir::TempDir(const char* base_folder) {
  // The counter is shared by every TempDir in the process, and the process id keeps names apart
  // between test programs running at once; a name that already exists moves on to the next number,
  // and any other failure throws.
  static std::atomic<unsigned> counter{0};
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // When given, `base_folder` replaces the system path; snprintf cuts the text at MAX_PATH.
  if (base_folder) std::snprintf(base, sizeof base, "%s\\", base_folder);
  for (;;) {
    path_ = std::string(base) + "plgtest." + std::to_string(GetCurrentProcessId()) + "." +
            std::to_string(counter++);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectory failed");
  }
  path_ += "\\";
}

#else

TempDir::TempDir(const char* base) {
  // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
  std::string tmpl = std::string(base ? base : "/tmp") + "/plgtest.XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + tmpl);
  path_ = tmpl + "/";
}

#endif

TempDir::~TempDir() { RemoveTree(path_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields this text, so a test sees it as a content mismatch in a single
  // comparison.
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream's state after the write covers both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace common

/*
 * Holds one handle on the service's download root and reaches every folder below it from that
 * handle, one name at a time, with openat and O_NOFOLLOW, making each name with mkdirat when
 * asked. RemoveFile splits its path, opens the parent through OpenFolder and removes the
 * download's file with its .part and .part.meta, each only if it is a regular file.
 */
#include "download_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve_api.h"

namespace plghost {

DownloadRoot::~DownloadRoot() {
  if (fd_ >= 0) close(fd_);
}

std::string DownloadRoot::Open(const std::string& path) {
  // The root itself may be a link, so there is no O_NOFOLLOW here; O_CLOEXEC keeps the handle out
  // of child processes.
  fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return "cannot open the download folder " + path + ": " + std::strerror(errno);
  path_ = path;
  return {};
}

int DownloadRoot::OpenFolder(const std::string& relative, bool make, std::string& error) const {
  if (const std::string why = CheckFolderName(relative); !why.empty()) {
    error = why;
    return -1;
  }
  // A duplicate of the root handle, so each step and the caller can close their handle without
  // closing fd_; for "" this duplicate is what is returned.
  int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  std::string_view rest = relative;
  while (fd >= 0 && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    // EEXIST is let pass: the openat below still refuses an existing entry that is a link or a
    // file.
    if (make && mkdirat(fd, name.c_str(), 0750) != 0 && errno != EEXIST) {
      error = "cannot make " + name + ": " + std::strerror(errno);
      close(fd);
      return -1;
    }
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close can change it; O_NOFOLLOW on a link gives ELOOP, and a file
    // gives ENOTDIR.
    const int code = errno;
    close(fd);
    if (next < 0) {
      error = code == ELOOP || code == ENOTDIR ? name + " is not a folder (a symbolic link or a file)"
                                               : "cannot open " + name + ": " + std::strerror(code);
      return -1;
    }
    fd = next;
  }
  // fd is below 0 here only when the duplicate failed, and errno still comes from fcntl.
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

std::string DownloadRoot::RemoveFile(const std::string& relative) const {
  const size_t slash = relative.rfind('/');
  // "a/b/f" gives folder "a/b" and name "f"; "f" alone gives folder "", the root.
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return "no file to remove";
  std::string error;
  const int fd = OpenFolder(folder, false, error);
  if (fd < 0) return error;
  for (const std::string& each : {name, name + ".part", name + ".part.meta"}) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW looks at a link itself; a missing name is skipped, not an error.
    if (fstatat(fd, each.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) {
      error = each + " is not a regular file; left alone";
      continue;
    }
    // ENOENT means the file went since fstatat and is no error; a later error replaces an earlier
    // one in the returned text.
    if (unlinkat(fd, each.c_str(), 0) != 0 && errno != ENOENT) error = "cannot remove " + each + ": " + std::strerror(errno);
  }
  close(fd);
  return error;
}

}  // namespace plghost

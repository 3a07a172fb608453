#include "disk.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace plghost {

namespace {

constexpr const char* kPartSuffix = ".part";
constexpr const char* kSidecarSuffix = ".part.meta";
constexpr size_t kSidecarMax = 4096;

struct PathParts {
  std::string folder;
  std::string name;
};

PathParts Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Reason() { return std::strerror(errno); }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Only a regular file or a symbolic link (the link itself) is ever replaced
// at a target: a device, FIFO, socket or folder there is someone's.
bool Replaceable(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

}  // namespace

std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

std::string CheckFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return "the folder " + folder + " does not exist";
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  // Permissions say too little (root passes them, a read-only mount does
  // not): a file made and removed again tells.
  std::string probe = folder + "/.plghost-XXXXXX";
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return "cannot write in " + folder + ": " + Reason();
  close(fd);
  unlink(probe.c_str());
  return {};
}

std::string CheckTarget(const std::string& path) {
  if (path.empty() || path.back() == '/') return "it is a folder";
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (!Replaceable(info.st_mode)) return "it is " + KindOf(info.st_mode);
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "it is a folder";
  }
  return CheckFolder(Split(path).folder);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

PartFile::~PartFile() {
  if (fd_ >= 0) {
    // A partial file without a byte is worth nothing to a later run.
    if (size_ == 0) {
      unlinkat(folder_, (name_ + kPartSuffix).c_str(), 0);
      ForgetSidecar();
    }
    close(fd_);
  }
  if (folder_ >= 0) close(folder_);
}

std::string PartFile::Open(const std::string& path, bool replace, bool& kept) {
  const std::string folder = Split(path).folder;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "cannot open the folder " + folder + ": " + Reason();
  return OpenIn(fd, path, replace, kept);
}

std::string PartFile::OpenIn(int folder, const std::string& path, bool replace, bool& kept) {
  kept = false;
  path_ = path;
  name_ = Split(path).name;
  part_path_ = path + kPartSuffix;
  folder_ = folder;
  // The partial file may be renamed away by a plghost finishing the same
  // download between our looking and our locking: then look again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat info {};
    const bool there = fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && !Replaceable(info.st_mode)) return "cannot save to " + path + ": it is " + KindOf(info.st_mode);
    if (there && !replace) {
      kept = true;
      return {};
    }
    const std::string error = OpenPart();
    if (!error.empty()) return error;
    if (fd_ < 0) continue;
    // Another plghost may have finished the file while we waited for it.
    kept = !replace && fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return {};
  }
  return "cannot lock " + part_path_ + ": it keeps being replaced";
}

std::string PartFile::OpenPart() {
  const std::string part = name_ + kPartSuffix;
  int fd = openat(folder_, part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST)
    fd = openat(folder_, part.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return part_path_ + " is a symbolic link; plghost does not follow it";
    return "cannot open " + part_path_ + ": " + Reason();
  }
  struct stat info {};
  std::string error;
  if (fstat(fd, &info) != 0) error = "cannot open " + part_path_ + ": " + Reason();
  else if (!S_ISREG(info.st_mode)) error = part_path_ + " is not a regular file";
  else if (info.st_uid != geteuid()) error = part_path_ + " belongs to another user; not written";
  else if (info.st_nlink != 1) error = part_path_ + " has other names (hard links); not written";
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    error = errno == EWOULDBLOCK ? part_path_ + " is being written by another plghost; try again when that download has ended"
                                 : "cannot lock " + part_path_ + ": " + Reason();
  if (!error.empty()) {
    close(fd);
    return error;
  }
  // Locked: the name must still lead to this file, and the size is final.
  struct stat named {};
  if (fstatat(folder_, part.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino ||
      named.st_dev != info.st_dev || fstat(fd, &info) != 0) {
    close(fd);
    return {};  // look again
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  if (lseek(fd_, 0, SEEK_END) < 0) return "cannot open " + part_path_ + ": " + Reason();
  return {};
}

ResumePoint PartFile::Resume() const {
  ResumePoint from;
  from.offset = size_;
  if (size_ == 0) return from;
  const int fd = openat(folder_, (name_ + kSidecarSuffix).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return from;
  struct stat info {};
  std::string text(kSidecarMax, '\0');
  ssize_t got = -1;
  // Only a sidecar of ours is believed: another user's could name any validator.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
    got = read(fd, text.data(), text.size());
  close(fd);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  // "validator: V" and "size: N" lines; anything else is passed over.
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const std::string_view line =
        std::string_view(text).substr(start, (lf == std::string::npos ? text.size() : lf) - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    if (line.starts_with("validator: ")) {
      from.validator = CleanValidator(line.substr(11));
    } else if (line.starts_with("size: ")) {
      uint64_t total = 0;
      const std::string_view digits = line.substr(6);
      if (std::from_chars(digits.data(), digits.data() + digits.size(), total).ec == std::errc() &&
          total <= static_cast<uint64_t>(INT64_MAX))
        from.total = static_cast<int64_t>(total);
    }
  }
  return from;
}

void PartFile::ForgetSidecar() { unlinkat(folder_, (name_ + kSidecarSuffix).c_str(), 0); }

bool PartFile::Restart() {
  ForgetSidecar();
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
  size_ = 0;
  return true;
}

bool PartFile::Begin(const BodyStart& start) {
  if (start.offset == size_ && start.offset > 0) return true;  // resumed where the file leaves off
  if (start.offset != 0 || !Restart()) return false;
  // A new body: remember what the server called it, for resuming it. We
  // hold the lock, so no other plghost writes the sidecar meanwhile.
  const std::string sidecar = name_ + kSidecarSuffix;
  const int fd = openat(folder_, sidecar.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = "validator: " + start.validator + "\nsize: " +
                           (start.total >= 0 ? std::to_string(start.total) : std::string("unknown")) + "\n";
  const bool written = WriteAll(fd, text.data(), text.size());
  return close(fd) == 0 && written;
}

bool PartFile::Write(const char* data, size_t size) {
  if (!WriteAll(fd_, data, size)) return false;
  size_ += size;
  return true;
}

std::string PartFile::Finish(bool replace) {
  const std::string part = name_ + kPartSuffix;
  // The bytes reach the disk before the name does: after a crash a file
  // under its final name is whole.
  if (fdatasync(fd_) != 0) return "cannot write " + part_path_ + ": " + Reason();
  struct stat info {};
  if (replace && fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !Replaceable(info.st_mode))
    return path_ + " is " + KindOf(info.st_mode) + " now; not replaced, the bytes stay in " + part_path_;
  int renamed = replace ? renameat(folder_, part.c_str(), folder_, name_.c_str())
                        : renameat2(folder_, part.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A filesystem without that rename: a second name, made only where none
    // is, then the first one dropped.
    renamed = linkat(folder_, part.c_str(), folder_, name_.c_str(), 0);
    if (renamed == 0) unlinkat(folder_, part.c_str(), 0);
  }
  if (renamed != 0) {
    if (errno == EEXIST) return path_ + " appeared during the download and is kept; the bytes stay in " + part_path_;
    return "cannot rename " + part_path_ + " to " + path_ + ": " + Reason();
  }
  fsync(folder_);  // the new name itself
  ForgetSidecar();
  close(fd_);
  fd_ = -1;
  return {};
}

Archive::~Archive() {
  if (fd_ >= 0) close(fd_);
}

std::string Archive::Open(const std::string& path) {
  path_ = path;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return "cannot open the archive " + path + ": " + Reason();
  if (!S_ISREG(info.st_mode)) return "the archive " + path + " is not a regular file";
  std::string text;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  if (n < 0) return "cannot read the archive " + path + ": " + Reason();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) links_.insert(line);
    start = end + 1;
  }
  return {};
}

std::string Archive::Add(const std::string& link) {
  if (fd_ < 0 || link.find_first_of("\r\n") != std::string::npos || !links_.insert(link).second) return {};
  std::string line = link + "\n";
  // A last line without its LF (a file written by hand) would take this link
  // onto it: the LF first, in the same write. Read at the end as it is now,
  // since other runs may append meanwhile.
  struct stat info {};
  char last = '\n';
  if (fstat(fd_, &info) == 0 && info.st_size > 0 && pread(fd_, &last, 1, info.st_size - 1) == 1 && last != '\n')
    line.insert(0, 1, '\n');
  if (!WriteAll(fd_, line.data(), line.size())) return "cannot add to the archive " + path_ + ": " + Reason();
  return {};
}

std::string SaveDump(const std::string& path, const std::string& text) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return path + " is a symbolic link; not followed";
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
  }
  const PathParts parts = Split(path);
  std::string temporary = parts.folder + "/." + parts.name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return "cannot write " + path + ": " + Reason();
  bool written = WriteAll(fd, text.data(), text.size());
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string error = "cannot write " + path + ": " + Reason();
    unlink(temporary.c_str());
    return error;
  }
  return {};
}

}  // namespace plghost

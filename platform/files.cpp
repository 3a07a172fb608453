#include "files.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

namespace {

void ParseLines(std::string_view bytes, TextFile& out) {
  out.lines.clear();
  out.tail.clear();
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    out.tail.assign(bytes.substr(nul));
    bytes = bytes.substr(0, nul);
  }
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    out.lines.emplace_back(bytes.substr(start, i - start));
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) out.lines.emplace_back(bytes.substr(start));
}

std::string Compose(const TextFile& file) {
  size_t size = file.tail.size();
  for (const auto& line : file.lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& line : file.lines) {
    out += line;
    out += "\r\n";
  }
  out += file.tail;
  return out;
}

}  // namespace

#if defined(_WIN32)

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

ReadStatus ReadTextFile(const std::string& path, TextFile& out) {
  out = {};
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ReadStatus::Missing
                                                                        : ReadStatus::Unreadable;
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return ReadStatus::Unreadable;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ReadStatus::Unreadable;
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  if (!ok) return ReadStatus::Unreadable;
  ParseLines(bytes, out);
  return ReadStatus::Ok;
}

bool WriteTextFile(const std::string& path, const TextFile& file) {
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A file another program holds open without sharing writes is locked.
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
  }
  const std::string tmp = path + ".tmp";
  HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::string bytes = Compose(file);
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote > 0;
    done += wrote;
  }
  ok = ok && FlushFileBuffers(h) != 0;
  CloseHandle(h);
  ok = ok && MoveFileExA(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileA(tmp.c_str());
  return ok;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

#else

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

ReadStatus ReadTextFile(const std::string& path, TextFile& out) {
  out = {};
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
  if (!S_ISREG(st.st_mode)) return ReadStatus::Unreadable;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::Unreadable;
  std::string bytes;
  char buf[65536];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  close(fd);
  if (got < 0) return ReadStatus::Unreadable;
  ParseLines(bytes, out);
  return ReadStatus::Ok;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteTextFile(const std::string& path, const TextFile& file) {
  mode_t mode = S_IRUSR | S_IWUSR;  // a new account file is its owner's alone
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // The owner's write bit plays the part of the read-only attribute, also
    // for a user whom permissions would not stop.
    if (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0) return false;
    const int probe = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
    mode = st.st_mode & 07777;
  }
  // A fixed name: whatever a crash left there (a file or a stray link) is
  // cleared away, and the new one is ours alone until it is renamed.
  const std::string tmp = path + ".tmp";
  unlink(tmp.c_str());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  fchmod(fd, mode);  // past the umask; a filesystem without modes is no reason to fail
  // The bytes are on disk before the rename makes them the file. The folder
  // is not synced: after a power cut the rename may be undone, which leaves
  // the old contents, whole.
  bool ok = WriteAll(fd, Compose(file)) && fdatasync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace platform

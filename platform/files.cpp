#include "files.h"

#include <algorithm>
#include <cstring>

#include "random.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The folder part of a path, its separator included; empty for a bare name.
std::string FolderOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// The lock file and the temporaries share the file's name but for its last
// four bytes ("DravikL.txt": "DravikL.lck", "DravikL~k3z"), so that neither
// has a longer path than the file itself: the ANSI file functions of Windows
// stop at 259 characters, and a folder that holds the file must hold them.
constexpr size_t kOwnBytes = 4;
constexpr char kTemporaryMark = '~';
constexpr char kNameDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string StemOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  const size_t name = path.size() - folder.size();
  return name > kOwnBytes ? path.substr(0, path.size() - kOwnBytes) : path;
}

std::string LockFileOf(const std::string& path) { return StemOf(path) + ".lck"; }

std::string NewTemporaryPath(const std::string& path) {
  uint64_t bits = RandomBits();
  std::string tmp = StemOf(path) + kTemporaryMark;
  for (size_t i = 1; i < kOwnBytes; ++i, bits /= 36) tmp += kNameDigits[bits % 36];
  return tmp;
}

bool IsTemporaryName(const std::string& stem_name, const std::string& name) {
  if (name.size() != stem_name.size() + kOwnBytes || !name.starts_with(stem_name)) return false;
  if (name[stem_name.size()] != kTemporaryMark) return false;
  for (size_t i = stem_name.size() + 1; i < name.size(); ++i)
    if (!std::strchr(kNameDigits, name[i]) || name[i] == '\0') return false;
  return true;
}

WriteResult Result(WriteStatus status, std::string reason = {}) { return {status, std::move(reason)}; }

// One try at a file's lock, without waiting: ours, another writer's, or a
// failure with its reason.
enum class LockTry { Held, Busy, Failed };

// Enough tries that only a folder gone wrong runs out of them.
constexpr int kNameTries = 64;

}  // namespace

// ---- Per system: the few primitives an update is made of ----
//
// FollowLinks(path, exists): the file that path finally names, and whether
//   there is anything there.
// OpenLock, TryLock(lock, reason), ReleaseLock: the kernel lock on the lock
//   file; Pause(ms), NowMs(): the wait between tries.
// CheckWritable(path, mode): ReadOnly when the existing file must not be
//   written; else the mode that its replacement keeps.
// ClearStaleTemporaries(path): removes what dead writers left.
// ReplaceWith(path, bytes, mode): the temporary, written, synced and renamed.

#if defined(_WIN32)

namespace {

std::string SystemReason(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

using FileMode = DWORD;  // unused: a replacement is a plain new file

std::string FollowLinks(const std::string& path, bool* exists = nullptr) {
  if (exists) *exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return path;
}

void Pause(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Milliseconds from an arbitrary start; differences survive the wrap.
uint32_t NowMs() { return GetTickCount(); }

using LockHandle = HANDLE;
const LockHandle kNoLock = INVALID_HANDLE_VALUE;

// Opens the lock file, or says why not. No lock is needed when the lock
// file cannot be made because the folder cannot be written: then nobody can
// replace the file either (Unchanged with no lock).
WriteResult OpenLock(const std::string& lock_path, LockHandle& lock) {
  lock = CreateFileA(lock_path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock != kNoLock) return Result(WriteStatus::Unchanged);
  const DWORD code = GetLastError();
  const DWORD attrs = GetFileAttributesA(lock_path.c_str());
  const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  if (code == ERROR_ACCESS_DENIED && !folder) return Result(WriteStatus::Unchanged);
  return Result(WriteStatus::Failed, lock_path + ": " + SystemReason(code));
}

LockTry TryLock(LockHandle lock, std::string& reason) {
  OVERLAPPED at{};
  if (LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return LockTry::Held;
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return LockTry::Busy;
  reason = SystemReason(code);
  return LockTry::Failed;
}

void ReleaseLock(LockHandle lock) {
  if (lock == kNoLock) return;
  OVERLAPPED at{};
  UnlockFileEx(lock, 0, 1, 0, &at);
  CloseHandle(lock);
}

WriteResult CheckWritable(const std::string& path, FileMode&) {
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Result(WriteStatus::Unchanged);
  if (attrs & FILE_ATTRIBUTE_READONLY) return Result(WriteStatus::ReadOnly);
  // Another program may hold the file open without sharing writes.
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED ? Result(WriteStatus::ReadOnly)
                                       : Result(WriteStatus::Failed, SystemReason(code));
  }
  CloseHandle(probe);
  return Result(WriteStatus::Unchanged);
}

void ClearStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string stem_name = StemOf(path).substr(folder.size());
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((StemOf(path) + kTemporaryMark + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTemporaryName(stem_name, found.cFileName)) continue;
    // A read-only leftover would refuse to go, and lend its attribute to
    // whatever is renamed from it.
    const std::string stale = folder + found.cFileName;
    SetFileAttributesA(stale.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(stale.c_str());
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

WriteResult ReplaceWith(const std::string& path, const std::string& bytes, FileMode) {
  std::string tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < kNameTries && h == INVALID_HANDLE_VALUE; ++i) {
    tmp = NewTemporaryPath(path);
    h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
                       (code == ERROR_ACCESS_DENIED &&
                        GetFileAttributesA(tmp.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (taken) continue;
    if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) return Result(WriteStatus::ReadOnly);
    return Result(WriteStatus::Failed, SystemReason(code));
  }
  if (h == INVALID_HANDLE_VALUE) return Result(WriteStatus::Failed, SystemReason(ERROR_FILE_EXISTS));
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote > 0;
    done += wrote;
  }
  ok = ok && FlushFileBuffers(h) != 0;
  DWORD code = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (ok) return Result(WriteStatus::Written);
  DeleteFileA(tmp.c_str());
  return Result(WriteStatus::Failed, SystemReason(code));
}

}  // namespace

ReadStatus ReadTextFile(const std::string& path, TextFile& out) {
  out = {};
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ReadStatus::Missing
                                                                        : ReadStatus::Unreadable;
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return ReadStatus::Unreadable;
  // Shared for deletion too: a reader must not stop a writer's rename.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

#else

namespace {

std::string SystemReason(int code) { return std::strerror(code); }

using FileMode = mode_t;

// A link's target is where the file really is: the link itself is the
// user's arrangement and stays.
std::string FollowLinks(std::string path, bool* exists = nullptr) {
  struct stat st;
  bool found = false;
  for (int hops = 0; hops < 40; ++hops) {
    found = lstat(path.c_str(), &st) == 0;
    if (!found || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) break;
    const std::string next(target, static_cast<size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + next;
  }
  if (exists) *exists = found;
  return path;
}

void Pause(int ms) {
  timespec span{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec / 1000000));
}

bool IsReadOnlyError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

using LockHandle = int;
constexpr LockHandle kNoLock = -1;

// Opens the lock file, or says why not. No lock is needed when the lock
// file cannot be made because the folder cannot be written: then nobody can
// replace the file either (Unchanged with no lock).
WriteResult OpenLock(const std::string& lock_path, LockHandle& lock) {
  lock = open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock != kNoLock || IsReadOnlyError(errno)) return Result(WriteStatus::Unchanged);
  return Result(WriteStatus::Failed, lock_path + ": " + SystemReason(errno));
}

LockTry TryLock(LockHandle lock, std::string& reason) {
  int code = 0;
  do {
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) return LockTry::Held;
    code = errno;
  } while (code == EINTR);
  if (code == EWOULDBLOCK) return LockTry::Busy;
  reason = SystemReason(code);
  return LockTry::Failed;
}

void ReleaseLock(LockHandle lock) {
  if (lock != kNoLock) close(lock);  // closing lets the lock go
}

WriteResult CheckWritable(const std::string& path, FileMode& mode) {
  mode = S_IRUSR | S_IWUSR;  // a new account file is its owner's alone
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Result(WriteStatus::Unchanged);
  // The owner's write bit plays the part of the read-only attribute, also
  // for a user whom permissions would not stop.
  if (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0) return Result(WriteStatus::ReadOnly);
  mode = st.st_mode & 07777;
  return Result(WriteStatus::Unchanged);
}

void ClearStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string stem_name = StemOf(path).substr(folder.size());
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing))
    if (IsTemporaryName(stem_name, entry->d_name)) unlink((folder + entry->d_name).c_str());
  closedir(listing);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

WriteResult ReplaceWith(const std::string& path, const std::string& bytes, FileMode mode) {
  std::string tmp;
  int fd = -1;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    tmp = NewTemporaryPath(path);
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != EEXIST)
      return IsReadOnlyError(errno) ? Result(WriteStatus::ReadOnly)
                                    : Result(WriteStatus::Failed, SystemReason(errno));
  }
  if (fd < 0) return Result(WriteStatus::Failed, SystemReason(EEXIST));
  // The bytes are on disk before the rename makes them the file. The folder
  // is not synced: after a power cut the rename may be undone, which leaves
  // the old contents, whole.
  bool ok = WriteAll(fd, bytes) && fdatasync(fd) == 0;
  int code = ok ? 0 : errno;
  if (ok) fchmod(fd, mode);  // past the umask; a filesystem without modes is no reason to fail
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (ok) return Result(WriteStatus::Written);
  unlink(tmp.c_str());
  return Result(WriteStatus::Failed, SystemReason(code));
}

}  // namespace

ReadStatus ReadTextFile(const std::string& path, TextFile& out) {
  out = {};
  // Not blocking: a pipe of that name must not hold us up before it is
  // turned away.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadStatus::Unreadable;
  }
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

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

#endif

std::string LockPathOf(const std::string& path) { return LockFileOf(FollowLinks(path)); }

bool IsTemporaryOf(const std::string& path, const std::string& name) {
  const std::string file = FollowLinks(path);
  return IsTemporaryName(StemOf(file).substr(FolderOf(file).size()), name);
}

namespace {

// Takes the lock, waiting up to kLockWaitSeconds for another writer; says
// why not when it cannot. Unchanged: go ahead (with `lock` kNoLock when
// the folder cannot be written, so that no lock is needed).
WriteResult AcquireLock(const std::string& lock_path, LockHandle& lock) {
  const WriteResult opened = OpenLock(lock_path, lock);
  if (lock == kNoLock) return opened;  // a reason, or no lock needed
  const uint32_t start = NowMs();
  for (int wait = 1;; wait = std::min(wait * 2, 50)) {
    std::string reason;
    switch (TryLock(lock, reason)) {
      case LockTry::Held: return Result(WriteStatus::Unchanged);
      case LockTry::Failed: return Result(WriteStatus::Failed, lock_path + ": " + reason);
      case LockTry::Busy: break;
    }
    if (NowMs() - start >= kLockWaitSeconds * 1000u) return Result(WriteStatus::Locked);
    Pause(wait);
  }
}

// The update proper, once the lock is held (or not needed).
WriteResult UpdateLocked(const std::string& file, const Change& change) {
  TextFile text;
  const ReadStatus read = ReadTextFile(file, text);
  if (!change(read, text)) return Result(WriteStatus::Unchanged);
  FileMode mode{};
  if (WriteResult writable = CheckWritable(file, mode); writable.status != WriteStatus::Unchanged)
    return writable;
  ClearStaleTemporaries(file);
  return ReplaceWith(file, Compose(text), mode);
}

}  // namespace

WriteResult UpdateTextFile(const std::string& path, IfMissing if_missing, const Change& change) {
  bool exists = false;
  const std::string file = FollowLinks(path, &exists);
  if (if_missing == IfMissing::Skip && !exists) {
    TextFile none;
    change(ReadStatus::Missing, none);
    return Result(WriteStatus::Unchanged);
  }
  LockHandle lock = kNoLock;
  WriteResult result = AcquireLock(LockFileOf(file), lock);
  if (result.status == WriteStatus::Unchanged) result = UpdateLocked(file, change);
  ReleaseLock(lock);
  return result;
}

}  // namespace platform

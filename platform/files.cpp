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

constexpr char kNotRegular[] = "not a regular file";

// Enough tries that only a folder gone wrong runs out of them.
constexpr int kNameTries = 64;

}  // namespace

// ---- Per system: the few primitives an update is made of ----
//
// FollowLinks(path, exists): the file that path finally names, and whether
//   there is anything there.
// OpenLock(lock_path, mode, lock), TryLock(lock, reason), CloseLock(lock):
//   the kernel lock on the lock file; Pause(ms), NowMs(): the wait between
//   tries. LockModeOf(path): the mode of a lock file made for the file.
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

unsigned LockModeOf(const std::string&) { return 0; }  // no modes here

// Opens the lock file, made when it is not there, or says why not. A folder
// is never opened; what is not a file on disk (a device, a pipe) is let go.
WriteResult OpenLock(const std::string& lock_path, unsigned, LockHandle& lock) {
  lock = kNoLock;
  const DWORD before = GetFileAttributesA(lock_path.c_str());
  if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_DIRECTORY))
    return Result(WriteStatus::Unlockable, lock_path + ": " + kNotRegular);
  const HANDLE h = CreateFileA(lock_path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const bool none = GetFileAttributesA(lock_path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (none && (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT))
      return Result(WriteStatus::ReadOnly, lock_path + ": " + SystemReason(code));
    return Result(WriteStatus::Unlockable, lock_path + ": " + SystemReason(code));
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Result(WriteStatus::Unlockable, lock_path + ": " + kNotRegular);
  }
  lock = h;
  return Result(WriteStatus::Unchanged);
}

LockTry TryLock(LockHandle lock, std::string& reason) {
  OVERLAPPED at{};
  if (LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return LockTry::Held;
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return LockTry::Busy;
  reason = SystemReason(code);
  return LockTry::Failed;
}

void CloseLock(LockHandle lock) {
  OVERLAPPED at{};
  UnlockFileEx(lock, 0, 1, 0, &at);  // fails harmlessly when not held
  CloseHandle(lock);
}

LockHandle HandleOf(std::intptr_t held) { return reinterpret_cast<LockHandle>(held); }
std::intptr_t HeldOf(LockHandle lock) { return reinterpret_cast<std::intptr_t>(lock); }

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

// A lock file holds nothing: whoever may read the file may read its lock,
// and the owner may remove it.
unsigned LockModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return S_IRUSR | S_IWUSR;  // as the new file will be
  return (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) | S_IWUSR;
}

// Opens the lock file, made when it is not there, or says why not. Nothing
// but a regular file is opened: a pipe would wait for a writer, a device
// might act on the open. Never through a link, and never blocking, in case
// the file is swapped between the look and the open.
WriteResult OpenLock(const std::string& lock_path, unsigned mode, LockHandle& lock) {
  lock = kNoLock;
  const auto refuse = [&](const std::string& why) {
    return Result(WriteStatus::Unlockable, lock_path + ": " + why);
  };
  for (int i = 0; i < kNameTries; ++i) {
    struct stat st;
    if (lstat(lock_path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
      lock = open(lock_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      if (lock < 0 && errno == ENOENT) continue;  // removed meanwhile: make it
      if (lock < 0) return refuse(SystemReason(errno));
    } else if (errno != ENOENT) {
      return refuse(SystemReason(errno));
    } else {
      // Exclusive: neither a link nor another writer's new lock file is
      // ever taken for one we made.
      lock = open(lock_path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode & 0777));
      if (lock < 0 && errno == EEXIST) continue;
      if (lock < 0 && IsReadOnlyError(errno))
        return Result(WriteStatus::ReadOnly, lock_path + ": " + SystemReason(errno));
      if (lock < 0) return refuse(SystemReason(errno));
      // Past the umask; a filesystem without modes is no reason to fail.
      fchmod(lock, static_cast<mode_t>(mode & 0777));
    }
    if (fstat(lock, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(lock);
      lock = kNoLock;
      return refuse(kNotRegular);
    }
    return Result(WriteStatus::Unchanged);
  }
  return refuse(SystemReason(EEXIST));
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

void CloseLock(LockHandle lock) { close(lock); }  // closing lets the lock go

LockHandle HandleOf(std::intptr_t held) { return static_cast<LockHandle>(held); }
std::intptr_t HeldOf(LockHandle lock) { return lock; }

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

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  CloseLock(HandleOf(handle_));
  handle_ = kNone;
}

WriteResult FileLock::Acquire(const std::string& lock_path, int wait_ms, unsigned mode) {
  Release();
  LockHandle lock = kNoLock;
  if (WriteResult opened = OpenLock(lock_path, mode, lock); lock == kNoLock) return opened;
  const uint32_t start = NowMs();
  const uint32_t limit = wait_ms > 0 ? static_cast<uint32_t>(wait_ms) : 0;
  for (int pause = 1;; pause = std::min(pause * 2, 50)) {
    std::string reason;
    switch (TryLock(lock, reason)) {
      case LockTry::Held:
        handle_ = HeldOf(lock);
        return Result(WriteStatus::Unchanged);
      case LockTry::Failed:
        CloseLock(lock);
        return Result(WriteStatus::Unlockable, lock_path + ": " + reason);
      case LockTry::Busy:
        break;
    }
    const uint32_t waited = NowMs() - start;
    if (waited >= limit) {
      CloseLock(lock);
      return Result(WriteStatus::Locked);
    }
    Pause(static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(pause), limit - waited)));
  }
}

namespace {

// The update proper, once the lock is held.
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
  return UpdateTextFile(path, {}, if_missing, change);
}

WriteResult UpdateTextFile(const std::string& path, const std::string& lock_path, IfMissing if_missing,
                           const Change& change) {
  bool exists = false;
  const std::string file = FollowLinks(path, &exists);
  if (if_missing == IfMissing::Skip && !exists) {
    TextFile none;
    change(ReadStatus::Missing, none);
    return Result(WriteStatus::Unchanged);
  }
  FileLock lock;
  const WriteResult locked =
      lock.Acquire(lock_path.empty() ? LockFileOf(file) : lock_path, kLockWaitSeconds * 1000, LockModeOf(file));
  if (locked.status == WriteStatus::Unchanged) return UpdateLocked(file, change);
  if (locked.status != WriteStatus::ReadOnly) return locked;
  // The change still has its say on what the file holds (it may have no
  // entry to give), but a write it asks for cannot be made.
  TextFile text;
  const ReadStatus read = ReadTextFile(file, text);
  return change(read, text) ? locked : Result(WriteStatus::Unchanged);
}

}  // namespace platform

// File access for the account file and the page dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A text file as lines. A line ends at CR LF, LF or a lone CR; a break after
// the last line starts no further line. The text ends at the first NUL byte;
// `tail` keeps the bytes from that NUL on so that a rewrite loses nothing.
struct TextFile {
  std::vector<std::string> lines;
  std::string tail;
};

enum class ReadStatus { Ok, Missing, Unreadable };
ReadStatus ReadTextFile(const std::string& path, TextFile& out);

// How an update of a file ended.
enum class WriteStatus {
  Unchanged,  // nothing was to be written
  Written,
  ReadOnly,   // the file or its folder cannot be written
  Locked,     // another writer held the file's lock for all of kLockWaitSeconds
  Unlockable, // the lock cannot be had; `reason`: "<lock path>: <why>"
  Failed,     // any other failure; `reason` gives the system's words
};

struct WriteResult {
  WriteStatus status = WriteStatus::Unchanged;
  std::string reason;
};

// How long an update waits for another writer of the same file.
inline constexpr int kLockWaitSeconds = 5;

// An exclusive lock on a lock file of ours, held until Release or the object
// goes. The lock file holds nothing and is kept for the next holder. It is
// opened without waiting and never through a symbolic link, and only a
// regular file will do: a pipe, device, socket, folder or link of that name
// is turned away at once (Unlockable, "<lock path>: not a regular file"), as
// is an existing lock file that we may not open (the system's words). One
// made here gets `mode` whatever the umask (Windows has no modes); reading it
// is all a holder needs, so whoever may read it can wait their turn.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Unchanged: held. Locked: another holder kept it for all of `wait_ms`
  // (tried every few milliseconds). Unlockable: `reason` says why. ReadOnly:
  // there is no lock file and the folder lets none be made (`reason` gives
  // the system's words). A lock held already is let go first.
  WriteResult Acquire(const std::string& lock_path, int wait_ms, unsigned mode = 0600);
  void Release();
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE
  std::intptr_t handle_ = kNone;              // a descriptor, or a HANDLE on Windows
};

// Whether an update of a file that is not there goes ahead.
enum class IfMissing { Skip, Create };

// Lets `change` edit the lines and say whether to write them back.
using Change = std::function<bool(ReadStatus, TextFile&)>;

// One read-change-replace of a text file, serialised with every other update
// of the same file in any process by a FileLock beside it ("<stem>.lck", as
// long as the file's own name, kept; made with the file's read bits plus the
// owner's write bit, so that every user who may read the file can wait for
// the lock). The file is never written without the lock: when it cannot be
// had the result says why (Locked, Unlockable). A folder that lets no lock
// file be made lets no file be replaced either: then `change` still runs, on
// the file as read, and a write it asks for ends ReadOnly. Under the lock:
// reads the file, runs
// `change`, and when it asks, writes every line followed by CR LF, then the
// tail, to a temporary of its own beside the file ("<stem>~xyz", no longer
// than the file's name, created exclusively and owner-only), synced and
// renamed over the file, so that a crash leaves the old or the new file
// whole. Temporaries that dead writers left are cleared first. A symbolic
// link stays a link: its target is replaced. A new file is its owner's
// alone; an existing one keeps its mode. A missing file with IfMissing::Skip
// goes to `change` without any lock taken or file made. On any failure the
// file stays as it was and no temporary is left.
WriteResult UpdateTextFile(const std::string& path, IfMissing if_missing, const Change& change);
// The same with the lock at `lock_path` (when not ""): for a file of a
// program's own, whose lock needs no name shared with the plug-ins.
WriteResult UpdateTextFile(const std::string& path, const std::string& lock_path, IfMissing if_missing,
                           const Change& change);

// Removes the file; a missing or undeletable file is passed over.
void RemoveFile(const std::string& path);

// The lock file and the temporaries of `path`, for the tests and for other
// programs that share the account files.
std::string LockPathOf(const std::string& path);
bool IsTemporaryOf(const std::string& path, const std::string& name);

}  // namespace platform

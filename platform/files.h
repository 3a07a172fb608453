// File access for the account file and the page dumps.
#pragma once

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
  Failed,     // any other failure; `reason` gives the system's words
};

struct WriteResult {
  WriteStatus status = WriteStatus::Unchanged;
  std::string reason;
};

// How long an update waits for another writer of the same file.
inline constexpr int kLockWaitSeconds = 5;

// Whether an update of a file that is not there goes ahead.
enum class IfMissing { Skip, Create };

// Lets `change` edit the lines and say whether to write them back.
using Change = std::function<bool(ReadStatus, TextFile&)>;

// One read-change-replace of a text file, serialised with every other update
// of the same file in any process by a lock file beside it ("<stem>.lck", as
// long as the file's own name, kept). Under the lock: reads the file, runs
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

// Removes the file; a missing or undeletable file is passed over.
void RemoveFile(const std::string& path);

// The lock file and the temporaries of `path`, for the tests and for other
// programs that share the account files.
std::string LockPathOf(const std::string& path);
bool IsTemporaryOf(const std::string& path, const std::string& name);

}  // namespace platform

// The files plghost writes on a server's or a plug-in's word: a download's
// partial and final files and the plug-ins' page dumps. None of them is ever
// reached through a symbolic link, and none replaces a file the user has
// unless asked to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "download_transfer.h"

namespace plghost {

// What a node of this mode is, for messages: "a FIFO", "a folder", ...
std::string KindOf(mode_t mode);

// Checks a download's folder before anything is fetched: it exists and
// takes new files. Returns the reason it cannot be used, or "".
std::string CheckFolder(const std::string& folder);
// The same for a download's target: nothing there, a regular file or a
// symbolic link (which --force replaces itself); never a folder, device,
// FIFO or socket, which no download replaces.
std::string CheckTarget(const std::string& path);

// Whether anything (a file, a link, a folder) has the path's name.
bool Exists(const std::string& path);
// The size of the file at the path (through a link), if there is one.
std::optional<uint64_t> FileSize(const std::string& path);

// A download's bytes on their way to PATH: PATH.part holds them, locked
// while one plghost writes it, and PATH.part.meta (owner-only) remembers the
// server's validator and the file's size, for resuming. All three are
// reached through one handle on their folder.
class PartFile : public DownloadSink {
 public:
  PartFile() = default;
  ~PartFile() override;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Opens the folder, then PATH.part (created when new, never through a
  // link, only a regular file of ours with no other name) and locks it.
  // Returns an error text, or "": also when PATH is anything but a regular
  // file or a symbolic link. `kept` is set, and nothing opened, when PATH
  // exists and `replace` is false.
  std::string Open(const std::string& path, bool replace, bool& kept);
  // The same in a folder already open, which the file takes over: PATH
  // names the file in messages, its last component in the folder.
  std::string OpenIn(int folder, const std::string& path, bool replace, bool& kept);

  // Where the partial file leaves off, with the sidecar's validator and size.
  ResumePoint Resume() const;
  uint64_t size() const { return size_; }
  const std::string& part_path() const { return part_path_; }

  // Empties the partial file and forgets its sidecar: the next transfer
  // starts from zero. False when that failed (errno set).
  bool Restart();

  // The download is whole: PATH.part becomes PATH (replacing a file there
  // only when `replace`), the sidecar goes. Returns an error text, or "".
  std::string Finish(bool replace);

  // DownloadSink: the body starts at `start.offset` (0: a new body, whose
  // validator and size the sidecar records), then its bytes in order.
  bool Begin(const BodyStart& start) override;
  bool Write(const char* data, size_t size) override;

 private:
  std::string OpenPart();
  void ForgetSidecar();

  int folder_ = -1;
  int fd_ = -1;
  std::string path_;       // as the user named it
  std::string name_;       // its last component
  std::string part_path_;  // path_ + ".part", for messages
  uint64_t size_ = 0;      // bytes in the partial file
};

// --archive: the links whose files were saved, one a line. Links already
// in it are skipped by later runs without any request. Each link is added
// with one write to the end of the file, so runs sharing it lose nothing.
class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Reads the file (a missing one is made when the first link is added).
  // Returns an error text, or "".
  std::string Open(const std::string& path);
  bool Has(const std::string& link) const { return links_.count(link) > 0; }
  // Returns an error text, or "". A link holding CR or LF is never kept.
  std::string Add(const std::string& link);

 private:
  std::string path_;
  int fd_ = -1;
  std::set<std::string> links_;
};

// Writes a plug-in's page dump: a new file of the owner's alone (0600),
// written beside the path and renamed onto it, so an existing dump is
// replaced whole and no other process's copy is mixed in. A symbolic link
// (or anything but a regular file) at the path is refused, not followed.
// Returns an error text, or "".
std::string SaveDump(const std::string& path, const std::string& text);

}  // namespace plghost

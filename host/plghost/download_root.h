// The service's download root: every folder below it is reached from the
// root's own handle one name at a time, never through a symbolic link, so
// that no link placed inside the root, before or after a folder was named,
// leads a download or a removal outside it.
#pragma once

#include <string>

namespace plghost {

class DownloadRoot {
 public:
  DownloadRoot() = default;
  ~DownloadRoot();
  DownloadRoot(const DownloadRoot&) = delete;
  DownloadRoot& operator=(const DownloadRoot&) = delete;

  // Opens the root (which the user named, so it may be reached through a
  // link). Returns an error text, or "".
  std::string Open(const std::string& path);
  const std::string& path() const { return path_; }

  // A handle on the folder below the root ("" the root itself), made when
  // `make` and missing (owner and group may enter, others not); -1 with
  // `error` set when a part of it is no folder, a symbolic link, or a name
  // that CheckFolderName refuses. The caller closes it.
  int OpenFolder(const std::string& relative, bool make, std::string& error) const;

  // Removes a download's file below the root, with its partial file and the
  // partial file's sidecar; only regular files. Returns an error text, or
  // "" (also when there was nothing to remove).
  std::string RemoveFile(const std::string& relative) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace plghost

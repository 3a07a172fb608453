// Fetching a resolved file to disk, resumable, with a progress bar.
#pragma once

#include <cstddef>
#include <string>

#include "session.h"

namespace plghost {

// Longest default file name: NAME.part.meta still fits the usual limit of
// 255 bytes on a name.
inline constexpr size_t kMaxFileName = 245;

// The file name a direct link suggests, safe to create in the current
// folder: its last path segment, percent-decoded, with "/", "\\" and control
// bytes as "_", without leading dots, cut to kMaxFileName bytes (not inside
// a UTF-8 character); "download" when nothing is left.
std::string FileNameOf(const std::string& url);

// "1.5 MiB", "812.0 KiB", "37 B".
std::string HumanSize(double bytes);

// One line of the bar: name, percent, bar, sizes, speed, time left.
std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         double bytes_per_second, int width);

struct DownloadOptions {
  bool replace = false;   // --force: a file at the target is replaced
  bool progress = false;  // draw the bar on stderr
};

struct DownloadOutcome {
  std::string error;  // empty: saved, or kept
  bool kept = false;  // a file was at the target already and stays as it was
};

// Downloads url to `output` through the plug-in's session. The bytes go to
// output + ".part" first (see PartFile), which a later run resumes; only a
// whole answer of the expected length is renamed to `output`.
DownloadOutcome DownloadFile(Session& session, const std::string& url, const std::string& output,
                             const DownloadOptions& options);

}  // namespace plghost

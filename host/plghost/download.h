// Fetching a resolved file to disk, resumable, with a progress bar.
#pragma once

#include <string>

#include "session.h"

namespace plghost {

// The file name a direct link suggests: its last path segment, without
// query, or "download" when that is empty or unusable.
std::string FileNameOf(const std::string& url);

// "1.5 MiB", "812.0 KiB", "37 B".
std::string HumanSize(double bytes);

// One line of the bar: name, percent, bar, sizes, speed, time left.
std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         double bytes_per_second, int width);

struct DownloadOutcome {
  std::string error;  // empty: saved
  std::string path;   // the finished file
  uint64_t size = 0;
  bool resumed = false;
};

// Downloads url to `output` through the plug-in's session. The bytes go to
// output + ".part" first, which a later run resumes; the finished file is
// renamed to `output`. `progress`: draw the bar on stderr.
DownloadOutcome DownloadFile(Session& session, const std::string& url, const std::string& output,
                             bool progress);

}  // namespace plghost

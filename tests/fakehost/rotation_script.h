// One fixed run over the plug-ins of plugins/list.h, the same in the native
// and in the Windows build: scripted pages (each plug-in's in its test
// profile), link requests in debug mode that rotate the account file, a
// failure, an options save. Its transcript is every host call
// and, after each step, the account file's bytes and what lies beside it, so
// that two builds that agree on it give the same calls and the same files.
#pragma once

#include <string>

#include "fake_host.h"

namespace fake {

// Runs the script in `dir` and writes what happened, one line per call or
// file, bytes outside printable ASCII as \xNN, the folder's path as "<dir>".
std::string RotationTranscript(const TempDir& dir);

// What both builds must write: each profile's part, in the list's order.
std::string ExpectedRotationTranscript();

}  // namespace fake

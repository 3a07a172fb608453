// One fixed run over the six plug-ins, the same in the native and in the
// Windows build: scripted pages, link requests in debug mode that rotate the
// account file, a failure, an options save. Its transcript is every host call
// and, after each step, the account file's bytes and what lies beside it, so
// that two builds that agree on it give the same calls and the same files.
#pragma once

#include <string>

#include "fake_host.h"

namespace fake {

// Runs the script in `dir` and writes what happened, one line per call or
// file, bytes outside printable ASCII as \xNN, the folder's path as "<dir>".
std::string RotationTranscript(const TempDir& dir);

// What both builds must write.
extern const char* const kRotationTranscript;

}  // namespace fake

// The files whose word plghost takes as its user's: the configuration file
// (it names the plug-in folder, among other things) and the plug-in folder
// with its libraries (their code runs as the user). As ssh does with its
// keys and its configuration, plghost refuses them when another user can
// have written them, unless told otherwise (--insecure-config).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace plghost {

// Why a file or folder of these facts may have been written by another user
// than `me`: it belongs to another user who is not root, or its group or
// everyone may write it. "" when no other user can.
std::string Untrusted(const struct stat& info, uid_t me);

// The configuration file at `path`, checked before CLI11 reads it: only a
// regular file (a FIFO would hang the reading), and unless `insecure`, one
// that no other user can have written. A file that cannot be opened is left
// to CLI11 (a missing default is no error, a missing --config is). Returns
// the error text, or "".
std::string CheckConfigFile(const std::string& path, bool insecure);

// What a command line says about the configuration before it is parsed:
// every --config value ("--config FILE" or "--config=FILE"), and whether
// --insecure-config is given. Nothing after "--" counts.
struct ConfigArgs {
  std::vector<std::string> paths;
  bool insecure = false;
  std::vector<std::string> options;  // every option word as typed, without "=VALUE"
};
ConfigArgs ScanConfigArgs(int argc, const char* const* argv);

}  // namespace plghost

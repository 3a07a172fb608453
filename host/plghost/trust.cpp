/*
 * Untrusted judges a stat result by its owner and its write bits. CheckConfigFile opens the file
 * without blocking, stats the open descriptor, and applies Untrusted unless insecure is set.
 * ScanConfigArgs gathers from raw argv the paths and the flag that those checks need.
 */
#include "trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "disk.h"

namespace plghost {

namespace {

std::string Mode(mode_t mode) {
  char text[8];
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular file
  // with st_mode 0100664 prints as 0664.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string Untrusted(const struct stat& info, uid_t me) {
  // A file owned by root is accepted like the user's own, but the write-bit tests below still
  // apply to it.
  if (info.st_uid != me && info.st_uid != 0)
    return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  if (info.st_mode & S_IWOTH) return "every user can write it (mode " + Mode(info.st_mode) + ")";
  if (info.st_mode & S_IWGRP) return "its group can write it (mode " + Mode(info.st_mode) + ")";
  return {};
}

std::string CheckConfigFile(const std::string& path, bool insecure) {
  // Opening a FIFO without O_NONBLOCK waits for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  close(fd);
  if (!known) return {};
  if (!S_ISREG(info.st_mode))
    return "the configuration file " + path + " is " + KindOf(info.st_mode) + ", not a regular file; not read";
  if (insecure) return {};
  const std::string why = Untrusted(info, geteuid());
  if (why.empty()) return {};
  return "refusing the configuration file " + path + ": " + why + "; --insecure-config reads it anyway";
}

ConfigArgs ScanConfigArgs(int argc, const char* const* argv) {
  ConfigArgs args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    // Records "--config" for both "--config=a.ini" and "--config a.ini"; a lone "-" is not
    // recorded as an option word.
    if (arg.size() > 1 && arg[0] == '-') args.options.emplace_back(arg.substr(0, arg.find('=')));
    if (arg == "--insecure-config") args.insecure = true;
    else if (arg == "--config" && i + 1 < argc) args.paths.emplace_back(argv[++i]);
    else if (arg.starts_with("--config=")) args.paths.emplace_back(arg.substr(9));
  }
  return args;
}

}  // namespace plghost

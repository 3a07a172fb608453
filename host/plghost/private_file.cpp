/*
 * Keeps small secrets in files only their owner can use. LoadPrivateFile opens the path without
 * following a link, and ReadPrivate checks that same descriptor (a regular file of the effective
 * user, no group or other permission bits, no larger than the limit) before reading it. When the
 * path does not exist, the bytes from `make` go to a mkstemp temporary, are synced, and are
 * hard-linked to the path. Since link fails on an existing name, of two runs racing only one file
 * lands, and the other reads it on its next try.
 */
#include "private_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plghost {

namespace {

// Reads an open file that must be a regular file of the user's own that
// nobody else can read or write. Returns an error text, or "".
std::string ReadPrivate(int fd, const std::string& path, size_t max_bytes, std::string& text) {
  // The checks use fstat on the open descriptor, so they describe the file actually read and not
  // whatever the name points to later.
  struct stat st {};
  if (fstat(fd, &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  if (st.st_uid != geteuid()) return path + " belongs to another user";
  if (st.st_mode & 077) return path + " can be read or written by other users (chmod 600 it, or remove it)";
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return path + " is larger than it can be";
  // The buffer is one byte longer than the limit, so a file that grew after fstat fills it and is
  // refused below.
  text.assign(max_bytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return path + ": " + std::strerror(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > max_bytes) return path + " is larger than it can be";
  text.resize(got);
  return {};
}

}  // namespace

void MakeFolders(const std::string& path) {
  // The search starts at 1 to skip a leading slash; each prefix up to a slash is made, never the
  // last component, and mkdir errors such as an existing folder are ignored.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

std::optional<std::string> RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes.data() + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as failure too, so the loop cannot spin.
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return bytes;
}

std::string LoadPrivateFile(const std::string& path, size_t max_bytes,
                            const std::function<std::optional<std::string>()>& make, std::string& text) {
  for (int tries = 0; tries < 8; ++tries) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP; O_NONBLOCK keeps a FIFO at the path from
    // blocking the open, and fstat then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const std::string error = ReadPrivate(fd, path, max_bytes, text);
      close(fd);
      return error;
    }
    if (errno == ELOOP) return path + " is a symbolic link";
    if (errno != ENOENT) return path + ": " + std::strerror(errno);
    const std::optional<std::string> fresh = make();
    if (!fresh) return "no random bytes for " + path + ": " + std::strerror(errno);
    std::string tmp = path + ".XXXXXX";
    const int out = mkstemp(tmp.data());  // 0600
    if (out < 0) return path + ": " + std::strerror(errno);
    const bool written =
        write(out, fresh->data(), fresh->size()) == static_cast<ssize_t>(fresh->size()) && fsync(out) == 0;
    // errno is saved here because close and link may change it.
    const int code = errno;
    close(out);
    const bool linked = written && link(tmp.c_str(), path.c_str()) == 0;
    const int link_code = errno;
    // The temporary is removed either way; after a successful link the path keeps its own link to
    // the data.
    unlink(tmp.c_str());
    if (!written) return path + ": " + std::strerror(code);
    if (linked) {
      text = *fresh;
      return {};
    }
    // EEXIST means another run linked its secret first, so the next try reads that one.
    if (link_code != EEXIST) return path + ": " + std::strerror(link_code);
  }
  return path + " keeps changing";
}

}  // namespace plghost

// Small secrets that plghost keeps in files of the user's alone (the state
// file's hash key, the service's token): made once, at the first run that
// needs one, and never read from a file that someone else could have put
// there or could read.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plghost {

// Reads the file at `path` into `text`, or makes it with what `make` returns
// when there is none: written whole to a private temporary and linked into
// place, so that a run starting at the same moment reads the one secret or
// makes it, never half of one. A file that is a symbolic link, not regular,
// another user's, or open to other users is refused, and so is one over
// `max_bytes`. Returns an error text, or "".
std::string LoadPrivateFile(const std::string& path, size_t max_bytes,
                            const std::function<std::optional<std::string>()>& make, std::string& text);

// Makes each missing folder above the file, owner-only.
void MakeFolders(const std::string& path);

// `size` random bytes from the kernel; none when it has none to give.
std::optional<std::string> RandomBytes(size_t size);

}  // namespace plghost

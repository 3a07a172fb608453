// File access for the account file and the page dumps.
#pragma once

#include <string>
#include <vector>

namespace platform {

bool FileExists(const std::string& path);

// A text file as lines. A line ends at CR LF, LF or a lone CR; a break after
// the last line starts no further line. The text ends at the first NUL byte;
// `tail` keeps the bytes from that NUL on so that a rewrite loses nothing.
struct TextFile {
  std::vector<std::string> lines;
  std::string tail;
};

enum class ReadStatus { Ok, Missing, Unreadable };
ReadStatus ReadTextFile(const std::string& path, TextFile& out);

// Writes every line followed by CR LF, then the tail. The new contents go to
// a temporary file beside the old one that then replaces it in one rename, so
// a crash leaves either the old or the new file whole. Returns false, leaving
// the file untouched and no temporary behind, when the file or its folder
// cannot be written (a read-only file counts, whoever runs us). A new file is
// readable and writable by its owner only.
bool WriteTextFile(const std::string& path, const TextFile& file);

// Removes the file; a missing or undeletable file is passed over.
void RemoveFile(const std::string& path);

}  // namespace platform

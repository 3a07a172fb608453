// The checks of plghost's option values and the reading of batch files:
// whatever comes from the command line or a file of links is checked before
// any plug-in is called.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace plghost {

// --limit-rate: a size in CLI11's notation (a whole number, with K, M, G,
// ... for powers of 1024), from 1 byte per second up to what libcurl takes.
// Replaces `text` by the number of bytes; returns why it is refused, or "".
std::string CheckRate(std::string& text);

// --resolve: HOST:PORT:ADDR[,ADDR]... as libcurl takes it, with a host name,
// a port from 1 to 65535 and IPv4 or IPv6 addresses (those optionally in
// brackets). Returns why it is refused, or "".
std::string CheckResolve(const std::string& entry);

// An IPv4 or IPv6 address ("[...]" around an IPv6 one allowed).
bool IpAddress(const std::string& text);

// The links of a batch file, one a line, read as a stream: blank lines and
// lines that start with "#" or ";" are passed over, blanks and a CR around a
// link are dropped. A line is read up to kMaxLine bytes; a longer one is
// skipped to its end and reported, so that one huge line costs no memory.
// A link holding a NUL byte is reported too: cut at the NUL, it would be
// another link than the line says.
class BatchReader {
 public:
  static constexpr size_t kMaxLine = 64 * 1024;

  // What makes a line that is not passed over a bad link.
  enum class Fault { None, TooLong, Nul };

  BatchReader() = default;
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Opens the file ("-": standard input). Returns an error text, or "".
  std::string Open(const std::string& path);
  // Reads an open stream, which the caller closes after the reader is done.
  void Read(std::FILE* file);

  // The next link, or false at the end. A line over kMaxLine bytes comes
  // with Fault::TooLong and its first bytes in `link`; a link with a NUL
  // byte in it with Fault::Nul and the whole link.
  bool Next(std::string& link, Fault& fault);

  size_t line() const { return line_; }
  // Why reading stopped early, or "".
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  size_t line_ = 0;
  std::string error_;
};

// The links of a run: those given as arguments, then those of the batch file.
class Links {
 public:
  Links(const std::vector<std::string>& args, const std::string& batch_path) : args_(args), batch_path_(batch_path) {}
  std::string Open() { return batch_path_.empty() ? std::string() : batch_.Open(batch_path_); }
  // The next link; `bad` is set (with the report's text) for a line of the
  // batch file that is too long or holds a NUL byte.
  bool Next(std::string& link, std::string& bad) {
    bad.clear();
    if (next_arg_ < args_.size()) {
      link = args_[next_arg_++];
      return true;
    }
    BatchReader::Fault fault = BatchReader::Fault::None;
    if (!batch_.Next(link, fault)) return false;
    const std::string line = "line " + std::to_string(batch_.line()) + " of the batch file ";
    if (fault == BatchReader::Fault::TooLong) {
      bad = line + "is longer than " + std::to_string(BatchReader::kMaxLine) + " bytes; skipped";
      link = link.substr(0, 64) + "...";
    } else if (fault == BatchReader::Fault::Nul) {
      bad = line + "holds a NUL byte; skipped";
    }
    return true;
  }
  // Why the batch file could not be read to its end, or "".
  std::string Error() const {
    return batch_.error().empty() ? std::string() : "cannot read the batch file " + batch_path_ + ": " + batch_.error();
  }

 private:
  const std::vector<std::string>& args_;
  std::string batch_path_;
  size_t next_arg_ = 0;
  BatchReader batch_;
};

}  // namespace plghost

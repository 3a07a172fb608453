// Any bytes as a batch file, read from a memory file: the reader gives
// exactly the links a plain reading of the rules gives, one per line that
// is neither blank nor a comment, in order, with its line number: blanks
// and CR around it dropped, a line over kMaxLine bytes reported with its
// first bytes only, a link holding a NUL reported whole. No link it passes
// on as good holds a NUL or an LF, or starts or ends with a blank.
//
// An input whose first byte is 0xF0 or more has a run of letters about
// kMaxLine long put in its middle, so that the cap is reached too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

namespace {

using plghost::BatchReader;
using Fault = BatchReader::Fault;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

struct Line {
  std::string link;
  Fault fault;
  size_t number;
};

// The rules, read plainly: lines split at LF (a last line without one
// counts when it has a byte).
std::vector<Line> Expected(std::string_view text) {
  std::vector<Line> lines;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t lf = text.find('\n', start);
    const std::string_view whole = text.substr(start, (lf == std::string_view::npos ? text.size() : lf) - start);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    ++number;
    const bool too_long = whole.size() > BatchReader::kMaxLine;
    std::string link(whole.substr(0, BatchReader::kMaxLine));
    const size_t first = link.find_first_not_of(" \t\r");
    if (first == std::string::npos || link[first] == '#' || link[first] == ';') continue;
    link.erase(0, first);
    if (!too_long) link.erase(link.find_last_not_of(" \t\r") + 1);
    const Fault fault = too_long ? Fault::TooLong : link.find('\0') != std::string::npos ? Fault::Nul : Fault::None;
    lines.push_back({link, fault, number});
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0xF0) {
    const size_t run = BatchReader::kMaxLine - 8 + (static_cast<unsigned char>(text[0]) & 0x0F);
    text.insert(text.size() / 2, std::string(run, 'h'));
  }
  if (text.empty()) return 0;  // fmemopen takes no empty buffer
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  Require(file != nullptr);
  std::vector<Line> got;
  {
    BatchReader reader;
    reader.Read(file);
    std::string link;
    Fault fault = Fault::None;
    while (reader.Next(link, fault)) {
      got.push_back({link, fault, reader.line()});
      Require(got.size() <= text.size());
    }
    Require(reader.error().empty());
    Require(!reader.Next(link, fault));  // the end stays the end
  }
  std::fclose(file);

  const std::vector<Line> expected = Expected(text);
  Require(got.size() == expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Line& g = got[i];
    Require(g.link == expected[i].link && g.fault == expected[i].fault && g.number == expected[i].number);
    Require(g.link.size() <= BatchReader::kMaxLine && g.link.find('\n') == std::string::npos);
    Require(!g.link.empty() && g.link[0] != ' ' && g.link[0] != '\t' && g.link[0] != '\r');
    if (g.fault == Fault::None) {
      Require(g.link.find('\0') == std::string::npos);
      Require(g.link.back() != ' ' && g.link.back() != '\t' && g.link.back() != '\r');
    }
    if (i > 0) Require(g.number > got[i - 1].number);
  }
  return 0;
}

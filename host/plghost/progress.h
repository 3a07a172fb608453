// The pieces of the download display that need no terminal: widths of
// UTF-8 text, the speed over a sliding window, the lines of the progress
// block and of the summary, the names given to a run's second file of a
// name. Whatever draws them (download.cpp, output.cpp) only puts them on
// the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plghost {

// The columns a terminal gives the text: a character of East Asian width
// two, one for the other characters, none for combining marks; a byte that
// is not part of a well-formed UTF-8 character takes one (it is shown as a
// replacement character, or as a character of a single-byte code page).
size_t Columns(std::string_view text);

// The longest start of the text that takes at most `columns` columns,
// never cut inside a character.
std::string CutToWidth(std::string_view text, size_t columns);

// The terminal's width in columns: TIOCGWINSZ on stderr, else $COLUMNS,
// else 80.
size_t TerminalColumns();

// "1.5 MiB", "812.0 KiB", "37 B".
std::string HumanSize(double bytes);

// "0:00:14", "12:03:00".
std::string Duration(double seconds);

// The speed of a transfer over its last seconds. Fed with a time and the
// bytes received so far (bytes resumed from disk are no part of it); it
// has a rate once its samples span `least` seconds, taken over the last
// `span` seconds.
class SpeedWindow {
 public:
  explicit SpeedWindow(double span = 5, double least = 1) : span_(span), least_(least) {}
  void Add(double time, uint64_t received);
  // Bytes per second, or none while the samples span less than `least`.
  std::optional<double> Rate() const;

 private:
  double span_;
  double least_;
  std::deque<std::pair<double, uint64_t>> samples_;
};

// One line of a download in flight, at most `columns` columns: its name,
// percent, bar, sizes, speed and time left, the least useful parts left
// out first when it does not fit. `total` 0: unknown.
std::string FileLine(std::string_view name, uint64_t done, uint64_t total, std::optional<double> speed,
                     size_t columns);

// The batch's line: "3 of 12 files, 41.2 MiB of 96.0 MiB, 3.9 MiB/s, ETA
// 0:00:14"; "12+" while more links may come; no "of" while a size is
// unknown (or 0); no speed or time left until there is a rate. Not cut.
std::string TotalLine(size_t finished, size_t links, bool all_known, uint64_t done, std::optional<uint64_t> total,
                      std::optional<double> speed);

// A list joined by ", " cut to `columns` at its last separator that
// leaves it narrow enough (by columns when even its first item is wider).
std::string FitList(std::string_view text, size_t columns);

// The line a finished download leaves: "saved PATH  4.0 MiB in 0:00:04,
// 1.0 MiB/s" (the speed of the bytes received in this run).
std::string SavedLine(std::string_view visible_path, uint64_t bytes, uint64_t received, double seconds);

// One link's row in the summary.
struct SummaryRow {
  std::string status;             // "saved", "kept", "skipped", "not found", ...
  std::optional<uint64_t> bytes;  // the file's size
  std::optional<double> speed;    // average, of the bytes received in this run
  std::string text;               // the path, or the link and its verdict, made visible
};

// The summary: a head line, a row per link with its columns aligned, and
// two lines of totals: the links by status, in the order they first
// appear; the bytes received in `seconds`.
std::vector<std::string> SummaryLines(const std::vector<SummaryRow>& rows, uint64_t received, double seconds);

// The name a run gives to the n-th (1, 2, ...) later link whose file would
// have the same name: "f.bin" -> "f.1.bin", "archive.tar.gz" ->
// "archive.tar.1.gz", "README" -> "README.1", ".profile" -> ".profile.1";
// the number goes into the last component only, and the stem is cut (not
// inside a UTF-8 character) so that the name stays within `most` bytes.
std::string NumberedName(const std::string& path, unsigned n, size_t most);

}  // namespace plghost

/*
 * Builds the text of the download display; only TerminalColumns asks the terminal anything. Next
 * decodes one UTF-8 character and Width gives its columns, and Columns and CutToWidth walk text
 * with them, so FileLine and FitList keep lines within a width. SpeedWindow turns samples of time
 * and bytes received into a rate, which FileLine, TotalLine and SavedLine show through HumanSize
 * and Duration. SummaryLines aligns one row per link and counts statuses, and NumberedName keeps a
 * numbered name within a byte count.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>


namespace plghost {

namespace {

// One character at the start of the text: its length in bytes and its
// code point (none for a byte that starts no well-formed character).
struct Character {
  // One byte for an invalid lead, so any walker always advances.
  size_t bytes = 1;
  std::optional<char32_t> code;
};

Character Next(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  size_t length = 0;
  char32_t code = 0;
  // The lead picks the length and its payload bits: E2 82 AC gives length 3 and code 0x2, then
  // 0x82, then 0x20AC.
  if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07;
  else return {};
  // A character cut short at the end of the text counts as one invalid byte.
  if (text.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return {};
    code = code << 6 | (byte & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no characters.
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by length: C0 80 decodes to 0, below 0x80, so it is an overlong form and
  // rejected.
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {length, code};
}

size_t Width(std::optional<char32_t> code) {
  if (!code) return 1;
  const char32_t c = *code;
  // Combining marks and zero-width characters.
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) ||
      (c >= 0x20D0 && c <= 0x20FF))
    return 0;
  // East Asian wide and full-width ranges, emoji.
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

std::string Percent(uint64_t done, uint64_t total) {
  // Called only with total above 0; the min shows a done past total as 100%, and 512 of 1024 gives
  // " 50%".
  const double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  char text[8];
  std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(part * 100));
  return text;
}

std::string Bar(uint64_t done, uint64_t total, size_t width) {
  const double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  // Truncation rounds down: 0.37 of width 10 fills 3, giving "[###.......]"; since part is capped
  // at 1, filled never exceeds width.
  const auto filled = static_cast<size_t>(part * static_cast<double>(width));
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

std::string Speed(double bytes_per_second) { return HumanSize(bytes_per_second) + "/s"; }

}  // namespace

std::string HumanSize(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // The loop stops at TiB so the index stays inside kUnits; 1536 becomes "1.5 KiB" and 1000 stays
  // "1000 B".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  else std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

size_t Columns(std::string_view text) {
  size_t columns = 0;
  while (!text.empty()) {
    const Character c = Next(text);
    columns += Width(c.code);
    text.remove_prefix(c.bytes);
  }
  return columns;
}

std::string CutToWidth(std::string_view text, size_t columns) {
  size_t used = 0, end = 0;
  while (end < text.size()) {
    const Character c = Next(text.substr(end));
    const size_t width = Width(c.code);
    if (used + width > columns) break;
    used += width;
    end += c.bytes;
  }
  return std::string(text.substr(0, end));
}

size_t TerminalColumns() {
  winsize size{};
  // A failed ioctl or a zero width falls through to COLUMNS, which counts only when it is all
  // digits and within 1 to 10000.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* env = std::getenv("COLUMNS")) {
    size_t columns = 0;
    const std::string_view text(env);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
    if (error == std::errc() && end == text.data() + text.size() && columns > 0 && columns <= 10000) return columns;
  }
  return 80;
}

std::string Duration(double seconds) {
  // Negative times show as 0:00:00; 3725 seconds gives "1:02:05", and hours are never wrapped into
  // days.
  const auto whole = static_cast<long long>(std::max(0.0, std::round(seconds)));
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void SpeedWindow::Add(double time, uint64_t received) {
  // A time that goes back or a count that shrinks starts the samples over, which also keeps the
  // subtraction in Rate from going below zero.
  if (!samples_.empty() && (time < samples_.back().first || received < samples_.back().second)) samples_.clear();
  // With span 5 and samples at 5, 6, 9 and 12, the window starts at 7: 5 is dropped, and 6 stays
  // as the point to measure from.
  samples_.emplace_back(time, received);
  // One sample at or before the window's start stays, to measure from.
  while (samples_.size() > 2 && samples_[1].first <= time - span_) samples_.pop_front();
}

std::optional<double> SpeedWindow::Rate() const {
  if (samples_.size() < 2) return std::nullopt;
  const auto& [first_time, first_bytes] = samples_.front();
  const auto& [last_time, last_bytes] = samples_.back();
  const double seconds = last_time - first_time;
  // With the default least of 1, samples 0.4 s apart give no rate; 0 s at 0 B to 2 s at 2 MiB
  // gives 1 MiB/s.
  if (seconds < least_) return std::nullopt;
  return static_cast<double>(last_bytes - first_bytes) / seconds;
}

std::string FileLine(std::string_view name, uint64_t done, uint64_t total, std::optional<double> speed,
                     size_t columns) {
  // A long name leaves room for the numbers.
  std::string shown(name);
  // At 80 columns the name may take 26, so a longer one becomes its first 23 columns plus "...";
  // under 36 columns it still gets 12.
  const size_t most_name = std::max<size_t>(12, columns / 3);
  if (Columns(shown) > most_name) shown = CutToWidth(shown, most_name - 3) + "...";
  const bool sized = total > 0;
  const std::string percent = sized ? "  " + Percent(done, total) : "";
  const std::string sizes =
      "  " + HumanSize(static_cast<double>(done)) + (sized ? " / " + HumanSize(static_cast<double>(total)) : "");
  const std::string rate = speed ? "  " + Speed(*speed) : "";
  std::string eta;
  if (sized && speed && *speed > 0 && total > done)
    eta = "  ETA " + Duration(static_cast<double>(total - done) / *speed);
  // From the fullest form to the barest; the first that fits is taken.
  const std::string without_bar = shown + percent + sizes + rate + eta;
  const size_t base = Columns(without_bar);
  // The bar needs 3 columns for its space and brackets plus at least 10 inside, and its inside is
  // capped at 30.
  if (sized && base + 3 + 10 <= columns) {
    const size_t width = std::min<size_t>(30, columns - base - 3);
    return shown + percent + " " + Bar(done, total, width) + sizes + rate + eta;
  }
  // The fallbacks drop the time left, then the total size, then the size done; percent is empty
  // when the size is unknown.
  const std::string forms[] = {without_bar, shown + percent + sizes + rate,
                               shown + percent + "  " + HumanSize(static_cast<double>(done)) + rate,
                               shown + percent + rate};
  for (const std::string& form : forms)
    if (Columns(form) <= columns) return form;
  // When even the barest form is too wide, it is cut at a character boundary.
  return CutToWidth(forms[3], columns);
}

std::string TotalLine(size_t finished, size_t links, bool all_known, uint64_t done, std::optional<uint64_t> total,
                      std::optional<double> speed) {
  // "+" marks that more links may come; "file" is singular only for exactly one link with all
  // known.
  std::string line = std::to_string(finished) + " of " + std::to_string(links) + (all_known ? "" : "+") +
                     (links == 1 && all_known ? " file, " : " files, ") + HumanSize(static_cast<double>(done));
  if (total && *total > 0) line += " of " + HumanSize(static_cast<double>(*total));
  if (speed) {
    line += ", " + Speed(*speed);
    // A time left needs all links known, a total above done and a positive rate, so the division
    // gives a positive time.
    if (total && *total > 0 && all_known && *total > done && *speed > 0)
      line += ", ETA " + Duration(static_cast<double>(*total - done) / *speed);
  }
  return line;
}

std::string FitList(std::string_view text, size_t columns) {
  // Items are dropped from the end: "a, b, c" at width 3 loses ", c", then ", b"; a first item
  // that is too wide is cut by columns.
  while (Columns(text) > columns) {
    const size_t comma = text.rfind(", ");
    if (comma == std::string_view::npos) return CutToWidth(text, columns);
    text = text.substr(0, comma);
  }
  return std::string(text);
}

std::string SavedLine(std::string_view visible_path, uint64_t bytes, uint64_t received, double seconds) {
  std::string line = "saved " + std::string(visible_path) + "  " + HumanSize(static_cast<double>(bytes));
  line += " in " + Duration(seconds);
  // A zero duration gets no speed, which avoids dividing by zero.
  if (seconds > 0) line += ", " + Speed(static_cast<double>(received) / seconds);
  return line;
}

std::vector<std::string> SummaryLines(const std::vector<SummaryRow>& rows, uint64_t received, double seconds) {
  size_t status_width = 0;
  // status_width is counted in bytes, and each status is padded to it with spaces.
  for (const SummaryRow& row : rows) status_width = std::max(status_width, row.status.size());
  std::vector<std::string> lines = {"plghost: summary"};
  std::vector<std::pair<std::string, size_t>> counts;  // in order of first appearance
  for (const SummaryRow& row : rows) {
    char columns[64];
    // The size is right-aligned in 10 characters and the speed in 12, blank when unknown; the
    // c_str pointers stay valid because the temporaries last until the full expression ends.
    std::snprintf(columns, sizeof columns, "%10s  %12s", row.bytes ? HumanSize(static_cast<double>(*row.bytes)).c_str() : "",
                  row.speed ? Speed(*row.speed).c_str() : "");
    std::string line = "  " + row.status + std::string(status_width - row.status.size(), ' ') + "  " + columns;
    line += "  " + row.text;
    lines.push_back(line);
    // A linear search keeps the counts in the order of first appearance.
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == row.status; });
    if (found == counts.end()) counts.emplace_back(row.status, 1);
    else ++found->second;
  }
  std::string total = "  total: " + std::to_string(rows.size()) + (rows.size() == 1 ? " link" : " links");
  for (const auto& [status, count] : counts) total += ", " + std::to_string(count) + " " + status;
  lines.push_back(total);
  // Apart, so that each line fits a narrow terminal.
  std::string bytes = "  " + HumanSize(static_cast<double>(received)) + " received in " + Duration(seconds);
  if (seconds > 0 && received > 0) bytes += ", " + Speed(static_cast<double>(received) / seconds);
  lines.push_back(bytes);
  return lines;
}

std::string NumberedName(const std::string& path, unsigned n, size_t most) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  // A leading dot starts no extension: ".profile" has none.
  size_t dot = name.rfind('.');
  // With no dot, or only a leading one, the number goes at the end: "README" gives "README.1".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot);
  const std::string tail = "." + std::to_string(n) + name.substr(dot);
  if (stem.size() + tail.size() > most) {
    // Only the name counts against `most`, not the folder. With most 12, "archive.tar.gz" and n 1,
    // the tail ".1.gz" takes 5 bytes, so the stem is cut to 7 ("archive"); cut then moves back
    // over UTF-8 continuation bytes so the stem ends before a whole character, and when the tail
    // alone is too long the stem becomes empty.
    size_t cut = most > tail.size() ? most - tail.size() : 0;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return folder + stem + tail;
}

}  // namespace plghost

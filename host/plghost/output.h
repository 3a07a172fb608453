// What plghost prints. Texts from a server or a plug-in reach the terminal
// only with their control bytes shown as escapes, so no page can move the
// cursor, retitle the window or forge a line; and a failed write to standard
// output is noticed, so that the run can end with an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plghost {

// The text with every control byte made visible: \n, \r, \t, and \xHH for
// the others (0x00-0x1f, 0x7f); the UTF-8 form of a C1 control (C2 80 to
// C2 9F, which UTF-8 terminals obey like ESC sequences) as \xc2\xHH. Every
// other byte is kept, so UTF-8, windows-1251 and KOI8-R texts stay readable
// on a terminal of their code page. A backslash is kept as it is.
std::string Visible(std::string_view text);

// A message of several lines as one: each line without its trailing CR and
// blanks, empty lines left out, joined by blanks; then made visible. Since a
// backslash is kept, a visible text stays the same when made visible again.
std::string OneLine(std::string_view text);

// Keeps file descriptors 0, 1 and 2 taken: one that is closed at start gets
// /dev/null opened read-only, so no file or socket of the run can take its
// number, and writing to it fails as it would have.
void GuardStandardStreams();

// Writes the line, made visible, and LF to standard output and flushes. False when that
// failed; every later call then fails too, and StdoutError says why.
bool Print(std::string_view line);
const std::string& StdoutError();

// "plghost: " + the line, made visible, on standard error.
void Error(std::string_view line);

// A line already made visible on standard error, as it stands.
void ErrorLine(std::string_view visible_line);

// The status block on standard error (progress lines, a countdown): drawn
// in place, each redraw first going back to the block's first line
// ("\r", "\x1b[NA") and erasing to the end of the screen ("\x1b[J"), so
// that no stale line stays behind. Any other line on stderr (or on stdout
// when it is a terminal) first erases the block, is printed, and the block
// is drawn again below it. Every write to stderr goes through one lock,
// since downloads draw their block from their own thread. The lines must
// fit the terminal's width (progress.h cuts them).
void DrawBlock(const std::vector<std::string>& visible_lines);
// One line as the block; `done` erases it and leaves it as an ordinary line.
void DrawStatus(std::string_view visible_text, bool done);
// Erases the block.
void ClearStatus();

// "2024-05-01 13:00:05", local time.
std::string TimeText(double seconds);

}  // namespace plghost

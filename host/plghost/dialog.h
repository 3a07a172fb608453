// A plug-in's options dialog, drawn as questions on a terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace plghost {

// Shows the caption and the hints (labels that name no field), then asks
// for each edit and password field with its current value as the default
// (Enter keeps it, "-" clears it; password fields read without echo when
// `tty`). An answer with CR, LF or NUL, or a login with ":", is refused and
// asked again; a login left empty while its password is kept is asked once
// more, and clearing it then clears the password too. Then asks to save,
// with no default. Returns the reply for the plug-in, or nothing when the
// user declines or the input ends first (also after typed text that Enter
// did not confirm). Ctrl-C cancels and ends plghost with 1; any way out
// turns the echo back on.
std::optional<std::string> RunDialog(std::string_view description, std::istream& in,
                                     std::ostream& out, bool tty);

}  // namespace plghost

// A plug-in's options dialog, drawn as questions on a terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace plghost {

// Shows the caption and the labels, asks for each edit and password field
// with its current value as the default (Enter keeps it, "-" clears it;
// password fields read without echo when `tty`, and the echo comes back
// also when a signal ends the process), then asks to save. An answer with
// CR, LF or NUL, or a login with ":", is refused and asked again. Returns
// the reply for the plug-in, or nothing when the user declines or the input
// ends first.
std::optional<std::string> RunDialog(std::string_view description, std::istream& in,
                                     std::ostream& out, bool tty);

}  // namespace plghost

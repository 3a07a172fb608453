// The service lists a file on numbered download servers (dl1, dl2, ...), each
// with its current load in percent; the download goes to the least loaded.
#pragma once

#include <string>
#include <string_view>

namespace pelliton {

// Takes one line per server found; null when nobody listens.
using ServerLog = void (*)(const std::string& line);

// The address of the server with the lowest load below 999. Servers are taken
// in number order from 1 and the first number the page lacks ends the list;
// on equal loads the lower number wins. A load that is not a whole decimal
// number counts as 100, and one written with a fraction counts by its whole
// part. Each server found is reported to `log` as
// "Found <n> link <address> (<load>% load)". Empty when none qualifies.
// Pure apart from `log`: no state, no failure.
std::string PickLeastLoadedLink(std::string_view page, ServerLog log);

}  // namespace pelliton

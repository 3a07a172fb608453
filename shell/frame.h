#pragma once

namespace shell {

// One link request: banner, dump removal, account entry, then the plug-in's
// resolver. Ends with at most one reply to the host.
void RunRequest(const char* link);

}  // namespace shell

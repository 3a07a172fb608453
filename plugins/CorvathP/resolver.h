#pragma once

#include "plugin.h"

namespace corvath {

// The service's own flow, run by the frame once the account is loaded: sign
// in, then walk the file page's two redirects by hand to the download link.
void Resolve(shell::Request& request);

}  // namespace corvath

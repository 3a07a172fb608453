#pragma once

#include "plugin.h"

namespace marzet {

// The service's own flow, run by the frame once the account is loaded.
void Resolve(shell::Request& request);

}  // namespace marzet

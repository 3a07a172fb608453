#pragma once

#include "plugin.h"

namespace dravik {

// Runs after the banner line, before the account is loaded.
void LinkHook(shell::Request& request);

// The service's own flow, run by the frame once the account is loaded.
void Resolve(shell::Request& request);

}  // namespace dravik

#include "resolver.h"

namespace dravik {

void LinkHook(shell::Request&) {}

void Resolve(shell::Request&) {}

}  // namespace dravik

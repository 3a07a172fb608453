#include "resolver.h"

namespace pelliton {

void Resolve(shell::Request&) {}

}  // namespace pelliton

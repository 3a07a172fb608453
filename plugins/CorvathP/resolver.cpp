#include "resolver.h"

namespace corvath {

void Resolve(shell::Request&) {}

}  // namespace corvath

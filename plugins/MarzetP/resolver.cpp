#include "resolver.h"

namespace marzet {

void Resolve(shell::Request&) {}

}  // namespace marzet

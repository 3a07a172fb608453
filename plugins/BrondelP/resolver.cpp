#include "resolver.h"

namespace brondel {

void Resolve(shell::Request&) {}

}  // namespace brondel

#include "resolver.h"

namespace quillax {

void Resolve(shell::Request&) {}

}  // namespace quillax

#include "state.h"

namespace shell {

ModuleState gModule;

}  // namespace shell

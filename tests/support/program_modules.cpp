// The program's modules plugged into the shell's table at load time, as the
// program's main does before the shell starts.
#include "boolean_module.h"
#include "modules.h"
#include "setup_module.h"
#include "wireframe_module.h"

namespace {

const bool registered = (quillan::setup::Register(quillan::shell::Modules()),
                         quillan::wireframe::Register(quillan::shell::Modules()),
                         quillan::boolean::Register(quillan::shell::Modules()), true);

}  // namespace

// Every module of the program plugged into the shell's table at load time, in
// the order the program's main plugs them.
#include "boolean_module.h"
#include "modules.h"
#include "setup_module.h"
#include "wireframe_module.h"

namespace {

const bool registered = (quillan::setup::Register(quillan::shell::Modules()),
                         quillan::wireframe::Register(quillan::shell::Modules()),
                         quillan::boolean::Register(quillan::shell::Modules()), true);

}  // namespace

// The program's entry: the Qt application, the modules plugged into the shell, the start procedure, the event loop.
#include <QApplication>

#include "boolean_module.h"
#include "modules.h"
#include "setup_module.h"
#include "startup.h"
#include "wireframe_module.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Every module fills its entries of the shell's table before the shell starts.
  quillan::shell::ModuleProcedures& modules = quillan::shell::Modules();
  quillan::setup::Register(modules);
  quillan::wireframe::Register(modules);
  quillan::boolean::Register(modules);
  quillan::shell::Main();
  return app.exec();
}

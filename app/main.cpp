// The program's entry: the Qt application, the start procedure, then the event loop.
#include <QApplication>

#include "startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quillan::shell::Main();
  return app.exec();
}

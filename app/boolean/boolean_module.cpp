// The boolean dialog plugged into the program: its entries in the shell's table and its window on the screen.
#include "boolean_module.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <memory>

#include "boolean_dialog.h"
#include "boolean_window.h"
#include "dialogs.h"
#include "editor_windows.h"
#include "quillan/platform/ui.h"
#include "state.h"
#include "windows.h"  // the shell's: frmMain
#include "wireframe_module.h"

namespace quillan::boolean {
namespace {

class QtBooleanView;

// The dialog belongs to the editor: it goes when the editor window goes (the
// switch to the renderer), keeping its state, and comes back when opened.
class EditorHidden : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

struct Module {
  std::unique_ptr<QtBooleanView> view;
  std::unique_ptr<BooleanDialog> controller;
  QPointer<frmBoolean> window;
  QPointer<EditorHidden> editorHidden;
};

// Lives as long as the program; ReleaseBoolean empties it before the end.
Module& M() {
  static Module* m = new Module;
  return *m;
}

class QtBooleanView : public BooleanView {
 public:
  void ShowDialog() override {
    frmBoolean* w = M().window;
    if (!w) return;
    w->show();
    w->raise();
    w->activateWindow();
  }
  void HideDialog() override {
    if (M().window) M().window->hide();
  }
  void ShowState() override {
    if (M().window) M().window->ShowState();
  }
  void ShowProgress(int value) override {
    if (M().window) M().window->ShowProgress(value);
  }
  void SetWaitCursor(bool on) override { platform::ui::setWaitCursor(on); }
  void Message(const std::string& text) override {
    platform::ui::messageBox(text, platform::ui::kOkOnly, shell::Text(2));
  }
  void ShowHelp(int context) override { shell::ShowHelpContext(context); }
};

bool EditorHidden::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && M().window) M().window->hide();
  return QObject::eventFilter(watched, event);
}

BooleanDialog& Controller() {
  Module& m = M();
  if (!m.view) m.view = std::make_unique<QtBooleanView>();
  if (!m.controller) m.controller = std::make_unique<BooleanDialog>(*m.view, [] { return wireframe::Editor(); });
  if (!m.window) {
    m.window = new frmBoolean(shell::LoadedForms().main);
    m.window->SetController(m.controller.get());
  }
  return *m.controller;
}

}  // namespace

BooleanDialog* Dialog() { return M().controller.get(); }
frmBoolean* DialogWindow() { return M().window; }

void ReleaseBoolean() {
  Module& m = M();
  if (m.window) delete m.window.data();
  m.controller.reset();
}

void Register(shell::ModuleProcedures& modules) {
  shell::BooleanProcedures& p = modules.boolean;
  p.StartBoolean = [] {
    if (!wireframe::Editor()) return;
    BooleanDialog& dialog = Controller();
    Module& m = M();
    if (!m.editorHidden) m.editorHidden = new EditorHidden(m.window);
    if (QWidget* editorWindow = wireframe::EditorWindow()) editorWindow->installEventFilter(m.editorHidden);
    dialog.StartBoolean();
  };
  p.PickSolidForBoolean = [](double x, double y) {
    if (BooleanDialog* c = Dialog()) c->PickSolidForBoolean(x, y);
  };
  modules.mainWindowBuilt.push_back([](shell::frmMain& main) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &main, [] { ReleaseBoolean(); });
  });
}

}  // namespace quillan::boolean

// The editor plugged into the program: its entries in the shell's table, its controls on the main window and its screen.
#include "wireframe_module.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <memory>

#include "commands.h"
#include "controls.h"
#include "dialogs.h"
#include "layout.h"
#include "procedures.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/ui.h"
#include "state.h"
#include "ui_EditorStat.h"
#include "ui_EditorToolbar5.h"
#include "ui_EditorToolbar6.h"
#include "ui_EditorToolbar7.h"
#include "ui_EditorToolbar8.h"
#include "ui_EditorToolbar9.h"
#include "ui_EditorViewSwitch.h"
#include "editor_windows.h"
#include "windows.h"  // the shell's: frmMain and its loaded forms

// Q_INIT_RESOURCE declares a function and therefore cannot be used inside a namespace, so this
// wrapper stands at global scope for the code below to call.
static void RegisterEditorResources() { Q_INIT_RESOURCE(editor); }

namespace quillan::wireframe {
namespace {

namespace gdi = platform::gdi;
using forms::control;
using forms::controlArray;
using shell::frmMain;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The sub-tool bars' hints, by bar and button.
const std::array<std::vector<int>, 10> kHints = {{{}, {}, {}, {}, {},
                                                  {36, 37, 38, 39, 40, 41},
                                                  {43, 44, 45, 42},
                                                  {47, 48, 49},
                                                  {28, 55, 54, 53, 56, 57, 58, 29},
                                                  {60, 61, 62, 63}}};

// Declared ahead because Module holds a pointer to it, while the class's own methods need Module
// and M().
class QtEditorUi;

// Everything the editor keeps on the screen.
struct Module {
  // The controller is constructed with a reference to this object, so it has to exist first and
  // stay until the controller is gone.
  std::unique_ptr<QtEditorUi> ui;
  std::unique_ptr<EditorController> controller;
  // The QPointers turn null when Qt destroys the widget, for instance along with its parent. That
  // is why the code tests them before use and can create a lost dialog again.
  QPointer<frmChildEditor> window;
  QPointer<QMdiSubWindow> subWindow;
  QPointer<frmLayerName> layers;
  QPointer<frmSURFREV> revolution;
  QPointer<frmMakeSurf> makeSurface;
  QPointer<frmInput> input;
  QPointer<frmMCR> copyRotate;
  // What the editor uses of the main window, held apart from the window so
  // that nothing reaches into it while it is being destroyed.
  QPointer<QWidget> mainWindow, sidePanel, viewSwitchFrame, statFrame;
  // Indexed by the bar's number; only 5 to 9 are filled, the lower entries stay null.
  std::array<QPointer<QWidget>, 10> toolbars;
  QPointer<QMenu> grouping, addGroup;
  QPointer<QAction> addGroupPlaceholder;
  const QObject* sidePanelId = nullptr;  // compared with, never used
  Ui::Toolbar_5 bar5;
  Ui::Toolbar_6 bar6;
  Ui::Toolbar_7 bar7;
  Ui::Toolbar_8 bar8;
  Ui::Toolbar_9 bar9;
  Ui::stat stat;
  Ui::ViewSwitch viewSwitch;
  // Guards the Ui structures above, whose pointers mean nothing before setupUi has run.
  // BuildControls sets it when its widgets exist, and ReleaseEditor clears it.
  bool controlsBuilt = false;
};

// Lives as long as the program: its windows go with the main window, and
// ReleaseEditor releases the editor before the program ends.
Module& M() {
  static Module* m = new Module;
  return *m;
}

// The wireframes' extension: that of the first import format.
std::string DefaultExtension() {
  const auto& formats = shell::App().settings.ImportFormats;
  // With no import formats in the settings the file dialogs still get an extension, DXF.
  return formats.empty() ? std::string("DXF") : formats.front().Extension;
}

// The program-wide editor fields the shell reads.
void SyncShellState() {
  EditorController* c = M().controller.get();
  if (!c) return;
  shell::EditorFields& f = shell::App().editor;
  const EditorState& s = c->state();
  f.EditPending = s.EditPending;
  f.WireframeFileName = s.WireframeFileName;
  f.WireframeLoadCount = s.WireframeLoadCount;
  f.AutoImportPending = s.AutoImportPending;
  f.AutoImportTitle = s.AutoImportTitle;
}

class QtEditorUi : public EditorUi {
 public:
  void ShowEditorBuffer() override {
    // update() only queues a repaint; the window is drawn when control returns to the event loop.
    if (M().window) M().window->update();
    SyncShellState();
  }
  void ShowViewSwitchPicture() override {
    Module& m = M();
    if (!m.controller || !m.controlsBuilt) return;
    // Without an image behind the device context the label keeps the picture it had.
    if (const QImage* image = gdi::dcImage(m.controller->PictureDc()))
      m.viewSwitch.Picture1->setPixmap(QPixmap::fromImage(*image));
  }
  void SetCursor(EditorCursor cursor) override {
    if (M().window) M().window->ShowCursor(cursor);
  }
  void ShowStatistics(const Statistics& s) override {
    Module& m = M();
    if (!m.controlsBuilt) return;
    m.stat.tgx->setText(q(s.tgx));
    m.stat.tgy->setText(q(s.tgy));
    m.stat.pixelx->setText(q(s.pixelx));
    m.stat.pixely->setText(q(s.pixely));
    m.stat.layers->setText(q(s.layers));
    m.stat.Ang->setText(q(s.ang));
  }
  void Message(const std::string& text) override {
    platform::ui::messageBox(text, platform::ui::kOkOnly, shell::Text(2));
  }
  void NotAvailableYet(const std::string& what) override { shell::NotAvailableYet(what); }
  void ShowGroupingPopup(double x, double y) override {
    Module& m = M();
    if (!m.grouping || !m.window) return;
    // The point is relative to the editor window and is cut to whole pixels. exec does not return
    // until the menu has closed.
    m.grouping->exec(m.window->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y))));
  }
  // At most one of the five bars is visible afterwards; an index outside 5 to 9 hides them all.
  void ShowSubToolbar(int index) override {
    Module& m = M();
    for (int i = 5; i <= 9; ++i)
      if (m.toolbars[i]) m.toolbars[i]->setVisible(i == index);
  }
  void LayoutToolBars() override {
    shell::LayoutToolBars();
    SyncShellState();
  }
  void ShowLayersDialog() override {
    Module& m = M();
    if (!m.controller) return;
    // Created on first use and then kept, so later calls show the same dialog again. It holds on
    // to the controller, which is why ReleaseEditor deletes it before the controller.
    if (!m.layers) m.layers = new frmLayerName(*m.controller, m.mainWindow);
    m.layers->ShowModel();
    m.layers->show();
    m.layers->raise();
    m.layers->activateWindow();
  }
  void LayersDialogChanged() override {
    if (M().layers) M().layers->ShowModel();
  }
  std::optional<std::int32_t> ChooseColour(std::int32_t rgb) override {
    // The colour is packed with red in the lowest byte, then green, then blue: 0xFF8000 is red 0,
    // green 128, blue 255. Qt's own packed value has red and blue the other way round, hence the
    // unpacking by hand here and the packing below.
    const QColor chosen = QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF),
                                                 M().layers.data(), QStringLiteral("Colour"));
    // A cancelled dialog returns an invalid colour, which is passed on as no choice rather than as
    // black.
    if (!chosen.isValid()) return std::nullopt;
    return chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
  }
  void ShowCubePicture(int number) override {
    Module& m = M();
    if (m.controlsBuilt) m.viewSwitch.Picture2->setPixmap(forms::bitmapResource(number, QSize(76, 76)));
  }
  std::optional<bool> ChooseSurfaceInput() override {
    Module& m = M();
    if (!m.makeSurface) m.makeSurface = new frmMakeSurf(m.mainWindow);
    return m.makeSurface->Ask();
  }
  bool ShowRevolutionDialog() override {
    Module& m = M();
    if (!m.controller) return false;
    if (!m.revolution) m.revolution = new frmSURFREV(*m.controller, m.mainWindow);
    return m.revolution->Ask();
  }
  void ShowControlPointInput() override {
    Module& m = M();
    if (!m.controller) return;
    if (!m.input) m.input = new frmInput(*m.controller, m.mainWindow);
    // The boxes are read before the dialog appears, also when it is already open and is only being
    // raised.
    m.input->ReadBoxes();
    m.input->show();
    m.input->raise();
    m.input->activateWindow();
  }
  void AddGroupMenuItem(std::int64_t n, const std::string& caption) override {
    Module& m = M();
    if (!m.addGroup) return;
    QAction* item = m.addGroup->addAction(q(caption));
    // The number in the object name is how HideGroupMenuItem finds the item again, so both must
    // use the same pattern.
    item->setObjectName(QStringLiteral("mnuaddgrouplist_%1").arg(n));
    // The item makes current the group it is captioned with.
    QObject::connect(item, &QAction::triggered, item, [caption] {
      if (EditorController* c = Editor()) c->state().CurrentGroupName = caption;
    });
  }
  void HideGroupMenuItem(std::int64_t n) override {
    Module& m = M();
    if (!m.addGroup) return;
    for (QAction* a : m.addGroup->actions())
      if (a->objectName() == QStringLiteral("mnuaddgrouplist_%1").arg(n)) a->setVisible(false);
  }
  bool ShowCopyRotateDialog() override {
    Module& m = M();
    if (!m.controller) return false;
    if (!m.copyRotate) m.copyRotate = new frmMCR(*m.controller, m.mainWindow);
    return m.copyRotate->Ask();
  }
  std::string ChooseWireframeToOpen() override {
    const shell::SettingsState& settings = shell::App().settings;
    // A local value, so the dialog starts on the first filter at each call, whatever was picked
    // before.
    int filterIndex = 1;
    return shell::ShowOpenDialog(DefaultExtension(), "Open Diduv DXF", filterIndex, settings.ImportOpenFilter,
                                 settings.DxfFolder);
  }
  std::string ChooseWireframeToSave() override {
    const shell::SettingsState& settings = shell::App().settings;
    int filterIndex = 1;
    return shell::ShowSaveDialog(DefaultExtension(), "Save Diduv DXF As", filterIndex, settings.ImportSaveFilter,
                                 settings.DxfFolder);
  }
  bool Ask(const std::string& question) override {
    return platform::ui::messageBox(question, platform::ui::kYesNo, shell::Text(2)) == platform::ui::kYes;
  }
  void ShowWireframePath() override {
    SyncShellState();
    if (M().mainWindow) {
      if (auto* main = qobject_cast<frmMain*>(M().mainWindow.data())) {
        main->ui.Panel3D3_0->setText(q(shell::WireframeCaption(shell::App())));
        // repaint() draws the caption at once, so it is visible even if long work follows before
        // the event loop runs again.
        main->ui.Panel3D3_0->repaint();
      }
    }
  }
  void ClearGroupMenu() override {
    Module& m = M();
    if (!m.addGroup) return;
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop. The placeholder belongs to the main window's form and stays.
    for (QAction* a : m.addGroup->actions())
      if (a != m.addGroupPlaceholder) {
        m.addGroup->removeAction(a);
        // Deletion waits for the event loop, so an item whose signal is still being handled
        // remains valid until then.
        a->deleteLater();
      }
  }
  void StartBoolean() override { shell::StartBoolean(); }
};

// Shows the hints of the sub-tool bars' buttons and turns the view cube.
class ControlEvents : public QObject {
 public:
  using QObject::QObject;

 protected:
  // One filter serves the tool buttons, the cube, the picture and the side panel, and tells them
  // apart by name or address. Only left presses and releases on the cube are consumed; the rest
  // goes on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    Module& m = M();
    if (event->type() == QEvent::Enter) {
      for (int bar = 5; bar <= 9; ++bar) {
        // A negative index means the widget is not a button of that bar. The size check covers
        // buttons that have no hint in kHints.
        const int index = forms::memberIndex(watched, "Command3d" + std::to_string(bar));
        if (index >= 0 && index < static_cast<int>(kHints[bar].size())) shell::ShowStatusText(shell::Text(kHints[bar][index]));
      }
    }
    const bool press = event->type() == QEvent::MouseButtonPress, release = event->type() == QEvent::MouseButtonRelease;
    if (m.controlsBuilt && watched == m.viewSwitch.Picture2 && m.controller && (press || release)) {
      // The cast is valid only because the event type was checked to be a button press or release.
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      const QWidget* picture = m.viewSwitch.Picture2;
      if (mouse->button() != Qt::LeftButton) return false;
      const int x = static_cast<int>(mouse->position().x()), y = static_cast<int>(mouse->position().y());
      if (press)
        m.controller->CubeMouseDown(x, y, picture->width(), picture->height());
      else
        m.controller->CubeMouseUp(x, y, picture->width(), picture->height());
      return true;
    }
    // Comparing with the stored address avoids touching the side panel, which may already be in
    // destruction when an event arrives.
    if (m.controlsBuilt && watched == m.sidePanelId && event->type() == QEvent::Resize) PlaceSidePanels();
    if (m.controlsBuilt && watched == m.viewSwitch.Picture1 && event->type() == QEvent::Resize && m.controller)
      m.controller->ResizeViewSwitchPicture(m.viewSwitch.Picture1->width() - 2, m.viewSwitch.Picture1->height() - 2);
    return QObject::eventFilter(watched, event);
  }

 public:
  // The view switch at the top of the side panel, the statistics below it.
  static void PlaceSidePanels() {
    Module& m = M();
    if (!m.sidePanel || !m.viewSwitchFrame || !m.statFrame) return;
    // Leaves 4 pixels on both sides. For a panel of 200 by 500 and a view switch 180 high, the
    // switch gets (4, 4, 192, 180) and the statistics (4, 188, 192, 308), ending 4 pixels above
    // the bottom. In a panel too short for both, the statistics shrink to height 0.
    const int width = m.sidePanel->width() - 8;
    const int top = m.viewSwitchFrame->sizeHint().height();
    m.viewSwitchFrame->setGeometry(4, 4, width, top);
    m.statFrame->setGeometry(4, 4 + top + 4, width, std::max(0, m.sidePanel->height() - top - 12));
  }
};

template <class Bar>
void ConnectBar(frmMain& main, int number, Bar& bar, ControlEvents* events) {
  // setupUi creates the buttons that the search by name in the next line finds, so it has to come
  // first.
  bar.setupUi(control<QFrame>(&main, "Toolbar", number));
  for (auto [index, button] : controlArray<QToolButton>(&main, "Command3d" + std::to_string(number))) {
    if (index < static_cast<int>(kHints[number].size())) button->setToolTip(q(shell::Text(kHints[number][index])));
    button->installEventFilter(events);
    // The controller is looked up at the click and not captured, because the bars are built
    // without one and it can be replaced or released later. Until it exists a click does nothing.
    QObject::connect(button, &QToolButton::clicked, &main, [number, i = index] {
      EditorController* c = Editor();
      if (!c) return;
      switch (number) {
        case 5: c->VolumeButton(i); break;
        case 6: c->SurfaceButton(i); break;
        case 7: c->CurveButton(i); break;
        case 8: c->EditButton(i); break;
        case 9: c->GridButton(i); break;
        default: break;
      }
      SyncShellState();
    });
  }
}

// Fills the main window's frames with the editor's controls and connects them. No controller is
// needed yet, since the handlers ask Editor() when they run. The Ui structures must be set up
// before their members are connected, and controlsBuilt comes after that, as it opens them to
// QtEditorUi and the event filter.
void BuildControls(frmMain& main) {
  RegisterEditorResources();
  Module& m = M();
  m.mainWindow = &main;
  m.sidePanel = main.ui.Toolbar_0;
  m.sidePanelId = main.ui.Toolbar_0;
  m.viewSwitchFrame = main.ui.ViewSwitch;
  m.statFrame = main.ui.stat;
  for (int i = 5; i <= 9; ++i) m.toolbars[i] = control<QWidget>(&main, "Toolbar", i);
  m.grouping = main.ui.mnugrouping;
  m.addGroup = main.ui.mnuaddgroup;
  m.addGroupPlaceholder = main.ui.mnuaddgrouplist_0;
  // Owned by the main window, so the filter goes when the window does.
  auto* events = new ControlEvents(&main);
  ConnectBar(main, 5, m.bar5, events);
  ConnectBar(main, 6, m.bar6, events);
  ConnectBar(main, 7, m.bar7, events);
  ConnectBar(main, 8, m.bar8, events);
  ConnectBar(main, 9, m.bar9, events);
  m.stat.setupUi(main.ui.stat);
  m.viewSwitch.setupUi(main.ui.ViewSwitch);
  for (int n = 4; n <= 9; ++n) {
    QLineEdit* box = control<QLineEdit>(&main, "Text", n);
    // The boxes are not an array of the form: Text4 .. Text9 by name.
    if (!box) box = main.findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n));
    QObject::connect(box, &QLineEdit::textChanged, &main, [n](const QString& text) {
      // Text typed before the editor exists is dropped here; OpenEditorWindow reads the boxes
      // again once it has a controller.
      if (EditorController* c = Editor()) c->StatisticsBoxChanged(n, text.toStdString());
    });
  }
  const std::pair<QPushButton*, const char*> views[] = {{m.viewSwitch.TopView, "TOPVIEWONLY"},
                                                         {m.viewSwitch.SideViewX, "SIDEXVIEWONLY"},
                                                         {m.viewSwitch.SideViewY, "SIDEYVIEWONLY"},
                                                         {m.viewSwitch.Perspective, "PERSPECTVIEWONLY"},
                                                         {m.viewSwitch.AllView, "ALLVIEW"}};
  // The names are those SwitchView understands: four full-window viewports from kViewports, and
  // ALLVIEW for the quadrants.
  for (auto [button, name] : views)
    QObject::connect(button, &QPushButton::clicked, &main, [view = std::string(name)] {
      if (EditorController* c = Editor()) c->ViewButton(view);
    });
  m.viewSwitch.Picture2->setPixmap(forms::bitmapResource(102, QSize(76, 76)));
  m.viewSwitch.Picture2->installEventFilter(events);
  m.viewSwitch.Picture1->installEventFilter(events);
  main.ui.Toolbar_0->installEventFilter(events);
  // The grouping popup's items.
  QObject::connect(main.ui.mnunewgroup, &QAction::triggered, &main, [] {
    if (EditorController* c = Editor()) c->GroupingMenu(kNewGroup);
  });
  // Connected to the opening of the submenu and not to a click, because this entry is itself a
  // menu; its items only choose the current group.
  QObject::connect(main.ui.mnuaddgroup, &QMenu::aboutToShow, &main, [] {
    if (EditorController* c = Editor()) c->GroupingMenu(kAddToGroup);
  });
  QObject::connect(main.ui.mnubreakgroup, &QAction::triggered, &main, [] {
    if (EditorController* c = Editor()) c->GroupingMenu(kBreakGroup);
  });
  // The menu's Save As is the user's command; the mode switch's offer to
  // save (the same procedure of the shell) stays quiet while it cannot save.
  QObject::disconnect(main.ui.mnuFileSaveAsChild, &QAction::triggered, nullptr, nullptr);
  QObject::connect(main.ui.mnuFileSaveAsChild, &QAction::triggered, &main, [] {
    if (EditorController* c = Editor()) c->FileMenuSaveAs();
    SyncShellState();
  });
  m.controlsBuilt = true;
  // Placed once by hand, because the filter ignores resize events of the side panel while
  // controlsBuilt is false.
  ControlEvents::PlaceSidePanels();
  // Releases the editor while the main window and the application object still exist.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &main, [] { ReleaseEditor(); });
}

// The first call builds the window, the interface and the controller in that order; later calls
// only show them again. Returns false when there is no main window to hold the editor.
bool OpenEditorWindow() {
  Module& m = M();
  frmMain* main = shell::LoadedForms().main;
  if (!main) return false;
  RegisterEditorResources();
  if (!m.window) {
    m.window = new frmChildEditor;
    m.window->setWindowTitle(q(shell::Text(2) + " Wireframe Editor"));
    m.subWindow = main->ui.MdiArea->addSubWindow(m.window, Qt::FramelessWindowHint);
    // Closing must not destroy the subwindow, because the editor window inside it and the
    // controller are used again on the next opening.
    m.subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m.subWindow->showMaximized();
    if (!m.ui) m.ui = std::make_unique<QtEditorUi>();
    // Taken after showMaximized, so that the controller starts with the size the window has inside
    // the MDI area.
    const QSize size = m.window->size();
    m.controller = std::make_unique<EditorController>(*m.ui, size.width(), size.height());
    // The commands are registered before the window gets the controller and can send input to it.
    RegisterCommands(*m.controller);
    m.window->SetController(m.controller.get());
    if (m.controlsBuilt) {
      // The boxes keep what the user typed before the editor first opened.
      for (int n = 4; n <= 9; ++n)
        if (auto* box = main->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n)))
          m.controller->StatisticsBoxChanged(n, box->text().toStdString());
      // The label may have had its resize event before there was a controller, so the picture's
      // size is passed on here.
      m.controller->ResizeViewSwitchPicture(m.viewSwitch.Picture1->width() - 2, m.viewSwitch.Picture1->height() - 2);
    }
  } else {
    m.subWindow->showMaximized();
    m.window->show();
  }
  // Shown from here on: the tool bars are laid out for the editor.
  m.controller->state().EditorShown = true;
  shell::App().editor.EditorShown = true;
  m.controller->Resize(m.window->width(), m.window->height(), false);
  m.window->setFocus();
  return true;
}

// Nothing is deleted, so OpenEditorWindow can bring the same drawing back. The layers and input
// dialogs are hidden too because they are opened with show() and may still be on the screen.
void HideEditorWindow() {
  Module& m = M();
  if (m.controller) m.controller->LeaveEditorMode();
  for (QWidget* dialog : {static_cast<QWidget*>(m.layers.data()), static_cast<QWidget*>(m.input.data())})
    if (dialog) dialog->hide();
  if (m.subWindow) m.subWindow->hide();
  SyncShellState();
}

}  // namespace

// Null before the first OpenEditorWindow and after ReleaseEditor, so callers have to test it.
EditorController* Editor() { return M().controller.get(); }
frmChildEditor* EditorWindow() { return M().window; }
frmLayerName* LayersDialog() { return M().layers; }

// The order matters: dialogs that were given the controller go first, then the window is detached
// from it, then the subwindow is deleted together with the editor window inside it, and only then
// the controller. A second call finds null pointers and does nothing more.
void ReleaseEditor() {
  Module& m = M();
  if (m.layers) delete m.layers.data();
  if (m.revolution) delete m.revolution.data();
  if (m.makeSurface) delete m.makeSurface.data();
  if (m.input) delete m.input.data();
  if (m.copyRotate) delete m.copyRotate.data();
  // Events delivered to the window during its destruction must not reach the controller any more.
  if (m.window) m.window->SetController(nullptr);
  if (m.subWindow) delete m.subWindow.data();
  m.controller.reset();
  // The controls belong to the main window, which goes with the program.
  m.controlsBuilt = false;
}

// Fills the shell's table with the editor's entry points. Apart from opening and hiding, the
// entries look up the controller when called and do nothing to the drawing while there is none.
void Register(shell::ModuleProcedures& modules) {
  shell::EditorProcedures& p = modules.editor;
  p.OpenEditorWindow = OpenEditorWindow;
  p.HideEditorWindow = HideEditorWindow;
  p.RebuildEditorScene = [] {
    if (EditorController* c = Editor()) {
      c->EnterEditorMode();
      // The small picture is painted after the editor mode has been entered.
      c->PaintViewSwitch();
    }
  };
  p.EndPointEdit = [] {
    if (EditorController* c = Editor()) c->EndPointEdit();
    // The shell's copy of the state is brought up to date before control returns to it.
    SyncShellState();
  };
  // The mode switch's offer to save, which arms the renderer's import.
  p.SaveWireframeAs = [] {
    if (EditorController* c = Editor()) c->FileMenuSaveAs();
    SyncShellState();
  };
  p.LoadWireframeCommand = [] {
    if (EditorController* c = Editor()) c->FileMenuLoad();
    SyncShellState();
  };
  p.SaveWireframeCommand = [] {
    if (EditorController* c = Editor()) c->FileMenuSave();
    SyncShellState();
  };
  p.EditorToolButton = [](int index) {
    if (EditorController* c = Editor()) c->MainToolButton(index);
    SyncShellState();
  };
  // Only queued here; the controls are built when the shell runs this list with its finished main
  // window.
  modules.mainWindowBuilt.push_back(BuildControls);
}

}  // namespace quillan::wireframe

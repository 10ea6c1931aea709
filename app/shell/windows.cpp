// The splash, About and main windows: tool bars, panels, menus and the commands they run.
#include "windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

#include "controls.h"
#include "dialogs.h"
#include "layout.h"
#include "material_panel.h"
#include "modules.h"
#include "procedures.h"
#include "projects.h"
#include "viewer_window.h"
#include "viewers.h"
#include "quillan/platform/help.h"
#include "quillan/platform/settings.h"
#include "quillan/platform/ui.h"
#include "startup.h"

namespace quillan::shell {
namespace {

namespace ui = platform::ui;
using forms::control;
using forms::controlArray;

// Turns button clicks, menu picks and window events into calls on the project, viewer, material
// and editor modules, and writes what the state and the layout functions decide back into the
// widgets. The main window's constructor makes the connections; Load then gives it caption, size,
// place and recent list. A resize of the client area comes in through eventFilter and places the
// panels first, then the tool buttons inside them, then the viewers. Layout positions are in twips
// and become pixels here. The free functions at the end find the main window through LoadedForms
// and do nothing while that pointer is null.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Converts both corners and subtracts, so rectangles that share an edge in twips share it in
// pixels too. Were 15 twips one pixel with fractions dropped, x 10 and width 10 would give edges 0
// and 1, hence width 1; the width converted alone would be 0 and leave a gap before a neighbour at
// 20.
QRect toPixels(const Rect& r) {
  int x0 = ui::twipsToPixels(r.x), y0 = ui::twipsToPixels(r.y);
  int x1 = ui::twipsToPixels(r.x + r.width), y1 = ui::twipsToPixels(r.y + r.height);
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Works from the widget's present size, so callers must size it first. A 400 pixel wide window on
// a 1920 pixel wide screen gets x = 760.
void centreOnScreen(QWidget* w) {
  ui::ScreenSize s = ui::screenSize();
  w->move((s.width - w->width()) / 2, (s.height - w->height()) / 2);
}

// A panel of product text in a larger bold type, and the picture below it.
void setHeading(QLabel* label, const std::string& text, int pointSize) {
  // Starting from the label's own font keeps its family; size and weight are all that change.
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setBold(true);
  label->setFont(font);
  label->setText(q(text));
}

// The minimum size does not depend on a layout having run, so the picture can be fetched in a
// constructor.
void setPicture(QLabel* label) { label->setPixmap(forms::bitmapResource(101, label->minimumSize())); }

// Menu texts show '&' as a mnemonic; a path's own '&' must stay a character.
QString menuText(const std::string& path) { return q(path).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// The record is made at the first call with its pointers null and lives until the program ends.
// Callers test a pointer before they use it.
Forms& LoadedForms() {
  static Forms f;
  return f;
}

frmSplash::frmSplash(AppState& state) {
  forms::initFormResources();
  ui.setupUi(this);
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setHeading(ui.panel3d1_3, Text(state, 2), 18);
  setPicture(ui.Image1);
  QFont small(QStringLiteral("MS Sans Serif"));
  // If the named family is not installed, the hint makes Qt choose another sans serif face.
  small.setStyleHint(QFont::SansSerif);
  small.setPointSize(8);
  ui.panel3d1_1->setFont(small);
  ui.panel3d1_1->setText(q(Text(state, 3)));
  // Size before place: the centring reads the width and height that this call settles.
  adjustSize();
  centreOnScreen(this);
}

frmAbout::frmAbout(AppState& state) {
  forms::initFormResources();
  ui.setupUi(this);
  ui.Panel3D1_1->setText(q(Text(state, 3)));
  setHeading(ui.Panel3D1_2, Text(state, 2), 16);
  setPicture(ui.Image1);
  setWindowTitle(q("About " + Text(state, 2)));
  // Hiding a dialog ends its exec(), so the button returns control to ShowAbout and leaves the
  // object alive for the next call.
  connect(ui.Command1, &QPushButton::clicked, this, &QDialog::hide);
  adjustSize();
  centreOnScreen(this);
}

// The dialog is built at the first call and kept for later ones, so its texts are read from the
// state once. exec() holds the caller until the dialog is hidden.
void ShowAbout() {
  Forms& f = LoadedForms();
  if (!f.about) f.about = new frmAbout(App());
  f.about->exec();
}

frmMain::frmMain(AppState& state) : state_(state) {
  forms::initFormResources();
  ui.setupUi(this);
  // No docks to animate: the client area follows a resize at once.
  setAnimated(false);
  ui.mnuFileRecent_999->setSeparator(true);
  ui.mnuFileChildLine->setSeparator(true);
  // Menus that are not on the bar: the editor's File menu shows only in the
  // editor, the grouping menu pops up over the editor window.
  ui.mnuFileChild->menuAction()->setVisible(false);
  ui.MdiArea->setBackground(QColor(0x80, 0x80, 0x80));
  // Resize events of the client area, not of the whole window, drive the layout; eventFilter picks
  // them out.
  ui.Client->installEventFilter(this);
  for (const char* array : {"Command1", "Command3d1", "Command2"}) {
    for (auto [index, button] : controlArray<QToolButton>(this, array)) {
      // The filter lets eventFilter show the button's hint in the status panel while the pointer
      // is over it; the tool tip carries the same text. A negative hint number means the button
      // has neither.
      button->installEventFilter(this);
      int n = HintNumber(array, index);
      if (n >= 0) button->setToolTip(q(Text(state_, n)));
    }
  }
  // Button 5 has no function and never shows; 6 shows while jobs are queued.
  ui.Command3d1_5->hide();
  ui.Command3d1_6->hide();
  // LayoutToolBars later shows the buttons its layout names as visible. A button the layout does
  // not name keeps the state given here.
  for (auto [index, button] : controlArray<QToolButton>(this, "Command2")) button->hide();
  ui.Command1_1->hide();
  connectCommands();
  connectMaterialList();
  // Viewer windows live in this window's client area.
  Viewers().SetWindowFactory([](int slot) { return MakeProgramViewerWindow(Viewers(), slot); });
  connect(ui.MdiArea, &QMdiArea::subWindowActivated, this, [this] { LayoutToolBars(); });
  // The modules' controls of this window.
  for (const auto& connectControls : Modules().mainWindowBuilt) connectControls(*this);
}

frmMain::~frmMain() {
  // ~QWidget closes the viewer windows, and the client area then reports
  // activations to this window after its own part is gone.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

void frmMain::Load() {
  setWindowTitle(q(Text(state_, 2)));
  ui.mnuHelp->setTitle(QStringLiteral("&Help"));
  ui::ScreenSize s = ui::screenSize();
  // Multiplying before dividing loses less to whole-number division: 1366 gives 1092, where 1366 /
  // 10 * 8 would give 1088. The resize must come before the centring, which reads the new size.
  resize(s.width * 8 / 10, s.height * 8 / 10);
  centreOnScreen(this);
  // Fills the recent list in the state, which ShowRecentProjects then copies into the menu; the
  // other way round the menu would show the list as it was before loading.
  LoadRecentProjects(state_);
  ShowRecentProjects();
  InitViewportRecords(state_);
  ui::setWaitCursor(false);
}

// Joins list and material panel both ways: the panel's changed callback redraws the list, and the
// list's signals go back as clicks. fillingList_ keeps the first from setting off the second.
void frmMain::connectMaterialList() {
  // Looks the window up at each call instead of holding this, so a change reported while no main
  // window is registered is passed over.
  Materials().changed = [] {
    if (frmMain* m = LoadedForms().main) m->ShowMaterialPanel();
  };
  // Row -1 means that no row is current, as after the list is cleared, and is no click.
  connect(ui.List1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!fillingList_ && row >= 0) Materials().Click(row);
  });
  // Qt sends no currentRowChanged for a click on the row that is already current, so that click is
  // taken here. A click on another row arrives by both signals, and Click then runs for the same
  // row twice.
  connect(ui.List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!fillingList_) Materials().Click(ui.List1->row(item));
  });
  connect(ui.List1, &QListWidget::itemDoubleClicked, this, [] { Materials().DoubleClick(); });
  // A list widget receives its mouse events on its viewport, so a filter on List1 itself would
  // miss the button release.
  ui.List1->viewport()->installEventFilter(this);
  ShowMaterialPanel();
}

void frmMain::ShowMaterialPanel() {
  const MaterialPanel& panel = Materials();
  // Clearing, filling and selecting below make List1 send currentRowChanged. With the flag up
  // those signals are not taken for clicks by the user; it must come down again before returning,
  // or real clicks would be lost.
  fillingList_ = true;
  const auto& items = panel.Items();
  // Rows are compared with the items first, and the list is rebuilt only on a difference. A
  // rebuild would throw away the current row and scroll position even when nothing had changed.
  bool same = ui.List1->count() == static_cast<int>(items.size());
  for (int row = 0; same && row < ui.List1->count(); ++row) {
    same = ui.List1->item(row)->text() == q(items[static_cast<std::size_t>(row)].text);
  }
  if (!same) {
    ui.List1->clear();
    for (const MaterialItem& item : items) ui.List1->addItem(q(item.text));
  }
  // Runs after any rebuild, because clear() leaves no current row.
  if (panel.SelectedRow() != ui.List1->currentRow()) ui.List1->setCurrentRow(panel.SelectedRow());
  fillingList_ = false;
  if (ui.txtMaterial->text() != q(panel.BoxText())) ui.txtMaterial->setText(q(panel.BoxText()));
}

void frmMain::connectCommands() {
  connect(ui.mnuFileOpen_0, &QAction::triggered, this, [] { NewProject(); });
  connect(ui.mnuFileOpen_1, &QAction::triggered, this, [] { OpenProjectCommand(); });
  connect(ui.mnuFileOpen_2, &QAction::triggered, this, [] { ViewImage(); });
  // Recent items count from 1, in the menu names as in the state's arrays. The lambda copies i, so
  // each item keeps its own number after the loop.
  for (int i = 1; i <= RecentList::kItems; ++i) {
    connect(control<QAction>(this, "mnuFileRecent", i), &QAction::triggered, this, [i] { OpenRecentProject(i); });
  }
  connect(ui.mnuFileExit_0, &QAction::triggered, this, [] { QuitProgram(); });
  connect(ui.mnuFileExitChild, &QAction::triggered, this, [] { QuitProgram(); });
  connect(ui.mnuFileLoadChild, &QAction::triggered, this, [] { LoadWireframeCommand(); });
  connect(ui.mnuFileSaveChild, &QAction::triggered, this, [] { SaveWireframeCommand(); });
  connect(ui.mnuFileSaveAsChild, &QAction::triggered, this, [] { SaveWireframeAs(); });
  connect(ui.mnuEditLights, &QAction::triggered, this, [this] { ShowLights(state_.project.ProjectDb, 0); });
  connect(ui.mnuEditCamera, &QAction::triggered, this, [this] { ShowCameras(state_.project.ProjectDb); });
  connect(ui.mnuEditViewports, &QAction::triggered, this, [this] { ShowViewports(state_.project.ProjectDb); });
  connect(ui.mnuEditScene, &QAction::triggered, this, [this] {
    // With no viewer the slot is 0, which the range test turns away, so the command then does
    // nothing.
    int slot = ActiveViewerSlot();
    if (slot >= 1 && slot <= kViewerSlots) ShowOutput(state_.project.ProjectDb, 1, slot);
  });
  connect(ui.mnuWindowTileHorizontally, &QAction::triggered, this, [this] { arrangeViewers(0); });
  connect(ui.mnuWindowTileVertically, &QAction::triggered, this, [this] { arrangeViewers(1); });
  connect(ui.mnuWindowCascade, &QAction::triggered, this, [this] { arrangeViewers(2); });
  connect(ui.mnuWindowArrangeIcons, &QAction::triggered, this, [this] { arrangeViewers(3); });
  connect(ui.mnuWindow, &QMenu::aboutToShow, this, &frmMain::fillWindowMenu);
  connect(ui.mnuHelpContents, &QAction::triggered, this, [] { ShowHelpContents(); });
  connect(ui.mnuHelpHowTo, &QAction::triggered, this, [] { ShowHelpOnHelp(); });
  connect(ui.mnuHelpAbout, &QAction::triggered, this, [] { ShowAbout(); });

  connect(ui.Command1_0, &QToolButton::clicked, this, [this] {
    // An open project is closed before the editor takes over the window.
    if (ProjectIsOpen(state_)) CloseProject();
    ShowWireframeEditor();
  });
  connect(ui.Command1_1, &QToolButton::clicked, this, [this] {
    // ShowRenderer changes the editor state first, so that the layout after it is worked out for
    // the renderer.
    ShowRenderer();
    LayoutToolBars();
    ui.Command3d1_1->setFocus();
  });
  for (auto [index, button] : controlArray<QToolButton>(this, "Command3d1")) {
    connect(button, &QToolButton::clicked, this, [this, i = index] { rendererButton(i); });
  }
  for (auto [index, button] : controlArray<QToolButton>(this, "Command2")) {
    connect(button, &QToolButton::clicked, this, [i = index] { EditorToolButton(i); });
  }
}

void frmMain::rendererButton(int index) {
  namespace button = renderer_button;
  // Read afresh at each click, since opening or closing a project can change it.
  const std::int32_t db = state_.project.ProjectDb;
  switch (index) {
    case button::NewProject: NewProject(); break;
    case button::OpenProject: OpenProjectCommand(); break;
    case button::TileViewers: arrangeViewers(0); break;
    case button::MaximiseViewer:
      // No viewer may be active, and then there is nothing to maximise.
      if (QMdiSubWindow* w = ui.MdiArea->activeSubWindow()) w->showMaximized();
      break;
    case button::StartBatch: RunBatch(); break;
    case button::MaterialLibrary: TakeMaterialFromLibrary(); break;
    case button::EditLights: ShowLights(db, 0); break;
    case button::EditCamera: ShowCameras(db); break;
    case button::CameraViews: ShowViewports(db); break;
    case button::RenderImage: RenderImage(); break;
    case button::ViewImage: ViewImage(); break;
    case button::ProgramHelp: ShowHelpContents(); break;
    default: break;
  }
}

// The tag is text on the widget inside the subwindow: "3" gives slot 3, while a missing or
// non-numeric tag fails the conversion and gives 0, the same answer as no viewer.
int frmMain::ActiveViewerSlot() const {
  // The client area keeps its current viewer while another window has the focus.
  QMdiSubWindow* w = ui.MdiArea->currentSubWindow();
  if (!w || !w->widget()) return 0;
  bool ok = false;
  int slot = w->widget()->property("tag").toString().toInt(&ok);
  return ok ? slot : 0;
}

// The values of how: 0 and 1 tile the viewers in the two directions, 2 cascades them, and 3 lines
// up the minimised ones. Any other value would tile like 1.
void frmMain::arrangeViewers(int how) {
  QList<QMdiSubWindow*> windows = ui.MdiArea->subWindowList();
  if (how == 2) {
    ui.MdiArea->cascadeSubWindows();
    return;
  }
  if (how == 3) {
    // Minimised viewers in a row along the bottom of the client area.
    int x = 0;
    for (QMdiSubWindow* w : windows) {
      if (!w->isMinimized()) continue;
      w->move(x, ui.MdiArea->viewport()->height() - w->height());
      // Each minimised window starts where the one before it ends: widths of 160 give x = 0, 160,
      // 320.
      x += w->width();
    }
    return;
  }
  QList<QMdiSubWindow*> open;
  for (QMdiSubWindow* w : windows) {
    // Minimised and hidden viewers take no share of the tiled area and stay as they are.
    if (!w->isMinimized() && w->isVisible()) open << w;
  }
  QRect area = ui.MdiArea->viewport()->rect();
  std::vector<Rect> rects =
      TileWindows({area.x(), area.y(), area.width(), area.height()}, static_cast<int>(open.size()), how == 0);
  for (qsizetype i = 0; i < open.size(); ++i) {
    const Rect& r = rects[static_cast<std::size_t>(i)];
    // A maximised viewer must return to its normal state before it is given its tile.
    open[i]->showNormal();
    open[i]->setGeometry(r.x, r.y, r.width, r.height);
  }
}

// Runs each time the menu is about to open, so titles, order and check mark follow the viewers of
// that moment.
void frmMain::fillWindowMenu() {
  // The fixed commands, then one item per viewer window.
  for (QAction* a : ui.mnuWindow->actions()) {
    // The property marks items added below. The fixed commands lack it, read as false and stay.
    if (a->property("viewerItem").toBool()) {
      ui.mnuWindow->removeAction(a);
      // removeAction takes the item off the menu without deleting it, so it has to be deleted
      // separately.
      a->deleteLater();
    }
  }
  int n = 0;
  for (QMdiSubWindow* w : ui.MdiArea->subWindowList()) {
    QAction* a = ui.mnuWindow->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
    a->setProperty("viewerItem", true);
    a->setCheckable(true);
    a->setChecked(w == ui.MdiArea->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] { ui.MdiArea->setActiveSubWindow(w); });
  }
}

void frmMain::ShowRecentProjects() {
  for (int i = 1; i <= RecentList::kItems; ++i) {
    QAction* item = control<QAction>(this, "mnuFileRecent", i);
    // The state holds the plain caption; doubling happens on the way to the menu, so "R&D" is set
    // as "R&&D" and shows as "R&D".
    item->setText(menuText(state_.recent.caption[static_cast<std::size_t>(i)]));
    item->setVisible(state_.recent.shown[static_cast<std::size_t>(i)]);
  }
  ui.mnuFileRecent_999->setVisible(state_.recent.separatorShown);
}

void frmMain::SetStatus(const QString& text) { ui.Panel3D3_1->setText(text); }

// Button 6 takes its place from button 13, so this must run after 13 has been placed;
// LayoutToolBars calls it once its buttons are set. With 13 at x = 300, 24 wide, and a gap of 2
// pixels, 6 lands at x = 326.
void frmMain::placeBatchButton() {
  QToolButton* b6 = ui.Command3d1_6;
  QToolButton* b13 = ui.Command3d1_13;
  if (!batchButtonShown_) {
    b6->hide();
    return;
  }
  b6->setGeometry(b13->x() + b13->width() + ui::twipsToPixels(30), b13->y(), b13->width(), b13->height());
  b6->show();
}

void frmMain::ShowBatchButton(bool shown) {
  // The wish is kept, not just applied, so that every later layout shows or hides the button the
  // same way.
  batchButtonShown_ = shown;
  placeBatchButton();
}

void frmMain::SetDatabaseCommandsEnabled(bool enabled) {
  for (int i : kDatabaseButtons) {
    // A number in the list without a button on the form is skipped.
    if (QToolButton* b = control<QToolButton>(this, "Command3d1", i)) b->setEnabled(enabled);
  }
  ui.Command1_0->setEnabled(enabled);
  // Exit in the File menu is switched along with the database commands; the Exit of the editor's
  // File menu is not.
  for (QAction* a : {ui.mnuFileOpen_0, ui.mnuFileOpen_1, ui.mnuEditLights, ui.mnuEditCamera, ui.mnuEditViewports,
                     ui.mnuEditScene, ui.mnuFileExit_0}) {
    a->setEnabled(enabled);
  }
  for (int i = 1; i <= RecentList::kItems; ++i) control<QAction>(this, "mnuFileRecent", i)->setEnabled(enabled);
  ui.List1->setEnabled(enabled);
}

void frmMain::BeginRegenProgress(int objects) {
  QProgressBar* bar = ui.RegenProgressBar;
  const QRect inner = ui.Toolbar_3->contentsRect();
  // Places the bar by its right end: a status bar of 800 pixels, a bar of 200 and a margin of 10
  // give x = 590. The label then ends 4 pixels to the left of it.
  const int x = ui.Toolbar_3->width() - (bar->width() + ui::twipsToPixels(150));
  bar->move(x, (inner.height() - bar->height()) / 2 + inner.y());
  // The label's width is used in the next line, so it must fit its text first.
  ui.lblregenerating->adjustSize();
  ui.lblregenerating->move(x - ui.lblregenerating->width() - 4, (inner.height() - ui.lblregenerating->height()) / 2 + inner.y());
  // A negative count becomes 0. Qt draws a bar whose range is 0 to 0 as a busy indicator.
  bar->setRange(0, std::max(0, objects));
  bar->setValue(0);
  bar->show();
  ui.lblregenerating->show();
  // The status panels occupy the same strip, so bar and label are lifted above them.
  bar->raise();
  ui.lblregenerating->raise();
}

void frmMain::StepRegenProgress(int value) { ui.RegenProgressBar->setValue(value); }

void frmMain::EndRegenProgress() {
  ui.RegenProgressBar->hide();
  ui.lblregenerating->hide();
}

void frmMain::LayoutToolBars() {
  const int barWidth = ui::pixelsToTwips(ui.Toolbar_1->width());
  // The qualified name reaches the layout function that takes state and width; unqualified, the
  // name would find this member instead.
  ToolBarLayout l = shell::LayoutToolBars(state_, barWidth);
  // Centres the buttons in the bar's height: a bar of 40 pixels and buttons of 24 give top = 8.
  const int top = (ui.Toolbar_1->height() - ui::twipsToPixels(kButtonSize)) / 2;
  auto apply = [&](const char* array, const std::map<int, Placement>& placements) {
    for (const auto& [index, p] : placements) {
      QToolButton* b = control<QToolButton>(this, array, index);
      if (!b) continue;
      if (p.visible) {
        b->setGeometry(ui::twipsToPixels(p.left), top, ui::twipsToPixels(kButtonSize), ui::twipsToPixels(kButtonSize));
        b->show();
        b->update();
      } else {
        b->hide();
      }
    }
  };
  apply("Command1", l.mode);
  apply("Command3d1", l.renderer);
  apply("Command2", l.editor);
  // Comes after the renderer buttons, because it measures from button 13 and has the last word on
  // button 6.
  placeBatchButton();
  QRect inner = ui.Toolbar_2->contentsRect();
  (l.toolPanelWide ? ui.ToolPanel : ui.InfoPanel)->setGeometry(inner);
  // An empty optional means "leave it as it is", which differs from a value of false: false hides
  // both menus, empty does not touch them. Caption and project panel below follow the same rule.
  if (l.editAndWindowMenus) {
    ui.mnuEdit->menuAction()->setVisible(*l.editAndWindowMenus);
    ui.mnuWindow->menuAction()->setVisible(*l.editAndWindowMenus);
  }
  if (l.caption) setWindowTitle(q(*l.caption));
  if (l.projectPanel) ui.Panel3d5_1->setText(q(*l.projectPanel));
  ui.Panel3D3_0->setText(q(l.modePanel));
  ui.Toolbar_1->update();
  ui.Toolbar_2->update();
  ui.Toolbar_3->update();
}

void frmMain::LayoutMainPanels() {
  QSize size = ui.Client->size();
  // The layout reckons in twips, so the client size is converted on the way in and the rectangles
  // on the way out.
  PanelsLayout p = shell::LayoutMainPanels(ui::pixelsToTwips(size.width()), ui::pixelsToTwips(size.height()));
  ui.Toolbar_1->setGeometry(toPixels(p.topBar));
  ui.Toolbar_2->setGeometry(toPixels(p.secondBar));
  ui.Toolbar_0->setGeometry(toPixels(p.sidePanel));
  ui.Toolbar_3->setGeometry(toPixels(p.statusBar));
  ui.MdiArea->setGeometry(toPixels(p.client));
  ui.List1->setGeometry(toPixels(p.list));
  if (state_.editor.EditorShown) {
    for (QWidget* w : {static_cast<QWidget*>(ui.ViewSwitch), static_cast<QWidget*>(ui.stat)}) {
      w->setEnabled(true);
      w->show();
    }
  } else {
    ui.List1->setEnabled(true);
    ui.List1->show();
  }
  // The status bar: mode panel, message panel, a last panel; the repaint
  // progress sits at its right end while a viewer repaints.
  QRect bar = ui.Toolbar_3->contentsRect().adjusted(2, 2, -2, -2);
  const int side = ui::twipsToPixels(1500);
  ui.Panel3D3_0->setGeometry(bar.x(), bar.y(), side, bar.height());
  // QRect::right() is the last pixel inside, hence the + 1. With bar.x() = 2, a width of 796 and
  // side = 100, the last panel covers 698 to 797.
  ui.Panel3D3_2->setGeometry(bar.right() - side + 1, bar.y(), side, bar.height());
  // The middle panel gets what the two side panels and two gaps of 2 pixels leave: 796 - 200 - 4 =
  // 592, starting at 104. In a very narrow window the width stops at 0.
  ui.Panel3D3_1->setGeometry(bar.x() + side + 2, bar.y(), std::max(0, bar.width() - 2 * side - 4), bar.height());
  for (QWidget* w : {static_cast<QWidget*>(ui.Toolbar_0), static_cast<QWidget*>(ui.Toolbar_1),
                     static_cast<QWidget*>(ui.Toolbar_2), static_cast<QWidget*>(ui.Toolbar_3)}) {
    w->setEnabled(true);
    w->show();
    w->update();
  }
}

void frmMain::onClientResized() {
  // A minimised window has no useful client size to lay out.
  if (isMinimized()) return;
  LayoutMainPanels();
  // Must follow the panels, since it reads the widths and heights they were just given.
  LayoutToolBars();
  QMdiSubWindow* active = ui.MdiArea->activeSubWindow();
  // Tiling restores every viewer to normal size, so it is left out while the active one is
  // maximised.
  if (ProjectIsOpen(state_) && active && !active->isMaximized()) arrangeViewers(0);
}

void frmMain::ShowWireframeEditor() {
  // If the editor window does not open, nothing has been changed yet and the renderer's panels
  // stay.
  if (!OpenEditorWindow()) return;
  state_.editor.EditorShown = true;
  ui.InfoPanel->hide();
  ui.List1->hide();
  ui.ToolPanel->show();
  ui.ViewSwitch->show();
  ui.ViewSwitch->update();
  ui.stat->show();
  // Two File menus share the bar's place; one is hidden as the other appears, and ShowRenderer
  // swaps them back.
  ui.mnuFile->menuAction()->setVisible(false);
  ui.mnuFileChild->menuAction()->setVisible(true);
  RebuildEditorScene();
  ui.Panel3D3_0->setText(q(WireframeCaption(state_)));
  ui.Toolbar_3->update();
}

void frmMain::ShowRenderer() {
  // An unfinished point edit is ended while the editor is still shown, before its window is
  // hidden.
  if (state_.editor.EditPending) EndPointEdit();
  if (state_.editor.EditorShown) HideEditorWindow();
  ui.ToolPanel->hide();
  ui.ViewSwitch->hide();
  ui.stat->hide();
  ui.InfoPanel->show();
  ui.List1->show();
  ui.mnuFileChild->menuAction()->setVisible(false);
  ui.mnuFile->menuAction()->setVisible(true);
  // Cleared after the test above, which needs the old value to know whether there is an editor
  // window to hide.
  state_.editor.EditorShown = false;
  SaveWireframeAs();
  // Tested after the save, so that a request raised during it is still seen.
  if (state_.editor.AutoImportPending) NewProject();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.List1->viewport() && event->type() == QEvent::MouseButtonRelease) {
    Materials().MouseUp();
    // Returning false lets the list handle the release as well.
    return false;
  }
  if (watched == ui.Client && event->type() == QEvent::Resize) {
    onClientResized();
  } else if (event->type() == QEvent::Leave) {
    // A hint belongs to the button under the pointer, and goes with it.
    for (const char* array : {"Command1", "Command3d1", "Command2"}) {
      const int index = forms::memberIndex(watched, array);
      // The hint is cleared only if the panel still shows it; another message written there in the
      // meantime stays.
      if (index >= 0 && HintNumber(array, index) >= 0 && ui.Panel3D3_1->text() == q(Text(state_, HintNumber(array, index)))) {
        SetStatus(QString());
      }
    }
  } else if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
    // A mouse move counts as well as entering, so the hint returns after another message has
    // replaced it.
    for (const char* array : {"Command1", "Command3d1", "Command2"}) {
      int index = forms::memberIndex(watched, array);
      if (index < 0) continue;
      int n = HintNumber(array, index);
      if (n >= 0) SetStatus(q(Text(state_, n)));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::changeEvent(QEvent* event) {
  // Reacts when the window becomes active, not when it loses activation, and only with no project
  // open.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !ProjectIsOpen(state_)) LayoutToolBars();
  QMainWindow::changeEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Once the shutdown has begun, a further close event passes straight through, so the user is not
  // asked again and the clean-up does not run twice.
  if (closing_) {
    event->accept();
    return;
  }
  // The databases are closed while a rendering runs: stop it first.
  if (DatabasesBusy(state_)) {
    ui::messageBox("A rendering is running. Stop it before leaving " + Text(state_, 2) + ".", ui::kExclamation,
                   Text(state_, 2));
    event->ignore();
    return;
  }
  if (!ConfirmQuit(state_)) {
    event->ignore();
    return;
  }
  // Unload: the viewers close, then the program ends.
  closing_ = true;
  ui.MdiArea->closeAllSubWindows();
  if (QWidget* help = platform::help::helpWindow()) help->close();
  // The run's work files go with it.
  platform::removeWorkFolder();
  // The folder is gone, so its path must not stay in the settings for later use.
  state_.settings.WorkFolder.clear();
  event->accept();
  QCoreApplication::quit();
}

void LayoutToolBars() {
  if (frmMain* m = LoadedForms().main) m->LayoutToolBars();
}

void ShowStatusText(const std::string& text) {
  if (frmMain* m = LoadedForms().main) {
    m->SetStatus(q(text));
    // repaint() draws at once instead of waiting for the event loop, so the message appears even
    // while the caller goes on with long work.
    m->ui.Panel3D3_1->repaint();
  }
}

// Begin sets the range and shows the bar, Step moves it, End hides it. Step does not show the bar,
// so Begin has to come first.
void BeginRegenProgress(int objects) {
  if (frmMain* m = LoadedForms().main) m->BeginRegenProgress(objects);
}
void StepRegenProgress(int value) {
  if (frmMain* m = LoadedForms().main) m->StepRegenProgress(value);
}
void EndRegenProgress() {
  if (frmMain* m = LoadedForms().main) m->EndRegenProgress();
}
void SetDatabaseCommandsEnabled(bool enabled) {
  if (frmMain* m = LoadedForms().main) m->SetDatabaseCommandsEnabled(enabled);
}

}  // namespace quillan::shell

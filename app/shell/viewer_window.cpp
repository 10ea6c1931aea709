// frmProject, the wireframe viewer window: its picture, scroll bars and mouse for the viewers.
#include "viewer_window.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "material_panel.h"
#include "procedures.h"
#include "quillan/platform/ui.h"
#include "windows.h"

namespace quillan::shell {

namespace {

namespace gdi = platform::gdi;

// Puts the wireframe viewers on screen: the viewer set keeps picture and geometry by slot, and a
// form shows them. The set reaches its form through ProgramViewerWindow, while mouse, scroll and
// resize events go from the form to the set with the slot number. Resizes and scrolls are put off
// to the event loop, so a burst of them costs one call. The forms are kept here by slot, entry 0
// unused, in pointers that turn null when a form is destroyed.
std::array<QPointer<frmProject>, kViewerSlots + 1>& forms() {
  static std::array<QPointer<frmProject>, kViewerSlots + 1> f;
  return f;
}

void setBar(QScrollBar* bar, const ScrollBarState& s) {
  // Signals are held back, or setting the bar from the geometry would count as a scroll by the
  // user and be sent to the viewers again.
  const QSignalBlocker block(bar);
  if (s.visible) {
    // The range comes first because the bar clamps its value to the range it has at that moment.
    bar->setRange(s.min, s.max);
    bar->setValue(s.value);
    bar->setPageStep(s.largeChange);
    // A single step is an eighth of a page but at least 1: a page of 100 steps by 12, while a page
    // of 5 would give 0 and is raised to 1.
    bar->setSingleStep(std::max(1, s.largeChange / 8));
  }
  bar->setVisible(s.visible);
}

// Owns no window: the form belongs to the MDI area and may be destroyed first. The guarded pointer
// is then null, calls do nothing and IsMaximised answers false.
class ProgramViewerWindow final : public ViewerWindow {
 public:
  explicit ProgramViewerWindow(frmProject* form) : form_(form) {}
  void ShowWindow(int, const std::string& caption) override {
    if (form_) form_->ShowForSlot(caption);
  }
  void HideWindow() override {
    if (form_) form_->hide();
  }
  bool IsMaximised() const override { return form_ && form_->isMaximized(); }
  void PictureChanged() override {
    if (form_) form_->ui.Picture1->update();
  }
  void ShowScrollBars(const ViewerGeometry& g) override {
    if (form_) form_->ShowScrollBars(g);
  }

 private:
  QPointer<frmProject> form_;
};

}  // namespace

frmProject::frmProject(ViewerSet& viewers, int slot) : viewers_(viewers), slot_(slot) {
  content = new QWidget;
  ui.setupUi(content);
  setWidget(content);
  setAttribute(Qt::WA_DeleteOnClose, false);
  content->setProperty("tag", QString::number(slot));
  setWindowTitle(QStringLiteral("Wireframe Viewer"));
  const platform::ui::ScreenSize s = platform::ui::screenSize();
  const WindowSize least = MinimumViewerSize(s.width, s.height);
  setMinimumSize(least.width, least.height);
  // Qt does not clear the background before a paint, so the Paint case in eventFilter supplies all
  // that is seen.
  ui.Picture1->setAttribute(Qt::WA_OpaquePaintEvent);
  ui.Picture1->installEventFilter(this);
  content->installEventFilter(this);
  // The bars hold the drawing's origin: moving a slider to the right shows
  // more of the drawing's right side.
  for (QScrollBar* bar : {ui.HScroll1, ui.VScroll1}) {
    bar->setInvertedAppearance(true);
    bar->setInvertedControls(true);
    // Both bars share one pending flag, so moving both before the event loop runs gives a single
    // scroll.
    connect(bar, &QScrollBar::valueChanged, this, [this] { later(scrollPending_, &frmProject::scrolled); });
  }
}

// The flag is captured by reference and must outlive the timer, so pass a member of this form. The
// timer is tied to the form and does not fire once that is destroyed. The flag is cleared before
// the work runs, so a request made during the work is queued anew.
void frmProject::later(bool& pending, void (frmProject::*work)()) {
  if (pending) return;
  pending = true;
  QTimer::singleShot(0, this, [this, &pending, work] {
    pending = false;
    (this->*work)();
  });
}

void frmProject::ShowForSlot(const std::string& caption) {
  content->setProperty("tag", QString::number(slot_));
  setWindowTitle(QString::fromStdString(caption));
  setEnabled(true);
  // A sub-window closed by hand hides its inner widget with it.
  content->show();
  if (!shownBefore_) {
    shownBefore_ = true;
    showMaximized();
  } else {
    show();
  }
  // Showing a window at its old size brings no resize event, so the layout is asked for directly.
  layoutInside();
}

void frmProject::layoutInside() {
  // The placing_ flag stops a layout from starting another while the viewers are still handling
  // Resize.
  if (placing_ || !isVisible()) return;
  placing_ = true;
  viewers_.Resize(slot_, content->width(), content->height(), ui.VScroll1->sizeHint().width(),
                  ui.HScroll1->sizeHint().height());
  placing_ = false;
}

void frmProject::ShowScrollBars(const ViewerGeometry& g) {
  const int barW = ui.VScroll1->sizeHint().width(), barH = ui.HScroll1->sizeHint().height();
  // The bars sit against the picture's edges: for a picture of 400 by 300 the vertical bar starts
  // at x 400 and the horizontal one at y 300.
  ui.Picture1->setGeometry(0, 0, g.pictureWidth, g.pictureHeight);
  ui.VScroll1->setGeometry(g.pictureWidth, 0, barW, g.pictureHeight);
  ui.HScroll1->setGeometry(0, g.pictureHeight, g.pictureWidth, barH);
  setBar(ui.HScroll1, g.horizontal);
  setBar(ui.VScroll1, g.vertical);
  LayoutToolBars();
}

void frmProject::scrolled() {
  if (isMinimized()) return;
  const ViewerGeometry& g = viewers_.Geometry(slot_);
  // A hidden bar is not updated by setBar and may hold an old value, so the geometry's value is
  // used in its place.
  viewers_.Scroll(slot_, ui.HScroll1->isVisible() ? ui.HScroll1->value() : g.horizontal.value,
                  ui.VScroll1->isVisible() ? ui.VScroll1->value() : g.vertical.value);
}

// Handles the events of the content and picture widgets from outside. True ends an event here; a
// resize returns false so that the content widget still gets it.
bool frmProject::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content && event->type() == QEvent::Resize) {
    if (!isMinimized()) later(layoutPending_, &frmProject::layoutInside);
    return false;
  }
  if (watched != ui.Picture1) return QMdiSubWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint: {
      QPainter painter(ui.Picture1);
      // A slot without a picture is painted white.
      if (const QImage* image = gdi::dcImage(viewers_.Picture(slot_))) painter.drawImage(0, 0, *image);
      else painter.fillRect(ui.Picture1->rect(), Qt::white);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      viewers_.MouseDown(slot_, p.x(), p.y());
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      viewers_.MouseMove(slot_, p.x(), p.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      const MouseButton button = m->button() == Qt::LeftButton    ? MouseButton::Left
                                 : m->button() == Qt::RightButton ? MouseButton::Right
                                                                  : MouseButton::Other;
      // Ctrl alone adds to the selection.
      const bool ctrl = (m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
      switch (viewers_.MouseUp(slot_, p.x(), p.y(), button, ctrl)) {
        case RectangleAction::Selected: ShowMaterial(); break;
        case RectangleAction::Popup: ShowObjectPopup(); break;
        case RectangleAction::None: break;
      }
      return true;
    }
    default: return QMdiSubWindow::eventFilter(watched, event);
  }
}

void frmProject::closeEvent(QCloseEvent* event) {
  // The user's close unloads the viewer; the window is kept for the slot's
  // next viewer.
  viewers_.Unload(slot_);
  QMdiSubWindow::closeEvent(event);
  LayoutToolBars();
}

// Returns null without a main window or for a slot outside 1 to kViewerSlots. The MDI area takes
// the form; the caller owns only the adapter.
std::unique_ptr<ViewerWindow> MakeProgramViewerWindow(ViewerSet& viewers, int slot) {
  frmMain* main = LoadedForms().main;
  if (!main || slot < 1 || slot > kViewerSlots) return nullptr;
  auto* form = new frmProject(viewers, slot);
  main->ui.MdiArea->addSubWindow(form);
  forms()[static_cast<std::size_t>(slot)] = form;
  return std::make_unique<ProgramViewerWindow>(form);
}

// Null for a slot out of range, one whose form was never made, or one whose form is destroyed.
frmProject* ViewerForm(int slot) {
  return slot >= 1 && slot <= kViewerSlots ? forms()[static_cast<std::size_t>(slot)].data() : nullptr;
}

}  // namespace quillan::shell

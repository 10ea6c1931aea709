// The viewer window frmProject ("Wireframe Viewer"): an MDI child of the
// main window that shows its slot's picture, with two scroll bars, and
// hands the mouse, the scroll bars and its size to the viewers' controller.
#pragma once

#include <QMdiSubWindow>

#include <memory>

#include "ui_frmProject.h"
#include "viewers.h"

class QMdiArea;

namespace quillan::shell {

class frmProject : public QMdiSubWindow {
  Q_OBJECT
 public:
  frmProject(ViewerSet& viewers, int slot);
  int Slot() const { return slot_; }
  void ShowScrollBars(const ViewerGeometry& g);
  // The tag, the caption and the window shown (maximised at its first show).
  void ShowForSlot(const std::string& caption);

  Ui::frmProject ui;
  QWidget* content = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void layoutInside();
  void scrolled();
  // A repaint lets events run, which must not happen inside the layout or
  // scroll bar code that reports a new size or value: both wait for the
  // event loop, the newest size or value winning.
  void later(bool& pending, void (frmProject::*work)());

  ViewerSet& viewers_;
  int slot_;
  bool shownBefore_ = false;
  bool placing_ = false;
  bool layoutPending_ = false;
  bool scrollPending_ = false;
};

// A viewer window in the main window's client area; none when the main
// window is not loaded (the viewers then work without a screen).
std::unique_ptr<ViewerWindow> MakeProgramViewerWindow(ViewerSet& viewers, int slot);
// The frmProject of a slot, null when it has none.
frmProject* ViewerForm(int slot);

}  // namespace quillan::shell

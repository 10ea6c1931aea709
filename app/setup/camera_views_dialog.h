// The window of the camera views, frmViewport ("Select Camera Views"). It
// shows the controller's list and choice and hands the user's clicks to it.
#pragma once

#include "camera_views.h"
#include "dialog_widgets.h"
#include "ui_frmViewport.h"

namespace quillan::setup {

class frmViewport : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmViewport(CameraViews& views);
  // The list and the panels as the controller has them.
  void ShowState();

  Ui::frmViewport ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void cancel() override;

 private:
  void fillList();
  void choose(int row);

  CameraViews& views_;
  bool shutOut_ = false;
};

// The window of the running program, made at its first use and kept.
frmViewport* LoadedCameraViewsWindow();

}  // namespace quillan::setup

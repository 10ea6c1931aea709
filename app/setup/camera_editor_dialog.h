// The window of the camera editor, frmEditCamera ("Camera Editor"). It
// shows the controller's state and hands it the mouse on every picture.
#pragma once

#include <array>

#include "camera_editor.h"
#include "dialog_widgets.h"
#include "editor_widgets.h"
#include "ui_frmEditCamera.h"

namespace quillan::setup {

class frmEditCamera : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmEditCamera(CameraEditor& editor);
  // Every control as the controller has it.
  void ShowState();

  // Picture1(i) of the form.
  TwipCanvas* picture(int index) const { return pictures_[static_cast<std::size_t>(index)]; }

  Ui::frmEditCamera ui;

 protected:
  void cancel() override;

 private:
  void showViews();
  void command(int button);

  CameraEditor& editor_;
  ListRename* rename_ = nullptr;
  std::array<TwipCanvas*, CameraEditor::kPictures> pictures_{};
  bool shutOut_ = false;
};

// The window of the running program, made at its first use and kept.
frmEditCamera* LoadedCameraEditorWindow();

}  // namespace quillan::setup

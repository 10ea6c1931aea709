// The window of the lights editor, frmLightEdit ("Lights Editor"). It shows
// the controller's state and hands it every click, key and scroll.
#pragma once

#include <array>

#include "dialog_widgets.h"
#include "editor_widgets.h"
#include "lights_editor.h"
#include "ui_frmLightEdit.h"

namespace quillan::setup {

class frmLightEdit : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmLightEdit(LightsEditor& editor);
  ~frmLightEdit() override;
  // Every control as the controller has it.
  void ShowState();

  // Picture1(i) of the form.
  TwipCanvas* picture(int index) const { return pictures_[static_cast<std::size_t>(index)]; }

  Ui::frmLightEdit ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void cancel() override;

 private:
  void showViews();
  void showFields();
  void command(int button);

  LightsEditor& editor_;
  ListRename* rename_ = nullptr;
  std::array<TwipCanvas*, LightsEditor::kPictures> pictures_{};
  bool shutOut_ = false;
};

// The window of the running program, made at its first use and kept.
frmLightEdit* LoadedLightsEditorWindow();

}  // namespace quillan::setup

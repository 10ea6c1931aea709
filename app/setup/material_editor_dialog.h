// The window of the material editor, frmEditMaterial ("Material Editor").
// It shows the controller's page, fields, frames and colour bar and hands
// every key, click and spin to it.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "dialog_widgets.h"
#include "material_editor.h"
#include "ui_frmEditMaterial.h"

namespace quillan::setup {

class frmEditMaterial : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmEditMaterial(MaterialEditor& editor);
  // Every control as the controller has it.
  void ShowState();
  // The page frame of a page (0 Information .. 3 Finish).
  QWidget* PageFrame(int page) const;
  // The widget of a frame the generators show, hide or disable.
  QWidget* FrameWidget(MaterialEditor::Frame frame) const;
  // A colour bar position 0..10000 as a point of the bar, and back.
  QPoint BarPoint(int position) const;
  int BarPosition(int x) const;

  Ui::frmEditMaterial ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void cancel() override;

 private:
  void showFields();
  void paintBar();
  void command(int button);

  MaterialEditor& editor_;
  bool shutOut_ = false;
  int shownPage_ = -1;
  std::vector<bool> shownFrames_;
  FieldControls* fields_ = nullptr;
  std::map<QObject*, int> nameBoxes_;
};

// The window of the running program, made at its first use and kept.
frmEditMaterial* LoadedMaterialEditorWindow();

}  // namespace quillan::setup

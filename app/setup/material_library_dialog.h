// The window of the material library browser, frmListMaterial ("Material
// List"). It shows the controller's outline, name boxes and thumbnail and
// hands every click and key to it.
#pragma once

#include "dialog_widgets.h"
#include "material_library.h"
#include "ui_frmListMaterial.h"

class QTreeWidgetItem;

namespace quillan::setup {

class frmListMaterial : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmListMaterial(MaterialLibrary& library);
  // Every control as the controller has it.
  void ShowState();
  // The outline's item of a row (null when there is none).
  QTreeWidgetItem* OutlineItem(int row) const;

  Ui::frmListMaterial ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void cancel() override;

 private:
  void fillOutline();
  void fillFiles();
  void command(int button);

  MaterialLibrary& library_;
  std::vector<QTreeWidgetItem*> items_;
  std::vector<OutlineRow> shownRows_;
  bool shutOut_ = false;
};

// The window of the running program, made at its first use and kept.
frmListMaterial* LoadedMaterialLibraryWindow();

}  // namespace quillan::setup

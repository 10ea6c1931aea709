// frmPopupMenus: the hidden form that holds the Material popup of the
// viewers and the Layers popup of the material editor. Each item's click
// stores its command code, which the popup's caller then acts on.
#pragma once

#include <QMainWindow>

#include "material_panel.h"
#include "ui_frmPopupMenus.h"

namespace quillan::shell {

class frmPopupMenus : public QMainWindow {
  Q_OBJECT
 public:
  frmPopupMenus();
  // Shows the menu's items as given, pops it up at the mouse and gives the
  // code of the item chosen (0 when dismissed).
  int PopUpMaterial(const MaterialMenuState& state);
  int PopUpLayers();
  // The items as the last popup showed them.
  void ApplyMaterialState(const MaterialMenuState& state);

  Ui::frmPopupMenus ui;
  int code = 0;
};

frmPopupMenus* LoadedPopupMenus();

// The Material popup of the running program.
int ShowMaterialPopupMenu(const MaterialMenuState& state);
// The Layers popup (Insert 1, Delete 2, 0 dismissed).
int ShowLayerPopup();

}  // namespace quillan::shell

// frmPopupMenus: the Material and Layers popups and the command code each item stores.
#include "popup_menus.h"

#include <QCursor>
#include <QPointer>

#include "controls.h"

namespace quillan::shell {

namespace {

// A QPointer turns null by itself when the form is deleted, so LoadedPopupMenus then builds a new
// form instead of handing out a dangling pointer.
QPointer<frmPopupMenus> popupMenus;

void apply(QAction* action, const MenuItemState& s) {
  action->setVisible(s.visible);
  action->setEnabled(s.enabled);
}

}  // namespace

frmPopupMenus::frmPopupMenus() {
  ui.setupUi(this);
  ui.mnuMaterialBreak1->setSeparator(true);
  ui.mnuMaterialBreak2->setSeparator(true);
  const std::pair<QAction*, int> codes[] = {
      {ui.mnuMaterialSet, popup_code::Set},     {ui.mnuMaterialLibrary, popup_code::Library},
      {ui.mnuMaterialNew, popup_code::New},     {ui.mnuMaterialEdit, popup_code::Edit},
      {ui.mnuMaterialSetAll, popup_code::TagAll}, {ui.mnuLayerCmd_1, popup_code::LayerInsert},
      {ui.mnuLayerCmd_2, popup_code::LayerDelete}};
  for (auto [action, value] : codes) {
    // Captures the code by value, because the click comes long after this loop and its array are
    // gone.
    connect(action, &QAction::triggered, this, [this, v = value] { code = v; });
  }
}

void frmPopupMenus::ApplyMaterialState(const MaterialMenuState& s) {
  // A menu text shows '&' as a mnemonic: a material's own '&' stays a character.
  ui.mnuMaterialSet->setText(QString::fromStdString(s.setCaption).replace(QLatin1Char('&'), QStringLiteral("&&")));
  apply(ui.mnuMaterialSet, s.set);
  apply(ui.mnuMaterialBreak1, s.break1);
  apply(ui.mnuMaterialSetAll, s.tagAll);
  apply(ui.mnuMaterialBreak2, s.break2);
  apply(ui.mnuMaterialLibrary, s.library);
  apply(ui.mnuMaterialNew, s.newMaterial);
  apply(ui.mnuMaterialEdit, s.edit);
}

int frmPopupMenus::PopUpMaterial(const MaterialMenuState& s) {
  ApplyMaterialState(s);
  // Dismissing the menu triggers no action, so without this reset a popup dismissed after an
  // earlier Edit would return 40 again.
  code = 0;
  // exec blocks until the menu closes, and the chosen action's handler has run by then, so code is
  // final when it is read below.
  ui.mnuMaterial->exec(QCursor::pos());
  return code;
}

int frmPopupMenus::PopUpLayers() {
  // Both popups share this field, so a code left by the Material popup must not pass for a layer
  // command.
  code = 0;
  ui.mnuLayer->exec(QCursor::pos());
  return code;
}

frmPopupMenus* LoadedPopupMenus() {
  if (!popupMenus) popupMenus = new frmPopupMenus();
  return popupMenus;
}

int ShowMaterialPopupMenu(const MaterialMenuState& state) { return LoadedPopupMenus()->PopUpMaterial(state); }

int ShowLayerPopup() { return LoadedPopupMenus()->PopUpLayers(); }

}  // namespace quillan::shell

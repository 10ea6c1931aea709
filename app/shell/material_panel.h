// The material panel of the renderer: the project's materials in the main
// window's list (List1), the material of the selected objects in the second
// bar (txtMaterial), the Material popup over a viewer (frmPopupMenus) and
// taking a material from the library. The controller holds the list and
// the texts; the main window shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state.h"

namespace quillan::shell {

class ViewerSet;

// The popup's command codes: 0 means dismissed.
namespace popup_code {
inline constexpr int Set = 10, Library = 20, New = 30, Edit = 40, TagAll = 50, LayerInsert = 1, LayerDelete = 2;
}

struct MenuItemState {
  bool visible = false;
  bool enabled = false;
  bool operator==(const MenuItemState&) const = default;
};

// What the Material popup shows: mnuMaterialSet (captioned with the
// current material), mnuMaterialBreak1, mnuMaterialSetAll,
// mnuMaterialBreak2, mnuMaterialLibrary, mnuMaterialNew, mnuMaterialEdit.
struct MaterialMenuState {
  std::string setCaption;
  MenuItemState set, break1, tagAll, break2, library, newMaterial, edit;
  bool operator==(const MaterialMenuState&) const = default;
};

// The popup's items for the current material and the first selected object
// (0: nothing selected).
MaterialMenuState MaterialMenu(std::int32_t currentMaterial, std::int32_t firstSelected, const std::string& currentText);

struct MaterialItem {
  std::string text;
  std::int32_t data = 0;  // the material's index in the project, 0 for "(unassigned)"
  bool operator==(const MaterialItem&) const = default;
};

class MaterialPanel {
 public:
  MaterialPanel(AppState& state, ViewerSet& viewers);

  // Rebuilds the list from the database's material headers.
  void ReadMaterialList(std::int32_t database);
  // Appends material n; its row, or -1 when it is not listed (never made,
  // or unreadable).
  int AddProjectMaterial(std::int32_t database, std::int32_t n);
  void Clear();

  // The list's events.
  void Click(int row);
  void MouseUp();
  void DoubleClick();
  int SelectedRow() const { return selected_; }
  const std::vector<MaterialItem>& Items() const { return items_; }

  // txtMaterial for the selection.
  void ShowMaterial();
  const std::string& BoxText() const { return boxText_; }
  void SetBoxText(const std::string& text);

  // The Material popup over a viewer.
  void ShowObjectPopup();
  // Takes a material from the library into the project and makes it
  // current; false when none was chosen.
  bool TakeMaterialFromLibrary();
  void TagObjectWithCurrentMaterial(std::int32_t object);
  // The editor on a new material for the selection; true when one was made
  // (it is then current and listed).
  bool NewMaterialForSelection(std::int32_t object);
  // The editor on the object's material; true when it was saved.
  bool EditSelectionMaterial(std::int32_t object);

  // The text the list shows for material m.
  std::string TextOf(std::int32_t m) const;

  // How the popup is shown: gives back the chosen code (0 dismissed). The
  // program's pops up frmPopupMenus at the mouse; tests answer themselves.
  std::function<int(const MaterialMenuState&)> popup;
  // The list or the box changed.
  std::function<void()> changed;

 private:
  void notify();
  std::int32_t objectMaterial(std::int32_t object) const;
  // Lists header n; its row, -1 when it was never filled in.
  int addItem(std::int32_t n, const MaterialHeader& header);

  AppState& state_;
  ViewerSet& viewers_;
  std::vector<MaterialItem> items_;
  int selected_ = -1;
  std::string boxText_;
  bool inMouseUp_ = false;
};

// The material panel of the running program.
MaterialPanel& Materials();

// The procedures by their names.
void ReadMaterialList(std::int32_t database);
int AddProjectMaterial(std::int32_t database, std::int32_t n);
void ClearMaterialList();
// Selects a row of the list, as a click does (its material becomes current).
void SelectMaterialRow(int row);
void SetMaterialBoxText(const std::string& text);
// frmProject's: txtMaterial for the selection.
void ShowMaterial();
void ShowObjectPopup();

}  // namespace quillan::shell

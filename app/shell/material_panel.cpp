// The renderer's material panel: the project's material list, the selection's box, the popup.
#include "material_panel.h"

#include "popup_menus.h"
#include "procedures.h"
#include "projects.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "viewers.h"

namespace quillan::shell {

namespace {

// Keeps the list of a project's materials, the current material and the text naming the
// selection's material. Rows come from the project database, headed by an "(unassigned)" row with
// number 0. Clicking a row copies its number to CurrentMaterial in the shared state, and the
// popup's commands, the dialogs and the tagging of objects all work through that value. A popup
// command first settles the current material, then gives it to the selected objects and refreshes
// the box. The free functions at the end forward to one shared panel.
constexpr const char* kUnassigned = "(unassigned)";
constexpr const char* kNotTheSame = "(all not the same)";

}  // namespace

MaterialMenuState MaterialMenu(std::int32_t currentMaterial, std::int32_t firstSelected, const std::string& currentText) {
  MaterialMenuState m;
  m.setCaption = currentText;
  const MenuItemState on{true, true}, off{false, false};
  m.library = on;
  m.newMaterial = on;
  m.break2 = on;
  // Set needs both a current material and something to set it on.
  m.set = currentMaterial != 0 && firstSelected != 0 ? on : off;
  m.break1 = m.set;
  m.tagAll = currentMaterial != 0 ? on : off;
  m.edit = currentMaterial != 0 ? on : off;
  return m;
}

// The popup is held as a member that starts out as the real menu, so it can be exchanged.
MaterialPanel::MaterialPanel(AppState& state, ViewerSet& viewers)
    : popup(ShowMaterialPopupMenu), state_(state), viewers_(viewers) {}

void MaterialPanel::notify() {
  if (changed) changed();
}

// Removes even the "(unassigned)" row and leaves CurrentMaterial as it is; addItem puts that row
// back when it is needed.
void MaterialPanel::Clear() {
  items_.clear();
  selected_ = -1;
  notify();
}

// Rebuilds the list and drops the selected row, but does not touch CurrentMaterial. Listeners are
// also notified for each row added, so they can see a partly filled list.
void MaterialPanel::ReadMaterialList(std::int32_t database) {
  items_.clear();
  selected_ = -1;
  items_.push_back({kUnassigned, 0});
  ForEachRecord<MaterialHeader>(database, [this](std::int32_t i, const MaterialHeader& header) { addItem(i, header); });
  notify();
}

// Returns the new row, or -1 when the header cannot be read or was never filled in.
int MaterialPanel::AddProjectMaterial(std::int32_t database, std::int32_t n) {
  MaterialHeader header;
  setup::InitMaterialHeader(header);
  std::int32_t index = n;
  if (AccessMaterialHeader(command::Get, database, index, header) != SceneStatus::Done) return -1;
  return addItem(n, header);
}

int MaterialPanel::addItem(std::int32_t n, const MaterialHeader& header) {
  // A header that was never filled in is no material.
  if (header.Created == 0) return -1;
  // After Clear the heading row is missing; with it restored, the first material lands in row 1.
  if (items_.empty()) items_.push_back({kUnassigned, 0});
  items_.push_back({setup::MaterialListText(header.Name), n});
  notify();
  return static_cast<int>(items_.size()) - 1;
}

// A row outside the list changes nothing; row 0 makes the current material 0.
void MaterialPanel::Click(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  selected_ = row;
  state_.material.CurrentMaterial = items_[static_cast<std::size_t>(row)].data;
  notify();
}

void MaterialPanel::MouseUp() {
  if (inMouseUp_) return;
  inMouseUp_ = true;
  // Unlike Click, this sets the current material to 0 when no row is selected.
  state_.material.CurrentMaterial =
      selected_ >= 0 && selected_ < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(selected_)].data : 0;
  inMouseUp_ = false;
}

// The "(unassigned)" row passes number 0, the same value NewMaterialForSelection uses to make a
// new material.
void MaterialPanel::DoubleClick() {
  if (selected_ < 0 || selected_ >= static_cast<int>(items_.size()) || DatabasesBusy(state_)) return;
  if (shell::ShowMaterial(state_.project.ProjectDb, items_[static_cast<std::size_t>(selected_)].data)) {
    ReadMaterialList(state_.project.ProjectDb);
  }
}

// A number that is not listed gets the first row's text, so an object whose material is gone from
// the list reads as unassigned.
std::string MaterialPanel::TextOf(std::int32_t m) const {
  std::string text = items_.empty() ? std::string(kUnassigned) : items_.front().text;
  for (const MaterialItem& item : items_) {
    if (item.data == m) return item.text;
  }
  return text;
}

void MaterialPanel::SetBoxText(const std::string& text) {
  boxText_ = text;
  notify();
}

// A failed read gives 0 and so looks the same as an object without a material.
std::int32_t MaterialPanel::objectMaterial(std::int32_t object) const {
  std::int32_t m = 0;
  if (AccessObjectMaterial(command::Get, state_.project.ProjectDb, object, m) != SceneStatus::Done) return 0;
  return m;
}

void MaterialPanel::ShowMaterial() {
  const std::int32_t o = viewers_.CurrentSelection();
  if (o == 0 || DatabasesBusy(state_)) {
    SetBoxText(" ");
    return;
  }
  std::int32_t m = 0;
  // With several objects selected, FirstSelection starts a walk that NextSelection continues until
  // it returns 0. One object with another material is enough to end it.
  if (viewers_.SelectionCount() < 2) {
    m = objectMaterial(o);
  } else {
    m = objectMaterial(viewers_.FirstSelection());
    for (std::int32_t next = viewers_.NextSelection(); next != 0; next = viewers_.NextSelection()) {
      if (objectMaterial(next) != m) {
        SetBoxText(kNotTheSame);
        return;
      }
    }
  }
  SetBoxText(TextOf(m));
}

// A failure is shown for the object it concerns and not returned, so tagging goes on with the next
// one.
void MaterialPanel::TagObjectWithCurrentMaterial(std::int32_t object) {
  std::int32_t m = state_.material.CurrentMaterial;
  if (m == 0 || object == 0) return;
  if (AccessObjectMaterial(command::Put, state_.project.ProjectDb, object, m) != SceneStatus::Done) {
    platform::ui::messageBox("The material could not be given to object " + std::to_string(object) + ": " +
                                 RouteLastError(),
                             platform::ui::kExclamation, Text(state_, 2));
  }
}

bool MaterialPanel::NewMaterialForSelection(std::int32_t) {
  const std::int32_t before = state_.material.CurrentMaterial;
  if (!shell::ShowMaterial(state_.project.ProjectDb, 0)) {
    // A cancelled dialog must not leave another material current than before.
    state_.material.CurrentMaterial = before;
    return false;
  }
  // The new material is listed at once, so that the box can name it.
  const std::int32_t made = state_.material.CurrentMaterial;
  ReadMaterialList(state_.project.ProjectDb);
  for (std::size_t row = 0; row < items_.size(); ++row) {
    // Rereading the list dropped the selected row, so the new material is looked up by its number
    // and selected again.
    if (items_[row].data == made) Click(static_cast<int>(row));
  }
  // Set once more so that the new number stays current even when no row carries it.
  state_.material.CurrentMaterial = made;
  return made != 0;
}

// Edits the material of the given object, not the current one, and makes it current. With material
// 5 current and 3 on the object, 3 is edited, and the popup then gives 3 to the whole selection.
bool MaterialPanel::EditSelectionMaterial(std::int32_t object) {
  const std::int32_t m = objectMaterial(object);
  if (!shell::ShowMaterial(state_.project.ProjectDb, m)) return false;
  if (m != 0) state_.material.CurrentMaterial = m;
  ReadMaterialList(state_.project.ProjectDb);
  return state_.material.CurrentMaterial != 0;
}

bool MaterialPanel::TakeMaterialFromLibrary() {
  const ProjectState& p = state_.project;
  if (p.ProjectDb == 0 || p.LibraryDb == 0 || DatabasesBusy(state_)) return false;
  const std::int32_t chosen = ShowMaterialList(p.LibraryDb);
  if (chosen == 0) return false;
  MaterialHeader wanted;
  setup::InitMaterialHeader(wanted);
  std::int32_t index = chosen;
  if (AccessMaterialHeader(command::Get, p.LibraryDb, index, wanted) != SceneStatus::Done) return false;
  // Already in the project: the same full name, not only the same
  // description (two library materials may share one).
  const std::string name = setup::TrimBlanks(wanted.Name);
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].data == 0) continue;
    MaterialHeader listed;
    setup::InitMaterialHeader(listed);
    std::int32_t i = items_[row].data;
    if (AccessMaterialHeader(command::Get, p.ProjectDb, i, listed) != SceneStatus::Done) continue;
    if (setup::TrimBlanks(listed.Name) == name) {
      // Reuses the project's own material instead of making a second copy; returning true still
      // lets the selection be tagged with it.
      Click(static_cast<int>(row));
      return true;
    }
  }
  std::int32_t copy = 0;
  if (CopyMaterial(p.LibraryDb, p.ProjectDb, chosen, copy) != SceneStatus::Done || copy == 0) {
    platform::ui::messageBox("The material could not be copied into the project: " + std::string(RouteLastError()),
                             platform::ui::kExclamation, Text(state_, 2));
    return false;
  }
  const int row = AddProjectMaterial(p.ProjectDb, copy);
  // Without a row, Click would leave the old material current and the caller would tag the objects
  // with that one.
  if (row < 0) return false;
  Click(row);
  return true;
}

void MaterialPanel::ShowObjectPopup() {
  if (DatabasesBusy(state_) || state_.project.ProjectDb == 0) return;
  // The tagging loop below goes on with NextSelection from this call, so nothing in between may
  // start the walk anew.
  const std::int32_t o = viewers_.FirstSelection();
  const std::int32_t current = state_.material.CurrentMaterial;
  const int code = popup ? popup(MaterialMenu(current, o, TextOf(current))) : 0;
  bool tag = false;
  switch (code) {
    case popup_code::TagAll:
      // Goes straight to the database for the whole project, so the loop over the selection is not
      // needed.
      if (current != 0) TagAllObjects(state_.project.ProjectDb, current);
      break;
    case popup_code::Set: tag = current != 0; break;
    case popup_code::Library: tag = TakeMaterialFromLibrary(); break;
    case popup_code::New: tag = NewMaterialForSelection(o); break;
    case popup_code::Edit: tag = current != 0 && EditSelectionMaterial(o); break;
    default: break;
  }
  // Every selected object gets the material that is current after the
  // command; a cancelled command, or no selection, tags nothing.
  if (tag) {
    for (std::int32_t object = o; object != 0; object = viewers_.NextSelection()) TagObjectWithCurrentMaterial(object);
  }
  // Runs after a cancelled command too, so the box matches the database in every case.
  ShowMaterial();
}

MaterialPanel& Materials() {
  // Made at the first call and never deleted, so the panel stays valid for code that runs while
  // the program shuts down.
  static MaterialPanel* panel = new MaterialPanel(App(), Viewers());
  return *panel;
}

void ReadMaterialList(std::int32_t database) { Materials().ReadMaterialList(database); }
int AddProjectMaterial(std::int32_t database, std::int32_t n) { return Materials().AddProjectMaterial(database, n); }
void ClearMaterialList() { Materials().Clear(); }
void SelectMaterialRow(int row) { Materials().Click(row); }
void SetMaterialBoxText(const std::string& text) { Materials().SetBoxText(text); }
void ShowMaterial() { Materials().ShowMaterial(); }
void ShowObjectPopup() { Materials().ShowObjectPopup(); }

}  // namespace quillan::shell

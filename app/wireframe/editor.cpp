// The editor controller's window logic: init and clear, repaint, single-entity draws, input dispatch, crosshair and cancel.
#include "editor.h"

#include "commands.h"

#include <algorithm>
#include <vector>

#include "quillan/draw.h"
#include "quillan/platform/gdi.h"

namespace gdi = quillan::platform::gdi;

namespace quillan::wireframe {
namespace {

// Keeps the editor's drawing, its off-screen buffer and the state of the current command in step.
// Mouse and key events arrive here, are turned into world coordinates where needed and go to the
// command that the state's group and kind codes select. Temporary images are drawn inverted, so a
// second identical draw removes them, and every draw leaves the buffer in invert mode for that
// reason. Entities are either in the store, which owns them, or detached and held by a state
// field. Cancelling sorts out the held ones and has to come before the store is released or the
// codes change.
constexpr int kEsc = 27;

// The entities of a list of the state, the list itself released (its items
// own nothing) and the field emptied.
std::vector<entity*> TakeEntities(list_hdr*& list) {
  std::vector<entity*> entities;
  if (!list) return entities;
  // Items without data are skipped, so the result holds no null pointers.
  for (list_item* it = list->first; it; it = it->next)
    if (it->data) entities.push_back(static_cast<entity*>(it->data));
  while (list->first) ll_delete_list_item(list, LL_FIRST, LL_FIRST);
  ll_purge_list(list);
  list = nullptr;
  return entities;
}

// The world window of every viewport and of the drawing context.
rect_2d World(const EditorState& s) { return {0, 0, s.WorldWidth, s.WorldHeight}; }

}  // namespace

bool IsSystemLayerName(const std::string& name) {
  // The match is exact and case-sensitive: "CROSS" is a system layer, "Cross" is not.
  for (const char* n : {"TGUCSICON", "CROSS", "VIEWSWITCH", "GRID_POINT", "GRID_LINE", "GRID_CROSS"})
    if (name == n) return true;
  return false;
}

// A zero or negative size becomes 1 pixel. Both buffers are created before InitEditor, which hands
// editorDc_ to the new drawing context. The ui is kept by reference and is still called during
// destruction, so it must outlive the controller.
EditorController::EditorController(EditorUi& ui, int width, int height)
    : ui_(ui), width_(std::max(1, width)), height_(std::max(1, height)) {
  editorDc_ = gdi::createImageDc(width_, height_);
  pictureDc_ = gdi::createImageDc(pictureWidth_, pictureHeight_);
  InitEditor();
}

EditorController::~EditorController() {
  // Runs while the store and the registered commands still exist, because it calls the command's
  // Cancel and may put held entities back into the store.
  CancelActiveCommand();
  ReleaseStore();
  for (list_hdr*& list : s_.WorkLists) ReleaseList(list);
  gdi::releaseDc(editorDc_);
  gdi::releaseDc(pictureDc_);
}

void EditorController::ReleaseList(list_hdr*& list) {
  if (!list) return;
  // Work and click lists hold point records only.
  if (list->first) tg_clear_polygon(list);
  ll_purge_list(list);
  list = nullptr;
}

void EditorController::ReleaseStore() {
  // The store first: the drawing context does not own it.
  if (s_.AreaHandle) tg_purge_data_area(s_.AreaHandle);
  if (s_.DrawingHandle) tg_purge_scrn_glb(s_.DrawingHandle);
  s_.AreaHandle = nullptr;
  s_.DrawingHandle = nullptr;
  // The crosshair lines belong to the store and went with it. The other entity fields are not
  // cleared here, so callers with a live store run CancelActiveCommand first.
  s_.CrossLineH = s_.CrossLineV = nullptr;
}

// Builds a fresh store and drawing context and resets the command state. It does not release an
// existing store, so ClearEditor does that beforehand. On failure both handles are null and it
// returns before the grid, layers and views are made; the drawing methods test the handles and
// then do nothing.
void EditorController::InitEditor() {
  if (!layers_.loaded) LayersDialogLoad();
  ui_.SetCursor(EditorCursor::Custom);
  gdi::setRasterMode(editorDc_, kInvertMode);
  s_.WorldWidth = 12;
  s_.WorldHeight = 9;
  // With a 1200 x 900 client area and the 12 x 9 world, both scales are 100 pixels per unit.
  s_.PixelsPerUnitX = static_cast<float>(width_ / s_.WorldWidth);
  s_.PixelsPerUnitY = static_cast<float>(height_ / s_.WorldHeight);

  s_.UserViewX = 0, s_.UserViewY = 0, s_.UserViewZ = 1;
  s_.UserAzimuth = 0, s_.UserElevation = 0;
  s_.ClickState = 1;
  s_.CommandGroup = kNoCommand;
  s_.VolumeKind = s_.CurveKind = s_.EditKind = s_.GroupingChoice = -1;
  // The face counts, like the z values, follow their statistics boxes.
  s_.SorCtrlNum = 10, s_.SorAngle = 360, s_.SorFaces = 30;
  s_.GroupCounter = 1;
  s_.AccumulatedAngle = 0;

  // The counter is shared by all controllers and only rises, so each store set up in this process
  // gets its own serial, starting at 1.
  static std::uint64_t stores = 0;
  s_.StoreSerial = ++stores;
  s_.AreaHandle = tg_create_data_area();
  if (s_.AreaHandle) {
    const rect_2d world = World(s_);
    const rect_3d box{-1, -1, -1, 1, 1, 1};
    s_.DrawingHandle = tg_init_drawing(static_cast<std::uint32_t>(editorDc_), s_.AreaHandle, 7, 0, &world, &box);
  }
  if (!s_.DrawingHandle) {
    ui_.Message("The wireframe editor could not start: there is not enough memory. Close other programs and try again.");
    ReleaseStore();
    return;
  }
  // The palette is copied before the next call changes the drawing area's entry, so
  // StandardPalette keeps the value that entry had at the start.
  for (std::int32_t n = 0; n < 256; ++n) s_.StandardPalette[n] = tg_get_palette_rgb(s_.DrawingHandle, n);
  tg_set_palette_rgb(s_.DrawingHandle, kDrawAreaColour, kDrawAreaRgb);
  tg_set_window_ansic(s_.DrawingHandle, 0);
  tg_resize_vports(s_.DrawingHandle, width_, height_);

  BuildGrid(s_.WorldWidth, s_.WorldHeight);
  InitLayers();
  InitViews();
  InitLineTypes();
  for (list_hdr*& list : s_.WorkLists) {
    ReleaseList(list);
    list = ll_create_list();
  }
  MarkDrawingUnchanged(*this);
}

void EditorController::ClearEditor() {
  // What a command holds goes first, while the store it points into exists.
  CancelActiveCommand();
  ReleaseStore();
  ui_.ClearGroupMenu();
  // Only the first layer name survives a clear. The selection flags are cut to the same length
  // because they run parallel to the names.
  if (layers_.items.size() > 1) {
    layers_.items.resize(1);
    layers_.selected.resize(1);
  }
  if (!layers_.items.empty()) layers_.activeBox = layers_.items.front();
  ui_.LayersDialogChanged();
  for (list_hdr*& list : s_.WorkLists) ReleaseList(list);
  InitEditor();
  Refresh();
  PaintViewSwitch();
}

void EditorController::RepaintEditor() {
  if (!s_.DrawingHandle) return;
  gdi::setRasterMode(editorDc_, kCopyPenMode);
  gdi::fill(editorDc_, gdi::rgb(255, 255, 255));
  tg_begin_draw(s_.DrawingHandle);
  tg_set_window_DC(s_.DrawingHandle, static_cast<std::uint32_t>(editorDc_));
  tg_draw_it(s_.DrawingHandle);
  undrawn_ = tg_get_undrawn_count(s_.DrawingHandle);
  // What a command shows inverted outside the store stays shown, so that its
  // next erase takes it away again rather than leaving its image behind.
  gdi::setRasterMode(editorDc_, kInvertMode);
  // Entities in the store were already drawn by tg_draw_it; inverting them here as well would
  // spoil their image, so only detached ones are drawn.
  for (const entity* held : {s_.TempEntity, s_.RubberLine, s_.PickedEntity, s_.EditedEntity})
    if (held && !InStore(held)) tg_draw_entity(s_.DrawingHandle, held);
  tg_end_draw(s_.DrawingHandle);
}

void EditorController::Refresh() {
  RepaintEditor();
  ui_.ShowEditorBuffer();
}

// Whatever mode is passed, the buffer is left in invert mode. Drawing the same unchanged entity
// twice with kInvertMode restores the pixels beneath it, which is how EraseEntity removes an
// image.
void EditorController::DrawEntity(const entity* ent, int mode) {
  if (!ent || !s_.DrawingHandle) return;
  gdi::setRasterMode(editorDc_, mode);
  tg_begin_draw(s_.DrawingHandle);
  tg_set_window_DC(s_.DrawingHandle, static_cast<std::uint32_t>(editorDc_));
  tg_draw_entity(s_.DrawingHandle, ent);
  tg_end_draw(s_.DrawingHandle);
  gdi::setRasterMode(editorDc_, kInvertMode);
}

// The record is read for its handle, so it must not have been released. Comparing the found
// pointer with ent keeps a different record with the same handle from passing as the stored one.
bool EditorController::InStore(const entity* ent) const {
  // Only listed entities carry a handle; the index finds it by handle.
  return ent && s_.AreaHandle && ent->handle != 0 && tg_find_entity(s_.AreaHandle, ent->handle) == ent;
}

void EditorController::AddToStore(entity* ent) {
  // Without a store nothing is taken over, and the entity stays with the caller.
  if (ent && s_.AreaHandle) tg_update_entity_list(s_.AreaHandle, TG_ADD, ent);
}

void EditorController::ForgetEntity(const entity* ent) {
  for (entity** field : {&s_.TempEntity, &s_.RubberLine, &s_.PickedEntity, &s_.EditedEntity, &s_.GrabbedMarker,
                         &s_.CrossLineH, &s_.CrossLineV})
    if (*field == ent) *field = nullptr;
  for (list_hdr* list : {s_.MarkerList, s_.ProfileLines}) {
    if (!list) continue;
    for (list_item* it = list->first; it;) {
      // The successor is read first because the item may be deleted. The walk goes on after a
      // match, so repeated entries go too; only list items are deleted, not the entity.
      list_item* next = it->next;
      if (it->data == ent) {
        list->current = it;
        ll_delete_list_item(list, LL_CURRENT, LL_FIRST);
      }
      it = next;
    }
  }
}

void EditorController::EraseEntity(entity* ent, bool fromList, bool eraseFirst) {
  if (!ent) return;
  // Meant for an entity now shown inverted; for one that is not on screen, this draw would make it
  // appear.
  if (eraseFirst) DrawEntity(ent, kInvertMode);
  // References are dropped before the release, so no state field or list is left pointing at freed
  // memory. The parameter is a copy of the pointer, so callers may pass a state field that this
  // call sets to null.
  ForgetEntity(ent);
  if (fromList && InStore(ent)) {
    tg_update_entity_list(s_.AreaHandle, TG_DELETE, ent);
  } else {
    // A detached entity belongs to whoever hands it in: asked to leave the
    // store it was never in, it is released all the same.
    tg_purge_entity(ent);
  }
}

double EditorController::PixelToWorldX(double x) const { return x / s_.PixelsPerUnitX; }
// Pixel rows count downwards and world y upwards, hence the flip. With a height of 900 and 100
// pixels per unit, row 200 gives (900 - 200) / 100 = 7, and row 900 gives 0.
double EditorController::PixelToWorldY(double y) const { return (height_ - y) / s_.PixelsPerUnitY; }

void EditorController::RegisterCommand(int group, int kind, std::unique_ptr<EditorCommand> command) {
  // Registering the same group and kind again replaces the earlier command and destroys it, so
  // pointers from ActiveCommand must not be kept across this.
  commands_[{group, kind}] = std::move(command);
}

EditorCommand* EditorController::ActiveCommand() const {
  int kind = -1;
  switch (s_.CommandGroup) {
    case kEditGroup: kind = s_.EditKind; break;
    case kVolumes: kind = s_.VolumeKind; break;
    case kCurves: kind = s_.CurveKind; break;
    case kLines: case kCircles: case kArcs: case kBezierPatch: case kBsplinePatch: case kCatromPatch: break;
    default: return nullptr;
  }
  // An exact kind wins; otherwise the group's entry for kind -1 serves. A volume kind with no
  // command of its own thus falls back to {kVolumes, -1}, and null results if that is missing too.
  auto it = commands_.find({s_.CommandGroup, kind});
  if (it == commands_.end()) it = commands_.find({s_.CommandGroup, -1});
  return it == commands_.end() ? nullptr : it->second.get();
}

void EditorController::SetWireframeFiles(std::unique_ptr<WireframeFiles> files) { files_ = std::move(files); }

void EditorController::EditorMouseMove(int, double x, double y) {
  lastMouseX_ = x, lastMouseY_ = y;
  const double wx = PixelToWorldX(x), wy = PixelToWorldY(y);
  ui_.ShowStatistics({"TG_X =" + SingleText(static_cast<float>(wx)), "TG_Y =" + SingleText(static_cast<float>(wy)),
                      "PIXEL_X =" + SingleText(static_cast<float>(x)), "PIXEL_Y =" + SingleText(static_cast<float>(y)),
                      "LAYER =" + s_.ActiveLayerName, "Ang=" + DoubleText(s_.AccumulatedAngle)});
  DrawCrosshair(wx, wy);
  bool moves = false;
  // Only these tools follow the mouse between clicks. Curves, patches and the remaining edit kinds
  // get presses and keys but no moves.
  switch (s_.CommandGroup) {
    case kEditGroup:
      moves = s_.EditKind == kMove || s_.EditKind == kCopy || s_.EditKind == kControlPoints ||
              s_.EditKind == kRotateZ || s_.EditKind == kRotateXY;
      break;
    case kLines: case kCircles: case kArcs: case kVolumes: moves = true; break;
    default: break;
  }
  if (moves)
    if (EditorCommand* c = ActiveCommand()) c->MouseMove(*this, x, y);
  ui_.ShowEditorBuffer();
}

void EditorController::EditorMouseDown(int button, double x, double y) {
  lastMouseX_ = x, lastMouseY_ = y;
  if (button == 2) {
    CancelActiveCommand();
    SetLayerOn("CROSS", false);
    ui_.SetCursor(EditorCursor::Arrow);
    Refresh();
    // Only a choice made in this popup counts.
    s_.GroupingChoice = -1;
    // While the popup is open its items call GroupingMenu, and this flag stops that call from
    // cancelling again.
    inPopup_ = true;
    ui_.ShowGroupingPopup(x, y);
    inPopup_ = false;
    const int choice = s_.GroupingChoice;
    // A new group is handled inside GroupingMenu at once. Adding and breaking wait until the popup
    // has closed and use the position of this press.
    if (choice == kAddToGroup || choice == kBreakGroup) {
      auto it = commands_.find({kEditGroup, kGrouping});
      if (it != commands_.end()) it->second->GroupingChosen(*this, choice, x, y);
    }
    return;
  }
  if (button != 1) return;
  if (EditorCommand* c = ActiveCommand()) c->MouseDown(*this, x, y);
  ui_.ShowEditorBuffer();
}

void EditorController::GroupingMenu(int choice) {
  // Cancelling comes before the codes change, since ActiveCommand must still find the command
  // being left.
  if (!inPopup_) CancelActiveCommand();
  s_.CommandGroup = kEditGroup;
  s_.EditKind = kGrouping;
  s_.GroupingChoice = static_cast<std::int16_t>(choice);
  if (choice == kNewGroup) {
    auto it = commands_.find({kEditGroup, kGrouping});
    if (it != commands_.end()) it->second->GroupingChosen(*this, choice, lastMouseX_, lastMouseY_);
  }
}

void EditorController::EditorKeyPress(int key) {
  if (key == kEsc) {
    // The command is cancelled while its codes are still set; with the group already at kNoCommand
    // its Cancel would not be reached.
    CancelActiveCommand();
    s_.ClickState = 1;
    s_.CommandGroup = kNoCommand;
    s_.VolumeKind = s_.CurveKind = s_.EditKind = s_.GroupingChoice = -1;
  } else if (EditorCommand* c = ActiveCommand()) {
    c->KeyPress(*this, key);
  }
  Refresh();
}

void EditorController::DrawCrosshair(double x, double y) {
  if (!s_.AreaHandle) return;
  if (s_.CrossLineH && s_.CrossLineV) {
    EraseEntity(s_.CrossLineH, true, true);
    EraseEntity(s_.CrossLineV, true, true);
  }
  // The lines run from -100 to 100, well past the 12 x 9 world, so they cross the whole window at
  // any mouse position.
  s_.CrossLineH = MakeLine(-100, y, 0, 100, y, 0, 0, TG_BYLAYER, "CROSS");
  s_.CrossLineV = MakeLine(x, -100, 0, x, 100, 0, 0, TG_BYLAYER, "CROSS");
  for (entity* line : {s_.CrossLineH, s_.CrossLineV}) {
    DrawEntity(line, kInvertMode);
    AddToStore(line);
  }
}

void EditorController::Resize(int width, int height, bool minimised) {
  if (minimised || width <= 0 || height <= 0) return;
  width_ = width, height_ = height;
  gdi::resizeDc(editorDc_, width_, height_);
  gdi::setRasterMode(editorDc_, kInvertMode);
  if (s_.DrawingHandle) tg_resize_vports(s_.DrawingHandle, width_, height_);
  // The scales must follow the new size, or PixelToWorldX and PixelToWorldY would misplace clicks.
  // Halving a 1200 pixel width takes the scale from 100 to 50.
  s_.PixelsPerUnitX = static_cast<float>(width_ / s_.WorldWidth);
  s_.PixelsPerUnitY = static_cast<float>(height_ / s_.WorldHeight);
  ui_.LayoutToolBars();
  Refresh();
}

void EditorController::Unload() {
  CancelActiveCommand();
  s_.EditorShown = false;
}

void EditorController::ReleaseField(entity*& field) {
  entity* ent = field;
  field = nullptr;
  if (!ent) return;
  // A finished object stays in the store; anything else held goes.
  if (!InStore(ent)) tg_purge_entity(ent);
}

void EditorController::EndPointEdit() {
  // The markers are taken out of the list before the loop, because EraseEntity calls ForgetEntity,
  // which would otherwise delete items from the list being walked.
  for (entity* marker : TakeEntities(s_.MarkerList)) EraseEntity(marker, true, true);
  // A grabbed marker that was also listed has been set to null by the loop above, so it is not
  // released twice.
  if (s_.GrabbedMarker) ReleaseField(s_.GrabbedMarker);
  s_.GrabbedIndex = 0;
  s_.EditPending = false;
  Refresh();
}

// Leaves the group and kind codes alone, so the tool stays chosen and starts again at its first
// click. It repaints only through EndPointEdit; callers that need the screen updated call Refresh
// afterwards.
void EditorController::CancelActiveCommand() {
  if (EditorCommand* c = ActiveCommand()) c->Cancel(*this);
  if (s_.EditPending || s_.MarkerList || s_.GrabbedMarker) EndPointEdit();
  // An entity on its way (moved, copied, turned, edited) goes back into the store.
  for (entity** held : {&s_.PickedEntity, &s_.EditedEntity}) {
    entity* ent = *held;
    *held = nullptr;
    // If both fields name the same entity, the first pass stores it and the second finds it there,
    // so it is not added twice.
    if (ent && !InStore(ent)) AddToStore(ent);
  }
  ReleaseField(s_.TempEntity);
  if (s_.RubberLine) {
    entity* line = s_.RubberLine;
    s_.RubberLine = nullptr;
    // No inverse draw is made here, so the line's image stays in the buffer until the next
    // repaint.
    EraseEntity(line, true, false);
  }
  for (entity* line : TakeEntities(s_.ProfileLines)) EraseEntity(line, true, false);
  ReleaseList(s_.ProfileList);
  ReleaseList(s_.CurvePointList);
  s_.CopyRotateMode = false;
  s_.ClickState = 1;
}

}  // namespace quillan::wireframe

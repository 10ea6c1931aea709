// The wireframe editor's controller: it owns the entity store, the drawing
// context and the editor state, and holds no toolkit types. The window, the
// main window's editor controls and the dialogs call it and show what it
// reports through EditorUi; tests drive it the same way without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor_state.h"

namespace quillan::wireframe {

class EditorController;

enum class EditorCursor { Custom, Arrow, Wait };

// The statistics panel's captions.
struct Statistics {
  std::string tgx, tgy, pixelx, pixely, layers, ang;
};

// What the controller asks of the screen. Every call has a default that does
// nothing, so a test overrides only what it watches.
class EditorUi {
 public:
  virtual ~EditorUi() = default;
  // The editor's buffer (or the view-switch picture) changed: show it.
  virtual void ShowEditorBuffer() {}
  virtual void ShowViewSwitchPicture() {}
  virtual void SetCursor(EditorCursor) {}
  virtual void ShowStatistics(const Statistics&) {}
  // An OK box with the program's title.
  virtual void Message(const std::string&) {}
  virtual void NotAvailableYet(const std::string&) {}
  // The grouping popup at the mouse, modal: its items call
  // EditorController::GroupingMenu while it is open.
  virtual void ShowGroupingPopup(double, double) {}
  // Sub-tool bar 5..9 shown alone; -1 hides them all.
  virtual void ShowSubToolbar(int) {}
  virtual void LayoutToolBars() {}
  virtual void ShowLayersDialog() {}
  // The Layers dialog's model changed.
  virtual void LayersDialogChanged() {}
  // The colour chooser, opened on an RGB; none when cancelled.
  virtual std::optional<std::int32_t> ChooseColour(std::int32_t) { return std::nullopt; }
  // The view cube shows picture 102 .. 113.
  virtual void ShowCubePicture(int) {}
  // The surface buttons' "Create Surface" choice: true for "Clicking four
  // curves", false for "Entering control points", none when cancelled.
  virtual std::optional<bool> ChooseSurfaceInput() { return std::nullopt; }
  // The group menu loses every item but its placeholder (a clear).
  virtual void ClearGroupMenu() {}
  // Item n of the group menu, made (visible, with the group's name as
  // caption; choosing it makes that group current) or hidden.
  virtual void AddGroupMenuItem(std::int64_t, const std::string&) {}
  virtual void HideGroupMenuItem(std::int64_t) {}
  // frmSURFREV, modal: true for OK (its values are in the state), false
  // for Cancel.
  virtual bool ShowRevolutionDialog() { return false; }
  // frmInput, modeless: the 16 control points typed.
  virtual void ShowControlPointInput() {}
  // frmMCR, modal: true for OK (its values are in the state's Mcr fields).
  virtual bool ShowCopyRotateDialog() { return false; }
  // The file dialogs of wireframes: the chosen path, empty when cancelled.
  virtual std::string ChooseWireframeToOpen() { return {}; }
  virtual std::string ChooseWireframeToSave() { return {}; }
  // A Yes/No question with the program's title: true for Yes.
  virtual bool Ask(const std::string&) { return false; }
  // The status panel shows the wireframe's path (WireframeFileName).
  virtual void ShowWireframePath() {}
  // The boolean dialog (the edit bar's last button).
  virtual void StartBoolean() { NotAvailableYet("Boolean operations"); }
};

// A command of the editor: what the mouse and the keys do while it is the
// active one. Commands register by CommandGroup and kind (EditKind for group
// 0, VolumeKind for 6, CurveKind for 61, -1 for the others); the dispatch
// calls the command of the active codes.
class EditorCommand {
 public:
  virtual ~EditorCommand() = default;
  virtual void MouseDown(EditorController&, double /*x*/, double /*y*/) {}
  virtual void MouseMove(EditorController&, double /*x*/, double /*y*/) {}
  virtual void KeyPress(EditorController&, int /*key*/) {}
  // Puts back what the command holds beyond the state's own fields; run by
  // CancelActiveCommand before it releases those fields.
  virtual void Cancel(EditorController&) {}
  // The grouping popup closed with a choice (group 0, kind 0 only).
  virtual void GroupingChosen(EditorController&, int /*choice*/, double /*x*/, double /*y*/) {}
};

// Loading and saving wireframes (the File menu and the first two buttons).
class WireframeFiles {
 public:
  virtual ~WireframeFiles() = default;
  virtual void LoadWireframeCommand(EditorController&) = 0;
  virtual void SaveWireframe(EditorController&, const std::string& path) = 0;
  virtual void SaveWireframeAs(EditorController&) = 0;
};

// The Layers dialog (frmLayerName) as the controller keeps it.
struct LayerDialogModel {
  bool loaded = false;
  std::vector<std::string> items;  // List1
  std::vector<bool> selected;
  std::string nameBox;                       // SText1(0)
  std::string activeBox = kSystemActiveText;  // SText1(1)
  std::array<int, 3> rgb{0, 0, 0};           // R, G, B
  std::array<std::string, 3> componentText{"0", "0", "0"};
  std::array<bool, 3> replaceArmed{false, false, false};
  std::int32_t sample = 0;  // ColourSample's RGB
};

// Where a press on the view cube lands.
struct CubeHit {
  int picture = 0;      // the pressed picture, 104 .. 113
  int azimuth = 0;      // degrees to turn
  int elevation = 0;
  bool centre = false;  // no turn
};
CubeHit HitViewCube(int x, int y, int width, int height, bool diagonal);

// The general text form of a single-precision number, as the statistics
// and the user view's name write it.
std::string SingleText(float value);
std::string DoubleText(double value);
// A box's numeric value: the whole text as a number, else 0.
double NumericValue(const std::string& text);

class EditorController {
 public:
  // The editor window's client area is width x height pixels.
  EditorController(EditorUi& ui, int width, int height);
  ~EditorController();
  EditorController(const EditorController&) = delete;
  EditorController& operator=(const EditorController&) = delete;

  EditorState& state() { return s_; }
  const EditorState& state() const { return s_; }
  EditorUi& ui() { return ui_; }

  // ---- Window -----------------------------------------------------------
  void InitEditor();
  void ClearEditor();
  // Redraws the whole drawing into the buffer (copy pen), leaving mode 6.
  void RepaintEditor();
  // RepaintEditor, then the buffer is shown.
  void Refresh();
  void DrawEntity(const entity* ent, int mode);
  // Draws once more in mode 6 when eraseFirst; then takes the entity out of
  // the store and releases it when fromList and it is there, and releases a
  // detached one in any case.
  void EraseEntity(entity* ent, bool fromList, bool eraseFirst);
  double PixelToWorldX(double x) const;
  double PixelToWorldY(double y) const;
  void EditorMouseDown(int button, double x, double y);
  void EditorMouseMove(int button, double x, double y);
  // 27 is Esc; every key repaints.
  void EditorKeyPress(int key);
  void DrawCrosshair(double x, double y);
  // The window's Resize: nothing while minimised.
  void Resize(int width, int height, bool minimised);
  // The window's Unload.
  void Unload();
  // Puts back whatever a command holds: a dragged entity into the store,
  // rubber entities released, profile lines out of the store, markers
  // removed. Every entity field of the state is null afterwards.
  void CancelActiveCommand();

  // The editor's buffer and the view-switch picture (device context ids).
  std::int32_t EditorDc() const { return editorDc_; }
  std::int32_t PictureDc() const { return pictureDc_; }
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  // Entities the last repaint met of kinds the editor cannot show.
  int UndrawnCount() const { return undrawn_; }

  // ---- Commands (registered by the commands' own code) -----------------
  void RegisterCommand(int group, int kind, std::unique_ptr<EditorCommand> command);
  EditorCommand* ActiveCommand() const;
  void SetWireframeFiles(std::unique_ptr<WireframeFiles> files);
  // The grouping popup's items: 0 new group, 1 add to group, 3 break group.
  void GroupingMenu(int choice);
  // The entity under the pixel on the active layer, or none, as PickedEntity;
  // PickX, PickY := the world point. The layers shown stay as they were.
  entity* PickEntity(double x, double y);
  // Whether the entity is in the store (it must be a live record).
  bool InStore(const entity* ent) const;
  // Adds an entity to the store (which owns it from then on).
  void AddToStore(entity* ent);
  // No field of the state and none of its lists names the entity any more
  // (EraseEntity does this before it releases one).
  void ForgetEntity(const entity* ent);

  // ---- Main window's editor controls -----------------------------------
  void MainToolButton(int index);  // Command2(0..12)
  void VolumeButton(int index);    // Command3d5(0..5)
  void SurfaceButton(int index);   // Command3d6(0..3)
  void CurveButton(int index);     // Command3d7(0..2)
  void EditButton(int index);      // Command3d8(0..7)
  void GridButton(int index);      // Command3d9(0..3)
  // Text4 .. Text9 changed.
  void StatisticsBoxChanged(int box, const std::string& text);
  // The editor File menu: Load, Save, Save As.
  void FileMenuLoad();
  void FileMenuSave();
  void FileMenuSaveAs();
  // The switch into the editor mode and out of it.
  void EnterEditorMode();
  void LeaveEditorMode();
  // Ends a control-point edit: the markers leave the store.
  void EndPointEdit();

  // ---- Layers and colour pool ------------------------------------------
  void InitLayers();
  // A new user layer; false (with the message) when the pool is empty.
  bool AddLayer(const std::string& name, std::int32_t rgb);
  void DeleteSelectedLayers();
  void ApplyLayerSelection();
  void SelectAllLayers();
  void SetLayerColour(const std::string& name, std::int32_t rgb);
  void RestoreLayerList();
  // The exact colours a loaded file gives its layers, by name: each such
  // layer takes a palette entry of its own from the pool, so that its colour
  // number keeps its standard colour for whatever else uses it.
  void RestoreLayerColours(const std::map<std::string, std::int32_t>& rgb);
  // The colour number a layer is saved with (the standard colour closest to
  // the one it draws in) and its exact RGB when that standard colour is not
  // it, else -1.  A layer whose colour the editor never changed keeps its
  // number.
  std::pair<std::int32_t, std::int32_t> LayerColourToSave(const layer_tbl& layer) const;
  bool IsLayerOn(const std::string& name) const;
  void SetLayerOn(const std::string& name, bool on);
  LayerDialogModel& layersDialog() { return layers_; }
  // The Layers dialog's events.
  void LayersDialogLoad();
  void LayerListClick(int index, const std::vector<bool>& selection);
  void LayerNameEnter();
  void LayersNew();
  void LayersAll();
  void LayersDelete();
  void ComponentSpin(int component, bool up);
  void ComponentKey(int component, int key);
  void ComponentMouseDown(int component);
  void ColourSampleDoubleClick();

  // ---- Grid, views, view switch ----------------------------------------
  void BuildGrid(double w, double h);
  void InitViews();
  void InitLineTypes();
  void MakeViewport(double dx, double dy, double dz, double distance, int boundary, const std::string& name);
  void SwitchView(const std::string& name);
  void RotateUserView(int azimuthStep, int elevationStep);
  std::string UserViewName() const;
  // The view buttons: TOP, SIDE X+, SIDE Y-, PERSP., ALL.
  void ViewButton(const std::string& name);
  // The view cube Picture2 (size in pixels) and the view-switch Picture1.
  void CubeMouseDown(int x, int y, int width, int height);
  void CubeMouseUp(int x, int y, int width, int height);
  bool CubeDiagonal() const { return cubeDiagonal_; }
  void ResizeViewSwitchPicture(int width, int height);
  void PaintViewSwitch();

 private:
  void ReleaseStore();
  void DrawingToolSteps();
  void EditToolSteps();
  void ReleaseField(entity*& field);
  void ReleaseList(list_hdr*& list);
  void ComponentApply(int component, const std::string& text);
  void ComponentChanged();
  void ListedLayersBySelection();
  std::string RememberedGridLayer() const;
  void RefillColourPool();
  void RemoveFurniture();

  EditorUi& ui_;
  EditorState s_;
  LayerDialogModel layers_;
  std::map<std::pair<int, int>, std::unique_ptr<EditorCommand>> commands_;
  std::unique_ptr<WireframeFiles> files_;
  std::int32_t editorDc_ = 0, pictureDc_ = 0;
  int width_ = 0, height_ = 0;
  int pictureWidth_ = 76, pictureHeight_ = 76;
  int undrawn_ = 0;
  bool cubeDiagonal_ = false;
  bool inPopup_ = false;
  double lastMouseX_ = 0, lastMouseY_ = 0;
};

// ---- Entity makers ------------------------------------------------------
// New entities: handle 0, line type "CONTINUOUS", elevation 0, model space,
// extrusion (0, 0, 1), an all-zero box, line-type scale 1, visible.
entity* MakeEntity(std::int32_t type, void* geometry, double thickness, std::int32_t colour,
                   const std::string& layer, list_hdr* extdata = nullptr);
// A LINE, not in the store and not drawn.
entity* MakeLine(double x1, double y1, double z1, double x2, double y2, double z2, double thickness,
                 std::int32_t colour, const std::string& layer);
// A POINT (flag 0) or a marker (flag 2), added to the store and drawn inverted.
entity* MakePoint(EditorController& editor, double x, double y, double z, std::int32_t colour,
                  const std::string& layer);
entity* MakeMarkerPoint(EditorController& editor, double x, double y, double z, std::int32_t colour,
                        const std::string& layer);
// A polyface block spanned by two corners, drawn inverted, not in the store.
entity* MakeBlockVolume(EditorController& editor, double x1, double y1, double z1, double x2, double y2,
                        double z2, std::int32_t colour, const std::string& layer);

}  // namespace quillan::wireframe

// The camera editor (frmEditCamera's controller): the user drags a camera,
// its target and an up point in three views of the scene box, sets the
// focal length and the magnification in two gauges and zooms the views.
// Every drop stores the camera at once and has the viewers that show it
// regenerated; Cancel puts back the cameras as they were when first shown,
// OK adds the cameras made with New. Tests drive it without a screen; the
// window only shows its state and hands it the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor_geometry.h"
#include "quillan/scene_records.h"

namespace quillan::shell {
struct AppState;
}

namespace quillan::setup {

// The camera's frame from its position, target and up vector (the up point
// less the target): Direction toward the target, Right = up x Direction,
// Up = Direction x Right, each of unit length. Degenerate input still gives
// a frame: a camera on its target looks along +z; an up vector along the
// line of sight gives Right (1, 0, 0), and when that leaves no up vector
// either, Up (0, 1, 0) with Right square to both.
struct CameraFrame {
  Vec3 direction{}, right{}, up{};
};
CameraFrame ComputeCameraFrame(const Vec3& position, const Vec3& target, const Vec3& upVector);

class CameraEditor {
 public:
  enum Picture { LeftView = 0, MiddleView = 1, RightView = 2, Sketch = 3, FocalGauge = 4, MagnificationGauge = 5 };
  static constexpr int kViews = 3, kPictures = 6;
  static constexpr int kViewWidth = 1300, kViewHalf = kViewWidth / 2, kMarkerLimit = kViewWidth - 30;
  // Twip extents of the sketch and the gauges.
  static constexpr int kSketchWidth = 2030, kFocalWidth = 2900, kFocalHeight = 1156, kGaugeWidth = 1125;
  // The focal gauge's axis runs from x 120 to x 2780 at y 578: 0 to 1000 mm.
  static constexpr int kFocalStart = 120, kFocalEnd = 2780, kFocalAxisY = 578, kMaxFocal = 1000;
  static constexpr int kGaugeSquare = 1005, kGaugeMargin = 60, kMaxMagnification = 16;
  static constexpr int kMinZoom = 1, kMaxZoom = 32, kOpeningZoom = 2;

  enum DragMode { DragCamera = 0, DragTarget = 1, DragUp = 2 };
  enum Button { Ok = 0, Cancel = 1, Help = 2, New = 3, Rename = 5 };
  // Faces of the drag mode buttons: plain and selected.
  enum Face { LocFace = 114, LocSelected = 115, TgtFace = 116, TgtSelected = 117, UpFace = 119, UpSelected = 120 };

  struct Entry {
    std::string text;  // the camera's name
    std::int32_t index = 0;  // its record index
  };
  enum CameraState { Unchanged = 0, Changed = 1, Added = -1 };
  struct TableCamera {
    CameraRecord record;
    int state = Unchanged;
  };
  struct Backup {
    std::int32_t index = 0;
    CameraRecord record;
  };

  explicit CameraEditor(shell::AppState& state);

  // ---- Opening and closing -------------------------------------------------------
  // Reads the scene box and every camera and shows the camera that the
  // viewer in the slot shows (else the first). False, with a message, when
  // the project's cameras cannot be read.
  bool Open(std::int32_t database, int activeViewerSlot);
  // After the window closed: Cancel puts back every camera shown and has
  // its viewers regenerated; OK adds the new cameras. False, with a
  // message, when a write failed.
  bool Finish();
  void FormUnloadProject();

  // ---- The user's actions ----------------------------------------------------------
  void SelectCamera(int position);
  // The mouse on a picture, in twips.
  void MouseDown(int picture, int x, int y);
  void MouseMove(int picture, int x, int y);
  void MouseUp(int picture, int x, int y);
  void DragModeButton(int mode);
  // The zoom's spin button: Up shows less around the scene, Down more.
  void Zoom(bool up);
  // A button; true when the dialog closes.
  bool Command(int button);
  std::string BeginRename();
  void EndRename(const std::string& text);

  // ---- What the window shows ---------------------------------------------------------
  const std::vector<Entry>& entries() const { return entries_; }
  int current() const { return current_; }
  bool renaming() const { return renaming_; }
  bool dragging() const { return dragging_; }
  int dragMode() const { return dragMode_; }
  int face(int mode) const;
  int zoomLevel() const { return zoom_; }
  double halfRange() const { return range_; }
  int focalLength() const { return focal_; }
  int magnification() const { return magnification_; }
  std::string FocalText() const;
  std::string MagnificationText() const;
  const Vec3& camera() const { return camera_; }
  const Vec3& target() const { return target_; }
  const Vec3& upPoint() const { return up_; }
  const SceneBox& sceneBox() const { return box_; }
  const std::vector<TableCamera>& table() const { return table_; }
  const std::vector<Backup>& backups() const { return backups_; }
  std::int32_t database() const { return database_; }
  bool cancelled() const { return cancelled_; }

  // Where a point is drawn in a view (held to 0..W-30), and the point the
  // mouse at (x, y) of a view stands for (two coordinates set, one kept).
  TwipPoint ViewPoint(int view, const Vec3& p) const;
  Vec3 DragPoint(int view, int x, int y, Vec3 p) const;
  // The sketch's point for a point of the scene.
  TwipPoint SketchPoint(const Vec3& p) const;
  // The field square of a view: centred on the target, half-side
  // L x tan 25 degrees for L the length of the target-to-camera line.
  BoxShape FieldSquare(int view) const;
  // Values of the gauges for a click; 0 when the focal gauge ignores it.
  static int FocalFromGauge(int x);
  static int MagnificationFromGauge(int x, int y);
  // Everything picture `picture` shows.
  Drawing Figures(int picture) const;

 private:
  bool validPosition(int position) const { return position >= 0 && position < static_cast<int>(entries_.size()); }
  bool entering(int position);
  bool leaving(int position);
  bool stored(std::int32_t index) const { return index >= 1 && index <= storedCount_; }
  void apply(int picture, int x, int y);
  bool putCamera(std::int32_t index);
  void setRange();

  shell::AppState& state_;
  std::int32_t database_ = 0;
  SceneBox box_;
  std::vector<Entry> entries_;
  std::vector<TableCamera> table_;  // index i - 1 holds camera i
  std::int32_t storedCount_ = 0;  // cameras the project holds; those past it are new
  std::vector<Backup> backups_;
  int current_ = -1;
  bool cancelled_ = true;
  bool renaming_ = false;
  bool dragging_ = false;
  bool dropping_ = false;

  Vec3 camera_{}, target_{}, up_{};
  int focal_ = 50, magnification_ = 1;
  int dragMode_ = DragCamera;
  int zoom_ = kOpeningZoom;
  double range_ = 1;
};

// The camera editor of the running program.
CameraEditor& CameraEditorDialog();

// The entry: edits the cameras of the database, showing first the camera
// of the active viewer window. Opens nothing while another set-up dialog
// runs.
void ShowCameras(std::int32_t database);

// The slot of the main window's active viewer, 0 for none (defined with
// the window).
int ActiveViewerSlot();

using CameraEditorRunner = std::function<void(CameraEditor&)>;
void SetCameraEditorRunner(CameraEditorRunner runner);
void RunCameraEditorDialog(CameraEditor& editor);

}  // namespace quillan::setup

// The camera editor: its list, the frame, the drag views, the gauges, the zoom, live stores, Cancel's restore.
#include "camera_editor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "field_rules.h"
#include "procedures.h"
#include "projects.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "state.h"

namespace quillan::setup {

namespace {

// Edits camera records through a working copy: Open reads the scene box and every camera into
// table_, and entering loads the selected one into camera_, target_, up_, focal_ and
// magnification_. Mouse input changes those working values through DragPoint or the gauge
// functions, and leaving turns them back into a record with a fresh frame. A drop or a rename then
// writes an already stored camera to the database, while new cameras stay in table_ until Finish.
// ShowCameras fixes the order: Open, the dialog, Finish. Finish reads cancelled_ to choose between
// putting the backups back and adding the new cameras.
constexpr const char* kTitle = "Camera Editor";
constexpr double kDegree = std::numbers::pi / 180;
// Lengths up to this count as zero in ComputeCameraFrame, which then takes a fixed axis instead of
// dividing by them.
constexpr double kTiny = 1e-10;
constexpr double kHalfFieldAngle = 25;  // of the field squares' 50 degrees

// The sketch: an oblique cube with its front face's bottom-left corner at
// (40, 1970), the back face half an edge right and up.
constexpr int kCubeEdge = 1300;
constexpr TwipPoint kCubeCorner{40, 1970};
constexpr int kViewMarker = 60, kSketchMarker = 135;
// The focal gauge's lens, at the start of the axis.
constexpr BoxShape kLens{60, 178, 120, 800, true};

CameraEditorRunner installedRunner;

double length(const Vec3& v) { return std::sqrt(VecDot(v, v)); }

void failure(const std::string& what) {
  platform::ui::messageBox(what + ": " + RouteLastError(), platform::ui::kExclamation, kTitle);
}

// Keeps a marker's coordinate within 0..1270, so a point far outside the scene is drawn at the
// border of its view.
int clampView(int v) { return std::clamp(v, 0, CameraEditor::kMarkerLimit); }

}  // namespace

// Works in three steps, each with its own fallback: Direction from the two points, Right from u
// and Direction, Up from Direction and Right. For position (0, 0, -4), target (0, 0, 0) and u (0,
// 3, 0), Direction is (0, 0, 1), Right comes out as (3, 0, 0) and is scaled to (1, 0, 0), and Up
// is (0, 1, 0). The length of u therefore has no effect, and u need not be square to the line of
// sight.
CameraFrame ComputeCameraFrame(const Vec3& position, const Vec3& target, const Vec3& u) {
  CameraFrame f;
  Vec3& d = f.direction;
  Vec3& r = f.right;
  Vec3& v = f.up;
  VecSub(d, target, position);
  if (const double n = length(d); n > kTiny) {
    VecScale(d, d, 1 / n);
    shell::VecCross(r, u, d);
  } else {
    d = {0, 0, 1};
    // This is u x (0, 0, 1) written out, so a camera on its target still takes its Right from the
    // up vector.
    r = {u[1], -u[0], 0};
  }
  if (const double n = length(r); n > kTiny) {
    VecScale(r, r, 1 / n);
    shell::VecCross(v, d, r);
  } else {
    r = {1, 0, 0};
    // This is Direction x (1, 0, 0) written out. Its length is below 1 when Direction has an x
    // part, which is why Up is scaled below: Direction (0.6, 0.8, 0) gives (0, 0, -0.8), then (0,
    // 0, -1).
    v = {0, d[2], -d[1]};
  }
  if (const double n = length(v); n > kTiny) {
    VecScale(v, v, 1 / n);
  } else {
    // A line of sight along x: (1, 0, 0) would lie on it, so Right is
    // taken square to Up and Direction as the other cases make it.
    v = {0, 1, 0};
    // With Direction (1, 0, 0) this gives Right (0, 0, -1).
    shell::VecCross(r, v, d);
  }
  return f;
}

// Defined with the dialog's window.
void ShowCameraEditorWindow(CameraEditor& editor);

// One editor serves every run of the dialog, so its fields survive between runs; Open has to reset
// whatever must not carry over.
CameraEditor& CameraEditorDialog() {
  static CameraEditor editor(shell::App());
  return editor;
}

void SetCameraEditorRunner(CameraEditorRunner runner) { installedRunner = std::move(runner); }

// An installed runner takes the place of the window; with an empty one the window is shown. Either
// way ShowCameras calls Finish directly afterwards, so a runner must return only when the editing
// is over.
void RunCameraEditorDialog(CameraEditor& editor) {
  if (installedRunner)
    installedRunner(editor);
  else
    ShowCameraEditorWindow(editor);
}

void ShowCameras(std::int32_t database) {
  // The guard lives until this function returns, so it also covers Finish and its database writes.
  const EditorBusyGuard busy;
  if (!busy.taken()) return;
  CameraEditor& editor = CameraEditorDialog();
  if (!editor.Open(database, ActiveViewerSlot())) return;
  RunCameraEditorDialog(editor);
  editor.Finish();
}

CameraEditor::CameraEditor(shell::AppState& state) : state_(state) {}

// ---- Opening and closing -------------------------------------------------------------

bool CameraEditor::Open(std::int32_t database, int activeViewerSlot) {
  database_ = database;
  dragging_ = dropping_ = renaming_ = false;
  // Finish therefore restores the backups unless Command(Ok) has cleared this, however else the
  // dialog was closed.
  cancelled_ = true;  // until OK
  backups_.clear();
  entries_.clear();
  table_.clear();
  // Must be -1 before SelectCamera runs below, or leaving would write the previous run's working
  // values into the new table.
  current_ = -1;
  if (!ReadSceneBox(database, box_)) {
    failure("The scene box of this project cannot be read");
    return false;
  }
  zoom_ = kOpeningZoom;
  setRange();
  std::int32_t n = 0;
  CameraRecord record;
  if (shell::AccessCameraRecord(command::Count, database, n, record) != SceneStatus::Done) {
    failure("The cameras of this project cannot be counted");
    return false;
  }
  storedCount_ = std::max(0, n);
  table_.resize(static_cast<std::size_t>(storedCount_));
  // Runs from the last camera to the first, so the list shows the highest index on top while
  // table_ stays in index order. With three cameras, list position 0 is camera 3, which sits in
  // table_[2]. Code that goes from a list position to a record must pass through Entry::index.
  for (std::int32_t i = n; i >= 1; --i) {
    std::int32_t index = i;
    if (shell::AccessCameraRecord(command::Get, database, index, record) != SceneStatus::Done) {
      failure("Camera " + std::to_string(i) + " of this project cannot be read");
      return false;
    }
    table_[static_cast<std::size_t>(i - 1)] = {record, Unchanged};
    entries_.push_back({record.Name, i});
  }
  dragMode_ = DragCamera;
  int preselected = entries_.empty() ? -1 : 0;
  const std::int32_t shown = shell::GetCamera(activeViewerSlot);
  for (int p = 0; p < static_cast<int>(entries_.size()); ++p) {
    // An index that the list does not contain leaves the choice on the first entry.
    if (shown != 0 && entries_[static_cast<std::size_t>(p)].index == shown) preselected = p;
  }
  if (preselected >= 0) SelectCamera(preselected);
  return true;
}

// Writes the table's record, not the working values, so leaving must have run first. The index
// must lie in 1..table_.size(), as it is used here without a check.
bool CameraEditor::putCamera(std::int32_t index) {
  // The call takes its index as a variable it can change, as the count in Open shows, so it gets a
  // copy and the message below still names the right camera.
  std::int32_t at = index;
  if (shell::AccessCameraRecord(command::Put, database_, at, table_[static_cast<std::size_t>(index - 1)].record) ==
      SceneStatus::Done) {
    return true;
  }
  failure("The camera \"" + TrimBlanks(table_[static_cast<std::size_t>(index - 1)].record.Name) +
          "\" could not be stored");
  return false;
}

// The return value reports write failures only. Cancel carries on after a failed camera, while OK
// stops at the first failed add, with the cameras added before it left in the database.
bool CameraEditor::Finish() {
  bool ok = true;
  if (cancelled_) {
    // The newest backup first; every camera is put back, whatever one fails.
    for (auto b = backups_.rbegin(); b != backups_.rend(); ++b) {
      if (!stored(b->index)) continue;  // made with New: never stored
      std::int32_t index = b->index;
      CameraRecord record = b->record;
      if (shell::AccessCameraRecord(command::Put, database_, index, record) != SceneStatus::Done) {
        failure("The camera \"" + TrimBlanks(record.Name) + "\" could not be put back as it was");
        ok = false;
        continue;
      }
      // Reached only after a successful put, so the viewers regenerate from the restored record.
      shell::UpdateViewport(b->index);
    }
    return ok;
  }
  // New cameras in the order they were made, so that each gets its index.
  for (TableCamera& c : table_) {
    if (c.state != Added) continue;
    std::int32_t index = 0;
    if (shell::AccessCameraRecord(command::Add, database_, index, c.record) != SceneStatus::Done) {
      failure("The new camera \"" + TrimBlanks(c.record.Name) + "\" could not be added");
      return false;
    }
  }
  return ok;
}

void CameraEditor::FormUnloadProject() { database_ = 0; }

// ---- Showing and storing a camera ---------------------------------------------------

void CameraEditor::SelectCamera(int position) {
  if (!validPosition(position)) return;
  if (current_ >= 0 && current_ != position) leaving(current_);
  if (current_ == position) return;
  current_ = position;
  entering(position);
  DragModeButton(DragCamera);
}

// Loads the working values from the table and takes the camera's backup. The focal factor is
// relative to 50 mm, so a factor of 0.7 becomes 35 mm, and results are held to 1..1000.
bool CameraEditor::entering(int position) {
  const std::int32_t index = entries_[static_cast<std::size_t>(position)].index;
  if (index < 1 || index > static_cast<std::int32_t>(table_.size())) {
    platform::ui::messageBox("Error: entering out of bounds", platform::ui::kExclamation, kTitle);
    return false;
  }
  const CameraRecord& r = table_[static_cast<std::size_t>(index - 1)].record;
  camera_ = r.Position;
  target_ = r.Target;
  // The editor drags a point, whereas the record holds a vector, so the target is added here and
  // leaving subtracts it again. As leaving stores Up with unit length, an up point dragged 3 units
  // from the target reappears 1 unit away when the camera is next selected.
  shell::VecAdd(up_, r.Target, r.Up);
  // A focal length of 0 would leave the viewers nothing to divide by.
  focal_ = std::clamp<int>(RoundToInt16Saturated(50 * r.FocalFactor), 1, kMaxFocal);
  magnification_ = std::clamp<int>(RoundToInt16Saturated(r.Magnification), 1, kMaxMagnification);
  const bool backedUp =
      std::any_of(backups_.begin(), backups_.end(), [&](const Backup& b) { return b.index == index; });
  // Only the first visit adds a backup. A later one would hold values already edited, and Cancel
  // would then put those back.
  if (!backedUp) backups_.push_back({index, r});
  return true;
}

// Writes the working values into the table's record; it runs on drops, renames and OK as well as
// on a change of selection. The database is not touched: callers follow with putCamera where a
// stored camera must be written.
bool CameraEditor::leaving(int position) {
  const std::int32_t index = entries_[static_cast<std::size_t>(position)].index;
  if (index < 1 || index > static_cast<std::int32_t>(table_.size())) {
    platform::ui::messageBox("Error: leaving out of bounds", platform::ui::kExclamation, kTitle);
    return false;
  }
  TableCamera& c = table_[static_cast<std::size_t>(index - 1)];
  // An Added camera keeps its state, because Finish finds the cameras to add by it.
  if (c.state == Unchanged) c.state = Changed;
  CameraRecord& r = c.record;
  r.Position = camera_;
  r.Target = target_;
  Vec3 u;
  VecSub(u, up_, target_);
  // Recomputed on every save, since moving any one of the three points can change all three axes.
  const CameraFrame f = ComputeCameraFrame(camera_, target_, u);
  r.Direction = f.direction;
  r.Right = f.right;
  r.Up = f.up;
  r.FocalFactor = focal_ / 50.0;
  r.Magnification = magnification_;
  return true;
}

// ---- The views ---------------------------------------------------------------------------

void CameraEditor::setRange() {
  // The same half-extent at the opening and at every zoom; an empty box
  // is drawn as one of half-range 1.
  range_ = box_.largest * zoom_ / kOpeningZoom;
  // Written as a negation so that NaN is caught too. ViewPoint, SketchPoint and Figures divide by
  // range_, so it must stay positive and finite.
  if (!(range_ > 0) || !std::isfinite(range_)) range_ = 1;
}

// Keeps zoom_ within 1..32; a step past either end changes nothing. Only the scale changes, so
// neither the working points nor the table are affected.
void CameraEditor::Zoom(bool up) {
  if (up && zoom_ >= kMinZoom + 1)
    --zoom_;
  else if (!up && zoom_ < kMaxZoom)
    ++zoom_;
  else
    return;
  setRange();
}

// A view spans 2 * range_ on either side of the box centre. With range_ 10, t is 32.5, so a point
// 4 units along +x from the centre lies 130 twips left of the middle, at 520. The x axis runs to
// the left in the left and middle views, and vertical values are subtracted from the view's width
// because twips count downward. Clamping happens before that flip, so a flipped coordinate lies in
// 30..1300.
TwipPoint CameraEditor::ViewPoint(int view, const Vec3& p) const {
  const double t = kViewHalf / (2 * range_);
  const Vec3& c = box_.centre;
  const int a = clampView(RoundTwips(kViewHalf - (p[0] - c[0]) * t));
  const int b = clampView(RoundTwips(kViewHalf + (p[1] - c[1]) * t));
  const int cz = clampView(RoundTwips(kViewHalf + (p[2] - c[2]) * t));
  switch (view) {
    case LeftView: return {a, kViewWidth - cz};
    case MiddleView: return {a, kViewWidth - b};
    default: return {b, kViewWidth - cz};
  }
}

// The inverse of ViewPoint for the two axes a view shows; the third keeps the value in p, so
// placing a point freely takes drags in two views. With range_ 10, x 520 in the left view gives
// (650 - 520) * 20 / 650 = 4 units from the centre. The mouse is held to the view first, so a drag
// beyond its edge stops at 2 * range_. A change of sign or scale here must be matched in
// ViewPoint, or the marker will not follow the mouse.
Vec3 CameraEditor::DragPoint(int view, int x, int y, Vec3 p) const {
  x = std::clamp(x, 0, kViewWidth);
  y = std::clamp(y, 0, kViewWidth);
  const double n = 2 * range_ / kViewHalf;
  const Vec3& c = box_.centre;
  switch (view) {
    case LeftView:
      p[0] = c[0] + (kViewHalf - x) * n;
      p[2] = c[2] + (kViewHalf - y) * n;
      break;
    case MiddleView:
      p[0] = c[0] + (kViewHalf - x) * n;
      p[1] = c[1] + (kViewHalf - y) * n;
      break;
    default:
      p[1] = c[1] + (x - kViewHalf) * n;
      p[2] = c[2] + (kViewHalf - y) * n;
      break;
  }
  return p;
}

TwipPoint CameraEditor::SketchPoint(const Vec3& p) const {
  // a across, c up (the left view's), b along the receding diagonal (the
  // middle view's), each scaled from the views to the cube.
  const double t = kViewHalf / (2 * range_);
  const Vec3& c = box_.centre;
  const int a = clampView(RoundTwips(kViewHalf - (p[0] - c[0]) * t));
  const int b = clampView(RoundTwips(kViewHalf + (p[1] - c[1]) * t));
  const int cz = clampView(RoundTwips(kViewHalf + (p[2] - c[2]) * t));
  const double toCube = static_cast<double>(kCubeEdge) / kViewWidth;
  // The receding axis is halved, and B moves the point right and up by the same amount. The box
  // centre gives A 650, C 650 and B 325, so it is drawn at (1015, 995).
  const int A = RoundTwips(a * toCube), C = RoundTwips(cz * toCube), B = RoundTwips(b * toCube / 2);
  return {kCubeCorner.x + A + B, kCubeCorner.y - C - B};
}

BoxShape CameraEditor::FieldSquare(int view) const {
  const TwipPoint t = ViewPoint(view, target_), c = ViewPoint(view, camera_);
  // Measured between the drawn points, which ViewPoint has clamped, so the square follows the line
  // on screen and not the true distance. A line of 300 twips gives a half-side of 140.
  const int half = RoundTwips(std::hypot(c.x - t.x, c.y - t.y) * std::tan(kHalfFieldAngle * kDegree));
  return {t.x - half, t.y - half, 2 * half, 2 * half, current_ >= 0};
}

int CameraEditor::FocalFromGauge(int x) {
  // 0 means no value, and apply then keeps the old focal length. In range, x 1450 gives 1000 *
  // 1330 / 2660 = 500 mm, and x 2780 gives the full 1000.
  if (x <= kFocalStart || x > kFocalEnd) return 0;
  // The whole part; at least 1 mm, so that the focal factor is never 0.
  return std::max(1, kMaxFocal * (x - kFocalStart) / (kFocalEnd - kFocalStart));
}

int CameraEditor::MagnificationFromGauge(int x, int y) {
  // The distance from the centre across the triangle the diagonals cut the
  // gauge into: the larger of the two offsets.
  const double v = kGaugeWidth / 2.0;
  const double distance = std::max(std::abs(x - v), std::abs(y - v));
  // A click at (762, 562) is 199.5 twips out, and 199.5 * 32 / 1005 = 6.35 gives 6. The centre
  // would give 0 and a corner 17, hence the clamp to 1..16.
  return std::clamp(static_cast<int>(distance * 32 / kGaugeSquare), 1, kMaxMagnification);
}

std::string CameraEditor::FocalText() const { return FormatPattern(focal_, "###0") + " mm"; }
std::string CameraEditor::MagnificationText() const { return FormatPattern(magnification_, "##0") + " times"; }

int CameraEditor::face(int mode) const {
  switch (mode) {
    case DragCamera: return dragMode_ == DragCamera ? LocSelected : LocFace;
    case DragTarget: return dragMode_ == DragTarget ? TgtSelected : TgtFace;
    default: return dragMode_ == DragUp ? UpSelected : UpFace;
  }
}

void CameraEditor::DragModeButton(int mode) {
  if (mode >= DragCamera && mode <= DragUp) dragMode_ = mode;
}

// ---- The mouse ------------------------------------------------------------------------------

void CameraEditor::apply(int picture, int x, int y) {
  if (current_ < 0) return;
  if (picture >= LeftView && picture <= RightView) {
    // p refers to the working point that the drag mode selects, so the assignment below changes
    // that member itself.
    Vec3& p = dragMode_ == DragCamera ? camera_ : dragMode_ == DragTarget ? target_ : up_;
    p = DragPoint(picture, x, y, p);
  } else if (picture == FocalGauge) {
    if (const int f = FocalFromGauge(x); f != 0) focal_ = f;
  } else if (picture == MagnificationGauge) {
    magnification_ = MagnificationFromGauge(x, y);
  }
}

// Moves nothing yet: a click without motion takes effect in MouseUp, which applies its own
// position.
void CameraEditor::MouseDown(int, int, int) {
  dragging_ = true;
  // The viewers stop repainting while the point is dragged.
  state_.run.AbortRedraw = -1;
  shell::BeginRegenProgress(0);
}

void CameraEditor::MouseMove(int picture, int x, int y) {
  if (dragging_) apply(picture, x, y);
}

void CameraEditor::MouseUp(int picture, int x, int y) {
  dragging_ = false;
  // Cleared before UpdateViewport is reached below, as the viewers do not repaint while it is set.
  state_.run.AbortRedraw = 0;
  // The viewers' refresh lets events run: a second drop waits its turn.
  if (dropping_) return;
  dropping_ = true;
  apply(picture, x, y);
  if (picture != Sketch && validPosition(current_) && leaving(current_)) {
    const std::int32_t index = entries_[static_cast<std::size_t>(current_)].index;
    // A camera made with New has no record to put yet; its values wait in the table for Finish.
    if (stored(index) && putCamera(index)) shell::UpdateViewport(index);
  }
  shell::EndRegenProgress();
  dropping_ = false;
}

// ---- Buttons --------------------------------------------------------------------------------

bool CameraEditor::Command(int button) {
  switch (button) {
    case New: {
      const std::int32_t index = static_cast<std::int32_t>(table_.size()) + 1;
      const std::string text = "(unnamed:" + std::to_string(index) + ")";
      TableCamera c;
      if (!table_.empty()) {
        // Copies the last camera of the table, which need not be the one selected. Only the record
        // is taken, so the state is still set separately below.
        c.record = table_.back().record;
      } else {
        // The first camera of a project: in front of the scene and above it
        // (the scene's y is up), looking at its middle.
        const Vec3& m = box_.centre;
        const double h = box_.largest > 0 ? box_.largest : 1;
        // With the centre at the origin and h 5 the camera stands at (0, 10, -20), which gives
        // Right (1, 0, 0) and Up of about (0, 0.894, 0.447).
        c.record.Position = {m[0], m[1] + 2 * h, m[2] - 4 * h};
        c.record.Target = m;
        const CameraFrame f = ComputeCameraFrame(c.record.Position, m, {0, 1, 0});
        c.record.Direction = f.direction;
        c.record.Right = f.right;
        c.record.Up = f.up;
        c.record.FocalFactor = 1;
        c.record.Magnification = 1;
      }
      c.record.Name = PaddedName(text, kNameLength);
      c.state = Added;
      table_.push_back(c);
      entries_.push_back({text, index});
      // Both lists must hold the new camera by now, because entering finds its record through
      // them. Entering also makes a backup of it, which Finish skips by means of stored.
      SelectCamera(static_cast<int>(entries_.size()) - 1);
      return false;
    }
    case Rename:
      if (current_ >= 0) renaming_ = true;
      return false;
    case Ok:
      // Brings the table up to date before Finish takes the new cameras from it.
      if (validPosition(current_)) leaving(current_);
      cancelled_ = false;
      return true;
    case Cancel: cancelled_ = true; return true;
    default: return false;
  }
}

std::string CameraEditor::BeginRename() {
  if (!validPosition(current_)) return {};
  renaming_ = true;
  return entries_[static_cast<std::size_t>(current_)].text;
}

// Does nothing unless a rename is open, so a repeated call has no effect. The list keeps the
// shortened text, while the record gets it padded to its fixed length.
void CameraEditor::EndRename(const std::string& text) {
  if (!renaming_) return;
  renaming_ = false;
  if (!validPosition(current_)) return;
  Entry& e = entries_[static_cast<std::size_t>(current_)];
  e.text = FirstCharacters(text, kNameLength);
  if (e.index < 1 || e.index > static_cast<std::int32_t>(table_.size())) return;
  TableCamera& c = table_[static_cast<std::size_t>(e.index - 1)];
  c.record.Name = PaddedName(e.text, kNameLength);
  // Saves the other working values along with the name, so the record put below is complete.
  if (!leaving(current_)) return;
  if (stored(e.index)) putCamera(e.index);
}

// ---- The drawing -----------------------------------------------------------------------------

Drawing CameraEditor::Figures(int picture) const {
  Drawing d;
  const bool shown = current_ >= 0;
  if (picture >= LeftView && picture <= RightView) {
    // The scene box, centred in the view: left x by z, middle x by y, right y by z.
    const double t = kViewHalf / (2 * range_);
    const Vec3& e = box_.halfExtent;
    const double across = picture == RightView ? e[1] : e[0];
    const double upward = picture == MiddleView ? e[1] : e[2];
    // A half-extent equal to range_ gives 650 twips, half the view's width, which leaves room
    // around the box for the camera.
    const int w = RoundTwips(2 * t * across), h = RoundTwips(2 * t * upward);
    Draw(d, BoxShape::centredOn({kViewHalf, kViewHalf}, w, h), Figure::Kind::Rectangle, kOutlineGrey);
    if (!shown) return d;
    const TwipPoint camera = ViewPoint(picture, camera_), target = ViewPoint(picture, target_),
                    up = ViewPoint(picture, up_);
    Draw(d, FieldSquare(picture), Figure::Kind::Rectangle, kFieldBlue);
    Draw(d, LineShape{target, up, true}, kOutlineGrey);
    Draw(d, LineShape{target, camera, true}, kBlack);
    Draw(d, BoxShape::centredOn(up, kViewMarker, kViewMarker), Figure::Kind::FilledRectangle, kOutlineGrey);
    Draw(d, BoxShape::centredOn(camera, kViewMarker, kViewMarker), Figure::Kind::FilledRectangle, kBlack);
  } else if (picture == Sketch) {
    for (const LineShape& e : CubeEdges(kCubeCorner, kCubeEdge)) Draw(d, e, kOutlineGrey);
    DrawText(d, {kCubeCorner.x + 60, kCubeCorner.y - kCubeEdge + 40}, "+Y");
    DrawText(d, {kCubeCorner.x + 60, kCubeCorner.y - 260}, "+X");
    DrawText(d, {kCubeCorner.x + kCubeEdge - 360, kCubeCorner.y - 260}, "- Z");
    if (!shown) return d;
    const TwipPoint camera = SketchPoint(camera_);
    Draw(d, LineShape{camera, SketchPoint(target_), true}, kBlack);
    Draw(d, BoxShape::centredOn(camera, kSketchMarker, kSketchMarker), Figure::Kind::FilledRectangle, kBlack);
  } else if (picture == FocalGauge) {
    // The inverse of FocalFromGauge: 50 mm puts the apex at 120 + 50 * 2660 / 1000 = 253.
    const TwipPoint apex{kFocalStart + focal_ * (kFocalEnd - kFocalStart) / kMaxFocal, kFocalAxisY};
    Draw(d, LineShape{{kFocalStart, kFocalAxisY}, {kFocalEnd, kFocalAxisY}, true}, kBlack);
    Draw(d, kLens, Figure::Kind::Ellipse, kBlack);
    Draw(d, LineShape{{kFocalStart, kLens.top}, apex, true}, kBlack);
    Draw(d, LineShape{{kFocalStart, kLens.top + kLens.height}, apex, true}, kBlack);
  } else if (picture == MagnificationGauge) {
    Draw(d, BoxShape{kGaugeMargin, kGaugeMargin, kGaugeSquare, kGaugeSquare, true}, Figure::Kind::Rectangle, kBlack);
    // The inverse of MagnificationFromGauge: 16 gives 1005, the whole square, and 6 gives 376,
    // just inside the click that chose it.
    const int side = 2 * magnification_ * kGaugeSquare / 32;
    Draw(d, BoxShape::centredOn({kGaugeWidth / 2, kGaugeWidth / 2}, side, side), Figure::Kind::FilledRectangle,
         kOutlineGrey);
  }
  return d;
}

}  // namespace quillan::setup

// The lights editor: the light list, kinds, colour, placement by clicks in the views, the cone and the writing back.
#include "lights_editor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"

namespace quillan::setup {

namespace {

constexpr const char* kTitle = "Lights Editor";
constexpr double kDegree = std::numbers::pi / 180;

// Both rules serve holdInt: angles stay within 0 to 90 whole degrees, smoothness within 0 to 100.
constexpr FieldRule kAngleBar{FieldKind::Integer, 0, 90, 1, "##0"};
constexpr FieldRule kSmoothBar{FieldKind::Integer, 0, 100, 1, "##0"};

// The sketch: an oblique cube whose front face's bottom-left corner is at
// (90, 2040), its back face half an edge right and up; the side view's apex
// and base.
constexpr int kCubeEdge = 1300, kCubeLeft = 90, kCubeBottom = 2040, kCubeRight = 2040, kCubeTop = 90;
constexpr int kCubeFrontTop = kCubeBottom - kCubeEdge, kCubeFrontRight = kCubeLeft + kCubeEdge;  // 740, 1390
constexpr TwipPoint kSketchCentre{1065, 1065};
constexpr int kLightMarker = 135, kViewMarker = 60;
constexpr TwipPoint kApex{1080, 60};
// The side view's axis is 960 - 60 = 900 twips long, so a 45 degree cone reaches 900 twips to
// either side of it. The last two constants clip the base line where wide angles would run far out
// of the picture.
constexpr int kSideBase = 960, kSideAxis = kSideBase - kApex.y, kBaseMin = -100, kBaseMax = 2200;

LightsEditorRunner installedRunner;

// The infinite bit wins: a kind with both bits set counts as infinite, because isSpot tests for it
// first.
bool isInfinite(std::int32_t kind) { return (kind & LightRecord::kInfinite) != 0; }
bool isSpot(std::int32_t kind) { return !isInfinite(kind) && (kind & LightRecord::kSpot) != 0; }

// Rounding saturates before the range is applied, so a huge value from a record ends at the rule's
// limit instead of wrapping around. On an angle bar 93.6 becomes 94 and then 90.
int holdInt(const FieldRule& rule, double value) {
  return static_cast<int>(HoldToRange(rule, RoundToInt16Saturated(value)));
}

double length(const Vec3& v) { return std::sqrt(VecDot(v, v)); }

std::string withoutTrailingBlanks(std::string s) {
  // For an empty or all-blank string the search gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void failure(const std::string& what) {
  platform::ui::messageBox(what + ": " + RouteLastError(), platform::ui::kExclamation, kTitle);
}

}  // namespace

// Defined with the dialog's window.
void ShowLightsEditorWindow(LightsEditor& editor);

// One editor lives as long as the program, so its fields outlast a closed dialog; Open has to
// reset what must not carry over.
LightsEditor& LightsEditorDialog() {
  static LightsEditor editor;
  return editor;
}

void SetLightsEditorRunner(LightsEditorRunner runner) { installedRunner = std::move(runner); }

// An installed runner takes the place of the window altogether; either one has to return only when
// the dialog is done, because ShowLights calls Finish right after it.
void RunLightsEditorDialog(LightsEditor& editor) {
  if (installedRunner)
    installedRunner(editor);
  else
    ShowLightsEditorWindow(editor);
}

void ShowLights(std::int32_t database, int position) {
  // The guard is held until this function returns, so it also covers the writing back in Finish.
  // If it cannot be taken, nothing is opened.
  const EditorBusyGuard busy;
  if (!busy.taken()) return;
  LightsEditor& editor = LightsEditorDialog();
  if (!editor.Open(database, position)) return;
  RunLightsEditorDialog(editor);
  // Finish shows its own message on failure and does nothing after Cancel, so its result is not
  // needed here.
  editor.Finish();
}

// The texts stand in the order of the kind entries: spotlight, point, infinite.
const std::array<const char*, 3>& LightsEditor::KindTexts() {
  static const std::array<const char*, 3> texts = {"SPOTLIGHT", "POINT LIGHT", "INFINITE LIGHT"};
  return texts;
}

// ---- Opening and closing -------------------------------------------------------------

bool LightsEditor::Open(std::int32_t database, int position) {
  database_ = database;
  entries_.clear();
  table_.clear();
  current_ = -1;
  cancelled_ = true;  // until OK
  renaming_ = false;
  grey_ = false;
  if (!ReadSceneBox(database, box_)) {
    failure("The scene box of this project cannot be read");
    return false;
  }
  std::int32_t n = 0;
  LightRecord record;
  if (shell::AccessLightRecord(command::Count, database, n, record) != SceneStatus::Done) {
    failure("The lights of this project cannot be counted");
    return false;
  }
  // A negative count is treated as an empty project; the loop below then does not run either.
  table_.resize(static_cast<std::size_t>(std::max(0, n)));
  // Reading from the last light down puts the highest index first in the list, while table_ stays
  // in project order. With three lights, list position 0 has index 3 and uses table_[2]. A list
  // position must therefore go through Entry::index before it can address the table.
  for (std::int32_t i = n; i >= 1; --i) {
    std::string name;
    // The index is passed by reference, as the Count call shows, so each call gets a copy of its
    // own and the loop counter stays untouched.
    std::int32_t nameIndex = i, recordIndex = i;
    if (shell::AccessRecordName(command::GetName, database, record_type::Light, nameIndex, name) != SceneStatus::Done ||
        shell::AccessLightRecord(command::Get, database, recordIndex, record) != SceneStatus::Done) {
      failure("Light " + std::to_string(i) + " of this project cannot be read");
      return false;
    }
    name = withoutTrailingBlanks(name);
    // The name is held twice, in the list entry and in the table. Finish writes the table's copy,
    // so a rename has to change both.
    entries_.push_back({name, i});
    table_[static_cast<std::size_t>(i - 1)] = {record, Unchanged, name};
  }

  // What an empty list shows, and New would add: a white point light in the
  // middle of the scene.
  rgb_ = {255, 255, 255};
  // Target and light coincide here, which is fine for a point light. If another kind is chosen in
  // an empty list, New refuses until one of the two has been moved.
  position_ = target_ = box_.centre;
  // State 0 means that no kind has been set up yet, which keeps SelectKind from asking about lost
  // target information.
  kindState_ = 0;
  sideMode_ = SideNone;
  resetLightMarkers();
  SelectKind(PointLightEntry);
  if (validPosition(position))
    SelectLight(position);
  else if (!entries_.empty())
    SelectLight(0);
  return true;
}

// Until this point the edits live only in table_, so Cancel has nothing to undo. The first failure
// ends the writing, with the earlier lights already handed to the project.
bool LightsEditor::Finish() {
  if (cancelled_) return true;
  // Changed lights in place, from the highest index down; then the new ones
  // in the order they were made, so that each gets the index the list gave it.
  for (std::int32_t i = static_cast<std::int32_t>(table_.size()); i >= 1; --i) {
    TableLight& l = table_[static_cast<std::size_t>(i - 1)];
    // Added lights have no record in the project to overwrite; the second loop takes them.
    if (l.state != Changed) continue;
    std::int32_t recordIndex = i, nameIndex = i;
    std::string name = l.name;
    if (shell::AccessLightRecord(command::Put, database_, recordIndex, l.record) != SceneStatus::Done ||
        shell::AccessRecordName(command::PutName, database_, record_type::Light, nameIndex, name) !=
            SceneStatus::Done) {
      failure("The light \"" + l.name + "\" could not be stored");
      return false;
    }
  }
  for (TableLight& l : table_) {
    if (l.state != Added) continue;
    // Both calls share this variable, so the name goes to the index that the Add call left in it.
    std::int32_t index = 0;
    std::string name = l.name;
    if (shell::AccessLightRecord(command::Add, database_, index, l.record) != SceneStatus::Done ||
        shell::AccessRecordName(command::AddName, database_, record_type::Light, index, name) != SceneStatus::Done) {
      failure("The new light \"" + l.name + "\" could not be added");
      return false;
    }
  }
  return true;
}

// Only the project handle is dropped; the list and the table stay until Open clears them.
void LightsEditor::FormUnloadProject() { database_ = 0; }

// ---- Showing and storing a light ------------------------------------------------------

bool LightsEditor::SelectLight(int position) {
  if (!validPosition(position)) return false;
  // The light being left is stored first, and if that is refused the selection stays where it was.
  // Selecting the current light again skips this step and reloads it from the table, which drops
  // dialog values not yet stored; a caller that wants them kept must call leaving itself, as New
  // does.
  if (current_ >= 0 && position != current_ && !leaving(current_)) return false;
  // Without this reset, going from a spotlight to a point light in the list would look like a
  // change of kind and bring up the question.
  kindState_ = 0;
  current_ = position;
  if (!entering(position)) return true;
  // The order matters: the cone drawing reads the light's marker and the axis line, so both must
  // be in place before redrawSpotlight. The reset also puts the side view at 45 degrees, which
  // redrawSpotlight replaces with the light's own angles.
  resetLightMarkers();
  placeLightMarkers(position_);
  if (kind_ != LightRecord::kPoint) placeTargetMarkers(target_);
  if (isSpot(kind_)) redrawSpotlight();
  return true;
}

bool LightsEditor::entering(int position) {
  const std::int32_t index = entries_[static_cast<std::size_t>(position)].index;
  if (index < 1 || index > static_cast<std::int32_t>(table_.size())) {
    platform::ui::messageBox("Error: entering out of bounds...", platform::ui::kExclamation, kTitle);
    return false;
  }
  const LightRecord& r = table_[static_cast<std::size_t>(index - 1)].record;
  for (std::size_t i = 0; i < 3; ++i) {
    // Record colours run from 0 to 1 and the dialog's from 0 to 255, so 0.2 shows as 51.
    rgb_[i] = static_cast<std::int16_t>(holdInt(kColourField, 255.0 * r.Colour[i]));
  }
  cone_ = holdInt(kAngleBar, LightAngleFromRecord(r.Cone));
  fallOff_ = holdInt(kAngleBar, LightAngleFromRecord(r.FallOff));
  smooth_ = holdInt(kSmoothBar, r.Smooth);
  kind_ = r.LightKind;
  const double d = r.TargetDistance;
  if (isInfinite(kind_)) {
    // The dialog shows an infinite light by direction and distance alone: the target goes to the
    // origin and the light is set back from it. Direction (0, 0, -1) with distance 10 gives
    // position (0, 0, 10), and leaving computes the same direction and distance from that. If
    // light and target were shifted together, the shift is gone on the next visit.
    VecScale(position_, r.Direction, -d);
    target_ = {0, 0, 0};
  } else if (isSpot(kind_)) {
    position_ = r.Position;
    Vec3 offset;
    VecScale(offset, r.Direction, d);
    target_ = {position_[0] + offset[0], position_[1] + offset[1], position_[2] + offset[2]};
  } else {
    // A point light has no target, so target_ keeps the value it had before.
    position_ = r.Position;
  }
  // This does more than set the list entry: kind_ becomes one of the three plain constants, and
  // kindSetUp may replace the values just read. Point and infinite lights get 45, 45, 0 for cone,
  // fall-off and smoothness, and leaving writes those back.
  SelectKind(isInfinite(kind_) ? InfiniteLightEntry : isSpot(kind_) ? SpotlightEntry : PointLightEntry);
  return true;
}

bool LightsEditor::directionDefined() const {
  if (kind_ == LightRecord::kPoint) return true;
  Vec3 v;
  VecSub(v, target_, position_);
  const double len = length(v);
  // The limit grows with the scene: a largest size of 500 requires more than 5e-10. Infinite and
  // NaN coordinates fail the finite test. A true result is what lets leaving divide by the length.
  return std::isfinite(len) && len > 1e-12 * std::max(1.0, box_.largest);
}

void LightsEditor::refused(const std::string& text) const {
  platform::ui::messageBox(text, platform::ui::kExclamation, kTitle);
}

// Copies the dialog's values into the table record. False means only that the light has no
// direction and must stay selected; a bad position or index returns true, so that the user can
// still move on.
bool LightsEditor::leaving(int position) {
  if (!validPosition(position)) return true;
  const std::int32_t index = entries_[static_cast<std::size_t>(position)].index;
  if (index < 1 || index > static_cast<std::int32_t>(table_.size())) {
    platform::ui::messageBox("Error: leaving out of bounds", platform::ui::kExclamation, kTitle);
    return true;
  }
  TableLight& light = table_[static_cast<std::size_t>(index - 1)];
  // Without a direction the light would be stored with a stale one, and the
  // ray tracer could not use it.
  if (!directionDefined()) {
    refused("The target of \"" + light.name +
            "\" lies on the light itself, so the light has no direction. Move the light, or its target with TGT., "
            "then try again.");
    return false;
  }
  // Being left is enough to count as changed, as no values are compared. An added light keeps its
  // state, or Finish would try to overwrite a record that does not exist yet.
  if (light.state == Unchanged) light.state = Changed;
  LightRecord& r = light.record;
  if (kind_ != LightRecord::kPoint) {
    Vec3 v;
    VecSub(v, target_, position_);
    const double d = length(v);
    // The position of an infinite light is not written; its record keeps the old one, and entering
    // rebuilds a position from the direction.
    if (isSpot(kind_)) r.Position = position_;
    r.TargetDistance = d;
    // The direction is a unit vector from the light to its target: a light at the origin with its
    // target at (0, 0, 5) is stored as (0, 0, 1) with distance 5.
    VecScale(r.Direction, v, 1 / d);
  } else {
    r.Position = position_;
  }
  r.LightKind = kind_;
  for (std::size_t i = 0; i < 3; ++i) r.Colour[i] = ColourToRecord(rgb_[i]);
  r.Cone = LightAngleToRecord(cone_);
  r.FallOff = LightAngleToRecord(fallOff_);
  r.Smooth = static_cast<std::int16_t>(smooth_);
  return true;
}

// ---- Kinds -----------------------------------------------------------------------------

void LightsEditor::SelectKind(int entry) {
  if (entry < SpotlightEntry || entry > InfiniteLightEntry) return;
  // kindState_ is the kind last set up: 0 none, 1 spotlight, 2 point, 3 infinite. The question
  // comes only on a change away from a spotlight or an infinite light, as a point light has no
  // target to lose.
  bool ask = false;
  switch (entry) {
    case SpotlightEntry:
      kind_ = LightRecord::kSpot;
      ask = kindState_ == 3;
      break;
    case PointLightEntry:
      kind_ = LightRecord::kPoint;
      ask = kindState_ == 1 || kindState_ == 3;
      break;
    default:
      kind_ = LightRecord::kInfinite;
      ask = kindState_ == 1;
      break;
  }
  kindEntry_ = entry;
  // On refusal kindState_ still names the old kind, one above its entry number. Selecting that
  // entry does not ask again, so the recursion ends after one step.
  if (ask && !confirmKindChange()) {
    // The previous kind again, with its own set-up.
    SelectKind(kindState_ - 1);
    return;
  }
  kindSetUp(entry);
}

bool LightsEditor::confirmKindChange() {
  // Figures draws the markers and lines in grey while the question is up. The repaint callback may
  // be unset, hence the tests.
  grey_ = true;
  if (repaint) repaint();
  const int answer = platform::ui::messageBox("This change will cause a loss of target information!",
                                              platform::ui::kOkCancel | platform::ui::kExclamation, "Change Light");
  grey_ = false;
  if (repaint) repaint();
  if (answer != platform::ui::kOk) return false;
  // The target goes to the centre of the scene, while the light stays where it is. A light
  // standing exactly there has no direction afterwards and has to be moved before it can be left.
  clearTargetMarkers();
  setBars(45, 45, 0);
  return true;
}

void LightsEditor::setBars(int cone, int fallOff, int smooth) {
  cone_ = cone;
  fallOff_ = fallOff;
  smooth_ = smooth;
  // The drawing has its own capped angles because the tangent grows without limit towards 90
  // degrees; the values to be stored are not capped.
  coneAngle_ = std::min(cone_, kMaxDrawingAngle);
  fallOffAngle_ = std::min(fallOff_, kMaxDrawingAngle);
}

void LightsEditor::kindSetUp(int entry) {
  // Each set-up goes back to placing the light, so a click after a change of kind never moves the
  // target by surprise.
  placement_ = PlaceLight;
  switch (entry) {
    case SpotlightEntry:
      placementButtons_ = {{{LocSelected, true}, {TgtFace, true}}};
      sideButtons_ = {{{ConeFace, true}, {FallOffFace, true}}};
      barsEnabled_ = true;
      // The lines end where the target is, whatever the last kind drew.
      placeTargetMarkers(target_);
      // A zero angle is replaced before drawing: cone 0 with fall-off 30 becomes 30 and 30, and
      // two zeros become 45 and 45. The fall-off must be settled first, because the cone copies
      // it.
      if (fallOff_ == 0) fallOff_ = 45;
      if (cone_ == 0) cone_ = fallOff_;
      fallOffChange(fallOff_, true);
      coneChange(cone_, true);
      // ScrollChange ignores disabled bars, so barsEnabled_ has to be set above. This call comes
      // last because it also returns the side mode to none, after the two angle calls each
      // switched it to their own.
      ScrollChange(SmoothBar, smooth_);
      kindState_ = 1;
      break;
    case PointLightEntry:
      placementButtons_ = {{{LocSelected, true}, {TgtGrey, false}}};
      sideButtons_ = {{{ConeGrey, false}, {FallOffGrey, false}}};
      setBars(45, 45, 0);
      barsEnabled_ = false;
      sideMode_ = SideNone;
      showTargetLines(false);
      for (LineShape& l : line3_) l.visible = false;
      for (LineShape& l : line9_) l.visible = false;
      cubeCone_.visible = cubeFallOff_.visible = false;
      kindState_ = 2;
      break;
    default:
      placementButtons_ = {{{LocSelected, true}, {TgtFace, true}}};
      sideButtons_ = {{{ConeGrey, false}, {FallOffGrey, false}}};
      setBars(45, 45, 0);
      barsEnabled_ = false;
      sideMode_ = SideNone;
      placeTargetMarkers(target_);
      // Only the cone's two edges are hidden; line3_[1], the line from light to target, stays
      // visible.
      line3_[0].visible = line3_[2].visible = false;
      for (LineShape& l : line9_) l.visible = false;
      cubeCone_.visible = cubeFallOff_.visible = false;
      kindState_ = 3;
      break;
  }
}

// ---- Scroll bars and mode buttons ------------------------------------------------------

void LightsEditor::ScrollChange(int bar, int value) {
  // Disabled for point and infinite lights.
  if (!barsEnabled_) return;
  switch (bar) {
    case ConeBar: coneChange(holdInt(kAngleBar, value), true); break;
    case FallOffBar: fallOffChange(holdInt(kAngleBar, value), true); break;
    case SmoothBar:
      // Smoothness has no figure in the side view, so neither angle remains selected there and
      // clicks in that picture change nothing.
      sideMode_ = SideNone;
      sideButtons_[0].face = sideButtons_[0].enabled ? ConeFace : ConeGrey;
      sideButtons_[1].face = sideButtons_[1].enabled ? FallOffFace : FallOffGrey;
      smooth_ = holdInt(kSmoothBar, value);
      break;
    default: break;
  }
}

void LightsEditor::coneChange(int value, bool draw) {
  sideMode_ = SideCone;
  sideButtons_[0].face = ConeSelected;
  sideButtons_[1].face = FallOffFace;
  // The cone never opens wider than the fall-off.
  if (value > fallOff_) value = cone_;
  // A value beyond the fall-off is dropped, not cut down to it: with cone 20 and fall-off 30,
  // asking for 35 leaves 20.
  cone_ = value;
  coneAngle_ = std::min(cone_, kMaxDrawingAngle);
  if (!draw) return;
  drawSideCone(coneAngle_, true);
  drawCubeCone(coneAngle_, true);
  // A record may hold a fall-off smaller than its cone; its circle in the sketch is then drawn as
  // large as the cone's.
  if (fallOffAngle_ < coneAngle_) drawCubeCone(coneAngle_, false);
}

void LightsEditor::fallOffChange(int value, bool draw) {
  sideMode_ = SideFallOff;
  sideButtons_[0].face = ConeFace;
  sideButtons_[1].face = FallOffSelected;
  // The mirror of the rule in coneChange: with cone 20 and fall-off 30, asking for 10 leaves 30.
  if (value < cone_) value = fallOff_;
  fallOff_ = value;
  fallOffAngle_ = std::min(fallOff_, kMaxDrawingAngle);
  if (!draw) return;
  drawSideCone(fallOffAngle_, false);
  drawCubeCone(fallOffAngle_, false);
  if (fallOffAngle_ < coneAngle_) drawCubeCone(fallOffAngle_, true);
}

void LightsEditor::PlacementButton(int mode) {
  if (mode == PlaceLight) {
    placement_ = PlaceLight;
    placementButtons_[0].face = LocSelected;
    // For a point light the target button has to keep its grey face, and there are no target lines
    // to show.
    if (kind_ != LightRecord::kPoint) {
      placementButtons_[1].face = TgtFace;
      showTargetLines(true);
    }
  } else if (mode == PlaceTarget && placementButtons_[1].enabled) {
    placement_ = PlaceTarget;
    placementButtons_[0].face = LocFace;
    placementButtons_[1].face = TgtSelected;
  }
}

void LightsEditor::SideButton(int mode) {
  // The comparison gives index 1 for the fall-off and 0 otherwise, so it cannot run outside the
  // array even for a mode that the next test turns away.
  if (mode != SideNone && !sideButtons_[static_cast<std::size_t>(mode == SideFallOff)].enabled) return;
  if (mode < SideNone || mode > SideFallOff) return;
  sideMode_ = mode;
  sideButtons_[0].face = mode == SideCone ? ConeSelected : ConeFace;
  sideButtons_[1].face = mode == SideFallOff ? FallOffSelected : FallOffFace;
}

// ---- Clicks in the pictures --------------------------------------------------------------

double LightsEditor::scale() const {
  // The result is scene units per twip: half a view covers twice the largest size of the scene, so
  // a size of 100 shows 200 units to either side of the centre. The fallback of 1 keeps an empty
  // box from causing a division by zero in ViewPoint.
  const double h = box_.largest > 0 ? box_.largest : 1;
  return 2 * h / kViewHalf;
}

// Scene x grows to the left in the middle and left views, and the vertical axis grows upwards,
// against the twips; that is why the signs differ. ClickPoint is the inverse and must change along
// with this.
TwipPoint LightsEditor::ViewPoint(int view, const Vec3& p) const {
  const double s = scale();
  const Vec3& c = box_.centre;
  const int a = RoundTwips(kViewHalf - (p[0] - c[0]) / s);
  const int b = RoundTwips(kViewHalf + (p[1] - c[1]) / s);
  const int cz = RoundTwips(kViewHalf + (p[2] - c[2]) / s);
  switch (view) {
    case MiddleView: return {a, kViewWidth - b};
    case LeftView: return {a, kViewWidth - cz};
    default: return {cz, kViewWidth - b};
  }
}

// A view shows two axes, so the third coordinate of p is passed through unchanged. Clicks in two
// different views are needed to set a point completely.
Vec3 LightsEditor::ClickPoint(int view, int x, int y, Vec3 p) const {
  const double s = scale();
  const Vec3& c = box_.centre;
  switch (view) {
    case LeftView:
      p[0] = c[0] + (kViewHalf - x) * s;
      p[2] = c[2] + (kViewHalf - y) * s;
      break;
    case MiddleView:
      p[0] = c[0] + (kViewHalf - x) * s;
      p[1] = c[1] + (kViewHalf - y) * s;
      break;
    default:
      p[2] = c[2] + (x - kViewHalf) * s;
      p[1] = c[1] + (kViewHalf - y) * s;
      break;
  }
  return p;
}

void LightsEditor::PictureClick(int picture, int x, int y) {
  if (current_ < 0) return;
  if (picture >= MiddleView && picture <= RightView) {
    if (x < kEdgeBand || y < kEdgeBand || x > kViewWidth - kEdgeBand || y > kViewWidth - kEdgeBand) return;
    if (placement_ == PlaceLight) {
      // Only the dialog's own position changes here; the record gets it when the light is left.
      position_ = ClickPoint(picture, x, y, position_);
      placeLightMarkers(position_);
    } else {
      target_ = ClickPoint(picture, x, y, target_);
      placeTargetMarkers(target_);
    }
    if (isSpot(kind_)) redrawSpotlight();
    return;
  }
  if (picture != SideView || !isSpot(kind_)) return;
  const int dx = x - kApex.x, dy = y - kApex.y;
  const int adx = std::abs(dx);
  const auto whole = [](double v) { return std::round(v); };
  // The angle between the axis and the line from the apex to the click, in whole degrees. A click
  // at (1600, 960) has dx 520 and dy 900, which gives 30.
  const int t = dy > 0 ? static_cast<int>(whole(std::atan(double(adx) / dy) / kDegree)) : 0;
  if (sideMode_ == SideCone) {
    if (y < kApex.y || y > kSideBase + fallOffOval_.height / 2 || dy <= 0) return;
    if (adx > whole(std::abs(dy * std::tan(fallOff_ * kDegree)))) return;
    // Close to the apex the rounding of the distance lets a little too much through: with fall-off
    // 30, dy 10 and dx 6 pass the test above, but the angle is 31.
    if (t > fallOff_) return;
    coneChange(t, true);
  } else if (sideMode_ == SideFallOff) {
    if (y < kApex.y || y > kSideBase + coneOval_.height / 2 || dy <= 0) return;
    if (line4_[0].to.x < x && x < line4_[2].to.x && dy > adx) return;
    if (adx < whole(std::abs(dy * std::tan(cone_ * kDegree)))) return;
    if (t < cone_) return;
    fallOffChange(t, true);
  }
}

// ---- Buttons -------------------------------------------------------------------------------

bool LightsEditor::Command(int button) {
  // True tells the caller to close the dialog, false to keep it open.
  switch (button) {
    case New: {
      // The new light takes what the dialog shows, so it needs a direction too.
      if (!directionDefined()) {
        refused(
            "The target lies on the light, so a new light made from it would have no direction. Move the light, "
            "or its target with TGT., then press New again.");
        return false;
      }
      // The number is the length of the list before the addition, so the fourth light is called
      // (unnamed:3).
      const std::string text = "(unnamed:" + std::to_string(entries_.size()) + ")";
      TableLight light;
      InitLightRecord(light.record);
      light.state = Added;
      light.name = text;
      // The new light goes to the end of both containers, and its index is the new table size.
      // Earlier indices do not move, and they match the order in which Finish adds the lights.
      table_.push_back(light);
      entries_.push_back({text, static_cast<std::int32_t>(table_.size())});
      current_ = static_cast<int>(entries_.size()) - 1;
      // With the new entry already current, leaving fills its record from the dialog, and
      // SelectLight then reloads that record. The other way round the dialog would show the
      // initial record instead. The direction was checked above, so this cannot be refused.
      leaving(current_);
      SelectLight(current_);
      return false;
    }
    case Rename:
      if (current_ >= 0) renaming_ = true;
      return false;
    case Ok:
      // The light on show has not been stored yet, so OK stores it first; a refusal keeps the
      // dialog open and cancelled_ set.
      if (current_ >= 0 && !leaving(current_)) return false;
      cancelled_ = false;
      return true;
    case Cancel: cancelled_ = true; return true;
    default: return false;
  }
}

std::string LightsEditor::BeginRename() {
  if (!validPosition(current_)) return {};
  renaming_ = true;
  return entries_[static_cast<std::size_t>(current_)].text;
}

// Only the first call after a rename has begun has an effect. The text is cut to length before its
// blanks are trimmed, as the cut itself can leave a blank at the end.
void LightsEditor::EndRename(const std::string& text) {
  if (!renaming_) return;
  renaming_ = false;
  if (!validPosition(current_)) return;
  // Names are 32 characters in the project: the list shows what is kept.
  const std::string name = withoutTrailingBlanks(FirstCharacters(text, kNameLength));
  Entry& e = entries_[static_cast<std::size_t>(current_)];
  e.text = name;
  if (e.index < 1 || e.index > static_cast<std::int32_t>(table_.size())) return;
  TableLight& light = table_[static_cast<std::size_t>(e.index - 1)];
  light.name = name;
  if (light.state == Unchanged) light.state = Changed;
}

// ---- Colour ----------------------------------------------------------------------------------

bool LightsEditor::ColourKey(int field, char32_t key) {
  if (field < 0 || field > 2) return false;
  // A reference into rgb_, so ApplyFieldText below changes the dialog's colour directly. False is
  // returned for keys that produce no text, and the colour then stays as it was.
  std::int16_t& value = rgb_[static_cast<std::size_t>(field)];
  std::optional<std::string> text = TypedOverKey(colourFields_, field, ColourText(field), value, key);
  if (!text) return false;
  ApplyFieldText(kColourField, *text, value);
  return true;
}

void LightsEditor::ColourMouseDown() { TypedOverMouseDown(colourFields_); }

void LightsEditor::ColourSpin(int field, bool up) {
  if (field >= 0 && field <= 2) SpinField(kColourField, up, rgb_[static_cast<std::size_t>(field)]);
}

// Like the spin buttons and keys, this changes only the dialog's colour; leaving carries it into
// the record.
void LightsEditor::SetColour(std::uint32_t colourRef) {
  const Rgb c = SplitColourRef(colourRef);
  rgb_ = {c.red, c.green, c.blue};
}

std::uint32_t LightsEditor::Colour() const { return MakeColourRef({rgb_[0], rgb_[1], rgb_[2]}); }

std::string LightsEditor::ColourText(int field) const {
  // A field number outside 0 to 2 is held to the nearest one, so this never reads past the array.
  return FieldText(kColourField, rgb_[static_cast<std::size_t>(std::clamp(field, 0, 2))]);
}

// ---- The drawing -------------------------------------------------------------------------------

void LightsEditor::resetLightMarkers() {
  const TwipPoint centre{kViewHalf, kViewHalf};
  for (int v = 0; v < kPlacementViews; ++v) {
    marker_[static_cast<std::size_t>(v)] = BoxShape::centredOn(centre, kViewMarker, kViewMarker);
    viewLine_[static_cast<std::size_t>(v)] = {centre, centre, false};
  }
  light1_ = BoxShape::centredOn(kSketchCentre, kLightMarker, kLightMarker);
  for (LineShape& l : line3_) l = {kSketchCentre, kSketchCentre, false};
  for (LineShape& l : line9_) l = {kSketchCentre, kSketchCentre, false};
  cubeCone_.visible = cubeFallOff_.visible = false;
  resetSideView();
}

void LightsEditor::clearTargetMarkers() {
  for (LineShape& l : viewLine_) l.to = {kViewHalf, kViewHalf};
  line3_[1].to = kSketchCentre;
  line3_[1].visible = false;
  cubeCone_.visible = cubeFallOff_.visible = false;
  resetSideView();
  // The view centres and the sketch centre used above are where the centre of the scene is drawn,
  // so the figures and target_ agree again.
  target_ = box_.centre;
}

void LightsEditor::resetSideView() {
  line4_[1] = {kApex, {kApex.x, kSideBase}, true};
  drawSideCone(45, true);
  drawSideCone(45, false);
  // drawSideCone sets only the left edge and width of the ovals; their top and height come from
  // here and stay fixed. PictureClick uses the heights to accept clicks on the lower half of an
  // oval.
  fallOffOval_ = {180, 810, 1800, 360, true};
  coneOval_ = {180, 855, 1800, 255, true};
}

// The views use p, but the sketch is drawn from position_, so position_ must already hold the same
// point. The same goes for placeTargetMarkers and target_.
void LightsEditor::placeLightMarkers(const Vec3& p) {
  for (int v = 0; v < kPlacementViews; ++v) {
    const TwipPoint at = ViewPoint(v, p);
    marker_[static_cast<std::size_t>(v)] = BoxShape::centredOn(at, kViewMarker, kViewMarker);
    viewLine_[static_cast<std::size_t>(v)].from = at;
  }
  drawCubeMarkers();
}

void LightsEditor::placeTargetMarkers(const Vec3& t) {
  for (int v = 0; v < kPlacementViews; ++v) viewLine_[static_cast<std::size_t>(v)].to = ViewPoint(v, t);
  showTargetLines(true);
  drawCubeMarkers();
}

void LightsEditor::showTargetLines(bool shown) {
  for (LineShape& l : viewLine_) l.visible = shown;
  line3_[1].visible = shown;
}

TwipPoint LightsEditor::sketchPoint(const Vec3& p) const {
  const double s = scale();
  const Vec3& c = box_.centre;
  const double toCube = static_cast<double>(kCubeEdge) / kViewWidth;
  const int a = RoundTwips(kViewHalf - (p[0] - c[0]) / s);
  const int b = RoundTwips(kViewHalf + (p[1] - c[1]) / s);
  const int z = RoundTwips(kViewHalf + (p[2] - c[2]) / s);
  const int A = RoundTwips(a * toCube), B = RoundTwips(b * toCube), Z = RoundTwips(z * toCube);
  // Depth moves a point right and up by half its amount, which makes the cube oblique. The centre
  // of the scene gives 650 on each axis, so x is 90 + 650 + 325 = 1065 and y is 2040 - 650 - 325 =
  // 1065, which is kSketchCentre.
  return {kCubeLeft + A + Z / 2, kCubeBottom - B - Z / 2};
}

void LightsEditor::drawCubeMarkers() {
  const TwipPoint light = sketchPoint(position_);
  light1_ = BoxShape::centredOn(light, kLightMarker, kLightMarker);
  line3_[1].from = light;
  if (kind_ != LightRecord::kPoint) line3_[1].to = sketchPoint(target_);
}

void LightsEditor::drawCubeCone(int angle, bool cone) {
  const LineShape& axis = line3_[1];
  const double dx = axis.to.x - axis.from.x, dy = axis.to.y - axis.from.y;
  // The radius is half of what the angle would give over the drawn axis: an axis of 600 twips at
  // 45 degrees gets a radius of 300.
  const int r = RoundTwips(std::tan(angle * kDegree) * std::hypot(dx, dy) / 2);
  const int x = axis.to.x, y = axis.to.y;
  BoxShape& circle = cone ? cubeCone_ : cubeFallOff_;
  circle = {x - r, y - r, 2 * r, 2 * r, true};
  // A circle that crosses the sketch's outer square is hidden as a whole, while the edges below
  // are still drawn, shortened to fit.
  circle.visible = !(x - r < kCubeLeft || y + r > kCubeBottom || x + r > kCubeRight || y - r < kCubeTop);
  // The edges, from the light to the circle's sides, held inside the cube's
  // outline (its oblique upper-left and lower-right edges included).
  int left = x - r, right = x + r;
  // Below 740 the outline's left side is vertical. Its right side is vertical down to 1390 and
  // then slopes to the front corner at (1390, 2040): at y 1640 the limit is 1390 + 400 = 1790.
  // kCubeFrontRight serves as a height here because the slope starts at the same number.
  if (y > kCubeFrontTop) {
    left = std::max(kCubeLeft, left);
    if (y < kCubeFrontRight)
      right = std::min(kCubeRight, right);
    else if (right - kCubeFrontRight > kCubeBottom - y)
      right = kCubeFrontRight + (kCubeBottom - y);
  } else {
    // The upper left slope runs from (90, 740) to (740, 90), so kCubeFrontTop also serves as an x
    // value: at y 290 the left end may not go below 740 - 200 = 540.
    if (left < kCubeFrontTop && kCubeFrontTop - left > y - kCubeTop) left = kCubeFrontTop - (y - kCubeTop);
    right = std::min(kCubeRight, right);
  }
  std::array<LineShape, 3>& edges = cone ? line3_ : line9_;
  // The edges start at the light's marker and leave element 1 alone, which in line3_ is the axis
  // this method reads. The marker and the axis must be up to date before the call.
  const TwipPoint from = light1_.centre();
  edges[0] = {from, {left, y}, true};
  edges[2] = {from, {right, y}, true};
}

void LightsEditor::drawSideCone(int angle, bool cone) {
  const int w = RoundTwips(kSideAxis * std::tan(angle * kDegree));
  LineShape* edges = cone ? line4_.data() : line6_.data();
  edges[0] = {kApex, {kApex.x - w, kSideBase}, true};
  edges[2] = {kApex, {kApex.x + w, kSideBase}, true};
  // Only the base and the oval are clipped. At 60 degrees w is 1559, so the base would run from
  // -479 to 2639 and is held to -100 and 2200, while the edges keep their true ends and slope.
  const int left = std::max(kBaseMin, kApex.x - w), right = std::min(kBaseMax, kApex.x + w);
  // Cone and fall-off share this base line, so the later of two calls decides its width.
  line4_[3] = {{left, kSideBase}, {right, kSideBase}, true};
  BoxShape& oval = cone ? coneOval_ : fallOffOval_;
  oval.left = left;
  oval.width = right - left;
}

void LightsEditor::redrawSpotlight() {
  // The fall-off comes after the cone so that the shared base line gets the fall-off's width.
  drawSideCone(coneAngle_, true);
  drawSideCone(fallOffAngle_, false);
  drawCubeCone(coneAngle_, true);
  drawCubeCone(fallOffAngle_, false);
}

Drawing LightsEditor::Figures(int picture) const {
  Drawing d;
  // Grey applies to the three views and the sketch's light and cone figures; the side view stays
  // black while the question is up.
  const std::uint32_t mark = grey_ ? kMarkGrey : kBlack;
  if (picture >= MiddleView && picture <= RightView) {
    Draw(d, viewLine_[static_cast<std::size_t>(picture)], mark);
    Draw(d, marker_[static_cast<std::size_t>(picture)], Figure::Kind::FilledRectangle, mark);
  } else if (picture == Sketch) {
    for (const LineShape& e : CubeEdges({kCubeLeft, kCubeBottom}, kCubeEdge)) Draw(d, e, kOutlineGrey);
    DrawText(d, {kCubeLeft + 60, kCubeFrontTop + 40}, "+Y");
    DrawText(d, {kCubeLeft + 60, kCubeBottom - 260}, "+X");
    DrawText(d, {kCubeFrontRight - 360, kCubeBottom - 260}, "- Z");
    Draw(d, line3_[1], mark);
    Draw(d, line3_[0], mark);
    Draw(d, line3_[2], mark);
    Draw(d, cubeCone_, Figure::Kind::Ellipse, mark);
    Draw(d, line9_[0], mark, true);
    Draw(d, line9_[2], mark, true);
    Draw(d, cubeFallOff_, Figure::Kind::Ellipse, mark, true);
    Draw(d, light1_, Figure::Kind::FilledEllipse, mark);
  } else if (picture == SideView) {
    Draw(d, line4_[1], kOutlineGrey, true);
    Draw(d, line4_[0], kBlack);
    Draw(d, line4_[2], kBlack);
    Draw(d, line4_[3], kBlack);
    Draw(d, coneOval_, Figure::Kind::Ellipse, kBlack);
    Draw(d, line6_[0], kBlack, true);
    Draw(d, line6_[2], kBlack, true);
    Draw(d, fallOffOval_, Figure::Kind::Ellipse, kBlack, true);
  }
  // The figures come from shapes computed earlier, so nothing is recalculated for a repaint. An
  // unknown picture number gives an empty drawing.
  return d;
}

}  // namespace quillan::setup

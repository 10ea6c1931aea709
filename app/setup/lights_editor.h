// The lights editor (frmLightEdit's controller): every light of the project
// with its kind, colour, position and target, and a spotlight's cone,
// fall-off and smoothness. The user places the light and its target by
// clicks in three views of the scene box, sees them in an oblique sketch of
// a cube and shapes the cone in a side view. Nothing reaches the project
// before OK. Tests drive it without a screen; the window only shows its
// state and hands it the user's clicks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor_geometry.h"
#include "field_rules.h"
#include "quillan/scene_records.h"

namespace quillan::setup {

class LightsEditor {
 public:
  // The views, by their picture index.
  enum Picture { MiddleView = 0, LeftView = 1, RightView = 2, Sketch = 3, SideView = 4 };
  static constexpr int kPlacementViews = 3, kPictures = 5;
  // The views are W x W twips; a click within this distance of an edge is
  // ignored.
  static constexpr int kViewWidth = 1320, kViewHalf = kViewWidth / 2, kEdgeBand = 30;
  // Twip extents of the sketch and the side view.
  static constexpr int kSketchWidth = 2130, kSideWidth = 2160, kSideHeight = 1170;

  enum KindEntry { SpotlightEntry = 0, PointLightEntry = 1, InfiniteLightEntry = 2 };
  enum Bar { ConeBar = 0, FallOffBar = 1, SmoothBar = 2 };
  enum Placement { PlaceLight = 0, PlaceTarget = 1 };
  enum SideMode { SideNone = 0, SideCone = 1, SideFallOff = 2 };
  enum Button { New = 0, Rename = 1, Ok = 2, Cancel = 3, Help = 4 };
  // Faces of the mode buttons: plain, selected, greyed.
  enum Face {
    LocFace = 114,
    LocSelected = 115,
    TgtFace = 116,
    TgtSelected = 117,
    TgtGrey = 118,
    ConeFace = 121,
    ConeSelected = 122,
    ConeGrey = 123,
    FallOffFace = 124,
    FallOffSelected = 125,
    FallOffGrey = 126
  };
  static constexpr int kMaxDrawingAngle = 88;

  struct Entry {
    std::string text;
    std::int32_t index = 0;  // the light's record index
  };
  enum LightState { Unchanged = 0, Changed = 1, Added = -1 };
  struct TableLight {
    LightRecord record;
    int state = Unchanged;
    std::string name;
  };
  // A mode button as the window shows it.
  struct ModeButton {
    int face = 0;
    bool enabled = true;
  };

  static const std::array<const char*, 3>& KindTexts();

  // ---- Opening and closing -------------------------------------------------------
  // Reads the scene box and every light, and shows the light at the list
  // position (the list holds the highest index first). False, with a
  // message, when the project's lights cannot be read.
  bool Open(std::int32_t database, int position);
  // After the window closed: OK writes every changed light (put) and every
  // new one (added, with its name); Cancel writes nothing. False, with a
  // message, when a write failed.
  bool Finish();
  // The project closed.
  void FormUnloadProject();

  // ---- The user's actions ----------------------------------------------------------
  // Click of the light list. False when the light shown could not be left
  // (its target lies on it): the list stays where it was.
  bool SelectLight(int position);
  // Click of the kind list; a change that loses the target asks first.
  void SelectKind(int entry);
  // MouseUp on a picture, in twips.
  void PictureClick(int picture, int x, int y);
  void ScrollChange(int bar, int value);
  void PlacementButton(int mode);
  void SideButton(int mode);
  // A button; true when the dialog closes.
  bool Command(int button);
  // Rename: the text box takes the entry's text; losing the focus gives it
  // back.
  std::string BeginRename();
  void EndRename(const std::string& text);

  // Colour fields 0..2 (red, green, blue), typed over.
  bool ColourKey(int field, char32_t key);
  void ColourMouseDown();
  void ColourSpin(int field, bool up);
  void SetColour(std::uint32_t colourRef);
  std::uint32_t Colour() const;
  std::string ColourText(int field) const;

  // ---- What the window shows ---------------------------------------------------------
  const std::vector<Entry>& entries() const { return entries_; }
  int current() const { return current_; }
  bool renaming() const { return renaming_; }
  int kindEntry() const { return kindEntry_; }
  std::int32_t kind() const { return kind_; }
  int coneValue() const { return cone_; }
  int fallOffValue() const { return fallOff_; }
  int smoothValue() const { return smooth_; }
  bool barsEnabled() const { return barsEnabled_; }
  const ModeButton& placementButton(int mode) const { return placementButtons_[static_cast<std::size_t>(mode & 1)]; }
  // Side-view buttons 1 (Cone) and 2 (Fall Off).
  const ModeButton& sideButton(int mode) const { return sideButtons_[static_cast<std::size_t>(mode == 2)]; }
  int placement() const { return placement_; }
  int sideMode() const { return sideMode_; }
  const Vec3& position() const { return position_; }
  const Vec3& target() const { return target_; }
  const SceneBox& sceneBox() const { return box_; }
  const std::vector<TableLight>& table() const { return table_; }
  std::int32_t database() const { return database_; }
  bool cancelled() const { return cancelled_; }

  // The shapes of the views, as the dialog keeps them.
  const BoxShape& marker(int view) const { return marker_[static_cast<std::size_t>(view)]; }
  const LineShape& viewLine(int view) const { return viewLine_[static_cast<std::size_t>(view)]; }
  const BoxShape& sketchLight() const { return light1_; }
  const LineShape& sketchLine(int i) const { return line3_[static_cast<std::size_t>(i)]; }
  const BoxShape& cubeCone() const { return cubeCone_; }
  const BoxShape& cubeFallOff() const { return cubeFallOff_; }
  const LineShape& sideLine(int i) const { return line4_[static_cast<std::size_t>(i)]; }
  const LineShape& sideFallOffLine(int i) const { return line6_[static_cast<std::size_t>(i)]; }
  const BoxShape& coneOval() const { return coneOval_; }
  const BoxShape& fallOffOval() const { return fallOffOval_; }
  bool marksGrey() const { return grey_; }
  // Everything picture `picture` shows.
  Drawing Figures(int picture) const;

  // Where a point is drawn in a placement view (twips), and the point a
  // click there stands for (two coordinates set, the third kept).
  TwipPoint ViewPoint(int view, const Vec3& p) const;
  Vec3 ClickPoint(int view, int x, int y, Vec3 p) const;

  // Run while the kind-change question is up, so that the greyed marks show.
  std::function<void()> repaint;

 private:
  bool validPosition(int position) const { return position >= 0 && position < static_cast<int>(entries_.size()); }
  double scale() const;
  bool entering(int position);
  bool leaving(int position);
  bool directionDefined() const;
  bool confirmKindChange();
  void kindSetUp(int entry);
  void setBars(int cone, int fallOff, int smooth);
  void coneChange(int value, bool draw);
  void fallOffChange(int value, bool draw);

  void resetLightMarkers();
  void clearTargetMarkers();
  void resetSideView();
  void placeLightMarkers(const Vec3& p);
  void placeTargetMarkers(const Vec3& t);
  void showTargetLines(bool shown);
  TwipPoint sketchPoint(const Vec3& p) const;
  void drawCubeMarkers();
  void drawCubeCone(int angle, bool cone);
  void drawSideCone(int angle, bool cone);
  void redrawSpotlight();
  void refused(const std::string& text) const;

  std::int32_t database_ = 0;
  SceneBox box_;
  std::vector<Entry> entries_;
  std::vector<TableLight> table_;  // index i - 1 holds light i
  int current_ = -1;
  bool cancelled_ = false;
  bool renaming_ = false;

  std::array<std::int16_t, 3> rgb_{};
  int cone_ = 0, fallOff_ = 0, smooth_ = 0;
  int coneAngle_ = 45, fallOffAngle_ = 45;
  Vec3 position_{}, target_{};
  std::int32_t kind_ = LightRecord::kPoint;
  int kindState_ = 0;  // 0 none yet, 1 spotlight, 2 point light, 3 infinite light
  int kindEntry_ = PointLightEntry;
  int placement_ = PlaceLight;
  int sideMode_ = SideNone;
  bool barsEnabled_ = true;
  std::array<ModeButton, 2> placementButtons_{{{LocSelected, true}, {TgtFace, true}}};
  std::array<ModeButton, 2> sideButtons_{{{ConeFace, true}, {FallOffFace, true}}};
  TypedOverFields colourFields_;

  std::array<BoxShape, kPlacementViews> marker_{};
  std::array<LineShape, kPlacementViews> viewLine_{};
  BoxShape light1_;
  std::array<LineShape, 3> line3_{};  // 0, 2 the cone's edges; 1 light to target
  std::array<LineShape, 3> line9_{};  // 0, 2 the fall-off's edges
  BoxShape cubeCone_, cubeFallOff_;
  std::array<LineShape, 4> line4_{};  // 0, 2 the cone's edges, 1 the axis, 3 the base
  std::array<LineShape, 3> line6_{};  // 0, 2 the fall-off's edges
  BoxShape coneOval_, fallOffOval_;
  bool grey_ = false;
};

// The lights editor of the running program.
LightsEditor& LightsEditorDialog();

// The entry: edits the lights of the database, showing first the light at
// the list position. Opens nothing while another set-up dialog runs.
void ShowLights(std::int32_t database, int position);

// How the dialog is shown modally: its window unless a test installs a
// function that plays the user's part.
using LightsEditorRunner = std::function<void(LightsEditor&)>;
void SetLightsEditorRunner(LightsEditorRunner runner);
void RunLightsEditorDialog(LightsEditor& editor);

}  // namespace quillan::setup

// EditorState: the wireframe editor's module state and its command codes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quillan/ent.h"

struct scrn_glb;

namespace quillan::wireframe {

// CommandGroup: the active command.
enum CommandGroupCode : std::int16_t {
  kNoCommand = -1,
  kEditGroup = 0,  // edit commands and grouping, by EditKind
  kLines = 2,
  kCircles = 3,
  kArcs = 4,
  kVolumes = 6,  // by VolumeKind
  kBezierPatch = 30,
  kBsplinePatch = 32,
  kCatromPatch = 34,
  kCurves = 61,  // by CurveKind
  kBarOnly = 99,  // after a main tool-bar click
};

enum VolumeKindCode : std::int16_t {
  kSphere = 1,
  kCylinder = 2,
  kBlock = 5,
  kCone = 7,
  kPyramid = 12,
  kTorus = 13,
  kRevolution = 15,
};

enum CurveKindCode : std::int16_t { kBsplineCurve = 84, kBezierCurve = 86, kCatromCurve = 88 };

enum EditKindCode : std::int16_t {
  kGrouping = 0,
  kMove = 1,
  kCopy = 2,
  kErase = 3,
  kControlPoints = 4,
  kRotateZ = 5,
  kRotateXY = 6,
  kCopyRotate = 7,
  kBooleanPick = 99,
};

enum GroupingChoiceCode : std::int16_t { kNewGroup = 0, kAddToGroup = 1, kBreakGroup = 3 };

// Draw modes of the editor window.
inline constexpr int kInvertMode = 6;
inline constexpr int kCopyPenMode = 13;

inline constexpr int kWorkLists = 10;

// The module state of the editor. Every entity field is at each moment
// null, in the store, or detached and owned by the field; CancelActiveCommand
// brings them all back to null.
struct EditorState {
  data_area* AreaHandle = nullptr;
  scrn_glb* DrawingHandle = nullptr;
  // Which store AreaHandle is, unique over the program's run: handles start
  // again in every new store, so a handle kept across a clear or a load is
  // only good while this stays the same.
  std::uint64_t StoreSerial = 0;
  double WorldWidth = 12, WorldHeight = 9;
  float PixelsPerUnitX = 1, PixelsPerUnitY = 1;

  std::int16_t CommandGroup = kNoCommand;
  std::int16_t VolumeKind = -1;
  std::int16_t CurveKind = -1;
  std::int16_t EditKind = -1;
  std::int16_t GroupingChoice = -1;
  std::int32_t ClickState = 1;

  entity* TempEntity = nullptr;
  entity* RubberLine = nullptr;
  double ClickX = 0, ClickY = 0;
  double ChainStartX = 0, ChainStartY = 0;
  double ArcPointX = 0, ArcPointY = 0;
  double TorusPointX = 0, TorusPointY = 0;
  double StartZ = 0, FinishZ = 0, ChangeZ = 0, Thickness = 0;
  std::int16_t HorizFaces = 20, VertFaces = 20;

  std::string ActiveLayerName = "DRAWAREA";
  std::string SystemLayerName = "DRAWAREA";
  std::deque<std::int32_t> FreeColourList;
  // The drawing kit's colour numbers 0..255 as a new context has them, before
  // the editor changes any: what a saved layer's colour is matched against.
  std::array<std::int32_t, 256> StandardPalette{};
  std::string CurrentViewName = "TOPVIEWONLY";
  float UserViewX = 0, UserViewY = 0, UserViewZ = 1;
  double UserAzimuth = 0, UserElevation = 0;
  entity* CrossLineH = nullptr;
  entity* CrossLineV = nullptr;

  entity* PickedEntity = nullptr;
  double PickX = 0, PickY = 0;
  double AccumulatedAngle = 0;
  double PreviousDragX = 0, PreviousDragY = 0;
  double RotationCentreX = 0, RotationCentreY = 0, RotationCentreZ = 0;
  std::array<double, 16> InverseRotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool CopyRotateMode = false;
  std::string CurrentGroupName;
  std::int64_t GroupCounter = 1;

  list_hdr* ProfileList = nullptr;   // poly_2d profile points, owned
  list_hdr* ProfileLines = nullptr;  // the temporary joining lines (in the store)
  double AxisStartX = 0, AxisStartY = 0, AxisEndX = 0, AxisEndY = 0;
  std::int16_t SorCtrlNum = 10, SorAngle = 360, SorFaces = 30;
  bool SorCancelled = false;
  bool McrCancelled = false;
  // frmMCR's boxes and axis option (-1 none, 0 X, 1 Y, 2 Z), kept between showings.
  std::string McrDegrees = "360", McrCopies = "10";
  int McrAxis = -1;
  std::array<std::array<double, 4>, 4> ControlX{}, ControlY{}, ControlZ{};
  list_hdr* CurvePointList = nullptr;  // poly_3d clicks, owned

  list_hdr* MarkerList = nullptr;  // marker entities (in the store)
  entity* EditedEntity = nullptr;
  entity* GrabbedMarker = nullptr;
  std::int16_t GrabbedIndex = 0;
  bool EditPending = false;

  std::array<list_hdr*, kWorkLists> WorkLists{};

  std::string WireframeFileName;
  int WireframeLoadCount = 0;
  bool AutoImportPending = false;
  std::string AutoImportTitle;
  bool EditorShown = false;
  // What the drawing was when last loaded, saved or cleared (DrawingFingerprint).
  std::uint64_t SavedFingerprint = 0;
};

// The six system layers, in the order InitLayers makes them, with their
// colour numbers.
struct SystemLayer {
  const char* name;
  std::int32_t colour;
};
// DRAWAREA's colour number, which the editor draws black.
inline constexpr std::int32_t kDrawAreaColour = 10, kDrawAreaRgb = 0;
inline constexpr SystemLayer kSystemLayers[] = {{"CROSS", 0},      {"DRAWAREA", kDrawAreaColour}, {"VIEWSWITCH", 5},
                                                {"GRID_POINT", 5}, {"GRID_LINE", 5},              {"GRID_CROSS", 5}};
inline constexpr std::int32_t kFirstPoolColour = 11, kLastPoolColour = 245;
inline constexpr const char* kSystemActiveText = "DRAWAREA (System)";

// The names that loading and saving treat as the editor's own layers.
bool IsSystemLayerName(const std::string& name);

}  // namespace quillan::wireframe

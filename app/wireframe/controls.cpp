// The main window's editor controls: the tool bars, the statistics boxes, the File menu and the mode switch.
#include <cmath>
#include <limits>

#include "commands.h"

namespace quillan::wireframe {
namespace {

std::int16_t FaceCount(double value) {
  // Halves go to the even neighbour; the 16-bit field holds the rest clamped.
  const double rounded = std::nearbyint(value);
  // The test is negated so that a NaN, which fails every comparison, also ends on the lower limit
  // instead of reaching the cast. 40000 becomes 32767, -40000 becomes -32768, and 2.5 becomes 2
  // under the default rounding mode.
  if (!(rounded >= std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
  if (rounded > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(rounded);
}

}  // namespace

// Callers pick the command group and kind first, because the closing Refresh already runs under
// that choice. The click count restarts at 1 here.
void EditorController::DrawingToolSteps() {
  s_.ClickState = 1;
  SetLayerOn("CROSS", true);
  ui_.SetCursor(EditorCursor::Custom);
  Refresh();
}

// Unlike DrawingToolSteps this leaves ClickState alone, so a caller whose command counts clicks
// has to set it before or after the call.
void EditorController::EditToolSteps() {
  SetLayerOn("CROSS", false);
  ui_.SetCursor(EditorCursor::Arrow);
  Refresh();
}

void EditorController::MainToolButton(int index) {
  if (index < 0 || index > 12) return;
  // Whatever a command holds goes back first (a point edit ends with it).
  CancelActiveCommand();
  // The bar and the command group are reset before the switch, so loading, saving, clearing or
  // opening a dialog leaves no drawing command armed. Cases 10 to 12 then overwrite the group with
  // their own.
  ui_.ShowSubToolbar(-1);
  s_.CommandGroup = kBarOnly;
  switch (index) {
    case 0: FileMenuLoad(); break;
    case 1: FileMenuSave(); break;
    case 2:
      // Drawn work is not thrown away unasked.
      if (DrawingChanged(*this) && !ui_.Ask("Exit current project?")) break;
      ClearEditor();
      break;
    case 3: Refresh(); break;
    case 4: ui_.ShowLayersDialog(); break;
    case 5: ui_.ShowSubToolbar(9); break;
    case 6: ui_.ShowSubToolbar(8); break;
    case 7: ui_.ShowSubToolbar(5); break;
    case 8: ui_.ShowSubToolbar(6); break;
    case 9: ui_.ShowSubToolbar(7); break;
    case 10: s_.CommandGroup = kArcs; DrawingToolSteps(); break;
    case 11: s_.CommandGroup = kLines; DrawingToolSteps(); break;
    case 12: s_.CommandGroup = kCircles; DrawingToolSteps(); break;
    default: break;
  }
}

void EditorController::VolumeButton(int index) {
  static const std::int16_t kinds[] = {kBlock, kPyramid, kCone, kSphere, kTorus, kCylinder};
  if (index < 0 || index > 5) return;
  CancelActiveCommand();
  s_.CommandGroup = kVolumes;
  s_.VolumeKind = kinds[index];
  DrawingToolSteps();
}

void EditorController::SurfaceButton(int index) {
  if (index < 0 || index > 3) return;
  CancelActiveCommand();
  // A revolution belongs to the volumes group, yet it starts with the edit steps: arrow cursor and
  // no crosshair layer.
  if (index == 3) {
    s_.CommandGroup = kVolumes;
    s_.VolumeKind = kRevolution;
    s_.ClickState = 1;
    EditToolSteps();
    return;
  }
  // The answer has three outcomes: no value for a cancelled question, true for clicking curves,
  // false for typing the control points.
  const std::optional<bool> clickCurves = ui_.ChooseSurfaceInput();
  if (!clickCurves) {
    // Cancelled: the surfaces bar goes and no patch command is left to take
    // curves with an old click count.
    ui_.ShowSubToolbar(-1);
    s_.CommandGroup = kBarOnly;
    return;
  }
  // The patch commands are numbered two apart, so index 0, 1 and 2 give kBezierPatch, kBezierPatch
  // + 2 and kBezierPatch + 4. Renumbering those constants breaks this sum.
  s_.CommandGroup = static_cast<std::int16_t>(kBezierPatch + 2 * index);
  if (*clickCurves) {
    s_.ClickState = 1;
    EditToolSteps();
  } else {
    // Typed control points: clicks in the drawing take no curves (0).
    s_.ClickState = 0;
    ui_.ShowControlPointInput();
  }
}

void EditorController::CurveButton(int index) {
  static const std::int16_t kinds[] = {kBezierCurve, kBsplineCurve, kCatromCurve};
  if (index < 0 || index > 2) return;
  CancelActiveCommand();
  s_.CommandGroup = kCurves;
  s_.CurveKind = kinds[index];
  DrawingToolSteps();
}

void EditorController::EditButton(int index) {
  static const std::int16_t kinds[] = {kControlPoints, kErase, kCopy, kMove, kRotateZ, kRotateXY, kCopyRotate};
  if (index < 0 || index > 7) return;
  CancelActiveCommand();
  // Index 7 has no entry in kinds, so it must return before the lookup below.
  if (index == 7) {
    EditToolSteps();
    ui_.StartBoolean();
    return;
  }
  s_.CommandGroup = kEditGroup;
  s_.EditKind = kinds[index];
  s_.ClickState = 1;
  EditToolSteps();
}

void EditorController::GridButton(int index) {
  static const char* const grids[] = {"GRID_LINE", "GRID_POINT", "GRID_CROSS"};
  if (index < 0 || index > 3) return;
  // Index 3 matches none of the three layers and so turns every grid off; any other index leaves
  // exactly one on.
  for (int i = 0; i < 3; ++i) SetLayerOn(grids[i], i == index);
  Refresh();
}

void EditorController::StatisticsBoxChanged(int box, const std::string& text) {
  const double value = NumericValue(text);
  switch (box) {
    case 4: s_.StartZ = value; break;
    case 5: s_.FinishZ = value; break;
    case 6: s_.ChangeZ = value; break;
    case 7: s_.Thickness = value; break;
    case 8: s_.HorizFaces = FaceCount(value); break;
    case 9: s_.VertFaces = FaceCount(value); break;
    default: break;
  }
}

void EditorController::FileMenuLoad() {
  CancelActiveCommand();
  if (files_)
    files_->LoadWireframeCommand(*this);
  else
    ui_.NotAvailableYet("Loading a wireframe");
}

void EditorController::FileMenuSave() {
  CancelActiveCommand();
  if (!files_) {
    // Without a remembered file name the user is asked for one; otherwise the save goes straight
    // to that name.
    ui_.NotAvailableYet("Saving a wireframe");
  } else if (s_.WireframeFileName.empty()) {
    files_->SaveWireframeAs(*this);
  } else {
    files_->SaveWireframe(*this, s_.WireframeFileName);
  }
}

void EditorController::FileMenuSaveAs() {
  CancelActiveCommand();
  if (files_)
    files_->SaveWireframeAs(*this);
  else
    ui_.NotAvailableYet("Saving a wireframe");
}

void EditorController::EnterEditorMode() {
  // The mode counts as entered even when there is no data area yet; only the rebuilding below
  // needs one.
  s_.EditorShown = true;
  if (!s_.AreaHandle) return;
  // The furniture is rebuilt in place, never added a second time.
  BuildGrid(s_.WorldWidth, s_.WorldHeight);
  InitLayers();
  InitViews();
  InitLineTypes();
  Refresh();
}

void EditorController::LeaveEditorMode() {
  // The command is cancelled first, while the editor still counts as shown.
  CancelActiveCommand();
  s_.EditorShown = false;
}

}  // namespace quillan::wireframe

// The move, copy and rotation tools: dragging a picked entity, turning it about z or about a horizontal axis, copies turned about a centre, and the rules of frmMCR.
#include <cmath>

#include "commands.h"
#include "quillan/xform.h"

namespace quillan::wireframe {
namespace {

using Matrix = std::array<double, 16>;

constexpr double kDegreesPerUnit = 20;

Matrix Identity() {
  Matrix m;
  tg_getidmatrix3d(m.data());
  return m;
}

// The identity turned by deg degrees about the line a -> b.
Matrix TurnAbout(double deg, const pnt_3d& a, const pnt_3d& b) {
  Matrix m = Identity();
  const line_3d axis{a.x, a.y, a.z, b.x, b.y, b.z};
  if (deg != 0) tg_rotationmatrix3d(TG_AXIS_LINE, deg, &axis, m.data());
  return m;
}

// The rubber line from the anchor to the cursor, replacing the last one.
void RubberTo(EditorController& e, double x1, double y1, double z, double x2, double y2) {
  EditorState& s = e.state();
  if (s.RubberLine) {
    entity* old = s.RubberLine;
    s.RubberLine = nullptr;
    e.EraseEntity(old, false, true);
  }
  s.RubberLine = MakeLine(x1, y1, z, x2, y2, z, 0, TG_BYLAYER, s.ActiveLayerName);
  e.DrawEntity(s.RubberLine, kInvertMode);
}

void DropRubber(EditorController& e) {
  EditorState& s = e.state();
  if (!s.RubberLine) return;
  entity* old = s.RubberLine;
  s.RubberLine = nullptr;
  e.EraseEntity(old, false, true);
}

// The moved entity joins the store and the tool waits for its next pick.
void Place(EditorController& e) {
  EditorState& s = e.state();
  s.ClickState = 1;
  entity* done = s.PickedEntity;
  s.PickedEntity = nullptr;
  if (done && !e.InStore(done)) e.AddToStore(done);
  DropRubber(e);
  e.Refresh();
}

// Move (EditKind 1) and copy (2): the picked entity, or a copy of it left
// in the store, follows the cursor; the final click puts it down.
class DragCommand : public EditorCommand {
 public:
  explicit DragCommand(bool copy) : copy_(copy) {}
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if (s.ClickState == 1) {
      entity* picked = e.PickEntity(x, y);
      if (!IsEditableType(picked)) {
        s.PickedEntity = nullptr;
        return;
      }
      if (copy_) {
        entity* copy = CopyEntityDeep(e, picked);
        if (!copy) {
          s.PickedEntity = nullptr;
          return;
        }
        e.AddToStore(copy);
        s.PickedEntity = copy;
      }
      s.ClickX = s.PickX, s.ClickY = s.PickY;
      RubberTo(e, s.ClickX, s.ClickY, 0, s.ClickX, s.ClickY);
      s.ClickState = 2;
    } else if (s.ClickState == 3) {
      Place(e);
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if ((s.ClickState != 2 && s.ClickState != 3) || !s.PickedEntity) return;
    const double wx = e.PixelToWorldX(x), wy = e.PixelToWorldY(y);
    const double dx = wx - s.PickX, dy = wy - s.PickY;
    const bool first = s.ClickState == 2;
    // Change Z lifts a moved entity once, at its first step.
    const double dz = first && !copy_ ? s.ChangeZ : 0;
    entity* moved = TranslateEntity(e, dx, dy, dz, first, s.PickedEntity);
    if (!moved) return;
    s.PickedEntity = moved;
    s.ClickState = 3;
    e.DrawEntity(moved, kInvertMode);
    s.PickX = wx, s.PickY = wy;
    RubberTo(e, s.ClickX, s.ClickY, 0, wx, wy);
  }

 private:
  bool copy_;
};

// Rotation about z (EditKind 5): pick, centre, then the entity turns with
// the cursor about the vertical line through the centre.
class RotateZCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    switch (s.ClickState) {
      case 1:
        if (IsEditableType(e.PickEntity(x, y)))
          s.ClickState = 2;
        else
          s.PickedEntity = nullptr;
        break;
      case 2:
        s.ClickX = e.PixelToWorldX(x), s.ClickY = e.PixelToWorldY(y);
        // The first step measures from where the cursor then is, not from
        // where an earlier rotation left off.
        s.PreviousDragX = s.ClickX, s.PreviousDragY = s.ClickY;
        s.AccumulatedAngle = 0;
        RubberTo(e, s.ClickX, s.ClickY, 0, s.ClickX, s.ClickY);
        s.ClickState = 3;
        break;
      case 4: {
        const Matrix m = RotationAboutZ(s, s.ClickX, s.ClickY, s.PreviousDragX, s.PreviousDragY, e.PixelToWorldX(x),
                                        e.PixelToWorldY(y));
        if (entity* turned = TransformEntity(e, m, s.PickedEntity, false, true)) s.PickedEntity = turned;
        Place(e);
        break;
      }
      default: break;
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if ((s.ClickState != 3 && s.ClickState != 4) || !s.PickedEntity) return;
    const double wx = e.PixelToWorldX(x), wy = e.PixelToWorldY(y);
    const Matrix m = RotationAboutZ(s, s.ClickX, s.ClickY, s.PreviousDragX, s.PreviousDragY, wx, wy);
    s.PreviousDragX = wx, s.PreviousDragY = wy;
    entity* turned = TransformEntity(e, m, s.PickedEntity, s.ClickState == 3, true);
    if (!turned) return;
    s.PickedEntity = turned;
    s.ClickState = 4;
    e.DrawEntity(turned, kInvertMode);
    RubberTo(e, s.ClickX, s.ClickY, 0, wx, wy);
  }
};

// Rotation about a horizontal axis (EditKind 6): pick, anchor, then the
// drag's length turns the entity about the line through the anchor at
// right angles to the drag; every step starts again from the first
// orientation.
class RotateXYCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    switch (s.ClickState) {
      case 1: {
        entity* picked = e.PickEntity(x, y);
        if (!IsEditableType(picked)) {
          s.PickedEntity = nullptr;
          return;
        }
        const pnt_3d c = EntityCentre(e, picked);
        s.RotationCentreX = c.x, s.RotationCentreY = c.y, s.RotationCentreZ = c.z;
        s.InverseRotation = Identity();
        s.ClickState = 2;
        break;
      }
      case 2:
        s.ClickX = e.PixelToWorldX(x), s.ClickY = e.PixelToWorldY(y);
        RubberTo(e, s.ClickX, s.ClickY, s.RotationCentreZ, s.ClickX, s.ClickY);
        s.ClickState = 3;
        break;
      case 4: {
        Step(e, e.PixelToWorldX(x), e.PixelToWorldY(y), false);
        Place(e);
        break;
      }
      default: break;
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if ((s.ClickState != 3 && s.ClickState != 4) || !s.PickedEntity) return;
    const double wx = e.PixelToWorldX(x), wy = e.PixelToWorldY(y);
    if (!Step(e, wx, wy, s.ClickState == 3)) return;
    s.ClickState = 4;
    e.DrawEntity(s.PickedEntity, kInvertMode);
    RubberTo(e, s.ClickX, s.ClickY, s.RotationCentreZ, wx, wy);
  }

 private:
  // The last step undone, then the turn of this drag.
  static bool Step(EditorController& e, double wx, double wy, bool fromStore) {
    EditorState& s = e.state();
    entity* back = TransformEntity(e, s.InverseRotation, s.PickedEntity, fromStore, true);
    if (!back) return false;
    s.PickedEntity = back;
    const Matrix m = RotationFromDrag(s, s.ClickX, s.ClickY, wx, wy);
    if (entity* turned = TransformEntity(e, m, back, false, false)) s.PickedEntity = turned;
    return true;
  }
};

// Multiple copy-rotate (EditKind 7): one click, the dialog, the copies.
class CopyRotateCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    entity* picked = e.PickEntity(x, y);
    s.PickedEntity = nullptr;
    if (!IsEditableType(picked)) return;
    s.McrCancelled = !e.ui().ShowCopyRotateDialog();
    if (s.McrCancelled) return;
    CopyRotate(e, picked);
    s.ClickState = 1;
  }
};

}  // namespace

std::array<double, 16> RotationAboutZ(EditorState& s, double cx, double cy, double px, double py, double qx,
                                      double qy) {
  const double ux = cx - qx, uy = cy - qy, vx = cx - px, vy = cy - py;
  const double dot = ux * vx + uy * vy, cross = uy * vx - ux * vy;
  const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
  double angle = 0;
  // A step that starts or ends on the centre has no direction: no turn.
  if (lengths > 0) {
    const double c = dot / lengths;
    angle = c >= 1 ? 0 : c <= -1 ? 180 : std::acos(c) * 180 / 3.14159265358979;
    if (cross < 0) angle = -angle;
  }
  s.AccumulatedAngle = s.AccumulatedAngle > 360 || s.AccumulatedAngle < -360 ? 0 : s.AccumulatedAngle + angle;
  return TurnAbout(angle, {cx, cy, 0}, {cx, cy, 1});
}

std::array<double, 16> RotationFromDrag(EditorState& s, double cx, double cy, double qx, double qy) {
  const pnt_3d a{cx, cy, 0}, b{cx - (qy - cy), cy + (qx - cx), 0};
  const double angle = kDegreesPerUnit * std::hypot(qx - cx, qy - cy);
  s.AccumulatedAngle = angle;
  const Matrix m = TurnAbout(angle, a, b);
  Matrix inverse = m;
  if (tg_getinversematrix3d(m.data(), inverse.data()) != 0) inverse = Identity();
  s.InverseRotation = inverse;
  return m;
}

int CopyRotate(EditorController& editor, entity* picked) {
  EditorState& s = editor.state();
  if (!IsEditableType(picked) || s.McrAxis < 0 || s.McrAxis > 2) return 0;
  const pnt_3d c = ObjectCentre(editor, picked);
  const pnt_3d end{c.x + (s.McrAxis == 0 ? 1 : 0), c.y + (s.McrAxis == 1 ? 1 : 0), c.z + (s.McrAxis == 2 ? 1 : 0)};
  const double degrees = NumericValue(s.McrDegrees), copies = NumericValue(s.McrCopies);
  if (!(copies >= 1)) return 0;
  const double step = degrees / copies;
  int made = 0;
  s.CopyRotateMode = true;
  for (long long k = 1; k <= copies; ++k) {
    entity* copy = TransformEntity(editor, TurnAbout(k * step, c, end), picked, true, true);
    if (!copy) break;
    editor.AddToStore(copy);
    editor.DrawEntity(copy, kInvertMode);
    ++made;
  }
  s.CopyRotateMode = false;
  return made;
}

void McrDegreesChanged(std::string& degrees) {
  const double value = NumericValue(degrees);
  if (value > 360) degrees = std::to_string(static_cast<long long>(std::fmod(std::trunc(value), 360.0)));
}

void McrCopiesChanged(const std::string& degrees, std::string& copies) {
  if (NumericValue(degrees) < NumericValue(copies)) copies.clear();
}

bool McrOk(EditorController& editor) {
  EditorState& s = editor.state();
  // More copies than degrees is refused however the boxes were filled in.
  McrCopiesChanged(s.McrDegrees, s.McrCopies);
  if (s.McrDegrees.empty() || s.McrCopies.empty() || s.McrAxis < 0 || s.McrAxis > 2) {
    editor.ui().Message("Enter all information please");
    return false;
  }
  s.McrCancelled = false;
  return true;
}

void RegisterTransformCommands(EditorController& editor) {
  editor.RegisterCommand(kEditGroup, kMove, std::make_unique<DragCommand>(false));
  editor.RegisterCommand(kEditGroup, kCopy, std::make_unique<DragCommand>(true));
  editor.RegisterCommand(kEditGroup, kRotateZ, std::make_unique<RotateZCommand>());
  editor.RegisterCommand(kEditGroup, kRotateXY, std::make_unique<RotateXYCommand>());
  editor.RegisterCommand(kEditGroup, kCopyRotate, std::make_unique<CopyRotateCommand>());
}

}  // namespace quillan::wireframe

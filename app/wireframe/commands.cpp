// The drawing commands' click sequences (lines, circles, arcs, volumes, revolution, curves, patches), erase, and the dialogs' rules.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "commands.h"

namespace quillan::wireframe {
namespace {

struct World {
  double x, y;
};
World At(EditorController& e, double x, double y) { return {e.PixelToWorldX(x), e.PixelToWorldY(y)}; }

// TempEntity let go before it names another: a finished object stays in
// the store, a rubber entity is released (its image erased when asked).
void Drop(EditorController& e, bool erase) {
  EditorState& s = e.state();
  entity* held = s.TempEntity;
  s.TempEntity = nullptr;
  if (held && !e.InStore(held)) e.EraseEntity(held, false, erase);
}

// The rubber entity goes (its image with it) and the next takes its place, drawn.
template <class Make>
void Replace(EditorController& e, Make&& make, bool drawn_by_maker = false) {
  EditorState& s = e.state();
  Drop(e, true);
  s.TempEntity = make();
  if (!drawn_by_maker) e.DrawEntity(s.TempEntity, kInvertMode);
}

// The final click: the rubber entity, brought to the click's point, joins
// the store and the command waits for its next object.
void Finish(EditorController& e) {
  EditorState& s = e.state();
  s.ClickState = 1;
  e.AddToStore(s.TempEntity);
  e.Refresh();
}

// The last click of a command that builds from what it gathered: the new
// object into the store, what the command held let go, the command ready
// for its next object.
template <class Make>
void Conclude(EditorController& e, Make&& make) {
  Drop(e, false);
  e.state().TempEntity = make();
  e.AddToStore(e.state().TempEntity);
  e.CancelActiveCommand();
  e.Refresh();
}

class LinesCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const World p = At(e, x, y);
    if (s.ClickState == 1) {
      s.ClickX = s.ChainStartX = p.x;
      s.ClickY = s.ChainStartY = p.y;
      Drop(e, false);
      s.TempEntity = Placeholder(s);
      s.ClickState = 2;
      return;
    }
    if (s.ClickState != 2) return;
    Rubber(e, p);
    e.AddToStore(s.TempEntity);
    s.ClickX = p.x, s.ClickY = p.y;
    s.StartZ = s.FinishZ;  // the chain goes on from where this line ended
    s.TempEntity = Placeholder(s);
    e.Refresh();
  }
  void MouseMove(EditorController& e, double x, double y) override {
    if (e.state().ClickState == 2) Rubber(e, At(e, x, y));
  }
  void KeyPress(EditorController& e, int key) override {
    EditorState& s = e.state();
    if (key != 'c' || s.ClickState != 2) return;
    s.ClickState = 1;
    Drop(e, true);
    // A chain of one point has nothing to close.
    if (s.ChainStartX == s.ClickX && s.ChainStartY == s.ClickY) return;
    s.TempEntity = MakeLine(s.ChainStartX, s.ChainStartY, s.StartZ, s.ClickX, s.ClickY, s.FinishZ, s.Thickness,
                            TG_BYLAYER, s.ActiveLayerName);
    e.AddToStore(s.TempEntity);
  }

 private:
  static entity* Placeholder(const EditorState& s) {
    return MakeLine(s.ClickX, s.ClickY, s.StartZ, s.ClickX, s.ClickY, s.StartZ, s.Thickness, TG_BYLAYER,
                    s.ActiveLayerName);
  }
  static void Rubber(EditorController& e, World p) {
    const EditorState& s = e.state();
    Replace(e, [&] {
      return MakeLine(s.ClickX, s.ClickY, s.StartZ, p.x, p.y, s.FinishZ, s.Thickness, TG_BYLAYER, s.ActiveLayerName);
    });
  }
};

class CirclesCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const World p = At(e, x, y);
    if (s.ClickState == 1) {
      s.ClickX = p.x, s.ClickY = p.y;
      Drop(e, false);
      s.TempEntity = Circle(s, p);
      s.ClickState = 2;
    } else if (s.ClickState == 2) {
      Replace(e, [&] { return Circle(s, p); });
      Finish(e);
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const World p = At(e, x, y);
    if (s.ClickState == 2) Replace(e, [&] { return Circle(s, p); });
  }

 private:
  static entity* Circle(const EditorState& s, World p) {
    const double z = s.ClickState == 1 ? s.StartZ : s.FinishZ;
    return MakeCircle(s.ClickX, s.ClickY, s.StartZ, p.x, p.y, z, s.Thickness, TG_BYLAYER, s.ActiveLayerName);
  }
};

// Three clicks, the third one followed by a rubber band: arcs (centre,
// start, end) and toruses (centre, middle of the tube, the tube's size).
class ThreeClickCommand : public EditorCommand {
 public:
  explicit ThreeClickCommand(bool torus) : torus_(torus) {}
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const World p = At(e, x, y);
    switch (s.ClickState) {
      case 1:
        s.ClickX = p.x, s.ClickY = p.y;
        s.ClickState = 2;
        break;
      case 2:
        (torus_ ? s.TorusPointX : s.ArcPointX) = p.x;
        (torus_ ? s.TorusPointY : s.ArcPointY) = p.y;
        Drop(e, false);
        s.TempEntity = Make(e, p);
        s.ClickState = 3;
        break;
      case 3:
        Replace(e, [&] { return Make(e, p); }, torus_);
        Finish(e);
        break;
      default: break;
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    if (e.state().ClickState != 3) return;
    const World p = At(e, x, y);
    Replace(e, [&] { return Make(e, p); }, torus_);
  }

 private:
  // The second point lies at Start Z, as its click put it; the third at
  // Finish Z (an arc keeps it, a torus uses x and y only).
  entity* Make(EditorController& e, World third) const {
    const EditorState& s = e.state();
    if (torus_)
      return MakeTorus(e, s.ClickX, s.ClickY, s.StartZ, s.TorusPointX, s.TorusPointY, s.StartZ, third.x, third.y,
                       s.FinishZ, TG_BYLAYER, s.ActiveLayerName);
    return MakeArcFromPoints(s.ClickX, s.ClickY, s.StartZ, s.ArcPointX, s.ArcPointY, s.StartZ, third.x, third.y,
                             s.FinishZ, s.Thickness, TG_BYLAYER, s.ActiveLayerName);
  }
  bool torus_;
};

using VolumeMaker = entity* (*)(EditorController&, double, double, double, double, double, double, std::int32_t,
                                const std::string&);

// Blocks, pyramids, cones, spheres and cylinders: spanned by two clicks.
class VolumeCommand : public EditorCommand {
 public:
  explicit VolumeCommand(VolumeMaker make) : make_(make) {}
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const World p = At(e, x, y);
    if (s.ClickState == 1) {
      s.ClickX = p.x, s.ClickY = p.y;
      Drop(e, false);
      s.TempEntity = make_(e, p.x, p.y, s.StartZ, p.x, p.y, s.StartZ, TG_BYLAYER, s.ActiveLayerName);
      s.ClickState = 2;
    } else if (s.ClickState == 2) {
      Rubber(e, p);
      Finish(e);
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    if (e.state().ClickState == 2) Rubber(e, At(e, x, y));
  }

 private:
  void Rubber(EditorController& e, World p) {
    const EditorState& s = e.state();
    Replace(
        e, [&] { return make_(e, s.ClickX, s.ClickY, s.StartZ, p.x, p.y, s.FinishZ, TG_BYLAYER, s.ActiveLayerName); },
        true);
  }
  VolumeMaker make_;
};

// An axis line picked, the dialog's values, then SorCtrlNum profile clicks.
class RevolutionCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if (s.ClickState == 1) {
      const entity* axis = e.PickEntity(x, y);
      if (!axis || axis->entity_type != TG_LINE || !axis->geometry) return;
      const auto* l = static_cast<const line_ent*>(axis->geometry);
      s.AxisStartX = l->x1, s.AxisStartY = l->y1, s.AxisEndX = l->x2, s.AxisEndY = l->y2;
      s.ClickState = 2;
      s.SorCancelled = !e.ui().ShowRevolutionDialog();
      if (s.SorCancelled) {
        s.ClickState = 1;
        return;
      }
      e.SetLayerOn("CROSS", true);
      e.ui().SetCursor(EditorCursor::Custom);
      e.Refresh();
      return;
    }
    const std::int32_t k = s.ClickState;
    if (k < 2 || k > s.SorCtrlNum + 1) return;
    const World p = At(e, x, y);
    if (k == 2) {
      // What an earlier profile left is let go first.
      e.CancelActiveCommand();
      s.ClickState = k;
      s.ProfileList = ll_create_list();
      s.ProfileLines = ll_create_list();
    } else if (s.ProfileLines) {
      entity* line = MakeLine(s.ClickX, s.ClickY, 0, p.x, p.y, 0, 0, TG_BYBLOCK, s.ActiveLayerName);
      e.DrawEntity(line, kInvertMode);
      if (ll_add_list_item(s.ProfileLines, LL_LAST, line, TG_LINE))
        e.AddToStore(line);
      else
        tg_purge_entity(line);
    }
    if (s.ProfileList) {
      poly_2d* point = tg_create_poly_2d();
      if (point) tg_set_poly_2d(p.x, p.y, 0, point);
      if (point && !ll_add_list_item(s.ProfileList, LL_LAST, point, TG_DT_POLY_2D)) tg_purge_poly_2d(point);
    }
    s.ClickX = p.x, s.ClickY = p.y;
    if (k < s.SorCtrlNum + 1) {
      s.ClickState = k + 1;
      return;
    }
    // The joining lines leave the store with their list.
    Conclude(e, [&] { return MakeRevolution(e, TG_BYLAYER, s.ActiveLayerName); });
  }
};

class CurvesCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const std::int32_t k = s.ClickState;
    if (k < 1 || k > 4) return;
    if (k == 1) {
      e.CancelActiveCommand();
      s.CurvePointList = ll_create_list();
    }
    if (!s.CurvePointList) return;
    const World p = At(e, x, y);
    poly_3d* point = tg_create_poly_3d();
    if (point) tg_set_poly_3d(p.x, p.y, s.StartZ, k, point);
    if (point && !ll_add_list_item(s.CurvePointList, LL_LAST, point, TG_DT_POLY_3D)) tg_purge_poly_3d(point);
    if (k < 4) {
      s.ClickState = k + 1;
      return;
    }
    // The clicked points are copied into the curve: their list goes.
    Conclude(e, [&] { return MakeCurve(e, s.CurveKind, s.CurvePointList, TG_BYLAYER, s.ActiveLayerName); });
  }
};

// A patch from four picked curves, one row of control points each.
// ClickState 0 (typed control points) takes nothing.
class PatchCommand : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    const std::int32_t k = s.ClickState;
    if (k < 1 || k > 4) return;
    TakeCurveForSurface(e, x, y, k);
    if (k < 4) {
      s.ClickState = k + 1;
      e.Refresh();
      return;
    }
    Conclude(e, [&] { return MakeSurface(e, s.CommandGroup, TG_BYLAYER, s.ActiveLayerName); });
  }
};

class EraseTool : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override { EraseCommand(e, x, y); }
};

// A text's value for a 16-bit field: none when it is no number or does not fit.
std::optional<std::int16_t> WholeValue(const std::string& text) {
  const double v = std::nearbyint(NumericValue(text));
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) return std::nullopt;
  return static_cast<std::int16_t>(v);
}

}  // namespace

std::unique_ptr<EditorCommand> MakePointEditTool();
std::unique_ptr<EditorCommand> MakeGroupingCommand();
void RegisterTransformCommands(EditorController& editor);
std::unique_ptr<WireframeFiles> MakeWireframeFiles();

void RegisterCommands(EditorController& editor) {
  editor.RegisterCommand(kLines, -1, std::make_unique<LinesCommand>());
  editor.RegisterCommand(kCircles, -1, std::make_unique<CirclesCommand>());
  editor.RegisterCommand(kArcs, -1, std::make_unique<ThreeClickCommand>(false));
  const std::pair<int, VolumeMaker> volumes[] = {{kBlock, MakeBlockVolume},
                                                 {kPyramid, MakePyramid},
                                                 {kCone, MakeCone},
                                                 {kSphere, MakeSphere},
                                                 {kCylinder, MakeCylinder}};
  for (auto [kind, make] : volumes) editor.RegisterCommand(kVolumes, kind, std::make_unique<VolumeCommand>(make));
  editor.RegisterCommand(kVolumes, kTorus, std::make_unique<ThreeClickCommand>(true));
  editor.RegisterCommand(kVolumes, kRevolution, std::make_unique<RevolutionCommand>());
  editor.RegisterCommand(kCurves, -1, std::make_unique<CurvesCommand>());
  for (int patch : {kBezierPatch, kBsplinePatch, kCatromPatch})
    editor.RegisterCommand(patch, -1, std::make_unique<PatchCommand>());
  editor.RegisterCommand(kEditGroup, kErase, std::make_unique<EraseTool>());
  editor.RegisterCommand(kEditGroup, kControlPoints, MakePointEditTool());
  editor.RegisterCommand(kEditGroup, kGrouping, MakeGroupingCommand());
  RegisterTransformCommands(editor);
  editor.SetWireframeFiles(MakeWireframeFiles());
}

void RevolutionFieldChanged(EditorState& s, int field, const std::string& text) {
  const double v = std::nearbyint(NumericValue(text));
  const auto value = static_cast<std::int16_t>(
      std::clamp(v, double{std::numeric_limits<std::int16_t>::min()}, double{std::numeric_limits<std::int16_t>::max()}));
  switch (field) {
    case kRevolutionPoints: s.SorCtrlNum = value; break;
    case kRevolutionAngle: s.SorAngle = value; break;
    case kRevolutionFaces: s.SorFaces = value; break;
    default: break;
  }
}

bool RevolutionDialogOk(EditorController& editor, std::array<std::string, 3>& texts) {
  EditorState& s = editor.state();
  std::string& angle = texts[kRevolutionAngle];
  if (angle.empty()) angle = "360";
  RevolutionFieldChanged(s, kRevolutionAngle, angle);
  if (const double turn = std::nearbyint(NumericValue(angle)); turn > 360) {
    angle = std::to_string(static_cast<int>(std::fmod(turn, 360.0)));
    RevolutionFieldChanged(s, kRevolutionAngle, angle);
  }
  for (int field : {kRevolutionPoints, kRevolutionFaces}) RevolutionFieldChanged(s, field, texts[field]);
  const std::optional<std::int16_t> points = WholeValue(texts[kRevolutionPoints]);
  const std::optional<std::int16_t> faces = WholeValue(texts[kRevolutionFaces]);
  const std::optional<std::int16_t> turn = WholeValue(angle);
  if (!turn || *turn < 0 || !points || *points < 4 || !faces || *faces < 4) {
    editor.ui().Message("Error in values entered");
    return false;
  }
  s.SorCancelled = false;
  return true;
}

std::string InitialInputText(int box) {
  if (box < 0 || box >= kInputBoxes) return {};
  const int point = box / 3, k = box % 3, c = point % 4, r = point / 4;
  if (k == 0) return std::to_string(1 + 2 * c);
  if (k == 1) return std::to_string(1 + 2 * r);
  return c >= 1 && c <= 2 && r >= 1 && r <= 2 ? "5" : "0";
}

void ReadInputBoxes(EditorState& s, const std::array<std::string, kInputBoxes>& texts) {
  for (int box = 0; box < kInputBoxes; ++box) {
    const std::string& text = texts[static_cast<size_t>(box)];
    const int point = box / 3, k = box % 3, c = point % 4, r = point / 4;
    ControlGrid& grid = k == 0 ? s.ControlX : k == 1 ? s.ControlY : s.ControlZ;
    double value = NumericValue(text);
    if (value == 0) {
      // A number too large for a double is not taken at all.
      double big = 0;
      const char* first = text.data();
      while (first < text.data() + text.size() && (*first == ' ' || *first == '+')) ++first;
      const auto [rest, error] = std::from_chars(first, text.data() + text.size(), big);
      if (error == std::errc::result_out_of_range && rest != first) continue;
    }
    grid[c][r] = value;
  }
}

bool InputDialogOk(EditorController& editor) {
  EditorState& s = editor.state();
  if (s.CommandGroup != kBezierPatch && s.CommandGroup != kBsplinePatch && s.CommandGroup != kCatromPatch) {
    editor.ui().Message("Choose one of the surface buttons first: OK then builds that surface from these points.");
    return false;
  }
  // A patch from curves that was under way gives way to the typed one.
  if (s.ClickState != 0) s.ClickState = 1;
  Drop(editor, false);
  s.TempEntity = MakeSurface(editor, s.CommandGroup, TG_BYLAYER, s.ActiveLayerName);
  editor.AddToStore(s.TempEntity);
  editor.Refresh();
  return true;
}

}  // namespace quillan::wireframe

// The grid, the eight viewports and the user view, the view switch and its picture, the view cube.
#include <cmath>
#include <cstring>
#include <numbers>

#include "editor.h"
#include "quillan/draw.h"
#include "quillan/platform/gdi.h"

namespace gdi = quillan::platform::gdi;

namespace quillan::wireframe {
namespace {

// BuildGrid puts its entities on these four layers, and RemoveFurniture finds them again by the
// same names. A layer added there and not here would be drawn twice after a second build.
constexpr const char* kFurniture[] = {"GRID_LINE", "GRID_POINT", "GRID_CROSS", "VIEWSWITCH"};

// One row becomes one MakeViewport call: the name SwitchView looks it up by, the view direction,
// the distance, and the row of kBoundaries that gives its share of the window.
struct ViewportSpec {
  const char* name;
  double dx, dy, dz;
  double distance;
  int boundary;
};

// The eight viewports in the order they are made.
constexpr ViewportSpec kViewports[] = {
    {"SIDEXVIEWONLY", 1, 0, 0, 100000, 0},  {"SIDEYVIEWONLY", 0, -1, 0, 100000, 0},
    {"TOPVIEWONLY", 0, 0, 1, 100000, 0},    {"PERSPECTVIEWONLY", 0.25, -1, 1, 500, 0},
    {"SIDEXVIEW", 1, 0, 0, 100000, 1},      {"SIDEYVIEW", 0, -1, 0, 100000, 2},
    {"TOPVIEW", 0, 0, 1, 100000, 3},        {"PERSPECTVIEW", 0.25, -1, 1, 500, 4},
};

// Window fractions (xmin, ymin, xmax, ymax) of boundary kind 0 (full) and the
// four quadrants.
constexpr double kBoundaries[5][4] = {{0, 0, 1, 1}, {0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 0.5, 1},
                                      {0.5, 0.5, 1, 1}};

bool OnFurnitureLayer(const entity* ent) {
  // strnlen stops at TG_NAME_LEN, so a name that fills the whole field without a terminating zero
  // is still read within bounds.
  const std::string_view layer(ent->layer, strnlen(ent->layer, TG_NAME_LEN));
  for (const char* name : kFurniture)
    if (layer == name) return true;
  return false;
}

}  // namespace

void EditorController::RemoveFurniture() {
  if (!s_.AreaHandle || !s_.AreaHandle->entities) return;
  // Collected first and deleted afterwards, because TG_DELETE changes the list that the loop is
  // walking.
  std::vector<entity*> furniture;
  for (list_item* it = s_.AreaHandle->entities->first; it; it = it->next)
    if (it->data && OnFurnitureLayer(static_cast<entity*>(it->data))) furniture.push_back(static_cast<entity*>(it->data));
  for (entity* ent : furniture) {
    // Called while the entity is still in the list; the delete comes second.
    ForgetEntity(ent);
    tg_update_entity_list(s_.AreaHandle, TG_DELETE, ent);
  }
}

// Lines include both ends and the marks start at 1, so a 12 by 9 world gets 10 horizontal and 13
// vertical lines, 108 points and 216 cross strokes. Fractions of w and h are cut off for the
// counts only: with w = 12.5 the last vertical line is at 12 while the horizontal ones run on to
// 12.5.
void EditorController::BuildGrid(double w, double h) {
  if (!s_.AreaHandle) return;
  // Built once: a second build replaces the furniture instead of doubling it.
  RemoveFurniture();
  auto line = [&](double x1, double y1, double x2, double y2, const char* layer) {
    AddToStore(MakeLine(x1, y1, 0, x2, y2, 0, 0, TG_BYLAYER, layer));
  };
  for (int y = 0; y <= static_cast<int>(h); ++y) line(0, y, w, y, "GRID_LINE");
  for (int x = 0; x <= static_cast<int>(w); ++x) line(x, 0, x, h, "GRID_LINE");
  for (int x = 1; x <= static_cast<int>(w); ++x)
    for (int y = 1; y <= static_cast<int>(h); ++y) MakePoint(*this, x, y, 0, TG_BYLAYER, "GRID_POINT");
  for (int x = 1; x <= static_cast<int>(w); ++x)
    for (int y = 1; y <= static_cast<int>(h); ++y) {
      // A cross is two strokes of length 0.2 centred on the grid point.
      line(x - 0.1, y, x + 0.1, y, "GRID_CROSS");
      line(x, y - 0.1, x, y + 0.1, "GRID_CROSS");
    }
  // The view switch's model has fixed coordinates and does not follow w and h.
  AddToStore(MakeBlockVolume(*this, 4, 2.5, 2, 8, 6.5, -2, TG_BYLAYER, "VIEWSWITCH"));
  for (int x = 1; x <= 12; ++x)
    for (int y = 1; y <= 9; ++y) MakePoint(*this, x, y, 0, 1, "VIEWSWITCH");
}

void EditorController::InitLineTypes() {
  if (!s_.AreaHandle || !s_.DrawingHandle) return;
  tg_create_default_line_types(s_.AreaHandle);
  tg_assign_line_style(s_.DrawingHandle, TG_DRAW_ALL);
}

void EditorController::MakeViewport(double dx, double dy, double dz, double distance, int boundary,
                                    const std::string& name) {
  // The boundary is used directly as a row index into kBoundaries, so only 0 to 4 may pass.
  if (!s_.AreaHandle || boundary < 0 || boundary > 4) return;
  vport_tbl* entry = tg_create_vport_tbl(name.c_str());
  if (!entry) return;
  const double* b = kBoundaries[boundary];
  tg_set_vport_bdry(s_.DrawingHandle, b[0], b[1], b[2], b[3], entry);
  // The view is aimed at the middle of the world at height 0, so WorldWidth and WorldHeight must
  // be set before viewports are made.
  tg_set_vport_view(s_.DrawingHandle, dx, dy, dz, s_.WorldWidth / 2, s_.WorldHeight / 2, 0, distance, entry);
  // A name the table holds already is refused; the spare entry goes.
  if (tg_update_vport_table(s_.AreaHandle, TG_ADD, entry) == 0) tg_purge_vport_tbl(entry);
}

void EditorController::InitViews() {
  // The viewports have to be in the table before SwitchView assigns one of them by name.
  for (const ViewportSpec& v : kViewports) MakeViewport(v.dx, v.dy, v.dz, v.distance, v.boundary, v.name);
  SwitchView("TOPVIEWONLY");
}

// Switches the viewports off, then assigns, scales and turns on what the name asks for. "ALLVIEW"
// is not a viewport itself but stands for the four quadrants; another name is taken as that of a
// single viewport.
void EditorController::SwitchView(const std::string& name) {
  scrn_glb* ctx = s_.DrawingHandle;
  if (!ctx) return;
  const rect_2d world{0, 0, s_.WorldWidth, s_.WorldHeight};
  tg_set_vport_status(ctx, 0, -1);
  if (name != "ALLVIEW") {
    const int32_t id = tg_assign_vport(ctx, name.c_str());
    tg_set_vport_world(ctx, id, &world);
    tg_reset_vport(ctx, id);
    tg_set_vport_status(ctx, 1, id);
  } else {
    for (const char* quadrant : {"TOPVIEW", "SIDEXVIEW", "SIDEYVIEW", "PERSPECTVIEW"}) {
      const int32_t id = tg_assign_vport(ctx, quadrant);
      tg_set_vport_world(ctx, id, &world);
      tg_reset_vport(ctx, id);
    }
    for (const char* quadrant : {"TOPVIEW", "SIDEXVIEW", "PERSPECTVIEW", "SIDEYVIEW"})
      tg_set_vport_status(ctx, 1, tg_get_vport_id(ctx, quadrant));
  }
  // The layers are set and the new name stored before Refresh draws. The picture comes last, as
  // PaintViewSwitch borrows the same context and layer switches.
  ListedLayersBySelection();
  s_.CurrentViewName = name;
  Refresh();
  PaintViewSwitch();
}

void EditorController::ViewButton(const std::string& name) {
  // A rubber band drawn in one view has no place in another.
  CancelActiveCommand();
  SwitchView(name);
}

std::string EditorController::UserViewName() const {
  // The name is built from the direction itself, so it is also the key for finding the viewport
  // again. Changing UserViewX, Y or Z without removing the old viewport first would leave it
  // behind under a name that can no longer be rebuilt.
  return "USER" + SingleText(s_.UserViewX) + "Y" + SingleText(s_.UserViewY) + "Z" + SingleText(s_.UserViewZ);
}

void EditorController::RotateUserView(int da, int de) {
  scrn_glb* ctx = s_.DrawingHandle;
  if (!ctx) return;
  // The previous user view leaves the context and the table both.
  const std::string previous = UserViewName();
  if (tg_get_vport_id(ctx, previous.c_str()) != -1) {
    tg_remove_vport(ctx, previous.c_str());
    if (auto* entry = static_cast<vport_tbl*>(tg_find_table_entry(s_.AreaHandle, TG_VPORT, previous.c_str())))
      tg_update_vport_table(s_.AreaHandle, TG_DELETE, entry);
  }
  auto turn = [](double angle, int step) {
    // Adding 360 keeps a step backwards positive: 0 - 15 gives 345, and 350 + 15 gives 725, which
    // fmod brings back to 5. This holds for steps above -360.
    double a = angle + step + 360;
    if (a > 359) a = std::fmod(a, 360.0);
    return a;
  };
  s_.UserAzimuth = turn(s_.UserAzimuth, da);
  s_.UserElevation = turn(s_.UserElevation, de);
  // Direction (sin a cos e, cos a sin e, cos a cos e): within +-90 degrees it
  // points along (tan a, tan e, 1), and past them it keeps turning instead of
  // coming round again every half turn. Scaled to |z| = 1 where it can be.
  const double a = s_.UserAzimuth * 3.14159265358979 / 180, e = s_.UserElevation * 3.14159265358979 / 180;
  double x, y, z;
  // At these angles cos a is only nearly zero in floating point, so y and z would be rounding
  // residue. They are set to exact zeros and the view runs straight along x.
  const bool side = s_.UserAzimuth == 90 || s_.UserAzimuth == 270;
  if (side) {
    x = std::sin(a), y = 0, z = 0;
  } else {
    x = std::sin(a) * std::cos(e), y = std::cos(a) * std::sin(e), z = std::cos(a) * std::cos(e);
  }
  if (std::fabs(z) > 1e-12) {
    // Dividing by |z| keeps the sign of z: azimuth 45 with elevation 0 gives (1, 0, 1), and
    // azimuth 135 gives (1, 0, -1).
    const double k = 1 / std::fabs(z);
    x *= k, y *= k, z *= k;
  } else {
    // Reached when the direction lies flat, as with elevation 90 and azimuth 0, which gives (0, 1,
    // 0). x and y are not both zero here, since the side case has x = 1 or -1.
    const double k = 1 / std::hypot(x, y);
    x *= k, y *= k, z = 0;
  }
  s_.UserViewX = static_cast<float>(x);
  s_.UserViewY = static_cast<float>(y);
  s_.UserViewZ = static_cast<float>(z);
  const std::string name = UserViewName();
  MakeViewport(s_.UserViewX, s_.UserViewY, s_.UserViewZ, 100000, 0, name);
  SwitchView(name);
}

// The rotation happens on the press. A press on the centre only changes the picture; its effect
// waits for CubeMouseUp.
void EditorController::CubeMouseDown(int x, int y, int width, int height) {
  const CubeHit hit = HitViewCube(x, y, width, height, cubeDiagonal_);
  ui_.ShowCubePicture(hit.picture);
  if (hit.centre) return;
  CancelActiveCommand();
  RotateUserView(hit.azimuth, hit.elevation);
}

void EditorController::CubeMouseUp(int x, int y, int width, int height) {
  const CubeHit hit = HitViewCube(x, y, width, height, cubeDiagonal_);
  // The release is hit-tested on its own, wherever the press was. The flag flipped here is passed
  // to HitViewCube from the next press on.
  if (hit.centre) cubeDiagonal_ = !cubeDiagonal_;
  ui_.ShowCubePicture(cubeDiagonal_ ? 103 : 102);
}

std::string EditorController::RememberedGridLayer() const {
  // The first grid layer found on wins, so PaintViewSwitch restores one grid at most; the empty
  // string means that none was on.
  for (const char* grid : {"GRID_POINT", "GRID_CROSS", "GRID_LINE"})
    if (IsLayerOn(grid)) return grid;
  return {};
}

void EditorController::ResizeViewSwitchPicture(int width, int height) {
  // A size that is not positive leaves the previous picture and its size in place.
  if (width <= 0 || height <= 0) return;
  pictureWidth_ = width, pictureHeight_ = height;
  gdi::resizeDc(pictureDc_, width, height);
  PaintViewSwitch();
}

// Draws the view switch with the editor's own drawing context: the layer switches and the viewport
// size are changed for the picture and put back afterwards.
void EditorController::PaintViewSwitch() {
  scrn_glb* ctx = s_.DrawingHandle;
  // Both questions must be asked before the layers are switched off, or the grid and the cross
  // would not come back.
  const std::string grid = RememberedGridLayer();
  const bool crossOn = IsLayerOn("CROSS");
  SetLayerOn(TG_DRAW_ALL, false);
  SetLayerOn("VIEWSWITCH", true);
  gdi::setRasterMode(pictureDc_, kCopyPenMode);
  gdi::fill(pictureDc_, gdi::rgb(255, 255, 255));
  if (ctx) {
    tg_resize_vports(ctx, pictureWidth_, pictureHeight_);
    tg_begin_draw(ctx);
    tg_set_window_DC(ctx, static_cast<std::uint32_t>(pictureDc_));
    tg_draw_it(ctx);
    tg_end_draw(ctx);
    // Back to the editor window's size; otherwise the next drawing there would be scaled for the
    // small picture.
    tg_resize_vports(ctx, width_, height_);
  }
  SetLayerOn("VIEWSWITCH", false);
  // This restores the listed layers; the grid and CROSS are switched on separately after it.
  ListedLayersBySelection();
  if (!grid.empty()) SetLayerOn(grid, true);
  if (crossOn) SetLayerOn("CROSS", true);
  ui_.ShowViewSwitchPicture();
}

}  // namespace quillan::wireframe

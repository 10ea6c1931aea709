// The grid buttons, the furniture, the view switch, the user view and its cube.
#include "wireframe_testing.h"

namespace quillan::wireframe::testing {
namespace {

// Compares the text of the layer name and not the pointer. It counts furniture as well as drawn
// entities.
int OnLayer(Editor& e, const char* layer) {
  int n = 0;
  for (list_item* it = e.s().AreaHandle->entities->first; it; it = it->next)
    n += std::string_view(static_cast<entity*>(it->data)->layer) == layer;
  return n;
}

TEST(Grid, TheFurnitureHasItsCounts) {
  Editor e;
  // The window shows 12 by 9 units. Lines at each whole unit, both edges included, make 13 one way
  // and 10 the other.
  EXPECT_EQ(OnLayer(e, "GRID_LINE"), 10 + 13);
  EXPECT_EQ(OnLayer(e, "GRID_POINT"), 108);
  // Two for each of the 108 grid points.
  EXPECT_EQ(OnLayer(e, "GRID_CROSS"), 216);
  EXPECT_EQ(OnLayer(e, "VIEWSWITCH"), 1 + 108);
}

TEST(Grid, ReenteringTheEditorDoesNotDoubleTheFurniture) {
  Editor e;
  // The constructor has already put the furniture in, so this count is not zero and a second set
  // would show.
  const int before = e.entities();
  e.controller.EnterEditorMode();
  e.controller.EnterEditorMode();
  EXPECT_EQ(e.entities(), before);
}

TEST(Grid, EachButtonShowsItsGridAlone) {
  struct Case {
    int button;
    const char* on;
    // At 40 pixels a unit, (6, 4) is pixel (240, 200). The second point lies on a grid line
    // halfway between crossings, and the third is 2 pixels from the crossing, where a cross still
    // reaches but a point does not.
    bool at_crossing, between, near_crossing;  // world (6, 4), (6.5, 4), (6.05, 4)
  };
  const Case cases[] = {{0, "GRID_LINE", true, true, true},
                        {1, "GRID_POINT", true, false, false},
                        {2, "GRID_CROSS", true, false, true},
                        {3, nullptr, false, false, false}};
  for (const Case& c : cases) {
    // A fresh editor for each button, so no case depends on the grid an earlier one left on.
    Editor e;
    e.controller.GridButton(c.button);
    // The last case has no layer name; the null check comes first in the comparison, so no string
    // is compared with a null pointer.
    for (const char* grid : {"GRID_LINE", "GRID_POINT", "GRID_CROSS"})
      EXPECT_EQ(e.controller.IsLayerOn(grid), c.on && std::string(grid) == c.on) << c.button << " " << grid;
    EXPECT_EQ((e.at_world(6, 4) & kWhite) != kWhite, c.at_crossing) << c.button;
    EXPECT_EQ((e.at_world(6.5, 4) & kWhite) != kWhite, c.between) << c.button;
    EXPECT_EQ((e.at_world(6.05, 4) & kWhite) != kWhite, c.near_crossing) << c.button;
  }
}

TEST(Views, AllShowsTopUpperLeftPerspectiveUpperRightAndTheSidesBelow) {
  Editor e(480, 360);
  MakePoint(e.controller, 9, 4.5, 0, TG_BYLAYER, "DRAWAREA");  // 3 units along +x from the target
  e.controller.ViewButton("ALLVIEW");
  EXPECT_EQ(e.s().CurrentViewName, "ALLVIEW");
  const QImage img = e.buffer();
  // The mask drops the alpha byte, which QImage sets for opaque pixels.
  auto inked = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; };
  // Quadrants of 240 x 180 pixels, 20 pixels a unit.
  EXPECT_TRUE(inked(120 + 60, 90)) << "top: x to the right";
  // The point is offset along this view's line of sight, so it falls on the quadrant's centre
  // (120, 90), moved down by the 180 rows of the upper half.
  EXPECT_TRUE(inked(120, 180 + 90)) << "side x+: x points at the eye";
  EXPECT_TRUE(inked(240 + 120 + 60, 180 + 90)) << "side y-: x to the right";
  // The perspective position is not worked out; the whole quadrant is searched and must hold
  // exactly one pixel.
  int upper_right = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 240; x < 480; ++x) upper_right += inked(x, y);
  EXPECT_EQ(upper_right, 1) << "the perspective shows the point too";
  // One pixel in each quadrant and nothing else, so stray grid or border pixels would fail here.
  EXPECT_EQ(Inked(img), 4);
}

TEST(Views, EachViewButtonShowsItsViewportAlone) {
  Editor e(480, 360);
  MakePoint(e.controller, 6, 4.5, 3, TG_BYLAYER, "DRAWAREA");  // above the target
  struct Case {
    const char* name;
    int x, y;
  };
  // At 40 pixels a unit, 3 units up are 120 pixels, so the side views show the point at y 60. From
  // the top it falls on the centre (240, 180).
  for (const Case c : {Case{"TOPVIEWONLY", 240, 180}, Case{"SIDEXVIEWONLY", 240, 180 - 120},
                       Case{"SIDEYVIEWONLY", 240, 180 - 120}}) {
    e.controller.ViewButton(c.name);
    EXPECT_EQ(e.s().CurrentViewName, c.name);
    EXPECT_NE(gdi::pixel(e.controller.EditorDc(), c.x, c.y) & kWhite, kWhite) << c.name;
    // The same editor goes through all the views, so this also fails if the picture of the
    // previous view is left in the buffer.
    EXPECT_EQ(Inked(e.buffer()), 1) << c.name;
  }
  e.controller.ViewButton("PERSPECTVIEWONLY");
  EXPECT_EQ(Inked(e.buffer()), 1);
}

TEST(UserView, ThreeRightArrowsTurnThirtyDegreesAndReplaceTheViewport) {
  Editor e;
  for (int i = 0; i < 3; ++i) e.controller.RotateUserView(10, 0);
  EXPECT_EQ(e.s().UserAzimuth, 30);
  // The view vector is (tan azimuth, tan elevation, 1), and tan 30 degrees is 0.5773503.
  EXPECT_FLOAT_EQ(e.s().UserViewX, 0.5773503f);
  EXPECT_EQ(SingleText(e.s().UserViewX), "0.5773503");
  EXPECT_EQ(e.s().UserViewY, 0.0f);
  EXPECT_EQ(e.s().UserViewZ, 1.0f);
  EXPECT_EQ(e.controller.UserViewName(), "USER0.5773503Y0Z1");
  EXPECT_EQ(e.s().CurrentViewName, "USER0.5773503Y0Z1");
  // Only the current user view is left, in the context and in the table.
  int users = 0;
  // Earlier arrows made views of their own; one left behind would raise this count.
  for (list_item* it = e.s().AreaHandle->vport->first; it; it = it->next)
    users += std::string_view(static_cast<vport_tbl*>(it->data)->name).starts_with("USER");
  EXPECT_EQ(users, 1);
  EXPECT_GE(tg_get_vport_id(e.s().DrawingHandle, "USER0.5773503Y0Z1"), 0);
  // 0.3639702 is tan 20 degrees, the view after the second arrow, which must no longer be found.
  EXPECT_EQ(tg_get_vport_id(e.s().DrawingHandle, "USER0.3639702Y0Z1"), -1);
}

// Scales the view vector to length 1, so that two views can be compared by direction even though
// their stored lengths differ.
std::array<double, 3> Direction(Editor& e) {
  const double x = e.s().UserViewX, y = e.s().UserViewY, z = e.s().UserViewZ;
  const double l = std::sqrt(x * x + y * y + z * z);
  return {x / l, y / l, z / l};
}

TEST(UserView, KeepsTurningPastAQuarterTurn) {
  Editor a, b;
  a.controller.RotateUserView(10, 0);
  for (int i = 0; i < 19; ++i) b.controller.RotateUserView(10, 0);
  EXPECT_EQ(b.s().UserAzimuth, 190);
  const auto da = Direction(a), db = Direction(b);
  // The tangent repeats every 180 degrees, so tan 190 equals tan 10 and only the sign of z tells
  // the two apart. Opposite directions have a product near -1.
  EXPECT_LT(da[0] * db[0] + da[1] * db[1] + da[2] * db[2], -0.9) << "190 looks the other way from 10";

  Editor c, d;
  for (int i = 0; i < 9; ++i) c.controller.RotateUserView(10, 0);
  for (int i = 0; i < 27; ++i) d.controller.RotateUserView(10, 0);
  // The tangent has no finite value at 90 degrees, so the quarter turns have to come out as exact
  // axis directions; equality without a tolerance checks that.
  EXPECT_EQ(Direction(c), (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(Direction(d), (std::array<double, 3>{-1, 0, 0})) << "270 is not 90";

  // Within a quarter turn it points as (tan a, tan e, 1) does.
  Editor f;
  // The two angles differ so that a swap of x and y would fail.
  f.controller.RotateUserView(20, 40);
  const auto df = Direction(f);
  const double tx = std::tan(20 * 3.14159265358979 / 180), ty = std::tan(40 * 3.14159265358979 / 180);
  const double l = std::sqrt(tx * tx + ty * ty + 1);
  EXPECT_NEAR(df[0], tx / l, 1e-6);
  EXPECT_NEAR(df[1], ty / l, 1e-6);
  EXPECT_NEAR(df[2], 1 / l, 1e-6);
}

TEST(Cube, RegionsOfBothArrowSets) {
  struct Case {
    int x, y;
    bool diagonal;
    // The pressed picture and the degrees that one press adds. The centre has a picture but turns
    // nothing, and the diagonal arrows change both angles at once.
    int picture, azimuth, elevation;
  };
  const Case cases[] = {
      {36, 5, false, 106, 0, 10},    {5, 15, false, 108, -10, 0},  {70, 15, false, 109, 10, 0},
      {55, 10, false, 106, 0, 10},   {10, 36, false, 108, -10, 0}, {65, 36, false, 109, 10, 0},
      {36, 36, false, 104, 0, 0},    {5, 60, false, 108, -10, 0},  {30, 70, false, 107, 0, -10},
      {70, 60, false, 109, 10, 0},   {55, 72, false, 107, 0, -10},  // the lower right reaches "down"
      {36, 36, true, 105, 0, 0},     {5, 5, true, 110, -10, 10},   {70, 5, true, 111, 10, 10},
      {5, 70, true, 113, -10, -10},  {70, 70, true, 112, 10, -10},
  };
  for (const Case& c : cases) {
    const CubeHit hit = HitViewCube(c.x, c.y, 76, 76, c.diagonal);
    EXPECT_EQ(hit.picture, c.picture) << c.x << "," << c.y << (c.diagonal ? " diagonal" : "");
    EXPECT_EQ(hit.azimuth, c.azimuth) << c.x << "," << c.y;
    EXPECT_EQ(hit.elevation, c.elevation) << c.x << "," << c.y;
  }
}

// A release at the centre swaps the arrow sets, a release on an arrow only brings back the resting
// picture: 102 for the straight set, 103 for the diagonal one.
TEST(Cube, PressesTurnAndACentreReleaseSwapsTheArrowSets) {
  Editor e;
  e.controller.CubeMouseDown(70, 36, 76, 76);
  EXPECT_EQ(e.ui.cube, 109);
  EXPECT_EQ(e.s().UserAzimuth, 10);
  e.controller.CubeMouseUp(70, 36, 76, 76);
  EXPECT_EQ(e.ui.cube, 102);
  EXPECT_FALSE(e.controller.CubeDiagonal());
  e.controller.CubeMouseDown(36, 36, 76, 76);
  EXPECT_EQ(e.ui.cube, 104);
  EXPECT_EQ(e.s().UserAzimuth, 10) << "the centre does not turn";
  e.controller.CubeMouseUp(36, 36, 76, 76);
  EXPECT_EQ(e.ui.cube, 103);
  EXPECT_TRUE(e.controller.CubeDiagonal());
  e.controller.CubeMouseDown(70, 70, 76, 76);
  EXPECT_EQ(e.s().UserAzimuth, 20);
  // Elevation 0 less 10 wraps round to 350.
  EXPECT_EQ(e.s().UserElevation, 350);
  // The press was on a corner and the release is at the centre, and the sets still swap: the place
  // of the release decides.
  e.controller.CubeMouseUp(36, 36, 76, 76);
  EXPECT_EQ(e.ui.cube, 102);
}

TEST(ViewSwitchPicture, LeavesTheEditorsLayersAsTheyWere) {
  Editor e;
  // Grid points and crosshair are put on first, so that the checks below can tell restored layers
  // from default ones.
  e.controller.GridButton(1);
  e.controller.MainToolButton(11);  // the crosshair on
  e.controller.PaintViewSwitch();
  EXPECT_TRUE(e.controller.IsLayerOn("GRID_POINT"));
  EXPECT_TRUE(e.controller.IsLayerOn("CROSS"));
  EXPECT_TRUE(e.controller.IsLayerOn("DRAWAREA"));
  EXPECT_FALSE(e.controller.IsLayerOn("VIEWSWITCH"));
  EXPECT_FALSE(e.controller.IsLayerOn("GRID_LINE"));
  // The editor's own buffer keeps its size for its viewports.
  double px, py;
  // The lower right corner of the world window, (12, 0), must map to the full client width and
  // height. The result is asserted first, because px and py have no value if the call fails.
  ASSERT_EQ(tg_world_to_pixel(e.s().DrawingHandle, tg_get_vport_id(e.s().DrawingHandle, "TOPVIEWONLY"), 12, 0, 0, &px, &py), 0);
  EXPECT_EQ(px, e.controller.ClientWidth());
  EXPECT_EQ(py, e.controller.ClientHeight());
}

}  // namespace
}  // namespace quillan::wireframe::testing

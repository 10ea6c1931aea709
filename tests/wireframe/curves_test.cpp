// Curves through four clicks, surface patches from typed points and from picked curves, and the Catmull-Rom grid.
#include <cmath>

#include "drawing_testing.h"
#include "quillan/surface.h"

namespace quillan::wireframe::testing {
namespace {

// Picks a curve button, clicks the four points and returns the last polyline in the store. The
// count is taken after the button and before the clicks, so exactly one new polyline must come
// from the clicks. A failed count is reported without stopping, and the result is null only when
// the drawing holds no polyline at all.
entity* DrawCurve(Drawing& d, int button, const std::array<std::array<double, 2>, 4>& points) {
  d.controller.CurveButton(button);
  const std::size_t before = d.drawn(TG_POLYLINE).size();
  for (const auto& p : points) d.click(p[0], p[1]);
  const std::vector<entity*> curves = d.drawn(TG_POLYLINE);
  EXPECT_EQ(curves.size(), before + 1);
  return curves.empty() ? nullptr : curves.back();
}

TEST(Curves, FourClicksMakeACurveKeepingItsControlPointsAtStartZ) {
  const std::array<std::array<double, 2>, 4> clicks{{{1, 1}, {3, 6}, {7, 6}, {9, 2}}};
  struct Case {
    int button;
    std::int32_t kind;
    bool through_ends;
  };
  for (const Case& c : {Case{0, TG_DT_BEZIER_CURVE, true}, Case{1, TG_DT_BSPLINE_CURVE, false},
                        Case{2, TG_DT_CATROM_CURVE, true}}) {
    Drawing d;
    d.box(4, "1.5");
    d.box(5, "4");  // curves never use Finish Z
    d.box(7, "0.25");
    entity* curve = DrawCurve(d, c.button, clicks);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->thickness, 0.25);
    const std::vector<ExtPoint> points = ExtPoints(curve);
    ASSERT_EQ(points.size(), 4u) << c.kind;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(points[i].type, c.kind);
      // A curve numbers its control points from 1, unlike the surfaces below, which give each
      // point the number of its row.
      EXPECT_EQ(points[i].seq, i + 1);
      EXPECT_EQ(points[i].x, clicks[i][0]);
      EXPECT_EQ(points[i].z, 1.5);
    }
    const std::vector<pnt_3d> v = VertexPoints(curve);
    ASSERT_GT(v.size(), 8u);
    // All four clicks share Start Z 1.5, so every blend of them must stay at that height; the
    // tolerance only absorbs rounding.
    for (const pnt_3d& p : v) EXPECT_NEAR(p.z, 1.5, 1e-12);
    if (c.through_ends) {
      EXPECT_NEAR(v.front().x, 1, 1e-12) << c.kind;
      EXPECT_NEAR(v.front().y, 1, 1e-12) << c.kind;
      EXPECT_NEAR(v.back().x, 9, 1e-12) << c.kind;
      EXPECT_NEAR(v.back().y, 2, 1e-12) << c.kind;
    } else {
      // The B-spline runs by its points: it starts at (P0 + 4 P1 + P2) / 6.
      EXPECT_NEAR(v.front().x, (1 + 4 * 3 + 7) / 6.0, 1e-12);
      // For y this is (1 + 24 + 6) / 6, about 5.17, far from the first click's y of 1, so a curve
      // that ran through its ends would fail here.
      EXPECT_NEAR(v.front().y, (1 + 4 * 6 + 6) / 6.0, 1e-12);
    }
    EXPECT_EQ(d.s().CurvePointList, nullptr) << "the clicked points went into the curve";
  }
}

// The dialog's 48 boxes as they open.
std::array<std::string, kInputBoxes> InitialBoxes() {
  std::array<std::string, kInputBoxes> texts;
  for (int i = 0; i < kInputBoxes; ++i) texts[static_cast<std::size_t>(i)] = InitialInputText(i);
  return texts;
}

// Builds a surface as the typed path does: the button selects the kind and opens the dialog, the
// box texts go into the control arrays, and OK makes the mesh from them. The button must come
// first, since OK returns false when no surface command is active.
entity* TypedSurface(Drawing& d, int button) {
  d.ui.surfaceInput = false;  // "Entering control points"
  d.controller.SurfaceButton(button);
  ReadInputBoxes(d.s(), InitialBoxes());
  EXPECT_TRUE(InputDialogOk(d.controller));
  const std::vector<entity*> surfaces = d.drawn(TG_POLYLINE);
  return surfaces.empty() ? nullptr : surfaces.back();
}

TEST(Surfaces, TypedControlPointsGiveTheMeshesOfTheirKinds) {
  struct Case {
    int button;
    std::int32_t kind, steps;
  };
  for (const Case& c : {Case{0, TG_DT_BEZIER_SURF, 21}, Case{1, TG_DT_BSPLINE_SURF, 21}, Case{2, TG_DT_CATROM_SURF, 26}}) {
    Drawing d;
    entity* surface = TypedSurface(d, c.button);
    ASSERT_NE(surface, nullptr) << c.kind;
    EXPECT_EQ(d.ui.inputDialogs, 1);
    const polyline_ent& pl = PolylineOf(surface);
    EXPECT_EQ(pl.flags, TG_PLINE_MESH);
    EXPECT_EQ(pl.m_count, c.steps);
    EXPECT_EQ(pl.n_count, c.steps);
    // The mesh is square, so 21 steps give 441 vertices and 26 give 676.
    EXPECT_EQ(VertexPoints(surface).size(), static_cast<std::size_t>(c.steps * c.steps));
    EXPECT_EQ(surface->thickness, 0);
    const std::vector<ExtPoint> controls = ExtPoints(surface);
    ASSERT_EQ(controls.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(controls[i].type, c.kind);
      EXPECT_EQ(controls[i].seq, i / 4) << "numbered by row";
      // The points run along x first: point 6 is column 2 of row 1, so it lies at x 5, y 3.
      EXPECT_EQ(controls[i].x, 1 + 2 * (i % 4));
      EXPECT_EQ(controls[i].y, 1 + 2 * (i / 4));
    }
  }
}

TEST(Surfaces, TheDefaultBezierPatchSpansOneToSevenWithItsCentreAt2_8125) {
  Drawing d;
  entity* surface = TypedSurface(d, 0);
  ASSERT_NE(surface, nullptr);
  const std::vector<pnt_3d> v = VertexPoints(surface);
  ASSERT_EQ(v.size(), 441u);
  // Vertex 220 is 10 * 21 + 10, the middle of the 21 x 21 mesh. At the middle of a cubic the two
  // inner weights add up to 3/4, so the four inner points at z 5 count 9/16 together: 5 * 0.5625 =
  // 2.8125.
  EXPECT_NEAR(v[220].z, 2.8125, 1e-12);
  EXPECT_NEAR(v[220].x, 4, 1e-12);
  EXPECT_NEAR(v[220].y, 4, 1e-12);
  const rect_3d b = VertexBox(surface);
  EXPECT_NEAR(b.xmin, 1, 1e-12);
  EXPECT_NEAR(b.xmax, 7, 1e-12);
  EXPECT_NEAR(b.ymin, 1, 1e-12);
  EXPECT_NEAR(b.ymax, 7, 1e-12);
}

TEST(Surfaces, TheCatmullRomPointsTakeTheirPlacesInTheGrid) {
  // The generator numbers each point with its place in the 26 x 26 grid; the
  // rearranged grid must hold them in that order (rows 0, 5, 6 and 25 are
  // where the patch rows meet).
  Drawing d;
  ReadInputBoxes(d.s(), InitialBoxes());
  list_hdr* controls = MakeControlPointList(d.s().ControlX, d.s().ControlY, d.s().ControlZ, TG_DT_CATROM_SURF);
  list_hdr* patches = ll_create_list();
  ASSERT_EQ(tg_catromsurface(controls, patches, 8, 8, 0.2, 0.2), TG_SURF_OK);
  list_hdr* grid = CatmullRomGrid(patches);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->count, 676);
  int k = 0, misplaced = 0;
  for (const list_item* it = grid->first; it; it = it->next, ++k) {
    // Adds one for each point out of place, so a wrong order shows as a single total instead of
    // hundreds of failures.
    misplaced += static_cast<const poly_3d*>(it->data)->seq != k;
    EXPECT_EQ(it->datatype, TG_DT_POLY_3D);
  }
  EXPECT_EQ(misplaced, 0);
  for (int r : {0, 5, 6, 25}) {
    const list_item* it = grid->first;
    // Walks to column 3 of row r; for row 5 that is 133 steps from the first item.
    for (int i = 0; i < 26 * r + 3; ++i) it = it->next;
    EXPECT_EQ(static_cast<const poly_3d*>(it->data)->seq, 26 * r + 3) << "row " << r;
  }
  // Each list is emptied of its points before its header is purged. This holds only while no point
  // hangs in two of the lists, or it would be purged twice.
  for (list_hdr* l : {controls, patches, grid}) {
    while (l->first) tg_purge_poly_3d(static_cast<poly_3d*>(ll_delete_list_item(l, LL_FIRST, LL_FIRST)));
    ll_purge_list(l);
  }
  EXPECT_EQ(CatmullRomGrid(nullptr), nullptr);
}

TEST(Surfaces, FourPickedCurvesBecomeTheRowsAndLeaveTheDrawing) {
  Drawing d;
  std::vector<entity*> curves;
  for (int row = 0; row < 4; ++row) {
    const double y = 1 + 2 * row;
    // The curves start at y 1, 3, 5 and 7 with their inner points half a unit higher, so a control
    // value tells which curve it came from.
    curves.push_back(DrawCurve(d, 0, {{{1, y}, {3, y + 0.5}, {5, y + 0.5}, {7, y}}}));
  }
  // An arc made from points keeps three points too: it is no curve.
  d.controller.MainToolButton(10);
  d.click(10, 4.5);
  d.click(11, 4.5);
  d.click(10, 5.5);
  ASSERT_EQ(d.drawn(TG_ARC).size(), 1u);
  d.ui.surfaceInput = true;  // "Clicking four curves"
  d.controller.SurfaceButton(0);
  EXPECT_EQ(d.s().CommandGroup, kBezierPatch);
  EXPECT_EQ(d.s().ClickState, 1);
  d.s().ControlZ[2][1] = 9;  // row 2 keeps its earlier values when its click misses
  d.click(1, 1);   // the first curve's start
  d.click(11, 4.5);  // the arc: nothing taken, the row still counts
  d.click(1, 5);
  d.click(1, 7);
  const std::vector<entity*> left = d.drawn(TG_POLYLINE);
  ASSERT_EQ(left.size(), 2u) << "the second curve and the surface";
  // Curves one, three and four were used up by the surface. The second was never clicked, because
  // the arc took its turn.
  EXPECT_EQ(left[0], curves[1]);
  EXPECT_EQ(d.drawn(TG_ARC).size(), 1u);
  EXPECT_EQ(PolylineOf(left[1]).m_count, 21);
  EXPECT_EQ(d.s().ControlY[3][0], 1);
  // The control arrays are indexed by point first and row second: [1][2] is the second point of
  // the third curve, 5 + 0.5.
  EXPECT_EQ(d.s().ControlY[1][2], 5.5);
  EXPECT_EQ(d.s().ControlZ[2][1], 9);
  EXPECT_EQ(d.s().ClickState, 1);
}

TEST(Surfaces, TypedPointsOrACancelledChoiceTakeNoCurves) {
  for (const std::optional<bool> choice : {std::optional<bool>(false), std::optional<bool>()}) {
    Drawing d;
    entity* curve = DrawCurve(d, 0, {{{1, 1}, {3, 2}, {5, 2}, {7, 1}}});
    d.ui.surfaceInput = true;
    d.controller.SurfaceButton(1);
    // Leaves a pick half done, so that the next surface button has to drop it rather than carry on
    // at the second row.
    d.click(4, 4);  // a miss: row 1 done
    d.ui.surfaceInput = choice;
    d.controller.SurfaceButton(0);
    // These clicks hit the curve's start, so picking that was still active would take the curve
    // out of the store.
    for (int i = 0; i < 4; ++i) d.click(1, 1);
    EXPECT_TRUE(d.controller.InStore(curve)) << (choice ? "typed" : "cancelled");
    EXPECT_EQ(d.drawn(TG_POLYLINE).size(), 1u);
    if (!choice) {
      EXPECT_EQ(d.s().CommandGroup, kBarOnly);
      EXPECT_FALSE(InputDialogOk(d.controller)) << "no surface command to build";
      EXPECT_EQ(d.ui.messages.size(), 1u);
    }
  }
}

// Box n belongs to point n / 3, with x, y and z in turn, and the points run along each row: box 5
// is the z of point (1, 0).
TEST(Surfaces, BoxesThatAreNoNumberReadAsZeroAndHugeOnesAreNotTaken) {
  Drawing d;
  std::array<std::string, kInputBoxes> texts = InitialBoxes();
  // A value no box holds, which tells a kept entry from one set to zero or to its initial text.
  d.s().ControlX[1][0] = 42;
  texts[0] = "x";      // point (0, 0) x
  texts[3] = "1e999";  // point (1, 0) x
  texts[5] = " 2.5 ";  // point (1, 0) z
  ReadInputBoxes(d.s(), texts);
  EXPECT_EQ(d.s().ControlX[0][0], 0);
  // 1e999 is beyond the range of a double, so the entry keeps its 42, while the plain "x" above
  // overwrote its entry with 0.
  EXPECT_EQ(d.s().ControlX[1][0], 42);
  EXPECT_EQ(d.s().ControlZ[1][0], 2.5);
  EXPECT_EQ(d.s().ControlY[3][3], 7);
  EXPECT_EQ(d.s().ControlZ[2][2], 5);
}

}  // namespace
}  // namespace quillan::wireframe::testing

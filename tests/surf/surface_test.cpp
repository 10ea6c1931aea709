// Bezier, B-spline and Catmull-Rom patches evaluated into point grids.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "quillan/kern_testing.hpp"
#include "quillan/surface.h"

namespace {

// A control grid: x follows the column, y the row, z given per point.
struct Grid {
  double x[16], y[16], z[16];
  explicit Grid(const std::vector<double>& heights = std::vector<double>(16, 0)) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        x[4 * i + j] = j;
        y[4 * i + j] = i;
        z[4 * i + j] = heights[static_cast<size_t>(4 * i + j)];
      }
  }
};

// The editor's default surface: raised by 5 in the middle.
const std::vector<double> kRaised = {0, 0, 0, 0, 0, 5, 5, 0, 0, 5, 5, 0, 0, 0, 0, 0};

struct Points {
  list_hdr* list = ll_create_list();
  ~Points() { quillan::release_plain_list(list); }
  std::vector<poly_3d> all() const {
    std::vector<poly_3d> out;
    quillan::for_each_item(list, [&](void* d, int32_t datatype) {
      EXPECT_EQ(datatype, TG_DT_POLY_3D);
      out.push_back(*static_cast<const poly_3d*>(d));
    });
    return out;
  }
};

void expect_at(const poly_3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(Patches, StepsCountTheirValuesByAccumulation) {
  const struct {
    double step;
    size_t values;
  } cases[] = {{0.05, 21}, {0.2, 6}, {0.3, 4}, {0.5, 3}, {2, 1}};
  const Grid g;
  for (const auto& c : cases) {
    Points bez, bsp;
    EXPECT_EQ(tg_bezsurfpatch(g.x, g.y, g.z, bez.list, c.step, 0.5), 0);
    EXPECT_EQ(bez.all().size(), c.values * 3) << c.step;
    EXPECT_EQ(tg_bsplinesurfpatch(g.x, g.y, g.z, 0.5, c.step, bsp.list), 0);
    EXPECT_EQ(bsp.all().size(), c.values * 3) << c.step;
  }
}

TEST(Patches, BezierPassesThroughItsCornersWithAInTheRows) {
  const Grid g(kRaised);
  Points out;
  ASSERT_EQ(tg_bezsurfpatch(g.x, g.y, g.z, out.list, 0.05, 0.05), 0);
  const std::vector<poly_3d> p = out.all();
  ASSERT_EQ(p.size(), 441u);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].seq, static_cast<int32_t>(i));
  expect_at(p[0], 0, 0, 0);
  expect_at(p[20], 0, 3, 0);  // a = 1, b = 0: row 3, column 0
  expect_at(p[420], 3, 0, 0);
  expect_at(p[440], 3, 3, 0);
  expect_at(p[220], 1.5, 1.5, 2.8125);  // the middle: (3/8 + 3/8)^2 of the raised height
  // The first run is the curve of control column 0.
  for (int i = 0; i <= 20; ++i) EXPECT_NEAR(p[static_cast<size_t>(i)].x, 0, 1e-12);
}

TEST(Patches, BSplineAveragesItsControlPoints) {
  double same[16];
  for (double& v : same) v = 2.5;
  Points flat;
  ASSERT_EQ(tg_bsplinesurfpatch(same, same, same, 0.25, 0.25, flat.list), 0);
  for (const poly_3d& p : flat.all()) expect_at(p, 2.5, 2.5, 2.5);
  // A linear grid stays linear: the patch runs over its middle cell.
  const Grid g;
  Points out;
  ASSERT_EQ(tg_bsplinesurfpatch(g.x, g.y, g.z, 0.5, 0.5, out.list), 0);
  const std::vector<poly_3d> p = out.all();
  ASSERT_EQ(p.size(), 9u);
  expect_at(p[0], 1, 1, 0);
  expect_at(p[1], 1, 1.5, 0);
  expect_at(p[8], 2, 2, 0);
}

// The Catmull-Rom surface of the editor: steps 0.2 on the 8 x 8 padding.
std::vector<poly_3d> catrom(const Grid& g) {
  list_hdr* ctrl = ll_create_list();
  for (int i = 0; i < 16; ++i) quillan::append_poly_3d(ctrl, i, g.x[i], g.y[i], g.z[i]);
  quillan::append_poly_3d(ctrl, 16, 99, 99, 99);  // past the sixteenth: not used
  Points out;
  EXPECT_EQ(tg_catromsurface(ctrl, out.list, 8, 8, 0.2, 0.2), 0);
  quillan::release_plain_list(ctrl);
  return out.all();
}

TEST(CatmullRom, FillsTheTwentySixSquareGridPatchByPatch) {
  const std::vector<poly_3d> p = catrom(Grid(kRaised));
  ASSERT_EQ(p.size(), 676u);
  std::set<int32_t> seen;
  for (const poly_3d& q : p) seen.insert(q.seq);
  EXPECT_EQ(seen.size(), 676u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 675);
  // Patch (0, 0): 36 points, u outer and v inner, so the numbers step by rows.
  for (int ui = 0; ui < 6; ++ui)
    for (int vi = 0; vi < 6; ++vi) EXPECT_EQ(p[static_cast<size_t>(6 * ui + vi)].seq, vi * 26 + ui);
  // Patch (0, 1): 30 points, its first column left to patch (0, 0).
  EXPECT_EQ(p[36].seq, 0 * 26 + 6);
  EXPECT_EQ(p[36 + 29].seq, 5 * 26 + 10);
  // Patch (1, 0) after the five patches of row 0: 30 points from row 6.
  EXPECT_EQ(p[36 + 4 * 30].seq, 6 * 26 + 0);
}

TEST(CatmullRom, PassesThroughTheControlPoints) {
  const Grid g(kRaised);
  std::vector<poly_3d> grid(676);
  for (const poly_3d& q : catrom(g)) grid[static_cast<size_t>(q.seq)] = q;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      expect_at(grid[static_cast<size_t>(5 * (i + 1) * 26 + 5 * (j + 1))], g.x[4 * i + j], g.y[4 * i + j],
                g.z[4 * i + j]);
  // The tripled boundary comes back to the first and last control rows.
  expect_at(grid[0], 0, 0, 0);
  expect_at(grid[25 * 26 + 25], 3, 3, 0);
  // Inside the boundary loops the surface is monotone along its rows.
  for (int row = 5; row <= 20; ++row)
    for (int col = 5; col < 20; ++col)
      EXPECT_LT(grid[static_cast<size_t>(row * 26 + col)].x, grid[static_cast<size_t>(row * 26 + col + 1)].x);
}

TEST(Patches, RefuseArgumentsOutsideTheirRange) {
  const Grid g;
  Points out;
  list_hdr* ctrl = ll_create_list();
  for (int i = 0; i < 15; ++i) quillan::append_poly_3d(ctrl, i, 0, 0, 0);
  for (const double step : {0.0, -0.1, 1e-6, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(tg_bezsurfpatch(g.x, g.y, g.z, out.list, step, 0.1), 1) << step;
    EXPECT_EQ(tg_bsplinesurfpatch(g.x, g.y, g.z, 0.1, step, out.list), 1) << step;
    EXPECT_EQ(tg_catromsurface(ctrl, out.list, 8, 8, step, 0.2), 1) << step;
  }
  EXPECT_EQ(tg_bezsurfpatch(g.x, g.y, g.z, nullptr, 0.1, 0.1), 1) << "no list of its own to lose";
  EXPECT_EQ(tg_bsplinesurfpatch(nullptr, g.y, g.z, 0.1, 0.1, out.list), 1);
  EXPECT_EQ(tg_catromsurface(ctrl, out.list, 8, 8, 0.2, 0.2), 1) << "15 control points";
  quillan::append_poly_3d(ctrl, 15, 0, 0, 0);
  EXPECT_EQ(tg_catromsurface(ctrl, out.list, 6, 8, 0.2, 0.2), 1) << "the padding is laid out for 8 x 8";
  EXPECT_EQ(tg_catromsurface(ctrl, nullptr, 8, 8, 0.2, 0.2), 1);
  ctrl->first->datatype = TG_DT_INUMBER;
  EXPECT_EQ(tg_catromsurface(ctrl, out.list, 8, 8, 0.2, 0.2), 1) << "not a point";
  EXPECT_EQ(out.list->count, 0);
  quillan::release_plain_list(ctrl);
}

TEST(Patches, RunningOutOfMemoryTakesTheirPointsBack) {
  const Grid g;
  list_hdr* ctrl = ll_create_list();
  for (int i = 0; i < 16; ++i) quillan::append_poly_3d(ctrl, i, g.x[i], g.y[i], g.z[i]);
  Points out;
  quillan::append_poly_3d(out.list, 0, 7, 7, 7);
  quillan::MemerrRecorder box;
  for (const int nth : {1, 2, 25, 26}) {
    {
      quillan::AllocationFault fault(nth);
      EXPECT_EQ(tg_bezsurfpatch(g.x, g.y, g.z, out.list, 0.25, 0.25), 2);
    }
    {
      quillan::AllocationFault fault(nth);
      EXPECT_EQ(tg_bsplinesurfpatch(g.x, g.y, g.z, 0.25, 0.25, out.list), 2);
    }
    {
      quillan::AllocationFault fault(nth);
      EXPECT_EQ(tg_catromsurface(ctrl, out.list, 8, 8, 0.25, 0.25), 2);
    }
    ASSERT_EQ(out.list->count, 1) << "only what the list held before";
  }
  EXPECT_FALSE(box.texts().empty());
  quillan::release_plain_list(ctrl);
}

}  // namespace

// Polygon normalisation and ear clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quillan/kern_testing.hpp"
#include "quillan/polygon.h"

namespace {

// Checks polygon ordering, direction and triangulation, both through the list functions and
// through the vector functions below them. Helpers turn plain points into record lists and back,
// so expected results can stand as literal tables. Ear clipping is judged by properties of the
// result, such as triangle count and total area, on chosen shapes and on random ones; the list
// version is also tested for exact triangles, error codes and failed allocations. Tests own the
// lists they build and release them.
struct P {
  double x, y;
  int32_t seq;
  friend bool operator==(const P&, const P&) = default;
};

// GoogleTest finds this overload by its name and uses it to show points in failure messages.
void PrintTo(const P& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")#" << p.seq; }

// Records are appended in the given order. They are not freed one by one: the tests pass the
// finished list to release_plain_list.
list_hdr* poly2d(const std::vector<P>& pts) {
  list_hdr* l = ll_create_list();
  for (const P& p : pts) {
    poly_2d* rec = tg_create_poly_2d();
    tg_set_poly_2d(p.x, p.y, p.seq, rec);
    ll_add_list_item(l, LL_LAST, rec, TG_DT_POLY_2D);
  }
  return l;
}

// Copies the points out in list order, numbers included, so a whole list can be compared with one
// equality check.
std::vector<P> contents(const list_hdr* l) {
  std::vector<P> out;
  quillan::for_each_item(l, [&](void* d, int32_t) {
    const auto* p = static_cast<const poly_2d*>(d);
    out.push_back({p->x, p->y, p->seq});
  });
  return out;
}

// One run of the ordering function. Orientation 2 asks for counter-clockwise, 1 for clockwise, and
// other values only move the start.
struct OrderCase {
  const char* name;
  int32_t orientation;
  std::vector<P> in, out;
};

TEST(OrderPolygon, StartsLowOrientsRenumbersAndKeepsTheClosingPoint) {
  const OrderCase cases[] = {
      {"clockwise square made counter-clockwise", 2,
       {{0, 0, 7}, {0, 1, 8}, {1, 1, 9}, {1, 0, 3}, {0, 0, 1}},
       {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {0, 0, 4}}},
      {"counter-clockwise square made clockwise", 1,
       {{1, 1, 0}, {0, 1, 1}, {0, 0, 2}, {1, 0, 3}},
       {{0, 0, 0}, {0, 1, 1}, {1, 1, 2}, {1, 0, 3}}},
      {"already counter-clockwise", 2,
       {{1, 1, 5}, {0, 1, 6}, {0, 0, 7}, {1, 0, 8}},
       {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}}},
      {"orientation 0 only rotates, numbers and closing point kept", 0,
       {{1, 1, 0}, {0, 1, 1}, {0, 0, 2}, {1, 0, 3}, {1, 1, 4}},
       {{0, 0, 2}, {1, 0, 3}, {1, 1, 0}, {0, 1, 1}, {0, 0, 4}}},
      {"an unknown orientation counts as 0", 9,
       {{1, 1, 0}, {0, 0, 1}, {1, 0, 2}},
       {{0, 0, 1}, {1, 0, 2}, {1, 1, 0}}},
      {"of two lowest points the leftmost wins", 2,
       {{3, 0, 0}, {2, 2, 1}, {1, 0, 2}},
       {{1, 0, 0}, {3, 0, 1}, {2, 2, 2}}},
      {"of two equal lowest points the later wins", 0,
       {{2, 0, 0}, {0, 0, 1}, {1, 1, 2}, {5e-8, 5e-8, 3}},
       {{5e-8, 5e-8, 3}, {2, 0, 0}, {0, 0, 1}, {1, 1, 2}}},
      {"a single point", 2, {{4, 4, 9}}, {{4, 4, 0}}},
  };
  // In the first case the square is reversed, numbered 0 to 4, and closed again at (0, 0). With
  // orientation 0 the numbers travel with their points, but the closing point takes the
  // coordinates of the new start: (1, 1)#4 becomes (0, 0)#4. Points that differ by 5e-8 count as
  // equal, and then the later one becomes the start.
  for (const OrderCase& c : cases) {
    list_hdr* l = poly2d(c.in);
    EXPECT_EQ(tg_orderpolygonl(c.orientation, l), 0) << c.name;
    EXPECT_EQ(contents(l), c.out) << c.name;
    // The list must be left standing on its first item, wherever the search for the lowest point
    // had moved it.
    EXPECT_EQ(l->current, l->first) << c.name;
    quillan::release_plain_list(l);
  }
}

TEST(OrderPolygon, RefusesWhatIsNoPolygonAndChangesNothing) {
  EXPECT_EQ(tg_orderpolygonl(2, nullptr), 40);
  list_hdr* l = ll_create_list();
  // An empty list is no error, unlike a null one, which gives 40.
  EXPECT_EQ(tg_orderpolygonl(2, l), 0) << "nothing to order";
  // Plain 2D points have no sequence number to renumber, and a list of them is refused with 1.
  for (int i = 0; i < 3; ++i) ll_add_list_item(l, LL_LAST, tg_create_pnt_2d(), TG_DT_PNT_2D);
  EXPECT_EQ(tg_orderpolygonl(2, l), 1);
  quillan::release_plain_list(l);
}

TEST(FindSmallest, MakesTheLowestPointCurrent) {
  list_hdr* l = poly2d({{2, 1, 0}, {1, -3, 1}, {0, -3, 2}, {5, 9, 3}});
  EXPECT_EQ(tg_find_smallest_xy(l), 0);
  // Lowest means smallest y, then smallest x: points 1 and 2 share y = -3, and x = 0 wins over x =
  // 1.
  EXPECT_EQ(static_cast<const poly_2d*>(ll_get_list_data(l))->seq, 2);
  quillan::release_plain_list(l);
  list_hdr* empty = ll_create_list();
  EXPECT_EQ(tg_find_smallest_xy(empty), 1);
  EXPECT_EQ(tg_find_smallest_xy(nullptr), 1);
  ll_purge_list(empty);
}

TEST(Direction, FromTheLowestPoint) {
  // The result is 1 for counter-clockwise, 0 for clockwise and -1 when two points give no
  // direction.
  const struct {
    std::vector<P> pts;
    int32_t dir;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}}, 1},
      {{{0, 0, 0}, {0, 1, 1}, {1, 1, 2}, {1, 0, 3}}, 0},
      {{{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {0, 0, 4}}, 1},  // the closing point says nothing
      {{{0, 0, 0}, {1, 0, 1}}, -1},
  };
  for (const auto& c : cases) {
    list_hdr* l = poly2d(c.pts);
    EXPECT_EQ(tg_get_poly2d_dir(l), c.dir);
    quillan::release_plain_list(l);
  }
}

// ---- Ear clipping ---------------------------------------------------------

using Poly = std::vector<pnt_2d>;

// Cross product of the sides from a: positive when a, b, c turn counter-clockwise, zero when they
// lie on one line. For (0, 0), (1, 0), (0, 1) it is 1, twice the area of 0.5.
double twice_area(const pnt_2d& a, const pnt_2d& b, const pnt_2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Shoelace sum, signed like twice_area. The remainder joins the last point to the first, so the
// polygon is given without a closing point; the unit square gives 2.
double twice_polygon_area(const Poly& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const pnt_2d &s = p[i], &e = p[(i + 1) % p.size()];
    a += s.x * e.y - e.x * s.y;
  }
  return a;
}

// A triangulation of a simple counter-clockwise polygon: n - 2 triangles,
// each counter-clockwise, covering the polygon's area, none holding a
// polygon point.
void expect_triangulates(const Poly& p, const std::string& what) {
  std::vector<quillan::poly::Triangle> tris;
  // The infinite bound rules out no diagonal for its length. A failed assertion leaves only this
  // helper, and the calling test carries on.
  ASSERT_EQ(quillan::poly::ear_clip(p, INFINITY, tris), quillan::poly::Clip::done) << what;
  ASSERT_EQ(tris.size(), p.size() - 2) << what;
  double area = 0;
  for (const auto& t : tris) {
    const double a = twice_area(p[t[0]], p[t[1]], p[t[2]]);
    // Zero is allowed, since collinear points on a side may lead to flat triangles.
    EXPECT_GE(a, 0) << what;
    area += a;
    for (size_t i = 0; i < p.size(); ++i) {
      // The triangle's own corners are skipped; the triangles hold indexes into p, not
      // coordinates.
      if (static_cast<int32_t>(i) == t[0] || static_cast<int32_t>(i) == t[1] || static_cast<int32_t>(i) == t[2]) continue;
      // Strictly inside all three sides: a point lying on an edge is accepted, as happens when
      // corners line up.
      const bool inside = twice_area(p[t[0]], p[t[1]], p[i]) > 0 && twice_area(p[t[1]], p[t[2]], p[i]) > 0 &&
                          twice_area(p[t[2]], p[t[0]], p[i]) > 0;
      EXPECT_FALSE(inside) << what << ": point " << i << " inside a triangle";
    }
  }
  // Together with the sign check, equal area shows that nothing is covered twice or left out. The
  // tolerance scales with the polygon, so it means as much for the square of side 1e-4 as for the
  // arrow 40000 wide.
  EXPECT_NEAR(area, twice_polygon_area(p), 1e-9 * std::fabs(twice_polygon_area(p))) << what;
}

TEST(EarClip, GridPolygonsWithCornersAtEqualHeights) {
  const struct {
    const char* name;
    Poly p;
  } cases[] = {
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"U", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"comb", {{0, 0}, {5, 0}, {5, 2}, {4, 2}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"staircase", {{0, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {0, 3}}},
      {"notch on the ray of a corner", {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {2, 1}, {1, 2}, {0, 2}}},
      {"collinear points on a side", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}}},
      {"tiny square", {{0, 0}, {1e-4, 0}, {1e-4, 1e-4}, {0, 1e-4}}},
      {"large arrow", {{0, 0}, {4e4, 1e4}, {0, 2e4}, {1e4, 1e4}}},
  };
  for (const auto& c : cases) expect_triangulates(c.p, c.name);
}

// Random simple polygons on a coarse grid: many corners share a height.
bool simple(const Poly& p) {
  // Compares all pairs of sides. The exact tests against zero work because the coordinates are
  // small whole numbers, for which the products carry no rounding error.
  const size_t n = p.size();
  const auto cross = [](pnt_2d a, pnt_2d b, pnt_2d c) { return twice_area(a, b, c); };
  // True when q lies on the side from a to b, ends included: on the same line and within the
  // bounding box.
  const auto on = [&](pnt_2d a, pnt_2d b, pnt_2d q) {
    return cross(a, b, q) == 0 && std::fmin(a.x, b.x) <= q.x && q.x <= std::fmax(a.x, b.x) &&
           std::fmin(a.y, b.y) <= q.y && q.y <= std::fmax(a.y, b.y);
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // A corner visited twice makes the polygon touch itself.
      if (p[i].x == p[j].x && p[i].y == p[j].y) return false;
      const pnt_2d a = p[i], b = p[(i + 1) % n], c = p[j], d = p[(j + 1) % n];
      // The first and the last side are neighbours as well, which the index difference alone would
      // not show.
      const bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
      if (adjacent) {
        // Neighbouring sides meet only at their shared corner.
        const pnt_2d far = j == i + 1 ? d : c;
        // The end of each side that is not shared. For consecutive sides these are d and a; for
        // the first and last side the shared corner is a, which leaves c and b.
        const pnt_2d other = j == i + 1 ? a : b;
        // Neighbours on one line are fine when they run on, but not when the second folds back
        // over the first.
        if (cross(a, b, far) == 0 && cross(c, d, other) == 0 &&
            (on(a, b, far) || on(c, d, other)))
          return false;
        continue;
      }
      // Two sides cross properly when the ends of each lie on opposite sides of the other.
      const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
      if (((d1 > 0) != (d2 > 0)) && d1 != 0 && d2 != 0 && ((d3 > 0) != (d4 > 0)) && d3 != 0 && d4 != 0)
        return false;
      // What remains is touching: an end of one side lying on the other, which the strict signs
      // above let through.
      if (on(a, b, c) || on(a, b, d) || on(c, d, a) || on(c, d, b)) return false;
    }
  return true;
}

TEST(EarClip, RandomSimpleGridPolygons) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> count(4, 12), radius(1, 6);
  std::uniform_real_distribution<double> turn(0, 2 * M_PI);
  int tried = 0;
  while (tried < 400) {
    std::vector<double> angles(static_cast<size_t>(count(random)));
    for (double& a : angles) a = turn(random);
    // Taking the corners in order of angle around the origin gives outlines that seldom cross
    // themselves; rounding to the grid can still spoil one, hence the check below.
    std::sort(angles.begin(), angles.end());
    Poly p;
    for (double a : angles) {
      const double r = radius(random);
      p.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    // Rejected shapes do not count, so the loop goes on until 400 usable polygons have been
    // clipped.
    if (p.size() < 4 || !simple(p) || twice_polygon_area(p) <= 0) continue;
    ++tried;
    expect_triangulates(p, "polygon " + std::to_string(tried));
    // Stops at the first bad polygon, because failures inside the helper do not end this loop.
    if (HasFailure()) break;
  }
}

TEST(Ccw, OrderRunsCounterClockwiseFromTheLowestPoint) {
  const Poly clockwise = {{1, 1}, {1, 2}, {2, 2}, {2, 0}};
  // The lowest point is (2, 0) at index 3. The input runs clockwise, so the order walks backwards
  // from there: 3, 2, 1, 0.
  EXPECT_EQ(quillan::poly::ccw_order(clockwise), (std::vector<int32_t>{3, 2, 1, 0}));
  const Poly ccw = {{2, 2}, {1, 2}, {1, 1}, {2, 0}};
  // Already counter-clockwise: the walk goes forwards from index 3 and wraps round to 0.
  EXPECT_EQ(quillan::poly::ccw_order(ccw), (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(quillan::poly::lowest_point(ccw), 3u);
  EXPECT_TRUE(quillan::poly::counter_clockwise(Poly{{0, 0}, {1, 0}, {0, 1}}));
}

// ---- The flat triangulation ---------------------------------------------

std::vector<triag_2d> triangles(const list_hdr* l) {
  // Copies the triangles, so they remain usable after the list is released, and checks the type
  // tag before trusting the cast.
  std::vector<triag_2d> out;
  quillan::for_each_item(l, [&](void* d, int32_t datatype) {
    EXPECT_EQ(datatype, TG_DT_TRIAG_2D);
    out.push_back(*static_cast<const triag_2d*>(d));
  });
  return out;
}

// Exact comparison, corner by corner: the same triangle started at another corner counts as
// different.
bool same(const triag_2d& a, const triag_2d& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.x3 == b.x3 && a.y3 == b.y3;
}

TEST(DecomposePolygon, UnitSquareTieGoesToTheFirstEar) {
  list_hdr* square = poly2d({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {0, 0, 4}});
  list_hdr* out = ll_create_list();
  EXPECT_EQ(tg_decomposepolyl(square, 999999999.0, out), 2);
  const std::vector<triag_2d> t = triangles(out);
  ASSERT_EQ(t.size(), 2u);
  // Both diagonals of the square are equally long, so the choice of ear is a tie. The ear at the
  // first corner (0, 0) goes first, written as its predecessor (0, 1), itself, then its successor
  // (1, 0); the other three corners form the second triangle.
  EXPECT_TRUE(same(t[0], {0, 1, 0, 0, 1, 0}));
  EXPECT_TRUE(same(t[1], {0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(square->count, 5) << "the closing point is the caller's still";
  EXPECT_EQ(contents(square).back(), (P{0, 0, 4}));
  quillan::release_plain_list(square);
  quillan::release_plain_list(out);
}

TEST(DecomposePolygon, ABoundBelowEveryDiagonalFindsNoEar) {
  list_hdr* square = poly2d({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {0, 0, 4}});
  list_hdr* out = ll_create_list();
  triag_2d* kept = tg_create_triag_2d();
  ll_add_list_item(out, LL_LAST, kept, TG_DT_TRIAG_2D);
  // The diagonal is about 1.41 long, less than 1.5, but its square is 2. That no ear is found
  // shows that the bound applies to the squared length.
  EXPECT_EQ(tg_decomposepolyl(square, 1.5, out), -66);
  EXPECT_EQ(out->count, 1) << "what the list held before stays";
  // The same record must still be there, not just one of equal content.
  EXPECT_EQ(out->first->data, kept);
  EXPECT_EQ(square->count, 5) << "nor is the closing point lost";
  quillan::release_plain_list(square);
  quillan::release_plain_list(out);
}

TEST(DecomposePolygon, ThreePoints) {
  const struct {
    std::vector<P> pts;
    int32_t count;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}, 1},
      {{{0, 0, 0}, {0, 1, 1}, {1, 0, 2}}, 1},   // clockwise: still one counter-clockwise triangle
      {{{0, 0, 0}, {0, 0, 1}, {1, 0, 2}}, 0},   // two corners coincide
      {{{0, 0, 0}, {1, 0, 1}}, 0},
  };
  for (const auto& c : cases) {
    list_hdr* l = poly2d(c.pts);
    list_hdr* out = ll_create_list();
    // Too few or coinciding points give 0 triangles, which is a count and not one of the negative
    // error codes.
    EXPECT_EQ(tg_decomposepolyl(l, 999999999.0, out), c.count);
    for (const triag_2d& t : triangles(out))
      EXPECT_GT((t.x2 - t.x1) * (t.y3 - t.y1) - (t.y2 - t.y1) * (t.x3 - t.x1), 0);
    quillan::release_plain_list(l);
    quillan::release_plain_list(out);
  }
}

TEST(DecomposePolygon, ReadsEveryPointKind) {
  const double xy[][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  // The same L shape of six corners is built from each record type and must give 6 - 2 = 4
  // triangles. The height of 7 in the 3D kinds plays no part.
  for (const int32_t kind : {TG_DT_PNT_2D, TG_DT_PNT_3D, TG_DT_POLY_2D, TG_DT_POLY_3D}) {
    list_hdr* l = ll_create_list();
    for (const auto& q : xy) {
      void* rec = nullptr;
      switch (kind) {
        case TG_DT_PNT_2D: rec = tg_create_pnt_2d(); tg_set_pnt_2d(q[0], q[1], static_cast<pnt_2d*>(rec)); break;
        case TG_DT_PNT_3D: rec = tg_create_pnt_3d(); tg_set_pnt_3d(q[0], q[1], 7, static_cast<pnt_3d*>(rec)); break;
        case TG_DT_POLY_2D: rec = tg_create_poly_2d(); tg_set_poly_2d(q[0], q[1], 0, static_cast<poly_2d*>(rec)); break;
        default: rec = tg_create_poly_3d(); tg_set_poly_3d(q[0], q[1], 7, 0, static_cast<poly_3d*>(rec)); break;
      }
      ll_add_list_item(l, LL_LAST, rec, kind);
    }
    list_hdr* out = ll_create_list();
    EXPECT_EQ(tg_decomposepolyl(l, 999999999.0, out), 4) << kind;
    quillan::release_plain_list(l);
    quillan::release_plain_list(out);
  }
  list_hdr* out = ll_create_list();
  // Either list being null gives -40; the second call passes the empty output list as the polygon.
  EXPECT_EQ(tg_decomposepolyl(nullptr, 1, out), -40);
  EXPECT_EQ(tg_decomposepolyl(out, 1, nullptr), -40);
  ll_purge_list(out);
}

TEST(DecomposePolygon, RunningOutOfMemoryLeavesTheOutputAsItWas) {
  list_hdr* l = poly2d({{0, 0, 0}, {2, 0, 1}, {2, 1, 2}, {1, 1, 3}, {1, 2, 4}, {0, 2, 5}});
  // The allocation that fails moves one step further each round. The polygon is reused throughout,
  // so a failed run must leave it intact. Its four triangles and the eight failing steps fit two
  // allocations per triangle, which puts steps 7 and 8 in the last one.
  for (int nth = 1; nth <= 8; ++nth) {
    list_hdr* out = ll_create_list();
    quillan::MemerrRecorder box;
    {
      // The fault is confined to this block, so the checks and the clean-up after it can allocate
      // again.
      quillan::AllocationFault fault(nth);
      EXPECT_EQ(tg_decomposepolyl(l, 999999999.0, out), -80) << nth;
    }
    // Triangles finished before the failure must be taken back out, or the caller would be left
    // with part of a polygon.
    EXPECT_EQ(out->count, 0);
    EXPECT_FALSE(box.texts().empty());
    if (nth >= 7) {
      EXPECT_EQ(box.texts().back(), "Memory Error: decomposepoly - 3") << "the last triangle";
    }
    quillan::release_plain_list(out);
  }
  quillan::release_plain_list(l);
}

}  // namespace

// Ellipses and splines as points (what the writer's polylines and the
// import's paths are made of), and the plain text of an MTEXT.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "quillan/dxf_curves.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

constexpr double kPi = std::numbers::pi;

void add_point(list_hdr& l, double x, double y, double z) {
  poly_3d* p = tg_create_poly_3d();
  tg_set_poly_3d(x, y, z, ll_get_list_count(&l), p);
  ll_add_list_item(&l, LL_LAST, p, TG_DT_POLY_3D);
}

void add_number(list_hdr& l, double v) {
  rnumber* r = tg_create_rnumber();
  r->value = v;
  ll_add_list_item(&l, LL_LAST, r, TG_DT_RNUMBER);
}

struct Spline {
  spline_ent* s = tg_create_spline_ent();
  ~Spline() { tg_purge_spline_ent(s); }
};

double turn(const pnt_3d& a, const pnt_3d& m, const pnt_3d& b) {
  const double ux = m.x - a.x, uy = m.y - a.y, vx = b.x - m.x, vy = b.y - m.y;
  return std::acos(std::clamp((ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy)), -1.0, 1.0));
}

}  // namespace

// A rational quadratic quarter circle: every point on the circle, from end
// to end, and no chord turns it by more than a viewer's arc chord does.
TEST(Curves, ASplineOfWeightsAndKnotsIsTheCurveTheyMake) {
  Spline q;
  q.s->degree = 2;
  for (double k : {0, 0, 0, 1, 1, 1}) add_number(q.s->knots, k);
  for (double w : {1.0, std::sqrt(0.5), 1.0}) add_number(q.s->weights, w);
  add_point(q.s->control, 1, 0, 0);
  add_point(q.s->control, 1, 1, 0);
  add_point(q.s->control, 0, 1, 0);
  bool closed = true;
  const std::vector<pnt_3d> p = dxf::spline_points(*q.s, dxf::kViewerChordsPerTurn, closed);
  EXPECT_FALSE(closed);
  ASSERT_GE(p.size(), 9u);  // a quarter turn in chords of at most 1/32 of a turn
  EXPECT_NEAR(p.front().x, 1, 1e-12);
  EXPECT_NEAR(p.back().y, 1, 1e-12);
  for (const pnt_3d& x : p) EXPECT_NEAR(std::hypot(x.x, x.y), 1, 1e-9);
  for (size_t i = 1; i + 1 < p.size(); ++i) EXPECT_LE(turn(p[i - 1], p[i], p[i + 1]), 2 * kPi / 32 + 1e-9) << i;

  // Knots that do not fit the control points (or a degree beyond 11): the
  // control points are all there is to draw.
  add_number(q.s->knots, 2);
  EXPECT_EQ(dxf::spline_points(*q.s, 32, closed).size(), 3u);
}

TEST(Curves, ASplineOfFitPointsRunsThroughThem) {
  Spline f;
  f.s->degree = 3;
  const std::vector<pnt_3d> fit = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  for (const pnt_3d& x : fit) add_point(f.s->fit, x.x, x.y, x.z);
  bool closed = false;
  const std::vector<pnt_3d> p = dxf::spline_points(*f.s, 32, closed);
  ASSERT_GT(p.size(), 8u);
  for (const pnt_3d& x : fit) {
    bool met = false;
    for (const pnt_3d& y : p) met = met || (std::fabs(x.x - y.x) < 1e-12 && std::fabs(x.y - y.y) < 1e-12);
    EXPECT_TRUE(met) << x.x << " " << x.y;
  }
  // Closed (flag 1): the first point is not repeated at the end.
  f.s->flags = 1;
  const std::vector<pnt_3d> ring = dxf::spline_points(*f.s, 32, closed);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(ring.back().x == ring.front().x && ring.back().y == ring.front().y);
}

TEST(Curves, AnEllipseIsCutLikeTheViewersArcs) {
  ellipse_ent e{};
  e.center = {1, 2, 0};
  e.major_end = {4, 0, 0};
  e.ratio = 0.5;
  e.end_param = 2 * kPi;
  const double up[3] = {0, 0, 1};
  bool closed = false;
  const std::vector<pnt_3d> whole = dxf::ellipse_points(e, up, dxf::kViewerChordsPerTurn, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(whole.size(), 32u);
  for (const pnt_3d& p : whole) EXPECT_NEAR(std::pow((p.x - 1) / 4, 2) + std::pow((p.y - 2) / 2, 2), 1, 1e-12);
  // Half of it, counter-clockwise from the major end: 16 chords, over the top.
  e.end_param = kPi;
  const std::vector<pnt_3d> half = dxf::ellipse_points(e, up, 32, closed);
  EXPECT_FALSE(closed);
  ASSERT_EQ(half.size(), 17u);
  EXPECT_NEAR(half[8].y, 4, 1e-12);
  // Seen from below (extrusion -z) the minor axis points the other way.
  const double down[3] = {0, 0, -1};
  EXPECT_NEAR(dxf::ellipse_points(e, down, 32, closed)[8].y, 0, 1e-12);
  e.ratio = 0;
  EXPECT_TRUE(dxf::ellipse_points(e, up, 32, closed).empty());
}

TEST(Curves, MtextLosesItsFormattingCodes) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain", {"plain"}},
      {"{\\fArial|b1|i0;Bold} text\\Pnext line", {"Bold text", "next line"}},
      {"1\\S1/2; inch and \\S+0.1^-0.1;", {"11/2 inch and +0.1/-0.1"}},
      {"a\\~b \\\\ \\{c\\}", {"a b \\ {c}"}},
      {"\\Lunder\\l \\Oover\\o \\C1;red\\H2x;big \\A1;mid", {"under over redbig mid"}},
      {"one^Jtwo\nthree", {"one", "two", "three"}},
      {"50%%d \\U+00B1", {"50%%d \\U+00B1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dxf::mtext_lines(c.text), c.lines) << c.text;
}

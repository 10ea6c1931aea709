// The six primitive builders and the body of revolution, judged as meshes;
// then the values the editor relies on, and the shared face and point
// operations.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quillan/primitives.h"
#include "quillan/vec3d.h"
#include "solid_profiles.h"
#include "solid_check.hpp"

namespace {

using solidcheck::V3;

using profiles::revolve;

// The builders are tried both at the origin and away from it, because a centre close to the origin
// is handled differently from one that has to be moved to.
const pnt_3d kOrigin{0, 0, 0};
const pnt_3d kAway{1, 2, 3};

// Both ends have x = 0 and so lie on the y axis, where the revolution must merge the copies of a
// point into one vertex.
const std::vector<std::pair<double, double>> kHalfCircle = {
    {0, -1}, {0.7071, -0.7071}, {1, 0}, {0.7071, 0.7071}, {0, 1}};
// The last point repeats the first to close the profile. With x from 2 to 3 it stays clear of the
// axis, so the result has a hole.
const std::vector<std::pair<double, double>> kSquareRing = {{2, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 0}};

// The nearest point of a torus's core: the polygon through the centres of
// its n tube circles, about the z axis.
std::function<V3(V3)> core_about_z(V3 c, double r, int n) {
  // The polygon is used instead of the true circle because a coarse tube runs straight between its
  // rings. With r = 3 and n = 3 the middle of a side is 1.5 from the centre, while the circle
  // there is at 3, outside a tube of radius 1.
  return [c, r, n](V3 p) {
    V3 best{0, 0, 0};
    double best_d = 1e300;
    for (int i = 0; i < n; ++i) {
      const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
      const V3 s{c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z};
      const V3 e{c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z};
      const V3 d = e - s;
      // Clamping t to 0..1 keeps the foot of the perpendicular on this side of the polygon; beyond
      // an end, the nearest point is the corner itself.
      const double t = std::fmin(1, std::fmax(0, solidcheck::dot(p - s, d) / solidcheck::dot(d, d)));
      const V3 q = s + solidcheck::scale(t, d);
      if (solidcheck::norm(p - q) < best_d) {
        best_d = solidcheck::norm(p - q);
        best = q;
      }
    }
    return best;
  };
}
std::function<V3(V3)> core_about_y(double r, double y) {
  // Scales p's offset from the axis to length r and sets the height to y: with r = 2.5 and y =
  // 0.5, (3,0,0) becomes (2.5,0.5,0). The point must lie off the axis, or d is 0.
  return [r, y](V3 p) {
    const double d = std::hypot(p.x, p.z);
    return V3{r * p.x / d, y, r * p.z / d};
  };
}
// The core circle of a ring swept about the y axis from 0 to `to` degrees,
// at the face's own angle kept a little inside the sweep.
std::function<V3(V3)> wedge_core_about_y(double r, double y, double to) {
  return [r, y, to](V3 p) {
    // The sweep turns from +x towards -z, hence the minus sign here and in the z of the result.
    const double turn = std::atan2(-p.z, p.x) / TG_DEG2RAD;
    // A cap lies in the plane of its own angle, and a reference point in that plane would have no
    // side. With a sweep of 120 the caps at 0 and 120 are judged from 5 and 115 degrees, clearly
    // within the body.
    const double a = std::fmin(std::fmax(turn, 5.0), to - 5.0) * TG_DEG2RAD;
    return V3{r * std::cos(a), y, -r * std::sin(a)};
  };
}
// The point of the y axis level with a face: "outside" for an open surface
// of revolution is away from its axis.
V3 on_y_axis(V3 p) { return {0, p.y, 0}; }

// One row of the table: how to build a solid and what its mesh must look like. The trailing
// defaults describe a closed body with volume whose centroid can serve as the inside point.
struct SolidCase {
  SolidCase(std::string n, std::function<solid*()> b, int32_t k, int32_t v, int32_t f, bool flat_ = false,
            int boundary_ = 0, std::function<V3(V3)> inside_ = {})
      : name(std::move(n)), build(std::move(b)), kind(k), vertices(v), faces(f), flat(flat_),
        boundary(boundary_), inside(std::move(inside_)) {}
  std::string name;
  // A function, not a finished solid, because the failure test builds the same case again for each
  // allocation it makes fail. The caller purges what it returns.
  std::function<solid*()> build;
  int32_t kind;
  int32_t vertices;
  int32_t faces;
  bool flat;                     // zero volume: no side to face
  int boundary;                  // edges of an open surface that one face uses
  std::function<V3(V3)> inside;  // default: the centroid
};

// The expected counts follow from the segments. A cone of n has n + 2 vertices (ring, apex, base
// centre) and 2n faces; a cylinder has 2n + 2 and 3n. A sphere of n by m has n(m - 1) + 2
// vertices, its two poles being single points, and nm faces; a torus has nm of both. So the 4 x 3
// sphere has 4 * 2 + 2 = 10 vertices and 12 faces.
std::vector<SolidCase> solid_cases() {
  // In a revolution, points on the axis count once and the others once per copy. A full turn by n
  // has n bands of faces, a partial one n - 1 plus two caps. The half circle over 90 degrees with
  // n = 4 has 2 + 3 * 4 = 14 vertices and 4 * 3 + 2 * 3 = 18 faces, three triangles to a cap. An
  // open profile gets no caps: the quarter tube keeps 3 + 3 edges along its ends and 3 + 3 along
  // its rims, 12 boundary edges.
  std::vector<SolidCase> c = {
      {"box", [] { return tg_block_pnts(&kAway, 4, 6, 2); }, TG_SOLID_BLOCK, 8, 6},
      {"box with one negative size", [] { return tg_block_pnts(&kAway, -4, 6, 2); }, TG_SOLID_BLOCK, 8, 6},
      {"box with two negative sizes", [] { return tg_block_pnts(&kAway, -4, -6, 2); }, TG_SOLID_BLOCK, 8, 6},
      {"box with all sizes negative", [] { return tg_block_pnts(&kOrigin, -4, -6, -2); }, TG_SOLID_BLOCK, 8, 6},
      {"flat box", [] { return tg_block_pnts(&kAway, 4, 0, 2); }, TG_SOLID_BLOCK, 8, 6, true},
      {"cone", [] { return tg_cone_pnts(&kAway, 2, 2, 1, 4); }, TG_SOLID_CONE, 6, 8},
      {"cone at the origin", [] { return tg_cone_pnts(&kOrigin, 2, 2, 1, 12); }, TG_SOLID_CONE, 14, 24},
      {"cone with 2 segments gets 3", [] { return tg_cone_pnts(&kAway, 2, 2, 1, 2); }, TG_SOLID_CONE, 5, 6},
      {"elliptic cone asked for 5 gets 8", [] { return tg_cone_pnts(&kAway, 4, 2, 1, 5); }, TG_SOLID_CONE, 10, 16},
      {"cone pointing down", [] { return tg_cone_pnts(&kAway, 2, 2, -3, 6); }, TG_SOLID_CONE, 8, 12},
      {"cone of radius 0", [] { return tg_cone_pnts(&kAway, 0, 0, 1, 6); }, TG_SOLID_CONE, 8, 12, true},
      {"cone on a flat ellipse", [] { return tg_cone_pnts(&kAway, 0, 2, 1, 8); }, TG_SOLID_CONE, 10, 16, true},
      {"elliptic cone of negative diameter", [] { return tg_cone_pnts(&kAway, -3, 2, 1, 8); }, TG_SOLID_CONE, 10, 16},
      {"cone with a huge count", [] { return tg_cone_pnts(&kAway, 2, 2, 1, 1 << 30); }, TG_SOLID_CONE,
       TG_MAX_SEGMENTS + 2, 2 * TG_MAX_SEGMENTS},
      {"cylinder", [] { int32_t n = 8; return tg_cylinder_pnts(&kAway, 2, 2, 3, &n); }, TG_SOLID_CYLINDER, 18, 24},
      {"elliptic cylinder", [] { int32_t n = 5; return tg_cylinder_pnts(&kAway, 4, 2, 3, &n); }, TG_SOLID_CYLINDER, 18, 24},
      {"cylinder upside down", [] { int32_t n = 6; return tg_cylinder_pnts(&kAway, 2, 2, -3, &n); }, TG_SOLID_CYLINDER, 14, 18},
      {"cylinder of height 0", [] { int32_t n = 6; return tg_cylinder_pnts(&kAway, 2, 2, 0, &n); }, TG_SOLID_CYLINDER, 14, 18, true},
      {"cylinder of radius 0", [] { int32_t n = 6; return tg_cylinder_pnts(&kAway, 0, 0, 2, &n); }, TG_SOLID_CYLINDER, 14, 18, true},
      {"cylinder with count 0", [] { int32_t n = 0; return tg_cylinder_pnts(&kAway, 2, 2, 3, &n); }, TG_SOLID_CYLINDER, 8, 9},
      {"sphere 4 x 3", [] { return tg_sphere_pnts(&kAway, 2, 4, 3); }, TG_SOLID_SPHERE, 10, 12},
      {"sphere 24 x 12", [] { return tg_sphere_pnts(&kOrigin, 5, 24, 12); }, TG_SOLID_SPHERE, 24 * 11 + 2, 24 * 12},
      {"sphere of two bands", [] { return tg_sphere_pnts(&kAway, 2, 5, 2); }, TG_SOLID_SPHERE, 7, 10},
      {"sphere with counts 0", [] { return tg_sphere_pnts(&kAway, 2, 0, 0); }, TG_SOLID_SPHERE, 5, 6},
      {"sphere with negative counts", [] { return tg_sphere_pnts(&kAway, 2, -7, -1); }, TG_SOLID_SPHERE, 5, 6},
      {"sphere of radius 0", [] { return tg_sphere_pnts(&kAway, 0, 6, 4); }, TG_SOLID_SPHERE, 20, 24, true},
      {"sphere of negative radius", [] { return tg_sphere_pnts(&kAway, -2, 6, 4); }, TG_SOLID_SPHERE, 20, 24},
      {"sphere with a huge count", [] { return tg_sphere_pnts(&kAway, 2, 100000, 2); }, TG_SOLID_SPHERE,
       TG_MAX_SEGMENTS + 2, 2 * TG_MAX_SEGMENTS},
      {"torus", [] { return tg_toruspnts(&kAway, 1, 3, 8, 6); }, TG_SOLID_TORUS, 48, 48, false, 0,
       core_about_z({1, 2, 3}, 3, 8)},
      {"torus of equal radii", [] { return tg_toruspnts(&kAway, 3, 3, 8, 6); }, TG_SOLID_TORUS, 48, 48, false, 0,
       core_about_z({1, 2, 3}, 3, 8)},
      {"torus of negative minor radius", [] { return tg_toruspnts(&kOrigin, 3, -1, 6, 5); }, TG_SOLID_TORUS, 30, 30,
       false, 0, core_about_z({0, 0, 0}, 3, 6)},
      {"torus with counts 0", [] { return tg_toruspnts(&kAway, 3, 1, 0, 0); }, TG_SOLID_TORUS, 9, 9, false, 0,
       core_about_z({1, 2, 3}, 3, 3)},
      {"torus of minor radius 0", [] { return tg_toruspnts(&kAway, 3, 0, 6, 5); }, TG_SOLID_TORUS, 30, 30, true},
      {"pyramid", [] { return tg_pyramidpnts(&kAway, 1, 2); }, TG_SOLID_PYRAMID, 5, 5},
      {"pyramid pointing down", [] { return tg_pyramidpnts(&kAway, 1, -2); }, TG_SOLID_PYRAMID, 5, 5},
      {"pyramid of base 0", [] { return tg_pyramidpnts(&kAway, 0, 2); }, TG_SOLID_PYRAMID, 5, 5, true},
      // Profiles ending on the axis: one vertex there, fans around it.
      {"revolved half circle", [] { return revolve(kHalfCircle, 8, 360); }, TG_SOLID_REVOLUTION, 2 + 3 * 8, 4 * 8},
      {"revolved half circle clicked downwards",
       [] { return revolve({kHalfCircle.rbegin(), kHalfCircle.rend()}, 8, 360); }, TG_SOLID_REVOLUTION, 26, 32},
      {"revolution about an arbitrary axis",
       [] { return revolve({{1, 0}, {2, 1}, {2, 4}, {1, 5}}, 6, 0, {1, 0, 0, 1, 5, 0}); }, TG_SOLID_REVOLUTION,
       2 + 2 * 6, 3 * 6},
      {"quarter turn of a half circle, capped", [] { return revolve(kHalfCircle, 4, 90); }, TG_SOLID_REVOLUTION,
       2 + 3 * 4, 4 * 3 + 2 * 3},
      {"quarter turn of a half circle clicked downwards, capped",
       [] { return revolve({kHalfCircle.rbegin(), kHalfCircle.rend()}, 4, 90); }, TG_SOLID_REVOLUTION, 14, 18},
      {"revolution by -360 is a full turn", [] { return revolve(kHalfCircle, 6, -360); }, TG_SOLID_REVOLUTION,
       2 + 3 * 6, 4 * 6},
      {"revolution with 2 steps gets 4", [] { return revolve(kHalfCircle, 2, 360); }, TG_SOLID_REVOLUTION,
       2 + 3 * 4, 4 * 4},
      // A closed profile: a ring, whole or as a capped part.
      {"revolved square ring", [] { return revolve(kSquareRing, 6, 360); }, TG_SOLID_REVOLUTION, 4 * 6, 4 * 6,
       false, 0, core_about_y(2.5, 0.5)},
      {"third of a square ring, capped", [] { return revolve(kSquareRing, 6, 120); }, TG_SOLID_REVOLUTION, 4 * 6,
       4 * 5 + 2 * 2, false, 0, wedge_core_about_y(2.5, 0.5, 120)},
      {"third of a square ring clockwise, capped",
       [] { return revolve({kSquareRing.rbegin(), kSquareRing.rend()}, 6, 120); }, TG_SOLID_REVOLUTION, 4 * 6,
       4 * 5 + 2 * 2, false, 0, wedge_core_about_y(2.5, 0.5, 120)},
      // Open surfaces face away from the axis, whichever way they were clicked.
      {"revolved tube", [] { return revolve({{1, 0}, {1, 1}, {1, 2}}, 4, 360); }, TG_SOLID_REVOLUTION, 12, 8,
       false, 2 * 4, on_y_axis},
      {"revolved tube clicked downwards", [] { return revolve({{1, 2}, {1, 1}, {1, 0}}, 4, 360); },
       TG_SOLID_REVOLUTION, 12, 8, false, 2 * 4, on_y_axis},
      {"quarter of a tube", [] { return revolve({{1, 0}, {1, 1}, {1, 2}, {1, 3}}, 4, 90); }, TG_SOLID_REVOLUTION,
       16, 9, false, 2 * 3 + 2 * 3, on_y_axis},
  };
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SolidCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const SolidCase& c, std::ostream* os) { *os << c.name; }

class Solids : public testing::TestWithParam<SolidCase> {};

// The checks go from counts to topology to geometry. The index check comes before the edge and
// side checks because those give meaningful results only when the corners name existing vertices.
TEST_P(Solids, AreSoundMeshesFacingOutwards) {
  const SolidCase& c = GetParam();
  solid* s = c.build();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->solid_type, c.kind);
  EXPECT_EQ(s->vertex_count, c.vertices);
  EXPECT_EQ(s->face_count, c.faces);
  EXPECT_NE(s->param, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  // The counters in the solid are stored separately from the lists, so they are compared with what
  // was really read from them.
  EXPECT_EQ(static_cast<int32_t>(m.v.size()), s->vertex_count);
  EXPECT_EQ(static_cast<int32_t>(m.f.size()), s->face_count);
  EXPECT_TRUE(solidcheck::indices_valid(m)) << "every corner names a vertex of the list";
  // The flat cases have zero radii or diameters, where a division would give NaN. The test stops
  // here because NaN would make the later comparisons meaningless.
  for (const V3& p : m.v) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

  // Neighbours with the same sense run a shared edge in opposite directions. An edge met twice in
  // one direction therefore means that one of the two faces is turned over; an edge met once is a
  // border, and a closed body has none.
  const solidcheck::EdgeCount edges = solidcheck::edge_count(m);
  EXPECT_EQ(edges.repeated, 0) << "faces that meet run their common edge both ways";
  EXPECT_EQ(edges.boundary, c.boundary) << "edges used by one face only";

  // Must hold for negative sizes and radii too, where a builder could easily store the two ends
  // the wrong way round.
  EXPECT_LE(s->xmin, s->xmax);
  EXPECT_LE(s->ymin, s->ymax);
  EXPECT_LE(s->zmin, s->zmax);
  for (const V3& p : m.v) {
    // The tolerance grows with the mesh, and the + 1 keeps it above zero for one that has no
    // extent.
    const double tol = 1e-9 * (solidcheck::extent(m) + 1);
    EXPECT_TRUE(p.x >= s->xmin - tol && p.x <= s->xmax + tol && p.y >= s->ymin - tol &&
                p.y <= s->ymax + tol && p.z >= s->zmin - tol && p.z <= s->zmax + tol);
  }

  if (!c.flat) {
    const V3 centre = solidcheck::centroid(m);
    // The centroid serves bodies like the box, cone and sphere. A torus or ring has its centroid
    // in the hole, where inner faces would seem to point inwards, so those rows supply a point on
    // the core instead.
    const auto inside = c.inside ? c.inside : [centre](V3) { return centre; };
    EXPECT_EQ(solidcheck::inward_faces(m, inside), 0);
    // The signed volume of a surface with a border depends on the choice of origin, so it is
    // judged for closed meshes alone.
    if (c.boundary == 0) {
      EXPECT_GT(solidcheck::signed_volume(m), 0);
    }
  }
  tg_purge_solid(s);
}

INSTANTIATE_TEST_SUITE_P(Builders, Solids, testing::ValuesIn(solid_cases()),
                         [](const testing::TestParamInfo<SolidCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // names must be unique: "sphere 4 x 3" becomes sphere_4_x_3. Two rows
                           // that differ only in punctuation would clash.
                           std::string n;
                           // The cast matters because isalnum is undefined for a negative char
                           // value.
                           for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// Every builder fails cleanly at every allocation it makes: none, a box,
// nothing left behind (LeakSanitizer watches the last).  The revolution's
// failures are tested with its inputs.
TEST(BuilderFailures, EveryAllocationFailsCleanly) {
  quillan::MemerrRecorder box;
  for (const SolidCase& c : solid_cases()) {
    // A case is rebuilt once per allocation, so the work grows with the square of its size. The 24
    // x 12 sphere with its 266 vertices is among those left out.
    if (c.vertices > 200 || c.kind == TG_SOLID_REVOLUTION) continue;
    // A first, successful build counts the allocations; the loop then fails them one at a time,
    // from the first to the last.
    const uint64_t total = quillan::count_allocations([&] { tg_purge_solid(c.build()); });
    // With a total of 0 the loop below would not run and the case would pass without testing
    // anything.
    ASSERT_GT(total, 0u);
    for (uint64_t nth = 1; nth <= total; ++nth) {
      box.clear();
      // Declared inside the loop so that each round arms a new fault and drops it at the end of
      // the round.
      quillan::AllocationFault fault(static_cast<int64_t>(nth));
      EXPECT_EQ(c.build(), nullptr) << c.name << ", allocation " << nth;
      EXPECT_FALSE(box.texts().empty()) << c.name << ", allocation " << nth;
    }
  }
}

// The creator that failed reports first, then the builder that called it. The sphere and the torus
// add no box of their own, and the pyramid says which part was missing. The rows also fix the
// order of allocation: solid, two lists, parameter record.
TEST(BuilderFailures, NameTheBuilderAndTheCreator) {
  const auto texts = [](std::initializer_list<const char*> names) {
    std::vector<std::string> t;
    for (const char* n : names) t.push_back(std::string("Memory Error: ") + n);
    return t;
  };
  const struct {
    std::function<solid*()> build;
    std::vector<std::vector<std::string>> boxes;  // per failing allocation 1, 2, 3, 4
  } cases[] = {
      {[] { return tg_block_pnts(&kAway, 1, 1, 1); },
       {texts({"tg_create_solid", "tg_block_pnts"}), texts({"ll_create_list", "tg_block_pnts"}),
        texts({"ll_create_list", "tg_block_pnts"}), texts({"tg_create_block", "tg_block_pnts"})}},
      {[] { return tg_cone_pnts(&kAway, 1, 1, 1, 3); },
       {texts({"tg_create_solid", "tg_cone_pnts"}), texts({"ll_create_list", "tg_cone_pnts"}),
        texts({"ll_create_list", "tg_cone_pnts"}), texts({"tg_create_cone", "tg_cone_pnts"})}},
      {[] { int32_t n = 3; return tg_cylinder_pnts(&kAway, 1, 1, 1, &n); },
       {texts({"tg_create_solid", "tg_cylinder_pnts"}), texts({"ll_create_list", "tg_cylinder_pnts"}),
        texts({"ll_create_list", "tg_cylinder_pnts"}), texts({"tg_create_cylinder", "tg_cylinder_pnts"})}},
      {[] { return tg_sphere_pnts(&kAway, 1, 3, 2); },
       {texts({"tg_create_solid"}), texts({"ll_create_list"}), texts({"ll_create_list"}),
        texts({"tg_create_sphere"})}},
      {[] { return tg_toruspnts(&kAway, 1, 3, 3, 3); },
       {texts({"tg_create_solid"}), texts({"ll_create_list"}), texts({"ll_create_list"}),
        texts({"tg_create_torus"})}},
      {[] { return tg_pyramidpnts(&kAway, 1, 1); },
       {texts({"tg_create_solid", "tg_pyramidpnts"}), texts({"ll_create_list", "tg_pyramidpnts - flist"}),
        texts({"ll_create_list", "tg_pyramidpnts - vlist"}), texts({"tg_create_pyramid", "tg_pyramidpnts - prec"})}},
  };
  quillan::MemerrRecorder box;
  for (const auto& c : cases)
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      box.clear();
      // The fault counts from 1 and the table from 0, hence i + 1.
      quillan::AllocationFault fault(static_cast<int64_t>(i + 1));
      EXPECT_EQ(c.build(), nullptr);
      EXPECT_EQ(box.texts(), c.boxes[i]);
    }
  // A point that cannot be made: the kernel's box alone, and none.
  box.clear();
  // The first four allocations are the solid, its two lists and the parameter record, as in the
  // rows above, so the fifth is made for the first vertex.
  quillan::AllocationFault fault(5);
  EXPECT_EQ(tg_block_pnts(&kAway, 1, 1, 1), nullptr);
  EXPECT_EQ(box.texts(), texts({"tg_create_poly_3D"}));
}

// Reads the whole mesh for one vertex, which is fine at these sizes. at() throws on a position
// past the end, so a short list fails the test.
V3 vertex(const solid* s, int i) { return solidcheck::read(s).v.at(static_cast<size_t>(i)); }

// Rounding in sines and cosines leaves tiny differences, so positions are compared to 1e-9, not
// exactly.
void expect_near(V3 a, V3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// With centre (1,2,3), sizes 4, 6, 2 give y 2 -/+ 2, z 3 -/+ 3 and x 1 -/+ 1. Three different
// sizes are used so that swapping any two arguments shows.
TEST(Box, TakesItsSizesInTheEditorsOrder) {
  const pnt_3d c{1, 2, 3};
  solid* s = tg_block_pnts(&c, 4, 6, 2);  // y size, z size, x size
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->xmin, 0);
  EXPECT_EQ(s->xmax, 2);
  EXPECT_EQ(s->ymin, 0);
  EXPECT_EQ(s->ymax, 4);
  EXPECT_EQ(s->zmin, 0);
  EXPECT_EQ(s->zmax, 6);
  // The first vertex is at x max, y min, z min and the last at the opposite corner, so these two
  // pin the extents on all three axes.
  expect_near(vertex(s, 0), {2, 0, 0});
  expect_near(vertex(s, 7), {0, 4, 6});
  const solidcheck::Mesh m = solidcheck::read(s);
  // The box numbers its faces from 1, unlike the cone and the sphere below, which start at 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.f[static_cast<size_t>(i)].face_num, i + 1);
  EXPECT_EQ(std::vector<int32_t>(m.f[1].index, m.f[1].index + 4), (std::vector<int32_t>{1, 4, 7, 2}));
  const auto* p = static_cast<const block_param*>(s->param);
  EXPECT_EQ(p->xsize, 2);
  EXPECT_EQ(p->ysize, 4);
  EXPECT_EQ(p->zsize, 6);
  tg_purge_solid(s);
}

TEST(Box, ANegativeSizeMirrorsButStillFacesOutwards) {
  const pnt_3d c{0, 0, 0};
  solid* s = tg_block_pnts(&c, 2, 2, -2);
  ASSERT_NE(s, nullptr);
  // Vertex 0 sits half the x size from the centre: -2 / 2 = -1, where a size of 2 would put it at
  // +1.
  expect_near(vertex(s, 0), {-1, -1, -1});  // x max and min trade places
  EXPECT_EQ(s->xmin, -1);
  EXPECT_EQ(s->xmax, 1);
  const solidcheck::Mesh m = solidcheck::read(s);
  // Mirroring one axis turns each face inside out, so the builder has to reverse the corners to
  // make up for it. Two negative sizes amount to a half turn and need no reversal.
  EXPECT_EQ(std::vector<int32_t>(m.f[0].index, m.f[0].index + 4), (std::vector<int32_t>{0, 3, 2, 1}))
      << "the corner order is reversed, the first corner kept";
  EXPECT_EQ(static_cast<const block_param*>(s->param)->xsize, -2) << "the record keeps what it was given";
  tg_purge_solid(s);
}

// Vertex 0 is the apex and 1 the base centre; the ring takes 2 to 5, starting at +x and going
// counter-clockwise seen from above.
TEST(Cone, PlacesItsBaseRingAndFansTheBase) {
  const pnt_3d c{1, 1, 0};
  solid* s = tg_cone_pnts(&c, 2, 2, 1, 4);
  ASSERT_NE(s, nullptr);
  expect_near(vertex(s, 0), {1, 1, 1});
  expect_near(vertex(s, 1), {1, 1, 0});
  expect_near(vertex(s, 2), {2, 1, 0});
  expect_near(vertex(s, 3), {1, 2, 0});
  const solidcheck::Mesh m = solidcheck::read(s);
  EXPECT_EQ(std::vector<int32_t>(m.f[0].index, m.f[0].index + 3), (std::vector<int32_t>{0, 2, 3}));
  // The last side joins ring vertex 5 back to 2; without this wrap the cone would have a gap.
  EXPECT_EQ(std::vector<int32_t>(m.f[3].index, m.f[3].index + 3), (std::vector<int32_t>{0, 5, 2}));
  const polyface_3d& base = m.f[4];
  EXPECT_EQ(base.face_num, 4);
  // The ring is taken backwards, 3 before 2, so that the base faces down, away from the apex.
  EXPECT_EQ(std::vector<int32_t>(base.index, base.index + 3), (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(std::vector<int32_t>(base.edge, base.edge + 3), (std::vector<int32_t>{1, 0, 1})) << "spokes hidden";
  const auto* p = static_cast<const cone_param*>(s->param);
  // The cone's record holds half the diameter passed in, while the cylinder's keeps the whole
  // diameter.
  EXPECT_EQ(p->xradius, 1);
  EXPECT_EQ(p->segments, 4);
  EXPECT_EQ(s->xmin, 0);
  EXPECT_EQ(s->zmax, 1);
  tg_purge_solid(s);
}

TEST(Cone, AtTheOriginKeepsItsScratchPointsExactly) {
  const pnt_3d c{0, 0, 5e-8};
  solid* s = tg_cone_pnts(&c, 2, 2, 1, 4);
  ASSERT_NE(s, nullptr);
  // The comparison is exact on purpose: moving to the centre would leave z at 5e-8, which a
  // tolerance would let through.
  EXPECT_EQ(vertex(s, 1).z, 0) << "a centre within 1e-7 of the origin is not moved to";
  tg_purge_solid(s);
}

// Equal diameters need at least 3 segments and otherwise keep the count asked for. Unequal ones
// round up to a multiple of 4, at least 4, so 5 becomes 8 and 1 becomes 4. Both stop at
// TG_MAX_SEGMENTS.
TEST(Cylinder, WritesTheCountItUsedBack) {
  const struct {
    double dx, dy;
    int32_t asked, used;
  } cases[] = {{2, 2, 2, 3}, {2, 2, 7, 7}, {4, 2, 5, 8}, {4, 2, 8, 8}, {4, 2, 1, 4}, {2, 2, 1 << 30, TG_MAX_SEGMENTS}};
  for (const auto& c : cases) {
    // The count goes in and comes back through the pointer, so a copy is passed to keep the table
    // row as it is.
    int32_t n = c.asked;
    solid* s = tg_cylinder_pnts(&kAway, c.dx, c.dy, 3, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(n, c.used);
    EXPECT_EQ(static_cast<const cylinder_param*>(s->param)->segments, c.used);
    // Two rings of n points and a centre for each end.
    EXPECT_EQ(s->vertex_count, 2 * c.used + 2);
    tg_purge_solid(s);
  }
}

// A width of 4 crossed in 8 / 2 = 4 steps gives a spacing of 1 in x. The first half of the points
// runs along the upper arc and the rest returns along the lower one; y then follows from the
// equation of the ellipse.
TEST(Cylinder, EllipticRingsAreSpacedEvenlyInX) {
  int32_t n = 8;
  solid* s = tg_cylinder_pnts(&kOrigin, 4, 2, 2, &n);
  ASSERT_NE(s, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  // Top ring 1..8: x runs 2, 1, 0, -1, -2, -1, 0, 1 on the ellipse x^2/4 + y^2 = 1.
  const double xs[] = {2, 1, 0, -1, -2, -1, 0, 1};
  for (int i = 0; i < 8; ++i) {
    const V3 p = m.v[static_cast<size_t>(1 + i)];
    EXPECT_NEAR(p.x, xs[i], 1e-12);
    EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y, 1, 1e-12);
    // Points 0 and 4 are the tips, where y is 0, and both count as upper; 5 to 7 lie below.
    EXPECT_EQ(p.y >= 0, i <= 4);
  }
  EXPECT_EQ(static_cast<const cylinder_param*>(s->param)->xdiameter, 4) << "the record keeps diameters";
  tg_purge_solid(s);
}

TEST(Sphere, HasTrianglesAtThePolesAndQuadrilateralsBetween) {
  solid* s = tg_sphere_pnts(&kAway, 2, 4, 3);
  ASSERT_NE(s, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  for (size_t i = 0; i < m.f.size(); ++i) {
    EXPECT_EQ(m.f[i].face_num, static_cast<int32_t>(i));
    // Three bands of four faces: 0 to 3 meet at the top pole, 4 to 7 are the middle band and 8 to
    // 11 meet at the bottom pole.
    EXPECT_EQ(m.f[i].nverts, i < 4 || i >= 8 ? 3 : 4);
  }
  expect_near(m.v.front(), {1, 2, 5});
  expect_near(m.v.back(), {1, 2, 1});
  // Ring 1 at latitude 30: height 1, radius sqrt(3).
  expect_near(m.v[1], {1 + std::sqrt(3.0), 2, 4});
  const auto* p = static_cast<const sphere_param*>(s->param);
  EXPECT_EQ(p->bands, 3);
  EXPECT_EQ(p->ring_points, 4);
  // The bounds come from centre and radius, 1 - 2 = -1, not from the vertices: the widest rings
  // have radius sqrt(3) and reach only about -0.73.
  EXPECT_EQ(s->xmin, -1);
  EXPECT_EQ(s->zmax, 5);
  tg_purge_solid(s);
}

TEST(Torus, TakesTheLargerRadiusAsMajor) {
  // The last row shows the tolerance: radii that differ by 1e-7 count as equal and keep the order
  // given, so the major radius stays 3 although the other is slightly larger.
  const struct {
    double r1, r2, major, minor;
  } cases[] = {{1, 3, 3, 1}, {3, 1, 3, 1}, {3, 3, 3, 3}, {3, 3 + 1e-7, 3, 3 + 1e-7}};
  for (const auto& c : cases) {
    solid* s = tg_toruspnts(&kOrigin, c.r1, c.r2, 4, 4);
    ASSERT_NE(s, nullptr);
    const auto* p = static_cast<const torus_param*>(s->param);
    EXPECT_EQ(p->major_radius, c.major);
    EXPECT_EQ(p->minor_radius, c.minor);
    expect_near(vertex(s, 0), {c.major + c.minor, 0, 0});
    expect_near(vertex(s, 1), {c.major, 0, c.minor});  // the tube circle stands in x-z
    expect_near(vertex(s, 4), {0, c.major + c.minor, 0});  // ring 1 a quarter turn on
    tg_purge_solid(s);
  }
}

// The first size is the distance from the centre to a base corner, and the corners lie on the
// axes. A value of 1 therefore gives a base 2 wide in x and in y, and height 2 puts the apex at z
// = 3 + 2.
TEST(Pyramid, StandsOnADiamond) {
  solid* s = tg_pyramidpnts(&kAway, 1, 2);
  ASSERT_NE(s, nullptr);
  expect_near(vertex(s, 0), {1, 2, 5});
  expect_near(vertex(s, 1), {2, 2, 3});
  expect_near(vertex(s, 2), {1, 3, 3});
  expect_near(vertex(s, 4), {1, 1, 3});
  EXPECT_EQ(s->xmax - s->xmin, 2);
  EXPECT_EQ(s->ymax - s->ymin, 2);
  const solidcheck::Mesh m = solidcheck::read(s);
  // Running the base from 1 to 4, 3, 2 goes clockwise seen from above, which makes it face down.
  EXPECT_EQ(std::vector<int32_t>(m.f[4].index, m.f[4].index + 4), (std::vector<int32_t>{1, 4, 3, 2}));
  EXPECT_EQ(static_cast<const pyramid_param*>(s->param)->points, 5);
  tg_purge_solid(s);
}

// Each normal is recomputed from the first three corners as stored. The box with a negative size
// is included because its corners are reversed, and a normal taken before the reversal would have
// the wrong sign.
TEST(Builders, StoreTheKitFaceNormalOfEveryFace) {
  for (solid* s : {tg_sphere_pnts(&kAway, 2, 6, 4), tg_cone_pnts(&kAway, 3, 2, 1, 8),
                   tg_block_pnts(&kAway, -1, 2, 3)}) {
    ASSERT_NE(s, nullptr);
    quillan::for_each_item(s->face_list, [&](void* data, int32_t) {
      const auto* f = static_cast<const polyface_3d*>(data);
      vector_3d expected{};
      tg_get_face_normal(f->index[0], f->index[1], f->index[2], s->vertex_list, &expected);
      EXPECT_NEAR(f->normal.x, expected.x, 1e-12);
      EXPECT_NEAR(f->normal.y, expected.y, 1e-12);
      EXPECT_NEAR(f->normal.z, expected.z, 1e-12);
      EXPECT_NEAR(f->normal.length, expected.length, 1e-12);
      EXPECT_NEAR(f->normal.direction, expected.direction, 1e-12);
    });
    tg_purge_solid(s);
  }
}

// The cylinder has unequal diameters, 2 and 1, so its count of 5 is rounded up to 8 before the
// missing centre is noticed.
TEST(Builders, RefuseAMissingCentre) {
  int32_t n = 5;
  EXPECT_EQ(tg_block_pnts(nullptr, 1, 1, 1), nullptr);
  EXPECT_EQ(tg_cone_pnts(nullptr, 1, 1, 1, 3), nullptr);
  EXPECT_EQ(tg_cylinder_pnts(nullptr, 2, 1, 1, &n), nullptr);
  EXPECT_EQ(n, 8) << "the count is still written back";
  EXPECT_EQ(tg_sphere_pnts(nullptr, 1, 3, 3), nullptr);
  EXPECT_EQ(tg_toruspnts(nullptr, 1, 3, 3, 3), nullptr);
  EXPECT_EQ(tg_pyramidpnts(nullptr, 1, 1), nullptr);
}

// ---- The shared operations ------------------------------------------------

struct Lists {
  list_hdr* v = ll_create_list();
  list_hdr* f = ll_create_list();
  // Face records need their own purge function, while the points can go with the plain release.
  ~Lists() {
    quillan::release_list(f, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });
    quillan::release_plain_list(v);
  }
  std::vector<std::vector<int32_t>> corners() const {
    std::vector<std::vector<int32_t>> out;
    quillan::for_each_item(f, [&](void* d, int32_t) {
      const auto* face = static_cast<const polyface_3d*>(d);
      // Takes just the nverts corners in use, so an unused fourth entry of a triangle cannot upset
      // the comparison.
      out.emplace_back(face->index, face->index + face->nverts);
    });
    return out;
  }
};

// Point 0 is the centre and 1 to 4 the arc; the last triangle returns to 1. Orientation 0 follows
// the arc, and a nonzero value, 7 as well as 1, swaps the two outer corners of each triangle.
TEST(ArcFaces, FanEitherWayAndCountOn) {
  const struct {
    int32_t orientation;
    std::vector<std::vector<int32_t>> corners;
  } cases[] = {
      {0, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}},
      {1, {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}}},
      {7, {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}}},
  };
  for (const auto& c : cases) {
    Lists l;
    // The outer points stand on the unit circle at 1, 2, 3 and 4 radians; the corner lists depend
    // on their numbers, not on these positions.
    for (int i = 0; i < 5; ++i) quillan::append_poly_3d(l.v, i, i == 0 ? 0 : std::cos(i), i == 0 ? 0 : std::sin(i), 0);
    int32_t number = 10;
    // The result is the next free number, 10 + 4 = 14, the same as is left in number, so a second
    // fan can continue from it.
    EXPECT_EQ(tg_arc_faces(&number, 4, 0, c.orientation, l.v, l.f), 14);
    EXPECT_EQ(number, 14);
    EXPECT_EQ(l.corners(), c.corners);
    const auto* first = static_cast<const polyface_3d*>(l.f->first->data);
    EXPECT_EQ(first->face_num, 10);
    EXPECT_EQ(std::vector<int32_t>(first->edge, first->edge + 3), (std::vector<int32_t>{1, 0, 1}));
  }
  Lists l;
  int32_t number = 3;
  EXPECT_EQ(tg_arc_faces(&number, 0, 0, 0, l.v, l.f), 3) << "no fan, no faces";
  // Success returns a face number, so failure needs a value that cannot be mistaken for one: -1,
  // here for the missing face list.
  EXPECT_EQ(tg_arc_faces(&number, 3, 0, 0, l.v, nullptr), -1);
  {
    quillan::MemerrRecorder box;
    quillan::AllocationFault fault(1);
    EXPECT_EQ(tg_arc_faces(&number, 3, 0, 0, l.v, l.f), -1) << "a failure is not a face number";
  }
}

TEST(AddFace, AppendsCountsAndRefuses) {
  solid* s = tg_create_solid();
  s->face_list = ll_create_list();
  s->vertex_list = ll_create_list();
  // The vertices must be in the solid before a face is added, because tg_add_face works out the
  // normal from them.
  quillan::append_poly_3d(s->vertex_list, 0, 0, 0, 0);
  quillan::append_poly_3d(s->vertex_list, 1, 1, 0, 0);
  quillan::append_poly_3d(s->vertex_list, 2, 0, 1, 0);
  const int32_t index[4] = {0, 1, 2, 0}, edge[4] = {0, 1, 0, 0};
  // The 1 means success; it is neither the face number 9 nor an index.
  EXPECT_EQ(tg_add_face(9, index, edge, 3, s), 1);
  EXPECT_EQ(s->face_count, 1);
  const auto* f = static_cast<const polyface_3d*>(s->face_list->first->data);
  EXPECT_EQ(f->face_num, 9);
  EXPECT_EQ(f->edge[1], 1);
  // With corners (0,0), (1,0), (0,1) this is (-1,0) x (-1,1), whose z is -1 * 1 - 0 * -1 = -1: a
  // counter-clockwise triangle gets a normal pointing down.
  EXPECT_EQ(f->normal.z, -1) << "(P0 - P1) x (P2 - P1)";
  // A face has room for four corners, so a count of 5 is refused.
  EXPECT_EQ(tg_add_face(9, index, edge, 5, s), 0);
  EXPECT_EQ(tg_add_face(9, index, edge, 3, nullptr), 0);
  EXPECT_EQ(s->face_count, 1);
  tg_purge_solid(s);
}

TEST(EllipticPoints, RoundTheCountUpAndNumberOn) {
  const rect_2d r{-2, -1, 2, 1};
  const struct {
    int32_t asked, used;
  } cases[] = {{0, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {1 << 30, TG_MAX_SEGMENTS}};
  for (const auto& c : cases) {
    list_hdr* l = ll_create_list();
    // seq holds the last number used, not the next free one: from 10 the first point gets 11, and
    // four points leave it at 14. tg_arc_faces counts the other way, from the next free number.
    int32_t n = c.asked, seq = 10;
    xx_ellipticpnts(&r, 3, &n, &seq, l);
    EXPECT_EQ(n, c.used);
    EXPECT_EQ(l->count, c.used);
    EXPECT_EQ(seq, 10 + c.used);
    const auto* first = static_cast<const poly_3d*>(l->first->data);
    EXPECT_EQ(first->seq, 11);
    EXPECT_EQ(first->x, 2);
    EXPECT_EQ(first->y, 0);
    EXPECT_EQ(first->z, 3);
    quillan::release_plain_list(l);
  }
}

// Covers zero width, zero height and both together. Solving the ellipse equation for y divides by
// a half-width, which is 0 in two of the three.
TEST(EllipticPoints, AFlatEllipseIsASegmentNotNaN) {
  for (const rect_2d r : {rect_2d{0, -1, 0, 1}, rect_2d{-1, 0, 1, 0}, rect_2d{0, 0, 0, 0}}) {
    list_hdr* l = ll_create_list();
    // Starting at -1 makes the first point number 0.
    int32_t n = 8, seq = -1;
    xx_ellipticpnts(&r, 0, &n, &seq, l);
    ASSERT_EQ(l->count, 8);
    quillan::for_each_item(l, [&](void* d, int32_t) {
      const auto* p = static_cast<const poly_3d*>(d);
      EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y));
      EXPECT_TRUE(p->x >= r.xmin && p->x <= r.xmax && p->y >= r.ymin && p->y <= r.ymax);
    });
    quillan::release_plain_list(l);
  }
}

TEST(EllipticPoints, RunningOutOfMemoryTakesThisCallsPointsBack) {
  const rect_2d r{-2, -1, 2, 1};
  list_hdr* l = ll_create_list();
  // A point from an earlier step, there to show that the cleanup removes what this call added and
  // nothing older.
  quillan::append_poly_3d(l, 0, 9, 9, 9);
  int32_t n = 8, seq = 0;
  {
    quillan::MemerrRecorder box;
    quillan::AllocationFault fault(6);
    xx_ellipticpnts(&r, 0, &n, &seq, l);
  }
  EXPECT_EQ(l->count, 1);
  // The number is restored along with the list, so a later call would continue without a gap.
  EXPECT_EQ(seq, 0);
  quillan::release_plain_list(l);
  xx_ellipticpnts(nullptr, 0, &n, &seq, l);  // nothing happens
}

// The points are treated as row vectors, so the shift sits in elements 12 to 14 of the matrix:
// (1,2,3) moves by (10,20,30) to (11,22,33). The result is 0 on success and 1 when the source list
// is missing.
TEST(TransformedVertices, KeepNumbersAndMoveByTheLastRow) {
  list_hdr* src = ll_create_list();
  list_hdr* dst = ll_create_list();
  quillan::append_poly_3d(src, 7, 1, 2, 3);
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  EXPECT_EQ(xx_trf_vertices(m, src, dst), 0);
  const auto* p = static_cast<const poly_3d*>(dst->first->data);
  EXPECT_EQ(p->seq, 7);
  EXPECT_EQ(p->x, 11);
  EXPECT_EQ(p->y, 22);
  EXPECT_EQ(p->z, 33);
  EXPECT_EQ(xx_trf_vertices(m, nullptr, dst), 1);
  quillan::release_plain_list(src);
  quillan::release_plain_list(dst);
}

}  // namespace

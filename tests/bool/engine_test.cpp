// The boolean engine end to end: exact volumes, closed and outward results,
// touching and coplanar operands, chains, and random rigid motions.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "bool_support.hpp"

using namespace booltest;
using namespace quillan::boolean;

namespace {

// Here d is the first operand without the second, and d2 the second without the first.
struct Volumes {
  double u, i, d, d2;
};

Volumes volumes_of(const BooleanResults& r) {
  return {SolidVolume(r.Union), SolidVolume(r.Intersection), SolidVolume(r.Difference),
          SolidVolume(r.Difference2)};
}

// Empty results pass as well, so tests can call this even where they expect no intersection.
void expect_closed(const BooleanResults& r) {
  EXPECT_EQ(closed_fault(r.Union), "") << "union";
  EXPECT_EQ(closed_fault(r.Intersection), "") << "intersection";
  EXPECT_EQ(closed_fault(r.Difference), "") << "difference";
  EXPECT_EQ(closed_fault(r.Difference2), "") << "difference 2";
}

TEST(BooleanVolumes, OffsetCubesGiveExactVolumes) {
  struct Case {
    double size, offset, u, i, d;
  } cases[] = {{1, 0.5, 1.875, 0.125, 0.875}, {2, 1, 15, 1, 7}};
  // Worked through for the first case: unit cubes offset by 0.5 overlap in 0.5 * 0.5 * 0.5 =
  // 0.125, so the union is 2 - 0.125 = 1.875 and each difference 1 - 0.125 = 0.875. For size 2 and
  // offset 1 the overlap is 1, the union 15 and the difference 7.
  for (const Case& c : cases) {
    const BooleanSolid a = box(0, 0, 0, c.size, c.size, c.size);
    const BooleanSolid b = box(c.offset, c.offset, c.offset, c.size, c.size, c.size);
    const BooleanResults r = RunBooleanOperations(a, b);
    ASSERT_EQ(r.Status, BooleanStatus::Done);
    const Volumes v = volumes_of(r);
    EXPECT_DOUBLE_EQ(v.u, c.u);
    EXPECT_DOUBLE_EQ(v.i, c.i);
    EXPECT_DOUBLE_EQ(v.d, c.d);
    EXPECT_DOUBLE_EQ(v.d2, c.d);
    expect_closed(r);
  }
}

}  // namespace

namespace {

// With the default side of 2 the box reaches 1 to each side of its centre, which puts the contact
// planes of the tests below at whole numbers.
BooleanSolid unit_box(double x, double y, double z, double s = 2) { return box(x, y, z, s, s, s); }

// Counts connected pieces with a union-find over the faces. Pieces that merely touch count
// separately as long as they have their own vertices, because edges are compared by vertex number
// and not by position.
double shell_count(const BooleanSolid& b) {
  // Faces joined through shared edges.
  std::vector<int> parent(b.Faces.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Points each visited face straight at its root, which keeps later searches short. It is a
  // std::function so that the lambda can call itself by name.
  std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
  std::map<std::pair<int, int>, int> owner;
  for (size_t i = 0; i < b.Faces.size(); ++i) {
    const auto& f = b.Faces[i];
    const int c = f.Slot[3] == f.Slot[2] ? 3 : 4;
    for (int k = 0; k < c; ++k) owner[{f.Slot[k], f.Slot[(k + 1) % c]}] = static_cast<int>(i);
  }
  for (size_t i = 0; i < b.Faces.size(); ++i) {
    const auto& f = b.Faces[i];
    const int c = f.Slot[3] == f.Slot[2] ? 3 : 4;
    for (int k = 0; k < c; ++k) {
      // The neighbour across an edge runs it the other way round, so the lookup uses the reversed
      // pair; an open edge finds nothing and joins nothing.
      const auto it = owner.find({f.Slot[(k + 1) % c], f.Slot[k]});
      if (it != owner.end()) parent[find(static_cast<int>(i))] = find(it->second);
    }
  }
  int shells = 0;
  // Each set has exactly one face that is its own parent, so counting those counts the shells; an
  // empty solid gives 0.
  for (size_t i = 0; i < parent.size(); ++i) shells += find(static_cast<int>(i)) == static_cast<int>(i);
  return shells;
}

struct Edge {
  BooleanVertex a, b;
  bool hidden;
};

// Every edge of a result once, with whether it is hidden.
std::vector<Edge> edges_of(const BooleanSolid& s) {
  std::vector<Edge> out;
  for (const auto& f : s.Faces) {
    const int c = f.Slot[3] == f.Slot[2] ? 3 : 4;
    // In a closed result every edge is run once in each direction, so keeping only the run from
    // the lower to the higher vertex number lists it once.
    for (int k = 0; k < c; ++k)
      if (f.Slot[k] < f.Slot[(k + 1) % c])
        out.push_back({s.Vertices[static_cast<size_t>(f.Slot[k])], s.Vertices[static_cast<size_t>(f.Slot[(k + 1) % c])],
                       f.EdgeFlags[k] != 0});
  }
  return out;
}

TEST(BooleanTouching, CubesSharingAFaceMergeWithoutAWall) {
  // The first box covers x from -1 to 1 and the second from 1 to 3, so they share the whole square
  // at x = 1 and no volume.
  const BooleanResults r = RunBooleanOperations(unit_box(0, 0, 0), unit_box(2, 0, 0));
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  expect_closed(r);
  EXPECT_DOUBLE_EQ(SolidVolume(r.Union), 16);
  EXPECT_TRUE(r.Intersection.empty());
  EXPECT_DOUBLE_EQ(SolidVolume(r.Difference), 8);
  EXPECT_DOUBLE_EQ(SolidVolume(r.Difference2), 8);
  EXPECT_EQ(shell_count(r.Union), 1);
  for (const auto& f : r.Union.Faces) {
    // A face belongs to the wall only if all its corners lie at x = 1, so one corner elsewhere
    // clears the flag.
    bool wall = true;
    for (int k = 0; k < 3; ++k) wall = wall && r.Union.Vertices[static_cast<size_t>(f.Slot[k])].x == 1;
    EXPECT_FALSE(wall) << "a face of the shared wall in the union";
  }
  // Only the outline of the 4 x 2 x 2 box shows: its corners are at x = -1
  // or 3, so an edge at x = 1 (the seam) is hidden.
  int visible = 0;
  for (const Edge& e : edges_of(r.Union)) {
    if (e.a.x == 1 && e.b.x == 1) {
      EXPECT_TRUE(e.hidden) << "a seam of the shared wall shows";
    }
    visible += !e.hidden;
  }
  EXPECT_EQ(visible, 12 + 4);  // the box's 12 edges, the long ones in two pieces each
}

TEST(BooleanTouching, SolidsTouchingAlongAnEdgeOrAtAPoint) {
  struct Case {
    double x, y, z;
  } cases[] = {{2, 2, 0}, {2, 2, 2}};  // along the edge x = y = 1, at the corner (1, 1, 1)
  for (const Case& c : cases) {
    const BooleanResults r = RunBooleanOperations(unit_box(0, 0, 0), unit_box(c.x, c.y, c.z));
    ASSERT_EQ(r.Status, BooleanStatus::Done);
    // If the two solids shared the vertices of a contact edge, four faces would meet there and
    // closed_fault would report an edge run twice the same way. The contact therefore has to keep
    // separate vertices, which is also why two shells are expected below.
    expect_closed(r);
    EXPECT_DOUBLE_EQ(SolidVolume(r.Union), 16);
    EXPECT_EQ(shell_count(r.Union), 2);
    EXPECT_TRUE(r.Intersection.empty());
    EXPECT_DOUBLE_EQ(SolidVolume(r.Difference), 8);
    EXPECT_DOUBLE_EQ(SolidVolume(r.Difference2), 8);
  }
}

TEST(BooleanCoplanar, OverlappingFacesInOnePlane) {
  // Tops and bottoms in one plane; the second box also turned about z, which
  // keeps its z exactly.
  for (double deg : {0.0, 30.0, 45.0, 71.0}) {
    Motion m;
    // A quaternion holds half the angle, so degrees are multiplied by pi / 360: for 30 degrees
    // this is the cosine of 15 degrees, about 0.966.
    m.q[0] = std::cos(deg * M_PI / 360);
    m.q[3] = std::sin(deg * M_PI / 360);
    m.t[0] = 0.7;
    m.t[1] = 0.4;
    const BooleanSolid a = box(0, 0, 0, 2, 2, 1);
    BooleanSolid b = moved(box(0, 0, 0, 2, 2, 1), m);
    for (auto& v : b.Vertices) v.z = v.z > 0 ? 0.5 : -0.5;  // exactly the planes of a
    const BooleanResults r = RunBooleanOperations(a, b);
    ASSERT_EQ(r.Status, BooleanStatus::Done) << deg;
    expect_closed(r);
    const double vi = SolidVolume(r.Intersection);
    EXPECT_GT(vi, 0.5);
    // Each box has volume 2 * 2 * 1 = 4, and the overlap is counted once in the union and once in
    // the intersection, so the sum is 8 at any angle.
    EXPECT_NEAR(SolidVolume(r.Union) + vi, 8, 1e-12);
    EXPECT_NEAR(SolidVolume(r.Difference), 4 - vi, 1e-12);
    // The outline checks below describe squares parallel to the axes, so the turned cases end with
    // the volumes.
    if (deg != 0) continue;
    // The overlap runs from -0.3 to 1 in x and from -0.6 to 1 in y, with height 1.
    EXPECT_NEAR(vi, 1.3 * 1.6, 1e-12);
    // The union's top is one plane: an edge shows exactly when it lies on
    // the outline of the two squares.
    auto in_a = [](double x, double y) { return std::fabs(x) < 1 && std::fabs(y) < 1; };
    auto in_b = [](double x, double y) { return std::fabs(x - 0.7) < 1 && std::fabs(y - 0.4) < 1; };
    auto one = [](double v) { return std::fabs(std::fabs(v) - 1) < 1e-12; };
    auto on_rim = [&](double x, double y) {
      const bool rim_a = (one(x) && std::fabs(y) <= 1) || (one(y) && std::fabs(x) <= 1);
      const bool rim_b = (one(x - 0.7) && std::fabs(y - 0.4) <= 1) || (one(y - 0.4) && std::fabs(x - 0.7) <= 1);
      // A rim point is on the outline unless it lies strictly inside the other square. The point
      // (1, 0) is on the rim of a but inside b, so an edge there is hidden; (-1, 0) is outside b,
      // so it shows.
      return (rim_a && !in_b(x, y)) || (rim_b && !in_a(x, y));
    };
    int top = 0;
    for (const Edge& e : edges_of(r.Union)) {
      if (e.a.z != 0.5 || e.b.z != 0.5) continue;
      ++top;
      // The midpoint decides for the whole edge. The ends would not do, since an inner edge can
      // have both its ends on the outline.
      const double mx = (e.a.x + e.b.x) / 2, my = (e.a.y + e.b.y) / 2;
      EXPECT_EQ(e.hidden, !on_rim(mx, my)) << mx << " " << my;
    }
    // The outline of the two squares has 8 sides, so a larger count shows that inner, hidden edges
    // were checked too.
    EXPECT_GT(top, 8);
  }
}

TEST(BooleanSame, OneSolidTwice) {
  // Every face coincides with its twin, so union and intersection must both give the solid back
  // and both differences must vanish.
  for (const BooleanSolid& s : {unit_box(0.25, 0, 0), sphere(1, 12, 6), torus(1, 0.4, 12, 8)}) {
    const BooleanResults r = RunBooleanOperations(s, s);
    ASSERT_EQ(r.Status, BooleanStatus::Done);
    expect_closed(r);
    EXPECT_NEAR(SolidVolume(r.Union), SolidVolume(s), 1e-12);
    EXPECT_NEAR(SolidVolume(r.Intersection), SolidVolume(s), 1e-12);
    EXPECT_TRUE(r.Difference.empty());
    EXPECT_TRUE(r.Difference2.empty());
  }
}

TEST(BooleanHoles, CylinderThroughABox) {
  const int n = 24;
  const double radius = 0.5;
  const BooleanSolid a = box(0, 0, 0, 2, 2, 1);
  // At height 3 the cylinder sticks out of the plate, which is 1 thick, at both ends, so it cuts a
  // full hole and leaves two stubs.
  const BooleanSolid b = cylinder(radius, 3, n);
  const BooleanResults r = RunBooleanOperations(a, b);
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  expect_closed(r);
  // The area is that of the 24-sided polygon, about 0.776, and not of the circle, about 0.785;
  // using the circle would break the tight tolerances below.
  const double disc = SolidVolume(b) / 3;  // the polygon's area
  EXPECT_NEAR(SolidVolume(r.Intersection), disc * 1, 1e-12);
  EXPECT_NEAR(SolidVolume(r.Difference), 4 - disc, 1e-12);
  // The wall of the hole joins top and bottom, so the drilled plate stays one shell.
  EXPECT_EQ(shell_count(r.Difference), 1);
  EXPECT_EQ(shell_count(r.Difference2), 2);  // the two ends of the cylinder
}

}  // namespace

namespace {

// Checks the identities that hold for any two solids: union plus intersection equals the sum of
// both, and each difference is its operand less the intersection. The tolerances scale with the
// volumes, so large and small operands are judged alike.
void expect_balanced(const BooleanSolid& a, const BooleanSolid& b, const BooleanResults& r, const char* what) {
  const double va = SolidVolume(a), vb = SolidVolume(b), vi = SolidVolume(r.Intersection);
  EXPECT_NEAR(SolidVolume(r.Union) + vi, va + vb, 1e-9 * (va + vb)) << what;
  EXPECT_NEAR(SolidVolume(r.Difference), va - vi, 1e-9 * va) << what;
  EXPECT_NEAR(SolidVolume(r.Difference2), vb - vi, 1e-9 * vb) << what;
}

Motion turn_z(double deg, double dx = 0, double dy = 0, double dz = 0) {
  Motion m;
  m.q[0] = std::cos(deg * M_PI / 360);
  m.q[3] = std::sin(deg * M_PI / 360);
  m.t[0] = dx;
  m.t[1] = dy;
  m.t[2] = dz;
  return m;
}

TEST(BooleanChains, EachResultIsTheNextOperand) {
  // Drill a plate, add posts, drill again: every result feeds the next step.
  std::mt19937_64 rng(7);
  BooleanSolid work = box(0, 0, 0, 4, 4, 1);
  for (int step = 0; step < 24; ++step) {
    Motion m = random_motion(rng, 1.5);
    // Keeps the centre of the tool in the middle plane of the plate, so each step really cuts or
    // adds something.
    m.t[2] = 0;
    const BooleanSolid tool = step % 3 == 2 ? moved(box(0, 0, 0, 0.6, 0.6, 2), m) : moved(cylinder(0.3, 3, 16), m);
    const BooleanResults r = RunBooleanOperations(work, tool);
    ASSERT_EQ(r.Status, BooleanStatus::Done) << step;
    expect_closed(r);
    expect_balanced(work, tool, r, "drill");
    // The condition must match the one that chose the tool. Over 24 steps it gives 16 drillings
    // and 8 added posts.
    work = step % 3 == 2 ? r.Union : r.Difference;
  }
  EXPECT_GT(work.FaceCount(), 500);
}

TEST(BooleanChains, FacesOneRoundingStepApartAndTurned) {
  // Copies of one block a step of rounding away, or turned by 90, 180,
  // 270 or 360 degrees with the program's rounded radians per degree: faces that nearly
  // but not quite coincide.
  const BooleanSolid a = box(0.1, 0.2, 0.3, 1, 1, 1);
  BooleanSolid work = a;
  for (int step = 1; step <= 12; ++step) {
    BooleanSolid b = a;
    // Even steps move every z to the neighbouring double, down at step 2 and up at step 4. Odd
    // steps turn the block: (1 + 1) * 90 = 180 degrees at step 1, (3 + 1) * 90 = 360 at step 3,
    // and so on in turn.
    if (step % 2 == 0) {
      for (auto& v : b.Vertices) v.z = std::nextafter(v.z, step % 4 == 0 ? 10.0 : -10.0);
    } else {
      const double r = (step % 4 + 1) * 90 * TG_DEG2RAD, c = std::cos(r), s = std::sin(r);
      for (auto& v : b.Vertices) {
        // The turn is about the block's own centre line, so the copy lands on the block again
        // except for rounding.
        const double x = v.x - 0.1, y = v.y - 0.2;
        v.x = 0.1 + c * x - s * y;
        v.y = 0.2 + s * x + c * y;
      }
    }
    const BooleanResults r = RunBooleanOperations(work, b);
    ASSERT_EQ(r.Status, BooleanStatus::Done) << step;
    expect_closed(r);
    expect_balanced(work, b, r, "near copy");
    EXPECT_NEAR(SolidVolume(r.Union), 1, 1e-9);
    EXPECT_NEAR(SolidVolume(r.Intersection), 1, 1e-9);
    // Mixing unions and intersections carries the tiny steps between the faces on into the next
    // operand.
    work = step % 3 == 0 ? r.Intersection : r.Union;
  }
}

TEST(BooleanLarge, TwoSpheresOf200By200Faces) {
  const BooleanSolid a = sphere(1, 200, 200);
  // The centres are about 0.62 apart, less than the sum of the radii, so the surfaces do cross.
  const BooleanSolid b = moved(sphere(1, 200, 200), turn_z(17, 0.5, 0.3, 0.2));
  ASSERT_EQ(a.FaceCount(), 40000);
  const BooleanResults r = RunBooleanOperations(a, b);
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  expect_closed(r);
  expect_balanced(a, b, r, "spheres");
}

}  // namespace

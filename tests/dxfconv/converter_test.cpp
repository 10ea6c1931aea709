// The conversion of entities into scene objects, judged by what the
// viewers' outline drawing makes of them: each object is drawn with the
// viewport module's own handlers through an identity view, so the segments
// are in scene coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "converter.h"
#include "drawings.h"
#include "dxf_text.h"
#include "geometry.h"
#include "outlines.h"

namespace quillan::dxfconv {
namespace {

using namespace testing;

// Copies each record and instance in the order the converter hands them over. The tests below pick
// objects by index, so they rest on that order being the order of the entities.
struct Collected : ObjectSink {
  std::vector<std::pair<ObjectRecord, SceneInstance>> objects;
  void add(const ObjectRecord& r, const SceneInstance& in) override { objects.emplace_back(r, in); }
};

// Runs a converter over the whole store and gives back only the objects; its box and warning go
// with it, so tests that need those build a Converter themselves. An ImportError passes through to
// the caller. The std::move is needed because a member of a local is otherwise copied on return.
std::vector<std::pair<ObjectRecord, SceneInstance>> convert(Store& s, Limits limits = {}) {
  Collected c;
  Converter(*s.area, c, limits).run();
  return std::move(c.objects);
}

struct Line {
  Point3 a, b;
};
// Takes each segment as it comes and answers true every time, so the counts in the tests are
// counts of all the segments handed over, repeated ones included.
struct Recorder : viewport::SegmentSink {
  std::vector<Line> lines;
  bool segment(const Point3& a, const Point3& b) override {
    lines.push_back({a, b});
    return true;
  }
};
std::vector<Line> drawn(const SceneInstance& in) {
  Recorder r;
  viewport::draw_object(in, AffineMatrix{}, r);
  return r.lines;
}

// Drawing coordinates of a scene point.
Point3 drawing(const Point3& p) { return {p.x, p.z, p.y}; }

// The tolerance holds for each coordinate by itself, so the accepted region is a cube around b,
// not a ball.
bool near(const Point3& a, const Point3& b, double tol = 1e-9) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// The drawn lines equal the expected ones (drawing coordinates), in any
// order and either direction.
void expect_lines(const std::vector<Line>& got, std::vector<Line> want) {
  // An ASSERT in a helper leaves only the helper: the calling test goes on after a mismatch. Equal
  // sizes plus the erase below make the match one to one, so after the loop no expected line can
  // be left over.
  ASSERT_EQ(got.size(), want.size());
  for (const Line& g : got) {
    const Point3 a = drawing(g.a), b = drawing(g.b);
    // Either end may come first, since a handler is free to draw a line backwards.
    auto it = std::find_if(want.begin(), want.end(), [&](const Line& w) {
      return (near(a, w.a) && near(b, w.b)) || (near(a, w.b) && near(b, w.a));
    });
    ASSERT_NE(it, want.end()) << "unexpected line (" << a.x << ", " << a.y << ", " << a.z << ") - (" << b.x << ", "
                              << b.y << ", " << b.z << ")";
    // A matched line is used up. If the same line is drawn twice where one is wanted, the second
    // finds no partner and the test fails.
    want.erase(it);
  }
}

// ---- One entity, one object ----------------------------------------------------------

TEST(Converter, EachKindOfEntityBecomesItsInstance) {
  using Make = std::function<void(Store&)>;
  // Three rows of four points, row by row. Open, they make 3 x 3 segments along the rows and 4 x 2
  // across them, 17. Closed both ways it is 3 x 4 + 4 x 3 = 24. Closed in one direction only, the
  // expected counts are those of a grid with its first row or column repeated at the end: 4 x 4
  // points give 12 + 12 = 24, and 3 x 5 points give 12 + 10 = 22.
  const std::vector<pnt_3d> grid = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 1},
                                    {3, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}};
  // The counts follow from a few rules. A quarter turn is 8 chords, so 270 degrees give 24 and a
  // bulge of 1, a half circle, gives 16. Thickness draws the outline twice and adds uprights: the
  // wide polyline has 2 x 7 lines and 6 uprights, 20. The thick 3-D polyline has 3 sides of 4
  // lines, 12, with the uprights between neighbours drawn by both. The sphere of 8 by 6 has 5
  // rings of 8 edges and 8 meridians of 6.
  struct Case {
    const char* name;
    Make make;
    std::uint16_t type;
    std::size_t segments;
  } cases[] = {
      {"line", [](Store& s) { s.add(make_line(0, 0, 0, 2, 1, 0)); }, instance_type::Path, 1},
      {"line with thickness", [](Store& s) { s.add(with(make_line(0, 0, 0, 2, 1, 0), 2)); }, instance_type::Path, 4},
      {"line along its extrusion", [](Store& s) { s.add(with(make_line(0, 0, 0, 0, 0, 1), 1)); }, instance_type::Path, 1},
      {"circle: four bands of eight chords", [](Store& s) { s.add(make_circle(1, 2, 0, 3)); }, instance_type::Path, 32},
      {"circle with thickness", [](Store& s) { s.add(with(make_circle(1, 2, 0, 3), 1)); }, instance_type::Path, 100},
      {"quarter arc", [](Store& s) { s.add(make_arc(0, 0, 0, 1, 0, 90)); }, instance_type::Path, 8},
      {"arc across 0 degrees", [](Store& s) { s.add(make_arc(0, 0, 0, 1, 300, 30)); }, instance_type::Path, 8},
      {"arc of 270 degrees", [](Store& s) { s.add(make_arc(0, 0, 0, 1, 0, 270)); }, instance_type::Path, 24},
      {"polyline", [](Store& s) { s.add(make_polyline2d({{0, 0}, {1, 0}, {1, 1}})); }, instance_type::Path, 2},
      {"closed polyline", [](Store& s) { s.add(make_polyline2d({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true)); },
       instance_type::Path, 4},
      {"polyline with a bulge", [](Store& s) { s.add(make_polyline2d({{0, 0, 0, 0, 1}, {2, 0}})); },
       instance_type::Path, 16},
      {"polyline with a repeated vertex", [](Store& s) { s.add(make_polyline2d({{0, 0}, {1, 0}, {1, 0}, {1, 1}})); },
       instance_type::Path, 2},
      {"wide polyline: one mitre", [](Store& s) { s.add(make_polyline2d({{0, 0, 0.2, 0.2}, {4, 0, 0.2, 0.2}, {4, 3}})); },
       instance_type::Path, 7},
      {"wide closed polyline: corners drawn once",
       [](Store& s) { s.add(make_polyline2d({{0, 0, 1, 1}, {4, 0, 1, 1}, {4, 4, 1, 1}, {0, 4, 1, 1}}, true)); },
       instance_type::Path, 12},
      {"wide polyline with thickness",
       [](Store& s) { s.add(with(make_polyline2d({{0, 0, 0.2, 0.2}, {4, 0, 0.2, 0.2}, {4, 3}}), 2)); },
       instance_type::Path, 20},
      {"planar 3-D polyline with thickness",
       [](Store& s) { s.add(with(make_polyline3d({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}), 2)); },
       instance_type::Path, 12},
      {"3-D polyline", [](Store& s) { s.add(make_polyline3d({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}})); },
       instance_type::PointMesh, 3},
      {"closed 3-D polyline",
       [](Store& s) { s.add(make_polyline3d({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}}, true)); },
       instance_type::PointMesh, 4},
      {"polygon mesh", [&](Store& s) { s.add(make_mesh(3, 4, grid)); }, instance_type::PointMesh, 17},
      {"polygon mesh closed both ways", [&](Store& s) { s.add(make_mesh(3, 4, grid, 1 | 32)); },
       instance_type::PointMesh, 24},
      {"polygon mesh closed in M", [&](Store& s) { s.add(make_mesh(3, 4, grid, 1)); }, instance_type::PointMesh, 24},
      {"polygon mesh closed in N", [&](Store& s) { s.add(make_mesh(3, 4, grid, 32)); }, instance_type::PointMesh, 22},
      {"3DFACE triangle", [](Store& s) { s.add(make_3dface({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}})); },
       instance_type::Triangle, 3},
      {"3DFACE triangle whose last corner is written as -0.0",
       [](Store& s) { s.add(make_3dface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, -0.0}})); }, instance_type::Triangle, 3},
      {"3DFACE quad", [](Store& s) { s.add(make_3dface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})); },
       instance_type::PointMesh, 4},
      {"3DFACE quad, second edge hidden",
       [](Store& s) { s.add(make_3dface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2)); }, instance_type::FaceMesh,
       3},
      {"3DFACE triangle, closing edge hidden",
       [](Store& s) { s.add(make_3dface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 8)); }, instance_type::FaceMesh, 2},
      {"SOLID triangle", [](Store& s) { s.add(make_solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})); },
       instance_type::Triangle, 3},
      {"SOLID quad", [](Store& s) { s.add(make_solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})); },
       instance_type::PointMesh, 4},
      {"SOLID with thickness: a box",
       [](Store& s) { s.add(with(make_solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), 1)); },
       instance_type::FaceMesh, 12},
      {"TRACE with thickness: a wedge",
       [](Store& s) {
         // A TRACE has the same geometry record as a SOLID, so changing the type is enough. Its
         // wedge has 3 edges below, 3 above and 3 uprights, 9 in all.
         entity* t = with(make_solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 1);
         t->entity_type = TG_TRACE;
         s.add(t);
       },
       instance_type::FaceMesh, 9},
      {"polyface: the hidden diagonal of a square",
       [](Store& s) {
         // The first four vertices are positions, the last two are faces that name positions
         // counted from 1. A negative index hides the edge that starts at that corner: 3 to 1 in
         // the first face and 1 to 3 in the second are the same diagonal, so both faces have to
         // hide it for the square to show 4 edges.
         s.add(make_polyline(TG_PLINE_POLYFACE,
                             {make_vertex(0, 0, 0, 192), make_vertex(1, 0, 0, 192), make_vertex(1, 1, 0, 192),
                              make_vertex(0, 1, 0, 192), make_vertex(0, 0, 0, 128, 1, 2, -3),
                              make_vertex(0, 0, 0, 128, 3, 4, -1)}));
       },
       instance_type::FaceMesh, 4},
      {"polyface sphere", [](Store& s) { s.add(make_sphere(s.area, {0, 0, 0}, 1, 8, 6)); }, instance_type::FaceMesh,
       8 * 5 + 8 * 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that the single object found can only come from the entity
    // just added.
    Store s;
    c.make(s);
    const auto objects = convert(s);
    // Must be an ASSERT: the lines after it read objects[0].
    ASSERT_EQ(objects.size(), 1u);
    const SceneInstance& in = objects[0].second;
    EXPECT_EQ(in.TypeCode, c.type);
    EXPECT_EQ(check_instance(in), "");
    EXPECT_EQ(objects[0].first.MaterialIndex, 0);
    EXPECT_EQ(drawn(in).size(), c.segments);
    // Compared with exactly 0, so a flat or very small object passes as long as its matrix can be
    // inverted.
    EXPECT_NE(determinant(in.ObjectMatrix), 0) << "the ray tracer inverts every object matrix";
  }
}

// Entities with nothing to show make no object.
TEST(Converter, EntitiesWithoutAnOutlineMakeNoObject) {
  // Here the maker only returns its entity and the loop below adds it, which lets a case change
  // fields such as paper_space before the store sees it.
  struct Case {
    const char* name;
    std::function<entity*(Store&)> make;
  } cases[] = {
      {"point", [](Store&) { return make_point(1, 2, 3); }},
      {"line of length 0", [](Store&) { return make_line(1, 1, 1, 1, 1, 1); }},
      {"circle of radius 0", [](Store&) { return make_circle(1, 1, 1, 0); }},
      {"polyline of one vertex", [](Store&) { return make_polyline2d({{1, 1}}); }},
      {"polyline of one point twice", [](Store&) { return make_polyline2d({{1, 1}, {1, 1}}, true); }},
      {"polyface without faces", [](Store&) { return make_polyline(TG_PLINE_POLYFACE, {make_vertex(0, 0, 0, 192)}); }},
      {"line in paper space",
       [](Store&) {
         // The line itself has a length and would be drawn; the paper space mark alone keeps it
         // out. The invisible line below is built the same way, with its visibility as the one
         // difference.
         entity* e = make_line(0, 0, 0, 1, 1, 1);
         e->paper_space = 1;
         return e;
       }},
      {"invisible line",
       [](Store&) {
         entity* e = make_line(0, 0, 0, 1, 1, 1);
         e->visibility = 1;
         return e;
       }},
      {"insert of a missing block", [](Store&) { return make_insert("NOWHERE", 0, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.add(c.make(s));
    EXPECT_TRUE(convert(s).empty());
  }
}

// ---- Pictures ------------------------------------------------------------------------

TEST(Converter, WidePolylinesMeetInMitres) {
  Store s;
  // A width of 0.2 puts the edges 0.1 to each side. At the left turn in (4, 0) the left edges y =
  // 0.1 and x = 3.9 meet in (3.9, 0.1), the right edges y = -0.1 and x = 4.1 in (4.1, -0.1). The
  // last vertex gives no width, as a segment takes its widths from the vertex it starts at.
  s.add(make_polyline2d({{0, 0, 0.2, 0.2}, {4, 0, 0.2, 0.2}, {4, 3}}));
  const auto objects = convert(s);
  ASSERT_EQ(objects.size(), 1u);
  expect_lines(drawn(objects[0].second), {
                                             {{0, -0.1, 0}, {0, 0.1, 0}},        // start
                                             {{0, 0.1, 0}, {3.9, 0.1, 0}},       // left edge
                                             {{0, -0.1, 0}, {4.1, -0.1, 0}},     // right edge
                                             {{3.9, 0.1, 0}, {4.1, -0.1, 0}},    // the mitre, once
                                             {{3.9, 0.1, 0}, {3.9, 3, 0}},       // on up
                                             {{4.1, -0.1, 0}, {4.1, 3, 0}},
                                             {{3.9, 3, 0}, {4.1, 3, 0}},         // end
                                         });
}

// The line lies at z = 1 with thickness 3, so its copy must lie at z = 4 and not at 3: the
// thickness counts from the entity, not from the ground plane.
TEST(Converter, ThicknessExtrudesAlongTheNormal) {
  Store s;
  s.add(with(make_line(0, 0, 1, 2, 0, 1), 3));
  const auto objects = convert(s);
  ASSERT_EQ(objects.size(), 1u);
  expect_lines(drawn(objects[0].second), {
                                             {{0, 0, 1}, {2, 0, 1}},
                                             {{0, 0, 4}, {2, 0, 4}},
                                             {{0, 0, 1}, {0, 0, 4}},
                                             {{2, 0, 1}, {2, 0, 4}},
                                         });
}

// Arcs, circles and bulges: every chord point lies on its circle, where the
// object's plane puts it.
TEST(Converter, ArcsLieOnTheirCirclesInTheirPlanes) {
  // The coordinates of the 45 degree point on the unit circle. With a quarter cut into 8 chords,
  // that point is the end of the fourth, so the arc passes it exactly.
  const double r2 = std::sqrt(0.5);
  // A full circle has no point it fails to reach, so those cases give an avoided point far
  // outside, which cannot match. For the normal (1, 0, 0) the plane's own x axis is the drawing's
  // y and its y axis the drawing's z, which is why an arc from 0 to 180 degrees passes (0, 0, 1)
  // there.
  struct Case {
    const char* name;
    entity* (*make)();
    Point3 centre;     // drawing coordinates
    double radius;
    Point3 normal;     // of the circle's plane
    Point3 through;    // a point the arc passes
    Point3 avoided;    // a point of the circle it does not reach
  } cases[] = {
      {"circle", [] { return make_circle(1, 2, 3, 2); }, {1, 2, 3}, 2, {0, 0, 1}, {-1, 2, 3}, {99, 0, 0}},
      // The mirrored plane: x turns round, z is the negated elevation.
      {"circle seen from below", [] { return with(make_circle(1, 2, 3, 2), 0, {0, 0, -1}); }, {-1, 2, -3}, 2,
       {0, 0, 1}, {1, 2, -3}, {99, 0, 0}},
      {"arc counter-clockwise", [] { return make_arc(0, 0, 0, 1, 0, 90); }, {0, 0, 0}, 1, {0, 0, 1}, {r2, r2, 0},
       {0, -1, 0}},
      {"arc in a tilted plane", [] { return with(make_arc(0, 0, 0, 1, 0, 180), 0, {1, 0, 0}); }, {0, 0, 0}, 1,
       {1, 0, 0}, {0, 0, 1}, {0, 0, -1}},
      // Positive bulge: counter-clockwise, so below a chord running to +x.
      {"bulge", [] { return make_polyline2d({{0, 0, 0, 0, 1}, {2, 0}}); }, {1, 0, 0}, 1, {0, 0, 1}, {1, -1, 0},
       {1, 1, 0}},
      {"negative bulge", [] { return make_polyline2d({{0, 0, 0, 0, -1}, {2, 0}}); }, {1, 0, 0}, 1, {0, 0, 1},
       {1, 1, 0}, {1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.add(c.make());
    const auto objects = convert(s);
    ASSERT_EQ(objects.size(), 1u);
    // The two flags start opposite: one drawn point is enough to set through, and one is enough to
    // clear avoided.
    bool through = false, avoided = true;
    for (const Line& l : drawn(objects[0].second)) {
      for (const Point3& scene_point : {l.a, l.b}) {
        const Point3 p = drawing(scene_point);
        // The distance alone would accept any point of a sphere. Together with the zero offset
        // along the normal it leaves just the circle.
        EXPECT_NEAR(length(p - c.centre), c.radius, 1e-9);
        EXPECT_NEAR(dot(p - c.centre, c.normal), 0, 1e-9);
        // With this tolerance the point has to be the end of a chord; lying somewhere on the arc
        // between two ends would not do.
        through = through || near(p, c.through, 1e-9);
        // The wide tolerance is there because an arc on the wrong side may pass the point between
        // two chord ends. On a unit circle a chord of 11.25 degrees is about 0.196 long, so an arc
        // running through the point has an end within 0.2 of it.
        avoided = avoided && !near(p, c.avoided, 0.2);
      }
    }
    EXPECT_TRUE(through);
    EXPECT_TRUE(avoided);
  }
}

// A bulge of 1 over the chord from 0 to 2 is a half circle of radius 1 about (1, 0). Half the
// width of 0.4 to each side gives the radii 0.8 and 1.2.
TEST(Converter, WideArcsAreTwoArcs) {
  Store s;
  s.add(make_polyline2d({{0, 0, 0.4, 0.4, 1}, {2, 0}}));
  const auto objects = convert(s);
  ASSERT_EQ(objects.size(), 1u);
  // Radii are kept as whole millionths, so that rounding noise cannot make two entries of one
  // radius. Equality of the sets also says that no point lies on the centre line, the end lines
  // included.
  std::set<long> radii;
  for (const Line& l : drawn(objects[0].second))
    for (const Point3& p : {l.a, l.b}) radii.insert(std::lround(length(drawing(p) - Point3{1, 0, 0}) * 1e6));
  EXPECT_EQ(radii, (std::set<long>{800000, 1200000}));
}

// ---- Inserts ---------------------------------------------------------------------------

TEST(Converter, InsertsPlaceTheirBlocksMembers) {
  Store s;
  // One member on layer 0 and one on a layer of its own, to tell inherited layers from kept ones.
  // The second runs along z, so the scale along x and the turn about z leave it as it is.
  add_block(s.area, "B", {make_line(0, 0, 0, 1, 0, 0), on_layer(make_line(0, 0, 0, 0, 0, 1), "DOORS")});
  add_block(s.area, "C", {make_insert("B", 0, 5, 0)});
  entity* scaled = s.add(on_layer(make_insert("B", 10, 0, 0), "WALLS"));
  // The fields are set on the stored entity after it was added. That is early enough, as nothing
  // reads them before the conversion further down.
  auto* ins = static_cast<insert_ent*>(scaled->geometry);
  ins->x_scale = 2;
  ins->rotation = 90;
  entity* nested = s.add(make_insert("C", 100, 0, 0));
  entity* array = s.add(make_insert("B", 0, 0, 0));
  auto* arr = static_cast<insert_ent*>(array->geometry);
  arr->columns = 3;
  arr->rows = 2;
  arr->column_spacing = 5;
  arr->row_spacing = 7;

  const auto objects = convert(s);
  // Two members for the scaled insert, two through the nested one, and two for each of the 3 x 2
  // cells of the array: 16. Objects 0 and 1 belong to the first, 2 and 3 to the second, 4 to 15 to
  // the array.
  ASSERT_EQ(objects.size(), 2u + 2 + 6 * 2);
  auto first_line = [&](std::size_t i) { return drawn(objects[i].second).at(0); };
  // The end (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees to (0, 2, 0) and moved to (10,
  // 2, 0). Turning before scaling would have ended at (10, 1, 0).
  expect_lines({first_line(0)}, {{{10, 0, 0}, {10, 2, 0}}});  // scaled along x, then turned
  expect_lines({first_line(1)}, {{{10, 0, 0}, {10, 0, 1}}});
  expect_lines({first_line(2)}, {{{100, 5, 0}, {101, 5, 0}}});
  // The columns run fastest, and each cell gives two objects, hence the step of 2. For k = 4, x is
  // (4 % 3) * 5 = 5 and y is 7, from a whole-number division, and the object is number 12.
  for (int k = 0; k < 6; ++k) {
    const double x = (k % 3) * 5, y = (k / 3) * 7;
    expect_lines({first_line(4 + 2 * static_cast<std::size_t>(k))}, {{{x, y, 0}, {x + 1, y, 0}}});
  }

  // The service's bytes: the member drawn, the insert it came from, the
  // layer it is on (the insert's for members on layer 0).
  const ObjectSource a = object_source(objects[0].first), b = object_source(objects[1].first);
  const ObjectSource c = object_source(objects[2].first);
  EXPECT_EQ(a.top_handle, scaled->handle);
  EXPECT_NE(a.handle, scaled->handle);
  EXPECT_EQ(a.entity_type, TG_LINE);
  EXPECT_EQ(a.layer_hash, layer_hash("WALLS"));
  EXPECT_EQ(b.layer_hash, layer_hash("DOORS"));
  // Through two levels the handle is that of the insert standing in the drawing, not of the one
  // inside block C.
  EXPECT_EQ(c.top_handle, nested->handle);
  EXPECT_EQ(c.layer_hash, layer_hash("0"));
}

TEST(Converter, InsertsAreBounded) {
  // Each block inserts the one before it twice: 2^depth placements.
  Store s;
  // The innermost block holds the only line, so each path through the inserts ends in exactly one
  // object: twelve doublings make 4096.
  add_block(s.area, "B0", {make_line(0, 0, 0, 1, 0, 0)});
  for (int i = 1; i <= 12; ++i) {
    const std::string inner = "B" + std::to_string(i - 1);
    add_block(s.area, ("B" + std::to_string(i)).c_str(),
              {make_insert(inner.c_str(), 0, 0, 0), make_insert(inner.c_str(), 1, 0, 0)});
  }
  s.add(make_insert("B12", 0, 0, 0));
  // With the default limits the same drawing has to pass. That shows the refusals below come from
  // the limit each case lowers.
  EXPECT_EQ(convert(s).size(), 4096u);
  // Each case sets one limit and leaves the others at their defaults. From B12 down to B0 thirteen
  // inserts lie inside one another, one more than the depth allowed; 4095 is one object too few;
  // and 5000 visits would be enough for the 4096 lines alone but not with the inserts on the way
  // to them.
  struct Case {
    const char* name;
    Limits limits;
  } cases[] = {
      {"depth", {.insert_depth = 12}},
      {"objects", {.objects = 4095}},
      {"visits", {.visits = 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A try block instead of EXPECT_THROW, because the status and the message of the error are
    // checked too. Without the failure after the call, a conversion that simply succeeded would
    // pass unnoticed.
    try {
      convert(s, c.limits);
      ADD_FAILURE() << "no limit was met";
    } catch (const ImportError& e) {
      EXPECT_EQ(e.status(), SceneStatus::BadRecord);
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

// ---- Entities of later releases, and inserts of flat blocks -------------------------------

// Read from DXF as other programs write them, so that the store holds them as
// the reader leaves them.
std::vector<std::pair<ObjectRecord, SceneInstance>> convert_text(const std::string& entities,
                                                                 const std::string& blocks = "",
                                                                 std::string* warning = nullptr) {
  Store s;
  // The BLOCKS section goes before ENTITIES and is left out altogether when there are no blocks.
  const std::string text =
      quillan::testing::file_of((blocks.empty() ? "" : quillan::testing::section("BLOCKS", blocks)) +
                                quillan::testing::section("ENTITIES", entities));
  const dxf::Result r = quillan::testing::load_text(text, *s.area);
  // A failed read is reported but does not stop the helper, so a test expecting no objects cannot
  // pass on a text that was never read.
  EXPECT_TRUE(r) << r.message << " at line " << r.line;
  Collected c;
  Converter converter(*s.area, c);
  converter.run();
  // The warning has to be taken after run and before the converter goes out of scope.
  if (warning) *warning = converter.warning();
  return std::move(c.objects);
}

// Seventeen significant digits bring a double back bit for bit, so the tolerances in the tests
// need not allow for the trip through text.
std::string pair(int code, double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return quillan::testing::g(code, text);
}
// The codes for y and z lie 10 and 20 above the one for x: the default gives 10, 20, 30, and a
// first of 11 gives 11, 21, 31.
std::string point(double x, double y, double z, int first = 10) {
  return pair(first, x) + pair(first + 10, y) + pair(first + 20, z);
}
std::string group(int code, const std::string& v) { return quillan::testing::g(code, v); }

TEST(Converter, EllipsesSplinesLeadersAndMultilinesAreDrawn) {
  // An exact quarter of the unit circle: degree 2, the middle weight the root of one half, and
  // control points on (1, 0), the corner (1, 1) and (0, 1). The knot count must be the control
  // points plus the degree plus one, 3 + 3 = 6.
  const std::string quarter = group(0, "SPLINE") + group(8, "0") + group(71, "2") + pair(40, 0) + pair(40, 0) +
                              pair(40, 0) + pair(40, 1) + pair(40, 1) + pair(40, 1) + pair(41, 1) +
                              pair(41, std::sqrt(0.5)) + pair(41, 1) + point(1, 0, 0) + point(1, 1, 0) + point(0, 1, 0);
  // Of degree 1, so the curve is the polyline through its control points. The first three lie in z
  // = 0 and the last at z = 1, hence no plane holds them all.
  const std::string twisted = group(0, "SPLINE") + group(8, "0") + group(71, "1") + pair(40, 0) + pair(40, 0) +
                              pair(40, 1) + pair(40, 2) + pair(40, 3) + pair(40, 3) + point(0, 0, 0) + point(1, 0, 0) +
                              point(1, 1, 0) + point(1, 1, 1);
  struct Case {
    const char* name;
    std::string entity;
    std::vector<std::uint16_t> types;  // one a object
    std::size_t segments;              // of the first object
  } cases[] = {
      {"a whole ellipse: the viewers' 32 chords",
       group(0, "ELLIPSE") + group(8, "0") + point(1, 2, 0) + point(3, 0, 0, 11) + pair(40, 0.5) + pair(41, 0) +
           pair(42, 2 * std::numbers::pi),
       {instance_type::Path}, 32},
      {"half an ellipse", group(0, "ELLIPSE") + group(8, "0") + point(1, 2, 0) + point(3, 0, 0, 11) + pair(40, 0.5) +
                              pair(41, 0) + pair(42, std::numbers::pi),
       {instance_type::Path}, 16},
      {"a flat spline: a path", quarter, {instance_type::Path}, 0},
      {"a spline out of its plane: a point mesh", twisted, {instance_type::PointMesh}, 0},
      {"a leader", group(0, "LEADER") + group(8, "0") + point(0, 0, 0) + point(1, 1, 0) + point(3, 1, 0),
       {instance_type::Path}, 2},
      {"a multiline of two elements",
       group(0, "MLINE") + group(8, "0") + group(73, "2") + point(0, 0, 0, 11) + point(0, 1, 0, 13) + group(74, "1") +
           pair(41, 0) + group(74, "1") + pair(41, -1) + point(5, 0, 0, 11) + point(0, 1, 0, 13) + group(74, "1") +
           pair(41, 0) + group(74, "1") + pair(41, -1),
       {instance_type::Path, instance_type::Path}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto objects = convert_text(c.entity);
    ASSERT_EQ(objects.size(), c.types.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(objects[i].second.TypeCode, c.types[i]);
      EXPECT_EQ(check_instance(objects[i].second), "");
      EXPECT_NE(determinant(objects[i].second.ObjectMatrix), 0);
    }
    // A count of 0 in the table stands for not checked here. The two splines have it: the flat one
    // is judged by its own checks after the loop, the other only by its type and matrix.
    if (c.segments) {
      EXPECT_EQ(drawn(objects[0].second).size(), c.segments);
    }
  }

  // Every point the viewers draw of an ellipse lies on it.
  const auto ellipse = convert_text(cases[0].entity);
  // The centre is (1, 2), the half axes are 3 and, by the ratio of 0.5, 1.5. The start of each
  // chord is enough, as the chords of a whole ellipse form a closed ring.
  for (const Line& l : drawn(ellipse[0].second)) {
    const Point3 p = drawing(l.a);
    EXPECT_NEAR(std::pow((p.x - 1) / 3, 2) + std::pow((p.y - 2) / 1.5, 2), 1, 1e-9);
  }
  // The flat spline is its curve, cut as finely as the viewers cut an arc.
  const auto spline = convert_text(quarter);
  const std::vector<Line> lines = drawn(spline[0].second);
  // Eight is what a true quarter arc gets. It is a lower bound, so a finer cut is accepted as
  // well.
  EXPECT_GE(lines.size(), 8u);
  for (const Line& l : lines) EXPECT_NEAR(std::hypot(drawing(l.a).x, drawing(l.a).y), 1, 1e-9);
  // The multiline's second element runs a unit along the miter.
  expect_lines(drawn(convert_text(cases[5].entity)[1].second), {{{0, -1, 0}, {5, -1, 0}}});
}

TEST(Converter, TextsAndKindsWithoutAnOutlineMakeNoObject) {
  // Seven entities in one text, each with a position, so that an empty result speaks for all the
  // kinds at once. The check inside convert_text makes sure the text was really read.
  const std::string entities =
      group(0, "MTEXT") + group(8, "0") + point(0, 0, 0) + pair(40, 1) + group(1, "text") + group(0, "TEXT") +
      group(8, "0") + point(0, 0, 0) + pair(40, 1) + group(1, "text") + group(0, "RAY") + group(8, "0") +
      point(0, 0, 0) + point(1, 0, 0, 11) + group(0, "XLINE") + group(8, "0") + point(0, 0, 0) + point(1, 0, 0, 11) +
      group(0, "TOLERANCE") + group(8, "0") + point(0, 0, 0) + group(1, "x") + group(0, "IMAGE") + group(8, "0") +
      point(0, 0, 0) + group(0, "VIEWPORT") + group(8, "0") + point(0, 0, 0) + pair(40, 5) + pair(41, 5);
  EXPECT_TRUE(convert_text(entities).empty());
}

// A block drawn flat and inserted with a z scale of 0, as some programs do
// with every 2-D block: all of it is drawn, flattened.  Only x and y both 0
// leave nothing, and that is said.
TEST(Converter, AZeroScaleFlattensTheBlockOnItsAxis) {
  using quillan::testing::block;
  // Three members that lose something different when z goes to 0: a line already flat, one rising
  // from z = 0 to 1, and a triangle lying at z = 2, whose fourth corner repeats the third.
  const std::string members = quillan::testing::line("0", 0, 0) + group(0, "LINE") + group(8, "0") + point(0, 0, 0) +
                              point(1, 1, 1, 11) + group(0, "3DFACE") + group(8, "0") + point(0, 0, 2) +
                              point(1, 0, 2, 11) + point(0, 1, 2, 12) + point(0, 1, 2, 13);
  auto insert = [](double x, double y, double z) {
    return group(0, "INSERT") + group(8, "0") + group(2, "FLAT") + point(0, 0, 0) + pair(41, x) + pair(42, y) +
           pair(43, z);
  };
  std::string warning;
  const auto flat = convert_text(insert(1, 1, 0), block("FLAT", members), &warning);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(warning, "");
  for (const auto& [record, instance] : flat) EXPECT_NE(determinant(instance.ObjectMatrix), 0) << "the ray tracer inverts it";
  expect_lines(drawn(flat[1].second), {{{0, 0, 0}, {1, 1, 0}}});
  // Read from the geometry itself and compared without tolerance: the height of 2 must be gone
  // from the points, not just nearly so. std::get throws if the face came out as another kind of
  // object.
  for (const Point3& p : std::get<TriangleGeometry>(flat[2].second.Geometry).Points) EXPECT_EQ(drawing(p).z, 0);
  // The same block squeezed along x instead: the line to (1, 1, 1) now ends at (0, 1, 1), and the
  // matrices must still have an inverse.
  const auto thin = convert_text(insert(0, 1, 1), block("FLAT", members));
  ASSERT_EQ(thin.size(), 3u);
  for (const auto& [record, instance] : thin) EXPECT_NE(determinant(instance.ObjectMatrix), 0);
  expect_lines(drawn(thin[1].second), {{{0, 0, 0}, {0, 1, 1}}});

  // Once with z kept and once with all three at 0. The warning is overwritten by each call, so the
  // text of one round cannot stand in for the other.
  for (const auto& [x, y, z] : {std::tuple{0.0, 0.0, 1.0}, std::tuple{0.0, 0.0, 0.0}}) {
    EXPECT_TRUE(convert_text(insert(x, y, z), block("FLAT", members), &warning).empty());
    EXPECT_EQ(warning,
              "1 insert draws nothing: its block is scaled to nothing (x and y scale 0, or a scale that is no number).");
  }
}

// Two blocks whose names agree in their first 31 characters are two blocks,
// each drawn where its own insert puts it.
TEST(Converter, BlocksOfLongNamesAreDrawnEachByItsOwnInsert) {
  using quillan::testing::block;
  // Forty characters each, equal up to the 39th. The lines start at x = 5 and x = 9, so a mix-up
  // of the blocks shows in the first point.
  const std::string a(40, 'A'), b = std::string(39, 'A') + "B";
  const auto objects = convert_text(quillan::testing::insert(a) + quillan::testing::insert(b),
                                    block(a, quillan::testing::line("0", 5, 0)) + block(b, quillan::testing::line("0", 9, 0)));
  ASSERT_EQ(objects.size(), 2u);
  expect_lines(drawn(objects[0].second), {{{5, 0, 0}, {1, 1, 0}}});
  expect_lines(drawn(objects[1].second), {{{9, 0, 0}, {1, 1, 0}}});
}

// ---- The scene box -----------------------------------------------------------------------

TEST(Converter, TheBoxHoldsEverythingDrawn) {
  Store s;
  s.add(make_line(-1, -2, -3, 4, 5, 6));
  s.add(with(make_circle(10, 0, 0, 1), 2));
  Collected c;
  // Built by hand because the box is wanted, and it is read only after run has gone through all
  // entities.
  Converter conv(*s.area, c);
  conv.run();
  // The least corner comes from the line alone. The greatest mixes both entities: x = 10 + 1 from
  // the circle, y = 5 and z = 6 from the line, whose end lies above the circle's top at 2.
  const Point3 lo = scene(-1, -2, -3), hi = scene(11, 5, 6);
  EXPECT_TRUE(near(Point3{conv.box().min[0], conv.box().min[1], conv.box().min[2]}, lo));
  EXPECT_TRUE(near(Point3{conv.box().max[0], conv.box().max[1], conv.box().max[2]}, hi));

  Store far;
  // A coordinate this large is refused with an error, not drawn.
  far.add(make_line(0, 0, 0, 2e15, 0, 0));
  EXPECT_THROW(convert(far), ImportError);
}

}  // namespace
}  // namespace quillan::dxfconv

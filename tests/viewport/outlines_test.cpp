// The outlines of each instance type, as counts and view-space segments.
#include <cmath>
#include <numbers>
#include <optional>

#include "outlines.h"
#include "projection.h"
#include "viewport_testing.h"

namespace quillan::viewport {
namespace {

using namespace testing;

// The defaulted comparison is exact on the doubles and sensitive to direction, so a segment drawn
// from b to a does not equal one from a to b.
struct Segment {
  Point3 from, to;
  bool operator==(const Segment&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Segment& s) {
  return os << "(" << s.from.x << "," << s.from.y << "," << s.from.z << ")-(" << s.to.x << "," << s.to.y << ","
            << s.to.z << ")";
}

// Records every segment offered; the real clip decides which are drawn.
class Recorder final : public SegmentSink {
 public:
  // The return value reports whether the clip left something to draw, which is what the counts in
  // these tests rest on. A drawn segment is stored with its full view-space ends, not cut to the
  // view.
  bool segment(const Point3& a, const Point3& b) override {
    const bool drawn = projector_.project(a, b).has_value();
    if (drawn) drawn_.push_back({a, b});
    return drawn;
  }
  const std::vector<Segment>& drawn() const { return drawn_; }

 private:
  // At aspect 1 the view reaches as far sideways as the depth, so at depth 4 it spans -4 to 4 on
  // both axes and the small test objects are not clipped.
  Projector projector_{1.0, 320, 320};
  std::vector<Segment> drawn_;
};

constexpr double kFar = 4;  // depth of the test objects

// Only the z translation is overwritten, in the function's own copy. Whatever else the object
// matrix holds stays as it was.
SceneInstance placed(SceneInstance in, double z = kFar) {
  in.ObjectMatrix.m[11] = z;
  return in;
}

// A straight band from P to Q of half width w, as the import fills it.
PathNode band(std::uint32_t flags, double px, double py, double qx, double qy, double w) {
  PathNode n;
  n.Flags = flags;
  n.X = px;
  n.Y = py;
  // The unit direction t runs from P to Q, and d is t turned a quarter counterclockwise. P and Q
  // must differ, or the division by len gives NaN.
  const double len = std::hypot(qx - px, qy - py), tx = (qx - px) / len, ty = (qy - py) / len;
  const double dx = -ty, dy = tx;
  n.Dx = n.Ex = dx;
  n.Dy = n.Ey = dy;
  // A and E are positions along t, the B and F pairs positions along d, so a corner is t times the
  // first plus d times the second. For (0,0) to (1,0) with w = 0.1, A = 0, E = 1 and the pairs are
  // -0.1 and 0.1, which puts the corners at (0, ±0.1) and (1, ±0.1).
  n.A = px * tx + py * ty;
  n.B1 = px * dx + py * dy - w;
  n.B2 = px * dx + py * dy + w;
  n.E = qx * tx + qy * ty;
  n.F1 = qx * dx + qy * dy - w;
  n.F2 = qx * dx + qy * dy + w;
  return n;
}

// A quarter turn on the unit circle that starts at (1, 0). The centre keeps its default, and the
// arc test below measures its radii from the origin.
PathNode arc(std::uint32_t flags, double half_width, std::int16_t complement = 0) {
  PathNode n;
  n.Flags = flags;
  n.X = 1;
  n.HalfWidth = half_width;
  n.Radius = 1;
  n.StartAngle = 0;
  n.EndAngle = std::numbers::pi / 2;
  n.Sweep = std::numbers::pi / 2;
  n.Complement = complement;
  return n;
}

// A node describes the piece that leads to the next node, so a plain end node is appended to give
// the last band something to run to. In an open path the end node adds no segment of its own: one
// flat band still counts 4. The list must not be empty, since back() is read first.
SceneInstance path(std::vector<PathNode> nodes, bool closed = false) {
  PathNode end;
  end.X = nodes.back().X + 1;
  nodes.push_back(end);
  return placed({instance_type::Path, 0, static_cast<std::uint8_t>(closed ? kPathClosed : 0), {}, PathGeometry{nodes}});
}

SceneInstance faces(std::vector<Point3> vertices, std::vector<MeshFace> f) {
  return placed({instance_type::FaceMesh, 0, 0, {}, FaceMeshGeometry{std::move(vertices), std::move(f)}});
}

// Bit i of the mask shows the edge from vertex i to the next, the last one wrapping to vertex 0.
// For the triangle 0, 1, 2 the mask 0b011 shows 0-1 and 1-2 and hides 2-0. The default shows all
// four edges of a quad.
MeshFace face(std::initializer_list<std::uint32_t> v, std::uint8_t visible = 0x0F) {
  MeshFace f;
  f.VertexCount = static_cast<std::uint8_t>(v.size());
  std::copy(v.begin(), v.end(), f.Vertices.begin());
  f.VisibleEdges = visible;
  return f;
}

// Two rows of three points, row by row, 0.25 apart.
const std::vector<Point3> kGrid23 = {{0, 0, 0}, {0.25, 0, 0}, {0.5, 0, 0}, {0, 0.25, 0}, {0.25, 0.25, 0}, {0.5, 0.25, 0}};
// Vertices 0 to 3 go round the bottom, and vertex i + 4 lies directly above vertex i.
const std::vector<Point3> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Shifts an expected point by the depth that placed() gives the object, so expectations can be
// written in object coordinates.
Point3 at(Point3 p, double z = kFar) { return {p.x, p.y, p.z + z}; }

// The counts follow from the shapes. An open 2 x 3 mesh has 2 * 2 row edges and 3 column edges, 7
// in all; closed, each of its 6 points has one of both kinds, 12. A flat band has two
// cross-sections and two sides, and a collapsed end loses its section. The tetrahedron's 4 * 3
// face edges are shared in pairs, leaving 6. A diagonal hidden in one face is still drawn if the
// other face shows it, hence 5 instead of 4.
TEST(Outlines, SegmentCounts) {
  using namespace path_flag;
  const std::uint32_t both = StartCollapsed | EndCollapsed, arcs_both = ArcStartCollapsed | ArcEndCollapsed;
  struct Case {
    const char* what;
    SceneInstance instance;
    std::size_t count;
  } cases[] = {
      {"triangle behind the eye", triangle({0, 0, -1}, {1, 0, -2}, {0, 1, -3}), 0},
      {"triangle", triangle({0, 0, 2}, {1, 0, 2}, {0, 1, 2}), 3},
      {"triangle 181", {instance_type::TriangleAlt, 0, 0, {}, TriangleGeometry{{Point3{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}}}, 3},
      {"open 2 x 3 mesh", placed(mesh(2, 3, kGrid23)), 7},
      {"closed 2 x 3 mesh", placed(mesh(2, 3, kGrid23, true)), 12},
      {"open 1 x 4 mesh: a polyline", placed(mesh(1, 4, {{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0.1, 0}})), 3},
      {"mesh of no rows", placed(mesh(0, 3, {})), 0},
      {"mesh of negative rows", placed(mesh(-2, 3, kGrid23)), 0},
      {"mesh of negative columns", placed(mesh(2, -3, kGrid23)), 0},
      {"mesh short of points", placed(mesh(3, 3, kGrid23)), 0},
      {"closed path of three nodes", placed(polyline({{0, 0}, {0.5, 0}, {0, 0.5}}, true)), 3},
      {"open path of three nodes", placed(polyline({{0, 0}, {0.5, 0}, {0, 0.5}})), 2},
      {"path of one node", placed(polyline({{0, 0}})), 0},
      {"path of no nodes", placed({instance_type::Path, 0, kPathClosed, {}, PathGeometry{}}), 0},
      {"flat straight band", path({band(FlatStraight, 0, 0, 1, 0, 0.1)}), 4},
      {"flat straight band, start collapsed", path({band(FlatStraight | StartCollapsed, 0, 0, 1, 0, 0.1)}), 3},
      {"flat straight band, both collapsed", path({band(FlatStraight | both, 0, 0, 1, 0, 0.1)}), 1},
      {"extruded straight band", path({band(ExtrudedStraight, 0, 0, 1, 0, 0.1)}), 12},
      {"extruded straight band, end collapsed", path({band(ExtrudedStraight | EndCollapsed, 0, 0, 1, 0, 0.1)}), 9},
      {"extruded straight band, both collapsed", path({band(ExtrudedStraight | both, 0, 0, 1, 0, 0.1)}), 4},
      {"flat arc band", path({arc(FlatArc, 0.1)}), 25},
      {"flat arc band, start collapsed", path({arc(FlatArc | ArcStartCollapsed, 0.1)}), 24},
      {"flat arc band, end collapsed", path({arc(FlatArc | ArcEndCollapsed, 0.1)}), 24},
      {"flat arc band, both collapsed", path({arc(FlatArc | arcs_both, 1)}), 8},
      {"extruded arc band", path({arc(ExtrudedArc, 0.1)}), 68},
      {"extruded arc band, the other way round", path({arc(ExtrudedArc, 0.1, 1)}), 68},
      {"extruded arc band, both collapsed", path({arc(ExtrudedArc | arcs_both, 1)}), 25},
      {"extruded arc band, end collapsed", path({arc(ExtrudedArc | ArcEndCollapsed, 0.1)}), 65},
      {"tetrahedron: six shared edges", faces({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                              {face({0, 1, 2}), face({0, 3, 1}), face({1, 3, 2}), face({2, 3, 0})}), 6},
      {"cube of quads: twelve edges", faces(kCube, {face({0, 1, 2, 3}), face({4, 7, 6, 5}), face({0, 4, 5, 1}),
                                                    face({1, 5, 6, 2}), face({2, 6, 7, 3}), face({3, 7, 4, 0})}), 12},
      {"quad split along a hidden diagonal", faces({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                   {face({0, 1, 2}, 0b011), face({2, 3, 0}, 0b011)}), 4},
      {"diagonal hidden on one side only", faces({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                 {face({0, 1, 2}, 0b111), face({2, 3, 0}, 0b011)}), 5},
      {"face naming a vertex twice", faces({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {face({0, 1, 1, 2})}), 3},
      {"type without an outline", {999, 0, 0, {}, std::monostate{}}, 0},
      {"mesh type with path geometry", {instance_type::PointMesh, 0, 0, {}, PathGeometry{}}, 0},
  };
  // A fresh recorder per case keeps the counts apart. The returned count and the segments that
  // passed the clip must both match.
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(draw_object(c.instance, AffineMatrix{}, r), c.count) << c.what;
    EXPECT_EQ(r.drawn().size(), c.count) << c.what;
  }
}

TEST(Outlines, SegmentsInOrder) {
  const std::vector<Point3>& g = kGrid23;
  auto s = [](Point3 a, Point3 b) { return Segment{at(a), at(b)}; };
  struct Case {
    const char* what;
    SceneInstance instance;
    std::vector<Segment> segments;
  } cases[] = {
      {"triangle, moved by its matrix",
       [] {
         // With x shifted by 0.5 and z by 4, vertex (1, 0, 0) has to arrive at (1.5, 0, 4).
         SceneInstance t = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
         t.ObjectMatrix.m[9] = 0.5;
         t.ObjectMatrix.m[11] = kFar;
         return t;
       }(),
       {s({0.5, 0, 0}, {1.5, 0, 0}), s({1.5, 0, 0}, {0.5, 1, 0}), s({0.5, 1, 0}, {0.5, 0, 0})}},
      // Row 0's edges, then per point of row 1 its column edge and the row edge that ends at it.
      {"open 2 x 3 mesh", placed(mesh(2, 3, g)),
       {s(g[0], g[1]), s(g[1], g[2]), s(g[3], g[0]), s(g[4], g[1]), s(g[3], g[4]), s(g[5], g[2]), s(g[4], g[5])}},
      {"closed path: the closing segment first", placed(polyline({{0, 0}, {0.5, 0}, {0, 0.5}}, true)),
       {s({0, 0.5, 0}, {0, 0, 0}), s({0, 0, 0}, {0.5, 0, 0}), s({0.5, 0, 0}, {0, 0.5, 0})}},
      {"straight band", path({band(path_flag::FlatStraight, 0, 0, 1, 0, 0.1)}),
       {s({0, 0.1, 0}, {0, -0.1, 0}), s({1, 0.1, 0}, {1, -0.1, 0}), s({0, 0.1, 0}, {1, 0.1, 0}),
        s({0, -0.1, 0}, {1, -0.1, 0})}},
      {"straight band, both ends collapsed",
       path({band(path_flag::ExtrudedStraight | path_flag::StartCollapsed | path_flag::EndCollapsed, 0, 0, 1, 0, 0.1)}),
       {s({0, 0, 0}, {0, 0, 1}), s({1, 0, 0}, {1, 0, 1}), s({0, 0, 0}, {1, 0, 0}), s({0, 0, 1}, {1, 0, 1})}},
      {"edges shared by two faces once, in the first face's direction",
       faces({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {face({0, 1, 2}), face({0, 2, 3})}),
       {s({0, 0, 0}, {1, 0, 0}), s({1, 0, 0}, {1, 1, 0}), s({1, 1, 0}, {0, 0, 0}), s({1, 1, 0}, {0, 1, 0}),
        s({0, 1, 0}, {0, 0, 0})}},
  };
  // Comparing whole vectors fixes the order and the direction of the segments as well as their
  // number.
  for (const Case& c : cases) {
    Recorder r;
    draw_object(c.instance, AffineMatrix{}, r);
    EXPECT_EQ(r.drawn(), c.segments) << c.what;
  }
}

// A band that skips its start cross-section starts from the end corners of
// the band before it in the same path, and from its own corners when it is
// the first.
TEST(Outlines, SkippedStartSectionsUseTheSharedCorners) {
  using namespace path_flag;
  auto s = [](Point3 a, Point3 b) { return Segment{at(a), at(b)}; };
  PathNode first = band(FlatStraight, 0, 0, 1, 0, 0.1);
  // Seen along (0, 1), this band's own start corners would be (0.8, 0) and (1.2, 0), while the
  // first band ends at (1, 0.1) and (1, -0.1). The different widths and directions make it visible
  // which pair was used.
  PathNode second = band(FlatStraight | NoStartSection, 1, 0, 1, 1, 0.2);  // its own start corners differ
  Recorder r;
  draw_object(path({first, second}), AffineMatrix{}, r);
  ASSERT_EQ(r.drawn().size(), 7u);
  // The first band takes four segments. The second has three, its end section and two sides,
  // because its start section is skipped.
  const std::vector<Segment> second_band(r.drawn().begin() + 4, r.drawn().end());
  // End section at (1, 1) of half width 0.2 across the direction (0, 1).
  EXPECT_EQ(second_band, (std::vector<Segment>{s({0.8, 1, 0}, {1.2, 1, 0}), s({1, 0.1, 0}, {0.8, 1, 0}),
                                               s({1, -0.1, 0}, {1.2, 1, 0})}));

  // Without a band before it, the same node has to fall back on its own corners, so the sides now
  // start at x = 0.8 and 1.2.
  Recorder alone;
  draw_object(path({second}), AffineMatrix{}, alone);
  ASSERT_EQ(alone.drawn().size(), 3u);
  EXPECT_EQ(alone.drawn()[1], s({0.8, 0, 0}, {0.8, 1, 0}));
  EXPECT_EQ(alone.drawn()[2], s({1.2, 0, 0}, {1.2, 1, 0}));
}

TEST(Outlines, ASingleArcLiesOnItsHalfWidth) {
  Recorder r;
  draw_object(path({arc(path_flag::FlatArc | path_flag::ArcStartCollapsed | path_flag::ArcEndCollapsed, 0.5)}),
              AffineMatrix{}, r);
  // Stops the test here on a wrong count, because front() and back() below need a segment to
  // exist.
  ASSERT_EQ(r.drawn().size(), 8u);
  for (const Segment& seg : r.drawn()) {
    EXPECT_NEAR(std::hypot(seg.from.x, seg.from.y), 0.5, 1e-12);
    EXPECT_NEAR(std::hypot(seg.to.x, seg.to.y), 0.5, 1e-12);
  }
  EXPECT_NEAR(r.drawn().front().to.x, 0.5, 1e-12);  // the first chord runs back to the start point
  EXPECT_NEAR(r.drawn().back().from.y, 0.5, 1e-12);  // the last ends at the end angle
}

}  // namespace
}  // namespace quillan::viewport

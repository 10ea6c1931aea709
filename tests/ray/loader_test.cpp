// Project files to the render model: instances to meshes, the records a
// render reads, and the refusals of damaged projects.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "project_files.h"
#include "outlines.h"
#include "quillan/ray/project.h"
#include "view_math.h"

namespace raytest {
namespace {

using namespace quillan;
using ray::Mesh;
namespace path_flag = quillan::path_flag;
constexpr double kPi = std::numbers::pi;

// Sums half the cross product's length over the triangles, in the mesh's own space: ObjectMatrix
// is not applied. The length has no sign, so winding does not matter, but surfaces that overlap
// count twice and a collapsed triangle adds nothing.
double area(const Mesh& m) {
  double sum = 0;
  for (const auto& t : m.Triangles) {
    const auto& a = m.Vertices[t[0]];
    const auto& b = m.Vertices[t[1]];
    const auto& c = m.Vertices[t[2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    sum += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
  }
  return sum;
}

// The type code and the geometry are set separately and nothing here checks that they agree, so
// the caller must pass a matching pair. All other fields keep their defaults.
SceneInstance withGeometry(std::uint16_t type, InstanceGeometry g) {
  SceneInstance in;
  in.TypeCode = type;
  in.Geometry = std::move(g);
  return in;
}

// A straight band along x from x0 to x1 at y, half width w: the cross-section
// corners are (a, b) and (e, f) with the directions along y.
PathNode straight(double x0, double x1, double y, double w, std::uint32_t flags) {
  // x1 may be less than x0, which gives a band running backwards; the closed path of bands uses
  // that for its way home.
  PathNode n;
  n.Flags = flags;
  n.X = x0, n.Y = y;
  n.Dx = 0, n.Dy = 1, n.A = x0, n.B1 = y - w, n.B2 = y + w;
  n.Ex = 0, n.Ey = 1, n.E = x1, n.F1 = y - w, n.F2 = y + w;
  return n;
}

// A bare point without cross-sections. It ends an open path, or with both collapsed flags starts a
// line without width.
PathNode at(double x, double y, std::uint32_t flags) {
  PathNode n;
  n.Flags = flags;
  n.X = x, n.Y = y;
  return n;
}

// Every arc shares the centre (1, -2), which the onSurface checks below rely on. EndAngle follows
// from the sweep here; the arcs that go the other way round overwrite it afterwards. With radius 2
// and half width 0.5 the band lies between 1.5 and 2.5.
PathNode arc(double radius, double halfWidth, double start, double sweep, std::uint32_t flags, std::int16_t complement = 0) {
  PathNode n;
  n.Flags = flags;
  n.CentreX = 1, n.CentreY = -2;
  n.Radius = radius;
  n.HalfWidth = halfWidth;
  n.StartAngle = start;
  n.Sweep = sweep;
  n.EndAngle = start + sweep;
  n.Complement = complement;
  n.X = 1 + radius * std::cos(start), n.Y = -2 + radius * std::sin(start);
  return n;
}

// Being closed is a flag of the instance, not of a node: the last node then leads back to the
// first, where an open path takes its last node as the end point.
SceneInstance path(std::vector<PathNode> nodes, bool closed = false) {
  SceneInstance in = withGeometry(instance_type::Path, PathGeometry{std::move(nodes)});
  in.PathFlags = closed ? kPathClosed : 0;
  return in;
}

// Arcs are cut into chords of at most pi/32, a multiple of eight of them.
int chords(double sweep) { return 8 * std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 32) / 8))); }
// Each chord spans a triangle of r * r * sin(step) / 2 with the centre. A quarter turn has 16
// chords; a ring's area is the outer fan less the inner one.
double chordArea(double sweep, double r) { return chords(sweep) / 2.0 * std::sin(sweep / chords(sweep)) * r * r; }
// A chord is 2 * r * sin(step / 2) long. Walls here are 1 high, so this is also their area. A full
// turn of radius 1 has 64 chords and gives about 6.2807, not 6.2832, a gap far wider than the area
// check allows.
double chordLength(double sweep, double r) { return 2 * chords(sweep) * r * std::sin(sweep / chords(sweep) / 2); }

// Each row pairs an instance with figures worked out by hand: total area, highest vertex and,
// where given, the triangle count and the shape its vertices lie on. Together they catch missing,
// doubled and misplaced faces without fixing the order of vertices or triangles.
TEST(InstanceMesh, EveryKindBecomesItsSurface) {
  const auto grid = [](int rows, int cols, bool closed) {
    MeshGeometry g;
    g.Rows = rows;
    g.Columns = cols;
    // Points are stored row by row. Open grids lie flat with cells of side 1, so 3 x 4 points make
    // 2 x 3 cells: area 6 and 12 triangles.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        if (closed) {  // rings round a square of side 2
          // There are four corners, so a closed grid must not have more than four columns. Two
          // rings stand 1 apart, and the four walls, each 2 wide, give area 8.
          const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
          g.Points.push_back({corner[c][0], corner[c][1], static_cast<double>(r)});
        } else {
          g.Points.push_back({static_cast<double>(c), static_cast<double>(r), 0});
        }
      }
    SceneInstance in = withGeometry(instance_type::PointMesh, g);
    in.MeshFlags = closed ? kMeshClosed : 0;
    return in;
  };
  FaceMeshGeometry cube;
  // The bits of i are x, y and z, so vertex 5 is (1, 0, 1). The quads below list their corners in
  // order round the face; in any other order a quad would cross itself and the area would be
  // wrong.
  for (int i = 0; i < 8; ++i) cube.Vertices.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  for (const auto& q : std::vector<std::array<std::uint32_t, 4>>{
           {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}) {
    MeshFace f;
    f.VertexCount = 4;
    f.Vertices = q;
    cube.Faces.push_back(f);
  }
  // Keeps the cube's eight vertices but only its first face, the floor. With the last corner
  // repeated it covers half a unit square and must give one triangle, not a second one of no area.
  FaceMeshGeometry mixed = cube;
  mixed.Faces.resize(1);
  mixed.Faces[0].Vertices[3] = mixed.Faces[0].Vertices[2];  // a triangle stored as a quad
  MeshFace tri;
  // Half a unit square standing on the floor. With the collapsed quad that makes area 1, and
  // vertex 4 brings the top to z = 1.
  tri.Vertices = {0, 1, 4, 0};
  mixed.Faces.push_back(tri);

  // Collapsing both ends leaves no width, so extruding gives a single upright sheet instead of a
  // slab.
  const std::uint32_t extruded = path_flag::ExtrudedStraight, wall = extruded | path_flag::StartCollapsed | path_flag::EndCollapsed;
  // With both arc ends collapsed the expected wall stands at HalfWidth from the centre, not at
  // Radius: arc(5, 1, ...) below is checked at distance 1.
  const std::uint32_t extrudedArc = path_flag::ExtrudedArc, single = path_flag::ArcStartCollapsed | path_flag::ArcEndCollapsed;
  // The wedge opens from a point to width 1 over a length of 4, so each side is the slant of 4 and
  // 0.5, about 4.031. Top and bottom add 2 each and the far end 1, about 13.06 in all.
  const double wedgeSide = std::sqrt(16 + 0.25);

  const struct {
    const char* name;
    SceneInstance instance;
    std::size_t triangles;  // 0: not checked
    double area;
    double zTop;  // highest vertex
    std::function<bool(const ray::Vec3&)> onSurface;  // every vertex; none: not checked
  } cases[] = {
      {"triangle", withGeometry(instance_type::Triangle, TriangleGeometry{{{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}}}), 1, 3, 0, {}},
      {"triangle, other code", withGeometry(instance_type::TriangleAlt, TriangleGeometry{{{{0, 0, 1}, {2, 0, 1}, {0, 3, 1}}}}), 1, 3, 1, {}},
      {"open point mesh 3 x 4", grid(3, 4, false), 12, 6, 0, {}},
      {"closed point mesh 2 x 4: a square tube", grid(2, 4, true), 8, 8, 1, {}},
      {"open point mesh 2 x 4: three sides", grid(2, 4, false), 0, 3, 0, {}},
      {"face mesh cube", withGeometry(instance_type::FaceMesh, cube), 12, 6, 1, {}},
      {"face mesh with a collapsed quad", withGeometry(instance_type::FaceMesh, mixed), 2, 1.0, 1, {}},
      {"flat band with width: a ribbon", path({straight(0, 4, 0, 0.5, 0), at(4, 0, 0)}), 2, 4, 0, {}},
      {"flat band without width: nothing", path({at(0, 0, path_flag::StartCollapsed | path_flag::EndCollapsed), at(3, 0, 0)}), 0, 0, 0, {}},
      {"extruded band: a slab", path({straight(0, 4, 0, 0.5, extruded), at(4, 0, 0)}), 12, 4 + 4 + 4 + 4 + 1 + 1, 1, {}},
      {"extruded line: one wall", path({at(0, 0, wall), at(3, 0, 0)}), 2, 3, 1, {}},
      {"extruded band from a point: a wedge", path({straight(0, 4, 0, 0.5, extruded | path_flag::StartCollapsed), at(4, 0, 0)}),
       0, 2 + 2 + 2 * wedgeSide + 1, 1, {}},
      {"open path of walls", path({at(0, 0, wall), at(3, 0, wall), at(0, 4, wall)}), 4, 3 + 5, 1, {}},
      {"closed path of walls", path({at(0, 0, wall), at(3, 0, wall), at(0, 4, wall)}, true), 6, 3 + 5 + 4, 1, {}},
      {"band without a start section continues the one before",
       path({straight(0, 4, 0, 0.5, 0), [] {
               // This band must take up at x = 4, where the one before ends, and run to 6. The
               // areas are then 4 + 2 = 6; starting at its own A would give far more.
               PathNode n = straight(0, 6, 0, 0.5, path_flag::NoStartSection);
               n.A = 100;  // never read: the corners come from the band before
               return n;
             }(), at(6, 0, 0)}),
       4, 6, 0, {}},
      {"flat arc band: a quarter ring", path({arc(2, 0.5, 0.3, kPi / 2, path_flag::FlatArc)}, true), 0,
       chordArea(kPi / 2, 2.5) - chordArea(kPi / 2, 1.5), 0,
       [](const ray::Vec3& v) {
         // Adding 2 to y undoes the centre's -2. Vertices must lie on the true circles even though
         // the edges between them are chords.
         const double r = std::hypot(v.x - 1, v.y + 2);
         return std::fabs(r - 1.5) < 1e-9 || std::fabs(r - 2.5) < 1e-9;
       }},
      {"extruded circle of a single arc: a cylinder wall", path({arc(5, 1, 0, 2 * kPi, extrudedArc | single)}, true), 0,
       chordLength(2 * kPi, 1), 1,
       [](const ray::Vec3& v) { return std::fabs(std::hypot(v.x - 1, v.y + 2) - 1) < 1e-9 && (v.z == 0 || v.z == 1); }},
      {"extruded arc the other way round", path({[] {
         // Complement 1 sends the arc round the rest of the circle, so a stored quarter turn is
         // expected as three quarters: 2 pi - pi / 2 = 1.5 pi.
         PathNode n = arc(5, 1, 0, kPi / 2, extrudedArc | single, 1);
         n.EndAngle = 1.5 * kPi;  // the stored sweep is the one it does not go
         return n;
       }()}, true), 0,
       chordLength(1.5 * kPi, 1), 1, {}},
      {"flat arc of a single arc: nothing", path({arc(5, 1, 0, kPi, path_flag::FlatArc | single)}, true), 0, 0, 0, {}},
      {"no geometry", withGeometry(400, std::monostate{}), 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    std::string error;
    // Rows that expect nothing must succeed too: an instance without a surface is an empty mesh,
    // not an error.
    ASSERT_TRUE(ray::instanceMesh(c.instance, m, error)) << error;
    if (c.triangles) {
      EXPECT_EQ(m.Triangles.size(), c.triangles);
    }
    // The tolerance grows with the area but keeps 1e-6 as a floor, so rows expecting 0 still leave
    // room for rounding.
    EXPECT_NEAR(area(m), c.area, 1e-6 * (1 + c.area));
    // An empty mesh has no highest vertex; without this the start value -1e9 would be compared
    // with zTop.
    if (m.Triangles.empty()) continue;
    double top = -1e9;
    // Goes through the triangles rather than the vertex list, so a vertex that no triangle uses
    // cannot raise the top.
    for (const auto& t : m.Triangles)
      for (std::uint32_t k : t) {
        ASSERT_LT(k, m.Vertices.size());
        top = std::max(top, m.Vertices[k].z);
        if (c.onSurface) {
          EXPECT_TRUE(c.onSurface(m.Vertices[k])) << m.Vertices[k].x << ", " << m.Vertices[k].y;
        }
      }
    EXPECT_DOUBLE_EQ(top, c.zTop);
    // Normals are optional, but when present they go with the vertices one to one.
    if (!m.Normals.empty()) {
      EXPECT_EQ(m.Normals.size(), m.Vertices.size());
    }
  }
}

// The viewers outline an object; its render must be the surface that
// outline belongs to: every outline point a corner of the triangles.
TEST(InstanceMesh, EveryPointOfTheViewersOutlineIsACornerOfTheSurface) {
  const std::uint32_t extruded = path_flag::ExtrudedStraight;
  const std::uint32_t extrudedArc = path_flag::ExtrudedArc, flatArc = path_flag::FlatArc;
  const std::uint32_t startArc = path_flag::ArcStartCollapsed, endArc = path_flag::ArcEndCollapsed;
  // The end section is moved to x = 7 and spans y from 0.5 to 1.8, while the start comes from the
  // band before. A surface that kept to the axis or to a constant width would miss those corners.
  PathNode continued = straight(0, 6, 0, 0.5, extruded | path_flag::NoStartSection);
  continued.E = 7, continued.F1 = 0.5, continued.F2 = 1.8;  // widening, off the axis
  // Starts at 5.5 and goes on for 1.5 pi to about 10.2, past 2 pi, so the arc also crosses the
  // zero angle.
  PathNode other = arc(3, 1, 5.5, kPi / 2, extrudedArc | startArc | endArc, 1);
  other.EndAngle = 5.5 + 1.5 * kPi;
  FaceMeshGeometry faces;
  faces.Vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 1}, {0, 1, 1}, {1, -1, 0}};
  faces.Faces = {MeshFace{4, {0, 1, 2, 3}, 0x0F}, MeshFace{3, {0, 4, 1, 0}, 0x05}};
  // The heights are uneven, so the cells are not flat. The check compares corners, so it does not
  // depend on which diagonal splits a cell.
  MeshGeometry grid{2, 3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}}};
  SceneInstance closedGrid = withGeometry(instance_type::PointMesh, grid);
  closedGrid.MeshFlags = kMeshClosed;
  const struct {
    const char* name;
    SceneInstance instance;
  } cases[] = {
      {"triangle", withGeometry(instance_type::Triangle, TriangleGeometry{{{{0, 0, 0}, {2, 0, 1}, {0, 3, 0}}}})},
      {"point mesh", withGeometry(instance_type::PointMesh, grid)},
      {"closed point mesh", closedGrid},
      {"face mesh", withGeometry(instance_type::FaceMesh, faces)},
      {"ribbon", path({straight(0, 4, 0, 0.5, 0), at(4, 0, 0)})},
      {"slab", path({straight(0, 4, 0, 0.5, extruded), at(4, 0, 0)})},
      {"wedges", path({straight(0, 4, 0, 0.5, extruded | path_flag::StartCollapsed), at(4, 0, 0),
                       straight(4, 8, 0, 0.5, path_flag::EndCollapsed), at(8, 1, 0)})},
      {"wall", path({at(0, 0, extruded | path_flag::StartCollapsed | path_flag::EndCollapsed), at(3, 1, 0)})},
      {"a band carrying on from the one before", path({straight(0, 4, 0, 0.5, extruded), continued, at(7, 0, 0)})},
      {"closed path of bands", path({straight(0, 4, 0, 0.5, extruded), straight(4, 0, 0, 0.5, 0)}, true)},
      {"flat ring of an odd sweep", path({arc(2, 0.5, 0.3, 3.0, flatArc)}, true)},
      {"flat arc ending in a point", path({arc(2, 0.5, 0.3, 2.0, flatArc | endArc)}, true)},
      {"extruded full ring", path({arc(2, 0.5, 0, 2 * kPi, extrudedArc)}, true)},
      {"extruded arc from a point", path({arc(2, 0.5, 1, 2.5, extrudedArc | startArc)}, true)},
      {"extruded arc to a point", path({arc(2, 0.5, 1, 2.5, extrudedArc | endArc)}, true)},
      {"cylinder wall", path({arc(5, 1, 0, 2 * kPi, extrudedArc | startArc | endArc)}, true)},
      {"arc wall the other way round", path({other}, true)},
  };
  // One uneven matrix serves all the shapes, so a term dropped or swapped on either side moves the
  // points apart. A plain shift or an even scale could hide that.
  quillan::AffineMatrix placed;
  const double c = std::cos(0.6), s = std::sin(0.6);
  placed.m = {1.5 * c, 1.5 * s, 0, -s, c, 0, 0.2, 0, 2.5, 10, -3, 4};  // turned, sheared, stretched, moved
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SceneInstance in = k.instance;
    in.ObjectMatrix = placed;
    Mesh m;
    std::string error;
    ASSERT_TRUE(ray::instanceMesh(in, m, error)) << error;
    ASSERT_FALSE(m.Triangles.empty());
    std::vector<Point3> corners;
    // The mesh keeps its vertices in object space and carries the matrix beside them, so the
    // corners are placed here before they are compared with the outline.
    for (const auto& t : m.Triangles)
      for (std::uint32_t v : t) corners.push_back(viewport::transformed({m.Vertices[v].x, m.Vertices[v].y, m.Vertices[v].z}, in.ObjectMatrix));

    // Collects both ends of every segment the viewers would draw; how the ends are joined is not
    // compared.
    struct Points : viewport::SegmentSink {
      std::vector<Point3> seen;
      bool segment(const Point3& a, const Point3& b) override {
        seen.push_back(a);
        seen.push_back(b);
        return true;
      }
    } outline;
    // An outline without segments would pass the loop below without checking anything, so at least
    // one is required.
    ASSERT_GT(viewport::draw_object(in, quillan::AffineMatrix{}, outline), 0u);
    for (const Point3& p : outline.seen) {
      // The check runs one way: each outline point needs a corner, but the surface may have
      // corners that no line touches.
      double nearest = 1e300;
      for (const Point3& q : corners) nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y, p.z - q.z));
      // The coordinates are of the order of 10, so 1e-9 allows for rounding only. Points on arcs
      // must therefore fall on the very angles at which the surface is cut.
      EXPECT_LT(nearest, 1e-9) << "outline point " << p.x << ", " << p.y << ", " << p.z;
    }
  }
}

// The spoiled copies below start from this instance, which is first shown to be accepted, so each
// refusal comes from the one value changed.
TEST(InstanceMesh, ObjectMatrixTravelsAndBadGeometryIsRefused) {
  SceneInstance placed = withGeometry(instance_type::Triangle, TriangleGeometry{{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
  placed.ObjectMatrix.m = {2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7};
  Mesh m;
  std::string error;
  ASSERT_TRUE(ray::instanceMesh(placed, m, error)) << error;
  EXPECT_EQ(m.ObjectMatrix[0], 2);
  EXPECT_EQ(m.ObjectMatrix[11], 7);

  FaceMeshGeometry stray;
  stray.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Index 7 points past the three vertices, and the mesh must be refused rather than read beyond
  // their end.
  stray.Faces.push_back(MeshFace{3, {0, 1, 7, 0}, 0x0F});
  SceneInstance nan = placed;
  std::get<TriangleGeometry>(nan.Geometry).Points[1].y = std::nan("");
  SceneInstance badMatrix = placed;
  badMatrix.ObjectMatrix.m[4] = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    SceneInstance instance;
  } cases[] = {
      {"a face past the vertices", withGeometry(instance_type::FaceMesh, stray)},
      {"a coordinate that is not a number", nan},
      {"an object matrix that is not a number", badMatrix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that a message left by the one before cannot stand in for a
    // missing one.
    error.clear();
    EXPECT_FALSE(ray::instanceMesh(c.instance, m, error));
    EXPECT_FALSE(error.empty());
  }
}

// ---- Reading a project --------------------------------------------------------------

SceneInstance triangleAt(double x, double y) {
  // A right triangle with legs of 1 in the plane z = 0. The offset goes into the vertices, so
  // triangles at different places still have the same object matrix.
  return withGeometry(instance_type::Triangle, TriangleGeometry{{{{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}}}});
}

LightRecord light(std::int32_t kind, double x) {
  LightRecord l;
  setup::InitLightRecord(l);
  l.LightKind = kind;
  l.Position = {x, 0, 10};
  l.Direction = {0, 0, -1};
  l.Cone = setup::LightAngleToRecord(20);
  l.FallOff = setup::LightAngleToRecord(30);
  return l;
}

// Two cameras, three lights, a two-layer material with a colour map, a
// transform and an anomaly, two triangle objects and a face mesh without
// a material.
struct SampleProject {
  // Declared before the file, because the file's path is made from it. Members are destroyed in
  // reverse, so the file object goes before its folder.
  TempFolder dir;
  ProjectFile file{dir.file("sample.QN")};
  std::int32_t layered = 0, plain = 0;

  // Records are numbered from 1 in the order they are added, and the tests name them by number:
  // camera 2, lights 3 and 1, object 4. Moving an add changes what those numbers mean. A record
  // must also be added before another can hold its index.
  SampleProject() {
    file.add(cameraLookingAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    file.add(cameraLookingAt({3, 4, 20}, {3, 4, 0}, {0, 1, 0}, 2, 1.5));
    file.add(light(LightRecord::kPoint, 1));
    file.add(light(LightRecord::kSpot, 2));
    file.add(light(LightRecord::kInfinite, 3));

    ColourMapRecord map;
    setup::InitColourMap(map);
    map.StopCount = 3;
    map.Stops[1] = {0.5, 1, 0, 0, 0.25};
    map.Stops[2] = {1, 0, 0, 1, 0};
    TextureTransformRecord t;
    setup::InitTextureTransform(t);
    // A value to recognise: the loader test looks for this 4 in the inverse.
    t.Inverse[0] = 4;
    PigmentRecord marble;
    setup::InitPigment(marble, 4);
    marble.GeneratorByte = 4;
    marble.ColourMapIndex = file.add(map);
    marble.TransformIndex = file.addTransform(t);
    marble.Amount = 0.7;
    // Comes after Amount is set, since the flag has to fit the finished record. The loader test
    // expects this pigment to have turbulence on.
    setup::UpdateTurbulenceFlag(marble);
    AnomalyRecord bumps;
    setup::InitAnomaly(bumps, 1);
    bumps.Magnitude = 30;
    FinishRecord shiny;
    setup::InitFinish(shiny);
    shiny.Flags = FinishRecord::kDiffuse | FinishRecord::kPartialReflection;
    shiny.Reflection = 0.4;
    PigmentRecord clear;
    setup::InitPigment(clear, 1);
    clear.Filter = 0.8;
    FinishRecord glass;
    setup::InitFinish(glass);
    glass.Flags = FinishRecord::kFullRefraction;
    glass.Ior = 1.5;
    LayerListRecord list;
    setup::InitLayerList(list);
    list.LayerCount = 2;
    // Braced initializers are evaluated from left to right, so the clear pigment becomes record 1,
    // the glass finish 2 and the layer itself 3. In a call with round brackets the order would be
    // open, and the damage cases that use these numbers could hit the wrong record. The 0 stands
    // for no anomaly.
    list.LayerIndices[0] = file.add(MaterialLayerRecord{file.add(clear), 0, file.add(glass)});
    // Continues the same numbering: marble 4, bumps 5, finish 6, layer 7.
    list.LayerIndices[1] = file.add(MaterialLayerRecord{file.add(marble), file.add(bumps), file.add(shiny)});
    MaterialHeader h;
    setup::InitMaterialHeader(h);
    h.Name = "Test|Layered|Glass over marble";
    h.LayerListIndex = file.add(list);
    layered = file.add(h);
    plain = file.plainMaterial(0.2, 0.4, 0.6);

    RenderSettingsRecord s = renderSettings(64, 48, 2);
    s.OptimizeFlags = 4 | 64;
    s.Background = {0.1, 0.2, 0.3};
    s.Ambient = 0.7;
    s.FogDistance = 0.5;
    s.FogColour = {0.9, 0.9, 0.9};
    // Two of the three lights, in reverse order, so that both the choice and the order show in the
    // loaded scene.
    s.LightCount = 2;
    s.LightIndices[0] = 3;
    s.LightIndices[1] = 1;
    file.add(s);

    file.object(triangleAt(0, 0), layered);
    file.object(triangleAt(3, 0), layered);  // same material and matrix: one mesh with the first
    FaceMeshGeometry quad;
    quad.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.Faces.push_back(MeshFace{4, {0, 1, 2, 3}, 0x0F});
    // Material 0 means none; the loader is expected to put the default material in its place.
    file.object(withGeometry(instance_type::FaceMesh, quad), 0);
    file.object(triangleAt(6, 0), plain);
    // Closed here so that each test can open the file again by its path.
    file.close();
  }
};

// Stored numbers are compared exactly, because they must come through unchanged. The camera's
// direction was computed when the sample was made, so it gets a small tolerance.
TEST(Loader, ReadsWhatTheRenderNeeds) {
  SampleProject p;
  ray::Scene s;
  std::string error;
  ASSERT_TRUE(ray::loadProject(p.file.path(), 1, s, error)) << error;

  EXPECT_EQ(s.settings.ImageWidth, 64);
  EXPECT_EQ(s.settings.ImageHeight, 48);
  EXPECT_EQ(s.settings.OptimizeFlags, 68);
  EXPECT_EQ(s.settings.Background.b, 0.3);
  EXPECT_EQ(s.settings.Ambient, 0.7);
  EXPECT_EQ(s.settings.FogDistance, 0.5);
  EXPECT_EQ(s.settings.FogColour.g, 0.9);
  // Camera 2, as stored.
  EXPECT_EQ(s.camera.Position.x, 3);
  EXPECT_EQ(s.camera.Position.z, 20);
  EXPECT_EQ(s.camera.Magnification, 2);
  EXPECT_EQ(s.camera.FocalFactor, 1.5);
  EXPECT_NEAR(s.camera.Direction.z, -1, 1e-12);
  // Lights 3 and 1, in the settings' order.
  ASSERT_EQ(s.Lights.size(), 2u);
  EXPECT_EQ(s.Lights[0].LightKind, ray::kInfiniteLight);
  EXPECT_EQ(s.Lights[0].Position.x, 3);
  EXPECT_EQ(s.Lights[1].LightKind, ray::kPointLight);

  // The layered material, the default (for material 0) and the plain one.
  ASSERT_EQ(s.Materials.size(), 3u);
  const ray::Material& m = s.Materials[0];
  ASSERT_EQ(m.Layers.size(), 2u);
  EXPECT_EQ(m.Layers[0].pigment.Filter, 0.8);
  EXPECT_EQ(m.Layers[0].finish.Flags, FinishRecord::kFullRefraction);
  EXPECT_EQ(m.Layers[0].finish.Ior, 1.5);
  const ray::Pigment& marble = m.Layers[1].pigment;
  EXPECT_EQ(marble.Generator, 4);
  EXPECT_EQ(marble.Flags & ray::kPigmentTurbulence, ray::kPigmentTurbulence);
  EXPECT_EQ(marble.Amount, 0.7);
  ASSERT_TRUE(marble.Map);
  ASSERT_EQ(marble.Map->Stops.size(), 3u);
  EXPECT_EQ(marble.Map->Stops[1].Position, 0.5);
  EXPECT_EQ(marble.Map->Stops[1].Filter, 0.25);
  ASSERT_TRUE(marble.Transform);
  EXPECT_EQ(marble.Transform->Inverse[0], 4);
  EXPECT_EQ(m.Layers[1].anomaly.Generator, 1);
  EXPECT_EQ(m.Layers[1].anomaly.Magnitude, 30);
  EXPECT_EQ(m.Layers[1].finish.Reflection, 0.4);
  EXPECT_EQ(s.Materials[1].Layers.size(), ray::defaultMaterial().Layers.size());
  EXPECT_EQ(s.Materials[1].Layers[0].pigment.Red, ray::defaultMaterial().Layers[0].pigment.Red);
  EXPECT_EQ(s.Materials[2].Layers[0].pigment.Blue, 0.6);

  // The two triangles of one material share a mesh.
  ASSERT_EQ(s.Meshes.size(), 3u);
  // One triangle from each of the first two objects, joined because material and matrix agree.
  EXPECT_EQ(s.Meshes[0].Triangles.size(), 2u);
  EXPECT_EQ(s.Meshes[0].MaterialSlot, 0);
  EXPECT_EQ(s.Meshes[1].MaterialSlot, 1);
  EXPECT_EQ(s.Meshes[2].MaterialSlot, 2);
}

TEST(Loader, NoLightsListedMeansEveryLight) {
  SampleProject p;
  {
    // The inner block ends the database's life before loadProject opens the same file.
    SceneStatus st;
    std::string why;
    auto db = scene::Database::open(p.file.path(), scene::OpenMode::ExistingOnly, st, why);
    ASSERT_TRUE(db) << why;
    RenderSettingsRecord s;
    ASSERT_EQ(db->get_record(1, s), SceneStatus::Done);
    // LightIndices still holds 3 and 1. With a count of 0 those entries must be ignored, and all
    // three lights come back in record order.
    s.LightCount = 0;
    std::uint8_t d[RenderSettingsRecord::kDataBytes];
    s.encode(d);
    ASSERT_EQ(db->put(record_type::RenderSettings, 1, 0, d), SceneStatus::Done);
  }
  ray::Scene s;
  std::string error;
  ASSERT_TRUE(ray::loadProject(p.file.path(), 1, s, error)) << error;
  ASSERT_EQ(s.Lights.size(), 3u);
  EXPECT_EQ(s.Lights[0].LightKind, ray::kPointLight);
  EXPECT_EQ(s.Lights[1].LightKind, ray::kSpotLight);
  EXPECT_EQ(s.Lights[2].LightKind, ray::kInfiniteLight);
}

// Replaces a record's stored bytes, as a damaged or foreign file holds them.
void putRaw(scene::Database& db, std::int32_t type, std::int32_t index, std::int32_t kind, std::vector<std::uint8_t> data) {
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on but is
  // marked as failed.
  ASSERT_EQ(db.put(type, index, kind, data), SceneStatus::Done);
}

template <class Record, class Change>
void change(scene::Database& db, std::int32_t index, Change f) {
  // Reads the whole record, lets f alter it and writes it back under the same index. Everything f
  // does not touch stays valid, so a case spoils just the field it names.
  Record r;
  ASSERT_EQ(db.get_record(index, r), SceneStatus::Done);
  f(r);
  std::uint8_t d[Record::kDataBytes];
  r.encode(d);
  ASSERT_EQ(db.put(Record::kRecordType, index, Record::kKind, {d, Record::kDataBytes}), SceneStatus::Done);
}

// Goes straight to SQLite, past the scene library, to put bytes into a table as the library itself
// would not write them. The connection is closed before returning, so the loader finds the file
// free.
void sql(const std::string& path, const char* statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(Loader, DamagedProjectsAreRefusedWithAReason) {
  // Type-12 records of SampleProject: 1 the clear pigment, 2 the glass
  // finish, 3 their layer, 4 the marble pigment; layer list, colour map and
  // transform 1 are the layered material's; object 4 wears the plain one.
  const struct {
    const char* name;
    // A case fills in one of the two hooks or neither; an empty std::function tests as false and
    // is skipped below.
    std::function<void(scene::Database&)> spoil;  // on the open project
    std::function<void(const std::string&)> spoilFile;  // on the closed file
    int settingsIndex;
    // Part of the message is enough. It names the record at fault, so a refusal for some other
    // reason does not pass.
    const char* reason;
  } cases[] = {
      {"settings that do not exist", {}, {}, 2, "render settings record 2 does not exist"},
      {"no camera named", [](auto& db) { change<RenderSettingsRecord>(db, 1, [](auto& r) { r.CameraIndex = 0; }); }, {}, 1,
       "name no camera"},
      {"a camera that does not exist", [](auto& db) { change<RenderSettingsRecord>(db, 1, [](auto& r) { r.CameraIndex = 9; }); },
       {}, 1, "camera 9 does not exist"},
      {"a camera record cut short", [](auto& db) { putRaw(db, record_type::Camera, 2, 0, std::vector<std::uint8_t>(40)); }, {}, 1,
       "camera 2 is damaged"},
      {"no pixels", [](auto& db) { change<RenderSettingsRecord>(db, 1, [](auto& r) { r.ImageHeight = 0; }); }, {}, 1, "64 x 0"},
      {"more lights than fit", [](auto& db) { change<RenderSettingsRecord>(db, 1, [](auto& r) { r.LightCount = 28; }); }, {}, 1,
       "at most 27"},
      {"a light that does not exist", [](auto& db) { change<RenderSettingsRecord>(db, 1, [](auto& r) { r.LightIndices[1] = 7; }); },
       {}, 1, "light 7 does not exist"},
      {"a material that does not exist", [](auto& db) { change<ObjectRecord>(db, 4, [](auto& r) { r.MaterialIndex = 99; }); }, {},
       1, "object 4, material 99: material 99 does not exist"},
      {"nine layers", [](auto& db) { change<LayerListRecord>(db, 1, [](auto& r) { r.LayerCount = 9; }); }, {}, 1,
       "layer list 1 is damaged"},
      {"a finish where a pigment belongs",
       [](auto& db) { change<MaterialLayerRecord>(db, 3, [](auto& r) { r.PigmentIndex = 2; }); }, {}, 1,
       "pigment 2 is a record of another kind"},
      {"a colour map without stops", [](auto& db) { change<ColourMapRecord>(db, 1, [](auto& r) { r.StopCount = 0; }); }, {}, 1,
       "colour map 1 is damaged"},
      {"a transform that does not exist", [](auto& db) { change<PigmentRecord>(db, 4, [](auto& r) { r.TransformIndex = 5; }); },
       {}, 1, "texture transform 5 does not exist"},
      {"a damaged instance", {}, [](const std::string& path) { sql(path, "UPDATE instances SET data = x'0100' WHERE object = 2"); },
       1, "instance of object 2 is damaged"},
      {"not a scene database", {}, [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "hello"; }, 1,
       "not a scene database"},
      {"no such file", {}, [](const std::string& path) { fs::remove(path); }, 1, "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case spoils a new project, so damage never adds up from one case to the next.
    SampleProject p;
    if (c.spoil) {
      SceneStatus st;
      std::string why;
      // The database lives only inside this block. It is closed before the file itself is spoiled
      // and before the loader opens it.
      auto db = scene::Database::open(p.file.path(), scene::OpenMode::ExistingOnly, st, why);
      ASSERT_TRUE(db) << why;
      c.spoil(*db);
    }
    if (c.spoilFile) c.spoilFile(p.file.path());
    ray::Scene s;
    std::string error;
    EXPECT_FALSE(ray::loadProject(p.file.path(), c.settingsIndex, s, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A refused project must not leave meshes behind that a caller could take for a loaded scene.
    EXPECT_TRUE(s.Meshes.empty());
  }
}

TEST(Loader, TheFileIsFreeAgainAfterLoading) {
  SampleProject p;
  ray::Scene s;
  std::string error;
  ASSERT_TRUE(ray::loadProject(p.file.path(), 1, s, error)) << error;
  // The program reopens its project as soon as the render has started.
  SceneStatus st;
  // The loaded scene is still alive here, so this also shows that it does not keep the database
  // open.
  auto db = scene::Database::open(p.file.path(), scene::OpenMode::ExistingOnly, st, error);
  EXPECT_TRUE(db) << error;
}

}  // namespace
}  // namespace raytest

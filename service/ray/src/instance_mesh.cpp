// Scene object instances as triangle meshes. Paths follow the viewers'
// outlines corner for corner; arcs are cut finer than the outline's eight
// chords so that a rendered circle looks round, with every point of the
// outline a corner of the surface.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "quillan/ray/generators.h"
#include "quillan/ray/project.h"

namespace quillan::ray {
namespace {

constexpr double kMeshCrease = 45;  // degrees: a sphere's facets smooth, a box keeps its edges
constexpr double kPathCrease = 30;  // arc walls smooth, a wall and its top stay apart
constexpr double kArcStep = std::numbers::pi / 32;
constexpr int kOutlineChords = 8;  // the viewers' chords of an arc band
constexpr int kMaxChords = 256;

bool finite(double v) { return std::isfinite(v); }

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Adds faces, leaving out those without area: a collapsed band end or a flat
// band without width adds nothing.
class Builder {
 public:
  explicit Builder(Mesh& mesh) : m_(mesh) {}

  std::uint32_t vertex(double x, double y, double z) {
    m_.Vertices.push_back({x, y, z});
    return static_cast<std::uint32_t>(m_.Vertices.size() - 1);
  }
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a == b || b == c || a == c) return;
    const Vec3 e1 = sub(m_.Vertices[b], m_.Vertices[a]);
    const Vec3 e2 = sub(m_.Vertices[c], m_.Vertices[a]);
    const Vec3 n = cross(e1, e2);
    if (!(dot(n, n) > 1e-18 * dot(e1, e1) * dot(e2, e2))) return;
    m_.Triangles.push_back({a, b, c});
  }
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }

 private:
  Mesh& m_;
};

struct Point2 {
  double x = 0, y = 0;
};

// The two corners of a band's cross-section; equal where it is collapsed.
struct Section {
  Point2 first, second;
};

// A straight band from node a toward node b. carried holds the end corners
// of the straight band before, which a band without a start section of its
// own (bit 20) starts from.
void straightBand(const PathNode& a, const PathNode& b, bool extruded, std::optional<Section>& carried,
                  Builder& mesh) {
  Section s;
  bool startCap = true;
  if ((a.Flags & path_flag::NoStartSection) && carried) {
    s = *carried;
    startCap = false;
  } else if (a.Flags & path_flag::StartCollapsed) {
    s = {{a.X, a.Y}, {a.X, a.Y}};
  } else {
    s = {{a.Dx * a.B1 + a.Dy * a.A, a.Dy * a.B1 - a.Dx * a.A}, {a.Dx * a.B2 + a.Dy * a.A, a.Dy * a.B2 - a.Dx * a.A}};
  }
  Section e;
  if (a.Flags & path_flag::EndCollapsed) {
    e = {{b.X, b.Y}, {b.X, b.Y}};
  } else {
    e = {{a.Ex * a.F1 + a.Ey * a.E, a.Ey * a.F1 - a.Ex * a.E}, {a.Ex * a.F2 + a.Ey * a.E, a.Ey * a.F2 - a.Ex * a.E}};
  }
  carried = e;
  const std::uint32_t s1 = mesh.vertex(s.first.x, s.first.y, 0), s2 = mesh.vertex(s.second.x, s.second.y, 0);
  const std::uint32_t e1 = mesh.vertex(e.first.x, e.first.y, 0), e2 = mesh.vertex(e.second.x, e.second.y, 0);
  if (!extruded) {
    mesh.quad(s1, s2, e2, e1);
    return;
  }
  const std::uint32_t t1 = mesh.vertex(s.first.x, s.first.y, 1), t2 = mesh.vertex(s.second.x, s.second.y, 1);
  const std::uint32_t f1 = mesh.vertex(e.first.x, e.first.y, 1), f2 = mesh.vertex(e.second.x, e.second.y, 1);
  mesh.quad(s1, e1, f1, t1);
  const bool wall = (a.Flags & path_flag::StartCollapsed) && (a.Flags & path_flag::EndCollapsed);
  if (wall) return;  // a line with height: one wall, not two on top of each other
  mesh.quad(s2, t2, f2, e2);
  mesh.quad(s1, s2, e2, e1);
  mesh.quad(t1, f1, f2, t2);
  if (startCap) mesh.quad(s1, t1, t2, s2);
  mesh.quad(e1, e2, f2, f1);
}

// An arc band of node a. Both ends collapsed make a single arc of radius
// HalfWidth (a wall when extruded, nothing when flat).
bool arcBand(const PathNode& a, bool extruded, Builder& mesh, std::string& error) {
  double sweep = a.Sweep;
  if (extruded && a.Complement != 0) sweep = 2 * std::numbers::pi - a.Sweep;
  for (double v : {sweep, a.StartAngle, a.EndAngle, a.Radius, a.HalfWidth, a.WidthChange, a.CentreX, a.CentreY})
    if (!finite(v)) {
      error = "an arc band holds a value that is not a number";
      return false;
    }
  // A multiple of the outline's eight chords, so that its points are corners here too.
  const int n = kOutlineChords * static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / kArcStep / kOutlineChords),
                                                             1.0, double{kMaxChords / kOutlineChords}));
  const bool startCollapsed = a.Flags & path_flag::ArcStartCollapsed;
  const bool endCollapsed = a.Flags & path_flag::ArcEndCollapsed;
  const bool single = startCollapsed && endCollapsed;
  struct Station {
    std::uint32_t in0, out0, in1, out1;
  };
  std::vector<Station> st(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const double t = k < n ? a.StartAngle + sweep * k / n : a.EndAngle;
    const double g = a.HalfWidth + a.WidthChange * k / n;
    const double c = std::cos(t), s = std::sin(t);
    double rIn = a.Radius - g, rOut = a.Radius + g;
    if (single || (k == 0 && startCollapsed)) {
      rIn = rOut = a.HalfWidth;
    } else if (k == n && endCollapsed) {
      rIn = rOut = a.Radius;
    }
    Station& p = st[static_cast<std::size_t>(k)];
    const double xi = a.CentreX + rIn * c, yi = a.CentreY + rIn * s;
    const double xo = a.CentreX + rOut * c, yo = a.CentreY + rOut * s;
    p.in0 = mesh.vertex(xi, yi, 0);
    p.out0 = rIn == rOut ? p.in0 : mesh.vertex(xo, yo, 0);
    if (extruded) {
      p.in1 = mesh.vertex(xi, yi, 1);
      p.out1 = rIn == rOut ? p.in1 : mesh.vertex(xo, yo, 1);
    }
  }
  for (int k = 0; k < n; ++k) {
    const Station& p = st[static_cast<std::size_t>(k)];
    const Station& q = st[static_cast<std::size_t>(k) + 1];
    if (!extruded) {
      mesh.quad(p.in0, p.out0, q.out0, q.in0);
      continue;
    }
    mesh.quad(p.in0, q.in0, q.in1, p.in1);
    if (single) continue;
    mesh.quad(p.out0, p.out1, q.out1, q.out0);
    mesh.quad(p.in0, p.out0, q.out0, q.in0);
    mesh.quad(p.in1, q.in1, q.out1, p.out1);
  }
  if (extruded && !single) {
    const Station& first = st.front();
    const Station& last = st.back();
    if (!startCollapsed) mesh.quad(first.in0, first.in1, first.out1, first.out0);
    if (!endCollapsed) mesh.quad(last.in0, last.out0, last.out1, last.in1);
  }
  return true;
}

bool pathMesh(const PathGeometry& path, bool closed, Builder& mesh, std::string& error) {
  const auto& nodes = path.Nodes;
  if (nodes.empty()) return true;
  std::optional<Section> carried;
  const auto band = [&](const PathNode& a, const PathNode& b) {
    const std::uint32_t kind = a.Flags & path_flag::BandKind;
    if (kind == path_flag::FlatStraight || kind == path_flag::ExtrudedStraight) {
      straightBand(a, b, kind == path_flag::ExtrudedStraight, carried, mesh);
      return true;
    }
    carried.reset();
    return arcBand(a, kind == path_flag::ExtrudedArc, mesh, error);
  };
  if (closed && !band(nodes.back(), nodes.front())) return false;
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    if (!band(nodes[i], nodes[i + 1])) return false;
  return true;
}

}  // namespace

bool instanceMesh(const SceneInstance& instance, Mesh& out, std::string& error) {
  out = Mesh{};
  for (double v : instance.ObjectMatrix.m)
    if (!finite(v)) {
      error = "its object matrix holds a value that is not a number";
      return false;
    }
  std::copy(instance.ObjectMatrix.m.begin(), instance.ObjectMatrix.m.end(), out.ObjectMatrix.begin());
  Builder mesh(out);
  double crease = 0;  // 0: flat shading
  if (const auto* t = std::get_if<TriangleGeometry>(&instance.Geometry)) {
    for (const Point3& p : t->Points) mesh.vertex(p.x, p.y, p.z);
    mesh.triangle(0, 1, 2);
  } else if (const auto* g = std::get_if<MeshGeometry>(&instance.Geometry)) {
    const std::int64_t rows = g->Rows, cols = g->Columns;
    if (rows < 0 || cols < 0 || static_cast<std::uint64_t>(rows * cols) != g->Points.size() ||
        g->Points.size() > UINT32_MAX) {
      error = "its point mesh does not hold rows x columns points";
      return false;
    }
    for (const Point3& p : g->Points) mesh.vertex(p.x, p.y, p.z);
    // A closed mesh wraps round; with only two rows (or columns) the wrap
    // would lay the same faces twice.
    const bool closed = instance.MeshFlags & kMeshClosed;
    const std::int64_t rowQuads = closed && rows > 2 ? rows : rows - 1;
    const std::int64_t colQuads = closed && cols > 2 ? cols : cols - 1;
    const auto at = [&](std::int64_t r, std::int64_t c) { return static_cast<std::uint32_t>((r % rows) * cols + c % cols); };
    for (std::int64_t r = 0; r < rowQuads; ++r)
      for (std::int64_t c = 0; c < colQuads; ++c) mesh.quad(at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c + 1));
    crease = kMeshCrease;
  } else if (const auto* f = std::get_if<FaceMeshGeometry>(&instance.Geometry)) {
    if (f->Vertices.size() > UINT32_MAX) {
      error = "its face mesh has too many vertices";
      return false;
    }
    for (const Point3& p : f->Vertices) mesh.vertex(p.x, p.y, p.z);
    for (const MeshFace& face : f->Faces) {
      const auto& v = face.Vertices;
      const int corners = face.VertexCount;
      if (corners != 3 && corners != 4) {
        error = "a face of its face mesh has " + std::to_string(corners) + " corners";
        return false;
      }
      for (int k = 0; k < corners; ++k)
        if (v[static_cast<std::size_t>(k)] >= f->Vertices.size()) {
          error = "a face of its face mesh names a vertex the mesh does not have";
          return false;
        }
      if (corners == 3) {
        mesh.triangle(v[0], v[1], v[2]);
      } else {
        mesh.quad(v[0], v[1], v[2], v[3]);
      }
    }
    crease = kMeshCrease;
  } else if (const auto* p = std::get_if<PathGeometry>(&instance.Geometry)) {
    if (!pathMesh(*p, instance.PathFlags & kPathClosed, mesh, error)) return false;
    crease = kPathCrease;
  }
  for (const Vec3& v : out.Vertices)
    if (!finite(v.x) || !finite(v.y) || !finite(v.z)) {
      error = "its geometry holds a value that is not a number";
      return false;
    }
  if (crease > 0 && !out.Triangles.empty()) smoothNormals(out, crease);
  return true;
}

Material defaultMaterial() {
  Layer l;
  l.pigment.Generator = kPlainColour;
  l.pigment.Red = l.pigment.Green = l.pigment.Blue = 0.8;
  l.finish.Flags = kFinishDiffuse | kFinishPhong;
  l.finish.Ambient = 0.15;
  l.finish.Diffuse = 0.7;
  l.finish.Phong = 0.25;
  l.finish.PhongTightness = 40;
  return Material{{l}};
}

}  // namespace quillan::ray

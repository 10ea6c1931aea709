// DXF entities into scene objects: lines, arcs, faces, solids, polylines and block inserts.
#include "converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "geometry.h"
#include "paths.h"
#include "quillan/blocks.h"
#include "quillan/dxf_curves.h"
#include "quillan/kern_list.hpp"

namespace quillan::dxfconv {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Coordinates beyond this are refused: cameras and boxes made from them
// would overflow, and nothing drawn that large keeps a usable precision.
constexpr double kMaxCoordinate = 1e15;
constexpr std::int32_t kMeshClosedN = 32;   // POLYLINE flag: mesh closed in N
constexpr std::int32_t kSplineFrame = 16;   // VERTEX flag: a control point, not on the curve

// The drawing's (x, y, z) as scene coordinates (x, z, y).
const AffineMatrix kDrawingToScene = frame({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});

bool finite_thickness(double t) { return std::isfinite(t) && t != 0; }

Point3 point_of(const pnt_3d& p) { return {p.x, p.y, p.z}; }
Point3 extrusion_of(const entity& e) { return {e.extrusion[0], e.extrusion[1], e.extrusion[2]}; }

// The plane of an entity in its object coordinate system at an elevation:
// (x, y) in the plane, z from 0 to 1 across the thickness (the unit normal
// when the entity is flat).
AffineMatrix plane_of(const entity& e, double elevation, bool& extruded) {
  const Ocs o = ocs_of(extrusion_of(e));
  extruded = finite_thickness(e.thickness);
  return frame(o.ax, o.ay, extruded ? o.az * e.thickness : o.az, o.az * elevation);
}

SceneInstance path_instance(PathGeometry&& g, bool closed, const AffineMatrix& m) {
  SceneInstance in;
  in.TypeCode = instance_type::Path;
  in.PathFlags = closed ? kPathClosed : 0;
  in.ObjectMatrix = m;
  in.Geometry = std::move(g);
  return in;
}

std::optional<SceneInstance> outline_instance(const Outline& outline, bool extruded, const AffineMatrix& m) {
  PathGeometry g = path_of(outline, extruded);
  if (g.Nodes.empty()) return std::nullopt;
  return path_instance(std::move(g), outline.closed, m);
}

SceneInstance triangle(const Point3& a, const Point3& b, const Point3& c) {
  SceneInstance in;
  in.TypeCode = instance_type::Triangle;
  in.Geometry = TriangleGeometry{{a, b, c}};
  return in;
}

SceneInstance point_mesh(std::int32_t rows, std::int32_t columns, std::vector<Point3>&& points, bool closed) {
  SceneInstance in;
  in.TypeCode = instance_type::PointMesh;
  in.MeshFlags = closed ? kMeshClosed : 0;
  in.Geometry = MeshGeometry{rows, columns, std::move(points)};
  return in;
}

SceneInstance face_mesh(FaceMeshGeometry&& g) {
  SceneInstance in;
  in.TypeCode = instance_type::FaceMesh;
  in.Geometry = std::move(g);
  return in;
}

MeshFace face(std::initializer_list<std::uint32_t> corners, std::uint8_t visible = 0x0F) {
  MeshFace f;
  f.VertexCount = static_cast<std::uint8_t>(corners.size());
  std::copy(corners.begin(), corners.end(), f.Vertices.begin());
  f.VisibleEdges = visible;
  return f;
}

// ---- Lines, arcs, circles ------------------------------------------------------------

// A line in a plane of its own: along x from its start, extruded along the
// entity's normal. A line along its own extrusion, or of length 0 with a
// thickness, is the flat line the extrusion sweeps.
std::optional<SceneInstance> line(const entity& e, const AffineMatrix& m) {
  const auto& l = *static_cast<const line_ent*>(e.geometry);
  Point3 p{l.x1, l.y1, l.z1}, q{l.x2, l.y2, l.z2};
  const Point3 n = ocs_of(extrusion_of(e)).az;
  double t = finite_thickness(e.thickness) ? e.thickness : 0;
  Point3 x = unit(q - p);
  if (length(x) == 0) {
    if (t == 0) return std::nullopt;
    q = p + n * t;
    x = unit(q - p);
    t = 0;
  }
  Point3 y = unit(cross(n, x));
  double from = 0, to = length(q - p);
  if (length(cross(n, x)) < 1e-9) {
    const double along = t * dot(n, x);
    from = std::min(0.0, along);
    to = std::max(to, to + along);
    t = 0;
    y = ocs_of(x).ax;
  }
  const Point3 z = t != 0 ? n * t : cross(x, y);
  Outline o;
  o.segments.push_back(straight({from, 0}, {to, 0}));
  return outline_instance(o, t != 0, then(frame(x, y, z, p), m));
}

std::optional<SceneInstance> circle(const entity& e, const AffineMatrix& m) {
  const auto& c = *static_cast<const circle_ent*>(e.geometry);
  if (!(c.radius > 0)) return std::nullopt;
  bool extruded = false;
  const AffineMatrix plane = plane_of(e, c.cz, extruded);
  Outline o;
  o.closed = true;
  o.segments.push_back(arc({c.cx, c.cy}, c.radius, 0, 2 * std::numbers::pi));
  return outline_instance(o, extruded, then(plane, m));
}

// Counter-clockwise from the start angle to the end angle; equal angles
// make the whole circle.
std::optional<SceneInstance> arc_entity(const entity& e, const AffineMatrix& m) {
  const auto& a = *static_cast<const arc_ent*>(e.geometry);
  if (!(a.radius > 0) || !std::isfinite(a.start_angle) || !std::isfinite(a.end_angle)) return std::nullopt;
  double sweep = std::fmod(a.end_angle - a.start_angle, 360.0);
  if (sweep <= 0) sweep += 360;
  bool extruded = false;
  const AffineMatrix plane = plane_of(e, a.cz, extruded);
  Outline o;
  o.segments.push_back(arc({a.cx, a.cy}, a.radius, a.start_angle * kDegree, sweep * kDegree));
  return outline_instance(o, extruded, then(plane, m));
}

// ---- Faces --------------------------------------------------------------------------

// Without hidden edges a triangle, or a quad as a 2 x 2 mesh whose rows
// are the edges 1-2 and 4-3; with hidden edges one face of a face mesh.
std::optional<SceneInstance> face3d(const entity& e, const AffineMatrix& m) {
  const auto& f = *static_cast<const face3d_ent*>(e.geometry);
  const pnt_3d* c = f.corner;
  // By value: a corner written as -0.0 is the same corner as 0.0.
  const bool is_triangle = c[2].x == c[3].x && c[2].y == c[3].y && c[2].z == c[3].z;
  Point3 w[4];
  for (int k = 0; k < 4; ++k) w[k] = apply(m, point_of(c[k]));
  const int hidden = f.invisible & 0x0F;
  if (hidden == 0) {
    if (is_triangle) return triangle(w[0], w[1], w[2]);
    return point_mesh(2, 2, {w[0], w[1], w[3], w[2]}, false);
  }
  auto shown = [&](int edge) { return (hidden & (1 << edge)) == 0; };
  FaceMeshGeometry g;
  if (is_triangle) {
    g.Vertices = {w[0], w[1], w[2]};
    // The closing edge of a triangle is the quad's fourth.
    g.Faces.push_back(face({0, 1, 2}, static_cast<std::uint8_t>(shown(0) | shown(1) << 1 | shown(3) << 2)));
  } else {
    g.Vertices = {w[0], w[1], w[2], w[3]};
    g.Faces.push_back(face({0, 1, 2, 3},
                           static_cast<std::uint8_t>(shown(0) | shown(1) << 1 | shown(2) << 2 | shown(3) << 3)));
  }
  return face_mesh(std::move(g));
}

// SOLID and TRACE: corners 1, 2, 4, 3 in their plane (at the first corner's
// elevation); a third corner equal to the fourth makes a triangle. With a
// thickness, the prism over that outline.
std::optional<SceneInstance> filled(const entity& e, const AffineMatrix& m) {
  static_assert(sizeof(solid_ent) == sizeof(trace_ent));
  const pnt_3d* c = static_cast<const solid_ent*>(e.geometry)->corner;
  bool extruded = false;
  const AffineMatrix at = then(plane_of(e, c[0].z, extruded), m);
  const bool is_triangle = c[2].x == c[3].x && c[2].y == c[3].y;
  const int order[4] = {0, 1, 3, 2};
  const int count = is_triangle ? 3 : 4;
  std::vector<Point3> base, top;
  for (int k = 0; k < count; ++k) {
    const pnt_3d& p = c[is_triangle ? k : order[k]];
    base.push_back(apply(at, {p.x, p.y, 0}));
    top.push_back(apply(at, {p.x, p.y, 1}));
  }
  if (!extruded) {
    if (is_triangle) return triangle(base[0], base[1], base[2]);
    return point_mesh(2, 2, {base[0], base[1], base[3], base[2]}, false);
  }
  FaceMeshGeometry g;
  g.Vertices = base;
  g.Vertices.insert(g.Vertices.end(), top.begin(), top.end());
  const auto n = static_cast<std::uint32_t>(count);
  if (count == 3) {
    g.Faces.push_back(face({2, 1, 0}));
    g.Faces.push_back(face({n, n + 1, n + 2}));
  } else {
    g.Faces.push_back(face({3, 2, 1, 0}));
    g.Faces.push_back(face({n, n + 1, n + 2, n + 3}));
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t j = (k + 1) % n;
    g.Faces.push_back(face({k, j, n + j, n + k}));
  }
  return face_mesh(std::move(g));
}

// ---- Polylines ---------------------------------------------------------------------

struct Vertex {
  Point3 p;
  double start_width = 0, end_width = 0, bulge = 0;
  std::int32_t flags = 0;
  std::int32_t index[4] = {};
};

// The vertices of a polyline, from VERTEX entities or from the compact form.
std::vector<Vertex> vertices_of(const polyline_ent& pl) {
  std::vector<Vertex> out;
  out.reserve(static_cast<std::size_t>(std::max(0, ll_get_list_count(pl.vertices))));
  for_each_item(pl.vertices, [&](void* data, std::int32_t) {
    if (data == nullptr) return;
    if (pl.flags & TG_PLINE_COMPACT) {
      const auto* pv = static_cast<const pvertex_ent*>(data);
      for (std::int32_t i = 0; pv->points && i < pv->count; ++i) out.push_back({point_of(pv->points[i])});
      return;
    }
    const auto* ve = static_cast<const entity*>(data);
    const auto* v = static_cast<const vertex_ent*>(ve->geometry);
    if (v == nullptr) return;
    Vertex x{point_of(v->point), v->start_width, v->end_width, v->bulge, v->flags, {}};
    std::copy(std::begin(v->index), std::end(v->index), x.index);
    out.push_back(x);
  });
  return out;
}

bool is_face_record(const Vertex& v) { return (v.flags & TG_VERTEX_FACE) && !(v.flags & TG_VERTEX_MESH); }

// Faces of 3 or 4 corners over the mesh points; a corner's number is
// 1-based and negative when the edge starting there is hidden. A face that
// names a point the mesh does not have is left out.
std::optional<SceneInstance> polyface(const std::vector<Vertex>& vs, const AffineMatrix& m) {
  FaceMeshGeometry g;
  for (const Vertex& v : vs)
    if (!is_face_record(v)) g.Vertices.push_back(apply(m, v.p));
  const auto points = static_cast<std::int64_t>(g.Vertices.size());
  for (const Vertex& v : vs) {
    if (!is_face_record(v)) continue;
    const int n = v.index[3] == 0 ? 3 : 4;
    MeshFace f;
    f.VisibleEdges = 0;
    bool ok = true;
    for (int k = 0; k < n; ++k) {
      const std::int64_t i = std::llabs(static_cast<std::int64_t>(v.index[k]));
      if (i < 1 || i > points) ok = false;
      f.Vertices[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(i - 1);
      if (v.index[k] > 0) f.VisibleEdges = static_cast<std::uint8_t>(f.VisibleEdges | 1 << k);
    }
    if (!ok) continue;
    f.VertexCount = static_cast<std::uint8_t>(n);
    if (n == 4 && f.Vertices[3] == f.Vertices[2]) {  // a triangle written with four corners
      f.VertexCount = 3;
      f.VisibleEdges = static_cast<std::uint8_t>((f.VisibleEdges & 0x3) | ((f.VisibleEdges >> 1) & 0x4));
      f.Vertices[3] = 0;
    }
    g.Faces.push_back(f);
  }
  if (g.Faces.empty()) return std::nullopt;
  return face_mesh(std::move(g));
}

// M x N points, N to a row. A mesh closed both ways keeps the closed flag;
// closed one way only, it repeats its first row or column at the end.
std::optional<SceneInstance> polygon_mesh(const polyline_ent& pl, const std::vector<Vertex>& vs,
                                          const AffineMatrix& m) {
  const std::int64_t rows = pl.m_count, cols = pl.n_count;
  if (rows < 1 || cols < 1) return std::nullopt;
  std::vector<const Vertex*> grid;
  for (const Vertex& v : vs)
    if (v.flags & TG_VERTEX_MESH) grid.push_back(&v);
  if (static_cast<std::int64_t>(grid.size()) < rows * cols) {
    grid.clear();
    for (const Vertex& v : vs) grid.push_back(&v);
  }
  if (static_cast<std::int64_t>(grid.size()) < rows * cols) return std::nullopt;
  const bool closed_m = pl.flags & TG_PLINE_CLOSED, closed_n = pl.flags & kMeshClosedN;
  const bool both = closed_m && closed_n;
  const std::int64_t out_rows = rows + (closed_m && !both ? 1 : 0);
  const std::int64_t out_cols = cols + (closed_n && !both ? 1 : 0);
  std::vector<Point3> points;
  points.reserve(static_cast<std::size_t>(out_rows * out_cols));
  for (std::int64_t r = 0; r < out_rows; ++r)
    for (std::int64_t c = 0; c < out_cols; ++c)
      points.push_back(apply(m, grid[static_cast<std::size_t>((r % rows) * cols + c % cols)]->p));
  return point_mesh(static_cast<std::int32_t>(out_rows), static_cast<std::int32_t>(out_cols), std::move(points),
                    both);
}

std::vector<const Vertex*> curve_vertices(const std::vector<Vertex>& vs) {
  std::vector<const Vertex*> out;
  for (const Vertex& v : vs)
    if (!(v.flags & kSplineFrame)) out.push_back(&v);
  return out;
}

// A 2-D polyline in its plane: widths (each vertex's, else the polyline's
// defaults), bulges and thickness.
std::optional<SceneInstance> flat_polyline(const entity& e, const polyline_ent& pl, const std::vector<Point2>& at,
                                           const std::vector<const Vertex*>& vs, double elevation,
                                           const AffineMatrix& m) {
  const std::size_t n = at.size();
  if (n < 2) return std::nullopt;
  auto widths = [&](std::size_t i, double& w0, double& w1) {
    w0 = vs[i]->start_width;
    w1 = vs[i]->end_width;
    if (w0 == 0 && w1 == 0) {
      w0 = pl.start_width;
      w1 = pl.end_width;
    }
    w0 = std::isfinite(w0) ? std::fabs(w0) / 2 : 0;
    w1 = std::isfinite(w1) ? std::fabs(w1) / 2 : 0;
  };
  Outline o;
  o.closed = pl.flags & TG_PLINE_CLOSED;
  const std::size_t pieces = o.closed ? n : n - 1;
  for (std::size_t i = 0; i < pieces; ++i) {
    double w0, w1;
    widths(i, w0, w1);
    o.segments.push_back(bulged(at[i], at[(i + 1) % n], vs[i]->bulge, w0, w1));
  }
  bool extruded = false;
  const AffineMatrix plane = plane_of(e, elevation, extruded);
  return outline_instance(o, extruded, then(plane, m));
}

std::optional<SceneInstance> polyline(const entity& e, const AffineMatrix& m) {
  const auto& pl = *static_cast<const polyline_ent*>(e.geometry);
  const std::vector<Vertex> vs = vertices_of(pl);
  if (pl.flags & TG_PLINE_POLYFACE) return polyface(vs, m);
  if (pl.flags & TG_PLINE_MESH) return polygon_mesh(pl, vs, m);

  const std::vector<const Vertex*> curve = curve_vertices(vs);
  bool three_d = pl.flags & TG_PLINE_3D;
  for (const Vertex* v : curve) three_d = three_d || (v->flags & TG_VERTEX_3D);
  if (!three_d) {
    std::vector<Point2> at;
    for (const Vertex* v : curve) at.push_back({v->p.x, v->p.y});
    return flat_polyline(e, pl, at, curve, pl.point.z, m);
  }
  if (curve.size() < 2) return std::nullopt;
  // A 3-D polyline with a thickness that lies in its entity's plane is
  // drawn as that plane's extruded outline.
  if (finite_thickness(e.thickness)) {
    const Ocs o = ocs_of(extrusion_of(e));
    const double elevation = dot(curve[0]->p, o.az);
    bool planar = true;
    std::vector<Point2> at;
    for (const Vertex* v : curve) {
      const double scale = 1 + length(v->p);
      planar = planar && std::fabs(dot(v->p, o.az) - elevation) <= 1e-9 * scale;
      at.push_back({dot(v->p, o.ax), dot(v->p, o.ay)});
    }
    if (planar) {
      std::vector<Vertex> thin(curve.size());
      std::vector<const Vertex*> plain;
      for (const Vertex& v : thin) plain.push_back(&v);
      polyline_ent no_widths = pl;
      no_widths.start_width = no_widths.end_width = 0;
      return flat_polyline(e, no_widths, at, plain, elevation, m);
    }
  }
  std::vector<Point3> points;
  for (const Vertex* v : curve) points.push_back(apply(m, v->p));
  if (pl.flags & TG_PLINE_CLOSED) points.push_back(points.front());
  const auto n = static_cast<std::int32_t>(points.size());
  return point_mesh(1, n, std::move(points), false);
}

// ---- Curves of the later releases ----------------------------------------------------

// An ellipse is a circle of its major radius in a frame whose y axis is
// shortened by its ratio: the viewers cut it into the chords of their arcs.
std::optional<SceneInstance> ellipse(const entity& e, const AffineMatrix& m) {
  dxf::EllipseFrame f;
  if (!dxf::ellipse_frame(*static_cast<const ellipse_ent*>(e.geometry), e.extrusion, f)) return std::nullopt;
  const Point3 major = point_of(f.major), minor = point_of(f.minor);
  const double r = length(major);
  Outline o;
  o.closed = f.closed;
  o.segments.push_back(arc({0, 0}, r, f.start, f.sweep));
  const AffineMatrix plane = frame(major * (1 / r), minor * (1 / r), unit(cross(major, minor)), point_of(f.center));
  return outline_instance(o, false, then(plane, m));
}

// The normal of the plane a chain of points lies in (Newell's rule), or none.
Point3 chain_normal(const std::vector<pnt_3d>& points) {
  Point3 n{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point3 a = point_of(points[i]), b = point_of(points[(i + 1) % points.size()]);
    n = n + Point3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  return unit(n);
}

// A chain of points in world coordinates: a path in its plane when it has
// one (the hint's, else its own), else a 1 x N point mesh as a 3-D polyline is.
std::optional<SceneInstance> chain(const std::vector<pnt_3d>& points, bool closed, const Point3& hint,
                                   const AffineMatrix& m) {
  if (points.size() < 2) return std::nullopt;
  for (const Point3& normal : {hint, chain_normal(points), Point3{0, 0, 1}}) {
    if (length(normal) == 0) continue;
    const double n[3] = {normal.x, normal.y, normal.z};
    const dxf::Axes ax = dxf::ocs_axes(n);
    const Point3 x = point_of(ax.x), y = point_of(ax.y), z = point_of(ax.z);
    const double elevation = dot(point_of(points[0]), z);
    bool planar = true;
    std::vector<Point2> at;
    for (const pnt_3d& p : points) {
      const Point3 q = point_of(p);
      planar = planar && std::fabs(dot(q, z) - elevation) <= 1e-9 * (1 + length(q));
      at.push_back({dot(q, x), dot(q, y)});
    }
    if (!planar) continue;
    Outline o;
    o.closed = closed;
    const std::size_t pieces = closed ? at.size() : at.size() - 1;
    for (std::size_t i = 0; i < pieces; ++i) o.segments.push_back(straight(at[i], at[(i + 1) % at.size()]));
    return outline_instance(o, false, then(frame(x, y, z, z * elevation), m));
  }
  std::vector<Point3> mesh;
  for (const pnt_3d& p : points) mesh.push_back(apply(m, point_of(p)));
  if (closed) mesh.push_back(mesh.front());
  const auto n = static_cast<std::int32_t>(mesh.size());
  return point_mesh(1, n, std::move(mesh), false);
}

std::optional<SceneInstance> spline(const entity& e, const AffineMatrix& m) {
  const auto& s = *static_cast<const spline_ent*>(e.geometry);
  bool closed = false;
  const std::vector<pnt_3d> points = dxf::spline_points(s, dxf::kViewerChordsPerTurn, closed);
  return chain(points, closed, point_of(s.normal), m);
}

std::string layer_name(const char* field) { return std::string(field, strnlen(field, TG_NAME_LEN)); }

// An insert with a zero scale flattens its block: the object matrix of a
// member drawn in its own frame (a path) then loses an axis.  That axis is
// given back a billionth of the matrix's size, at right angles to the rest:
// nothing a viewer or a picture shows, but a frame the ray tracer can invert.
AffineMatrix with_every_axis(AffineMatrix t) {
  Point3 rows[3] = {{t.m[0], t.m[1], t.m[2]}, {t.m[3], t.m[4], t.m[5]}, {t.m[6], t.m[7], t.m[8]}};
  const double size = std::max({length(rows[0]), length(rows[1]), length(rows[2])});
  if (!(size > 0) || std::fabs(determinant(t)) > 1e-9 * size * size * size) return t;
  std::vector<Point3> basis;  // an orthonormal basis of what the rows span
  for (Point3& r : rows) {
    Point3 rest = r;
    for (const Point3& u : basis) rest = rest - u * dot(rest, u);
    if (length(rest) > 1e-6 * size) {
      basis.push_back(unit(rest));
      continue;
    }
    // A row in the span of those before it: nudged out of it.
    Point3 away{};
    for (const Point3& axis : {Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{0, 0, 1}}) {
      Point3 a = axis;
      for (const Point3& u : basis) a = a - u * dot(a, u);
      if (length(a) > length(away)) away = a;
    }
    away = unit(away);
    r = r + away * (1e-9 * size);
    basis.push_back(away);
  }
  return {{rows[0].x, rows[0].y, rows[0].z, rows[1].x, rows[1].y, rows[1].z, rows[2].x, rows[2].y, rows[2].z, t.m[9],
           t.m[10], t.m[11]}};
}

}  // namespace

// ---- The box ------------------------------------------------------------------------

void Box::add(const Point3& p) {
  for (double v : {p.x, p.y, p.z}) {
    if (!(std::fabs(v) <= kMaxCoordinate)) {
      throw ImportError(SceneStatus::BadRecord, "The drawing holds a coordinate beyond 1e15 (" +
                                                    std::to_string(v) + "), which no scene can hold.");
    }
  }
  const double c[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    min[k] = std::min(min[k], c[k]);
    max[k] = std::max(max[k], c[k]);
  }
}

void Converter::add_to_box(const SceneInstance& in, Box& box) {
  if (const auto* t = std::get_if<TriangleGeometry>(&in.Geometry)) {
    for (const Point3& p : t->Points) box.add(apply(in.ObjectMatrix, p));
  } else if (const auto* g = std::get_if<MeshGeometry>(&in.Geometry)) {
    for (const Point3& p : g->Points) box.add(apply(in.ObjectMatrix, p));
  } else if (const auto* f = std::get_if<FaceMeshGeometry>(&in.Geometry)) {
    for (const Point3& p : f->Vertices) box.add(apply(in.ObjectMatrix, p));
  } else if (const auto* path = std::get_if<PathGeometry>(&in.Geometry)) {
    const bool extruded = !path->Nodes.empty() && (path->Nodes.front().Flags & path_flag::ExtrudedStraight);
    for_each_outline_point(*path, in.PathFlags & kPathClosed, extruded,
                           [&](const Point3& p) { box.add(apply(in.ObjectMatrix, p)); });
  }
}

// ---- The walk -----------------------------------------------------------------------------

struct Converter::Placement {
  AffineMatrix m = kDrawingToScene;  // block space to scene
  std::string layer;                 // what members on layer "0" take: the insert's layer
  std::uint32_t top_handle = 0;      // the drawing's INSERT the members come from
};

Converter::Converter(data_area& area, ObjectSink& sink, Limits limits) : area_(area), sink_(sink), limits_(limits) {}

void Converter::run() { walk(area_.entities, Placement{}, 0); }

void Converter::walk(const list_hdr* entities, const Placement& at, int depth) {
  for_each_item(entities, [&](void* data, std::int32_t) {
    if (++visits_ > limits_.visits) {
      throw ImportError(SceneStatus::BadRecord, "The drawing's inserts place more than " +
                                                    std::to_string(limits_.visits) + " entities.");
    }
    if (data != nullptr) convert(*static_cast<const entity*>(data), at, depth);
  });
}

void Converter::convert(const entity& e, const Placement& at, int depth) {
  if (e.geometry == nullptr || e.paper_space != 0 || e.visibility != 0) return;
  std::optional<SceneInstance> made;
  switch (e.entity_type) {
    case TG_LINE:
    case TG_3DLINE: made = line(e, at.m); break;
    case TG_CIRCLE: made = circle(e, at.m); break;
    case TG_ARC: made = arc_entity(e, at.m); break;
    case TG_TRACE:
    case TG_SOLID: made = filled(e, at.m); break;
    case TG_3DFACE: made = face3d(e, at.m); break;
    case TG_POLYLINE: made = polyline(e, at.m); break;
    case TG_ELLIPSE: made = ellipse(e, at.m); break;
    case TG_SPLINE: made = spline(e, at.m); break;
    case TG_LEADER:
      made = chain(dxf::leader_points(*static_cast<const leader_ent*>(e.geometry)), false,
                   point_of(static_cast<const leader_ent*>(e.geometry)->normal), at.m);
      break;
    case TG_MLINE: {
      const auto& ml = *static_cast<const mline_ent*>(e.geometry);
      bool closed = false;
      for (const std::vector<pnt_3d>& line : dxf::mline_elements(ml, closed))
        if (auto element = chain(line, closed, point_of(ml.normal), at.m)) emit(e, at, std::move(*element));
      return;
    }
    case TG_INSERT: insert(e, at, depth); return;
    default: return;  // no outline: points, texts, dimensions, attributes, infinite lines, pictures
  }
  if (made) emit(e, at, std::move(*made));
}

// Each copy of the block (an array of columns x rows) is moved to the block's
// base point, scaled, put in its place in the array, turned and set at the
// insertion point, all in the insert's plane.
void Converter::insert(const entity& e, const Placement& at, int depth) {
  const auto& ins = *static_cast<const insert_ent*>(e.geometry);
  if (depth >= limits_.insert_depth) {
    throw ImportError(SceneStatus::BadRecord,
                      "The drawing nests inserts deeper than " + std::to_string(limits_.insert_depth) + ".");
  }
  char name[TG_NAME_LEN + 1] = {};
  std::memcpy(name, ins.block, TG_NAME_LEN);
  const block_ent* block = tg_find_block(&area_, name);
  if (block == nullptr || block->entities == nullptr) return;
  // A zero scale flattens the block on its axis (flat blocks are inserted
  // with a z scale of 0); with x and y both 0 nothing of it is left.
  if (!std::isfinite(ins.x_scale) || !std::isfinite(ins.y_scale) || !std::isfinite(ins.z_scale) ||
      (ins.x_scale == 0 && ins.y_scale == 0)) {
    ++dropped_inserts_;
    return;
  }
  const double turn = std::isfinite(ins.rotation) ? ins.rotation * kDegree : 0;
  const double c = std::cos(turn), s = std::sin(turn);
  const Ocs o = ocs_of(extrusion_of(e));
  const AffineMatrix plane = frame(o.ax, o.ay, o.az, {0, 0, 0});
  const Point3 base = point_of(block->base);

  Placement inner;
  const std::string own = layer_name(e.layer);
  inner.layer = own == "0" && !at.layer.empty() ? at.layer : own;
  inner.top_handle = at.top_handle != 0 ? at.top_handle : e.handle;
  const int columns = std::max(1, ins.columns), rows = std::max(1, ins.rows);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < columns; ++k) {
      const Point3 cell{k * ins.column_spacing, r * ins.row_spacing, 0};
      const Point3 scaled_base{base.x * ins.x_scale, base.y * ins.y_scale, base.z * ins.z_scale};
      const Point3 shift = cell - scaled_base;
      // Scale, shift in the array, turn about z, move to the insertion point.
      const AffineMatrix scale = frame({ins.x_scale, 0, 0}, {0, ins.y_scale, 0}, {0, 0, ins.z_scale}, shift);
      const AffineMatrix rotate = frame({c, s, 0}, {-s, c, 0}, {0, 0, 1}, point_of(ins.insert));
      inner.m = then(then(then(scale, rotate), plane), at.m);
      walk(block->entities, inner, depth + 1);
    }
  }
}

std::string Converter::warning() const {
  if (dropped_inserts_ == 0) return {};
  return std::to_string(dropped_inserts_) + (dropped_inserts_ == 1 ? " insert draws" : " inserts draw") +
         " nothing: its block is scaled to nothing (x and y scale 0, or a scale that is no number).";
}

void Converter::emit(const entity& e, const Placement& at, SceneInstance&& instance) {
  if (objects_ >= limits_.objects) {
    throw ImportError(SceneStatus::BadRecord,
                      "The drawing makes more than " + std::to_string(limits_.objects) + " objects.");
  }
  instance.ObjectMatrix = with_every_axis(instance.ObjectMatrix);
  add_to_box(instance, box_);
  const std::string own = layer_name(e.layer);
  const std::string& layer = own == "0" && !at.layer.empty() ? at.layer : own;
  ObjectSource src{e.handle, at.top_handle != 0 ? at.top_handle : e.handle, layer_hash(layer.c_str()), e.entity_type};
  sink_.add(object_record(src), instance);
  ++objects_;
}

}  // namespace quillan::dxfconv

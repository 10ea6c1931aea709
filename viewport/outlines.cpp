// Wireframe outlines of triangles, point meshes, band paths and face meshes as view segments.
#include "outlines.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "view_math.h"

namespace quillan::viewport {

namespace {

struct Point2 {
  double x = 0, y = 0;
};

// Draws view-space segments and counts those not rejected.
class Pen {
 public:
  Pen(const AffineMatrix& c, SegmentSink& sink) : c_(c), sink_(sink), projector_(sink.projector()) {}
  ViewPoint view(const Point3& p) const {
    ViewPoint out;
    view(p, out);
    return out;
  }
  void view(const Point3& p, ViewPoint& out) const {
    if (projector_) {
      projector_->point(transformed(p, c_), out);
    } else {
      out = {transformed(p, c_)};
    }
  }
  ViewPoint view(const Point2& p, double z) const { return view(Point3{p.x, p.y, z}); }
  void line(const ViewPoint& a, const ViewPoint& b) {
    if (sink_.projected_segment(a, b)) ++count_;
  }
  std::size_t count() const { return count_; }

 private:
  const AffineMatrix& c_;
  SegmentSink& sink_;
  const Projector* projector_;
  std::size_t count_ = 0;
};

// ---- Triangles and point meshes ------------------------------------------------------

void draw_triangle(const TriangleGeometry& g, Pen& pen) {
  const ViewPoint p0 = pen.view(g.Points[0]), p1 = pen.view(g.Points[1]), p2 = pen.view(g.Points[2]);
  pen.line(p0, p1);
  pen.line(p1, p2);
  pen.line(p2, p0);
}

// Row by row: each row's column edges to the previous row, then its row
// edges. A closed mesh starts with the last row as the previous one and
// closes every row from its last point to its first.
void draw_mesh(const MeshGeometry& g, bool closed, Pen& pen) {
  if (g.Rows < 1 || g.Columns < 1) return;
  const auto rows = static_cast<std::size_t>(g.Rows), cols = static_cast<std::size_t>(g.Columns);
  if (g.Points.size() / cols < rows) return;
  std::vector<ViewPoint> previous(cols), current(cols);
  auto load = [&](std::size_t row, std::vector<ViewPoint>& into) {
    const Point3* p = g.Points.data() + row * cols;
    for (std::size_t j = 0; j < cols; ++j) pen.view(p[j], into[j]);
  };
  std::size_t first_row = 0;
  if (closed) {
    load(rows - 1, previous);
  } else {
    load(0, previous);
    for (std::size_t j = 1; j < cols; ++j) pen.line(previous[j - 1], previous[j]);
    first_row = 1;
  }
  for (std::size_t r = first_row; r < rows; ++r) {
    load(r, current);
    for (std::size_t j = 0; j < cols; ++j) {
      pen.line(current[j], previous[j]);
      if (j > 0) pen.line(current[j - 1], current[j]);
    }
    if (closed) pen.line(current[cols - 1], current[0]);
    previous.swap(current);
  }
}

// ---- Paths ------------------------------------------------------------------------------

// The end corners of the straight band drawn last in the same path: where a
// band that skips its start cross-section starts from.
struct CarriedCorners {
  bool valid = false;
  Point2 c1, c2;
};

Point2 hesse(double dx, double dy, double b, double a) { return {dx * b + dy * a, dy * b - dx * a}; }

// The corners of a straight band at height 0: S1, S2 at the start, E1, E2
// at the end; collapsed ends lie on the node points.
struct StraightCorners {
  Point2 s1, s2, e1, e2;
  bool start_section = false, end_section = false, both_collapsed = false;
};

StraightCorners straight_corners(const PathNode& n, const PathNode& next, const CarriedCorners& carried) {
  using namespace path_flag;
  StraightCorners k;
  const std::uint32_t f = n.Flags;
  const bool carry = (f & NoStartSection) && carried.valid;
  if (carry) {
    k.s1 = carried.c1;
    k.s2 = carried.c2;
  } else if (f & StartCollapsed) {
    k.s1 = k.s2 = {n.X, n.Y};
  } else {
    k.s1 = hesse(n.Dx, n.Dy, n.B1, n.A);
    k.s2 = hesse(n.Dx, n.Dy, n.B2, n.A);
  }
  k.start_section = !(f & NoStartSection) && !(f & StartCollapsed);
  if (f & EndCollapsed) {
    k.e1 = k.e2 = {next.X, next.Y};
  } else {
    k.e1 = hesse(n.Ex, n.Ey, n.F1, n.E);
    k.e2 = hesse(n.Ex, n.Ey, n.F2, n.E);
    k.end_section = true;
  }
  k.both_collapsed = (f & StartCollapsed) && (f & EndCollapsed);
  return k;
}

void draw_flat_line_band(const StraightCorners& k, Pen& pen) {
  const ViewPoint s1 = pen.view(k.s1, 0), s2 = pen.view(k.s2, 0), e1 = pen.view(k.e1, 0), e2 = pen.view(k.e2, 0);
  if (k.start_section) pen.line(s2, s1);
  if (k.end_section) pen.line(e2, e1);
  if (!k.both_collapsed) pen.line(s2, e2);
  pen.line(s1, e1);
}

void draw_solid_line_band(const StraightCorners& k, bool start_drawn, Pen& pen) {
  const ViewPoint s1 = pen.view(k.s1, 0), s2 = pen.view(k.s2, 0), e1 = pen.view(k.e1, 0), e2 = pen.view(k.e2, 0);
  const ViewPoint s1h = pen.view(k.s1, 1), s2h = pen.view(k.s2, 1), e1h = pen.view(k.e1, 1), e2h = pen.view(k.e2, 1);
  auto section = [&](bool full, const ViewPoint& a, const ViewPoint& ah, const ViewPoint& b, const ViewPoint& bh) {
    pen.line(a, ah);
    if (!full) return;
    pen.line(ah, bh);
    pen.line(bh, b);
    pen.line(b, a);
  };
  if (start_drawn) section(k.start_section, s1, s1h, s2, s2h);
  section(k.end_section, e1, e1h, e2, e2h);
  if (!k.both_collapsed) {
    pen.line(s2, e2);
    pen.line(s2h, e2h);
  }
  pen.line(s1, e1);
  pen.line(s1h, e1h);
}

// Arc bands: eight chords from StartAngle by Sweep / 8, the half width
// growing by WidthChange / 8 per step. Flat bands join each new point to the
// previous one; extruded bands draw every chord at heights 0 and 1, from the
// previous point to the new one, with the cross-sections between them.
class ArcBand {
 public:
  ArcBand(const PathNode& n, bool extruded, Pen& pen) : n_(n), extruded_(extruded), pen_(pen) {}

  void draw() {
    using namespace path_flag;
    const bool start_collapsed = n_.Flags & ArcStartCollapsed, end_collapsed = n_.Flags & ArcEndCollapsed;
    double sweep = n_.Sweep;
    if (extruded_ && n_.Complement != 0) sweep = 2 * std::numbers::pi - sweep;
    const double d = sweep / 8, dw = n_.WidthChange / 8;
    double g = n_.HalfWidth;
    const double r = n_.Radius, start = n_.StartAngle;

    Point2 in, out;
    if (start_collapsed) {
      in = out = at(n_.HalfWidth, start);
      if (extruded_) vertical(in);
    } else {
      in = at(r - g, start);
      out = at(r + g, start);
      section(in, out);
    }
    if (start_collapsed && end_collapsed) {  // one arc of radius HalfWidth
      for (int k = 1; k <= 8; ++k) {
        const Point2 p = at(n_.HalfWidth, k < 8 ? start + k * d : n_.EndAngle);
        chord(in, p);
        if (extruded_) vertical(p);
        in = p;
      }
      return;
    }
    for (int k = 1; k <= 7; ++k) {
      g += dw;
      const double t = start + k * d;
      const Point2 ni = at(r - g, t), no = at(r + g, t);
      chord(in, ni);
      chord(out, no);
      section(ni, no);
      in = ni;
      out = no;
    }
    if (end_collapsed) {
      const Point2 e = at(r, n_.EndAngle);
      if (extruded_) {
        chord(in, e);
        chord(out, e);
        vertical(e);
      } else {  // from each arc's last point to the end point
        line(in, e);
        line(out, e);
      }
    } else {
      const Point2 ni = at(r - g, n_.EndAngle), no = at(r + g, n_.EndAngle);
      chord(in, ni);
      chord(out, no);
      section(ni, no);
    }
  }

 private:
  Point2 at(double radius, double angle) const {
    return {n_.CentreX + radius * std::cos(angle), n_.CentreY + radius * std::sin(angle)};
  }
  void line(const Point2& a, const Point2& b) { pen_.line(pen_.view(a, 0), pen_.view(b, 0)); }
  void chord(const Point2& previous, const Point2& next) {
    if (!extruded_) {
      line(next, previous);
      return;
    }
    pen_.line(pen_.view(previous, 0), pen_.view(next, 0));
    pen_.line(pen_.view(previous, 1), pen_.view(next, 1));
  }
  void vertical(const Point2& p) { pen_.line(pen_.view(p, 0), pen_.view(p, 1)); }
  // The rung from inner to outer; extruded, the rectangle of the four points.
  void section(const Point2& inner, const Point2& outer) {
    if (!extruded_) {
      line(inner, outer);
      return;
    }
    const ViewPoint i0 = pen_.view(inner, 0), i1 = pen_.view(inner, 1), o0 = pen_.view(outer, 0),
                    o1 = pen_.view(outer, 1);
    pen_.line(i0, i1);
    pen_.line(i1, o1);
    pen_.line(o1, o0);
    pen_.line(o0, i0);
  }

  const PathNode& n_;
  bool extruded_;
  Pen& pen_;
};

// Each segment is drawn by the band of its start node's kind; a closed
// path starts with the segment from its last node to its first.
void draw_path(const PathGeometry& g, bool closed, Pen& pen) {
  const std::vector<PathNode>& nodes = g.Nodes;
  if (nodes.empty()) return;
  CarriedCorners carried;
  auto band = [&](const PathNode& n, const PathNode& next) {
    using namespace path_flag;
    const std::uint32_t kind = n.Flags & BandKind;
    if (kind == FlatStraight || kind == ExtrudedStraight) {
      const StraightCorners k = straight_corners(n, next, carried);
      if (kind == FlatStraight) draw_flat_line_band(k, pen);
      else draw_solid_line_band(k, !(n.Flags & NoStartSection), pen);
      carried = {true, k.e1, k.e2};
    } else {
      ArcBand(n, kind == ExtrudedArc, pen).draw();
      carried.valid = false;
    }
  };
  if (closed) band(nodes.back(), nodes.front());
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) band(nodes[i], nodes[i + 1]);
}

// ---- Face meshes --------------------------------------------------------------------

// Undirected edges met so far: open addressing over a power-of-two table.
class EdgeSet {
 public:
  explicit EdgeSet(std::size_t expected) {
    std::size_t n = 16;
    while (n < 2 * expected) n <<= 1;
    slots_.assign(n, kFree);
  }
  bool insert(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t key = a < b ? (std::uint64_t{a} << 32 | b) : (std::uint64_t{b} << 32 | a);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 32 & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kFree) {
        slots_[i] = key;
        return true;
      }
    }
  }

 private:
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};
  std::vector<std::uint64_t> slots_;
};

// Visible edges only, each edge shared by two faces once (visible in either
// face), in the direction of the face that names it first.
void draw_face_mesh(const FaceMeshGeometry& g, Pen& pen) {
  std::vector<ViewPoint> v(g.Vertices.size());
  for (std::size_t i = 0; i < v.size(); ++i) pen.view(g.Vertices[i], v[i]);
  EdgeSet seen(4 * g.Faces.size());
  for (const MeshFace& f : g.Faces) {
    const int n = f.VertexCount == 4 ? 4 : 3;
    for (int k = 0; k < n; ++k) {
      if (!f.edge_visible(k)) continue;
      const std::uint32_t a = f.Vertices[static_cast<std::size_t>(k)];
      const std::uint32_t b = f.Vertices[static_cast<std::size_t>((k + 1) % n)];
      if (a == b || a >= v.size() || b >= v.size() || !seen.insert(a, b)) continue;
      pen.line(v[a], v[b]);
    }
  }
}

}  // namespace

std::size_t draw_object(const SceneInstance& in, const AffineMatrix& view, SegmentSink& sink) {
  AffineMatrix c;
  matrix_multiply(c, in.ObjectMatrix, view);
  Pen pen(c, sink);
  switch (in.TypeCode) {
    case instance_type::Triangle:
    case instance_type::TriangleAlt:
      if (const auto* g = std::get_if<TriangleGeometry>(&in.Geometry)) draw_triangle(*g, pen);
      break;
    case instance_type::PointMesh:
      if (const auto* g = std::get_if<MeshGeometry>(&in.Geometry)) draw_mesh(*g, in.MeshFlags & kMeshClosed, pen);
      break;
    case instance_type::Path:
      if (const auto* g = std::get_if<PathGeometry>(&in.Geometry)) draw_path(*g, in.PathFlags & kPathClosed, pen);
      break;
    case instance_type::FaceMesh:
      if (const auto* g = std::get_if<FaceMeshGeometry>(&in.Geometry)) draw_face_mesh(*g, pen);
      break;
    default: break;
  }
  return pen.count();
}

}  // namespace quillan::viewport

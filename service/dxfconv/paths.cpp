// Planar outlines as path geometry: straight and arc bands with widths, mitres and bulges.
#include "paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillan::dxfconv {

namespace {

using namespace path_flag;

Point2 operator+(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
Point2 operator-(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
Point2 operator*(Point2 a, double s) { return {a.x * s, a.y * s}; }
double dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
double cross(Point2 a, Point2 b) { return a.x * b.y - a.y * b.x; }
double length(Point2 a) { return std::hypot(a.x, a.y); }
Point2 at_angle(Point2 c, double r, double t) { return {c.x + r * std::cos(t), c.y + r * std::sin(t)}; }

// Arcs are cut into bands of at most a quarter turn: each band draws eight
// chords, so a circle gets 32.
constexpr double kBandTurn = std::numbers::pi / 2;
// A mitre longer than this many half widths (a nearly reversing corner) is
// cut square instead.
constexpr double kMitreLimit = 10;

bool degenerate(const Segment& s) {
  if (s.arc) return !(s.radius > 0) || s.sweep == 0;
  const double scale = 1 + std::max({std::fabs(s.p.x), std::fabs(s.p.y), std::fabs(s.q.x), std::fabs(s.q.y)});
  return length(s.q - s.p) <= 1e-12 * scale;
}

// A straight band on its way to a node: its corners at both ends (1 on the
// right of the direction of travel, 2 on the left) or an end collapsed to
// its point, and whether it starts on the cross-section the band before it
// ends on.
struct StraightBand {
  Point2 p, q, t;
  Point2 s1, s2, e1, e2;
  bool start_collapsed = false, end_collapsed = false, shared_start = false;
};

StraightBand straight_band(const Segment& s) {
  StraightBand b;
  b.p = s.p;
  b.q = s.q;
  b.t = (s.q - s.p) * (1 / length(s.q - s.p));
  const Point2 n{-b.t.y, b.t.x};
  b.s1 = s.p - n * s.w0;
  b.s2 = s.p + n * s.w0;
  b.e1 = s.q - n * s.w1;
  b.e2 = s.q + n * s.w1;
  b.start_collapsed = !(s.w0 > 0);
  b.end_collapsed = !(s.w1 > 0);
  return b;
}

// Where two wide straight bands meet: both take the mitre through the
// corner, and the second leaves it to the first to draw. Bands running on
// in one direction with one width share their square section.
void join(StraightBand& a, const Segment& sa, StraightBand& b, const Segment& sb) {
  if (a.end_collapsed || b.start_collapsed) return;
  const double wa = sa.w1, wb = sb.w0;
  const double det = cross(a.t, b.t);
  if (std::fabs(det) < 1e-9) {
    b.shared_start = dot(a.t, b.t) > 0 && std::fabs(wa - wb) <= 1e-12 * std::max(wa, wb);
    return;
  }
  const Point2 na{-a.t.y, a.t.x}, nb{-b.t.y, b.t.x};
  // The offset from the corner to where the left edges meet; the right
  // edges meet at the opposite offset.
  const Point2 m{(wa * nb.y - na.y * wb) / det, (na.x * wb - nb.x * wa) / det};
  if (!(length(m) <= kMitreLimit * std::max(wa, wb))) return;
  const Point2 v = a.q;
  a.e1 = b.s1 = v - m;
  a.e2 = b.s2 = v + m;
  b.shared_start = true;
}

// A cross-section in Hesse form: the line p . (dy, -dx) = a, its points
// b d + a (dy, -dx) for b from b1 (corner 1) to b2 (corner 2).
struct Section {
  double dx, dy, a, b1, b2;
};
Section section(Point2 c1, Point2 c2, Point2 point, Point2 t, bool collapsed) {
  if (collapsed) {
    const Point2 n{-t.y, t.x};
    return {n.x, n.y, dot(point, t), dot(point, n), dot(point, n)};
  }
  const Point2 d = (c2 - c1) * (1 / length(c2 - c1));
  const Point2 dp{d.y, -d.x};
  return {d.x, d.y, dot(c1, dp), dot(c1, d), dot(c2, d)};
}

PathNode straight_node(const StraightBand& b, bool extruded) {
  PathNode n;
  n.Flags = (extruded ? ExtrudedStraight : FlatStraight) | (b.start_collapsed ? StartCollapsed : 0u) |
            (b.end_collapsed ? EndCollapsed : 0u) | (b.shared_start ? NoStartSection : 0u);
  n.X = b.p.x;
  n.Y = b.p.y;
  const Section s = section(b.s1, b.s2, b.p, b.t, b.start_collapsed);
  n.Dx = s.dx, n.Dy = s.dy, n.A = s.a, n.B1 = s.b1, n.B2 = s.b2;
  const Section e = section(b.e1, b.e2, b.q, b.t, b.end_collapsed);
  n.Ex = e.dx, n.Ey = e.dy, n.E = e.a, n.F1 = e.b1, n.F2 = e.b2;
  return n;
}

// The bands of an arc, each with its share of the sweep and of the change
// in width. A band without width is one arc of its radius.
void arc_nodes(const Segment& s, bool extruded, std::vector<PathNode>& out) {
  const int bands = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / kBandTurn - 1e-9)));
  const double step = s.sweep / bands, change = (s.w1 - s.w0) / bands;
  const bool thin = !(s.w0 > 0) && !(s.w1 > 0);
  for (int k = 0; k < bands; ++k) {
    PathNode n;
    n.Flags = extruded ? ExtrudedArc : FlatArc;
    const double start = s.start + k * step;
    const Point2 at = k == 0 ? s.p : at_angle(s.centre, s.radius, start);
    n.X = at.x;
    n.Y = at.y;
    n.CentreX = s.centre.x;
    n.CentreY = s.centre.y;
    n.Radius = s.radius;
    n.StartAngle = start;
    n.Sweep = step;
    n.EndAngle = start + step;
    if (thin) {
      n.Flags |= ArcStartCollapsed | ArcEndCollapsed;
      n.HalfWidth = s.radius;
    } else {
      n.HalfWidth = s.w0 + k * change;
      n.WidthChange = change;
    }
    out.push_back(n);
  }
}

}  // namespace

Segment straight(Point2 p, Point2 q, double w0, double w1) {
  Segment s;
  s.p = p;
  s.q = q;
  s.w0 = w0;
  s.w1 = w1;
  return s;
}

Segment bulged(Point2 p, Point2 q, double bulge, double w0, double w1) {
  Segment s = straight(p, q, w0, w1);
  const Point2 chord = q - p;
  const double c = length(chord);
  if (bulge == 0 || !std::isfinite(bulge) || c == 0) return s;
  // The centre lies off the chord's middle, to the left for a positive bulge
  // of less than a half turn.
  const Point2 left{-chord.y / c, chord.x / c};
  const double off = c * (1 - bulge * bulge) / (4 * bulge);
  s.arc = true;
  s.centre = (p + q) * 0.5 + left * off;
  s.radius = c * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  s.start = std::atan2(p.y - s.centre.y, p.x - s.centre.x);
  s.sweep = 4 * std::atan(bulge);
  return s;
}

Segment arc(Point2 centre, double radius, double start, double sweep, double w0, double w1) {
  Segment s;
  s.arc = true;
  s.centre = centre;
  s.radius = radius;
  s.start = start;
  s.sweep = sweep;
  s.p = at_angle(centre, radius, start);
  s.q = at_angle(centre, radius, start + sweep);
  s.w0 = w0;
  s.w1 = w1;
  return s;
}

PathGeometry path_of(const Outline& outline, bool extruded) {
  std::vector<const Segment*> segs;
  for (const Segment& s : outline.segments)
    if (!degenerate(s)) segs.push_back(&s);
  PathGeometry g;
  if (segs.empty()) return g;
  const std::size_t n = segs.size();

  std::vector<StraightBand> bands(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!segs[i]->arc) bands[i] = straight_band(*segs[i]);
  const std::size_t joints = outline.closed ? n : n - 1;
  for (std::size_t i = 0; i < joints; ++i) {
    const std::size_t j = (i + 1) % n;
    if (i != j && !segs[i]->arc && !segs[j]->arc) join(bands[i], *segs[i], bands[j], *segs[j]);
  }

  g.Nodes.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (segs[i]->arc) {
      arc_nodes(*segs[i], extruded, g.Nodes);
    } else {
      g.Nodes.push_back(straight_node(bands[i], extruded));
    }
  }
  if (!outline.closed) {
    // The end of the last band; it starts nothing.
    PathNode end;
    end.Flags = StartCollapsed | EndCollapsed;
    end.X = segs.back()->q.x;
    end.Y = segs.back()->q.y;
    g.Nodes.push_back(end);
  }
  return g;
}

void for_each_outline_point(const PathGeometry& path, bool closed, bool extruded,
                            const std::function<void(const Point3&)>& visit) {
  const std::vector<PathNode>& nodes = path.Nodes;
  auto put = [&](Point2 p) {
    visit({p.x, p.y, 0});
    if (extruded) visit({p.x, p.y, 1});
  };
  const std::size_t bands = closed ? nodes.size() : (nodes.empty() ? 0 : nodes.size() - 1);
  for (std::size_t i = 0; i < bands; ++i) {
    const PathNode& n = nodes[i];
    const PathNode& next = nodes[(i + 1) % nodes.size()];
    const std::uint32_t kind = n.Flags & BandKind;
    if (kind == FlatStraight || kind == ExtrudedStraight) {
      auto corner = [](double dx, double dy, double b, double a) { return Point2{dx * b + dy * a, dy * b - dx * a}; };
      if (n.Flags & StartCollapsed) {
        put({n.X, n.Y});
      } else {
        put(corner(n.Dx, n.Dy, n.B1, n.A));
        put(corner(n.Dx, n.Dy, n.B2, n.A));
      }
      if (n.Flags & EndCollapsed) {
        put({next.X, next.Y});
      } else {
        put(corner(n.Ex, n.Ey, n.F1, n.E));
        put(corner(n.Ex, n.Ey, n.F2, n.E));
      }
      continue;
    }
    const bool thin = (n.Flags & ArcStartCollapsed) && (n.Flags & ArcEndCollapsed);
    for (int k = 0; k <= 8; ++k) {
      const double t = k < 8 ? n.StartAngle + k * n.Sweep / 8 : n.EndAngle;
      const double g = n.HalfWidth + k * n.WidthChange / 8;
      const Point2 c{n.CentreX, n.CentreY};
      if (thin) {
        put(at_angle(c, n.HalfWidth, t));
      } else {
        put(at_angle(c, n.Radius - g, t));
        put(at_angle(c, n.Radius + g, t));
      }
    }
  }
}

}  // namespace quillan::dxfconv

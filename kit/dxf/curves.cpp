// Ellipses and splines as chains of points, and MTEXT without its formatting codes.
#include "quillan/dxf_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "quillan/kern_list.hpp"

namespace quillan::dxf {

namespace {

// Samples ellipses, splines, multilines and leaders into chains of points, and reduces MTEXT to
// plain lines. An ellipse is cut evenly by its parameter; a spline is tried as a NURBS, then as a
// curve through its fit points, and last as its bare control points. Both smooth spline forms go
// through refine, which halves a span until its chords turn little enough. A closed ellipse or
// spline chain leaves out the repeated first point, so a caller must close it by the flag. Nothing
// is kept between calls.
constexpr double kTwoPi = 2 * std::numbers::pi;
// The finest cut of one span, and the fewest halvings that look inside it
// (a curve that turns back within a span is not taken for straight).
constexpr int kMaxDepth = 10;
constexpr int kMinDepth = 2;
// A spline of a higher degree is not evaluated (its control points are drawn).
constexpr int kMaxDegree = 11;
// A curve is cut no finer than into this many points, whatever it holds.
constexpr size_t kMaxPoints = 1 << 20;

pnt_3d add(const pnt_3d& a, const pnt_3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
pnt_3d sub(const pnt_3d& a, const pnt_3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
pnt_3d scale(const pnt_3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const pnt_3d& a, const pnt_3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
pnt_3d cross(const pnt_3d& a, const pnt_3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const pnt_3d& a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero instead of dividing by zero, so callers test the length of the result.
pnt_3d unit(const pnt_3d& a) {
  const double n = length(a);
  return n > 0 ? scale(a, 1 / n) : pnt_3d{0, 0, 0};
}
bool finite(const pnt_3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The angle between the chords a-m and m-b.
double turn(const pnt_3d& a, const pnt_3d& m, const pnt_3d& b) {
  const pnt_3d u = sub(m, a), v = sub(b, m);
  const double lu = length(u), lv = length(v);
  // A chord of no length has no direction and counts as straight. The clamp is needed because
  // rounding can push the cosine just past 1, where acos gives NaN.
  if (!(lu > 0) || !(lv > 0)) return 0;
  return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0));
}

// Halves [a, b] of a curve until each half chord turns the curve by at most
// max_turn; appends the points after a.
template <class Eval>
void refine(const Eval& at, double a, const pnt_3d& pa, double b, const pnt_3d& pb, double max_turn, int min_depth,
            int depth, std::vector<pnt_3d>& out) {
  const double m = (a + b) / 2;
  const pnt_3d pm = at(m);
  // The left half goes first, which keeps the points in parameter order. The start point is not
  // appended, so the caller must have pushed it. With a minimum depth of 2 a span yields at least
  // 8 points while the size limit is not reached; the depth limit of 10 allows at most 2048.
  if (depth < kMaxDepth && out.size() < kMaxPoints && (depth < min_depth || turn(pa, pm, pb) > max_turn)) {
    refine(at, a, pa, m, pm, max_turn, min_depth, depth + 1, out);
    refine(at, m, pm, b, pb, max_turn, min_depth, depth + 1, out);
    return;
  }
  out.push_back(pm);
  out.push_back(pb);
}

// A non-uniform rational B-spline, ready to evaluate.
struct Nurbs {
  int degree = 0;
  std::vector<double> knots;
  std::vector<std::array<double, 4>> points;  // weighted: w x, w y, w z, w

  // The point at t in [knots[degree], knots[n]], by de Boor's algorithm.
  pnt_3d at(double t) const {
    // The span search stops at n - 1, so the last knot value is evaluated in the last span. With
    // degree 1, knots 0, 0, 1, 2, 2 and t = 1.5, k becomes 2 and the result is halfway between the
    // second and third points when their weights are equal. The fixed array needs a degree of at
    // most kMaxDegree.
    const int p = degree;
    const int n = static_cast<int>(points.size());
    int k = p;
    while (k < n - 1 && t >= knots[static_cast<size_t>(k + 1)]) ++k;
    std::array<std::array<double, 4>, kMaxDegree + 1> d;
    for (int j = 0; j <= p; ++j) d[static_cast<size_t>(j)] = points[static_cast<size_t>(j + k - p)];
    for (int r = 1; r <= p; ++r) {
      // Runs downwards because each entry needs its lower neighbour from the previous round; going
      // upwards would read values already replaced.
      for (int j = p; j >= r; --j) {
        const double lo = knots[static_cast<size_t>(j + k - p)], hi = knots[static_cast<size_t>(j + 1 + k - r)];
        const double alpha = hi > lo ? (t - lo) / (hi - lo) : 0;
        for (int c = 0; c < 4; ++c)
          d[static_cast<size_t>(j)][c] = (1 - alpha) * d[static_cast<size_t>(j - 1)][c] + alpha * d[static_cast<size_t>(j)][c];
      }
    }
    const auto& q = d[static_cast<size_t>(p)];
    return q[3] != 0 ? pnt_3d{q[0] / q[3], q[1] / q[3], q[2] / q[3]} : pnt_3d{q[0], q[1], q[2]};
  }
};

std::vector<pnt_3d> points_of(const list_hdr& list) {
  std::vector<pnt_3d> out;
  for_each_item(&list, [&](void* data, int32_t) {
    if (const auto* p = static_cast<const poly_3d*>(data)) out.push_back({p->x, p->y, p->z});
  });
  return out;
}

std::vector<double> numbers_of(const list_hdr& list) {
  std::vector<double> out;
  for_each_item(&list, [&](void* data, int32_t) {
    if (const auto* r = static_cast<const rnumber*>(data)) out.push_back(r->value);
  });
  return out;
}

// The spline's control points, knots and weights as a curve, when they make one.
bool nurbs_of(const spline_ent& s, Nurbs& out) {
  const std::vector<pnt_3d> control = points_of(s.control);
  const std::vector<double> knots = numbers_of(s.knots), weights = numbers_of(s.weights);
  const int p = s.degree;
  const auto n = static_cast<int64_t>(control.size());
  // The knot count must be exactly n + p + 1: a cubic with 4 control points needs 8 knots. This is
  // what keeps the indices in Nurbs::at within the array.
  if (p < 1 || p > kMaxDegree || n < p + 1 || static_cast<int64_t>(knots.size()) != n + p + 1) return false;
  if (!weights.empty() && static_cast<int64_t>(weights.size()) != n) return false;
  for (size_t i = 0; i < knots.size(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  // The curve is defined between these two knots, so an empty range has nothing to draw.
  if (!(knots[static_cast<size_t>(p)] < knots[static_cast<size_t>(n)])) return false;
  out.degree = p;
  out.knots = knots;
  for (int64_t i = 0; i < n; ++i) {
    const double w = weights.empty() ? 1.0 : weights[static_cast<size_t>(i)];
    const pnt_3d& c = control[static_cast<size_t>(i)];
    // Positive weights keep the divisor in Nurbs::at above zero. A failure here leaves points
    // already appended, so the result is usable only on true, and it must start out empty.
    if (!(w > 0) || !std::isfinite(w) || !finite(c)) return false;
    out.points.push_back({c.x * w, c.y * w, c.z * w, w});
  }
  return true;
}

// A smooth curve through points (a Catmull-Rom spline), with the end
// tangents given where they are not zero.
std::vector<pnt_3d> through(const std::vector<pnt_3d>& fit, bool closed, const pnt_3d& start_tangent,
                            const pnt_3d& end_tangent, double max_turn) {
  const size_t n = fit.size();
  std::vector<pnt_3d> out;
  if (n < 2) return fit;
  // An inner point takes half the chord between its neighbours: for (0,0), (2,0), (2,2) the middle
  // tangent is (1,1). At an open end a given tangent supplies the direction alone, and its length
  // is that of the adjoining chord. A closed curve wraps round and ignores the end tangents.
  auto tangent = [&](size_t i) {
    if (closed) return scale(sub(fit[(i + 1) % n], fit[(i + n - 1) % n]), 0.5);
    if (i == 0) {
      const double chord = length(sub(fit[1], fit[0]));
      return length(start_tangent) > 0 ? scale(unit(start_tangent), chord) : sub(fit[1], fit[0]);
    }
    if (i == n - 1) {
      const double chord = length(sub(fit[n - 1], fit[n - 2]));
      return length(end_tangent) > 0 ? scale(unit(end_tangent), chord) : sub(fit[n - 1], fit[n - 2]);
    }
    return scale(sub(fit[i + 1], fit[i - 1]), 0.5);
  };
  out.push_back(fit[0]);
  const size_t pieces = closed ? n : n - 1;
  // Each piece is a cubic that meets its two points and their tangents. A closed curve has one
  // more piece, which ends on the first point again; open_ring later removes that repeat.
  for (size_t i = 0; i < pieces; ++i) {
    const pnt_3d p0 = fit[i], p1 = fit[(i + 1) % n], m0 = tangent(i), m1 = tangent((i + 1) % n);
    auto at = [&](double t) {
      const double t2 = t * t, t3 = t2 * t;
      return add(add(scale(p0, 2 * t3 - 3 * t2 + 1), scale(m0, t3 - 2 * t2 + t)),
                 add(scale(p1, -2 * t3 + 3 * t2), scale(m1, t3 - t2)));
    };
    refine(at, 0.0, p0, 1.0, p1, max_turn, kMinDepth, 0, out);
  }
  return out;
}

// Drops the last point of a closed chain when it repeats the first.
void open_ring(std::vector<pnt_3d>& points) {
  if (points.size() < 2) return;
  const pnt_3d d = sub(points.back(), points.front());
  // The tolerance grows with the distance from the origin, as rounding does: at 1000 units it is
  // about 1e-6.
  const double size = 1 + length(points.front());
  if (length(d) <= 1e-9 * size) points.pop_back();
}

// A character refused here must have its own branch in mtext_lines, so a new special character has
// to be added in both places.
bool plain(char c) { return c != '\\' && c != '{' && c != '}' && c != '\n' && c != '\r' && c != '^'; }

}  // namespace

Axes ocs_axes(const double normal[3]) noexcept {
  pnt_3d z = unit({normal[0], normal[1], normal[2]});
  if (!(length(z) > 0) || !finite(z)) z = {0, 0, 1};
  constexpr double kNearPole = 1.0 / 64;
  const pnt_3d x = std::fabs(z.x) < kNearPole && std::fabs(z.y) < kNearPole ? unit(cross({0, 1, 0}, z))
                                                                              : unit(cross({0, 0, 1}, z));
  return {x, unit(cross(z, x)), z};
}

// On false the frame may be partly filled and must not be used.
bool ellipse_frame(const ellipse_ent& e, const double extrusion[3], EllipseFrame& out) noexcept {
  const pnt_3d n = ocs_axes(extrusion).z;
  const double r = length(e.major_end);
  if (!finite(e.center) || !finite(e.major_end) || !(r > 0) || !(e.ratio > 0) || !std::isfinite(e.ratio) ||
      !std::isfinite(e.start_param) || !std::isfinite(e.end_param))
    return false;
  out.center = e.center;
  out.major = e.major_end;
  out.minor = scale(unit(cross(n, e.major_end)), r * e.ratio);
  if (!(length(out.minor) > 0)) return false;  // a major axis along the normal
  // From 3 to 1 the difference is -2, and adding a turn gives 4.283. Equal parameters, or a span
  // of one whole turn, reduce to 0 and become a full ellipse.
  double sweep = std::fmod(e.end_param - e.start_param, kTwoPi);
  if (sweep <= 1e-12) sweep += kTwoPi;
  out.start = e.start_param;
  out.sweep = std::min(sweep, kTwoPi);
  out.closed = out.sweep >= kTwoPi - 1e-9;
  if (out.closed) out.sweep = kTwoPi;
  return true;
}

std::vector<pnt_3d> ellipse_points(const ellipse_ent& e, const double extrusion[3], int chords_per_turn,
                                   bool& closed) {
  EllipseFrame f;
  closed = false;
  if (!ellipse_frame(e, extrusion, f)) return {};
  closed = f.closed;
  // At 64 chords per turn a quarter ellipse gets 16. Fewer than 4 per turn is raised to 4, and
  // 1e-9 absorbs rounding before the ceiling.
  const int chords = std::max(1, static_cast<int>(std::ceil(f.sweep / (kTwoPi / std::max(4, chords_per_turn)) - 1e-9)));
  std::vector<pnt_3d> out;
  for (int i = 0; i <= chords; ++i) {
    if (closed && i == chords) break;
    const double t = f.start + f.sweep * i / chords;
    out.push_back(add(f.center, add(scale(f.major, std::cos(t)), scale(f.minor, std::sin(t)))));
  }
  return out;
}

std::vector<pnt_3d> spline_points(const spline_ent& s, int chords_per_turn, bool& closed) {
  closed = (s.flags & 1) != 0;
  const double max_turn = kTwoPi / std::max(4, chords_per_turn);
  std::vector<pnt_3d> out;
  Nurbs curve;
  if (nurbs_of(s, curve)) {
    const size_t p = static_cast<size_t>(curve.degree), n = curve.points.size();
    auto at = [&](double t) { return curve.at(t); };
    const double first = curve.knots[p];
    out.push_back(at(first));
    // The knot spans are refined one by one because the curve may bend sharply at a knot. Repeated
    // knots make spans of no width, which are skipped. A span of degree 1 is straight and needs no
    // forced halvings.
    for (size_t k = p; k < n; ++k) {
      const double a = curve.knots[k], b = curve.knots[k + 1];
      if (!(b > a)) continue;
      // The end of a span is the start of the next: evaluated within it.
      const pnt_3d pa = out.back();
      const pnt_3d pb = k + 1 == n ? at(b) : at(b - (b - a) * 1e-12);
      refine(at, a, pa, b, pb, max_turn, curve.degree > 1 ? kMinDepth : 0, 0, out);
    }
  } else {
    const std::vector<pnt_3d> fit = points_of(s.fit);
    if (fit.size() >= 2 && std::all_of(fit.begin(), fit.end(), finite)) {
      out = through(fit, closed, s.start_tangent, s.end_tangent, max_turn);
    } else {
      out = points_of(s.control);
      if (!std::all_of(out.begin(), out.end(), finite)) out.clear();
    }
  }
  // The ring is opened before the size test, so a closed chain whose two points coincide also
  // comes back empty.
  if (closed) open_ring(out);
  if (out.size() < 2) out.clear();
  return out;
}

std::vector<std::vector<pnt_3d>> mline_elements(const mline_ent& ml, bool& closed) {
  closed = (ml.flags & 2) != 0;
  std::vector<const mlvert*> vertices;
  int elements = 0;
  for_each_item(&ml.vertices, [&](void* data, int32_t) {
    if (const auto* v = static_cast<const mlvert*>(data)) {
      vertices.push_back(v);
      // The widest vertex decides how many chains there are, within the size of the element array.
      elements = std::max(elements, std::clamp(v->element_count, 0, static_cast<int32_t>(TG_MLINE_ELEMENTS)));
    }
  });
  std::vector<std::vector<pnt_3d>> out(static_cast<size_t>(elements));
  for (int k = 0; k < elements; ++k) {
    for (const mlvert* v : vertices) {
      const mlvert_element& el = v->element[k];
      // A vertex with fewer elements, or none of its parameters set, contributes its own point.
      // Otherwise point (5,0,0) with miter (0,1,0) and offset 2 gives (5,2,0).
      const double offset = k < v->element_count && el.param_count > 0 ? el.param[0] : 0;
      const pnt_3d p = add(v->point, scale(v->miter, std::isfinite(offset) ? offset : 0));
      if (finite(p)) out[static_cast<size_t>(k)].push_back(p);
    }
  }
  return out;
}

std::vector<pnt_3d> leader_points(const leader_ent& l) {
  std::vector<pnt_3d> out = points_of(l.vertices);
  // Dropping a point joins its two neighbours directly.
  std::erase_if(out, [](const pnt_3d& p) { return !finite(p); });
  return out;
}

std::vector<std::string> mtext_lines(std::string_view t) {
  // Starting with one line keeps lines.back() valid, and empty text gives one empty line.
  std::vector<std::string> lines(1);
  auto code_to_semicolon = [&](size_t& i) {
    const size_t end = t.find(';', i);
    // Leaves i on the semicolon, which the loop then steps over. With no semicolon the rest of the
    // text belongs to the code and the loop ends.
    i = end == std::string_view::npos ? t.size() - 1 : end;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (plain(c)) {
      lines.back() += c;
      continue;
    }
    if (c == '{' || c == '}' || c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    if (c == '^') {  // ^J a line end, ^I a tab, as some writers put them
      if (i + 1 < t.size() && (t[i + 1] == 'J' || t[i + 1] == 'I')) {
        if (t[++i] == 'J') lines.emplace_back();
        else lines.back() += ' ';
      } else {
        lines.back() += c;
      }
      continue;
    }
    if (i + 1 == t.size()) {
      lines.back() += c;
      continue;
    }
    const char d = t[++i];
    switch (d) {
      case 'P':
      case 'N': lines.emplace_back(); break;
      case '~': lines.back() += ' '; break;
      case '\\':
      case '{':
      case '}': lines.back() += d; break;
      case 'S': {  // stacked text: "1/2", "1#2" and "1^2" read as 1/2
        const size_t end = t.find(';', i + 1);
        const std::string_view stack = t.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
        for (char s : stack) lines.back() += (s == '#' || s == '^') ? '/' : s;
        i = end == std::string_view::npos ? t.size() - 1 : end;
        break;
      }
      // These codes carry an argument, which is dropped with them: "\H2.5;Wide" reads as "Wide".
      case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'h': case 'Q': case 'q':
      case 'T': case 't': case 'W': case 'w': case 'p':
        code_to_semicolon(i);
        break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;  // underline, overline, strike
      default:
        lines.back() += '\\';
        lines.back() += d;
        break;
    }
  }
  return lines;
}

// The pieces are joined before any parsing, since a formatting code may begin in one piece and end
// in the next. Each piece must be a terminated string.
std::string mtext_text(const mtext_ent& m) {
  std::string text;
  for_each_item(&m.pieces, [&](void* data, int32_t) {
    if (data) text += static_cast<const char*>(data);
  });
  return text;
}

}  // namespace quillan::dxf

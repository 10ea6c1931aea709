// Uniform cubic curves: definitions that adopt a control list and their evaluation into points.
#include "quillan/curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quillan/kern_list.hpp"

namespace {

// Turns a list of poly_3d control points into sampled points of a Bezier, B-spline or Catmull-Rom
// curve. A definition checks the list, puts it into a new curve record in place of the record's
// own and stores the kind in the info array. tg_mk_ucurve3d must come after that: it reads the
// kind back, checks the list again, copies the points into a vector, samples the pieces and
// appends the results to eval_pnts.
struct Point {
  double x = 0, y = 0, z = 0;
  bool operator==(const Point&) const = default;
};

Point operator*(double s, const Point& p) { return {s * p.x, s * p.y, s * p.z}; }
Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

constexpr int kKindWord = 0;

bool all_poly_3d(const list_hdr* list) {
  if (!list || list->count < TG_CURVE_MIN_POINTS) return false;
  for (const list_item* it = list->first; it; it = it->next)
    if (it->datatype != TG_DT_POLY_3D || it->data == nullptr) return false;
  return true;
}

curve* define(list_hdr* control, int32_t kind) {
  // The check comes before the record is made, so a refused list is left untouched.
  if (!all_poly_3d(control)) return nullptr;
  curve* rec = tg_create_curve();
  if (!rec) return nullptr;
  // The record's own empty list gives way to the caller's.
  ll_purge_list(rec->ctrl_pnts);
  rec->ctrl_pnts = control;
  rec->info[kKindWord] = kind;
  return rec;
}

std::vector<Point> control_points(const list_hdr* list) {
  std::vector<Point> points;
  quillan::for_each_item(list, [&](void* data, int32_t) {
    const auto* p = static_cast<const poly_3d*>(data);
    points.push_back({p->x, p->y, p->z});
  });
  return points;
}

// Value at t of the Bezier piece over points first .. first + degree (de Casteljau).
Point bezier_piece(const std::vector<Point>& p, size_t first, size_t degree, double t) {
  // Four entries are enough because evaluate caps the degree at 3.
  Point work[4];
  for (size_t i = 0; i <= degree; ++i) work[i] = p[first + i];
  // Ascending i keeps work[i + 1] at the previous level's value while work[i] is overwritten. With
  // degree 1, values 0 and 10 and t = 0.25, the single level gives 2.5.
  for (size_t level = degree; level > 0; --level)
    for (size_t i = 0; i < level; ++i) work[i] = (1.0 - t) * work[i] + t * work[i + 1];
  return work[0];
}

Point bspline_piece(const std::vector<Point>& p, size_t i, double t) {
  const double u = 1.0 - t, t2 = t * t, t3 = t2 * t;
  // The weights sum to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, so a piece starts near p[i + 1]
  // but in general not on it.
  const double b0 = u * u * u / 6.0;
  const double b1 = (3 * t3 - 6 * t2 + 4) / 6.0;
  const double b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6.0;
  const double b3 = t3 / 6.0;
  return b0 * p[i] + b1 * p[i + 1] + b2 * p[i + 2] + b3 * p[i + 3];
}

// The Catmull-Rom piece from p[i] to p[i + 1] with tension 0.5.
Point catrom_piece(const std::vector<Point>& p, size_t i, double t) {
  const double t2 = t * t, t3 = t2 * t;
  // At t = 0 the weights are 0, 1, 0, 0 and at t = 1 they are 0, 0, 1, 0, which puts the piece's
  // ends exactly on p[i] and p[i + 1].
  const double c0 = -0.5 * t3 + t2 - 0.5 * t;
  const double c1 = 1.5 * t3 - 2.5 * t2 + 1.0;
  const double c2 = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  const double c3 = 0.5 * t3 - 0.5 * t2;
  return c0 * p[i - 1] + c1 * p[i] + c2 * p[i + 1] + c3 * p[i + 2];
}

template <class Piece>
void sample(int steps, bool first_piece, std::vector<Point>& out, Piece&& piece) {
  // Dividing k by steps, rather than adding up a step, makes the last parameter exactly 1.
  for (int k = first_piece ? 0 : 1; k <= steps; ++k) out.push_back(piece(static_cast<double>(k) / steps));
}

std::vector<Point> evaluate(int32_t kind, const std::vector<Point>& p, int steps) {
  std::vector<Point> out;
  const size_t n = p.size();
  bool first = true;
  switch (kind) {
    case TG_CURVE_BEZIER:
      // Six points give a cubic over 0 to 3, then a quadratic over 3 to 5; four points give one
      // cubic, as start = 3 fails the test.
      for (size_t start = 0; start + 1 < n; start += 3) {
        const size_t degree = std::min<size_t>(3, n - 1 - start);
        sample(steps, first, out, [&](double t) { return bezier_piece(p, start, degree, t); });
        first = false;
      }
      break;
    case TG_CURVE_BSPLINE:
      for (size_t i = 0; i + 3 < n; ++i) {
        sample(steps, first, out, [&](double t) { return bspline_piece(p, i, t); });
        first = false;
      }
      break;
    case TG_CURVE_CATROM:
      for (size_t i = 1; i + 2 < n; ++i) {
        // A skipped window leaves `first` alone, so the first window drawn still emits its t = 0
        // point.
        if (p[i] == p[i + 1]) continue;
        sample(steps, first, out, [&](double t) { return catrom_piece(p, i, t); });
        first = false;
      }
      // Every point the same: the curve is that one point.
      if (out.empty()) out.push_back(p.front());
      break;
    default:
      break;
  }
  return out;
}

}  // namespace

extern "C" {

curve* tg_def_ubezier_curve3d(list_hdr* control) noexcept { return define(control, TG_CURVE_BEZIER); }
curve* tg_def_ubspl_curve3d(list_hdr* control) noexcept { return define(control, TG_CURVE_BSPLINE); }
curve* tg_def_ucatrom_curve3d(list_hdr* control) noexcept { return define(control, TG_CURVE_CATROM); }

int32_t tg_get_curve_kind(const curve* rec) noexcept {
  if (!rec) return TG_CURVE_NONE;
  const int32_t kind = rec->info[kKindWord];
  return kind >= TG_CURVE_BEZIER && kind <= TG_CURVE_CATROM ? kind : TG_CURVE_NONE;
}

int32_t tg_mk_ucurve3d(curve* rec, double step) noexcept {
  const int32_t kind = tg_get_curve_kind(rec);
  if (kind == TG_CURVE_NONE || !rec->eval_pnts || !all_poly_3d(rec->ctrl_pnts)) return 0;
  // Written as a negated range so that a NaN step is refused too.
  if (!(step > 0.0 && step <= 1.0)) return 0;
  // The step is fitted to a whole number of intervals: 0.3 gives round(3.33) = 3, so samples lie
  // 1/3 apart.
  const double wanted = std::round(1.0 / step);
  if (!(wanted >= 1.0 && wanted <= TG_CURVE_MAX_STEPS)) return 0;

  // Clearing waits until the arguments have passed, so a refused call keeps the points of an
  // earlier evaluation.
  tg_clear_polygon(rec->eval_pnts);
  const std::vector<Point> points = evaluate(kind, control_points(rec->ctrl_pnts), static_cast<int>(wanted));
  int32_t seq = 0;
  for (const Point& p : points) {
    poly_3d* rec3 = tg_create_poly_3d();
    if (!rec3 || !ll_add_list_item(rec->eval_pnts, LL_LAST, rec3, TG_DT_POLY_3D)) {
      // This point did not get into the list, so clearing the list would not release it.
      tg_purge_poly_3d(rec3);
      tg_clear_polygon(rec->eval_pnts);
      return 0;
    }
    tg_set_poly_3d(p.x, p.y, p.z, ++seq, rec3);
  }
  return seq;
}

}  // extern "C"

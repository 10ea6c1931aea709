// Polygon normalisation and ear clipping.
#include "quillan/polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "quillan/geom2d.h"
#include "quillan/kern_alloc.h"
#include "quillan/list_mark.hpp"

namespace {

constexpr double kZero = 1e-7;

double rel_tol(double v) { return (std::fabs(v) + 1.0) * kZero; }

// x and y of a point record of any of the four point kinds.
std::optional<pnt_2d> xy_of(const list_item* it) {
  if (!it || !it->data) return std::nullopt;
  switch (it->datatype) {
    case TG_DT_PNT_2D: return *static_cast<const pnt_2d*>(it->data);
    case TG_DT_PNT_3D: {
      const auto* p = static_cast<const pnt_3d*>(it->data);
      return pnt_2d{p->x, p->y};
    }
    case TG_DT_POLY_2D: {
      const auto* p = static_cast<const poly_2d*>(it->data);
      return pnt_2d{p->x, p->y};
    }
    case TG_DT_POLY_3D: {
      const auto* p = static_cast<const poly_3d*>(it->data);
      return pnt_2d{p->x, p->y};
    }
    default: return std::nullopt;
  }
}

std::optional<double> z_of(const list_item* it) {
  if (!it || !it->data) return std::nullopt;
  if (it->datatype == TG_DT_PNT_3D) return static_cast<const pnt_3d*>(it->data)->z;
  if (it->datatype == TG_DT_POLY_3D) return static_cast<const poly_3d*>(it->data)->z;
  return std::nullopt;
}

// Keeps the lowest point offered: smallest y, then smallest x; of points
// equal within the tolerance the later one wins.
template <class Handle>
class Lowest {
 public:
  void offer(const pnt_2d& p, Handle handle) {
    const double tol_y = rel_tol(best_.y);
    if (p.y > best_.y + tol_y) return;
    if (std::fabs(p.y - best_.y) > tol_y) {
      best_ = p;
    } else if (p.x <= best_.x + rel_tol(best_.x)) {
      best_.x = p.x;  // same height: the first point's y stays
    } else {
      return;
    }
    handle_ = handle;
    found_ = true;
  }
  bool found() const { return found_; }
  Handle handle() const { return handle_; }

 private:
  pnt_2d best_{TG_EMPTY_BOX, TG_EMPTY_BOX};
  Handle handle_{};
  bool found_ = false;
};

// From the lowest point: counter-clockwise when the way to the second
// point turns less than the way to the last.
bool turns_ccw(const pnt_2d& first, const pnt_2d& second, const pnt_2d& last) {
  const double a1 = tg_arcangle(TG_ANGLE_PSEUDO, &first, &last);
  const double a2 = tg_arcangle(TG_ANGLE_PSEUDO, &first, &second);
  return a2 < a1 - rel_tol(a1);
}

// Twice the signed area of (a, b, c): positive for a left turn.
double twice_area(const pnt_2d& a, const pnt_2d& b, const pnt_2d& c) {
  return a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y);
}

double orient(const pnt_2d& a, const pnt_2d& b, const pnt_2d& q) {
  return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
}

// The ear clipper's view of one polygon.
class EarClipper {
 public:
  EarClipper(std::span<const pnt_2d> polygon, double bound) : p_(polygon.begin(), polygon.end()), bound_(bound) {
    double xmin = TG_EMPTY_BOX, ymin = TG_EMPTY_BOX, xmax = -TG_EMPTY_BOX, ymax = -TG_EMPTY_BOX;
    for (pnt_2d& q : p_) {
      tg_set_zeropnt_2d(&q.x);
      xmin = std::min(xmin, q.x);
      xmax = std::max(xmax, q.x);
      ymin = std::min(ymin, q.y);
      ymax = std::max(ymax, q.y);
    }
    const double extent = p_.empty() ? 0.0 : std::max(xmax - xmin, ymax - ymin);
    // Left turns must beat 1e-7, scaled down for polygons smaller than 1,
    // so that a small polygon is not all "straight" corners.
    convex_tol_ = kZero * std::min(1.0, extent * extent);
    inside_tol_ = 1e-12 * extent * extent;
  }

  quillan::poly::Clip run(std::vector<quillan::poly::Triangle>& out) {
    const size_t before = out.size();
    std::vector<int32_t> active(p_.size());
    for (size_t i = 0; i < active.size(); ++i) active[i] = static_cast<int32_t>(i);
    while (active.size() > 3) {
      const std::optional<size_t> k = best_ear(active);
      if (!k) {
        out.resize(before);
        return quillan::poly::Clip::no_ear;
      }
      const size_t j = active.size() - 1;
      const int32_t prev = active[*k == 0 ? j : *k - 1];
      const int32_t next = active[*k == j ? 0 : *k + 1];
      out.push_back({prev, active[*k], next});
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(*k));
    }
    if (active.size() == 3) {
      const int32_t a0 = active[0], a1 = active[1], a2 = active[2];
      const quillan::poly::Triangle t = convex(a2, a0, a1) ? quillan::poly::Triangle{a2, a0, a1}
                                                           : quillan::poly::Triangle{a1, a0, a2};
      if (!same(t[0], t[1]) && !same(t[1], t[2]) && !same(t[2], t[0])) out.push_back(t);
    }
    return quillan::poly::Clip::done;
  }

 private:
  bool same(int32_t a, int32_t b) const { return tg_samepnt(&p_[a], &p_[b]); }

  bool convex(int32_t prev, int32_t k, int32_t next) const {
    return twice_area(p_[prev], p_[k], p_[next]) > convex_tol_;
  }

  bool shorter(double d2, double best) const {
    return std::isinf(best) ? d2 < best : d2 < best - rel_tol(best);
  }

  // No other active point (apart from copies of the corners) lies inside
  // the triangle or on its boundary.
  bool empty(const std::vector<int32_t>& active, int32_t a, int32_t b, int32_t c) const {
    const pnt_2d &pa = p_[a], &pb = p_[b], &pc = p_[c];
    const rect_2d box{tg_rmin(pa.x, tg_rmin(pb.x, pc.x)), tg_rmin(pa.y, tg_rmin(pb.y, pc.y)),
                      tg_rmax(pa.x, tg_rmax(pb.x, pc.x)), tg_rmax(pa.y, tg_rmax(pb.y, pc.y))};
    for (int32_t i : active) {
      if (i == a || i == b || i == c) continue;
      const pnt_2d& q = p_[i];
      if (!tg_inrectangle(&box, &q)) continue;
      if (tg_samepnt(&q, &pa) || tg_samepnt(&q, &pb) || tg_samepnt(&q, &pc)) continue;
      if (orient(pa, pb, q) >= -inside_tol_ && orient(pb, pc, q) >= -inside_tol_ &&
          orient(pc, pa, q) >= -inside_tol_)
        return false;
    }
    return true;
  }

  // The acceptable ear with the shortest closing diagonal; the first in
  // index order wins a tie.
  std::optional<size_t> best_ear(const std::vector<int32_t>& active) const {
    const size_t j = active.size() - 1;
    double best = bound_;
    std::optional<size_t> kept;
    for (size_t k = 0; k <= j; ++k) {
      const int32_t prev = active[k == 0 ? j : k - 1];
      const int32_t cur = active[k];
      const int32_t next = active[k == j ? 0 : k + 1];
      const double d2 = tg_sumsqrdparms(p_[prev].x - p_[next].x, p_[prev].y - p_[next].y);
      if (!convex(prev, cur, next) || !shorter(d2, best) || !empty(active, prev, cur, next)) continue;
      best = d2;
      kept = k;
    }
    return kept;
  }

  std::vector<pnt_2d> p_;
  double bound_;
  double convex_tol_ = kZero;
  double inside_tol_ = 0.0;
};

// Reverses the data words of n items from `from` on, in place.
void reverse_words(list_item* from, list_item* to, int32_t n) {
  for (int32_t i = 0; i < n / 2; ++i) {
    std::swap(from->data, to->data);
    std::swap(from->datatype, to->datatype);
    from = from->next;
    to = to->previous;
  }
}

list_item* nth_item(list_hdr* list, int32_t n) {
  list_item* it = list->first;
  while (it && n-- > 0) it = it->next;
  return it;
}

// The polygon's point records as seen through their seq, x and y: poly_2d
// and poly_3d share that prefix.
struct Numbered {
  int32_t seq;
  double x, y;
};

bool numbered_kind(const list_item* it) {
  return it->data && (it->datatype == TG_DT_POLY_2D || it->datatype == TG_DT_POLY_3D);
}

Numbered& numbered(list_item* it) { return *static_cast<Numbered*>(it->data); }

// Puts the closing record back after the (reordered) points: it repeats the
// new first point.
void restore_closing(list_item* closing, const list_item* first) {
  Numbered& c = numbered(closing);
  const Numbered& f = *static_cast<const Numbered*>(first->data);
  c.x = f.x;
  c.y = f.y;
  if (closing->datatype == TG_DT_POLY_3D && first->datatype == TG_DT_POLY_3D)
    static_cast<poly_3d*>(closing->data)->z = static_cast<const poly_3d*>(first->data)->z;
}

}  // namespace

namespace quillan::poly {

size_t lowest_point(std::span<const pnt_2d> polygon) noexcept {
  Lowest<size_t> lowest;
  for (size_t i = 0; i < polygon.size(); ++i) lowest.offer(polygon[i], i);
  return lowest.handle();
}

bool counter_clockwise(std::span<const pnt_2d> polygon) noexcept {
  if (polygon.size() < 3) return false;
  return turns_ccw(polygon.front(), polygon[1], polygon.back());
}

std::vector<int32_t> ccw_order(std::span<const pnt_2d> polygon) {
  const size_t n = polygon.size();
  std::vector<int32_t> order(n);
  const size_t start = lowest_point(polygon);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>((start + i) % n);
  if (n >= 3 && !turns_ccw(polygon[order[0]], polygon[order[1]], polygon[order[n - 1]]))
    std::reverse(order.begin() + 1, order.end());
  return order;
}

Clip ear_clip(std::span<const pnt_2d> polygon, double bound, std::vector<Triangle>& out) {
  return EarClipper(polygon, bound).run(out);
}

}  // namespace quillan::poly

extern "C" {

int32_t tg_find_smallest_xy(list_hdr* list) noexcept {
  if (!list || !list->first) return 1;
  Lowest<list_item*> lowest;
  for (list_item* it = list->first; it; it = it->next)
    if (const std::optional<pnt_2d> p = xy_of(it)) lowest.offer(*p, it);
  if (!lowest.found()) return 1;
  list->current = lowest.handle();
  return 0;
}

int32_t tg_get_poly2d_dir(const list_hdr* list) noexcept {
  if (!list || list->count < 3) return -1;
  const std::optional<pnt_2d> first = xy_of(list->first), second = xy_of(list->first->next);
  if (!first || !second) return -1;
  // An explicit closing point says nothing about the direction: use the
  // last point that differs from the first.
  const list_item* last = list->last;
  std::optional<pnt_2d> end = xy_of(last);
  while (end && last != list->first->next && tg_samepnt(&*end, &*first)) {
    last = last->previous;
    end = xy_of(last);
  }
  if (!end) return -1;
  return turns_ccw(*first, *second, *end) ? 1 : 0;
}

int32_t tg_orderpolygonl(int32_t orientation, list_hdr* list) noexcept {
  if (orientation < 0 || orientation > 2) orientation = TG_POLY_KEEP;
  if (!list) return 40;
  for (const list_item* it = list->first; it; it = it->next)
    if (!numbered_kind(it)) return 1;
  if (!list->first) return 0;

  // The closing point stays the last item throughout; only the points
  // before it move, by swapping data words, so nothing is allocated and
  // nothing can be lost.
  int32_t n = list->count;
  list_item* closing = nullptr;
  if (n >= 2) {
    const std::optional<pnt_2d> a = xy_of(list->first), b = xy_of(list->last);
    if (tg_samepnt(&*a, &*b)) {
      closing = list->last;
      --n;
    }
  }
  list_item* last = closing ? closing->previous : list->last;

  Lowest<int32_t> lowest;
  int32_t pos = 0;
  for (list_item* it = list->first; pos < n; it = it->next, ++pos) lowest.offer(*xy_of(it), pos);
  if (const int32_t s = lowest.handle(); s > 0) {
    // Rotating left by s is three reversals.
    reverse_words(list->first, nth_item(list, s - 1), s);
    reverse_words(nth_item(list, s), last, n - s);
    reverse_words(list->first, last, n);
  }
  list->current = list->first;

  if (orientation != TG_POLY_KEEP) {
    if (n >= 3) {
      const bool ccw = turns_ccw(*xy_of(list->first), *xy_of(list->first->next), *xy_of(last));
      if ((orientation == TG_POLY_CLOCKWISE) == ccw) reverse_words(list->first->next, last, n - 1);
    }
    pos = 0;
    for (list_item* it = list->first; pos < n; it = it->next) numbered(it).seq = pos++;
    if (closing) numbered(closing).seq = n;
  }
  if (closing) restore_closing(closing, list->first);
  return 0;
}

int32_t tg_decomposepolyl(const list_hdr* list, double bound, list_hdr* out) noexcept {
  if (!list || !out) return -40;
  std::vector<pnt_2d> points;
  std::vector<quillan::poly::Triangle> triangles;
  try {
    points.reserve(static_cast<size_t>(list->count));
    for (const list_item* it = list->first; it; it = it->next)
      if (const std::optional<pnt_2d> p = xy_of(it)) points.push_back(*p);
    // An explicit closing point takes no part (3-D kinds must repeat z too).
    if (points.size() >= 2 && tg_samepnt(&points.front(), &points.back())) {
      const std::optional<double> z0 = z_of(list->first), z1 = z_of(list->last);
      if (!z0 || !z1 || std::fabs(*z0 - *z1) <= kZero) points.pop_back();
    }
    if (quillan::poly::ear_clip(points, bound, triangles) == quillan::poly::Clip::no_ear) return -66;
  } catch (const std::bad_alloc&) {
    tg_memerr("tg_decomposepoly - 1");
    return -80;
  }

  quillan::ListMark mark(out);
  for (size_t i = 0; i < triangles.size(); ++i) {
    const quillan::poly::Triangle& t = triangles[i];
    triag_2d* rec = tg_create_triag_2d();
    if (rec) *rec = {points[t[0]].x, points[t[0]].y, points[t[1]].x, points[t[1]].y, points[t[2]].x, points[t[2]].y};
    if (!rec || !ll_add_list_item(out, LL_LAST, rec, TG_DT_TRIAG_2D)) {
      kern_free(rec);
      if (i + 1 == triangles.size()) tg_memerr("decomposepoly - 3");
      mark.rollback();
      return -80;
    }
  }
  return out->count;
}

}  // extern "C"

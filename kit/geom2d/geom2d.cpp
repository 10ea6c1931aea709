// Plane geometry on the x and y of points.
#include <cmath>
#include <numbers>

#include "quillan/geom2d.h"

namespace {

constexpr double kZero = 1e-7;

// Side of p against the line a -> b: (b - a) x (p - a).
double side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// True when both ends of s lie strictly on one side of the line of `of`.
bool strictly_one_side(const segment_2d& of, const segment_2d& s) {
  const double d1 = side(of.x1, of.y1, of.x2, of.y2, s.x1, s.y1);
  const double d2 = side(of.x1, of.y1, of.x2, of.y2, s.x2, s.y2);
  return d1 * d2 > kZero;
}

// Diamond angle: monotone in the true angle, 0..4 counter-clockwise from +x.
double pseudo_angle(double dx, double dy) {
  const double t = dy / (std::fabs(dx) + std::fabs(dy));
  if (dx >= 0.0) return dy >= 0.0 ? t : 4.0 + t;
  return 2.0 - t;
}

}  // namespace

extern "C" {

int32_t tg_samepnt(const pnt_2d* a, const pnt_2d* b) noexcept {
  if (!a || !b) return 0;
  return std::fabs(a->x - b->x) <= kZero && std::fabs(a->y - b->y) <= kZero;
}

double tg_distance(const pnt_2d* a, const pnt_2d* b) noexcept {
  if (!a || !b) return 0.0;
  return std::hypot(b->x - a->x, b->y - a->y);
}

double tg_arcangle(int32_t mode, const pnt_2d* from, const pnt_2d* to) noexcept {
  if (!from || !to || (mode != TG_ANGLE_PSEUDO && mode != TG_ANGLE_RADIANS)) return -1.0;
  if (tg_samepnt(from, to)) return 0.0;
  const double dx = to->x - from->x, dy = to->y - from->y;
  if (mode == TG_ANGLE_PSEUDO) return pseudo_angle(dx, dy);
  double angle = std::atan2(dy, dx);
  if (angle < 0.0) angle += 2.0 * std::numbers::pi;
  return angle >= 2.0 * std::numbers::pi ? 0.0 : angle;
}

int32_t tg_inrectangle(const rect_2d* rect, const pnt_2d* p) noexcept {
  if (!rect || !p) return 0;
  return p->x >= rect->xmin && p->x <= rect->xmax && p->y >= rect->ymin && p->y <= rect->ymax;
}

int32_t tg_intersectf(const segment_2d* s1, const segment_2d* s2) noexcept {
  if (!s1 || !s2) return 0;
  return !strictly_one_side(*s1, *s2) && !strictly_one_side(*s2, *s1);
}

int32_t tg_lineeq_ile(const pnt_2d* a, const pnt_2d* b, lineeq_2d* line) noexcept {
  if (!a || !b || !line) return 1;
  line->a = b->y - a->y;
  line->b = a->x - b->x;
  line->c = line->a * a->x + line->b * a->y;
  return tg_samepnt(a, b) ? 1 : 0;
}

int32_t tg_intersect_ile(const lineeq_2d* l1, const lineeq_2d* l2, pnt_2d* p) noexcept {
  if (!l1 || !l2 || !p) return 0;
  const double det = l1->a * l2->b - l2->a * l1->b;
  // Parallel when the sine of the angle between the normals is at most 1e-7.
  if (std::fabs(det) <= kZero * std::hypot(l1->a, l1->b) * std::hypot(l2->a, l2->b)) return 0;
  p->x = (l1->c * l2->b - l2->c * l1->b) / det;
  p->y = (l1->a * l2->c - l2->a * l1->c) / det;
  return 1;
}

}  // extern "C"

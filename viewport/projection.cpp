// View space to the screen: the divide by depth, clipping to the view box, pixel coordinates.
#include "projection.h"

#include <algorithm>
#include <cmath>

namespace quillan::viewport {

namespace {

// Divides by |z| unless the point lies on the eye plane; there x and y are
// kept, mirrored behind it. z is kept for the clip against the eye plane.
Point3 perspective(const Point3& p) {
  const double az = std::fabs(p.z);
  if (az > 0.0001) return {p.x / az, p.y / az, p.z};
  return p.z < 0 ? Point3{-p.x, -p.y, p.z} : p;
}

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Each clip round pins one coordinate to its bound, so five rounds suffice;
// the cap only guards against rounding that would never settle.
constexpr int kMaxClipRounds = 8;

// trunc(floor(twice) x 0.5): for twice >= 0 that is the whole part halved.
// Clipped points lie on the screen, so the limit only guards rounding.
std::uint16_t to_pixel(double twice, std::uint32_t limit) {
  if (!(twice > 0)) return 0;
  const auto whole = static_cast<std::uint64_t>(std::min(twice, 2.0 * limit + 1));
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(whole >> 1, limit));
}

}  // namespace

int Projector::clip_outcode(const Point3& p) const {
  int code = 0;
  if (p.x < -aspect_) code |= outcode::Left;
  else if (p.x > aspect_) code |= outcode::Right;
  if (p.y < -1) code |= outcode::Bottom;
  else if (p.y > 1) code |= outcode::Top;
  if (p.z < 0) code |= outcode::Behind;
  return code;
}

std::optional<ScreenLine> Projector::project(const Point3& v1, const Point3& v2) const {
  Point3 a = perspective(v1), b = perspective(v2);
  if (!finite(a) || !finite(b)) return std::nullopt;
  int ca = clip_outcode(a), cb = clip_outcode(b);
  const Point3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  for (int round = 0; ca != 0 || cb != 0; ++round) {
    if ((ca & cb) != 0 || round == kMaxClipRounds) return std::nullopt;
    const int c = std::max(ca, cb);
    Point3 n;
    if (c & outcode::Behind) {
      const double t = -a.z / d.z;
      n = {a.x + t * d.x, a.y + t * d.y, 0.0};
    } else if (c & (outcode::Left | outcode::Right)) {
      const double bound = (c & outcode::Left) ? -aspect_ : aspect_;
      const double t = (bound - a.x) / d.x;
      n = {bound, a.y + t * d.y, a.z + t * d.z};
    } else {
      const double bound = (c & outcode::Bottom) ? -1.0 : 1.0;
      const double t = (bound - a.y) / d.y;
      n = {a.x + t * d.x, bound, a.z + t * d.z};
    }
    if (!finite(n)) return std::nullopt;
    if (ca == c) {
      a = n;
      ca = clip_outcode(a);
    } else {
      b = n;
      cb = clip_outcode(b);
    }
  }
  const double h = height_;
  return ScreenLine{to_pixel((a.x + aspect_) * h, width_), to_pixel((1 - a.y) * h, height_),
                    to_pixel((b.x + aspect_) * h, width_), to_pixel((1 - b.y) * h, height_)};
}

}  // namespace quillan::viewport

// View space to the screen: the divide by depth, clipping to the view box, pixel coordinates.
#include "projection.h"

#include <algorithm>
#include <cmath>

namespace quillan::viewport {

namespace {

// Each clip round pins one coordinate to its bound, so five rounds suffice;
// the cap only guards against rounding that would never settle.
constexpr int kMaxClipRounds = 8;

}  // namespace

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
  return ScreenLine{pixel_x(a), pixel_y(a), pixel_x(b), pixel_y(b)};
}

}  // namespace quillan::viewport

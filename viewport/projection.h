// From view space to the screen: perspective divide, clipping to the view
// box [-Aspect, Aspect] x [-1, 1] in front of the eye, and the mapping to
// pixels 0..ScreenWidth and 0..ScreenHeight (both inclusive).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "quillan/scene_instance.h"

namespace quillan::viewport {

struct ScreenLine {
  std::uint16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const ScreenLine&) const = default;
};

namespace outcode {
inline constexpr int Left = 1, Right = 2, Top = 4, Bottom = 8, Behind = 16;
// Not an outcode: a point whose projection is not finite.
inline constexpr int NotFinite = 32;
}  // namespace outcode

// A view-space point with its projection, so that the segments sharing a
// point project it once.
struct ViewPoint {
  Point3 view;
  int code = 0;  // outcode of the projected point, or NotFinite
  std::uint16_t x = 0, y = 0;  // its pixel, when code is 0
};

class Projector {
 public:
  Projector(double aspect, std::uint32_t width, std::uint32_t height)
      : aspect_(aspect), width_(width), height_(height) {}

  // The screen line of a view-space segment; none when it lies outside the
  // view box or a coordinate is not finite. A line of zero length is still
  // a line here (it counts as drawn, though nothing is written for it).
  std::optional<ScreenLine> project(const Point3& p1, const Point3& p2) const;
  // The same for points projected by point(): a segment inside the view
  // takes their pixels as they are, any other is clipped from its view
  // points.
  std::optional<ScreenLine> project(const ViewPoint& p1, const ViewPoint& p2) const {
    if ((p1.code | p2.code) == 0) return ScreenLine{p1.x, p1.y, p2.x, p2.y};
    if ((p1.code & p2.code) != 0) return std::nullopt;  // both beyond one edge, or neither finite
    return project(p1.view, p2.view);
  }
  ViewPoint point(const Point3& view) const {
    ViewPoint out;
    point(view, out);
    return out;
  }
  // The same, written in place: the points of a mesh go straight into
  // their row.
  [[gnu::always_inline]] void point(const Point3& view, ViewPoint& out) const {
    out.view = view;
    const Point3 p = perspective(view);
    // Inside the view box, in front of the eye: most points of a picture.
    // Every comparison fails for a coordinate that is not a number.
    if (p.x >= -aspect_ && p.x <= aspect_ && p.y >= -1 && p.y <= 1 && p.z >= 0 &&
        p.z <= std::numeric_limits<double>::max()) {
      out.code = 0;
      out.x = pixel_x(p);
      out.y = pixel_y(p);
      return;
    }
    out.code = finite(p) ? clip_outcode(p) : outcode::NotFinite;
    out.x = out.code == 0 ? pixel_x(p) : 0;
    out.y = out.code == 0 ? pixel_y(p) : 0;
  }

  int clip_outcode(const Point3& p) const {
    int code = 0;
    if (p.x < -aspect_) {
      code |= outcode::Left;
    } else if (p.x > aspect_) {
      code |= outcode::Right;
    }
    if (p.y < -1) {
      code |= outcode::Bottom;
    } else if (p.y > 1) {
      code |= outcode::Top;
    }
    if (p.z < 0) code |= outcode::Behind;
    return code;
  }

 private:
  // Divides by |z| unless the point lies on the eye plane; there x and y
  // are kept, mirrored behind it. z is kept for the clip against the eye
  // plane.
  static Point3 perspective(const Point3& p) {
    const double az = std::fabs(p.z);
    if (az > 0.0001) return {p.x / az, p.y / az, p.z};
    return p.z < 0 ? Point3{-p.x, -p.y, p.z} : p;
  }
  static bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
  // trunc(floor(twice) x 0.5): for twice >= 0 that is the whole part
  // halved. Clipped points lie on the screen, so the limit only guards
  // rounding.
  static std::uint16_t to_pixel(double twice, std::uint32_t limit) {
    if (!(twice > 0)) return 0;
    const auto whole = static_cast<std::int64_t>(std::min(twice, 2.0 * limit + 1));
    return static_cast<std::uint16_t>(std::min<std::int64_t>(whole >> 1, limit));
  }
  std::uint16_t pixel_x(const Point3& p) const { return to_pixel((p.x + aspect_) * height_, width_); }
  std::uint16_t pixel_y(const Point3& p) const { return to_pixel((1 - p.y) * height_, height_); }

  double aspect_;
  std::uint32_t width_, height_;
};

}  // namespace quillan::viewport

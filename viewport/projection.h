// From view space to the screen: perspective divide, clipping to the view
// box [-Aspect, Aspect] x [-1, 1] in front of the eye, and the mapping to
// pixels 0..ScreenWidth and 0..ScreenHeight (both inclusive).
#pragma once

#include <cstdint>
#include <optional>

#include "quillan/scene_instance.h"

namespace quillan::viewport {

struct ScreenLine {
  std::uint16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const ScreenLine&) const = default;
};

namespace outcode {
inline constexpr int Left = 1, Right = 2, Top = 4, Bottom = 8, Behind = 16;
}

class Projector {
 public:
  Projector(double aspect, std::uint32_t width, std::uint32_t height)
      : aspect_(aspect), width_(width), height_(height) {}

  // The screen line of a view-space segment; none when it lies outside the
  // view box or a coordinate is not finite. A line of zero length is still
  // a line here (it counts as drawn, though nothing is written for it).
  std::optional<ScreenLine> project(const Point3& p1, const Point3& p2) const;

  int clip_outcode(const Point3& projected) const;

 private:
  double aspect_;
  std::uint32_t width_, height_;
};

}  // namespace quillan::viewport

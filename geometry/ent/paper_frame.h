// The sheet a new store's paper viewport spans.
#ifndef QUILLAN_GEOMETRY_ENT_PAPER_FRAME_H
#define QUILLAN_GEOMETRY_ENT_PAPER_FRAME_H

#include <cmath>

namespace quillan::ent {

struct PaperFrame {
  double xmin, ymin, xmax, ymax;
  double width, height;
  double cx, cy;
  double aspect;
};

// The paper limits, or the 12 x 9 sheet when they enclose no area: a limit
// rectangle of zero width or height has no aspect ratio to give.
inline PaperFrame paper_frame(const double (&limmin)[2], const double (&limmax)[2]) {
  constexpr double eps = 1e-7;
  PaperFrame f{limmin[0], limmin[1], limmax[0], limmax[1], 0, 0, 0, 0, 0};
  f.width = std::fabs(f.xmax - f.xmin);
  f.height = std::fabs(f.ymax - f.ymin);
  if (!(f.width > eps && f.height > eps)) {
    f = {0.0, 0.0, 12.0, 9.0, 12.0, 9.0, 0, 0, 0};
  }
  f.cx = (f.xmin + f.xmax) / 2.0;
  f.cy = (f.ymin + f.ymax) / 2.0;
  f.aspect = f.width / f.height;
  return f;
}

}  // namespace quillan::ent

#endif

// Affine transforms of the picture: object to world to view. Points are row
// vectors, p' = p x M + t.
#pragma once

#include "quillan/scene_instance.h"
#include "quillan/scene_records.h"

namespace quillan::viewport {

void matrix_identity(AffineMatrix& m);
// out = p x M + t; out may be p.
inline void transform_point(Point3& out, const Point3& p, const AffineMatrix& m) {
  const auto& a = m.m;
  const double x = p.x, y = p.y, z = p.z;
  out.x = x * a[0] + y * a[3] + z * a[6] + a[9];
  out.y = x * a[1] + y * a[4] + z * a[7] + a[10];
  out.z = x * a[2] + y * a[5] + z * a[8] + a[11];
}
inline Point3 transformed(const Point3& p, const AffineMatrix& m) {
  Point3 out;
  transform_point(out, p, m);
  return out;
}
// The transform that applies a, then b; out may be a or b.
void matrix_multiply(AffineMatrix& out, const AffineMatrix& a, const AffineMatrix& b);

// World to view: x = Mag (p - Pos).Right, y = Mag (p - Pos).Up,
// z = (p - Pos).Direction / FocalFactor. A focal factor of 0 gives
// non-finite coordinates, which the projection rejects segment by segment.
AffineMatrix view_matrix(const CameraRecord& camera);

}  // namespace quillan::viewport

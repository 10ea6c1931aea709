// Affine transforms for row vectors, and the view matrix of a camera.
#include "view_math.h"

namespace quillan::viewport {

void matrix_identity(AffineMatrix& m) { m = AffineMatrix{}; }

void matrix_multiply(AffineMatrix& out, const AffineMatrix& a, const AffineMatrix& b) {
  AffineMatrix r;
  for (int i = 0; i < 4; ++i) {  // rows of a: three of the 3 x 3 part, then the translation
    for (int j = 0; j < 3; ++j) {
      double v = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
      if (i == 3) v += b.m[9 + j];
      r.m[3 * i + j] = v;
    }
  }
  out = r;
}

AffineMatrix view_matrix(const CameraRecord& c) {
  AffineMatrix v;
  const double mag = c.Magnification, inv_ff = 1.0 / c.FocalFactor;
  for (int i = 0; i < 3; ++i) {
    v.m[3 * i] = c.Right[i] * mag;
    v.m[3 * i + 1] = c.Up[i] * mag;
    v.m[3 * i + 2] = c.Direction[i] * inv_ff;
  }
  for (int j = 0; j < 3; ++j) {
    v.m[9 + j] = -(c.Position[0] * v.m[j] + c.Position[1] * v.m[3 + j] + c.Position[2] * v.m[6 + j]);
  }
  return v;
}

}  // namespace quillan::viewport

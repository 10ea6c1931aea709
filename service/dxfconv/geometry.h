// Small vector and affine helpers of the import. Points are row vectors:
// p' = p x M + t, with M and t as AffineMatrix holds them.
#pragma once

#include <cmath>

#include "quillan/scene_instance.h"

namespace quillan::dxfconv {

inline Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator*(const Point3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Point3& a) { return std::sqrt(dot(a, a)); }
// The unit vector of a, or none (all zero) when a has no length.
inline Point3 unit(const Point3& a) {
  const double n = length(a);
  return n > 0 ? a * (1 / n) : Point3{};
}

inline Point3 apply(const AffineMatrix& t, const Point3& p) {
  const auto& m = t.m;
  return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
          p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// The transform that applies a, then b.
inline AffineMatrix then(const AffineMatrix& a, const AffineMatrix& b) {
  AffineMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = i == 3 ? b.m[9 + j] : 0.0;
      for (int k = 0; k < 3; ++k) v += a.m[3 * i + k] * b.m[3 * k + j];
      r.m[3 * i + j] = v;
    }
  }
  return r;
}

// Rows x, y, z and the translation o: (u, v, w) goes to o + u x + v y + w z.
inline AffineMatrix frame(const Point3& x, const Point3& y, const Point3& z, const Point3& o) {
  return {{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, o.x, o.y, o.z}};
}

inline double determinant(const AffineMatrix& t) {
  const auto& m = t.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The object coordinate system of an extrusion direction (DXF's arbitrary
// axis rule): its x and y axes and the unit normal. A zero direction counts
// as +z.
struct Ocs {
  Point3 ax, ay, az;
};
inline Ocs ocs_of(const Point3& extrusion) {
  Point3 az = unit(extrusion);
  if (length(az) == 0) az = {0, 0, 1};
  constexpr double kNearPole = 1.0 / 64;
  const Point3 ax = std::fabs(az.x) < kNearPole && std::fabs(az.y) < kNearPole ? unit(cross({0, 1, 0}, az))
                                                                                : unit(cross({0, 0, 1}, az));
  return {ax, unit(cross(az, ax)), az};
}

}  // namespace quillan::dxfconv

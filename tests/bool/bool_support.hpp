// Operands for the boolean engine's tests and benchmark: the kit's own
// builders, moved rigidly, and the checks every result must pass.
#ifndef QUILLAN_TESTS_BOOL_SUPPORT_HPP
#define QUILLAN_TESTS_BOOL_SUPPORT_HPP

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "quillan/boolean.h"
#include "quillan/primitives.h"

namespace booltest {

using quillan::boolean::BooleanSolid;

// Takes ownership of the kit solid: it is purged once its faces and vertices are read, so the
// caller must not use the pointer again.
inline BooleanSolid from_kit(solid* s) {
  BooleanSolid b;
  quillan::boolean::ReadKitSolid(s, b);
  tg_purge_solid(s);
  return b;
}

// The point is the centre, so a unit box at 0 runs from -0.5 to 0.5. The kit's builder is given
// the x size last, hence the changed order of the arguments.
inline BooleanSolid box(double x, double y, double z, double sx, double sy, double sz) {
  const pnt_3d c{x, y, z};
  return from_kit(tg_block_pnts(&c, sy, sz, sx));
}
inline BooleanSolid cylinder(double r, double h, int n) {
  const pnt_3d c{0, 0, 0};
  return from_kit(tg_cylinder_pnts(&c, 2 * r, 2 * r, h, &n));
}
inline BooleanSolid sphere(double r, int ring, int bands) {
  const pnt_3d c{0, 0, 0};
  return from_kit(tg_sphere_pnts(&c, r, ring, bands));
}
inline BooleanSolid torus(double big, double small, int rings, int tube) {
  const pnt_3d c{0, 0, 0};
  return from_kit(tg_toruspnts(&c, big, small, rings, tube));
}

// A rotation (unit quaternion) and a translation.
struct Motion {
  // The scalar part comes first, so the default is no rotation.
  double q[4] = {1, 0, 0, 0};
  double t[3] = {0, 0, 0};
};

// Works on its own copy. The matrix is a pure rotation only for a quaternion of length 1; any
// other length would also distort the solid. Only the vertices are rewritten.
inline BooleanSolid moved(BooleanSolid b, const Motion& m) {
  const double w = m.q[0], x = m.q[1], y = m.q[2], z = m.q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  for (auto& v : b.Vertices) {
    // The old coordinates are saved first, because v.x is overwritten before v.y and v.z are
    // computed from it.
    const double p[3] = {v.x, v.y, v.z};
    v.x = r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2] + m.t[0];
    v.y = r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2] + m.t[1];
    v.z = r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2] + m.t[2];
  }
  return b;
}

inline Motion random_motion(std::mt19937_64& rng, double spread) {
  std::normal_distribution<double> g(0, 1);
  std::uniform_real_distribution<double> u(-spread, spread);
  Motion m;
  double n = 0;
  // Four normal samples scaled to length 1 give a rotation with no preferred direction.
  for (double& c : m.q) {
    c = g(rng);
    n += c * c;
  }
  n = std::sqrt(n);
  for (double& c : m.q) c /= n;
  for (double& c : m.t) c = u(rng);
  return m;
}

// What is wrong with a result as a closed surface, or "" when nothing: every
// directed edge once and its reverse once, corners in range, no face
// without area, and the enclosed volume not negative.
inline std::string closed_fault(const BooleanSolid& b) {
  std::map<std::pair<int, int>, int> edges;
  const int n = b.VertexCount();
  for (const auto& f : b.Faces) {
    // A triangle repeats its third corner in the fourth slot, so it has three edges to walk
    // instead of four.
    const int c = f.Slot[3] == f.Slot[2] ? 3 : 4;
    for (int k = 0; k < c; ++k) {
      if (f.Slot[k] < 0 || f.Slot[k] >= n) return "corner out of range";
      if (++edges[{f.Slot[k], f.Slot[(k + 1) % c]}] > 1) return "an edge run twice the same way";
    }
    const auto& p = b.Vertices[static_cast<size_t>(f.Slot[0])];
    const auto& q = b.Vertices[static_cast<size_t>(f.Slot[1])];
    const auto& r = b.Vertices[static_cast<size_t>(f.Slot[2])];
    const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
    const double vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    // The comparison is exact, so a very thin face still passes. Of a quad, only the triangle of
    // its first three corners is tested.
    if (cx == 0 && cy == 0 && cz == 0) return "a face without area";
  }
  // Since no directed edge occurs twice, finding each reverse proves that exactly two faces meet
  // at every edge, wound consistently. An empty solid passes.
  for (const auto& [e, count] : edges)
    if (!edges.count({e.second, e.first})) return "an open edge";
  if (quillan::boolean::SolidVolume(b) < 0) return "wound inwards";
  return "";
}

}  // namespace booltest

#endif

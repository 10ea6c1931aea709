// Random rigid motions of pairs of the kit's primitives: the volumes of the
// four results must add up, every result must be closed and wound
// outwards, and random points must fall inside a result exactly when the
// operands say they should.
#include <gtest/gtest.h>

#include <cstdio>

#include "bool_support.hpp"

using namespace booltest;
using namespace quillan::boolean;

namespace {

// Ray parity in doubles along a fixed odd direction: independent of the
// engine's predicates.
bool inside(const BooleanSolid& b, const double p[3]) {
  // The three components differ slightly, so the ray does not run exactly along the diagonals of
  // shapes parallel to the axes, where it could hit an edge and be counted twice.
  const double d[3] = {0.5773502691896258, 0.5773502691896258 * 1.0000123, 0.5773502691896258 * 0.999871};
  int crossings = 0;
  for (const auto& f : b.Faces) {
    const int c = f.Slot[3] == f.Slot[2] ? 3 : 4;
    // Splits a face into a fan from its first corner: a quad gives the triangles 0, 1, 2 and 0, 2,
    // 3.
    for (int k = 1; k + 1 < c; ++k) {
      const BooleanVertex* v[3] = {&b.Vertices[static_cast<size_t>(f.Slot[0])],
                                   &b.Vertices[static_cast<size_t>(f.Slot[k])],
                                   &b.Vertices[static_cast<size_t>(f.Slot[k + 1])]};
      const double e1[3] = {v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z};
      const double e2[3] = {v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z};
      const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
      // Zero means that the ray is parallel to the triangle or the triangle has no area; either
      // way there is no single crossing, and the division below would fail.
      if (a == 0) continue;
      const double s[3] = {p[0] - v[0]->x, p[1] - v[0]->y, p[2] - v[0]->z};
      const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / a;
      if (u < 0 || u > 1) continue;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / a;
      // u and w are the weights of the second and third corner. The hit lies in the triangle only
      // if neither is negative and their sum is at most 1.
      if (w < 0 || u + w > 1) continue;
      // Counts only hits ahead of the point, since the line also extends behind it.
      if ((e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a > 0) ++crossings;
    }
  }
  // A ray that starts inside a closed surface leaves it once more than it enters. An empty solid
  // has no crossings, so every point is outside it.
  return crossings % 2 == 1;
}

// All shapes are built about the origin, so the spread given to random_motion alone decides how
// far apart two operands can lie.
BooleanSolid shape(int kind) {
  switch (kind) {
    case 0: return box(0, 0, 0, 2, 1.5, 1);
    case 1: return cylinder(0.7, 2, 24);
    case 2: return sphere(1, 16, 8);
    default: return torus(1, 0.3, 16, 8);
  }
}

TEST(BooleanFuzz, RandomRigidMotionsOfPrimitivePairs) {
  const char* names[] = {"box", "cylinder", "sphere", "torus"};
  std::mt19937_64 rng(20261226);
  std::uniform_real_distribution<double> unit(-1.6, 1.6);
  int runs = 0, failures = 0, open = 0, unbalanced = 0, misplaced = 0;
  for (int round = 0; round < 100; ++round)
    for (int ka = 0; ka < 4; ++ka)
      for (int kb = ka; kb < 4; ++kb) {
        const BooleanSolid a = moved(shape(ka), random_motion(rng, 0.3));
        // The wider spread for the second operand varies the contact from deep overlap to a slight
        // graze. Both operands draw from the same generator, so changing the order of the draws
        // changes all later cases.
        const BooleanSolid b = moved(shape(kb), random_motion(rng, 0.9));
        const BooleanResults r = RunBooleanOperations(a, b);
        // Counted before the status is looked at, so a refused pair still belongs to the total
        // checked at the end.
        ++runs;
        if (r.Status != BooleanStatus::Done) {
          ++failures;
          // ADD_FAILURE does not leave the test, so the remaining pairs still run and the summary
          // counts them all.
          ADD_FAILURE() << names[ka] << " with " << names[kb] << ": " << r.Message;
          continue;
        }
        for (const BooleanSolid* s : {&r.Union, &r.Intersection, &r.Difference, &r.Difference2}) {
          const std::string fault = closed_fault(*s);
          if (!fault.empty()) {
            ++open;
            ADD_FAILURE() << names[ka] << " with " << names[kb] << " round " << round << ": " << fault;
          }
        }
        const double va = SolidVolume(a), vb = SolidVolume(b);
        const double vu = SolidVolume(r.Union), vi = SolidVolume(r.Intersection);
        const double vd = SolidVolume(r.Difference), vd2 = SolidVolume(r.Difference2);
        if (std::fabs(vu + vi - (va + vb)) > 1e-9 * (va + vb) || std::fabs(vd - (va - vi)) > 1e-9 * va ||
            std::fabs(vd2 - (vb - vi)) > 1e-9 * vb) {
          ++unbalanced;
          ADD_FAILURE() << names[ka] << " with " << names[kb] << ": volumes do not add up";
        }
        for (int n = 0; n < 12; ++n) {
          const double p[3] = {unit(rng), unit(rng), unit(rng)};
          const bool ia = inside(a, p), ib = inside(b, p);
          // The order must match the array of results below: union, intersection, first without
          // second, second without first.
          const bool expect[4] = {ia || ib, ia && ib, ia && !ib, ib && !ia};
          const BooleanSolid* res[4] = {&r.Union, &r.Intersection, &r.Difference, &r.Difference2};
          for (int k = 0; k < 4; ++k)
            if (inside(*res[k], p) != expect[k]) {
              ++misplaced;
              ADD_FAILURE() << names[ka] << " with " << names[kb] << ": a point on the wrong side of result " << k;
            }
        }
      }
  std::printf("runs %d, cannot process %d, open or inward %d, volumes off %d, points misplaced %d\n", runs,
              failures, open, unbalanced, misplaced);
  // Four shapes form 4 + 3 + 2 + 1 = 10 pairs, a shape with itself included, and 100 rounds make
  // 1000.
  EXPECT_EQ(runs, 1000);
}

}  // namespace

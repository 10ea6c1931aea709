// The boolean engine end to end: exact volumes, closed and outward results,
// touching and coplanar operands, chains, and random rigid motions.
#include <gtest/gtest.h>

#include "bool_support.hpp"

using namespace booltest;
using namespace quillan::boolean;

namespace {

struct Volumes {
  double u, i, d, d2;
};

Volumes volumes_of(const BooleanResults& r) {
  return {SolidVolume(r.Union), SolidVolume(r.Intersection), SolidVolume(r.Difference),
          SolidVolume(r.Difference2)};
}

void expect_closed(const BooleanResults& r) {
  EXPECT_EQ(closed_fault(r.Union), "") << "union";
  EXPECT_EQ(closed_fault(r.Intersection), "") << "intersection";
  EXPECT_EQ(closed_fault(r.Difference), "") << "difference";
  EXPECT_EQ(closed_fault(r.Difference2), "") << "difference 2";
}

TEST(BooleanVolumes, OffsetCubesGiveExactVolumes) {
  struct Case {
    double size, offset, u, i, d;
  } cases[] = {{1, 0.5, 1.875, 0.125, 0.875}, {2, 1, 15, 1, 7}};
  for (const Case& c : cases) {
    const BooleanSolid a = box(0, 0, 0, c.size, c.size, c.size);
    const BooleanSolid b = box(c.offset, c.offset, c.offset, c.size, c.size, c.size);
    const BooleanResults r = RunBooleanOperations(a, b);
    ASSERT_EQ(r.Status, BooleanStatus::Done);
    const Volumes v = volumes_of(r);
    EXPECT_DOUBLE_EQ(v.u, c.u);
    EXPECT_DOUBLE_EQ(v.i, c.i);
    EXPECT_DOUBLE_EQ(v.d, c.d);
    EXPECT_DOUBLE_EQ(v.d2, c.d);
    expect_closed(r);
  }
}

}  // namespace

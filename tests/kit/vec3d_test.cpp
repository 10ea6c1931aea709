// Space vectors and face normals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quillan/kern_testing.hpp"
#include "quillan/vec3d.h"

namespace {

// Checks cross products, vector direction and length, and face normals taken from a numbered point
// list. This helper fills x, y and z behind a zero direction and length, which come first in the
// record. The face tests share a fixture that builds a list of five points before a test and
// releases it afterwards.
vector_3d vec(double x, double y, double z) { return {0, 0, x, y, z}; }

TEST(CrossProduct, RightHandedAndSafeInPlace) {
  const struct { vector_3d u, v, w; } cases[] = {
      {vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)},
      {vec(0, 1, 0), vec(0, 0, 1), vec(1, 0, 0)},
      {vec(0, 0, 1), vec(1, 0, 0), vec(0, 1, 0)},
      {vec(1, 2, 3), vec(4, 5, 6), vec(-3, 6, -3)},
      {vec(2, 2, 2), vec(1, 1, 1), vec(0, 0, 0)},
  };
  for (const auto& c : cases) {
    vector_3d out{};
    ASSERT_EQ(tg_crossproduct(&c.u, &c.v, &out), 0);
    EXPECT_EQ(out.x, c.w.x);
    EXPECT_EQ(out.y, c.w.y);
    EXPECT_EQ(out.z, c.w.z);
    // Output and first input are the same record here. For (1,2,3) x (4,5,6), storing x = -3 too
    // early would make y 3 * 4 + 3 * 6 = 30 instead of 6.
    vector_3d u = c.u;
    tg_crossproduct(&u, &c.v, &u);
    EXPECT_EQ(u.x, c.w.x);
    EXPECT_EQ(u.y, c.w.y);
    EXPECT_EQ(u.z, c.w.z);
  }
  vector_3d v = vec(0, -2, 0);
  EXPECT_DOUBLE_EQ(tg_vectordirection(&v), -std::numbers::pi / 2);
  // The result is both returned and stored in the vector, and the same goes for the length below.
  EXPECT_EQ(v.direction, -std::numbers::pi / 2);
  v = vec(2, 3, 6);
  EXPECT_EQ(tg_vectorlength(&v), 7);
  EXPECT_EQ(v.length, 7);
}

class FaceNormal : public testing::Test {
 protected:
  void SetUp() override {
    // A unit square in z = 2, numbered 0..3 counter-clockwise, plus a point
    // off the plane.
    const double pts[5][3] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}, {0, 0, 5}};
    for (int i = 0; i < 5; ++i) quillan::append_poly_3d(list, i, pts[i][0], pts[i][1], pts[i][2]);
  }
  void TearDown() override { quillan::release_plain_list(list); }
  list_hdr* list = ll_create_list();
};

TEST_F(FaceNormal, UsesThePointsInListOrderNotArgumentOrder) {
  // The middle point in list order is the corner both edges start from. With argument order the
  // second row would give (0, 0, 1) instead of (0, 0, -1).
  const struct { int32_t i1, i2, i3; double x, y, z; } cases[] = {
      {0, 1, 2, 0, 0, -1},   // (P0 - P1) x (P2 - P1)
      {1, 0, 2, 0, 0, -1},   // same three points, still found as 0, 1, 2
      {1, 2, 3, 0, 0, -1},
      {0, 1, 4, 0, 3, 0},    // (P0 - P1) x (P4 - P1) = (-1,0,0) x (-1,0,3)
  };
  for (const auto& c : cases) {
    vector_3d n{};
    ASSERT_EQ(tg_get_face_normal(c.i1, c.i2, c.i3, list, &n), 0);
    EXPECT_EQ(n.x, c.x);
    EXPECT_EQ(n.y, c.y);
    EXPECT_EQ(n.z, c.z);
    // The normal is not scaled to unit length: the last case keeps (0, 3, 0) with length 3.
    EXPECT_EQ(n.length, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    EXPECT_EQ(n.direction, std::atan2(n.y, n.x));
  }
}

TEST_F(FaceNormal, MissingNumberGivesAZeroVectorAndFailure) {
  // No point has number 9, and 1, 1, 2 names just two points. The sevens set below must be cleared
  // despite the failure.
  for (const auto& ids : {std::array<int32_t, 3>{0, 1, 9}, std::array<int32_t, 3>{1, 1, 2}}) {
    vector_3d n = vec(7, 7, 7);
    n.length = 7;
    EXPECT_LT(tg_get_face_normal(ids[0], ids[1], ids[2], list, &n), 0);
    EXPECT_EQ(n.x + n.y + n.z + n.length + n.direction, 0);
  }
  vector_3d n{};
  // Null arguments answer 1, which keeps them apart from the negative result for a number that is
  // not found.
  EXPECT_EQ(tg_get_face_normal(0, 1, 2, nullptr, &n), 1);
  EXPECT_EQ(tg_get_face_normal(0, 1, 2, list, nullptr), 1);
}

}  // namespace

// 4 x 4 transforms for row vectors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "quillan/kern_testing.hpp"
#include "quillan/xform.h"

namespace {

using Mat = std::array<double, 16>;
using Vec = std::array<double, 3>;

// The rotation and translation calls multiply onto the matrix they are given, so the tests start
// from this one.
Mat identity() {
  Mat m;
  tg_getidmatrix3d(m.data());
  return m;
}

// The fourth coordinate 1 lets the translation in the last matrix row take effect. The fourth
// result is dropped, as it stays 1 for rotations and translations.
Vec move_point(const Mat& m, const Vec& p) {
  const double v[4] = {p[0], p[1], p[2], 1.0};
  double out[4];
  tg_mult_vector(m.data(), v, out);
  return {out[0], out[1], out[2]};
}

void expect_near(const Vec& got, const Vec& want, double tol = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "coordinate " << i;
}

void expect_identity(const Mat& m, double tol) {
  // In a 4 x 4 matrix stored flat, the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0 : 0.0, tol) << "index " << i;
}

// Angles are in degrees. The line matters for TG_AXIS_LINE, where its direction from first to
// second point sets the sense of turning; the plain axis rows leave it zero.
struct RotationCase {
  const char* what;
  int32_t axis;
  double deg;
  line_3d line;
  Vec from, to;
};

TEST(Rotation, RightHandedAboutAxesAndLines) {
  const double c = 1.0 / std::sqrt(3.0);
  // A turn of 120 degrees about the diagonal carries x to y, y to z and z to x. Seen from (1,2,3),
  // the point (2,2,3) is (1,0,0), becomes (0,1,0) and lands on (1,3,3). In the last row, (7,-4,-3)
  // is the line's start plus twice its direction (3,-3,-3).
  const RotationCase cases[] = {
      {"x 90", TG_AXIS_X, 90, {}, {0, 1, 0}, {0, 0, 1}},
      {"y 90", TG_AXIS_Y, 90, {}, {0, 0, 1}, {1, 0, 0}},
      {"z 90", TG_AXIS_Z, 90, {}, {1, 0, 0}, {0, 1, 0}},
      {"z -90", TG_AXIS_Z, -90, {}, {1, 0, 0}, {0, -1, 0}},
      {"z 180 keeps z", TG_AXIS_Z, 180, {}, {1, 2, 3}, {-1, -2, 3}},
      {"line along +z", TG_AXIS_LINE, 90, {0, 0, 0, 0, 0, 10}, {1, 0, 0}, {0, 1, 0}},
      {"line along -z turns the other way", TG_AXIS_LINE, 90, {0, 0, 10, 0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
      {"vertical line off the origin", TG_AXIS_LINE, 90, {1, 1, 0, 1, 1, 5}, {2, 1, 7}, {1, 2, 7}},
      {"skew line: diagonal through (1,2,3)", TG_AXIS_LINE, 120, {1, 2, 3, 1 + c, 2 + c, 3 + c},
       {2, 2, 3}, {1, 3, 3}},
      {"point on the line stays", TG_AXIS_LINE, 77, {1, 2, 3, 4, -1, 0}, {7, -4, -3}, {7, -4, -3}},
  };
  for (const RotationCase& rc : cases) {
    SCOPED_TRACE(rc.what);
    // A fresh matrix for each row, or the rotations would pile up.
    Mat m = identity();
    ASSERT_EQ(tg_rotationmatrix3d(rc.axis, rc.deg, &rc.line, m.data()), 0);
    expect_near(move_point(m, rc.from), rc.to);
  }
}

TEST(Rotation, RefusedArgumentsLeaveTheMatrixAlone) {
  // Both ends coincide, so the line has no direction to turn about.
  const line_3d zero{1, 1, 1, 1, 1, 1};
  Mat m = identity();
  // Makes the matrix differ from the identity, so that a refused call which resets it is noticed
  // too.
  m[12] = 5;
  const Mat before = m;
  EXPECT_EQ(tg_rotationmatrix3d(4, 90, &zero, m.data()), 1);
  EXPECT_EQ(tg_rotationmatrix3d(-1, 90, nullptr, m.data()), 1);
  EXPECT_EQ(tg_rotationmatrix3d(TG_AXIS_LINE, 90, nullptr, m.data()), 1);
  EXPECT_EQ(tg_rotationmatrix3d(TG_AXIS_LINE, 90, &zero, m.data()), 1);
  EXPECT_EQ(m, before);
  EXPECT_EQ(tg_rotationmatrix3d(TG_AXIS_Z, 90, nullptr, m.data()), 0) << "codes 0-2 need no line";
}

TEST(Transform, CallsApplyInTheOrderMade) {
  // m := m . T: the transform made first acts first on a point.
  Mat m = identity();
  tg_rotationmatrix3d(TG_AXIS_Z, 90, nullptr, m.data());
  tg_translatematrix3d(1, 0, 0, m.data());
  // The turn takes (1,0,0) to (0,1,0) and the shift then gives (1,1,0). In the other order the
  // point would move to (2,0,0) first and end at (0,2,0).
  expect_near(move_point(m, {1, 0, 0}), {1, 1, 0});

  Mat t = identity();
  tg_translatematrix3d(1, 2, 3, t.data());
  EXPECT_EQ(t[12] + t[13] + t[14], 6) << "translation in the last row";
  expect_near(move_point(t, {1, 1, 1}), {2, 3, 4});
}

TEST(Transform, InverseUndoesARigidMotion) {
  const line_3d axis{1, 2, 3, -2, 5, 1};
  Mat m = identity();
  tg_rotationmatrix3d(TG_AXIS_LINE, 33, &axis, m.data());
  tg_translatematrix3d(4, -5, 6, m.data());
  tg_rotationmatrix3d(TG_AXIS_X, -71, nullptr, m.data());
  Mat inv;
  ASSERT_EQ(tg_getinversematrix3d(m.data(), inv.data()), 0);
  Mat product;
  tg_mat_mult(inv.data(), m.data(), product.data());
  expect_identity(product, 1e-12);
  tg_mat_mult(m.data(), inv.data(), product.data());
  expect_identity(product, 1e-12);

  // In place, and a singular matrix is refused without touching the output.
  Mat in_place = m;
  // Input and output are the same array, so the inverse must not read entries it has already
  // replaced.
  ASSERT_EQ(tg_getinversematrix3d(in_place.data(), in_place.data()), 0);
  EXPECT_EQ(in_place, inv);
  Mat flat = identity();
  // With a zero on the diagonal the determinant is 0 and no inverse exists.
  flat[10] = 0;  // squashes z
  Mat out = identity();
  EXPECT_EQ(tg_getinversematrix3d(flat.data(), out.data()), 1);
  EXPECT_EQ(out, identity());
}

TEST(Transform, MultiplicationIsSafeInPlace) {
  Mat a = identity(), b = identity();
  tg_rotationmatrix3d(TG_AXIS_Y, 30, nullptr, a.data());
  tg_translatematrix3d(1, 2, 3, b.data());
  Mat expected;
  tg_mat_mult(a.data(), b.data(), expected.data());
  // The left and the right operand are each tried as the output, because overwriting too early
  // spoils different entries in the two cases. The results must match exactly.
  Mat lhs = a;
  tg_mat_mult(lhs.data(), b.data(), lhs.data());
  EXPECT_EQ(lhs, expected);
  Mat rhs = b;
  tg_mat_mult(a.data(), rhs.data(), rhs.data());
  EXPECT_EQ(rhs, expected);
  double v[4] = {1, 0, 0, 1};
  tg_mult_vector(b.data(), v, v);
  // The point (1,0,0) moves to (2,2,3) and keeps its fourth coordinate 1.
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 2 + 2 + 3 + 1);
}

TEST(TransformPointSet, AppendsTransformedCopiesWithTheirNumbers) {
  list_hdr* in = ll_create_list();
  list_hdr* out = ll_create_list();
  quillan::append_poly_3d(in, 7, 1, 0, 0);
  // This item must be passed over, which is why three copies are expected from four items.
  ll_add_list_item(in, LL_LAST, tg_create_pnt_3d(), TG_DT_PNT_3D);  // not a poly_3d
  quillan::append_poly_3d(in, 8, 0, 1, 0);
  quillan::append_poly_3d(in, 9, 0, 0, 1);
  // Puts the current position at a known item, so that a walk which moves it shows at the end.
  ll_set_list_currpntr(in, LL_FIRST);
  Mat m = identity();
  tg_rotationmatrix3d(TG_AXIS_Z, 90, nullptr, m.data());
  tg_translatematrix3d(10, 0, 0, m.data());

  ASSERT_EQ(tg_transform_pnt_set(m.data(), in, out), 0);
  // Number 8 turns from (0,1,0) to (-1,0,0) and then shifts by 10 to (9,0,0); number 9 lies on the
  // axis and is just shifted.
  const struct { int32_t seq; Vec at; } want[] = {{7, {10, 1, 0}}, {8, {9, 0, 0}}, {9, {10, 0, 1}}};
  ASSERT_EQ(ll_get_list_count(out), 3);
  const list_item* it = out->first;
  for (const auto& w : want) {
    EXPECT_EQ(it->datatype, TG_DT_POLY_3D);
    const auto* p = static_cast<const poly_3d*>(it->data);
    EXPECT_EQ(p->seq, w.seq);
    expect_near({p->x, p->y, p->z}, w.at);
    it = it->next;
  }
  EXPECT_EQ(in->current, in->first) << "the source is not moved";
  EXPECT_EQ(tg_transform_pnt_set(m.data(), nullptr, out), 1);
  EXPECT_EQ(tg_transform_pnt_set(m.data(), in, nullptr), 1);
  quillan::release_plain_list(in);
  quillan::release_plain_list(out);
}

TEST(TransformPointSet, RunningOutOfMemoryLeavesTheOutputAsItWas) {
  quillan::MemerrRecorder box;
  list_hdr* in = ll_create_list();
  for (int i = 0; i < 4; ++i) quillan::append_poly_3d(in, i, i, 0, 0);
  list_hdr* out = ll_create_list();
  // Two items already in the output, with the current position on the first, are the state each
  // failed call has to restore.
  quillan::append_poly_3d(out, 98, 0, 0, 0);
  quillan::append_poly_3d(out, 99, 0, 0, 0);
  ll_set_list_currpntr(out, LL_FIRST);
  const Mat m = identity();
  // The first failure comes before any copy is complete, the later ones after some points have
  // been handled. The eighth must fail as well, so four points need at least eight allocations.
  for (int64_t nth : {1, 4, 8}) {
    quillan::AllocationFault fault(nth);
    EXPECT_EQ(tg_transform_pnt_set(m.data(), in, out), -1) << "allocation " << nth;
    ASSERT_EQ(ll_get_list_count(out), 2);
    EXPECT_EQ(static_cast<poly_3d*>(out->last->data)->seq, 99);
    EXPECT_EQ(out->current, out->first);
  }
  // The source grows while it is read. The walk has to end at the original last item, or it would
  // go on to copy its own copies.
  EXPECT_EQ(tg_transform_pnt_set(m.data(), in, in), 0) << "into itself: each point once";
  EXPECT_EQ(ll_get_list_count(in), 8);
  quillan::release_plain_list(in);
  quillan::release_plain_list(out);
}

}  // namespace

// The engine's exact arithmetic: the merging sum of expansions against the
// plain one-term-at-a-time sum, and orientation signs of nearly flat point
// sets against an evaluation built on the plain sum alone.
#include <gtest/gtest.h>

#include <random>

#include "exact.hpp"

using namespace quillan::boolean;

namespace {

Expansion negated(Expansion e) {
  for (double& x : e) x = -x;
  return e;
}

// a * b with the plain sum only.
Expansion product_by_growing(const Expansion& a, const Expansion& b) {
  Expansion r{0.0};
  for (double bi : b) r = exact_sum_by_growing(r, exact_scale(a, bi));
  return r;
}

Expansion diff_of(double a, double b) { return exact_sum_by_growing(exact_of(a), exact_of(-b)); }

int orient3d_by_growing(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const Expansion ux = diff_of(b.x, a.x), uy = diff_of(b.y, a.y), uz = diff_of(b.z, a.z);
  const Expansion vx = diff_of(c.x, a.x), vy = diff_of(c.y, a.y), vz = diff_of(c.z, a.z);
  const Expansion wx = diff_of(d.x, a.x), wy = diff_of(d.y, a.y), wz = diff_of(d.z, a.z);
  auto minor = [](const Expansion& p, const Expansion& q, const Expansion& r, const Expansion& s) {
    return exact_sum_by_growing(product_by_growing(p, q), negated(product_by_growing(r, s)));
  };
  const Expansion t1 = product_by_growing(ux, minor(vy, wz, vz, wy));
  const Expansion t2 = negated(product_by_growing(uy, minor(vx, wz, vz, wx)));
  const Expansion t3 = product_by_growing(uz, minor(vx, wy, vy, wx));
  return sign_of(exact_sum_by_growing(exact_sum_by_growing(t1, t2), t3));
}

TEST(BooleanExact, MergingSumEqualsTheTermByTermSum) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_int_distribution<int> ex(-60, 60), len(1, 12);
  for (int round = 0; round < 2000; ++round) {
    Expansion a{0.0}, b{0.0};
    for (int k = len(rng); k-- > 0;) a = exact_sum_by_growing(a, exact_of(std::ldexp(u(rng), ex(rng))));
    for (int k = len(rng); k-- > 0;) b = exact_sum_by_growing(b, exact_of(std::ldexp(u(rng), ex(rng))));
    const Expansion fast = exact_sum(a, b), slow = exact_sum_by_growing(a, b);
    EXPECT_EQ(sign_of(exact_sum_by_growing(fast, negated(slow))), 0);
    for (size_t k = 1; k < fast.size(); ++k) EXPECT_LT(std::fabs(fast[k - 1]), std::fabs(fast[k]));
    // A product made term by term, compressed, keeps its value in no
    // more terms; the engine's product (which compresses) is the same.
    const Expansion wide = product_by_growing(fast, b);
    const Expansion short_form = exact_compress(wide);
    EXPECT_EQ(sign_of(exact_sum_by_growing(short_form, negated(wide))), 0);
    EXPECT_LE(short_form.size(), wide.size());
    EXPECT_EQ(sign_of(exact_sum_by_growing(exact_product(fast, b), negated(wide))), 0);
  }
}

TEST(BooleanExact, OrientationOfNearlyFlatPoints) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  int zeros = 0;
  for (int round = 0; round < 3000; ++round) {
    const Vec3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)}, c{u(rng), u(rng), u(rng)};
    const double s = u(rng), t = u(rng);
    Vec3 d = a + s * (b - a) + t * (c - a);  // in the plane, up to rounding
    if (round % 3 == 1) d = a + 0.5 * (b - a);  // on a line of the plane: often exactly
    if (round % 3 == 2) d.x = std::nextafter(d.x, 2.0);
    const int want = orient3d_by_growing(a, b, c, d);
    EXPECT_EQ(orient3d(a, b, c, d), want) << round;
    EXPECT_EQ(sign_of(orient3d_exact(a, b, c, d)), want) << round;
    zeros += want == 0;
  }
  EXPECT_GT(zeros, 100);  // the exact zeros were reached, not only near ones
}

}  // namespace

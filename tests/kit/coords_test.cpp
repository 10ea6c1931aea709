// Spherical coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quillan/coords.h"

namespace {

// Checks the conversion between spherical and rectangular coordinates both ways. Theta turns from
// +x towards +y and phi opens from +z, so (2, 0, pi / 2) becomes (2, 0, 0). A negative or nearly
// zero rho gives the origin.
constexpr double pi = std::numbers::pi;

TEST(Spherical, ToRectangular) {
  const struct { sphercoord s; pnt_3d p; } cases[] = {
      {{2, 0, pi / 2}, {2, 0, 0}},
      {{1, pi / 2, pi / 2}, {0, 1, 0}},
      {{3, 1.234, 0}, {0, 0, 3}},
      {{1, pi, pi}, {0, 0, -1}},
      {{2, -pi / 2, pi / 2}, {0, -2, 0}},  // a negative azimuth is accepted
      {{1e-8, 1, 1}, {0, 0, 0}},
      {{-1, 1, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    sphercoord s;
    ASSERT_EQ(tg_set_sphercoord(c.s.rho, c.s.theta, c.s.phi, &s), 0);
    // Starts at nines so that the rows expecting the origin fail if the output is not written.
    pnt_3d p{9, 9, 9};
    ASSERT_EQ(tg_sphertorect(&s, &p), 0);
    EXPECT_NEAR(p.x, c.p.x, 1e-12);
    EXPECT_NEAR(p.y, c.p.y, 1e-12);
    EXPECT_NEAR(p.z, c.p.z, 1e-12);
  }
  EXPECT_EQ(tg_set_sphercoord(1, 1, 1, nullptr), 1);
}

TEST(Spherical, SphereRingFromLatitude) {
  // The sphere builder passes the latitude as azimuth with a right polar
  // angle: x is the ring radius, y the ring height.
  const double r = 2, lat = 30 * TG_DEG2RAD;
  sphercoord s;
  // This literal is a rounded pi / 2, so z would come out near -1e-11; x and y are not noticeably
  // affected.
  tg_set_sphercoord(r, lat, 1.5707963268, &s);
  pnt_3d p;
  tg_sphertorect(&s, &p);
  EXPECT_NEAR(p.x, r * std::cos(lat), 1e-9);
  EXPECT_NEAR(p.y, r * std::sin(lat), 1e-9);
}

TEST(Spherical, RectangularRoundTrip) {
  // For (-1, -2, 0.5) atan2 gives about -2.03, which must be shifted to 4.25. The origin has no
  // direction but still needs angles in range.
  const pnt_3d points[] = {{1, 2, 3}, {-1, -2, 0.5}, {0, 0, -4}, {3, -0.1, -2}, {0, 0, 0}};
  for (const pnt_3d& p : points) {
    sphercoord s;
    ASSERT_EQ(tg_recttospher(&p, &s), 0);
    EXPECT_GE(s.theta, 0);
    EXPECT_LT(s.theta, 2 * pi);
    EXPECT_GE(s.phi, 0);
    EXPECT_LE(s.phi, pi);
    pnt_3d back;
    tg_sphertorect(&s, &back);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);
  }
}

}  // namespace

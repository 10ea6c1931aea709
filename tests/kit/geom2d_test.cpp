// Plane geometry: coincidence, directions, containment, meetings.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quillan/geom2d.h"

namespace {

// Checks plane geometry: coincident points, directions, containment in a rectangle, and the
// meeting of segments and of lines. The angle tests take a pseudo-angle and radians for the same
// points and require both to start at +x and grow counter-clockwise. Line meetings take two steps,
// first an equation from two points, then the intersection of two equations.
constexpr double pi = std::numbers::pi;

TEST(SamePoint, WithinOneTenMillionthOnEachAxis) {
  // The tolerance is absolute, unlike that of a relative comparison: at 1e6 a gap of 1e-3 still
  // separates two points.
  const struct { pnt_2d a, b; int32_t same; } cases[] = {
      {{1, 1}, {1, 1}, 1},
      {{1, 1}, {1 + 9e-8, 1 - 9e-8}, 1},
      {{1, 1}, {1 + 2e-7, 1}, 0},
      {{1, 1}, {1, 1 - 2e-7}, 0},
      {{1e6, 0}, {1e6 + 1e-3, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tg_samepnt(&c.a, &c.b), c.same) << c.b.x << "," << c.b.y;
  const pnt_2d a{0, 0}, b{3, 4};
  EXPECT_EQ(tg_distance(&a, &b), 5);
}

// The pseudo-angle gains 1 per quarter turn and matches the radians divided by pi / 2 at these
// multiples of 45 degrees; in between the two need not agree.
struct AngleCase {
  pnt_2d to;
  double pseudo;
  double radians;
};

TEST(ArcAngle, PseudoAngleAndRadiansCountCounterClockwiseFromPlusX) {
  const AngleCase cases[] = {
      {{2, 1}, 0, 0},             {{2, 2}, 0.5, pi / 4}, {{1, 3}, 1, pi / 2},
      {{-1, 3}, 1.5, 3 * pi / 4}, {{-1, 1}, 2, pi},      {{0, 0}, 2.5, 5 * pi / 4},
      {{1, -1}, 3, 3 * pi / 2},   {{2, 0}, 3.5, 7 * pi / 4},
  };
  // Directions are taken from (1, 1), not from the origin: (-1, 3) lies at (-2, 2) from here,
  // which is 135 degrees or 1.5.
  const pnt_2d from{1, 1};
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
    EXPECT_NEAR(tg_arcangle(TG_ANGLE_PSEUDO, &from, &c.to), c.pseudo, 1e-12);
    EXPECT_NEAR(tg_arcangle(TG_ANGLE_RADIANS, &from, &c.to), c.radians, 1e-12);
  }
  // Within the coincidence tolerance on both axes, so the answer is 0 and not the 3.5 that its
  // direction (1, -1) would give.
  const pnt_2d near{1 + 5e-8, 1 - 5e-8};
  EXPECT_EQ(tg_arcangle(TG_ANGLE_PSEUDO, &from, &near), 0);
  EXPECT_EQ(tg_arcangle(TG_ANGLE_RADIANS, &from, &near), 0);
  EXPECT_EQ(tg_arcangle(1, &from, &cases[1].to), -1) << "unknown mode";
}

TEST(ArcAngle, PseudoAngleIsMonotoneAndBelowFour) {
  const pnt_2d origin{0, 0};
  // Below the first result, 0, so that the strict comparison also holds at step 0.
  double previous = -1;
  for (int k = 0; k < 3600; ++k) {
    const double a = k * 2 * pi / 3600;
    const pnt_2d p{std::cos(a), std::sin(a)};
    const double v = tg_arcangle(TG_ANGLE_PSEUDO, &origin, &p);
    ASSERT_GT(v, previous) << "step " << k;
    ASSERT_LT(v, 4.0);
    const double r = tg_arcangle(TG_ANGLE_RADIANS, &origin, &p);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 2 * pi);
    previous = v;
  }
  // atan2 gives about -1e-300 here, and adding 2 * pi rounds to exactly 2 * pi. The result has to
  // be brought back below the full turn.
  const pnt_2d just_below{1, -1e-300};
  EXPECT_LT(tg_arcangle(TG_ANGLE_RADIANS, &origin, &just_below), 2 * pi);
}

TEST(InRectangle, EdgesCount) {
  const rect_2d r{0, 0, 2, 1};
  const struct { pnt_2d p; int32_t in; } cases[] = {
      {{1, 0.5}, 1}, {{0, 0}, 1}, {{2, 1}, 1}, {{2, 0.5}, 1}, {{2.001, 0.5}, 0}, {{1, -0.001}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tg_inrectangle(&r, &c.p), c.in) << c.p.x << "," << c.p.y;
}

TEST(IntersectSegments, TouchingAndCollinearCountAsMeeting) {
  // Collinear segments count as meeting even when apart, as in 0..1 against 2..3 on the x axis, so
  // a 1 does not prove a shared point. A one-point segment meets the ray when it lies on the ray's
  // line.
  const struct { const char* what; segment_2d a, b; int32_t meets; } cases[] = {
      {"crossing", {0, 0, 2, 2}, {0, 2, 2, 0}, 1},
      {"end on the other", {0, 0, 2, 0}, {1, 0, 1, 3}, 1},
      {"shared end", {0, 0, 1, 1}, {1, 1, 2, 0}, 1},
      {"parallel apart", {0, 0, 2, 0}, {0, 1, 2, 1}, 0},
      {"lines cross, segments do not", {0, 0, 1, 0}, {2, -1, 2, 1}, 0},
      {"one wholly on one side", {0, 0, 4, 0}, {1, 1, 3, 2}, 0},
      {"collinear but apart", {0, 0, 1, 0}, {2, 0, 3, 0}, 1},
      {"one-point segment on the ray's line", {5, 1, 5, 1}, {0, 1, 1000, 1}, 1},
      {"one-point segment off the ray's line", {5, 2, 5, 2}, {0, 1, 1000, 1}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tg_intersectf(&c.a, &c.b), c.meets) << c.what;
    EXPECT_EQ(tg_intersectf(&c.b, &c.a), c.meets) << c.what << " (swapped)";
  }
}

TEST(IntersectLines, MeetingPointOrParallel) {
  // The fourth pair differs in slope by 0.001 and still meets, at x = -1 / 0.001 = -1000. The last
  // pair differs by 5e-11 and counts as parallel, although both lines pass through the origin.
  const struct { pnt_2d a1, b1, a2, b2; int32_t meets; pnt_2d at; } cases[] = {
      {{0, 0}, {1, 1}, {0, 1}, {1, 0}, 1, {0.5, 0.5}},
      {{0, 3}, {10, 3}, {7, -1}, {7, 8}, 1, {7, 3}},
      {{0, 0}, {1, 1}, {0, 1}, {1, 2}, 0, {}},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1.001}, 1, {-1000, 0}},
      {{0, 0}, {1e-3, 0}, {0, 0}, {-2, 1e-10}, 0, {}},
  };
  for (const auto& c : cases) {
    lineeq_2d l1, l2;
    ASSERT_EQ(tg_lineeq_ile(&c.a1, &c.b1, &l1), 0);
    ASSERT_EQ(tg_lineeq_ile(&c.a2, &c.b2, &l2), 0);
    // The equation has the form a * x + b * y = c.
    EXPECT_DOUBLE_EQ(l1.a * c.b1.x + l1.b * c.b1.y, l1.c) << "both points lie on the line";
    pnt_2d p{-99, -99};
    ASSERT_EQ(tg_intersect_ile(&l1, &l2, &p), c.meets);
    if (c.meets) {
      EXPECT_NEAR(p.x, c.at.x, 1e-9);
      EXPECT_NEAR(p.y, c.at.y, 1e-9);
    }
  }
  const pnt_2d same{2, 2};
  lineeq_2d degenerate, other;
  EXPECT_EQ(tg_lineeq_ile(&same, &same, &degenerate), 1);
  const pnt_2d o{0, 0}, x{1, 0};
  tg_lineeq_ile(&o, &x, &other);
  pnt_2d p;
  // Uses the equation from the refused call, so that call must still leave coefficients which lead
  // to no meeting.
  EXPECT_EQ(tg_intersect_ile(&degenerate, &other, &p), 0);
}

}  // namespace

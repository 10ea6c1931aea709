// The body of revolution: angles, copies, the axis, caps, inputs and
// failures.  Its meshes are judged in the builders' table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "solid_profiles.h"
#include "solid_check.hpp"

namespace {

using profiles::revolve;

// An open profile clear of the Y axis, so a sweep of it has no pole vertices and a partial sweep
// gets no caps. Its 4 points give 3 segments, the base of the face counts below.
const profiles::Points kOffAxis = {{1, 2}, {1.5, 3}, {1.5, 4}, {1, 5}};
// Both ends have x = 0 and become single pole vertices; only the 3 points between them are copied
// for each step.
const profiles::Points kHalfCircle = {{0, -1}, {0.7071, -0.7071}, {1, 0}, {0.7071, 0.7071}, {0, 1}};

// Valid only for a solid made by the revolution builder, since param is cast unchecked. The
// reference dies with tg_purge_solid, so read it before the purge.
const bodyrev& record(const solid* s) { return *static_cast<const bodyrev*>(s->param); }

// An angle is brought into one turn first and only then compared with 360: 450 leaves 90, -90
// becomes 270, and 1e-8 or a multiple of 360 counts as a full turn. A slight excess is kept in the
// record, as with 1080.00002, stored as 360.00002.
TEST(Revolution, NormalisesTheAngleBeforeDecidingOnAFullTurn) {
  const struct {
    double angle, stored;
    bool full;
  } cases[] = {
      {0, 360, true},          {1e-8, 360, true},     {720, 360, true},      {360.00003, 360.00003, true},
      {-360, 360, true},       {-720, 360, true},     {1080.00002, 360.00002, true},
      {450, 90, false},        {-90, 270, false},     {90, 90, false},       {359, 359, false},
      {-1e-3, 359.999, false},
  };
  for (const auto& c : cases) {
    solid* s = revolve(kOffAxis, 4, c.angle);
    ASSERT_NE(s, nullptr) << c.angle;
    EXPECT_NEAR(record(s).angle, c.stored, 1e-9) << c.angle;
    // Four steps give 4 copies of 4 points whether or not the sweep closes; only the face count
    // tells the two cases apart.
    EXPECT_EQ(s->vertex_count, 16) << c.angle;
    // A full turn joins the last copy to the first, giving 3 segments times 4 gaps = 12 faces. A
    // partial sweep has 3 gaps between its 4 copies, so 9.
    EXPECT_EQ(s->face_count, c.full ? 12 : 9) << c.angle;
    tg_purge_solid(s);
  }
}

TEST(Revolution, HugeAnglesEndInOneTurnAndNaNIsRefused) {
  for (const double angle : {1e300, -1e300, 123456789012.5}) {
    solid* s = revolve(kOffAxis, 4, angle);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(record(s).angle, 0);
    EXPECT_LE(record(s).angle, 360.0000361);
    tg_purge_solid(s);
  }
  EXPECT_EQ(revolve(kOffAxis, 4, std::nan("")), nullptr);
  EXPECT_EQ(revolve(kOffAxis, 4, INFINITY), nullptr);
}

TEST(Revolution, CopiesEveryPointAboutTheAxisRightHanded) {
  solid* s = revolve({{1, 2}, {1, 3}}, 4, 360);
  ASSERT_NE(s, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  // Copy j is turned j * 90 degrees about +Y, which takes (1, 2, 0) to (0, 2, -1) first. A
  // left-handed turn would swap copies 1 and 3.
  const solidcheck::V3 expected[] = {{1, 2, 0}, {0, 2, -1}, {-1, 2, 0}, {0, 2, 1}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(m.v[j].x, expected[j].x, 1e-9);
    EXPECT_NEAR(m.v[j].y, expected[j].y, 1e-9);
    EXPECT_NEAR(m.v[j].z, expected[j].z, 1e-9);
  }
  EXPECT_EQ(m.v[4].y, 3) << "all copies of point 0 first, then point 1";
  EXPECT_NEAR(s->xmin, -1, 1e-9);
  EXPECT_NEAR(s->zmax, 1, 1e-9);
  // Turning about the Y axis leaves y alone, so these bounds are compared exactly while x and z
  // need a tolerance.
  EXPECT_EQ(s->ymin, 2);
  EXPECT_EQ(s->ymax, 3);
  tg_purge_solid(s);
}

TEST(Revolution, KeepsACopyOfTheProfileInItsRecord) {
  const profiles::Points ring = {{2, 0}, {3, 0}, {3, 1}, {2, 0}};
  solid* s = revolve(ring, 2, 450);
  ASSERT_NE(s, nullptr);
  const bodyrev& r = record(s);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.z, 0);
  // Two steps were asked for, yet the record must hold 4; the vertex count of 3 * 4 below rests on
  // the same number.
  EXPECT_EQ(r.steps, 4);
  EXPECT_EQ(r.angle, 90);
  ASSERT_NE(r.profile, nullptr);
  std::vector<std::pair<double, double>> copied;
  int32_t seq = 0;
  // The values are copied out here because the record's list goes away with the solid.
  quillan::for_each_item(r.profile, [&](void* d, int32_t datatype) {
    EXPECT_EQ(datatype, TG_DT_POLY_2D);
    const auto* p = static_cast<const poly_2d*>(d);
    EXPECT_EQ(p->seq, seq++);
    copied.emplace_back(p->x, p->y);
  });
  EXPECT_EQ(copied, ring) << "the closing point too";
  EXPECT_EQ(s->vertex_count, 3 * 4) << "but the mesh joins the ring back to its first point";
  tg_purge_solid(s);
}

// With 6 steps the vertices are pole 0, three rings of 6 and pole 19. Each pole is the tip of 6
// triangles, which makes the 12 fans counted below.
TEST(Revolution, PointsOnTheAxisBecomeOneVertexWithHiddenSpokes) {
  solid* s = revolve(kHalfCircle, 6, 360);
  ASSERT_NE(s, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  EXPECT_EQ(m.v.front().x, 0);
  EXPECT_EQ(m.v.back().y, 1);
  int fans = 0;
  for (const polyface_3d& f : m.f) {
    // Only corner 0 is examined, so the pole must come first in its triangles; one stored at
    // another corner would leave the count below 12.
    const bool at_pole = f.index[0] == 0 || f.index[0] == s->vertex_count - 1;
    if (!at_pole) continue;
    ++fans;
    EXPECT_EQ(f.nverts, 3);
    // Edge k runs from corner k to the next one. Edges 0 and 2 touch the pole and are hidden; edge
    // 1, on the ring, stays visible.
    EXPECT_EQ(std::vector<int32_t>(f.edge, f.edge + 3), (std::vector<int32_t>{1, 0, 1}));
  }
  EXPECT_EQ(fans, 12);
  tg_purge_solid(s);
}

TEST(Revolution, AnInnerPointOnTheAxisPinchesTheSurface) {
  // Two lobes meeting at (0, 0): a closed surface with three single vertices.
  solid* s = revolve({{0, -2}, {1, -1}, {0, 0}, {1, 1}, {0, 2}}, 6, 360);
  ASSERT_NE(s, nullptr);
  // The three points on the axis give one vertex each and the two others 6 copies each: 15 in all.
  EXPECT_EQ(s->vertex_count, 3 + 2 * 6);
  const solidcheck::Mesh m = solidcheck::read(s);
  EXPECT_TRUE(solidcheck::indices_valid(m));
  EXPECT_EQ(solidcheck::edge_count(m).boundary, 0);
  EXPECT_EQ(solidcheck::edge_count(m).repeated, 0);
  tg_purge_solid(s);
}

TEST(Revolution, CapsAPartialSweepWithItsFirstAndLastCopies) {
  solid* s = revolve(kHalfCircle, 4, 90);
  ASSERT_NE(s, nullptr);
  const solidcheck::Mesh m = solidcheck::read(s);
  // Vertices: pole 0, points 1..3 with copies 1+4k .. 4+4k, pole 13.
  std::set<int32_t> first{0, 1, 5, 9, 13}, last{0, 4, 8, 12, 13};
  int caps[2] = {0, 0}, hidden = 0;
  for (const polyface_3d& f : m.f) {
    const std::set<int32_t> c(f.index, f.index + f.nverts);
    // std::includes needs sorted ranges, which the sets provide. A side face spans two
    // neighbouring copies, such as 0, 1, 2, and so fits neither set.
    const bool in_first = std::includes(first.begin(), first.end(), c.begin(), c.end());
    const bool in_last = std::includes(last.begin(), last.end(), c.begin(), c.end());
    if (!in_first && !in_last) continue;
    ++caps[in_first ? 0 : 1];
    for (int k = 0; k < f.nverts; ++k) hidden += f.edge[k];
  }
  // The cap outline has 5 corners, the two poles and three copies, and splits into 3 triangles.
  EXPECT_EQ(caps[0], 3);
  EXPECT_EQ(caps[1], 3);
  EXPECT_EQ(hidden, 2 * 2 * 2) << "two diagonals per cap, each hidden on both sides";
  tg_purge_solid(s);
}

TEST(Revolution, APartialSweepOfAnOpenProfileStaysOpen) {
  solid* s = revolve({{0, 0}, {1, 1}, {1, 2}}, 4, 90);  // one end on the axis only
  ASSERT_NE(s, nullptr);
  // Two segments over 3 gaps: 3 triangles at the pole and 3 faces beyond it. A cap would raise the
  // count above 6.
  EXPECT_EQ(s->face_count, 3 + 3);
  tg_purge_solid(s);
}

struct Refusal {
  const char* name;
  profiles::Points points;
  line_3d axis;
  // Cases that leave this out get the datatype the builder accepts; only the last case overrides
  // it.
  int32_t datatype = TG_DT_POLY_2D;
};

TEST(Revolution, RefusesWhatSweepsNothingAndLeavesTheInputs) {
  const Refusal cases[] = {
      {"empty profile", {}, profiles::kYAxis},
      {"single point", {{1, 1}}, profiles::kYAxis},
      {"closed onto itself", {{1, 1}, {1, 1}}, profiles::kYAxis},
      {"profile on the axis", {{0, 0}, {0, 1}, {0, 3}}, profiles::kYAxis},
      {"zero-length axis", kOffAxis, {2, 2, 0, 2, 2, 0}},
      {"vertical line seen from above", kOffAxis, {2, 2, 0, 2, 2, 5e-8}},
      {"points of another kind", kOffAxis, profiles::kYAxis, TG_DT_INUMBER},
  };
  for (const Refusal& c : cases) {
    list_hdr* profile = profiles::profile_list(c.points);
    // Only the tags change, the data stay poly_2d records, so a refusal must come from the
    // datatype.
    for (list_item* it = profile->first; it; it = it->next) it->datatype = c.datatype;
    line_3d* axis = profiles::axis_line(c.axis);
    // The builder is called directly so that both inputs remain in hand and can be inspected after
    // the refusal.
    EXPECT_EQ(tg_bodyrevolution(profile, 4, 360, axis), nullptr) << c.name;
    EXPECT_EQ(profile->count, static_cast<int32_t>(c.points.size())) << c.name;
    EXPECT_EQ(axis->x2, c.axis.x2);
    // After a refusal the caller still owns both inputs. Had the builder released them, these two
    // calls would free them twice.
    quillan::release_plain_list(profile);
    kern_free(axis);
  }
  line_3d* axis = profiles::axis_line(profiles::kYAxis);
  EXPECT_EQ(tg_bodyrevolution(nullptr, 4, 360, axis), nullptr);
  kern_free(axis);
  list_hdr* profile = profiles::profile_list(kOffAxis);
  EXPECT_EQ(tg_bodyrevolution(profile, 4, 360, nullptr), nullptr);
  quillan::release_plain_list(profile);
}

// On success the builder has released both inputs (LeakSanitizer would see
// them otherwise); on every failure they are still the caller's, whole.
TEST(Revolution, FailsAtEveryAllocationLeavingTheInputsWithTheCaller) {
  // The full turn has no caps and the quarter turn has two, so the failures also reach the work
  // done for caps.
  for (const double angle : {360.0, 90.0}) {
    list_hdr* profile = profiles::profile_list(kHalfCircle);
    line_3d* axis = profiles::axis_line(profiles::kYAxis);
    // The counting run succeeds and thereby consumes its inputs, so it gets a pair of its own.
    list_hdr* probe_profile = profiles::profile_list(kHalfCircle);
    line_3d* probe_axis = profiles::axis_line(profiles::kYAxis);
    const uint64_t total = quillan::count_allocations(
        [&] { tg_purge_solid(tg_bodyrevolution(probe_profile, 4, angle, probe_axis)); });
    quillan::MemerrRecorder box;
    for (uint64_t nth = 1; nth <= total; ++nth) {
      box.clear();
      // The fault lives for one pass only. The same profile and axis serve all passes, so damage
      // done by one failure would show in a later one.
      quillan::AllocationFault fault(static_cast<int64_t>(nth));
      EXPECT_EQ(tg_bodyrevolution(profile, 4, angle, axis), nullptr) << nth;
      EXPECT_FALSE(box.texts().empty());
      ASSERT_EQ(profile->count, 5);
      EXPECT_EQ(static_cast<const poly_2d*>(profile->last->data)->y, 1);
      EXPECT_EQ(axis->y2, 1);
    }
    // After all the failures the same inputs must still build a solid. This call takes them over,
    // so nothing is released here.
    solid* s = tg_bodyrevolution(profile, 4, angle, axis);
    ASSERT_NE(s, nullptr);
    tg_purge_solid(s);
  }
}

TEST(Revolution, NamesWhatItCouldNotMake) {
  const auto texts = [](const char* a, const char* b) {
    return std::vector<std::string>{std::string("Memory Error: ") + a, std::string("Memory Error: ") + b};
  };
  // The order is that of the builder's first four allocations; reordering them there means
  // reordering this table. Each failure reports twice, first the function that ran out and then
  // the builder's own numbered message.
  const std::vector<std::string> expected[] = {
      texts("tg_create_solid", "tg_bodyrevolution1"), texts("ll_create_list", "tg_bodyrevolution2"),
      texts("ll_create_list", "tg_bodyrevolution3"), texts("tg_create_bodyrev0", "tg_bodyrevolution5")};
  quillan::MemerrRecorder box;
  list_hdr* profile = profiles::profile_list(kOffAxis);
  line_3d* axis = profiles::axis_line(profiles::kYAxis);
  for (int nth = 1; nth <= 4; ++nth) {
    box.clear();
    quillan::AllocationFault fault(nth);
    EXPECT_EQ(tg_bodyrevolution(profile, 4, 360, axis), nullptr);
    EXPECT_EQ(box.texts(), expected[nth - 1]);
  }
  // None of the four calls succeeded, so both inputs are still owned here.
  quillan::release_plain_list(profile);
  kern_free(axis);
}

}  // namespace

// Polygon copy, release and clear, and the regular-polygon generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "quillan/kern_testing.hpp"

namespace {

// A list owned by the test; released with its records at the end.
struct Polygon {
  list_hdr* list = ll_create_list();
  ~Polygon() { quillan::release_plain_list(list); }
  operator list_hdr*() const { return list; }
};

// A record of the given kind whose bytes after the first are distinct.
void* make_record(int32_t datatype, int salt) {
  void* rec = nullptr;
  switch (datatype) {
    case TG_DT_PNT_2D: {
      pnt_2d* p = tg_create_pnt_2d();
      tg_set_pnt_2d(salt, -salt, p);
      rec = p;
      break;
    }
    case TG_DT_PNT_3D: {
      pnt_3d* p = tg_create_pnt_3d();
      tg_set_pnt_3d(salt, -salt, 2 * salt, p);
      rec = p;
      break;
    }
    case TG_DT_POLY_2D: {
      poly_2d* p = tg_create_poly_2d();
      // Adding 100 keeps the last number apart from the coordinates: salt 2 gives 2, -2 and 102,
      // so a copy that mixes up fields shows in the comparison.
      tg_set_poly_2d(salt, -salt, 100 + salt, p);
      rec = p;
      break;
    }
    case TG_DT_POLY_3D: {
      poly_3d* p = tg_create_poly_3d();
      tg_set_poly_3d(salt, -salt, 2 * salt, 100 + salt, p);
      rec = p;
      break;
    }
    case TG_DT_RNUMBER:
      rec = tg_create_rnumber();
      // The half is exact in binary and would be lost if the value passed through an integer.
      static_cast<rnumber*>(rec)->value = salt + 0.5;
      break;
    case TG_DT_INUMBER:
      rec = tg_create_inumber();
      static_cast<inumber*>(rec)->value = salt;
      break;
  }
  return rec;
}

// Gives the length for the byte comparison. A kind added to make_record needs its own case here,
// or it is compared with the size of an inumber.
size_t size_of(int32_t datatype) {
  switch (datatype) {
    case TG_DT_PNT_2D: return sizeof(pnt_2d);
    case TG_DT_PNT_3D: return sizeof(pnt_3d);
    case TG_DT_POLY_2D: return sizeof(poly_2d);
    case TG_DT_POLY_3D: return sizeof(poly_3d);
    case TG_DT_RNUMBER: return sizeof(rnumber);
    default: return sizeof(inumber);
  }
}

TEST(CopyPolygon, CopiesEveryKindRecordByRecordAndSkipsHoles) {
  for (int32_t dt : {TG_DT_PNT_2D, TG_DT_PNT_3D, TG_DT_POLY_2D, TG_DT_POLY_3D, TG_DT_RNUMBER,
                     TG_DT_INUMBER}) {
    SCOPED_TRACE(dt);
    Polygon src, dst;
    ll_add_list_item(src, LL_LAST, make_record(dt, 1), dt);
    // An item without a record is a hole: it counts in the source list but not in the result, so
    // three items give two copies.
    ll_add_list_item(src, LL_LAST, nullptr, dt);
    ll_add_list_item(src, LL_LAST, make_record(dt, 2), dt);
    // Starts the source on its last item to show that the copy covers the whole list wherever the
    // current pointer stands.
    ll_set_list_currpntr(src, LL_LAST);

    // Asserted because the loop below follows the destination's items without checking for null.
    ASSERT_EQ(tg_copy_polygon(src, dst), 2);
    ASSERT_EQ(ll_get_list_count(dst), 2);
    EXPECT_EQ(src.list->current, src.list->first) << "source ends on its first item";
    EXPECT_EQ(dst.list->current, dst.list->last) << "destination ends on the last copy";
    const list_item* from[2] = {src.list->first, src.list->last};
    const list_item* to = dst.list->first;
    for (const list_item* f : from) {
      EXPECT_EQ(to->datatype, dt);
      EXPECT_NE(to->data, f->data);
      // Compares whole records, so a field added to a record type is covered without a change
      // here.
      EXPECT_EQ(std::memcmp(to->data, f->data, size_of(dt)), 0) << "fields and sequence number";
      to = to->next;
    }
  }
}

TEST(CopyPolygon, RefusesWhatIsNoPolygon) {
  Polygon src, dst;
  EXPECT_EQ(tg_copy_polygon(src, dst), 0) << "empty source";
  EXPECT_EQ(tg_copy_polygon(nullptr, dst), 0);
  EXPECT_EQ(tg_copy_polygon(src, nullptr), 0);

  list_hdr* faces = ll_create_list();
  ll_add_list_item(faces, LL_LAST, tg_create_polyface_3d(), TG_DT_POLYFACE_3D);
  EXPECT_EQ(tg_copy_polygon(faces, dst), 0);
  EXPECT_EQ(ll_get_list_count(dst), 0);
  // The refusal must leave the list whole, since the next lines still read it and release it with
  // the call for faces.
  EXPECT_EQ(tg_purge_polygon(faces), 9) << "a face list is no polygon: nothing released";
  EXPECT_EQ(ll_get_list_count(faces), 1);
  quillan::release_list(faces, [](void* f, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(f)); });
}

TEST(CopyPolygon, IntoItselfDoublesTheList) {
  Polygon poly;
  for (int i = 0; i < 3; ++i) ll_add_list_item(poly, LL_LAST, make_record(TG_DT_POLY_3D, i), TG_DT_POLY_3D);
  // The copies are appended to the list being read, so the copying has to end after the three
  // original items and not follow its own output.
  EXPECT_EQ(tg_copy_polygon(poly, poly), 3);
  EXPECT_EQ(ll_get_list_count(poly), 6);
}

TEST(CopyPolygon, AllocationFailureGivesMinusOneAndKeepsEarlierCopies) {
  quillan::MemerrRecorder box;
  Polygon src, dst;
  for (int i = 0; i < 3; ++i) ll_add_list_item(src, LL_LAST, make_record(TG_DT_POLY_3D, i), TG_DT_POLY_3D);
  {
    quillan::AllocationFault fault(3);  // record, item, then the second record
    EXPECT_EQ(tg_copy_polygon(src, dst), -1);
  }
  EXPECT_EQ(ll_get_list_count(dst), 1);
  // Checked before the second fault, which shows a box of its own for the list item.
  EXPECT_EQ(box.texts(), std::vector<std::string>{"Memory Error: tg_create_poly_3D"});
  {
    quillan::AllocationFault fault(2);  // the list item of the first copy
    EXPECT_EQ(tg_copy_polygon(src, dst), -1);
  }
  // The one item is left from the first attempt; the second attempt added nothing.
  EXPECT_EQ(ll_get_list_count(dst), 1) << "the orphaned copy is released, not appended";
}

TEST(PurgePolygon, ReleasesEveryRecordPastAHole) {
  // Stopping at the hole would leak the rest and the header (LeakSanitizer).
  list_hdr* poly = ll_create_list();
  ll_add_list_item(poly, LL_LAST, make_record(TG_DT_PNT_3D, 1), TG_DT_PNT_3D);
  ll_add_list_item(poly, LL_LAST, nullptr, TG_DT_PNT_3D);
  ll_add_list_item(poly, LL_LAST, make_record(TG_DT_PNT_3D, 2), TG_DT_PNT_3D);
  // Success releases the header too, so the list is held by a plain pointer here: the destructor
  // of Polygon would release it again.
  EXPECT_EQ(tg_purge_polygon(poly), 0);
  EXPECT_EQ(tg_purge_polygon(ll_create_list()), 0) << "an empty list";
  EXPECT_EQ(tg_purge_polygon(nullptr), 9);
}

TEST(ClearPolygon, EmptiesTheListAndKeepsTheHeader) {
  Polygon poly;
  ll_add_list_item(poly, LL_LAST, make_record(TG_DT_POLY_2D, 1), TG_DT_POLY_2D);
  ll_add_list_item(poly, LL_LAST, nullptr, TG_DT_POLY_2D);
  ll_add_list_item(poly, LL_LAST, make_record(TG_DT_POLY_2D, 2), TG_DT_POLY_2D);
  EXPECT_EQ(tg_clear_polygon(poly), 0);
  EXPECT_EQ(poly.list->first, nullptr);
  EXPECT_EQ(poly.list->count, 0);
  EXPECT_EQ(ll_add_list_item(poly, LL_LAST, make_record(TG_DT_POLY_2D, 3), TG_DT_POLY_2D), 1);
  // Null counts as already clear and gives 0, whereas tg_purge_polygon answers null with 9.
  EXPECT_EQ(tg_clear_polygon(nullptr), 0);

  Polygon faces;
  // The item holds no record, so its datatype alone is enough for the refusal.
  ll_add_list_item(faces, LL_LAST, nullptr, TG_DT_POLYFACE_3D);
  EXPECT_EQ(tg_clear_polygon(faces), 1);
  EXPECT_EQ(ll_get_list_count(faces), 1);
}

struct Expected {
  int32_t seq;
  double x, y, z;
};

// result is the value returned, which can differ from the number of points: a radius of zero or
// nearly zero returns 0 but still adds one point at the centre.
struct RegPolyCase {
  pnt_3d centre;
  double radius;
  int32_t n;
  double start;
  int32_t result;
  std::vector<Expected> points;
};

// Points lie 360 / n degrees apart, counted from start in degrees: radius sqrt(2), n 4 and start
// 45 give (1, 1), (-1, 1), (-1, -1) and (1, -1). An n of 2 is raised to 3.
TEST(RegularPolygon, PointsNumbersAndCounter) {
  const double h = std::sqrt(3.0) / 2;
  const RegPolyCase cases[] = {
      {{0, 0, 5}, 1, 2, 0, 3, {{11, 1, 0, 5}, {12, -0.5, h, 5}, {13, -0.5, -h, 5}}},
      {{0, 0, 5}, 0, 6, 0, 0, {{11, 0, 0, 5}}},
      {{2, 3, 0}, 1e-8, 6, 0, 0, {{11, 2, 3, 0}}},
      {{0, 0, 0}, std::sqrt(2.0), 4, 45, 4, {{11, 1, 1, 0}, {12, -1, 1, 0}, {13, -1, -1, 0}, {14, 1, -1, 0}}},
      {{1, 1, 1}, 2, 4, 0, 4, {{11, 3, 1, 1}, {12, 1, 3, 1}, {13, -1, 1, 1}, {14, 1, -1, 1}}},
  };
  for (const RegPolyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " radius " << c.radius);
    Polygon poly;
    // The counter goes up before each point is numbered, so 10 gives 11 to the first point, and
    // the counter ends on the last number used.
    int32_t counter = 10;
    EXPECT_EQ(tg_regpolyxyzpnts(&c.centre, c.radius, c.n, &counter, c.start, poly), c.result);
    EXPECT_EQ(counter, c.points.back().seq);
    ASSERT_EQ(ll_get_list_count(poly), static_cast<int32_t>(c.points.size()));
    const list_item* it = poly.list->first;
    for (const Expected& e : c.points) {
      EXPECT_EQ(it->datatype, TG_DT_POLY_3D);
      const auto* p = static_cast<const poly_3d*>(it->data);
      EXPECT_EQ(p->seq, e.seq);
      EXPECT_NEAR(p->x, e.x, 1e-9);
      EXPECT_NEAR(p->y, e.y, 1e-9);
      // z must equal the centre's z exactly, while x and y come from sines and cosines and need a
      // tolerance.
      EXPECT_EQ(p->z, e.z);
      it = it->next;
    }
  }
}

TEST(RegularPolygon, NearZeroCoordinatesBecomeExactlyZero) {
  Polygon poly;
  const pnt_3d origin{0, 0, 0};
  int32_t counter = 0;
  tg_regpolyxyzpnts(&origin, 1, 4, &counter, 0, poly);
  // The second of four points lies at 90 degrees, where the cosine in floating point is about
  // 6e-17 instead of 0.
  const auto* top = static_cast<const poly_3d*>(poly.list->first->next->data);
  EXPECT_EQ(top->x, 0.0) << "cos 90 degrees leaves a residue that must be cut";
  EXPECT_EQ(top->y, 1.0);
  EXPECT_EQ(tg_regpolyxyzpnts(&origin, 1, 4, &counter, 0, nullptr), 0);
}

TEST(RegularPolygon, StopsWhenMemoryRunsOut) {
  quillan::MemerrRecorder box;
  Polygon poly;
  const pnt_3d origin{0, 0, 0};
  int32_t counter = 0;
  {
    // Each point takes two allocations, its record and its list item, so the third is the record
    // of the second point. The call then returns 1, the number of points made.
    quillan::AllocationFault fault(3);  // the second point
    EXPECT_EQ(tg_regpolyxyzpnts(&origin, 1, 5, &counter, 0, poly), 1);
  }
  EXPECT_EQ(ll_get_list_count(poly), 1);
  EXPECT_EQ(counter, 1) << "the counter names the last point made";
  EXPECT_EQ(box.texts(), std::vector<std::string>{"Memory Error: tg_create_poly_3D"});
}

}  // namespace

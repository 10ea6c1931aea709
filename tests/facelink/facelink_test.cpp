// facelink's field access to the face record, and the test library.
#include <gtest/gtest.h>

#include "quillan/facelink.h"
#include "quillan/geometry_test.h"
#include "quillan/kern_testing.hpp"

using namespace quillan;

namespace {

// Exercises gs_set_polyface_3d and gs_get_polyface_3d on a bare face record, then test() from the
// geometry test library. get() reads a record into a Fields whose members start at -9, a value
// that none of the records here hold, so a field the getter leaves alone still shows -9. The
// facelink tests create their own record, set it, read it back and purge it.
struct Fields {
  int32_t face = -9, n = -9, index[4] = {-9, -9, -9, -9}, edge[4] = {-9, -9, -9, -9};
  vector_3d normal{-9, -9, -9, -9, -9};
};

Fields get(const polyface_3d* rec) {
  Fields f;
  gs_get_polyface_3d(&f.face, &f.n, &f.index[0], &f.index[1], &f.index[2], &f.index[3],
                     &f.edge[0], &f.edge[1], &f.edge[2], &f.edge[3], &f.normal, rec);
  return f;
}

TEST(Facelink, SetThenGetRoundTripsEveryField) {
  polyface_3d* rec = tg_create_polyface_3d();
  // The list and reserved[3] stand for fields that the setter has no argument for; both are
  // compared again after the call.
  list_hdr* more = ll_create_list();
  rec->more_index = more;
  rec->reserved[3] = 42;
  gs_set_polyface_3d(7, 3, 0, 1, 2, 2, 0, 1, 0, 0, 0.0, 0.0, 1.0, rec);
  const Fields f = get(rec);
  EXPECT_EQ(f.face, 7);
  EXPECT_EQ(f.n, 3);
  EXPECT_EQ((std::vector<int32_t>(f.index, f.index + 4)), (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ((std::vector<int32_t>(f.edge, f.edge + 4)), (std::vector<int32_t>{0, 1, 0, 0}));
  EXPECT_EQ(f.normal.direction, 0.0);
  EXPECT_EQ(f.normal.length, 0.0);
  EXPECT_EQ(f.normal.x, 0.0);
  EXPECT_EQ(f.normal.y, 0.0);
  EXPECT_EQ(f.normal.z, 1.0);
  // Fields it does not name keep their values.
  EXPECT_EQ(rec->more_index, more);
  EXPECT_EQ(rec->reserved[3], 42);
  // The list is purged by hand, so the record lets go of it first and holds no pointer to freed
  // memory when it is purged itself.
  rec->more_index = nullptr;
  ll_purge_list(more);
  tg_purge_polyface_3d(rec);
}

TEST(Facelink, GetCopiesTheWholeNormalAsStored) {
  polyface_3d* rec = tg_create_polyface_3d();
  const Fields fresh = get(rec);
  EXPECT_EQ(fresh.face, 0);
  EXPECT_EQ(fresh.n, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(fresh.index[k], 0);
    EXPECT_EQ(fresh.edge[k], 0);
  }
  EXPECT_EQ(fresh.normal.direction, 0.0);
  EXPECT_EQ(fresh.normal.z, 0.0);
  const int32_t index[4] = {4, 5, 6, 7}, edge[4] = {1, 0, 1, 0};
  // The vector (1, 1.5, -2) is about 2.69 long, so reading back 2.0 shows that the length is
  // copied and not worked out again.
  const vector_3d normal{0.5, 2.0, 1.0, 1.5, -2.0};
  tg_set_polyface_3d(3, 4, index, edge, &normal, rec);
  const Fields f = get(rec);
  EXPECT_EQ(f.n, 4);
  EXPECT_EQ(f.index[3], 7);
  EXPECT_EQ(f.edge[2], 1);
  EXPECT_EQ(f.normal.direction, 0.5);
  EXPECT_EQ(f.normal.length, 2.0);
  EXPECT_EQ(f.normal.z, -2.0);
  tg_purge_polyface_3d(rec);
}

TEST(Facelink, HoldsTheCornerCountToAFacesSlotsAndIgnoresNoRecord) {
  polyface_3d* rec = tg_create_polyface_3d();
  // Counts below 3 are raised to 3 and counts above 4 are lowered to 4, so -1 is stored as 3 and 5
  // as 4.
  for (auto [given, stored] : {std::pair{0, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 4}, {-1, 3}}) {
    gs_set_polyface_3d(1, given, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, rec);
    EXPECT_EQ(rec->nverts, stored) << given;
  }
  tg_purge_polyface_3d(rec);
  gs_set_polyface_3d(1, 3, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, nullptr);
  const Fields untouched = get(nullptr);
  EXPECT_EQ(untouched.face, -9);
  EXPECT_EQ(untouched.normal.x, -9.0);
}

TEST(GeometryTest, MultipliesAndKeepsNoPoint) {
  EXPECT_EQ(test(3, 0.5), 1.5);
  EXPECT_EQ(test(-4, 2.25), -9.0);
  EXPECT_EQ(test(0, 1e300), 0.0);
  MemerrRecorder boxes;
  // Declared outside the block so that the result can be checked once the fault object is gone.
  double product;
  {
    AllocationFault fault(1);
    product = test(3, 0.5);
  }
  EXPECT_EQ(product, 1.5);
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], "Memory Error: tg_create_pnt_3d");
}

}  // namespace

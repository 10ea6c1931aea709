// Kernel records: tolerances, text fields, face records, curves, null safety.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "quillan/kern_testing.hpp"

namespace {

// Tests the kernel's records through plain function calls: tolerance helpers, fixed-width text
// fields, creators, setters, getters and purges, face records and curves. Most record tests create
// one, fill it by a setter or by writing its fields, read it back and release it with the matching
// purge. Ownership runs through the later tests: a face owns its further index list, and a curve
// owns its five lists and the points in them. Setters and getters answer 0 for done and 1 for
// refused, while purging a curve can also answer 9 and leave it whole.
struct ToleranceCase {
  const char* what;
  double got;
  double expected;
};

TEST(Tolerance, RelativeComparisonsAndNearZero) {
  // The tolerance scales with b: 1000.00005 is 5e-5 above 1000.0, far more than 1e-7, yet still
  // counts as equal, so b comes back. The zero bound of the inverse is inclusive: -1e-7 gives 0.0,
  // not -1e7.
  const ToleranceCase cases[] = {
      {"rmax within tolerance keeps b", tg_rmax(1.0, 1.0 + 1e-8), 1.0 + 1e-8},
      {"rmax clearly larger a", tg_rmax(1.1, 1.0), 1.1},
      {"rmax smaller a", tg_rmax(0.5, 1.0), 1.0},
      {"rmax tolerance grows with b", tg_rmax(1000.00005, 1000.0), 1000.0},
      {"rmin within tolerance gives b", tg_rmin(1.0 - 1e-8, 1.0), 1.0},
      {"rmin clearly smaller a", tg_rmin(0.5, 1.0), 0.5},
      {"rmin larger a", tg_rmin(2.0, 1.0), 1.0},
      {"inverse of a near zero", tg_inverse(1e-8), 0.0},
      {"inverse at the bound", tg_inverse(-1e-7), 0.0},
      {"inverse", tg_inverse(-4.0), -0.25},
      {"sum of squares", tg_sumsqrdparms(3.0, -4.0), 25.0},
  };
  // The comparison is exact on purpose. With a margin, returning 1.0 where 1.0 + 1e-8 is due would
  // pass, and the choice between a and b is what these rows check.
  for (const ToleranceCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Tolerance, SetToZeroOnlyTouchesTinyValues) {
  // One value on the bound, one beyond it and one inside: 1e-7 is cleared, -2e-7 stays, -5e-8 is
  // cleared.
  double xyz[3] = {1e-7, -2e-7, -5e-8};
  tg_set_zeropnt_3d(xyz);
  EXPECT_EQ(xyz[0], 0.0);
  EXPECT_EQ(xyz[1], -2e-7);
  EXPECT_EQ(xyz[2], 0.0);
  // -0.0 compares equal to 0.0, so the checks above can't tell them apart. The sign bit shows that
  // -5e-8 became a plain +0.0.
  EXPECT_TRUE(std::signbit(xyz[0]) == false && std::signbit(xyz[2]) == false);
  double xy[3] = {3e-8, 0.5, 1e-9};  // the third must stay
  tg_set_zeropnt_2d(xy);
  EXPECT_EQ(xy[0], 0.0);
  EXPECT_EQ(xy[1], 0.5);
  EXPECT_EQ(xy[2], 1e-9);
  // A null cell must be tolerated; the check is simply that the call returns.
  tg_settozero(nullptr);
}

struct StrcpyCase {
  const char* source;
  int32_t width;
  std::string stored;
};

// The width includes the terminator: 32 keeps 31 of the forty characters, 4 just fits "abc", and 1
// leaves an empty string. A null source counts as empty text.
TEST(FixedField, CopiesAtMostWidthMinusOneAndZeroFills) {
  const std::string forty(40, 'n');
  const StrcpyCase cases[] = {
      {forty.c_str(), 32, std::string(31, 'n')},
      {"LAYER0", 32, "LAYER0"},
      {nullptr, 32, ""},
      {"abc", 1, ""},
      {"abc", 4, "abc"},
  };
  for (const StrcpyCase& c : cases) {
    char field[40];
    // The 'x' filling makes both errors visible: bytes inside the width that were not zeroed, and
    // bytes past it that were overwritten.
    std::memset(field, 'x', sizeof field);
    tg_strcpy(field, c.width, c.source);
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(std::string(field), c.stored);
    // Starts at the terminator and covers the padding. For "LAYER0" in 32, bytes 6 to 31 must be
    // zero, while 32 to 39 must still hold 'x'.
    for (int32_t i = static_cast<int32_t>(c.stored.size()); i < c.width; ++i) EXPECT_EQ(field[i], 0);
    for (size_t i = static_cast<size_t>(c.width); i < sizeof field; ++i) EXPECT_EQ(field[i], 'x');
  }
  tg_strcpy(nullptr, 32, "x");
}

TEST(FixedField, StrfillFillsExactlyN) {
  char buf[8] = "abcdefg";
  tg_strfill(buf, 3, ' ');
  EXPECT_STREQ(buf, "   defg");
  tg_strfill(buf, 0, '#');
  // Zero and negative counts write nothing, so no '#' may appear below.
  tg_strfill(buf, -5, '#');
  EXPECT_STREQ(buf, "   defg");
}

TEST(Records, CreatorsGiveZeroedRecords) {
  // A length of 0 still yields one readable byte for the terminator; a negative length yields
  // null.
  char* text = tg_create_char_array(0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
  tg_purge_char_array(text);
  EXPECT_EQ(tg_create_char_array(-1), nullptr);

  pnt_3d* points = tg_create_pnt_3d_array(3);
  ASSERT_NE(points, nullptr);
  // The bound is inclusive: an array asked for 3 points must hold a fourth, zeroed one, or this
  // read would run past its end.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(points[i].x + points[i].y + points[i].z, 0.0);
  tg_purge_pnt_3d_array(points);

  polyface_3d* face = tg_create_polyface_3d();
  ASSERT_NE(face, nullptr);
  const polyface_3d zero{};
  EXPECT_EQ(std::memcmp(face, &zero, sizeof zero), 0);
  tg_purge_polyface_3d(face);
}

TEST(Records, SettersAndGettersRoundTrip) {
  poly_3d* p = tg_create_poly_3d();
  ASSERT_EQ(tg_set_poly_3d(1.5, -2.5, 3.5, 42, p), 0);
  double x, y, z;
  int32_t seq;
  ASSERT_EQ(tg_get_poly_3d(&x, &y, &z, &seq, p), 0);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -2.5);
  EXPECT_EQ(z, 3.5);
  EXPECT_EQ(seq, 42);
  tg_purge_poly_3d(p);

  vector_3d v{};
  tg_set_vector_3d(1, 2, 3, 0.25, 7, &v);
  double d, len;
  // The getter takes its cells in the setter's order, with direction before length, so 0.25 and 7
  // must not trade places.
  tg_get_vector_3d(&x, &y, &z, &d, &len, &v);
  EXPECT_EQ(v.direction, 0.25);
  EXPECT_EQ(v.length, 7);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 3);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(len, 7);

  // One implementation reads both six-double shapes, field by field in order.
  line_3d line{};
  tg_set_line_3d(1, 2, 3, 4, 5, 6, &line);
  rect_3d box{};
  tg_set_rect_3d(1, 2, 3, 4, 5, 6, &box);
  double a[6], b[6];
  tg_get_line_3d(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &line);
  tg_get_rect_3d(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &box);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a[i], i + 1);
    EXPECT_EQ(b[i], i + 1);
  }
  // A missing out-cell is skipped.
  double only_zmax = 0;
  EXPECT_EQ(tg_get_rect_3d(nullptr, nullptr, nullptr, nullptr, nullptr, &only_zmax, &box), 0);
  EXPECT_EQ(only_zmax, 6);
}

TEST(Records, MissingRecordsAreRefusedNotWritten) {
  double d;
  int32_t i;
  const int32_t index[4] = {0, 1, 2, 3};
  // The other arguments are usable, so the null record is what causes each refusal. The face
  // setter also gets a null normal, which it accepts when there is a record.
  const std::function<int32_t()> calls[] = {
      [] { return tg_set_pnt_2d(1, 2, nullptr); },
      [] { return tg_set_pnt_3d(1, 2, 3, nullptr); },
      [&] { return tg_get_pnt_3d(&d, &d, &d, nullptr); },
      [] { return tg_set_poly_2d(1, 2, 3, nullptr); },
      [] { return tg_set_poly_3d(1, 2, 3, 4, nullptr); },
      [&] { return tg_get_poly_3d(&d, &d, &d, &i, nullptr); },
      [&] { return tg_set_polyface_3d(0, 4, index, index, nullptr, nullptr); },
      [] { return tg_set_line_3d(1, 2, 3, 4, 5, 6, nullptr); },
      [&] { return tg_get_line_3d(&d, &d, &d, &d, &d, &d, nullptr); },
      [] { return tg_set_rect_2d(1, 2, 3, 4, nullptr); },
      [] { return tg_set_rect_3d(1, 2, 3, 4, 5, 6, nullptr); },
      [&] { return tg_get_rect_3d(&d, &d, &d, &d, &d, &d, nullptr); },
      [] { return tg_set_vector_3d(1, 2, 3, 4, 5, nullptr); },
      [&] { return tg_get_vector_3d(&d, &d, &d, &d, &d, nullptr); },
  };
  for (size_t k = 0; k < std::size(calls); ++k) EXPECT_EQ(calls[k](), 1) << "call " << k;
  // Purges ignore a missing record.
  EXPECT_EQ(tg_purge_polyface_3d(nullptr), 0);
  EXPECT_EQ(tg_purge_curve(nullptr), 0);
  EXPECT_EQ(tg_purge_poly_2d(nullptr), 0);
  EXPECT_EQ(tg_purge_triag_2d(nullptr), 0);
}

TEST(Polyface, SetStoresOnlyNvertsCorners) {
  polyface_3d* face = tg_create_polyface_3d();
  const int32_t index[4] = {7, 8, 9, 10};
  const int32_t edge[4] = {1, 0, 1, 1};
  // The fields are in the order direction, length, x, y, z, so this is a normal along z with
  // length 2 and direction 0.5.
  const vector_3d normal{0.5, 2.0, 0.0, 0.0, 2.0};
  // Dirties the last tail byte, so that the zero found there later proves the setter clears the
  // whole record before filling it.
  face->tail[71] = 99;
  ASSERT_EQ(tg_set_polyface_3d(12, 3, index, edge, &normal, face), 0);
  EXPECT_EQ(face->face_num, 12);
  EXPECT_EQ(face->nverts, 3);
  EXPECT_EQ(face->normal.z, 2.0);
  EXPECT_EQ(face->normal.direction, 0.5);
  EXPECT_EQ(face->index[2], 9);
  EXPECT_EQ(face->edge[2], 1);
  // The source array holds 10 in this place, but with nverts 3 the fourth slot must stay at zero.
  EXPECT_EQ(face->index[3], 0);
  EXPECT_EQ(face->edge[3], 0);
  EXPECT_EQ(face->more_index, nullptr);
  EXPECT_EQ(face->tail[71], 0);

  // Five corners do not fit: refused, the record stays as it was.
  const int32_t five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(tg_set_polyface_3d(13, 5, five, five, &normal, face), 1);
  EXPECT_EQ(tg_set_polyface_3d(13, -1, five, five, &normal, face), 1);
  EXPECT_EQ(tg_set_polyface_3d(13, 4, nullptr, five, &normal, face), 1);
  // Still 12, not 13: the arguments have to be checked before the record is cleared.
  EXPECT_EQ(face->face_num, 12);
  EXPECT_EQ(face->index[3], 0);
  tg_purge_polyface_3d(face);
}

TEST(Polyface, ReleasesItsFurtherIndexList) {
  // Both the setter (which zero-fills) and the purge must release the list
  // and its inumbers; LeakSanitizer checks it.
  for (bool through_set : {true, false}) {
    polyface_3d* face = tg_create_polyface_3d();
    face->more_index = ll_create_list();
    for (int v = 0; v < 3; ++v) {
      inumber* n = tg_create_inumber();
      n->value = v;
      ll_add_list_item(face->more_index, LL_LAST, n, TG_DT_INUMBER);
    }
    // In the first round the setter has to release the list before it clears the pointer, and the
    // purge then meets null. In the second round the purge finds the list itself.
    if (through_set) {
      const int32_t index[3] = {0, 1, 2};
      ASSERT_EQ(tg_set_polyface_3d(0, 3, index, index, nullptr, face), 0);
      EXPECT_EQ(face->more_index, nullptr);
    }
    tg_purge_polyface_3d(face);
  }
}

// Appends n new poly_3d records numbered from 0. The datatype is just the label stored with them,
// so it must be TG_DT_POLY_3D to match; the list's owner has to release the records.
void add_points(list_hdr* list, int32_t datatype, int n) {
  for (int i = 0; i < n; ++i) {
    poly_3d* p = tg_create_poly_3d();
    p->seq = i;
    ll_add_list_item(list, LL_LAST, p, datatype);
  }
}

TEST(Curve, CreatedWithIdentityAndFiveEmptyLists) {
  curve* c = tg_create_curve();
  ASSERT_NE(c, nullptr);
  // Index 4 * r + k puts the ones at 0, 5, 10 and 15.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c->matrix[4 * r + k], r == k ? 1.0 : 0.0);
  for (list_hdr* l : {c->aux1, c->aux2, c->ctrl_pnts, c->eval_pnts, c->ctrl_extra}) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 0);
  }
  EXPECT_EQ(tg_purge_curve(c), 0);
}

TEST(Curve, PurgeJudgesEachListByItsOwnItems) {
  // An empty third list no longer blocks the fifth: everything is released.
  curve* c = tg_create_curve();
  add_points(c->eval_pnts, TG_DT_POLY_3D, 4);
  add_points(c->ctrl_extra, TG_DT_POLY_3D, 2);
  add_points(c->aux1, TG_DT_POLY_3D, 1);
  add_points(c->aux2, TG_DT_POLY_3D, 1);
  // An item without data has nothing to release and must not make the purge refuse the list.
  ll_add_list_item(c->eval_pnts, LL_LAST, nullptr, TG_DT_POLY_3D);  // a hole
  EXPECT_EQ(tg_purge_curve(c), 0);
}

TEST(Curve, RefusesAListOfAnotherKindAndKeepsTheCurveWhole) {
  curve* c = tg_create_curve();
  add_points(c->ctrl_pnts, TG_DT_POLY_3D, 2);
  ll_add_list_item(c->ctrl_extra, LL_LAST, tg_create_polyface_3d(), TG_DT_POLYFACE_3D);
  EXPECT_EQ(tg_purge_curve(c), 9);
  // The good list still has both points, so the odd item must be noticed before anything is
  // released.
  EXPECT_EQ(c->ctrl_pnts->count, 2);
  EXPECT_EQ(c->ctrl_extra->count, 1);
  // The owner can still release it once the odd list is emptied.
  tg_purge_polyface_3d(static_cast<polyface_3d*>(ll_delete_list_item(c->ctrl_extra, 0, 0)));
  EXPECT_EQ(tg_purge_curve(c), 0);
}

TEST(Curve, EveryFailedAllocationIsRolledBack) {
  quillan::MemerrRecorder box;
  const uint64_t needed = quillan::count_allocations([] { tg_purge_curve(tg_create_curve()); });
  // Six allocations fit one curve record and its five lists. If creation needs more or fewer, this
  // number has to change with it.
  ASSERT_EQ(needed, 6u);
  // Failing each allocation in turn covers each depth of rollback: at 1 there is nothing to undo,
  // at 6 five earlier allocations must be released.
  for (uint64_t nth = 1; nth <= needed; ++nth) {
    box.clear();
    quillan::AllocationFault fault(static_cast<int64_t>(nth));
    EXPECT_EQ(tg_create_curve(), nullptr) << "allocation " << nth;
    ASSERT_FALSE(box.texts().empty());
    EXPECT_EQ(box.texts().back(), "Memory Error: tg_create_curve");
  }
}

}  // namespace

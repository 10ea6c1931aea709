// Uniform cubic curves: adopted control lists, sample counts, end points and the pieces' formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "quillan/convert.h"
#include "quillan/curves.h"

namespace {

using P = std::array<double, 3>;

// Builds a list of poly_3d records numbered from 1. The datatype only labels the items: the
// records are poly_3d whatever is passed, which lets a test offer a wrongly labelled list. The
// caller owns the list until a tg_def function accepts it.
list_hdr* Control(const std::vector<P>& points, int32_t datatype = TG_DT_POLY_3D) {
  list_hdr* list = ll_create_list();
  int32_t seq = 0;
  for (const P& p : points) {
    poly_3d* rec = tg_create_poly_3d();
    tg_set_poly_3d(p[0], p[1], p[2], ++seq, rec);
    ll_add_list_item(list, LL_LAST, rec, datatype);
  }
  return list;
}

// Copies the evaluated points out and checks on the way that they are numbered 1, 2, 3 without
// gaps. The curve must have been evaluated before, since eval_pnts is read unchecked.
std::vector<P> Evaluated(const curve* c) {
  std::vector<P> out;
  int32_t expected_seq = 0;
  for (const list_item* it = c->eval_pnts->first; it; it = it->next) {
    EXPECT_EQ(it->datatype, TG_DT_POLY_3D);
    const auto* p = static_cast<const poly_3d*>(it->data);
    EXPECT_EQ(p->seq, ++expected_seq);
    out.push_back({p->x, p->y, p->z});
  }
  return out;
}

void ExpectNear(const P& got, const P& want, double tol, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " coordinate " << k;
}

// Weighted sum of points. The weights need not add up to 1, so it also serves for differences such
// as (C - A) / 2.
P Mix(std::initializer_list<std::pair<double, P>> terms) {
  P r{0, 0, 0};
  for (const auto& [w, p] : terms)
    for (int k = 0; k < 3; ++k) r[k] += w * p[k];
  return r;
}

const P A{1, 1, 0}, B{2, 4, 1}, C{5, 3, -1}, D{7, 6, 2};

TEST(Curves, ABezierOfFourPointsIsOneCubicOfElevenSamples) {
  list_hdr* control = Control({A, B, C, D});
  curve* c = tg_def_ubezier_curve3d(control);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ctrl_pnts, control) << "the list is adopted, not copied";
  EXPECT_EQ(tg_get_curve_kind(c), TG_CURVE_BEZIER);
  // A step of 0.1 makes ten intervals and so eleven points, both ends included. Sample i lies at t
  // = i / 10.
  ASSERT_EQ(tg_mk_ucurve3d(c, 0.1), 11);
  const std::vector<P> pts = Evaluated(c);
  // Tolerance 0: the first sample must be the control point exactly, while later ones may carry
  // rounding.
  ExpectNear(pts.front(), A, 0, "start");
  ExpectNear(pts.back(), D, 1e-12, "end");
  ExpectNear(pts[5], Mix({{0.125, A}, {0.375, B}, {0.375, C}, {0.125, D}}), 1e-12, "middle");
  // The Bernstein weights at 0.3 are 0.343, 0.441, 0.189 and 0.027, which add up to 1.
  const double t = 0.3, u = 0.7;
  ExpectNear(pts[3], Mix({{u * u * u, A}, {3 * t * u * u, B}, {3 * t * t * u, C}, {t * t * t, D}}), 1e-12, "t = 0.3");
  tg_purge_curve(c);
}

// Neighbouring pieces share a control point. Seven points make A-D and D-G, so 2 * 10 + 1 = 21
// samples with the joint counted once. Five or six points leave the second piece short, yet it
// still gives ten more samples and ends on the last point.
TEST(Curves, LongerBeziersJoinCubicPiecesAndEndOnTheLastPoint) {
  const P E{9, 1, 0}, F{10, 3, 1}, G{12, 2, 0};
  struct Case {
    std::vector<P> points;
    int samples;
  };
  for (const Case& k : {Case{{A, B, C, D, E, F, G}, 21}, Case{{A, B, C, D, E}, 21}, Case{{A, B, C, D, E, F}, 21}}) {
    curve* c = tg_def_ubezier_curve3d(Control(k.points));
    ASSERT_EQ(tg_mk_ucurve3d(c, 0.1), k.samples) << k.points.size();
    const std::vector<P> pts = Evaluated(c);
    ExpectNear(pts[10], D, 1e-12, "the joint");
    ExpectNear(pts.back(), k.points.back(), 1e-12, "the end");
    tg_purge_curve(c);
  }
}

// Five points make two segments and 21 samples. Each segment starts at (P0 + 4 P1 + P2) / 6 of its
// window, which is why the curve begins near B and not on A.
TEST(Curves, AUniformBsplineHasNMinusThreeSegmentsAndMissesItsEnds) {
  const P E{9, 1, 0};
  curve* c = tg_def_ubspl_curve3d(Control({A, B, C, D, E}));
  ASSERT_EQ(tg_mk_ucurve3d(c, 0.1), 21);
  const std::vector<P> pts = Evaluated(c);
  ExpectNear(pts.front(), Mix({{1 / 6.0, A}, {4 / 6.0, B}, {1 / 6.0, C}}), 1e-12, "start");
  ExpectNear(pts[10], Mix({{1 / 6.0, B}, {4 / 6.0, C}, {1 / 6.0, D}}), 1e-12, "joint");
  ExpectNear(pts.back(), Mix({{1 / 6.0, C}, {4 / 6.0, D}, {1 / 6.0, E}}), 1e-12, "end");
  tg_purge_curve(c);
}

TEST(Curves, TheEditorsCatmullRomListRunsThroughAllFourClicks) {
  // The editor repeats the first and last click three more times each.
  curve* c = tg_def_ucatrom_curve3d(Control({A, A, A, A, B, C, D, D, D, D}));
  ASSERT_EQ(tg_mk_ucurve3d(c, 0.1), 31) << "three segments; the degenerate windows draw nothing";
  const std::vector<P> pts = Evaluated(c);
  ExpectNear(pts[0], A, 1e-12, "first click");
  ExpectNear(pts[10], B, 1e-12, "second click");
  ExpectNear(pts[20], C, 1e-12, "third click");
  ExpectNear(pts[30], D, 1e-12, "fourth click");
  // Tension 0.5: the middle segment leaves B along (C - A) / 2.
  const P slope = Mix({{0.5, C}, {-0.5, A}});
  const double h = 1e-6;
  // Four points without repeats leave the single segment from B to C, so sample 0 is B.
  curve* fine = tg_def_ucatrom_curve3d(Control({A, B, C, D}));
  ASSERT_EQ(tg_mk_ucurve3d(fine, h), 0) << "a million samples are refused";
  // The same curve is evaluated after the refusal, which must leave it usable.
  ASSERT_EQ(tg_mk_ucurve3d(fine, 1e-4), 10001);
  const std::vector<P> f = Evaluated(fine);
  // The difference quotient (f[1] - f[0]) / 1e-4, written as weights of 1e4. The tolerance is wide
  // because a finite step only approaches the tangent.
  ExpectNear(Mix({{1e4, f[1]}, {-1e4, f[0]}}), slope, 1e-3, "tangent at B");
  tg_purge_curve(fine);
  tg_purge_curve(c);
}

// A null list, one with fewer than four points and one with another datatype all give null. The
// test then frees both lists itself, which would be a double release had a refusal taken them.
TEST(Curves, RefusedListsStayTheCallers) {
  list_hdr* three = Control({A, B, C});
  list_hdr* flat = Control({A, B, C, D}, TG_DT_POLY_2D);
  EXPECT_EQ(tg_def_ubezier_curve3d(nullptr), nullptr);
  EXPECT_EQ(tg_def_ubspl_curve3d(three), nullptr);
  EXPECT_EQ(tg_def_ucatrom_curve3d(flat), nullptr);
  EXPECT_EQ(three->count, 3);
  tg_purge_polygon(three);
  // The items are poly_3d records under another code: released as plain records.
  for (list_item* it = flat->first; it; it = it->next) it->datatype = TG_DT_POLY_3D;
  tg_purge_polygon(flat);
}

TEST(Curves, EvaluationReplacesEarlierPointsAndRefusesBadSteps) {
  curve* c = tg_def_ubezier_curve3d(Control({A, B, C, D}));
  EXPECT_EQ(tg_mk_ucurve3d(c, 0.25), 5);
  // Without replacement the count would be 5 + 11 = 16.
  EXPECT_EQ(tg_mk_ucurve3d(c, 0.1), 11);
  EXPECT_EQ(c->eval_pnts->count, 11);
  // NaN compares false with everything, so a test for h <= 0 or h > 1 alone would let it through.
  for (double bad : {0.0, -0.1, 1.5, std::nan("")}) EXPECT_EQ(tg_mk_ucurve3d(c, bad), 0) << bad;
  EXPECT_EQ(tg_mk_ucurve3d(nullptr, 0.1), 0);
  curve* plain = tg_create_curve();
  EXPECT_EQ(tg_mk_ucurve3d(plain, 0.1), 0) << "a record without a kind";
  tg_purge_curve(plain);
  tg_purge_curve(c);
}

TEST(Curves, TheConversionTakesTheEvaluatedPoints) {
  data_area* area = tg_create_data_area();
  curve* c = tg_def_ubspl_curve3d(Control({A, B, C, D}));
  tg_mk_ucurve3d(c, 0.1);
  polyline_ent* pl = tg_convert_curve_to_polyline(area, c);
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->flags, 0);
  ASSERT_EQ(pl->vertices->count, 11);
  // The polyline's list holds entities, and the vertex is the geometry inside each.
  const auto* first = static_cast<const vertex_ent*>(static_cast<entity*>(pl->vertices->first->data)->geometry);
  EXPECT_EQ(first->flags, TG_VERTEX_3D);
  // For x this is (1 + 4 * 2 + 5) / 6, about 2.333.
  EXPECT_NEAR(first->point.x, (A[0] + 4 * B[0] + C[0]) / 6, 1e-12);
  // The polyline is released apart from the curve and the data area; neither takes it over.
  tg_purge_polyline_ent(pl);
  tg_purge_curve(c);
  tg_purge_data_area(area);
}

}  // namespace

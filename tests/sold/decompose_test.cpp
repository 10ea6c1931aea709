// Planar polygons into triangular face records, and the side test.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "quillan/primitives.h"
#include "solid_check.hpp"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Numbers the points upwards from first_seq in the order given. The list and its points belong to
// the caller, who frees them with release_plain_list once the test is done.
list_hdr* poly2d(const Points& pts, int32_t first_seq = 0) {
  list_hdr* l = ll_create_list();
  for (const auto& [x, y] : pts) {
    poly_2d* p = tg_create_poly_2d();
    tg_set_poly_2d(x, y, first_seq++, p);
    ll_add_list_item(l, LL_LAST, p, TG_DT_POLY_2D);
  }
  return l;
}

// Gives the points one common z, so the polygon is level, which tg_decompose_face requires of 3D
// points.
list_hdr* poly3d(const Points& pts, double z, int32_t first_seq) {
  list_hdr* l = ll_create_list();
  for (const auto& [x, y] : pts) quillan::append_poly_3d(l, first_seq++, x, y, z);
  return l;
}

// Owns the output list and purges its face records on leaving scope, so a test that stops at an
// ASSERT still frees them.
struct Faces {
  list_hdr* list = ll_create_list();
  ~Faces() {
    quillan::release_list(list, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });
  }
  std::vector<polyface_3d> all() const {
    std::vector<polyface_3d> out;
    quillan::for_each_item(list, [&](void* d, int32_t) { out.push_back(*static_cast<polyface_3d*>(d)); });
    return out;
  }
};

// Corner points by number: numbers are looked up in the given points.
double turn(const Points& pts, const polyface_3d& f, int32_t base = 0) {
  // Subtracting base turns a point number into a position in pts: with base 20, number 23 is
  // pts[3].
  const auto p = [&](int k) { return pts[static_cast<size_t>(f.index[k] - base)]; };
  // Twice the signed area, positive for a counter-clockwise triangle. Corners (1,1), (2,1), (2,2)
  // give 1 * 1 - 0 * 1 = 1.
  return (p(1).first - p(0).first) * (p(2).second - p(0).second) -
         (p(1).second - p(0).second) * (p(2).first - p(0).first);
}

// A flag of 0 marks a visible edge. An edge shared by two triangles would count twice if both left
// it visible, so the totals below also catch a diagonal that is not hidden.
int visible_edges(const std::vector<polyface_3d>& faces) {
  int n = 0;
  for (const polyface_3d& f : faces)
    for (int k = 0; k < 3; ++k) n += f.edge[k] == 0;
  return n;
}

TEST(BackFace, JudgesTheTripleProductAwayFromTheOrigin) {
  const struct {
    pnt_3d a, b, c;
    int32_t expected;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},   // triple product 1
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1},   // -1
      {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, 1},   // level at z = 0: always 1
      {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 0},   // a corner at the origin: moved off it first
  };
  // The copy is needed: tg_backface takes writable points and may change them, while the table is
  // const.
  for (auto c : cases) EXPECT_EQ(tg_backface(&c.a, &c.b, &c.c), c.expected);
  pnt_3d a{5e-8, 1, -5e-8}, b{1, 0, 0}, c{0, 0, 1};
  tg_backface(&a, &b, &c);
  EXPECT_EQ(a.x, 0) << "coordinates within 1e-7 of 0 become 0 in place";
  EXPECT_EQ(a.z, 0);
  EXPECT_EQ(tg_backface(nullptr, &b, &c), 0);
}

TEST(DecomposeFace, OrdersTheCallersPolygonAndKeepsPolygonEdgesVisible) {
  // Clockwise square, explicitly closed.
  list_hdr* square = poly2d({{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}}, 10);
  Faces faces;
  int32_t number = 5;
  // The result and number agree on the next free face number: starting at 5, two triangles take 5
  // and 6 and leave 7.
  EXPECT_EQ(tg_decompose_face(square, &number, 2, faces.list), 7);
  EXPECT_EQ(number, 7);
  // The list now runs counter-clockwise from its lowest point, renumbered.
  const Points ordered = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  int32_t seq = 0;
  quillan::for_each_item(square, [&](void* d, int32_t) {
    const auto* p = static_cast<const poly_2d*>(d);
    EXPECT_EQ(p->seq, seq);
    // seq % 4 sends the fifth point back to ordered[0], since the closing point repeats the first.
    EXPECT_EQ(std::make_pair(p->x, p->y), ordered[static_cast<size_t>(seq % 4)]);
    ++seq;
  });
  EXPECT_EQ(seq, 5) << "the closing point stays";
  const std::vector<polyface_3d> f = faces.all();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].face_num, 5);
  EXPECT_EQ(f[1].face_num, 6);
  for (const polyface_3d& face : f) {
    EXPECT_EQ(face.nverts, 3);
    EXPECT_GT(turn(ordered, face), 0) << "orientation 2 never reverses";
  }
  EXPECT_EQ(visible_edges(f), 4) << "all four sides, the closing one too; the diagonal hidden";
  quillan::release_plain_list(square);
}

// Uses a square that already runs counter-clockwise from its lowest point, so the face indices can
// be looked up in the same order as the input.
TEST(DecomposeFace, OrientationDecidesByTheSideTest) {
  // At z = 0 the side test gives 1, so orientation 0 reverses every
  // triangle and orientation 1 none.
  for (const int32_t orientation : {0, 1}) {
    list_hdr* square = poly2d({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    Faces faces;
    int32_t number = 0;
    EXPECT_EQ(tg_decompose_face(square, &number, orientation, faces.list), 2);
    const Points pts = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    for (const polyface_3d& face : faces.all()) {
      EXPECT_EQ(turn(pts, face) > 0, orientation == 1);
      // For corners (1,1), (2,1), (2,2) the product is (-1,0) x (0,1) = -1. It stays negative for
      // both orientations because the normal is not recomputed after the swap.
      EXPECT_LT(face.normal.z, 0) << "(c1 - c2) x (c3 - c2) of the triangle before reversal";
    }
    EXPECT_EQ(visible_edges(faces.all()), 4) << "flags stay with their edges";
    quillan::release_plain_list(square);
  }
}

// An L-shaped outline with a notch at (1,1), so fanning from an arbitrary corner could leave the
// polygon. Six corners give 6 - 2 = 4 triangles.
TEST(DecomposeFace, ALevelPoly3dKeepsItsOrderAndNumbers) {
  // Clockwise, numbered from 20, at z = 5.
  const Points pts = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
  list_hdr* polygon = poly3d(pts, 5, 20);
  Faces faces;
  int32_t number = 0;
  EXPECT_EQ(tg_decompose_face(polygon, &number, 2, faces.list), 4);
  int32_t seq = 20;
  quillan::for_each_item(polygon, [&](void* d, int32_t) { EXPECT_EQ(static_cast<poly_3d*>(d)->seq, seq++); });
  const std::vector<polyface_3d> f = faces.all();
  for (const polyface_3d& face : f) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(face.index[k] >= 20 && face.index[k] < 26);
    EXPECT_GT(turn(pts, face, 20), 0) << "counter-clockwise although the polygon was not";
  }
  // Four triangles have 12 edges; the three diagonals are hidden from both sides, which removes 6
  // and leaves the 6 sides.
  EXPECT_EQ(visible_edges(f), 6) << "each side of the polygon once, whatever its direction";
  quillan::release_plain_list(polygon);
}

TEST(DecomposeFace, RefusesWhatItCannotTriangulate) {
  Faces faces;
  int32_t number = 0;
  list_hdr* slanted = ll_create_list();
  quillan::append_poly_3d(slanted, 0, 0, 0, 0);
  quillan::append_poly_3d(slanted, 1, 1, 0, 1);
  quillan::append_poly_3d(slanted, 2, 0, 1, 0);
  EXPECT_EQ(tg_decompose_face(slanted, &number, 2, faces.list), 0) << "not level";
  quillan::release_plain_list(slanted);
  list_hdr* points = ll_create_list();
  // Three points would be enough for a triangle, so it is the type tag that gets this list
  // refused.
  for (int i = 0; i < 3; ++i) ll_add_list_item(points, LL_LAST, tg_create_pnt_2d(), TG_DT_PNT_2D);
  EXPECT_EQ(tg_decompose_face(points, &number, 2, faces.list), 0) << "not a polygon kind";
  quillan::release_plain_list(points);
  list_hdr* two = poly2d({{0, 0}, {1, 0}});
  EXPECT_EQ(tg_decompose_face(two, &number, 2, faces.list), 0);
  quillan::release_plain_list(two);
  EXPECT_EQ(tg_decompose_face(nullptr, &number, 2, faces.list), 0);
  // Checked after the four refusals together: none of them may leave a face in the output list.
  EXPECT_EQ(faces.list->count, 0);
}

TEST(DecomposeFace, AFaceRecordThatCannotBeMadeGivesZero) {
  list_hdr* square = poly2d({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  Faces faces;
  int32_t number = 0;
  {
    // The inner block confines the recorder and the fault to this one call, before the list is
    // examined and released.
    quillan::MemerrRecorder box;
    quillan::AllocationFault fault(3);  // the second face record
    EXPECT_EQ(tg_decompose_face(square, &number, 1, faces.list), 0);
    EXPECT_EQ(box.texts(), std::vector<std::string>{"Memory Error: tg_create_polyface_3d"});
  }
  EXPECT_EQ(faces.list->count, 1) << "the face made before stays with the list";
  quillan::release_plain_list(square);
}

}  // namespace

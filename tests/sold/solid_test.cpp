// The solid record: hand-over of lists and full release.  Leaks and
// use-after-free are what matter here; the ASan build checks both.
#include <gtest/gtest.h>

#include "quillan/kern_testing.hpp"
#include "quillan/solid.h"

namespace {

using quillan::append_poly_3d;

// A face list of n triangles and a vertex list of n + 2 points, as a builder
// would hand them over.
struct Mesh {
  // There is no destructor. After a hand-over the test frees only the headers; lists that were not
  // handed over must be released together with their items.
  list_hdr* faces = ll_create_list();
  list_hdr* vertices = ll_create_list();
  explicit Mesh(int n) {
    // The points lie on a parabola, (i, i * i, 0), so no three of them are in line and no triangle
    // is degenerate.
    for (int i = 0; i < n + 2; ++i) append_poly_3d(vertices, i, i, i * i, 0);
    for (int i = 0; i < n; ++i) {
      polyface_3d* f = tg_create_polyface_3d();
      // Neighbouring triangles share two points: n = 2 gives (0, 1, 2) and (1, 2, 3) over 4
      // points, hence the n + 2.
      const int32_t index[3] = {i, i + 1, i + 2};
      const int32_t edge[3] = {0, 0, 0};
      tg_set_polyface_3d(i, 3, index, edge, nullptr, f);
      ll_add_list_item(faces, LL_LAST, f, TG_DT_POLYFACE_3D);
    }
  }
  // The caller's own header words go after a hand-over; the items stay.
  void drop_headers() {
    // Call this only once a solid holds the items; before that, these headers are the only way to
    // reach them.
    kern_free(faces);
    kern_free(vertices);
  }
};

// n must be the number the mesh was built with, as both counts are derived from it. The mesh keeps
// its headers, which the test must still drop.
solid* boolean_solid(Mesh& mesh, int n) {
  solid* s = tg_create_solid();
  EXPECT_EQ(tg_set_solid(TG_SOLID_BOOLEAN, n, n + 2, 0, 0, 0, 0, 0, 0, mesh.faces,
                         mesh.vertices, nullptr, s),
            0);
  return s;
}

TEST(Solid, FreshSolidIsEmptyAndReleases) {
  solid* s = tg_create_solid();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->face_list, nullptr);
  EXPECT_EQ(s->vertex_list, nullptr);
  EXPECT_EQ(s->param, nullptr);
  EXPECT_EQ(s->solid_type, 0);
  EXPECT_EQ(tg_purge_solid(s), 0);
  EXPECT_EQ(tg_purge_solid(nullptr), 0);
}

TEST(Solid, SetStoresFieldsAndKeepsTheSpare) {
  Mesh mesh(2);
  solid* s = tg_create_solid();
  // Set before the call to show that tg_set_solid leaves this word alone.
  s->spare = 77;
  ASSERT_EQ(tg_set_solid(TG_SOLID_BLOCK, 2, 4, -1, -2, -3, 1, 2, 3, mesh.faces, mesh.vertices,
                         nullptr, s),
            0);
  EXPECT_EQ(s->solid_type, TG_SOLID_BLOCK);
  EXPECT_EQ(s->face_count, 2);
  EXPECT_EQ(s->vertex_count, 4);
  EXPECT_EQ(s->xmin + s->ymin + s->zmin, -6);
  EXPECT_EQ(s->xmax + s->ymax + s->zmax, 6);
  EXPECT_EQ(s->spare, 77);
  EXPECT_NE(s->face_list, mesh.faces) << "the solid keeps a header of its own";
  EXPECT_EQ(s->face_list->first, mesh.faces->first);
  EXPECT_EQ(s->vertex_list->count, 4);
  mesh.drop_headers();
  EXPECT_EQ(tg_purge_solid(s), 0);
  // A missing solid gives 1, unlike a failed allocation, which gives -1.
  EXPECT_EQ(tg_set_solid(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(Solid, HeadersAreIndependentCopiesOfTheSameItems) {
  Mesh mesh(1);
  solid* s = boolean_solid(mesh, 1);
  // The mesh has 3 points, so this is the fourth. It is hung on the chain of items that both
  // headers share, yet only the caller's count and end move.
  ASSERT_NE(append_poly_3d(mesh.vertices, 3, 9, 9, 9), nullptr);
  EXPECT_EQ(mesh.vertices->count, 4);
  EXPECT_EQ(s->vertex_list->count, 3) << "the solid's count word is its own";
  // Undo the stray add through the caller's header so the test releases cleanly.
  tg_purge_poly_3d(static_cast<poly_3d*>(ll_delete_list_item(mesh.vertices, LL_LAST, LL_LAST)));
  mesh.drop_headers();
  tg_purge_solid(s);
}

TEST(Solid, BooleanSolidIsReleasedWholePastNullFaces) {
  Mesh mesh(5);
  // Null entries at both ends make the release step over them at the start and the end of its
  // walk. The first real face is therefore first->next.
  ll_add_list_item(mesh.faces, LL_FIRST, nullptr, TG_DT_POLYFACE_3D);
  ll_add_list_item(mesh.faces, LL_LAST, nullptr, TG_DT_POLYFACE_3D);
  // One face carries a further-index list, which must go too.
  auto* face = static_cast<polyface_3d*>(mesh.faces->first->next->data);
  face->more_index = ll_create_list();
  ll_add_list_item(face->more_index, LL_LAST, tg_create_inumber(), TG_DT_INUMBER);
  // The count handed over is 5 while the list holds 7 items, so the release has to follow the list
  // and not the number.
  solid* s = boolean_solid(mesh, 5);
  mesh.drop_headers();
  EXPECT_EQ(tg_purge_solid(s), 0);
}

TEST(Solid, RevolutionReleasesItsProfile) {
  Mesh mesh(2);
  // param is an untyped pointer; the type TG_SOLID_REVOLUTION passed below marks it as a bodyrev
  // whose profile must be released with it.
  auto* param = static_cast<bodyrev*>(kern_alloc(sizeof(bodyrev)));
  param->steps = 4;
  param->angle = 360;
  param->profile = ll_create_list();
  for (int i = 0; i < 3; ++i) {
    poly_2d* p = tg_create_poly_2d();
    tg_set_poly_2d(i, 1, i, p);
    ll_add_list_item(param->profile, LL_LAST, p, TG_DT_POLY_2D);
  }
  solid* s = tg_create_solid();
  tg_set_solid(TG_SOLID_REVOLUTION, 2, 4, 0, 0, 0, 1, 1, 1, mesh.faces, mesh.vertices, param, s);
  mesh.drop_headers();
  EXPECT_EQ(tg_purge_solid(s), 0);
}

TEST(Solid, SetAgainReleasesWhatItReplaces) {
  Mesh first(3), second(2);
  solid* s = boolean_solid(first, 3);
  s->param = tg_create_rnumber();  // a parameter record to be replaced
  // From here the old items can be reached only through the solid, so if the second call merely
  // overwrote its lists they would leak.
  first.drop_headers();
  ASSERT_EQ(tg_set_solid(TG_SOLID_BOOLEAN, 2, 4, 0, 0, 0, 0, 0, 0, second.faces, second.vertices,
                         nullptr, s),
            0);
  EXPECT_EQ(s->face_list->count, 2);
  EXPECT_EQ(s->param, nullptr);
  second.drop_headers();
  tg_purge_solid(s);
}

TEST(Solid, SetWithItsOwnListsKeepsTheItems) {
  Mesh mesh(3);
  solid* s = boolean_solid(mesh, 3);
  mesh.drop_headers();
  // The solid's own headers, and a copy of them, name the same items.
  list_hdr copy = *s->vertex_list;
  // One argument is the solid's own header, the other a copy on the stack. The call must take the
  // new lists before releasing the old ones and must not free items present in both; nor may it
  // keep the address of the copy.
  ASSERT_EQ(tg_set_solid(TG_SOLID_BOOLEAN, 3, 5, 0, 0, 0, 1, 1, 1, s->face_list, &copy, nullptr, s), 0);
  EXPECT_EQ(s->face_list->count, 3);
  ASSERT_EQ(s->vertex_list->count, 5);
  EXPECT_EQ(static_cast<poly_3d*>(s->vertex_list->last->data)->seq, 4) << "items still alive";
  tg_purge_solid(s);
}

TEST(Solid, MissingHeaderLeavesThatListAlone) {
  Mesh mesh(2);
  solid* s = boolean_solid(mesh, 2);
  mesh.drop_headers();
  Mesh other(1);
  // A null vertex list means keep the present one: its 4 points stay although the call passes a
  // count of 3.
  ASSERT_EQ(tg_set_solid(TG_SOLID_BOOLEAN, 1, 3, 0, 0, 0, 0, 0, 0, other.faces, nullptr, nullptr, s), 0);
  EXPECT_EQ(s->face_list->count, 1);
  EXPECT_EQ(s->vertex_list->count, 4);
  // These vertices were never handed over, so they go with their items; of the faces only the
  // header is left to free.
  quillan::release_plain_list(other.vertices);
  kern_free(other.faces);
  tg_purge_solid(s);
}

TEST(Solid, AllocationFailuresLeaveEverythingAsItWas) {
  quillan::MemerrRecorder box;
  {
    quillan::AllocationFault fault(1);
    EXPECT_EQ(tg_create_solid(), nullptr);
  }
  EXPECT_EQ(box.texts(), std::vector<std::string>{"Memory Error: tg_create_solid"});

  Mesh mesh(1);
  solid* s = tg_create_solid();
  for (int64_t nth : {1, 2}) {
    // When the second allocation fails, the face header already made must be given back and the
    // solid must stay empty.
    quillan::AllocationFault fault(nth);  // the face header, then the vertex header
    EXPECT_EQ(tg_set_solid(TG_SOLID_BOOLEAN, 1, 3, 0, 0, 0, 0, 0, 0, mesh.faces, mesh.vertices,
                           nullptr, s),
              -1);
    EXPECT_EQ(s->face_list, nullptr);
    EXPECT_EQ(s->vertex_list, nullptr);
    EXPECT_EQ(s->solid_type, 0);
  }
  tg_purge_solid(s);
  // No hand-over succeeded, so the test still owns the items of both lists. Faces need their own
  // purge function, given in the next call.
  quillan::release_plain_list(mesh.vertices);
  quillan::release_list(mesh.faces, [](void* f, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(f)); });
}

}  // namespace

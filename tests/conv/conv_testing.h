// Fixtures of the conversion tests: hand-made solids and point lists, and a
// plain reading of a converted POLYLINE.
#ifndef QUILLAN_TESTS_CONV_TESTING_H
#define QUILLAN_TESTS_CONV_TESTING_H

#include <array>
#include <string>
#include <vector>

#include "ent_testing.h"
#include "quillan/convert.h"
#include "quillan/solid.h"

namespace quillan::testing {

// Builds solids and point lists by hand and copies a converted polyline into plain vectors that a
// test can compare. Corner sets become face records through append_face, make_solid packs points
// and faces into one solid, and point_list makes the bare lists for the other converters.
// read_polyline goes the other way, from the result's vertex entities to values. What the builders
// return is the caller's to release. In a corner set, nverts tells how many of the four slots
// count.
struct FaceCorners {
  int32_t nverts;
  std::array<int32_t, 4> index;
  std::array<int32_t, 4> edge;
};

// Corner numbers pass through unaltered, so the caller picks the convention: from 0 for a solid,
// from 1 and signed for bare lists. A failed ASSERT returns from this function alone; the caller
// goes on without the face.
inline void append_face(list_hdr* faces, int32_t number, const FaceCorners& f) {
  polyface_3d* face = tg_create_polyface_3d();
  const vector_3d normal{};
  tg_set_polyface_3d(number, f.nverts, f.index.data(), f.edge.data(), &normal, face);
  ASSERT_EQ(ll_add_list_item(faces, LL_LAST, face, TG_DT_POLYFACE_3D), 1);
}

// A kind-99 solid of the given points and faces, assembled by hand.
inline solid* make_solid(const std::vector<pnt_3d>& points, const std::vector<FaceCorners>& faces) {
  list_hdr* vlist = ll_create_list();
  list_hdr* flist = ll_create_list();
  int32_t seq = 0;
  for (const pnt_3d& p : points) append_poly_3d(vlist, seq++, p.x, p.y, p.z);
  int32_t number = 1;
  for (const FaceCorners& f : faces) append_face(flist, number++, f);
  solid* s = tg_create_solid();
  tg_set_solid(TG_SOLID_BOOLEAN, static_cast<int32_t>(faces.size()),
               static_cast<int32_t>(points.size()), 0, 0, 0, 1, 1, 1, flist, vlist, nullptr, s);
  // The solid holds headers of its own now; the items are its.
  ll_purge_list(ll_init_list_hdr(flist));
  ll_purge_list(ll_init_list_hdr(vlist));
  return s;
}

// The unit cube, faces counter-clockwise from outside, one edge hidden.
inline const std::vector<pnt_3d>& cube_points() {
  // The upper four corners repeat the lower four in the same order, so corner n has corner n + 4
  // above it.
  static const std::vector<pnt_3d> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  return p;
}
inline const std::vector<FaceCorners>& cube_faces() {
  // The hidden edge is the flag in slot 2 of the third face, the edge from corner 5 to corner 4.
  static const std::vector<FaceCorners> f = {
      {4, {0, 3, 2, 1}, {0, 0, 0, 0}}, {4, {4, 5, 6, 7}, {0, 0, 0, 0}},
      {4, {0, 1, 5, 4}, {0, 0, 1, 0}}, {4, {1, 2, 6, 5}, {0, 0, 0, 0}},
      {4, {2, 3, 7, 6}, {0, 0, 0, 0}}, {4, {3, 0, 4, 7}, {0, 0, 0, 0}}};
  return f;
}

// A list of one point kind (50, 51, 62 or 63) holding the given points.
inline list_hdr* point_list(int32_t datatype, const std::vector<pnt_3d>& points) {
  list_hdr* list = ll_create_list();
  int32_t seq = 0;
  for (const pnt_3d& p : points) {
    void* rec = nullptr;
    switch (datatype) {
      case TG_DT_PNT_2D: {
        pnt_2d* r = tg_create_pnt_2d();
        tg_set_pnt_2d(p.x, p.y, r);
        rec = r;
        break;
      }
      case TG_DT_PNT_3D: {
        pnt_3d* r = tg_create_pnt_3d();
        tg_set_pnt_3d(p.x, p.y, p.z, r);
        rec = r;
        break;
      }
      case TG_DT_POLY_2D: {
        poly_2d* r = tg_create_poly_2d();
        tg_set_poly_2d(p.x, p.y, seq, r);
        rec = r;
        break;
      }
      // Any other type number gets this record too, while the item keeps the number passed in. The
      // refusal test uses this to make a list tagged TG_DT_INUMBER.
      default: {
        poly_3d* r = tg_create_poly_3d();
        tg_set_poly_3d(p.x, p.y, p.z, seq, r);
        rec = r;
        break;
      }
    }
    ++seq;
    ll_add_list_item(list, LL_LAST, rec, datatype);
  }
  return list;
}

// One plain free per record, whatever its type number, so this suits flat records; face records go
// through tg_purge_polyface_3d instead.
inline void release_points(list_hdr* list) {
  release_list(list, [](void* data, int32_t) { kern_free(data); });
}

// What a converted POLYLINE holds, read field by field.
struct ReadVertex {
  int32_t flags;
  pnt_3d point;
  std::array<int32_t, 4> index;
  // Copied text, so a reading stays valid after the polyline is purged.
  std::string layer, ltype;
  int32_t color;
  uint32_t handle;
  int32_t type;
};

struct ReadPolyline {
  int32_t flags, vertices_follow, m, n;
  std::vector<ReadVertex> vertices;
};

inline ReadPolyline read_polyline(const polyline_ent& pl) {
  ReadPolyline out{pl.flags, pl.vertices_follow, pl.m_count, pl.n_count, {}};
  for_each_item(pl.vertices, [&](void* data, int32_t datatype) {
    EXPECT_EQ(datatype, TG_DT_VERTEX);
    const auto* ent = static_cast<const entity*>(data);
    const auto* v = static_cast<const vertex_ent*>(ent->geometry);
    out.vertices.push_back({v->flags,
                            v->point,
                            {v->index[0], v->index[1], v->index[2], v->index[3]},
                            ent->layer,
                            ent->ltype,
                            ent->color,
                            ent->handle,
                            ent->entity_type});
  });
  return out;
}

}  // namespace quillan::testing

#endif

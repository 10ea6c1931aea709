// Every kind of solid, converted into its polyface entity and read back
// through facelink, gives the mesh it was made of.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "polyface_reading.h"
#include "solid_profiles.h"
#include "quillan/convert.hpp"
#include "quillan/kern_testing.hpp"
#include "quillan/primitives.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

using profiles::revolve;

// Builds each solid in a table, wraps it in a polyface entity, adds that to a data area and
// compares what read_polyface returns with the solid's own mesh. The points and faces are copied
// out of the solid first, because make_polyface_entity hands the solid over to the entity. Faces
// on both sides go through face_of, so they are compared as facelink reports them. The face
// records read back belong to the area, so the comparison has to finish before the area is purged.
struct Face {
  int32_t n, index[4], edge[4];
};

// A face record's corners and edge flags, read through facelink.
Face face_of(const polyface_3d* rec) {
  Face f{};
  int32_t number;
  vector_3d normal;
  gs_get_polyface_3d(&number, &f.n, &f.index[0], &f.index[1], &f.index[2], &f.index[3],
                     &f.edge[0], &f.edge[1], &f.edge[2], &f.edge[3], &normal, rec);
  return f;
}

TEST(PolyfaceRoundTrip, EverySolidReadsBackAsTheSameMesh) {
  const pnt_3d at{1, 2, 3};
  int32_t cylinder_segments = 5;  // raised to 8 for the elliptic base
  // The table holds functions, not solids, so a solid is built only when the loop reaches its row
  // and has created a data area for it.
  const std::vector<std::pair<const char*, std::function<solid*()>>> solids = {
      {"block", [&] { return tg_block_pnts(&at, 4, 6, 2); }},
      {"block of negative sizes", [&] { return tg_block_pnts(&at, -1, 2, -3); }},
      {"cone", [&] { return tg_cone_pnts(&at, 2, 2, 3, 4); }},
      {"elliptic cone of radius 0", [&] { return tg_cone_pnts(&at, 0, 3, 2, 6); }},
      {"cylinder", [&] { return tg_cylinder_pnts(&at, 2, 4, 5, &cylinder_segments); }},
      {"sphere", [&] { return tg_sphere_pnts(&at, 2, 12, 6); }},
      {"torus", [&] { return tg_toruspnts(&at, 3, 1, 10, 6); }},
      {"pyramid", [&] { return tg_pyramidpnts(&at, 2, 3); }},
      {"revolution, full turn", [] {
         return revolve({{1, 0}, {2, 1}, {1, 2}}, 8, 360);
       }},
      {"revolution, quarter turn", [] {
         return revolve({{1, 0}, {2, 1}, {1, 2}}, 5, 90);
       }},
      {"revolution, capped quarter turn of a closed ring", [] {
         return revolve({{2, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 0}}, 6, 90);
       }},
      {"revolution, ends on an oblique axis", [] {
         return revolve({{1, 0}, {2, 2}, {1, 5}}, 6, 360, {1, 0, 0, 1, 5, 0});
       }},
  };
  for (const auto& [name, make] : solids) {
    SCOPED_TRACE(name);
    data_area* area = tg_create_data_area();
    solid* body = make();
    ASSERT_NE(body, nullptr);
    // What the solid holds, taken before the entity owns it.
    std::vector<pnt_3d> points;
    for_each_item(body->vertex_list, [&](void* d, int32_t) {
      const auto* p = static_cast<const poly_3d*>(d);
      points.push_back({p->x, p->y, p->z});
    });
    std::vector<Face> faces;
    for_each_item(body->face_list,
                  [&](void* d, int32_t) { faces.push_back(face_of(static_cast<polyface_3d*>(d))); });
    // Stops a solid with no mesh, or hardly any, from passing because two empty lists are equal.
    ASSERT_GT(faces.size(), 3u);

    entity* ent = make_polyface_entity(area, body);
    ASSERT_NE(ent, nullptr);
    ASSERT_GT(tg_update_entity_list(area, TG_ADD, ent), 0);
    ReadBack back;
    // The entity is looked up by its handle, so the reading starts from what the area holds and
    // not from the local pointer.
    read_polyface(*tg_find_entity(area, ent->handle), back);
    EXPECT_TRUE(back.valid);
    ASSERT_EQ(back.points.size(), points.size());
    // Points are compared by position and exactly: the face indices depend on the order, and the
    // round trip may not round a coordinate.
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(back.points[i].x, points[i].x) << i;
      EXPECT_EQ(back.points[i].y, points[i].y) << i;
      EXPECT_EQ(back.points[i].z, points[i].z) << i;
    }
    ASSERT_EQ(back.faces.size(), faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
      const Face got = face_of(back.faces[f]);
      ASSERT_EQ(got.n, faces[f].n) << f;
      // Only the first n corners count. For a triangle the fourth index and edge flag are not
      // compared.
      for (int k = 0; k < got.n; ++k) {
        EXPECT_EQ(got.index[k], faces[f].index[k]) << f << " corner " << k;
        // Edge flags are compared as zero or nonzero, so a visible edge may come back with another
        // nonzero value.
        EXPECT_EQ(got.edge[k] != 0, faces[f].edge[k] != 0) << f << " corner " << k;
      }
    }
    tg_purge_data_area(area);  // the entity, its vertices and the solid
  }
  // The cylinder row passes this variable by address, so the raised segment count is seen here
  // after the loop has run.
  EXPECT_EQ(cylinder_segments, 8);
}

}  // namespace

// Conversions into POLYLINE records: the polyface, mesh and polyline forms,
// refusals, the vertex headers, and rollback when memory runs out.
#include <functional>
#include <utility>

#include "conv_testing.h"
#include "quillan/convert.hpp"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Checks that solids, bare lists, surfaces, polygons and curves become POLYLINE records with the
// right vertex order, flags and numbers. A test builds its input by hand, converts it with a
// Store's area, reads the result through read_polyline and releases input and result separately,
// because a conversion does not take its input. The failure tests first count the allocations of a
// good run, then repeat it with the nth one failing. The closing tests cover make_polyface_entity,
// which does keep the solid it is given, but only when it succeeds.
constexpr std::array<int32_t, 4> kNone{0, 0, 0, 0};

TEST(ConvertSolid, GivesThePolyfaceFormWithOneBasedSignedNumbers) {
  Store store;
  std::vector<FaceCorners> faces = cube_faces();
  // Index 9 lies past the eight points (0 to 7), so reading the unused slot would show up as a
  // refusal. Corner 4 stands there twice, and a repeated corner is accepted.
  faces.push_back({3, {1, 4, 4, 9}, {1, 0, 1, 1}});  // a triangle: slot 3 is not read
  std::vector<pnt_3d> points = cube_points();
  solid* s = make_solid(points, faces);
  polyline_ent* pl = tg_convert_solid_to_polyline(store.area, s);
  ASSERT_NE(pl, nullptr);
  const ReadPolyline r = read_polyline(*pl);
  EXPECT_EQ(r.flags, TG_PLINE_POLYFACE);
  EXPECT_EQ(r.vertices_follow, 1);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(pl->start_width, 0.0);
  EXPECT_EQ(pl->curve_type, 0);
  // Points come first, as vertices 0 to 7, and the faces follow as 8 to 14: the cube's six and the
  // added triangle.
  ASSERT_EQ(r.vertices.size(), 8u + 7u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(r.vertices[i].flags, TG_VERTEX_POLYFACE);
    EXPECT_EQ(r.vertices[i].point.x, points[i].x);
    EXPECT_EQ(r.vertices[i].point.y, points[i].y);
    EXPECT_EQ(r.vertices[i].point.z, points[i].z);
    EXPECT_EQ(r.vertices[i].index, kNone);
  }
  // Corners count from 0 in the solid and from 1 here, and a set edge flag makes the number
  // negative. Corners {0, 1, 5, 4} with flags {0, 0, 1, 0} give {1, 2, -6, 5}; the triangle's {1,
  // 4, 4} with {1, 0, 1} gives {-2, 5, -5}, and 0 fills its fourth slot.
  const std::vector<std::array<int32_t, 4>> numbers = {
      {1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, -6, 5}, {2, 3, 7, 6},
      {3, 4, 8, 7}, {4, 1, 5, 8}, {-2, 5, -5, 0}};
  for (size_t f = 0; f < numbers.size(); ++f) {
    const ReadVertex& v = r.vertices[8 + f];
    EXPECT_EQ(v.flags, TG_VERTEX_FACE) << f;
    // A face vertex carries corner numbers and no place of its own, so its point stays at the
    // origin.
    EXPECT_EQ(v.point.x, 0.0);
    EXPECT_EQ(v.point.y, 0.0);
    EXPECT_EQ(v.point.z, 0.0);
    EXPECT_EQ(v.index, numbers[f]) << f;
  }
  // The solid is read, not changed or taken.
  EXPECT_EQ(ll_get_list_count(s->vertex_list), 8);
  EXPECT_EQ(ll_get_list_count(s->face_list), 7);
  tg_purge_polyline_ent(pl);
  tg_purge_solid(s);
}

TEST(ConvertLists, CopiesTheStoredSignedNumbersAndIgnoresEdgeFlags) {
  Store store;
  list_hdr* points = point_list(TG_DT_POLY_3D, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  list_hdr* faces = ll_create_list();
  append_face(faces, 1, {4, {1, -2, 3, -4}, {0, 0, 0, 0}});
  // With three corners the 77 is not read and comes out as 0. The set flags leave 3 and 4
  // positive; the minus of -1 is the stored one, not the work of a flag.
  append_face(faces, 2, {3, {-1, 3, 4, 77}, {1, 1, 1, 1}});
  polyline_ent* pl = tg_convert_lists_to_polyline(store.area, points, faces);
  ASSERT_NE(pl, nullptr);
  const ReadPolyline r = read_polyline(*pl);
  EXPECT_EQ(r.flags, TG_PLINE_POLYFACE);
  // Four points and two faces, so index 3 is the last point and 4 and 5 are the faces.
  ASSERT_EQ(r.vertices.size(), 6u);
  EXPECT_EQ(r.vertices[3].flags, TG_VERTEX_POLYFACE);
  EXPECT_EQ(r.vertices[4].index, (std::array<int32_t, 4>{1, -2, 3, -4}));
  EXPECT_EQ(r.vertices[5].index, (std::array<int32_t, 4>{-1, 3, 4, 0}));
  tg_purge_polyline_ent(pl);
  release_points(points);
  release_list(faces, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });
}

// The point-list forms: which vertex flags each kind of input gives.
struct PointCase {
  const char* name;
  int32_t datatype;
  // The list stays the test's, which releases it after the call, so a callback must hand it back
  // whole.
  std::function<polyline_ent*(data_area*, list_hdr*)> convert;
  int32_t polyline_flags;
  int32_t vertex_flags;
};

// A curve's point list replaced by the given one, which the curve then owns.
void give(list_hdr*& slot, list_hdr* points) {
  // The list already in the slot goes first, as nothing would point to it once the slot is
  // overwritten. Afterwards tg_purge_curve releases the given points, so a caller must not release
  // them too.
  ll_purge_list(slot);
  slot = points;
}

// Lends the caller's list to a temporary curve for one conversion, as either its evaluated or its
// control points.
polyline_ent* as_curve(data_area* area, list_hdr* points, bool evaluated) {
  curve* c = tg_create_curve();
  // A reference into the curve, so that the swaps below change the curve's own field and not a
  // local copy.
  list_hdr*& slot = evaluated ? c->eval_pnts : c->ctrl_pnts;
  std::swap(slot, points);
  polyline_ent* pl = tg_convert_curve_to_polyline(area, c);
  // Swapped back before the purge: the curve then releases the list it was created with. Without
  // this the caller's list would go with the curve and be released a second time by the test.
  std::swap(slot, points);
  tg_purge_curve(c);
  return pl;
}

TEST(ConvertPoints, EachKindGivesItsFormAndFlags) {
  // The heights 1 to 6 all differ, so a vertex out of order or a wrongly kept or dropped z shows
  // up in the comparison.
  const std::vector<pnt_3d> grid = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0, 2, 5}, {1, 2, 6}};
  const std::vector<PointCase> cases = {
      {"polygon pnt_2d", TG_DT_PNT_2D, tg_convert_polygon_to_polyline, 0, 0},
      {"polygon pnt_3d", TG_DT_PNT_3D, tg_convert_polygon_to_polyline, 0, TG_VERTEX_3D},
      {"polygon poly_2d", TG_DT_POLY_2D, tg_convert_polygon_to_polyline, 0, 0},
      {"polygon poly_3d", TG_DT_POLY_3D, tg_convert_polygon_to_polyline, 0, TG_VERTEX_3D},
      {"surface 2x3 poly_3d", TG_DT_POLY_3D,
       [](data_area* a, list_hdr* l) { return tg_convert_surface_to_polyline(a, l, 2, 3); },
       TG_PLINE_MESH, TG_VERTEX_MESH},
      {"surface 3x2 pnt_3d", TG_DT_PNT_3D,
       [](data_area* a, list_hdr* l) { return tg_convert_surface_to_polyline(a, l, 3, 2); },
       TG_PLINE_MESH, TG_VERTEX_MESH},
      {"curve control poly_3d", TG_DT_POLY_3D,
       [](data_area* a, list_hdr* l) { return as_curve(a, l, false); }, 0, TG_VERTEX_3D},
      {"curve evaluated poly_2d", TG_DT_POLY_2D,
       [](data_area* a, list_hdr* l) { return as_curve(a, l, true); }, 0, 0},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    list_hdr* points = point_list(c.datatype, grid);
    polyline_ent* pl = c.convert(store.area, points);
    ASSERT_NE(pl, nullptr);
    const ReadPolyline r = read_polyline(*pl);
    EXPECT_EQ(r.flags, c.polyline_flags);
    EXPECT_EQ(r.vertices_follow, 1);
    if (c.polyline_flags == TG_PLINE_MESH) {
      // Both mesh rows use all six points, so one product serves 2 by 3 and 3 by 2 alike; the next
      // line rules out a 1 by 6 reading.
      EXPECT_EQ(r.m * r.n, 6);
      EXPECT_GT(r.m, 1);
    } else {
      EXPECT_EQ(r.m, 0);
      EXPECT_EQ(r.n, 0);
    }
    // The two-dimensional records never receive the grid's z, so their vertices must come out at
    // height 0 although the grid runs from 1 to 6.
    const bool flat = c.datatype == TG_DT_PNT_2D || c.datatype == TG_DT_POLY_2D;
    ASSERT_EQ(r.vertices.size(), grid.size());
    for (size_t i = 0; i < grid.size(); ++i) {
      EXPECT_EQ(r.vertices[i].flags, c.vertex_flags);
      EXPECT_EQ(r.vertices[i].point.x, grid[i].x);
      EXPECT_EQ(r.vertices[i].point.y, grid[i].y);
      EXPECT_EQ(r.vertices[i].point.z, flat ? 0.0 : grid[i].z);
    }
    tg_purge_polyline_ent(pl);
    release_points(points);
  }
}

TEST(ConvertSurface, KeepsTheGridCounts) {
  Store store;
  std::vector<pnt_3d> grid;
  // Rows of four with x running fastest: i = 6 gives the point (2, 1, 0).
  for (int i = 0; i < 16; ++i) grid.push_back({double(i % 4), double(i / 4), 0});
  list_hdr* points = point_list(TG_DT_POLY_3D, grid);
  polyline_ent* pl = tg_convert_surface_to_polyline(store.area, points, 4, 4);
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->m_count, 4);
  EXPECT_EQ(pl->n_count, 4);
  EXPECT_EQ(ll_get_list_count(pl->vertices), 16);
  tg_purge_polyline_ent(pl);
  release_points(points);
}

TEST(ConvertCurve, PrefersEvaluatedPointsOverControlPoints) {
  Store store;
  curve* c = tg_create_curve();
  // Two control points against three evaluated ones, so the vertex count alone tells which list
  // was used.
  give(c->ctrl_pnts, point_list(TG_DT_POLY_3D, {{0, 0, 1}, {1, 1, 1}}));
  give(c->eval_pnts, point_list(TG_DT_POLY_3D, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}));
  polyline_ent* pl = tg_convert_curve_to_polyline(store.area, c);
  ASSERT_NE(pl, nullptr);
  const ReadPolyline r = read_polyline(*pl);
  ASSERT_EQ(r.vertices.size(), 3u);
  EXPECT_EQ(r.vertices[2].point.x, 7.0);
  tg_purge_polyline_ent(pl);
  tg_purge_curve(c);
}

TEST(ConvertVertices, TakeTheStoresCurrentColourLayerAndLineType) {
  Store store;
  list_hdr* points = point_list(TG_DT_PNT_3D, {{0, 0, 0}, {1, 0, 0}});
  polyline_ent* pl = tg_convert_polygon_to_polyline(store.area, points);
  ASSERT_NE(pl, nullptr);
  // Looping over a member of the temporary reading is sound, because binding the range to that
  // member keeps the whole object alive until the loop ends. A function returning a reference into
  // the temporary would not do the same.
  for (const ReadVertex& v : read_polyline(*pl).vertices) {
    EXPECT_EQ(v.type, TG_VERTEX);
    EXPECT_EQ(v.layer, "0");
    EXPECT_EQ(v.ltype, "BYLAYER");
    EXPECT_EQ(v.color, TG_BYLAYER);
    // Handle 0 goes with the check at the end of the test: these vertices belong to the polyline
    // and are not entered in the store.
    EXPECT_EQ(v.handle, 0u);
  }
  tg_purge_polyline_ent(pl);

  // The same point list is converted again after the header changes, so a difference in the
  // vertices can come only from the store's current settings.
  tg_strcpy(store.hdr().clayer, TG_NAME_LEN, "WALLS");
  tg_strcpy(store.hdr().celtype, TG_NAME_LEN, "DASHED");
  store.hdr().cecolor = 3;
  pl = tg_convert_polygon_to_polyline(store.area, points);
  ASSERT_NE(pl, nullptr);
  for (const ReadVertex& v : read_polyline(*pl).vertices) {
    EXPECT_EQ(v.layer, "WALLS");
    EXPECT_EQ(v.ltype, "DASHED");
    EXPECT_EQ(v.color, 3);
  }
  tg_purge_polyline_ent(pl);
  // None of them went into the store's entity list.
  EXPECT_EQ(ll_get_list_count(store.area->entities), 0);
  release_points(points);
}

// Inputs that cannot be converted exactly give none.
TEST(Convert, RefusesInputItCannotConvertExactly) {
  struct Case {
    const char* name;
    std::function<polyline_ent*(data_area*)> convert;
  };
  // The points and faces are captured by value, because the returned callback runs later, in the
  // loop, when the arguments written in the table are gone.
  auto solid_with = [](std::vector<pnt_3d> points, std::vector<FaceCorners> faces) {
    return [points, faces](data_area* a) {
      solid* s = make_solid(points, faces);
      polyline_ent* pl = tg_convert_solid_to_polyline(a, s);
      // The input is released before the result is looked at, so a refused conversion leaves its
      // case nothing more to clean up.
      tg_purge_solid(s);
      return pl;
    };
  };
  auto lists_with = [](FaceCorners face) {
    return [face](data_area* a) {
      // With three points the valid stored numbers are 1 to 3 with either sign, which makes 0 and
      // -4 the refused neighbours of that range.
      list_hdr* points = point_list(TG_DT_POLY_3D, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      list_hdr* faces = ll_create_list();
      append_face(faces, 1, face);
      polyline_ent* pl = tg_convert_lists_to_polyline(a, points, faces);
      release_points(points);
      release_list(faces, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });
      return pl;
    };
  };
  auto points_as = [](int32_t datatype, std::function<polyline_ent*(data_area*, list_hdr*)> f) {
    return [datatype, f](data_area* a) {
      // Four points fit a 2 by 2 surface exactly. The 2-D row can therefore be refused for its
      // point kind alone, and 4 by 4 for asking for sixteen.
      list_hdr* points = point_list(datatype, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
      polyline_ent* pl = f(a, points);
      release_points(points);
      return pl;
    };
  };
  auto surface = [](int32_t m, int32_t n) {
    return [m, n](data_area* a, list_hdr* l) { return tg_convert_surface_to_polyline(a, l, m, n); };
  };
  // Valid together with the three points below, so a case that uses both is refused for the one
  // thing it changes.
  const FaceCorners tri{3, {0, 1, 2, 0}, {0, 0, 0, 0}};
  const std::vector<pnt_3d> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Each row breaks one rule. For a face of four corners even the fourth number must not be 0,
  // although 0 is the normal filler of a triangle. Surface counts are refused both when they ask
  // for more points than the list has and when they are as small as 1 or 0.
  const std::vector<Case> cases = {
      {"no solid", [](data_area* a) { return tg_convert_solid_to_polyline(a, nullptr); }},
      {"faces without points", solid_with({}, {tri})},
      {"points without faces", solid_with(three, {})},
      {"corner past the points", solid_with(three, {{3, {0, 1, 3, 0}, {0, 0, 0, 0}}})},
      {"negative corner", solid_with(three, {{3, {0, -1, 2, 0}, {0, 0, 0, 0}}})},
      {"two corners", solid_with(three, {{2, {0, 1, 0, 0}, {0, 0, 0, 0}}})},
      {"no store", [&](data_area*) {
         // The area handed in is ignored and null is passed on; the solid itself is good, so the
         // absent store is the reason for the refusal.
         return solid_with(three, {tri})(nullptr);
       }},
      {"stored number 0", lists_with({3, {1, 0, 3, 0}, {0, 0, 0, 0}})},
      {"stored number past the points", lists_with({3, {1, 2, -4, 0}, {0, 0, 0, 0}})},
      {"stored four corners, fourth 0", lists_with({4, {1, 2, 3, 0}, {0, 0, 0, 0}})},
      {"surface of 2-D points", points_as(TG_DT_POLY_2D, surface(2, 2))},
      {"surface counts too large", points_as(TG_DT_POLY_3D, surface(4, 4))},
      {"surface counts too small", points_as(TG_DT_POLY_3D, surface(1, 3))},
      {"surface count 0", points_as(TG_DT_POLY_3D, surface(0, 4))},
      {"polygon of numbers", points_as(TG_DT_INUMBER, tg_convert_polygon_to_polyline)},
      {"empty polygon", [](data_area* a) {
         list_hdr* l = ll_create_list();
         polyline_ent* pl = tg_convert_polygon_to_polyline(a, l);
         ll_purge_list(l);
         return pl;
       }},
      {"curve without points", [](data_area* a) {
         curve* c = tg_create_curve();
         polyline_ent* pl = tg_convert_curve_to_polyline(a, c);
         tg_purge_curve(c);
         return pl;
       }},
      {"number inside a polygon", [](data_area* a) {
         // Two good points come before the odd record, so a converter that judged the list by its
         // first item would miss it.
         list_hdr* l = point_list(TG_DT_PNT_3D, {{0, 0, 0}, {1, 0, 0}});
         inumber* n = tg_create_inumber();
         ll_add_list_item(l, LL_LAST, n, TG_DT_INUMBER);
         polyline_ent* pl = tg_convert_polygon_to_polyline(a, l);
         release_points(l);
         return pl;
       }},
      {"point without a record", [&](data_area* a) {
         // The null item added next becomes the third point, the one that corner 2 of the triangle
         // names. The corner is thus within the list, and what is absent is the record behind it.
         solid* s = make_solid({{0, 0, 0}, {1, 0, 0}}, {tri});
         ll_add_list_item(s->vertex_list, LL_LAST, nullptr, TG_DT_POLY_3D);
         polyline_ent* pl = tg_convert_solid_to_polyline(a, s);
         tg_purge_solid(s);
         return pl;
       }},
  };
  for (const Case& c : cases) {
    Store store;
    polyline_ent* pl = c.convert(store.area);
    EXPECT_EQ(pl, nullptr) << c.name;
    // Normally this gets null. EXPECT does not stop the loop, so a polyline returned against
    // expectation is still released here.
    tg_purge_polyline_ent(pl);
  }
  // Missing or empty input is refused before anything is allocated.
  Store store;
  // The empty inputs are made outside the counted block, so that the expected count of 0 concerns
  // the converters alone.
  solid* s = make_solid({}, {});
  list_hdr* none = ll_create_list();
  EXPECT_EQ(count_allocations([&] {
              EXPECT_EQ(tg_convert_solid_to_polyline(store.area, s), nullptr);
              EXPECT_EQ(tg_convert_lists_to_polyline(store.area, none, none), nullptr);
              EXPECT_EQ(tg_convert_polygon_to_polyline(store.area, none), nullptr);
              EXPECT_EQ(tg_convert_surface_to_polyline(store.area, none, 1, 1), nullptr);
            }),
            0u);
  ll_purge_list(none);
  tg_purge_solid(s);
}

TEST(AddPoints, AppendsTheCurrentItemWithoutMovingIt) {
  Store store;
  list_hdr* points = point_list(TG_DT_POLY_2D, {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}});
  ll_set_list_currpntr(points, LL_NEXT);  // wraps to the first
  ll_set_list_currpntr(points, LL_NEXT);  // the second
  polyline_ent* pl = tg_create_polyline_ent();
  // Just the current item is added, not the whole list, and the flags argument arrives in the
  // vertex as given, here 7.
  EXPECT_EQ(tg_add_pnts_polyline(store.area, points, pl, 7), 1);
  EXPECT_EQ(ll_get_list_data(points), points->first->next->data);
  const ReadPolyline r = read_polyline(*pl);
  EXPECT_EQ(r.vertices_follow, 1);
  ASSERT_EQ(r.vertices.size(), 1u);
  EXPECT_EQ(r.vertices[0].flags, 7);
  EXPECT_EQ(r.vertices[0].point.x, 3.0);
  EXPECT_EQ(r.vertices[0].point.y, 4.0);

  inumber* n = tg_create_inumber();
  // The refusal expected next depends on the appended number having become the list's current
  // item.
  ll_add_list_item(points, LL_LAST, n, TG_DT_INUMBER);
  EXPECT_EQ(tg_add_pnts_polyline(store.area, points, pl, 7), 0);
  // Refusing a record of the wrong kind leaves the earlier vertex in place, unlike a failed
  // allocation, which empties the list in the next test.
  EXPECT_EQ(ll_get_list_count(pl->vertices), 1);
  tg_purge_polyline_ent(pl);
  release_points(points);
}

TEST(AddPoints, ReleasesEveryVertexWhenOneCannotBeMade) {
  Store store;
  list_hdr* points = point_list(TG_DT_PNT_3D, {{1, 2, 3}});
  polyline_ent* pl = tg_create_polyline_ent();
  // Gives the first round something to lose: with the vertex added at its start there are four to
  // release. Later rounds begin with an emptied list and have one.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tg_add_pnts_polyline(store.area, points, pl, 32), 1);
  // The entity header is the first allocation, the vertex record the second.
  for (int64_t nth : {1, 2, 3}) {
    // A new recorder for each round, so the count of one box below belongs to this failure alone.
    MemerrRecorder boxes;
    ASSERT_EQ(tg_add_pnts_polyline(store.area, points, pl, 32), 1);
    {
      // The fault is limited to this block, so the checks after it run with allocation working
      // again.
      AllocationFault fault(nth);
      EXPECT_EQ(tg_add_pnts_polyline(store.area, points, pl, 32), 0) << nth;
    }
    // The emptied list itself must survive, because the next round adds to the same polyline.
    EXPECT_NE(pl->vertices, nullptr);
    EXPECT_EQ(ll_get_list_count(pl->vertices), 0) << nth;
    EXPECT_EQ(boxes.texts().size(), 1u) << nth;
  }
  tg_purge_polyline_ent(pl);
  release_points(points);
}

// Every allocation of a conversion may fail: the result is then none, the
// failing creator's box has been shown, and nothing stays behind (the leak
// checker of the sanitizer build sees to the last part).
TEST(Convert, RollsBackWhenAnyAllocationFails) {
  // One set of inputs serves all the runs below, failed ones included, so this also relies on a
  // failed conversion leaving its input unchanged.
  Store store;
  solid* cube = make_solid(cube_points(), cube_faces());
  list_hdr* grid = point_list(TG_DT_POLY_3D, cube_points());
  list_hdr* faces = ll_create_list();
  append_face(faces, 1, {4, {1, 2, -3, 4}, {0, 0, 0, 0}});
  curve* c = tg_create_curve();
  give(c->ctrl_pnts, point_list(TG_DT_POLY_3D, cube_points()));
  // The callbacks hold references to the inputs above, which must therefore stay alive until the
  // loops are done. The cube's eight points also serve as the 2 by 4 surface.
  const std::vector<std::pair<const char*, std::function<polyline_ent*()>>> converters = {
      {"solid", [&] { return tg_convert_solid_to_polyline(store.area, cube); }},
      {"lists", [&] { return tg_convert_lists_to_polyline(store.area, grid, faces); }},
      {"surface", [&] { return tg_convert_surface_to_polyline(store.area, grid, 2, 4); }},
      {"polygon", [&] { return tg_convert_polygon_to_polyline(store.area, grid); }},
      {"curve", [&] { return tg_convert_curve_to_polyline(store.area, c); }},
  };
  for (const auto& [name, convert] : converters) {
    // A run without faults finds how many allocations there are to fail. The result is purged
    // inside the block, so it does not leak.
    const uint64_t total = count_allocations([&] { tg_purge_polyline_ent(convert()); });
    // Guards the loop below against passing with nothing to do: eight points need eight vertices,
    // so a smaller total would mean that the counting or the conversion did not work.
    ASSERT_GT(total, 8u) << name;
    // Counted from 1 up to and including the total, so the last allocation of the conversion fails
    // once too.
    for (uint64_t nth = 1; nth <= total; ++nth) {
      MemerrRecorder boxes;
      polyline_ent* pl;
      {
        AllocationFault fault(static_cast<int64_t>(nth));
        pl = convert();
      }
      EXPECT_EQ(pl, nullptr) << name << " " << nth;
      // Exactly one box: the creator that failed reports, and neither the rollback nor the
      // converter adds a second message.
      EXPECT_EQ(boxes.texts().size(), 1u) << name << " " << nth;
      tg_purge_polyline_ent(pl);
    }
  }
  // The purge takes the curve's control points with it, since give handed them over; grid was a
  // separate list and is released on its own.
  tg_purge_curve(c);
  release_list(faces, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });
  release_points(grid);
  tg_purge_solid(cube);
}

TEST(PolyfaceEntity, KeepsTheSolidInItsExtendedDataUntilTheStoreGoes) {
  Store store;
  solid* cube = make_solid(cube_points(), cube_faces());
  // make_solid sets no such extent, so the 1 is written by hand and must turn up in the entity's
  // bounding box below.
  cube->xmax = 1;
  entity* ent = make_polyface_entity(store.area, cube);
  ASSERT_NE(ent, nullptr);
  EXPECT_EQ(ent->entity_type, TG_POLYLINE);
  EXPECT_EQ(static_cast<polyline_ent*>(ent->geometry)->flags, TG_PLINE_POLYFACE);
  EXPECT_EQ(ent->bbox.xmax, 1.0);
  ASSERT_NE(ent->extdata, nullptr);
  // Compares addresses: the entity holds this very solid and not a copy, so the test must not
  // purge the cube itself.
  EXPECT_EQ(items(ent->extdata), std::vector<void*>{cube});
  EXPECT_EQ(datatypes(ent->extdata), std::vector<int32_t>{TG_DT_SOLID});
  // Entering the entity in the list hands it over, which is why no purge follows.
  EXPECT_GT(tg_update_entity_list(store.area, TG_ADD, ent), 0);
  // The store releases the entity, its vertices and the solid.
}

// Releases a polyface entity but not the solid in its extended data.
void release_keeping_solid(entity* ent) {
  // A failed make_polyface_entity gives null, and the failure loop passes its result on unchecked.
  if (ent == nullptr) return;
  tg_purge_entity_data(ent);
  // Setting the extended data to null returns the old list, which is then released with a callback
  // that does nothing: the list goes and the solid stays. This comes before the entity is purged,
  // so that the solid is no longer within its reach.
  release_list(tg_set_entity_extdata(ent, nullptr), [](void*, int32_t) {});
  tg_purge_entity(ent);
}

TEST(PolyfaceEntity, LeavesTheSolidToTheCallerWhenItFails) {
  Store store;
  solid* cube = make_solid(cube_points(), cube_faces());
  // The counting run succeeds and the entity holds the cube, so the special release is needed to
  // keep the cube for the runs that follow.
  const uint64_t total =
      count_allocations([&] { release_keeping_solid(make_polyface_entity(store.area, cube)); });
  for (uint64_t nth = 1; nth <= total; ++nth) {
    MemerrRecorder boxes;
    entity* ent;
    {
      AllocationFault fault(static_cast<int64_t>(nth));
      ent = make_polyface_entity(store.area, cube);
    }
    EXPECT_EQ(ent, nullptr) << nth;
    release_keeping_solid(ent);
    // Still whole: the sanitizer build would see a released solid used here.
    EXPECT_EQ(ll_get_list_count(cube->vertex_list), 8) << nth;
    // The cube's last point is (0, 1, 1), so a z of 1 shows that the final record can still be
    // read.
    EXPECT_EQ(static_cast<poly_3d*>(cube->vertex_list->last->data)->z, 1.0) << nth;
  }
  // One purge for all the runs: after each failure the solid was still the caller's.
  tg_purge_solid(cube);
}

}  // namespace

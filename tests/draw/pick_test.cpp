// Picking by pixel (aperture, layers, blocks, ties) and the world boxes of entities.
#include "draw_testing.h"

namespace quillan::drawtest {
namespace {

// 240 x 180 pixels over 12 x 9 units: 20 pixels a unit, y pixel = 180 - 20 y.
constexpr double kUnit = 20;

TEST(Pick, FindsWhatPassesWithinTheAperture) {
  Scene s;
  entity* line = s.add(Line(1, 4.5, 0, 11, 4.5, 0));  // pixel row 90
  struct Case {
    int y;
    bool hit;
  };
  for (const Case c : {Case{90, true}, Case{87, true}, Case{93, true}, Case{86, false}, Case{94, false}}) {
    EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, c.y), c.hit ? line : nullptr) << "row " << c.y;
  }
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 20 - 3, 90), line) << "three pixels before the end";
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 20 - 4, 90), nullptr);
}

TEST(Pick, LayersOffOrInNoSlotAreNotSearched) {
  Scene s;
  layer_tbl* spare = tg_create_layer_tbl("SPARE");
  tg_update_layer_table(s.area, TG_ADD, spare);
  for (const char* layer : {"OFF", "SPARE", "NOWHERE"}) {
    entity* line = s.add(Line(1, 2, 0, 11, 2, 0, layer));
    EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 140), nullptr) << layer;
    tg_update_entity_list(s.area, TG_DELETE, line);
  }
  text_ent* text = tg_create_text_ent();
  text->insert = {5, 2, 0};
  s.add(Wrap(TG_TEXT, text, "L"));
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 140), nullptr) << "a kind not drawn";
}

TEST(Pick, NearestWinsAndOfEquallyNearOnesTheLater) {
  Scene s;
  s.add(Line(1, 4.5 + 3 / kUnit, 0, 11, 4.5 + 3 / kUnit, 0));  // row 87
  entity* near_second = s.add(Line(1, 4.5 - 2 / kUnit, 0, 11, 4.5 - 2 / kUnit, 0));  // row 92
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 90), near_second);
  entity* nearest = s.add(Line(1, 4.5 + 1 / kUnit, 0, 11, 4.5 + 1 / kUnit, 0));  // row 89
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 90), nearest);
  entity* twin = s.add(Line(1, 4.5 + 1 / kUnit, 0, 11, 4.5 + 1 / kUnit, 0));
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 90), twin) << "a tie goes to the later";
}

TEST(Pick, AMarkerBeatsTheLineUnderIt) {
  Scene s;
  entity* marker = s.add(Point(5, 4.5, 0, 2));
  s.add(Line(1, 4.5, 0, 5, 4.5, 0));  // later in the list, ending under the marker
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 90), marker);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 101, 91), marker);
}

TEST(Pick, AHitOnABlockMemberGivesTheTopInsert) {
  Scene s;
  AddBlock(s.area, "INNER", 0, 0, {Line(0, 0, 0, 1, 0, 0)});
  AddBlock(s.area, "OUTER", 0, 0, {Insert("INNER", 2, 0)});
  entity* top = s.add(Insert("OUTER", 3, 4.5));  // the member runs from (5, 4.5) to (6, 4.5)
  s.add(Line(1, 1, 0, 2, 1, 0));
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 110, 90), top);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 80, 90), nullptr);
}

TEST(Pick, OnlyTheViewportHoldingThePixelCounts) {
  Scene s(400, 300,
          {{"TOPVIEW", 0, 0.5, 0.5, 1, 0, 0, 1, 100000}, {"SIDEXVIEW", 0, 0, 0.5, 0.5, 1, 0, 0, 100000}});
  entity* post = s.add(Line(6, 4.5, 0, 6, 4.5, 3));  // a dot from above, a post from the side
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 75), post);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 75 - 20), nullptr) << "the post's height is not in the top view";
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 100, 225 - 20), post);
}

// A pick passes over meshes far from it by their boxes, which it keeps from
// one pick (or full draw) to the next: a replaced or changed polyline must
// be found where it is now, never where it was.
TEST(Pick, KeptBoxesFollowReplacedAndChangedPolylines) {
  Scene s;
  entity* sphere = s.add(Sphere(s.area, 3, 4.5, 1, 12, 8));  // silhouette at x 40 and 80, row 90
  s.draw_all(TG_DRAW_COPYPEN);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 80, 90), sphere);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 200, 90), nullptr);
  for (int round = 0; round < 2; ++round) {
    // Out of the store and a sphere elsewhere in; the allocator may well
    // hand the new one the old one's addresses.
    tg_update_entity_list(s.area, TG_DELETE, sphere);
    sphere = s.add(Sphere(s.area, round == 0 ? 9 : 3, 4.5, 1, 12, 8));
    const int near_x = round == 0 ? 200 : 80, far_x = round == 0 ? 80 : 200;
    EXPECT_EQ(tg_find_pick_entity(s.ctx, near_x, 90), sphere) << "round " << round;
    EXPECT_EQ(tg_find_pick_entity(s.ctx, far_x, 90), nullptr) << "round " << round;
  }

  // A listed chain whose end vertex moves in place.
  entity* chain = s.add(Polyline(s.area, TG_PLINE_3D, {{{1, 1, 0}, {2, 1, 0}}}, TG_VERTEX_3D));
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 30, 160), chain);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 150, 160), nullptr);
  auto* pl = static_cast<polyline_ent*>(chain->geometry);
  static_cast<vertex_ent*>(static_cast<entity*>(pl->vertices->last->data)->geometry)->point.x = 8;
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 150, 160), chain);

  // A polygon mesh is passed over far away and found on its edges.
  entity* mesh = s.add(Polyline(s.area, TG_PLINE_MESH, {{{5, 7, 0}, {6, 7, 0}, {5, 8, 0}, {6, 8, 0}}},
                                TG_VERTEX_MESH, "L", 2, 2));
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 110, 40), mesh);
  EXPECT_EQ(tg_find_pick_entity(s.ctx, 110, 30), nullptr) << "inside the cell, 10 pixels from every edge";
}

TEST(Box, EntitiesMeasureTheirWholeExtent) {
  Scene s;
  struct Case {
    const char* what;
    entity* ent;
    rect_3d want;
  };
  entity* thick = Line(1, 1, 0, 3, 1, 0);
  thick->thickness = 2;
  AddBlock(s.area, "B", 1, 0, {Line(1, 0, 0, 2, 0, 0)});
  const Case cases[] = {
      {"circle", [] { entity* e = Circle(3, 4, 2); static_cast<circle_ent*>(e->geometry)->cz = 1; return e; }(),
       {1, 2, 1, 5, 6, 1}},
      {"quarter arc", Arc(0, 0, 1, 0, 90), {0, 0, 0, 1, 1, 0}},
      {"arc over the top", Arc(0, 0, 1, 45, 135), {-std::sqrt(0.5), std::sqrt(0.5), 0, std::sqrt(0.5), 1, 0}},
      {"arc through zero", Arc(0, 0, 2, 270, 90), {0, -2, 0, 2, 2, 0}},
      {"line with thickness", thick, {1, 1, 0, 3, 1, 2}},
      {"scaled turned insert", Insert("B", 5, 5, 2, 90), {5, 5, 0, 5, 7, 0}},
      {"3dface", Face({{{1, 2, 3}, {4, 2, 3}, {4, 5, -1}, {1, 5, 3}}}, 15), {1, 2, -1, 4, 5, 3}},
  };
  for (const Case& c : cases) {
    rect_3d got;
    ASSERT_EQ(tg_get_entity_bdry(s.ctx, &got, c.ent), 0) << c.what;
    const double g[6] = {got.xmin, got.ymin, got.zmin, got.xmax, got.ymax, got.zmax};
    const double w[6] = {c.want.xmin, c.want.ymin, c.want.zmin, c.want.xmax, c.want.ymax, c.want.zmax};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(g[k], w[k], 1e-12) << c.what << " field " << k;
    tg_purge_entity(c.ent);
  }
}

TEST(Box, APolyfaceCountsItsVerticesNotItsFaceRecords) {
  Scene s;
  entity* sphere = s.add(Sphere(s.area, 10, 10, 1, 8, 6));
  rect_3d got;
  ASSERT_EQ(tg_get_entity_bdry(s.ctx, &got, sphere), 0);
  EXPECT_NEAR(got.zmin, -1, 1e-12);
  EXPECT_NEAR(got.zmax, 1, 1e-12);
  EXPECT_GT(got.xmin, 8.9) << "the face records' (0, 0, 0) crept in";
  EXPECT_LE(got.xmax, 11 + 1e-12);
  text_ent* text = tg_create_text_ent();
  entity* t = s.add(Wrap(TG_TEXT, text, "L"));
  EXPECT_EQ(tg_get_entity_bdry(s.ctx, &got, t), 1);
  EXPECT_EQ(got.xmin, TG_EMPTY_BOX);
}

TEST(Box, ExtentsGoIntoTheHeader) {
  Scene s;
  const pnt_3d lo{0, -1, -2}, hi{5, 6, 7};
  EXPECT_EQ(tg_set_dwg_extents(s.ctx, &lo, &hi), 0);
  EXPECT_EQ(s.area->hdr->extmin[1], -1);
  EXPECT_EQ(s.area->hdr->extmax[2], 7);
  EXPECT_EQ(tg_set_dwg_extents(s.ctx, nullptr, &hi), 1);
}

}  // namespace
}  // namespace quillan::drawtest

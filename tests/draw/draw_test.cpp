// The drawing library's rasteriser: exact invert drawing for every entity kind, the view mappings, layers and colours.
#include <functional>

#include "draw_testing.h"

namespace quillan::drawtest {
namespace {

using Maker = std::function<entity*(Scene&)>;

// Holds a function rather than a finished entity, because blocks and polylines need the store of
// the Scene they will be drawn in, and each test builds its own Scene.
struct KindCase {
  const char* what;
  Maker make;
};

// The base of OUTER is (1, 1), so its first INNER lands on the insertion point (5, 3). The second
// sits 1 unit along, which scaled by 1.5 and turned 30 degrees gives about (6.30, 3.75), itself
// turned 75 degrees in all.
entity* NestedInsert(Scene& s) {
  AddBlock(s.area, "INNER", 0, 0, {Line(0, 0, 0, 1, 1, 0), Circle(0.5, 0.5, 0.5)});
  AddBlock(s.area, "OUTER", 1, 1,
           {Insert("INNER", 1, 1), Insert("INNER", 2, 1, 1, 45),
            Polyline(s.area, 0, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}}, TG_VERTEX_3D)});
  return Insert("OUTER", 5, 3, 1.5, 30);
}

// A vertex's bulge shapes the side that starts at it, here the one from (6, 3) to (6, 6). It is
// the tangent of a quarter of the arc's angle, so 0.6 gives an arc of about 124 degrees. Vertices
// are stored as entities, hence the two casts to reach the bulge.
entity* BulgedSquare(Scene& s) {
  entity* e = Polyline(s.area, TG_PLINE_CLOSED, {{3, 3, 0}, {6, 3, 0}, {6, 6, 0}, {3, 6, 0}}, 0);
  auto* pl = static_cast<polyline_ent*>(e->geometry);
  auto* second = static_cast<entity*>(pl->vertices->first->next->data);
  static_cast<vertex_ent*>(second->geometry)->bulge = 0.6;
  return e;
}

// Each name also becomes part of a test name, so names must stay distinct even after punctuation
// and blanks are replaced. Every shape has to reach into the 12 x 9 world, since the tests below
// demand an image.
const KindCase kKinds[] = {
    {"point", [](Scene&) { return Point(6, 4.5, 0, 0); }},
    {"point marker", [](Scene&) { return Point(6, 4.5, 0, 2); }},
    {"line", [](Scene&) { return Line(1, 1, 0, 11, 8, 0); }},
    {"line with thickness",
     [](Scene&) {
       entity* e = Line(1, 1, 0, 9, 2, 0);
       e->thickness = 1;  // seen from above the extruded copy lies on the line itself
       return e;
     }},
    {"circle", [](Scene&) { return Circle(6, 4.5, 3); }},
    {"arc", [](Scene&) { return Arc(6, 4.5, 3, 350, 200); }},
    {"crossing 3-D chain",
     [](Scene& s) {
       // Seen from above, the first and third segments cross at (4.5, 4). Segments inverted one by
       // one would flip the shared pixels twice and leave a gap there.
       return Polyline(s.area, TG_PLINE_3D, {{1, 1, 0}, {8, 7, 2}, {8, 1, 0}, {1, 7, -2}}, TG_VERTEX_3D);
     }},
    {"closed chain with a bulge", BulgedSquare},
    {"open chain of a curve",
     [](Scene& s) { return Polyline(s.area, 0, {{1, 1, 0}, {3, 6, 1}, {6, 7, 1}, {9, 2, 0}, {11, 8, 0}}, TG_VERTEX_3D); }},
    {"polygon mesh",
     [](Scene& s) {
       // Nine points fill the 3 by 3 counts given at the end.
       return Polyline(s.area, TG_PLINE_MESH,
                       {{2, 2, 0}, {4, 2, 1}, {6, 2, 0}, {2, 4, 1}, {4, 4, 2}, {6, 4, 1}, {2, 6, 0}, {4, 6, 1}, {6, 6, 0}},
                       TG_VERTEX_MESH, "L", 3, 3);
     }},
    {"400-face polyface sphere", [](Scene& s) { return Sphere(s.area, 6, 4.5, 3.5, 20, 20); }},
    {"3dface", [](Scene&) { return Face({{{2, 2, 0}, {9, 2, 0}, {9, 7, 1}, {2, 7, 1}}}, 0b0100); }},
    {"nested insert", NestedInsert},
};

// GoogleTest finds this overload through the type's namespace and shows the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class EveryKind : public ::testing::TestWithParam<KindCase> {};

// Inversion undoes itself, so the second draw must touch the very pixels of the first. The check
// in between keeps an entity that draws nothing from passing.
TEST_P(EveryKind, DrawingTwiceInInvertModeRestoresTheBufferExactly) {
  Scene s;
  entity* ent = s.add(GetParam().make(s));
  s.pattern();
  const QImage before = s.image();
  s.draw(ent, TG_DRAW_INVERT);
  EXPECT_NE(s.image(), before) << "the entity left no image";
  s.draw(ent, TG_DRAW_INVERT);
  EXPECT_EQ(s.image(), before);
}

// A black pixel inverted once turns white and drops out of Inked. One that is missed or covered
// twice stays black, and one outside the copy-pen image turns from white to black, so all three
// errors leave ink.
TEST_P(EveryKind, InvertCoversEachPixelOnceAndExactlyTheCopyPenPixels) {
  Scene s;
  entity* ent = s.add(GetParam().make(s));
  s.draw(ent, TG_DRAW_COPYPEN);
  const auto inked = Inked(s.image());
  ASSERT_FALSE(inked.empty());
  // A black copy-pen image is wiped by one inverted draw: the same pixels, each once.
  s.draw(ent, TG_DRAW_INVERT);
  EXPECT_TRUE(Inked(s.image()).empty());
  // Starting from white again, this must bring back the same list of pixels.
  s.draw(ent, TG_DRAW_INVERT);
  EXPECT_EQ(Inked(s.image()), inked);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // "crossing 3-D chain" becomes "crossing_3_D_chain". The cast matters
                           // because isalnum is undefined for negative char values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The odd size 1001 x 703 gives fractional scales that differ in x and y, which would show up an
// error hidden by round numbers.
TEST(TopView, WorldPointsLandWhereTheEditorsPixelMappingComesFrom) {
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1001, 703}}) {
    Scene s(w, h);
    const double ppu_x = w / 12.0, ppu_y = h / 9.0;
    for (auto [px, py] : {std::pair{0, 0}, std::pair{w, h}, std::pair{w / 2, h / 2}, std::pair{0, h}}) {
      // World y counts up and pixel y counts down, hence h - py: pixel (0, 0) comes from world (0,
      // 9) and pixel (0, h) from (0, 0).
      const double wx = px / ppu_x, wy = (h - py) / ppu_y;  // the editor's PixelToWorld
      double gx, gy;
      ASSERT_EQ(tg_world_to_pixel(s.ctx, 0, wx, wy, 0, &gx, &gy), 0);
      EXPECT_EQ(std::floor(gx + 0.5), px) << w << "x" << h << " at " << px << "," << py;
      EXPECT_EQ(std::floor(gy + 0.5), py) << w << "x" << h << " at " << px << "," << py;
    }
    // And a point drawn there inks that very pixel.
    const int px = w / 3, py = 2 * h / 3;
    // For 640 x 480 the pixel is (213, 320), which is world (3.99375, 3).
    s.draw(s.add(Point(px / ppu_x, (h - py) / ppu_y, 0, 0)), TG_DRAW_COPYPEN);
    EXPECT_EQ(Inked(s.image()), (std::vector<std::pair<int, int>>{{px, py}}));
  }
}

// The editor's four quadrants: top upper left, perspective upper right, the
// side views below.
const std::vector<ViewSpec> kAllViews = {{"TOPVIEW", 0, 0.5, 0.5, 1, 0, 0, 1, 100000},
                                         {"SIDEXVIEW", 0, 0, 0.5, 0.5, 1, 0, 0, 100000},
                                         {"PERSPECTVIEW", 0.5, 0.5, 1, 1, 0.25, -1, 1, 500},
                                         {"SIDEYVIEW", 0.5, 0, 1, 0.5, 0, -1, 0, 100000}};

// Scene aims every view at (6, 4.5, 0), so this one point shows once in each quadrant. The
// expected pixels stand in the order Inked scans them, row by row from the top.
TEST(Quadrants, EachViewShowsTheTargetAtTheCentreOfItsQuadrant) {
  Scene s(400, 300, kAllViews);
  s.draw(s.add(Point(6, 4.5, 0, 0)), TG_DRAW_COPYPEN);
  EXPECT_EQ(Inked(s.image()), (std::vector<std::pair<int, int>>{{100, 75}, {300, 75}, {100, 225}, {300, 225}}));
}

TEST(Quadrants, TheAxesOfEachViewPointTheirOwnWay) {
  // The quadrants are 200 x 150 pixels over 12 x 9 units: 16.67 pixels a unit.
  struct Case {
    const char* what;
    double x, y, z;
    std::pair<int, int> top, side_x, side_y;
  };
  // Each point lies 3 units from the target along one axis, which is 50 pixels. For +x the top
  // view moves from 100 to 150 and side y from 300 to 350, while side x looks along that axis and
  // stays at (100, 225).
  const Case cases[] = {
      {"+x", 9, 4.5, 0, {150, 75}, {100, 225}, {350, 225}},
      {"+y", 6, 7.5, 0, {100, 25}, {150, 225}, {300, 225}},
      {"+z", 6, 4.5, 3, {100, 75}, {100, 175}, {300, 175}},
  };
  for (const Case& c : cases) {
    Scene s(400, 300, kAllViews);
    s.draw(s.add(Point(c.x, c.y, c.z, 0)), TG_DRAW_COPYPEN);
    const QImage img = s.image();
    EXPECT_NE(img.pixel(c.top.first, c.top.second) & 0xFFFFFF, 0xFFFFFFu) << c.what << " top";
    EXPECT_NE(img.pixel(c.side_x.first, c.side_x.second) & 0xFFFFFF, 0xFFFFFFu) << c.what << " side x";
    EXPECT_NE(img.pixel(c.side_y.first, c.side_y.second) & 0xFFFFFF, 0xFFFFFFu) << c.what << " side y";
    // Nothing strays outside the quadrants' own images.
    EXPECT_EQ(Inked(img).size(), 4u) << c.what;
  }
}

TEST(Perspective, WhatLiesBehindTheEyeIsCutAway) {
  Scene s(240, 180, {{"CLOSE", 0, 0, 1, 1, 0, 0, 1, 5}});  // the eye at (6, 4.5, 5)
  s.draw(s.add(Point(6, 4.5, 8, 0)), TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty());
  // From behind the eye to the ground plane: only the part in front shows.
  entity* line = s.add(Line(6, 4.5, 8, 7, 4.5, 0));
  s.draw(line, TG_DRAW_COPYPEN);
  const auto inked = Inked(s.image());
  ASSERT_FALSE(inked.empty());
  s.draw(line, TG_DRAW_INVERT);
  EXPECT_TRUE(Inked(s.image()).empty());
}

TEST(Layers, OnlyAssignedLayersThatAreOnAreDrawn) {
  Scene s;
  layer_tbl* spare = tg_create_layer_tbl("SPARE");  // in the table, in no slot
  // Scene has already handed out slots for the layers it knew, so a layer added now gets none
  // until it is assigned by name.
  tg_update_layer_table(s.area, TG_ADD, spare);
  for (const char* layer : {"OFF", "SPARE", "NOWHERE"}) {
    s.clear();
    s.draw(s.add(Line(1, 1, 0, 8, 8, 0, layer)), TG_DRAW_COPYPEN);
    EXPECT_TRUE(Inked(s.image()).empty()) << layer;
  }
  // Assigning returns 1 when the layer gains a slot and 0 when it has one already; removing
  // returns 0 on success and 1 when there is no slot to give up.
  EXPECT_EQ(tg_assign_layer(s.ctx, "SPARE"), 1);
  EXPECT_EQ(tg_assign_layer(s.ctx, "SPARE"), 0) << "assigned twice";
  // The line on SPARE from the loop is still in the store, so the assignment alone makes it
  // appear.
  s.draw_all(TG_DRAW_COPYPEN);
  EXPECT_FALSE(Inked(s.image()).empty());
  EXPECT_EQ(tg_remove_layer(s.ctx, "SPARE"), 0);
  EXPECT_EQ(tg_remove_layer(s.ctx, "SPARE"), 1);
  s.clear();
  s.draw_all(TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty());
}

TEST(Colours, ByLayerByBlockAndThePalette) {
  Scene s;
  const std::uint32_t red = gdi::rgb(255, 0, 0), green = gdi::rgb(0, 255, 0), blue = gdi::rgb(0, 0, 255);
  entity* by_layer = s.add(Line(1, 1, 0, 1, 8, 0, "RED"));
  entity* explicit_blue = s.add(Line(2, 1, 0, 2, 8, 0));
  explicit_blue->color = 5;
  entity* by_block_top = s.add(Line(3, 1, 0, 3, 8, 0));
  by_block_top->color = 0;
  // A member of colour 0 on layer "0" takes its INSERT's colour and layer.
  entity* member = Line(0, 0, 0, 0, 7, 0, "0");
  member->color = 0;
  AddBlock(s.area, "B", 0, 0, {member});
  entity* insert = s.add(Insert("B", 4, 1, 1, 0, "L", 3));
  // With layer "0" off, the member can show only if it is judged by its INSERT's layer "L".
  tg_set_layer_off(s.ctx, "0");

  s.draw_all(TG_DRAW_COPYPEN);
  // Row 90 is world y 4.5, which all four vertical lines cross. At 20 pixels a unit, column(3) is
  // 60.
  const int y = 90;
  auto column = [&](double wx) { return static_cast<int>(std::floor(wx * 240 / 12.0 + 0.5)); };
  EXPECT_EQ(s.at(column(1), y), red);
  EXPECT_EQ(s.at(column(2), y), blue);
  EXPECT_EQ(s.at(column(3), y), gdi::rgb(0, 0, 0));
  EXPECT_EQ(s.at(column(4), y), green);

  // Palette values keep red in the low byte: 0x804020 is red 0x20, green 0x40 and blue 0x80.
  EXPECT_EQ(tg_set_palette_rgb(s.ctx, 1, 0x804020), 1);
  EXPECT_EQ(tg_get_palette_rgb(s.ctx, 1), 0x804020);
  s.draw(by_layer, TG_DRAW_COPYPEN);
  EXPECT_EQ(s.at(column(1), y), gdi::rgb(0x20, 0x40, 0x80));

  for (int32_t bad : {-1, 256, 8999, 9009})
    EXPECT_EQ(tg_set_palette_rgb(s.ctx, bad, 0), -1) << bad;
  EXPECT_EQ(tg_set_palette_rgb(s.ctx, 9008, 0x010203), 9008);
  EXPECT_EQ(tg_get_palette_rgb(s.ctx, 9008), 0x010203);

  // The INSERT on a layer that is off hides its members, whatever their layer.
  s.clear();
  tg_set_entity_layer(insert, "OFF");
  s.draw(insert, TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty());
}

// The count reaches 2 from the listed text and the one met through the INSERT. It starts afresh
// with each draw, so drawing a single text afterwards gives 1, not 3.
TEST(Kinds, KindsNotDrawnAreCountedAndLeaveNoImage) {
  Scene s;
  text_ent* text = tg_create_text_ent();
  s.add(Wrap(TG_TEXT, text, "L"));
  s.add(Line(1, 1, 0, 2, 2, 0));
  entity* text_in_block = Wrap(TG_TEXT, tg_create_text_ent(), "L");
  AddBlock(s.area, "T", 0, 0, {text_in_block});
  s.add(Insert("T", 5, 5));
  s.draw_all(TG_DRAW_COPYPEN);
  EXPECT_EQ(tg_get_undrawn_count(s.ctx), 2);
  s.clear();
  s.draw(text_in_block, TG_DRAW_COPYPEN);
  EXPECT_EQ(tg_get_undrawn_count(s.ctx), 1);
  EXPECT_TRUE(Inked(s.image()).empty());
}

TEST(WholeRedraw, PaintsWhatTheEntitiesPaintOneByOne) {
  // Long and short lines of many colours across the buffer's tiles, markers
  // and a mesh, in two views: overlaps take the colour of the later entity.
  Scene s(700, 520, {{"TOPVIEW", 0, 0.5, 0.5, 1, 0, 0, 1, 100000}, {"PERSPECTVIEW", 0.5, 0, 1, 1, 0.25, -1, 1, 40}});
  std::vector<entity*> all;
  unsigned seed = 5;
  // A fixed seed and unsigned wrap-around give repeatable values from 0 to 0.9999.
  auto next = [&] { return (seed = seed * 1103515245 + 12345) % 10000 / 10000.0; };
  for (int i = 0; i < 400; ++i) {
    // Ends run from -1 to about 13 in x and -1 to about 10 in y, so some lines leave the world
    // rectangle and are clipped.
    entity* e = s.add(Line(next() * 14 - 1, next() * 11 - 1, next() * 2, next() * 14 - 1, next() * 11 - 1, 0));
    e->color = 1 + i % 254;
    all.push_back(e);
  }
  for (int i = 0; i < 30; ++i) all.push_back(s.add(Point(next() * 12, next() * 9, 0, i % 2 ? 2 : 0)));
  all.push_back(s.add(Sphere(s.area, 6, 4.5, 3, 12, 10)));
  s.draw_all(TG_DRAW_COPYPEN);
  const QImage whole = s.image();
  s.clear();
  // The entities are replayed in the order they were added, which matters because the later one
  // wins each shared pixel.
  for (const entity* e : all) s.draw(e, TG_DRAW_COPYPEN);
  EXPECT_EQ(s.image(), whole);
  // Two blank images would be equal as well, so a good amount of ink is required.
  EXPECT_GT(Inked(whole).size(), 10000u);
}

TEST(Kinds, PlaceholdersOfNoLengthDrawNothing) {
  Scene s;
  pnt_3d corner{4, 4, 0};
  solid* flat = tg_block_pnts(&corner, 0, 0, 0);
  entity* empty_block = Wrap(TG_POLYLINE, tg_convert_solid_to_polyline(s.area, flat), "L");
  tg_purge_solid(flat);
  // An arc from 40 to 40 degrees counts as empty, not as a full circle, and a line whose ends
  // coincide leaves no dot, unlike a point.
  for (entity* e : {Line(3, 3, 1, 3, 3, 1), Circle(5, 5, 0), Arc(5, 5, 2, 40, 40), empty_block}) {
    s.draw(s.add(e), TG_DRAW_INVERT);
    EXPECT_TRUE(Inked(s.image()).empty()) << e->entity_type;
  }
}

TEST(HostileStore, BadIndicesCyclesHugeArraysAndNaNsEndQuietly) {
  Scene s;
  entity* sphere = s.add(Sphere(s.area, 6, 4.5, 2, 6, 4));
  auto* pl = static_cast<polyline_ent*>(sphere->geometry);
  for (list_item* it = pl->vertices->first; it; it = it->next) {
    auto* v = static_cast<vertex_ent*>(static_cast<entity*>(it->data)->geometry);
    // Polyface indices may be negative to hide an edge, so an index has to be checked by its size:
    // both values lie far beyond the vertices of this small sphere.
    if (v->flags == TG_VERTEX_FACE) v->index[1] = 9999, v->index[2] = -9999;
  }
  // The block inserts itself, so following its members without a limit would never end.
  AddBlock(s.area, "SELF", 0, 0, {Insert("SELF", 1, 0), Line(0, 0, 0, 0.1, 0, 0)});
  s.add(Insert("SELF", 1, 1));
  entity* arrayed = Insert("SELF", 2, 2);
  auto* ins = static_cast<insert_ent*>(arrayed->geometry);
  // This asks for 900 million copies of a block that also contains itself.
  ins->columns = 30000, ins->rows = 30000, ins->column_spacing = 0.01, ins->row_spacing = 0.01;
  s.add(arrayed);
  s.add(Line(std::nan(""), 1, 0, 5, 5, 0));
  // The counts promise 1.6 billion mesh points where there are two.
  s.add(Polyline(s.area, TG_PLINE_MESH, {{1, 1, 0}, {2, 2, 0}}, TG_VERTEX_MESH, "L", 40000, 40000));
  s.pattern();
  const QImage before = s.image();
  // Any limit that stops the work must cut in at the same place in both draws, or the pattern
  // would not come back.
  s.draw_all(TG_DRAW_INVERT);
  s.draw_all(TG_DRAW_INVERT);
  EXPECT_EQ(s.image(), before);
  rect_3d box;
  EXPECT_EQ(tg_get_entity_bdry(s.ctx, &box, arrayed), 0);
}

TEST(Viewports, AssignmentIsIdempotentAndOnlyShownViewportsDraw) {
  // Without views Scene assigns no viewport, so each step is made by hand here.
  Scene s(240, 180, {});
  vport_tbl* e = tg_create_vport_tbl("V");
  tg_set_vport_view(s.ctx, 0, 0, 1, 6, 4.5, 0, 100000, e);
  tg_update_vport_table(s.area, TG_ADD, e);
  EXPECT_EQ(tg_assign_vport(s.ctx, "NONE"), -1);
  const int32_t id = tg_assign_vport(s.ctx, "V");
  EXPECT_EQ(tg_assign_vport(s.ctx, "V"), id);
  EXPECT_EQ(tg_get_vport_id(s.ctx, "V"), id);
  entity* line = s.add(Line(1, 1, 0, 8, 8, 0));
  s.draw(line, TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty()) << "assigned but not shown";
  tg_set_vport_status(s.ctx, 1, id);
  s.draw(line, TG_DRAW_COPYPEN);
  EXPECT_FALSE(Inked(s.image()).empty());
  s.clear();
  // The id -1 addresses all viewports at once.
  tg_set_vport_status(s.ctx, 0, -1);
  s.draw(line, TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty()) << "all hidden";
  EXPECT_EQ(tg_remove_vport(s.ctx, "V"), 0);
  EXPECT_EQ(tg_get_vport_id(s.ctx, "V"), -1);
  EXPECT_EQ(tg_resize_vports(s.ctx, 0, 10), 1);
  // Both x bounds are 1, so the rectangle has no width and is refused. The table entry outlived
  // the removal above, which is why "V" can be assigned again.
  const rect_2d empty{1, 1, 1, 2};
  EXPECT_EQ(tg_set_vport_world(s.ctx, tg_assign_vport(s.ctx, "V"), &empty), 1);
}

TEST(Viewports, ADeletedTableEntryIsNoLongerDrawn) {
  Scene s;
  entity* line = s.add(Line(1, 1, 0, 8, 8, 0));
  vport_tbl* top = static_cast<vport_tbl*>(tg_find_table_entry(s.area, TG_VPORT, "TOP"));
  // The context still has the viewport assigned and shown, yet drawing must notice that its entry
  // is gone and still report success.
  tg_update_vport_table(s.area, TG_DELETE, top);
  s.draw(line, TG_DRAW_COPYPEN);
  EXPECT_TRUE(Inked(s.image()).empty());
}

TEST(Context, ReleasesItsStateWithTheRecordAfterTheStoreIsGone) {
  data_area* area = tg_create_data_area();
  scrn_glb* ctx = tg_init_drawing(0, area, 7, 0, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->area, area);
  EXPECT_NE(ctx->draw_state, nullptr);
  EXPECT_EQ(tg_init_drawing(0, nullptr, 7, 0, nullptr, nullptr), nullptr);
  tg_purge_data_area(area);
  EXPECT_EQ(tg_purge_scrn_glb(ctx), 0);  // the sanitizers see a leak or a read of the store
}

TEST(Context, ThePurgeHandsTheLibraryStateToItsReleaseOnce) {
  // These are static because a lambda passed as a plain function pointer cannot capture locals.
  // The counter is therefore reset below, for runs that repeat the test.
  static int released = 0;
  static void* seen = nullptr;
  released = 0;
  scrn_glb* rec = tg_create_scrn_glb();
  int state = 7;
  // The state lives on the stack, so the purge may only pass it to the release function and must
  // not free it itself.
  rec->draw_state = &state;
  rec->draw_state_release = [](void* s) {
    ++released;
    seen = s;
  };
  tg_purge_scrn_glb(rec);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(seen, &state);
}

TEST(Context, DrawingWithoutATargetDrawsNothing) {
  data_area* area = tg_create_data_area();
  scrn_glb* ctx = tg_init_drawing(0, area, 7, 0, nullptr, nullptr);
  // The line never enters the store, so it is purged separately below.
  entity* line = Line(1, 1, 0, 2, 2, 0);
  EXPECT_EQ(tg_draw_entity(ctx, line), 1);
  EXPECT_EQ(tg_draw_it(ctx), 1);
  tg_purge_entity(line);
  tg_purge_scrn_glb(ctx);
  tg_purge_data_area(area);
}

}  // namespace
}  // namespace quillan::drawtest

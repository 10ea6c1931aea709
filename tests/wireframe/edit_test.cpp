// Picking and erasing on the active layer, deep erase of groups, the transforms by entity type, centres and control-point editing.
#include "drawing_testing.h"
#include "quillan/xform.h"

namespace quillan::wireframe::testing {
namespace {

// Starts from the identity matrix and turns about the vertical line through (cx, cy). Positive
// angles run anticlockwise seen from above: Rotation(90, 6, 4.5) takes (8, 4.5) to (6, 6.5), as
// the test of turned groups expects.
std::array<double, 16> Rotation(double degrees, double cx, double cy) {
  std::array<double, 16> m;
  tg_getidmatrix3d(m.data());
  line_3d axis{cx, cy, 0, cx, cy, 1};
  tg_rotationmatrix3d(TG_AXIS_LINE, degrees, &axis, m.data());
  return m;
}

// Hands back the pointer it was given, so that an entity can be made, stored and named in one
// expression.
entity* AddTo(EditorController& e, entity* ent) {
  e.AddToStore(ent);
  return ent;
}

// A group block of the given members and its INSERT in the store.
entity* AddGroup(Drawing& d, std::vector<entity*> members) {
  // Members keep world coordinates inside the block. Although the INSERT is placed at (6, 4.5),
  // the test of turned groups reads a member end at x = 8 and a world centre of (5, 4.5).
  const std::string name = NewGroup(d.controller);
  block_ent* block = tg_find_block(d.s().AreaHandle, name.c_str());
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a pointer.
  EXPECT_NE(block, nullptr);
  for (entity* m : members) tg_add_block_entlist_item(block, LL_LAST, m, m->entity_type);
  return MakeInsert(d.controller, name, 6, 4.5, 0, "DRAWAREA", true);
}

TEST(Pick, OnlyTheActiveLayerIsSearchedAndTheShownLayersStayShown) {
  Drawing d;
  d.controller.layersDialog().nameBox = "WALLS";
  d.controller.LayersNew();
  d.controller.LayersAll();  // both layers shown
  entity* wall = AddLine(d.controller, 1, 2, 11, 2, "WALLS");
  entity* mine = AddLine(d.controller, 1, 6, 11, 6, "DRAWAREA");
  d.controller.GridButton(0);  // grid lines on
  d.controller.MainToolButton(11);  // crosshair on
  // Lays the crosshair along x = 4 and y = 2. The pick at (4, 4) then falls on its vertical line,
  // two units away from the line on the active layer.
  d.move(4, 2);
  EXPECT_EQ(d.controller.PickEntity(d.px(5), d.py(2)), nullptr) << "a shown layer that is not active";
  EXPECT_EQ(d.controller.PickEntity(d.px(4), d.py(4)), nullptr) << "grid and crosshair cannot be picked";
  EXPECT_EQ(d.controller.PickEntity(d.px(5), d.py(6)), mine);
  EXPECT_EQ(d.s().PickedEntity, mine);
  // The pick keeps the click's world position. At 40 pixels per unit x = 5 is pixel 200, and 200 /
  // 40 gives 5 again.
  EXPECT_DOUBLE_EQ(d.s().PickX, 5);
  EXPECT_DOUBLE_EQ(d.s().PickY, 6);
  for (const char* layer : {"WALLS", "DRAWAREA", "GRID_LINE", "CROSS"}) EXPECT_TRUE(d.controller.IsLayerOn(layer)) << layer;
  EXPECT_FALSE(d.controller.IsLayerOn("VIEWSWITCH"));

  d.controller.EditButton(1);  // erase
  d.click(5, 2);
  EXPECT_TRUE(d.controller.InStore(wall));
  d.click(5, 6);
  // drawn() lists the active layer alone, so the surviving wall does not count here.
  EXPECT_TRUE(d.drawn().empty());
  EXPECT_EQ(d.s().PickedEntity, nullptr) << "no field names the erased line";
}

TEST(EraseDeep, AGroupGoesWithItsBlocksAndMenuItemUnlessAnotherInsertPlacesIt) {
  Drawing d;
  entity* inner = AddGroup(d, {MakeLine(1, 1, 0, 2, 1, 0, 0, TG_BYLAYER, "0")});  // GROUP_1
  // The INSERT is copied before it is deleted from the store. After that GROUP_1 is placed solely
  // by the copy that becomes a member of GROUP_2, which is what makes it a nested group.
  entity* inner_member = tg_copy_ent(inner);
  tg_update_entity_list(d.s().AreaHandle, TG_DELETE, inner);
  entity* outer = AddGroup(d, {inner_member, MakeLine(3, 3, 0, 4, 3, 0, 0, TG_BYLAYER, "0")});  // GROUP_2
  entity* shared = AddGroup(d, {MakeLine(5, 5, 0, 6, 5, 0, 0, TG_BYLAYER, "0")});  // GROUP_3
  entity* twin = MakeInsert(d.controller, "GROUP_3", 7, 7, 0, "DRAWAREA", true);
  EraseEntityDeep(d.controller, outer);
  const std::vector<entity*> left = d.drawn();
  // `outer` has been erased, so its address is compared but not read through.
  EXPECT_EQ(std::count(left.begin(), left.end(), outer), 0);
  EXPECT_EQ(left.size(), 2u) << "the two INSERTs of the third group";
  EXPECT_EQ(tg_find_block(d.s().AreaHandle, "GROUP_2"), nullptr);
  EXPECT_EQ(tg_find_block(d.s().AreaHandle, "GROUP_1"), nullptr) << "the nested group's block too";
  // The order counts too: the outer group's menu item is hidden before that of the group nested in
  // it.
  EXPECT_EQ(d.ui.hiddenGroupItems, (std::vector<std::int64_t>{2, 1}));
  EraseEntityDeep(d.controller, shared);
  EXPECT_NE(tg_find_block(d.s().AreaHandle, "GROUP_3"), nullptr) << "its twin still places it";
  EXPECT_TRUE(d.controller.InStore(twin));
  // A third entry would mean that GROUP_3 had lost its menu item while the twin still needs it.
  EXPECT_EQ(d.ui.hiddenGroupItems.size(), 2u);
}

TEST(Transforms, LinesCirclesAndArcsMoveOntoTheActiveLayerWithColour256) {
  Drawing d;
  d.controller.layersDialog().nameBox = "OLD";
  d.controller.LayersNew();
  // Thickness 0.5, colour 3 and layer OLD differ from what a plain new line gets, so the checks
  // below can tell that thickness carries over while colour and layer are replaced.
  entity* line = AddTo(d.controller, MakeLine(1, 1, 0, 2, 1, 0, 0.5, 3, "OLD"));
  // Centre (4, 4), start (5, 4) and end (4, 5) give radius 1 and angles from 0 to 90 degrees.
  entity* arc = AddTo(d.controller, MakeArcFromPoints(4, 4, 0, 5, 4, 0, 4, 5, 0, 0, 3, "OLD"));
  entity* circle = AddTo(d.controller, MakeCircle(8, 4, 0, 9, 4, 0, 0, 3, "OLD"));
  entity* moved = TranslateEntity(d.controller, 1, 2, 3, true, line);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::string(moved->layer), "DRAWAREA");
  EXPECT_EQ(moved->color, TG_BYLAYER);
  EXPECT_EQ(moved->thickness, 0.5);
  EXPECT_EQ(LineOf(moved).x1, 2);
  EXPECT_EQ(LineOf(moved).z2, 3);

  // A quarter turn about the origin takes the centre from (4, 4) to (-4, 4). The angles are not
  // turned with it, so 0 and 90 are still expected.
  entity* turned = TransformEntity(d.controller, Rotation(90, 0, 0), arc, true, true);
  ASSERT_NE(turned, nullptr);
  const auto* a = static_cast<const arc_ent*>(turned->geometry);
  EXPECT_NEAR(a->cx, -4, 1e-9);
  EXPECT_NEAR(a->cy, 4, 1e-9);
  EXPECT_EQ(a->start_angle, 0) << "the angles stay";
  EXPECT_NEAR(a->end_angle, 90, 1e-9);
  EXPECT_EQ(turned->extdata, nullptr) << "an arc from points loses its three points";

  entity* copy = TranslateEntity(d.controller, 0, 1, 0, true, circle);
  EXPECT_EQ(static_cast<const circle_ent*>(copy->geometry)->radius, 1);
  EXPECT_EQ(static_cast<const circle_ent*>(copy->geometry)->cy, 5);
  // The transforms return entities that are not in the store, so the test has to release them
  // itself.
  for (entity* e : {moved, turned, copy}) tg_purge_entity(e);
  EXPECT_TRUE(d.drawn().empty()) << "the old ones left the store";
}

TEST(Transforms, PolylinesKeepTheirFormAndControlPointsBecomePlainPoints) {
  Drawing d;
  d.controller.CurveButton(0);
  for (auto [x, y] : {std::pair{1.0, 1.0}, {2.0, 3.0}, {4.0, 3.0}, {5.0, 1.0}}) d.click(x, y);
  entity* curve = d.drawn(TG_POLYLINE).at(0);
  // The points are copied out before the move, since the curve is not to be read once
  // TranslateEntity has replaced it.
  const std::vector<ExtPoint> before = ExtPoints(curve);
  entity* moved = TranslateEntity(d.controller, 1, 0, 0, true, curve);
  const std::vector<ExtPoint> after = ExtPoints(moved);
  ASSERT_EQ(after.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // A freshly drawn curve marks its points TG_DT_BEZIER_CURVE. The move changes the mark to
    // TG_DT_POLY_3D but keeps order and numbering, and that mark is what later shuts the curve out
    // of point editing.
    EXPECT_EQ(after[i].type, TG_DT_POLY_3D);
    EXPECT_EQ(after[i].seq, before[i].seq);
    EXPECT_EQ(after[i].x, before[i].x + 1);
  }
  tg_purge_entity(moved);

  // A solid keeps its kit solid in its extended data until it is moved.
  pnt_3d centre{6, 4.5, 0};
  solid* body = tg_sphere_pnts(&centre, 1, 8, 6);
  list_hdr* ext = ll_create_list();
  // The solid goes along as the entity's extended data and must not be purged here. The test of
  // centres does purge its solid, because no list holds it there.
  ll_add_list_item(ext, LL_LAST, body, TG_DT_SOLID);
  entity* ball = AddTo(d.controller, MakeEntity(TG_POLYLINE, tg_convert_solid_to_polyline(d.s().AreaHandle, body), 0,
                                                TG_BYLAYER, "DRAWAREA", ext));
  entity* rolled = TranslateEntity(d.controller, 0, 1, 0, true, ball);
  EXPECT_EQ(rolled->extdata, nullptr);
  EXPECT_TRUE(CheckSolid(rolled).closed);
  // The top vertex starts at 4.5 + 1 = 5.5 and moves up by 1.
  EXPECT_NEAR(VertexBox(rolled).ymax, 6.5, 1e-9);
  tg_purge_entity(rolled);

  // Closed and 3-D chains and a 3 x 2 mesh keep their flags and counts.
  struct Case {
    // `flags` goes to the polyline and `vertex_flags` to its vertices. The counts stay 0 except
    // for the mesh, where 3 x 2 matches the six points made below.
    std::int32_t flags, vertex_flags, m, n;
  };
  for (const Case& c : {Case{TG_PLINE_CLOSED, 0, 0, 0}, Case{TG_PLINE_3D, TG_VERTEX_3D, 0, 0},
                        Case{TG_PLINE_3D | TG_PLINE_CLOSED, TG_VERTEX_3D, 0, 0}, Case{TG_PLINE_MESH, TG_VERTEX_MESH, 3, 2}}) {
    list_hdr* points = ll_create_list();
    for (int i = 0; i < 6; ++i) {
      poly_3d* p = tg_create_poly_3d();
      // The last point, i = 5, is (1, 2, 2) with sequence number 6. Moved by (2, 0, 1) it must
      // have x = 3 and z = 3, which the checks below write as sums.
      tg_set_poly_3d(i % 2, i / 2, i % 3, i + 1, p);
      ll_add_list_item(points, LL_LAST, p, TG_DT_POLY_3D);
    }
    polyline_ent* pl = tg_create_polyline_ent();
    pl->vertices = ll_create_list();
    // The loop steps the list's own `current` pointer, and each call adds one vertex, so six
    // points give the six vertices checked below.
    for (ll_set_list_currpntr(points, LL_FIRST); points->current; points->current = points->current->next)
      tg_add_pnts_polyline(d.s().AreaHandle, points, pl, c.vertex_flags);
    tg_purge_polygon(points);
    pl->flags = c.flags, pl->m_count = c.m, pl->n_count = c.n;
    entity* chain = AddTo(d.controller, MakeEntity(TG_POLYLINE, pl, 0, TG_BYLAYER, "DRAWAREA"));
    entity* out = TranslateEntity(d.controller, 2, 0, 1, true, chain);
    ASSERT_NE(out, nullptr) << c.flags;
    const polyline_ent& got = PolylineOf(out);
    // The 3-D bit is masked out on both sides, so a transform may change it. The closed and mesh
    // bits have to survive.
    EXPECT_EQ(got.flags & ~TG_PLINE_3D, c.flags & ~TG_PLINE_3D) << c.flags;
    EXPECT_EQ(got.m_count, c.m);
    EXPECT_EQ(got.n_count, c.n);
    const std::vector<pnt_3d> v = VertexPoints(out);
    ASSERT_EQ(v.size(), 6u) << c.flags;
    EXPECT_EQ(v[5].x, 1 + 2.0);
    if (c.flags & TG_PLINE_3D) {
      EXPECT_EQ(v[5].z, 2 + 1.0);
    }
    tg_purge_entity(out);
  }
}

TEST(Transforms, TurnedCopiesOfAGroupEachGetABlockOfTheirOwn) {
  Drawing d;
  entity* group = AddGroup(d, {MakeLine(6, 4.5, 0, 8, 4.5, 0, 0, TG_BYLAYER, "0")});
  // The mode stays on for the whole loop. The original then remains in the store, and each angle
  // is applied to it and not to the copy before.
  d.s().CopyRotateMode = true;
  std::vector<entity*> copies;
  for (double angle : {90.0, 180.0}) {
    entity* copy = TransformEntity(d.controller, Rotation(angle, 6, 4.5), group, true, true);
    ASSERT_NE(copy, nullptr);
    d.controller.AddToStore(copy);
    copies.push_back(copy);
  }
  d.s().CopyRotateMode = false;
  EXPECT_TRUE(d.controller.InStore(group));
  // Reads the first member of the block that the INSERT names. The line comes back by value,
  // because a lambda's deduced return type drops the reference.
  auto member = [&](const entity* insert) {
    const char* name = static_cast<const insert_ent*>(insert->geometry)->block;
    const block_ent* b = tg_find_block(d.s().AreaHandle, name);
    return LineOf(static_cast<const entity*>(b->entities->first->data));
  };
  EXPECT_NEAR(member(group).x2, 8, 1e-9) << "the original as it was";
  EXPECT_NEAR(member(copies[0]).y2, 6.5, 1e-9);
  EXPECT_NEAR(member(copies[1]).x2, 4, 1e-9);
  // With a shared block the second turn would also have changed the first copy.
  EXPECT_NE(std::string(static_cast<const insert_ent*>(copies[0]->geometry)->block),
            std::string(static_cast<const insert_ent*>(copies[1]->geometry)->block));
  // After the half turn the member runs from (6, 4.5) to (4, 4.5). The centre is the middle of
  // that line, not the point where the INSERT is placed.
  const pnt_3d c = EntityCentre(d.controller, copies[1]);
  EXPECT_NEAR(c.x, 5, 1e-9);
  EXPECT_NEAR(c.y, 4.5, 1e-9);
}

TEST(Centres, EveryKindHasARealCentre) {
  Drawing d;
  struct Case {
    entity* ent;
    pnt_3d want;
  };
  pnt_3d centre{2, 3, 1};
  solid* body = tg_block_pnts(&centre, 2, 2, 4);
  entity* block = MakeEntity(TG_POLYLINE, tg_convert_solid_to_polyline(d.s().AreaHandle, body), 0, TG_BYLAYER, "DRAWAREA");
  tg_purge_solid(body);
  // The line's centre is its midpoint: (0 + 2) / 2, (0 + 4) / 2 and (0 + 6) / 2. None of these
  // entities enters the store, so the loop purges each one.
  for (const Case& c : {Case{MakeLine(0, 0, 0, 2, 4, 6, 0, TG_BYLAYER, "DRAWAREA"), {1, 2, 3}},
                        Case{MakeCircle(5, 5, 1, 6, 5, 1, 0, TG_BYLAYER, "DRAWAREA"), {5, 5, 1}},
                        Case{MakeArc(7, 1, 0, 2, 10, 20, 0, TG_BYLAYER, "DRAWAREA"), {7, 1, 0}}, Case{block, centre}}) {
    const pnt_3d got = ObjectCentre(d.controller, c.ent);
    EXPECT_NEAR(got.x, c.want.x, 1e-12);
    EXPECT_NEAR(got.y, c.want.y, 1e-12);
    EXPECT_NEAR(got.z, c.want.z, 1e-12);
    tg_purge_entity(c.ent);
  }
}

// ---- Control-point editing ----------------------------------------------------------

entity* Bezier(Drawing& d) {
  // The fourth click completes the curve. A Bezier curve starts at its first control point, so the
  // tests can pick it by clicking (1, 1).
  d.controller.CurveButton(0);
  for (auto [x, y] : {std::pair{1.0, 1.0}, {3.0, 4.0}, {6.0, 4.0}, {8.0, 1.0}}) d.click(x, y);
  // The drawing may already hold other polylines, so the last one in store order is taken.
  return d.drawn(TG_POLYLINE).back();
}

TEST(PointEdit, ACurveShowsFourMarkersASurfaceSixteen) {
  Drawing d;
  Bezier(d);
  d.controller.EditButton(0);
  d.click(1, 1);
  EXPECT_EQ(d.markers(), 4);
  EXPECT_TRUE(d.s().EditPending);
  for (const entity* m : d.drawn(TG_POINT)) EXPECT_EQ(m->color, 1) << "red";
  // Pressing the same tool again ends the edit and takes the markers out of the store.
  d.controller.EditButton(0);
  EXPECT_EQ(d.markers(), 0);

  Drawing s;
  s.ui.surfaceInput = false;
  s.controller.SurfaceButton(2);
  std::array<std::string, kInputBoxes> texts;
  for (int i = 0; i < kInputBoxes; ++i) texts[static_cast<std::size_t>(i)] = InitialInputText(i);
  // The default texts go straight into the state, and InputDialogOk then builds the surface from
  // them.
  ReadInputBoxes(s.s(), texts);
  ASSERT_TRUE(InputDialogOk(s.controller));
  s.controller.EditButton(0);
  s.click(1, 1);
  EXPECT_EQ(s.markers(), 16);
  s.key(27);
  EXPECT_EQ(s.markers(), 0) << "Esc takes the markers away";
  EXPECT_EQ(s.drawn(TG_POLYLINE).size(), 1u);
}

TEST(PointEdit, ADraggedPointTakesStartZAndTheOthersStay) {
  Drawing d;
  // Box 4 sets StartZ. The curve is drawn at height 2 and the value is put back to 0 before the
  // drag, so the heights show afterwards which point was dragged.
  d.box(4, "2");
  Bezier(d);
  d.box(4, "0");
  d.controller.EditButton(0);
  d.click(1, 1);
  ASSERT_EQ(d.markers(), 4);
  d.click(3, 4);  // grab the second marker
  EXPECT_EQ(d.s().ClickState, 3);
  // The index counts from 1 like the sequence numbers, so 2 means p[1] below.
  EXPECT_EQ(d.s().GrabbedIndex, 2);
  // Two moves are made because the point is under the cursor from the second one on. Moving also
  // takes ClickState from 3, grabbed, to 4, dragging.
  d.move(3.5, 5);
  d.move(4, 6);
  EXPECT_EQ(d.s().ClickState, 4);
  d.click(4, 6);
  EXPECT_EQ(d.markers(), 0);
  EXPECT_FALSE(d.s().EditPending);
  const std::vector<entity*> curves = d.drawn(TG_POLYLINE);
  // One curve and not two: the edited copy takes the original's place.
  ASSERT_EQ(curves.size(), 1u);
  const std::vector<ExtPoint> p = ExtPoints(curves[0]);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1].type, TG_DT_BEZIER_CURVE) << "still editable";
  EXPECT_NEAR(p[1].x, 4, 1e-9);
  EXPECT_NEAR(p[1].y, 6, 1e-9) << "from the second step the point sits under the cursor";
  EXPECT_EQ(p[1].z, 0);
  EXPECT_EQ(p[1].seq, 2);
  for (int i : {0, 2, 3}) EXPECT_EQ(p[i].z, 2) << i;
}

TEST(PointEdit, AToolChangeMidDragKeepsTheEditedCopy) {
  Drawing d;
  Bezier(d);
  d.controller.EditButton(0);
  d.click(1, 1);
  d.click(6, 4);
  d.move(6, 6);
  ASSERT_EQ(d.s().ClickState, 4);
  // During the drag the edited copy is held by EditedEntity and is not in the store. The tool
  // change has to store it, or the curve would be lost.
  ASSERT_FALSE(d.controller.InStore(d.s().EditedEntity));
  d.controller.VolumeButton(0);
  EXPECT_EQ(d.markers(), 0);
  const std::vector<entity*> curves = d.drawn(TG_POLYLINE);
  ASSERT_EQ(curves.size(), 1u) << "the copy of that moment stays";
  EXPECT_NEAR(ExtPoints(curves[0])[2].y, 6, 1e-9);
  EXPECT_EQ(d.s().EditedEntity, nullptr);
}

TEST(PointEdit, LinesVolumesAndMovedCurvesCannotBeTaken) {
  Drawing d;
  AddLine(d.controller, 1, 8, 5, 8, "DRAWAREA");
  // The block spans x and y from 6 to 8, so the click at (6, 7) below lands on its edge.
  d.controller.AddToStore(MakeBlockVolume(d.controller, 6, 6, 0, 8, 8, 2, TG_BYLAYER, "DRAWAREA"));
  // A move by zero leaves the shape as drawn but still turns its control points into plain points,
  // which is enough to rule out editing.
  entity* moved = TranslateEntity(d.controller, 0, 0, 0, true, Bezier(d));
  d.controller.AddToStore(moved);
  d.controller.EditButton(0);
  for (auto [x, y] : {std::pair{3.0, 8.0}, {6.0, 7.0}, {1.0, 1.0}}) {
    d.click(x, y);
    EXPECT_EQ(d.markers(), 0) << x << "," << y;
    // Step 1 means that the tool still waits for its first click, so the next target can be tried
    // without pressing the button again.
    EXPECT_EQ(d.s().ClickState, 1);
  }
}

}  // namespace
}  // namespace quillan::wireframe::testing

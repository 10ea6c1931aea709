// The editor controller's window: start, mapping, dispatch, crosshair, cancel, clear, controls and statistics.
#include "wireframe_testing.h"

namespace quillan::wireframe::testing {
namespace {

// The raw pointer is taken before the move, because the controller owns the command afterwards. It
// can be used as long as the editor keeps the command.
RubberCircle* Circles(Editor& e) {
  auto command = std::make_unique<RubberCircle>();
  RubberCircle* raw = command.get();
  // The second argument is the kind within the group, as kGrouping is for the edit group further
  // down. Circles have no kinds, hence -1.
  e.controller.RegisterCommand(kCircles, -1, std::move(command));
  return raw;
}

TEST(Start, TheTopViewWithoutGridAndTheCubeFromAbove) {
  Editor e;
  EXPECT_EQ(e.s().CurrentViewName, "TOPVIEWONLY");
  for (const char* grid : {"GRID_LINE", "GRID_POINT", "GRID_CROSS", "VIEWSWITCH"})
    EXPECT_FALSE(e.controller.IsLayerOn(grid)) << grid;
  EXPECT_TRUE(e.controller.IsLayerOn("DRAWAREA"));
  // The editing buffer starts blank; the cube checked below is in the picture.
  EXPECT_EQ(Inked(e.buffer()), 0);
  // The picture holds the cube's points in red (the column at x = 12 lands
  // just beyond its right edge) and the cube's outline.
  const QImage picture = e.picture();
  int red = 0, other = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // The mask drops the alpha byte, so pixels are compared by colour alone.
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      red += p == 0xFF0000;
      other += p != 0xFF0000 && p != 0xFFFFFF;
    }
  // Each point covers one pixel: 11 visible columns times 9 rows make 99.
  EXPECT_EQ(red, 11 * 9);
  EXPECT_GT(other, 0);
}

TEST(Mapping, PixelsToWorldThroughTwelveByNineAtAnySize) {
  // 480 / 12 and 360 / 9 both give 40 pixels per unit, so the results come out exact. World y
  // grows upwards, which puts pixel row 0 at y = 9.
  Editor e(480, 360);
  EXPECT_EQ(e.controller.PixelToWorldX(0), 0);
  EXPECT_EQ(e.controller.PixelToWorldY(360), 0) << "the bottom edge is y 0";
  EXPECT_DOUBLE_EQ(e.controller.PixelToWorldX(480), 12);
  EXPECT_DOUBLE_EQ(e.controller.PixelToWorldY(0), 9);
  EXPECT_DOUBLE_EQ(e.controller.PixelToWorldX(240), 6);
  e.controller.Resize(1000, 700, false);
  // 1000 / 12 and 700 / 9 pixels per unit have no exact binary form, hence the tolerance from here
  // on.
  EXPECT_NEAR(e.controller.PixelToWorldX(500), 6, 1e-6);
  EXPECT_NEAR(e.controller.PixelToWorldY(350), 4.5, 1e-6);
  // A click maps through 12 x 9 whatever the view shows.
  e.controller.ViewButton("SIDEXVIEWONLY");
  // 250 * 12 / 1000 = 3, just as in the top view.
  EXPECT_NEAR(e.controller.PixelToWorldX(250), 3, 1e-6);
}

TEST(Mapping, AResizeWhileMinimisedChangesNothing) {
  Editor e(480, 360);
  // The repaint count is read first, so that the check below can show that the ignored resize did
  // not repaint either.
  const int shown = e.ui.shown;
  e.controller.Resize(200, 100, true);
  EXPECT_EQ(e.controller.ClientWidth(), 480);
  EXPECT_EQ(e.s().PixelsPerUnitX, 40.0f);
  EXPECT_EQ(e.buffer().width(), 480);
  EXPECT_EQ(e.ui.shown, shown);
  // The same call without the minimised flag takes effect: 240 / 12 = 20 pixels per unit, and a
  // buffer of the new size.
  e.controller.Resize(240, 180, false);
  EXPECT_EQ(e.s().PixelsPerUnitX, 20.0f);
  EXPECT_EQ(e.buffer().size(), QSize(240, 180));
}

TEST(Dispatch, ClicksGoToTheActiveCommandAndNotAfterABarOnlyButton) {
  Editor e;
  RubberCircle* circles = Circles(e);
  e.controller.MainToolButton(12);  // Circles
  EXPECT_EQ(e.s().CommandGroup, kCircles);
  e.controller.EditorMouseDown(1, 100, 100);
  EXPECT_EQ(circles->downs.size(), 1u);
  // The button replaces the active group with kBarOnly. The circle command stays registered, but
  // later clicks no longer reach it, so its count remains at one.
  e.controller.MainToolButton(5);  // only opens the grid bar
  EXPECT_EQ(e.s().CommandGroup, kBarOnly);
  EXPECT_EQ(e.ui.subToolbar, 9);
  e.controller.EditorMouseDown(1, 120, 100);
  e.controller.EditorMouseMove(0, 130, 100);
  EXPECT_EQ(circles->downs.size(), 1u);
  EXPECT_EQ(e.s().TempEntity, nullptr) << "the tool button put the rubber circle away";
  e.controller.EditorMouseDown(3, 120, 100);  // a button the editor does not use
  EXPECT_EQ(circles->downs.size(), 1u);
}

TEST(Keys, OnlyLowerCaseCReachesTheCommandAndEveryKeyRepaints) {
  Editor e;
  RubberCircle* circles = Circles(e);
  e.controller.MainToolButton(12);
  for (int key : {'C', 'c', 'x'}) {
    // The count is read afresh for each key, so one key's repaint cannot hide that another key
    // caused none.
    const int shown = e.ui.shown;
    e.controller.EditorKeyPress(key);
    EXPECT_GT(e.ui.shown, shown) << static_cast<char>(key);
  }
  EXPECT_EQ(circles->keys, (std::vector<int>{'C', 'c', 'x'})) << "the command sees each key and acts on 'c' alone";
}

TEST(Cancel, EscWithARubberCircleLeavesTheStoreAndTheBufferAsTheyWere) {
  Editor e;
  RubberCircle* circles = Circles(e);
  e.controller.MainToolButton(12);
  const int before = e.entities();
  // Taken before the mouse first moves, so it holds no crosshair. That is why CROSS is switched
  // off before the comparison at the end.
  const QImage clean = e.buffer();
  // Pressing at (6, 4.5) and moving to (8, 4.5) leaves a circle of radius 2 in TempEntity, not yet
  // in the store.
  e.controller.EditorMouseDown(1, e.px(6), e.py(4.5));
  e.controller.EditorMouseMove(0, e.px(8), e.py(4.5));
  ASSERT_NE(e.s().TempEntity, nullptr);
  EXPECT_NE(Inked(e.buffer()), 0);
  e.controller.EditorKeyPress(27);
  EXPECT_EQ(circles->cancels, 1);
  EXPECT_EQ(e.s().TempEntity, nullptr);
  // Esc does more than drop the circle: it leaves no command active and puts the click step back
  // to 1.
  EXPECT_EQ(e.s().CommandGroup, kNoCommand);
  EXPECT_EQ(e.s().ClickState, 1);
  // The crosshair lines are the only new entities.
  EXPECT_EQ(e.entities(), before + 2);
  e.controller.SetLayerOn("CROSS", false);
  e.controller.Refresh();
  EXPECT_EQ(e.buffer(), clean);
}

TEST(Cancel, ARefreshDuringARubberBandLeavesNoTraceOfIt) {
  Editor e;
  Circles(e);
  e.controller.MainToolButton(12);
  // The tool button has switched the crosshair on. With it off, the two pictures compared below
  // can differ by the circle alone.
  e.controller.SetLayerOn("CROSS", false);
  e.controller.EditorMouseDown(1, e.px(6), e.py(4.5));
  e.controller.EditorMouseMove(0, e.px(8), e.py(4.5));
  // This repaint falls between two positions of the circle, radius 2 before it and radius 1 after.
  // The next move must clear the old circle from what the repaint left, or a ghost remains.
  e.controller.EditorKeyPress('x');  // repaints with the circle still held
  e.controller.EditorMouseMove(0, e.px(7), e.py(4.5));
  const QImage dragged = e.buffer();
  // The same circle drawn on a clean repaint: no ghost of the radius-2 one.
  e.controller.EditorMouseDown(1, e.px(7), e.py(4.5));
  e.controller.Refresh();
  EXPECT_EQ(e.buffer(), dragged);
}

TEST(Cancel, AnEntityOnItsWayGoesBackAndRubberLinesGo) {
  struct Case {
    const char* what;
    std::function<void(Editor&)> cancel;
  };
  const Case cases[] = {
      {"Esc", [](Editor& e) { e.controller.EditorKeyPress(27); }},
      {"a tool button", [](Editor& e) { e.controller.EditButton(1); }},
      {"the popup", [](Editor& e) { e.controller.EditorMouseDown(2, 10, 10); }},
      {"a view button", [](Editor& e) { e.controller.ViewButton("ALLVIEW"); }},
      {"clear", [](Editor& e) { e.controller.ClearEditor(); }},
  };
  for (const Case& c : cases) {
    // A new editor for each way of cancelling, so that no case can pass on what an earlier one
    // cleaned up.
    Editor e;
    e.controller.EditButton(3);  // move
    entity* moving = MakeLine(1, 1, 0, 2, 2, 0, 0, TG_BYLAYER, "DRAWAREA");
    // The three fields are filled by hand to stand for a move that is half done. `moving` is in no
    // store, so PickedEntity is the editor's one hold on it, and a cancel that just set the field
    // to null would lose it.
    e.s().PickedEntity = moving;  // translated out of the store
    e.s().RubberLine = MakeLine(1, 1, 0, 3, 3, 0, 0, TG_BYLAYER, "DRAWAREA");
    e.s().TempEntity = MakeLine(0, 0, 0, 1, 0, 0, 0, TG_BYLAYER, "DRAWAREA");
    // ClearEditor starts a fresh store, so the moved entity is not looked for in it afterwards.
    const bool cleared = std::string(c.what) == "clear";
    c.cancel(e);
    EXPECT_EQ(e.s().PickedEntity, nullptr) << c.what;
    EXPECT_EQ(e.s().RubberLine, nullptr) << c.what;
    EXPECT_EQ(e.s().TempEntity, nullptr) << c.what;
    if (!cleared) {
      EXPECT_TRUE(e.controller.InStore(moving)) << c.what << ": the moved entity was lost";
    }
  }
}

TEST(Cancel, MarkersLeaveTheStoreAndTheEditedCopyStays) {
  Editor e;
  e.controller.EditButton(0);  // control points
  // Builds the state of a control-point edit by hand. MakeMarkerPoint also puts each marker into
  // the store, so the list and the store name the same four entities.
  e.s().MarkerList = ll_create_list();
  for (double x : {1.0, 2.0, 3.0, 4.0})
    ll_add_list_item(e.s().MarkerList, LL_LAST, MakeMarkerPoint(e.controller, x, 1, 0, 1, "DRAWAREA"), TG_POINT);
  entity* edited = MakeLine(1, 1, 0, 4, 1, 0, 0, TG_BYLAYER, "DRAWAREA");
  e.s().EditedEntity = edited;
  e.s().EditPending = true;
  // Counted with the four markers stored and the edited line still outside the store.
  const int with_markers = e.entities();
  e.controller.MainToolButton(3);
  EXPECT_FALSE(e.s().EditPending);
  EXPECT_EQ(e.s().MarkerList, nullptr);
  // Four markers leave and the edited copy comes in. A count without the + 1 would mean that the
  // edit was lost.
  EXPECT_EQ(e.entities(), with_markers - 4 + 1);
  EXPECT_TRUE(e.controller.InStore(edited));
}

TEST(Clear, KeepsTheFileNameAndOneListItemAndStartsAFreshStore) {
  Editor e;
  // The number of entities in an editor with nothing drawn. Clearing has to lead back to exactly
  // this number after the line and the grid below.
  const int furniture = e.entities();
  e.s().WireframeFileName = "/home/me/house.dxf";
  e.controller.layersDialog().nameBox = "WALLS";
  e.controller.LayersNew();
  ASSERT_EQ(e.controller.layersDialog().items.size(), 2u);
  AddLine(e.controller, 1, 1, 2, 2, "DRAWAREA");
  e.controller.GridButton(0);
  e.controller.ClearEditor();
  EXPECT_EQ(e.s().WireframeFileName, "/home/me/house.dxf");
  EXPECT_EQ(e.controller.layersDialog().items, std::vector<std::string>{"DRAWAREA"});
  EXPECT_EQ(e.ui.groupMenuClears, 1);
  EXPECT_EQ(e.entities(), furniture);
  // AreaHandle is read again after the clear because the store behind it is a new one; a handle
  // kept from before would name the old drawing.
  EXPECT_EQ(tg_find_table_entry(e.s().AreaHandle, TG_LAYER, "WALLS"), nullptr);
  EXPECT_FALSE(e.controller.IsLayerOn("GRID_LINE"));
  EXPECT_EQ(e.s().CurrentViewName, "TOPVIEWONLY");
}

TEST(Crosshair, FollowsTheMouseWhileCrossIsOn) {
  Editor e;
  e.controller.MainToolButton(11);  // lines: the crosshair shows
  // The crosshair meets at (3, 2). The points (3, 7) and (10, 2) lie on its vertical and its
  // horizontal line, away from the crossing, so each line is checked by itself.
  e.controller.EditorMouseMove(0, e.px(3), e.py(2));
  EXPECT_NE(e.at_world(3, 7) & kWhite, kWhite);
  EXPECT_NE(e.at_world(10, 2) & kWhite, kWhite);
  e.controller.EditorMouseMove(0, e.px(5), e.py(6));
  EXPECT_EQ(e.at_world(3, 7) & kWhite, kWhite) << "the old crosshair was erased";
  EXPECT_NE(e.at_world(5, 1) & kWhite, kWhite);
  // Counted while the two crosshair lines are in the store. With the layer off a mouse move still
  // replaces them, though nothing shows, and the count must not grow.
  const int lines = e.entities();
  e.controller.EditButton(1);  // an edit tool: the crosshair goes
  EXPECT_EQ(Inked(e.buffer()), 0);
  e.controller.EditorMouseMove(0, e.px(7), e.py(7));
  EXPECT_EQ(Inked(e.buffer()), 0);
  EXPECT_EQ(e.entities(), lines) << "two lines replaced by two";
}

TEST(Statistics, FollowTheMouse) {
  Editor e(480, 360);
  e.controller.EditorMouseMove(0, 100, 60);
  // 100 / 40 = 2.5 across, and (360 - 60) / 40 = 7.5 counted from the bottom edge.
  EXPECT_EQ(e.ui.statistics.tgx, "TG_X =2.5");
  EXPECT_EQ(e.ui.statistics.tgy, "TG_Y =7.5");
  EXPECT_EQ(e.ui.statistics.pixelx, "PIXEL_X =100");
  EXPECT_EQ(e.ui.statistics.pixely, "PIXEL_Y =60");
  EXPECT_EQ(e.ui.statistics.layers, "LAYER =DRAWAREA");
  EXPECT_EQ(e.ui.statistics.ang, "Ang=0");
  e.controller.EditorMouseMove(0, 13, 7);
  // 13 / 40 = 0.325, shown without rounding or trailing zeros.
  EXPECT_EQ(e.ui.statistics.tgx, "TG_X =0.325");
}

TEST(Statistics, BoxesTakeTheirNumbers) {
  Editor e;
  struct Case {
    int box;
    const char* text;
    double want;
  };
  // The whole text must be a number, apart from blanks around it, so "3x" gives 0 and not 3. Bad
  // text overwrites the old value, as "abc" does after 1.5. The face counts round halves to the
  // even neighbour, 2.5 to 2 but 3.5 to 4, and stop at -32768 and 32767.
  for (const Case c : {Case{4, "1.5", 1.5}, Case{4, "abc", 0}, Case{5, " -2 ", -2}, Case{6, "3x", 0},
                       Case{7, "", 0}, Case{8, "2.5", 2}, Case{8, "3.5", 4}, Case{9, "7", 7}, Case{9, "99999", 32767},
                       Case{8, "-99999", -32768}}) {
    e.controller.StatisticsBoxChanged(c.box, c.text);
    const EditorState& s = e.s();
    // Each box writes a field of its own; box 9 falls through to the last branch.
    const double got = c.box == 4 ? s.StartZ : c.box == 5 ? s.FinishZ : c.box == 6 ? s.ChangeZ
                     : c.box == 7 ? s.Thickness : c.box == 8 ? s.HorizFaces : s.VertFaces;
    EXPECT_EQ(got, c.want) << "Text" << c.box << " \"" << c.text << "\"";
  }
}

TEST(Controls, ToolButtonsSetTheirCodesAndSteps) {
  struct Case {
    const char* what;
    std::function<void(EditorController&)> press;
    // `kind` is -1 for groups that keep no kind of their own, here arcs and lines.
    int group, kind;
    bool cross;
    EditorCursor cursor;
  };
  // A revolution is chosen with a surface button but runs as a kind of the volume group, and
  // unlike cones and cylinders it works without the crosshair.
  const Case cases[] = {
      {"arcs", [](EditorController& c) { c.MainToolButton(10); }, kArcs, -1, true, EditorCursor::Custom},
      {"lines", [](EditorController& c) { c.MainToolButton(11); }, kLines, -1, true, EditorCursor::Custom},
      {"cones", [](EditorController& c) { c.VolumeButton(2); }, kVolumes, kCone, true, EditorCursor::Custom},
      {"cylinders", [](EditorController& c) { c.VolumeButton(5); }, kVolumes, kCylinder, true, EditorCursor::Custom},
      {"b-spline curve", [](EditorController& c) { c.CurveButton(1); }, kCurves, kBsplineCurve, true, EditorCursor::Custom},
      {"erase", [](EditorController& c) { c.EditButton(1); }, kEditGroup, kErase, false, EditorCursor::Arrow},
      {"rotate xy", [](EditorController& c) { c.EditButton(5); }, kEditGroup, kRotateXY, false, EditorCursor::Arrow},
      {"revolution", [](EditorController& c) { c.SurfaceButton(3); }, kVolumes, kRevolution, false, EditorCursor::Arrow},
  };
  for (const Case& c : cases) {
    // A new editor for each button, so that a crosshair or cursor set by an earlier press cannot
    // make a later case pass.
    Editor e;
    e.controller.EditorMouseMove(0, 50, 50);
    c.press(e.controller);
    const EditorState& s = e.s();
    // Reads the kind from the field that belongs to the active group, because each of the three
    // groups has its own.
    const int kind = s.CommandGroup == kVolumes ? s.VolumeKind : s.CommandGroup == kCurves ? s.CurveKind
                   : s.CommandGroup == kEditGroup ? s.EditKind : -1;
    EXPECT_EQ(s.CommandGroup, c.group) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(s.ClickState, 1) << c.what;
    EXPECT_EQ(e.controller.IsLayerOn("CROSS"), c.cross) << c.what;
    EXPECT_EQ(e.ui.cursor, c.cursor) << c.what;
  }
}

TEST(Controls, SurfaceButtonsFollowTheCreateSurfaceChoice) {
  Editor e;
  // The answer has three states. An empty optional is a cancelled dialog and leaves no command and
  // no sub-toolbar; true and false are both real answers, after which the button's command is
  // active.
  e.ui.surfaceInput = std::nullopt;
  e.controller.SurfaceButton(0);
  EXPECT_EQ(e.s().CommandGroup, kBarOnly) << "cancelled: no command is half chosen";
  EXPECT_EQ(e.ui.subToolbar, -1);
  e.ui.surfaceInput = true;
  e.controller.SurfaceButton(1);
  EXPECT_EQ(e.s().CommandGroup, kBsplinePatch);
  EXPECT_FALSE(e.controller.IsLayerOn("CROSS"));
  e.ui.surfaceInput = false;
  e.controller.SurfaceButton(2);
  EXPECT_EQ(e.s().CommandGroup, kCatromPatch);
}

TEST(Controls, FileCommandsSayTheyAreMissingUntilLoadAndSaveExist) {
  Editor e;
  // No WireframeFiles object has been set yet, so both commands end in a message.
  e.controller.MainToolButton(0);
  e.controller.FileMenuSaveAs();
  EXPECT_EQ(e.ui.messages, (std::vector<std::string>{"Loading a wireframe is not available yet",
                                                     "Saving a wireframe is not available yet"}));
  struct Files : WireframeFiles {
    std::vector<std::string> calls;
    void LoadWireframeCommand(EditorController&) override { calls.push_back("load"); }
    void SaveWireframe(EditorController&, const std::string& path) override { calls.push_back("save " + path); }
    void SaveWireframeAs(EditorController&) override { calls.push_back("save as"); }
  };
  auto files = std::make_unique<Files>();
  // Kept for reading the recorded calls, as the controller owns the object after the next line.
  Files* f = files.get();
  e.controller.SetWireframeFiles(std::move(files));
  // Pressed before a file name is set, this button leads to SaveWireframeAs. With the name set,
  // FileMenuSave passes the path on directly.
  e.controller.MainToolButton(1);
  e.s().WireframeFileName = "/w/a.dxf";
  e.controller.FileMenuSave();
  e.controller.FileMenuLoad();
  EXPECT_EQ(f->calls, (std::vector<std::string>{"save as", "save /w/a.dxf", "load"}));
}

TEST(Popup, OnlyAChoiceMadeInThisPopupRuns) {
  Editor e;
  struct Grouping : EditorCommand {
    std::vector<int> chosen;
    void GroupingChosen(EditorController&, int choice, double, double) override { chosen.push_back(choice); }
  };
  auto grouping = std::make_unique<Grouping>();
  Grouping* g = grouping.get();
  e.controller.RegisterCommand(kEditGroup, kGrouping, std::move(grouping));
  e.controller.MainToolButton(11);
  // The hook runs while the popup is open and stands for the user's choice. The command must then
  // receive that choice exactly once.
  e.ui.during_popup = [&] { e.controller.GroupingMenu(kAddToGroup); };
  e.controller.EditorMouseDown(2, 40, 40);
  EXPECT_EQ(g->chosen, std::vector<int>{kAddToGroup});
  // A choice from the popup brings the edit look with it: the lines tool had switched the
  // crosshair on, and now it is off and the cursor is an arrow.
  EXPECT_FALSE(e.controller.IsLayerOn("CROSS"));
  EXPECT_EQ(e.ui.cursor, EditorCursor::Arrow);
  e.ui.during_popup = nullptr;  // dismissed
  // This popup closes without a choice. If the earlier choice were still remembered, it would run
  // a second time here.
  e.controller.EditorMouseDown(2, 40, 40);
  EXPECT_EQ(g->chosen, std::vector<int>{kAddToGroup});
  // With no popup open the choice runs at once, and the popup count stays at two.
  e.controller.GroupingMenu(kNewGroup);
  EXPECT_EQ(g->chosen, (std::vector<int>{kAddToGroup, kNewGroup}));
  EXPECT_EQ(e.ui.popups, 2);
}

TEST(EraseEntity, ReleasesWhatItIsGivenWhetherListedOrNot) {
  Editor e;
  const int before = e.entities();
  entity* listed = AddLine(e.controller, 1, 1, 2, 2, "DRAWAREA");
  // Makes a field of the state name the stored line too, so the erase has to clear that field as
  // well as the store.
  e.s().TempEntity = listed;
  e.controller.EraseEntity(listed, true, true);
  EXPECT_EQ(e.entities(), before);
  EXPECT_EQ(e.s().TempEntity, nullptr) << "no field may name a released entity";
  // A detached entity asked to leave the store is released too (the
  // sanitizer run sees a leak otherwise).
  e.controller.EraseEntity(MakeLine(1, 1, 0, 2, 2, 0, 0, TG_BYLAYER, "DRAWAREA"), true, false);
  // The detached line was not in the store, so asking for its removal must not take out another
  // entity.
  EXPECT_EQ(e.entities(), before);
  // Null is accepted: the call has to return without doing harm.
  e.controller.EraseEntity(nullptr, true, true);
}

}  // namespace
}  // namespace quillan::wireframe::testing

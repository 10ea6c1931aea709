// Groups from the popup (new, add, nesting, break, the menu after a load) and the move, copy and rotation tools with frmMCR's rules.
#include <cmath>

#include "drawing_testing.h"

namespace quillan::wireframe::testing {
namespace {

block_ent* Block(Drawing& d, const std::string& name) { return tg_find_block(d.s().AreaHandle, name.c_str()); }
// Gives 0 for a missing block as well as for an empty one, so tests that need to tell them apart
// also ask Block.
int Members(Drawing& d, const std::string& name) {
  block_ent* b = Block(d, name);
  return b && b->entities ? b->entities->count : 0;
}
// The line lies on DRAWAREA, the layer that shows from the start, so that a click on it can pick
// it.
entity* Line(Drawing& d, double x1, double y1, double x2, double y2) { return AddLine(d.controller, x1, y1, x2, y2, "DRAWAREA"); }
// The cast is unchecked: the entity must be a TG_INSERT.
const insert_ent& InsertOf(const entity* e) { return *static_cast<const insert_ent*>(e->geometry); }

// The right button, a choice in the popup, as the user makes it.
void Popup(Drawing& d, double x, double y, int choice) {
  // The hook runs while the right click is still being handled, so the choice acts on the position
  // and pick of that click.
  d.ui.during_popup = [&d, choice] { d.controller.GroupingMenu(choice); };
  d.click(x, y, 2);
  // Without the hook a later right click is a popup dismissed with no choice, which the first test
  // below relies on.
  d.ui.during_popup = nullptr;
}

// An INSERT is placed only when a group gets its first member. The second member joins the block,
// and the one INSERT goes on placing both.
TEST(Groups, NewTwiceMakesTwoEmptyBlocksAndAddingPlacesTheFirstMembersInsert) {
  Drawing d;
  Popup(d, 1, 1, kNewGroup);
  Popup(d, 1, 1, kNewGroup);
  EXPECT_EQ(d.ui.groupItems, (std::map<std::int64_t, std::string>{{1, "GROUP_1"}, {2, "GROUP_2"}}));
  ASSERT_NE(Block(d, "GROUP_1"), nullptr);
  ASSERT_NE(Block(d, "GROUP_2"), nullptr);
  EXPECT_EQ(Members(d, "GROUP_1") + Members(d, "GROUP_2"), 0);
  EXPECT_TRUE(d.drawn(TG_INSERT).empty()) << "no INSERT before the first member";
  // Each new group becomes the current one, so both lines added below go into GROUP_2 and GROUP_1
  // stays empty.
  EXPECT_EQ(d.s().CurrentGroupName, "GROUP_2");

  Line(d, 1, 1, 3, 1);
  Line(d, 1, 2, 3, 2);
  Popup(d, 2, 1, kAddToGroup);
  Popup(d, 2, 2, kAddToGroup);
  EXPECT_TRUE(d.drawn(TG_LINE).empty()) << "the members left the store";
  EXPECT_EQ(Members(d, "GROUP_2"), 2);
  ASSERT_EQ(d.drawn(TG_INSERT).size(), 1u);
  // The INSERT stands at the block's own base point, so the members are drawn with no shift.
  const insert_ent& ins = InsertOf(d.drawn(TG_INSERT)[0]);
  const pnt_3d base = Block(d, "GROUP_2")->base;
  EXPECT_EQ(std::string(ins.block), "GROUP_2");
  EXPECT_EQ(ins.insert.x, base.x);
  EXPECT_EQ(ins.insert.y, base.y);
  // The group is drawn where its members were.
  d.controller.Refresh();
  // The middle of the first line, which by now is drawn only through the INSERT.
  EXPECT_NE(d.at_world(2, 1) & kWhite, kWhite);
  // A dismissed popup repeats nothing.
  Line(d, 5, 5, 7, 5);
  // The click is on the new line with a group current, so if the last choice were still in force
  // the line would leave the store.
  d.click(6, 5, 2);
  EXPECT_EQ(d.drawn(TG_LINE).size(), 1u);
}

TEST(Groups, OwnInsertAndCyclesChangeNothingAnotherGroupNests) {
  Drawing d;
  NewGroup(d.controller);
  Line(d, 1, 1, 3, 1);
  AddToGroup(d.controller, d.px(2), d.py(1));
  // The pointer is kept to show that the refused add leaves the very same INSERT in place and does
  // not erase it and make another.
  const entity* first = d.drawn(TG_INSERT).at(0);
  // The group's own INSERT: nothing.
  AddToGroup(d.controller, d.px(2), d.py(1));
  EXPECT_EQ(Members(d, "GROUP_1"), 1);
  EXPECT_EQ(d.drawn(TG_INSERT).size(), 1u);
  EXPECT_EQ(d.drawn(TG_INSERT)[0], first);

  // Group 1 into group 2: it nests.
  NewGroup(d.controller);
  // The line at (2, 1) is drawn through the INSERT of GROUP_1, so the pick finds that INSERT. It
  // moves into GROUP_2 as its single member, and an INSERT of GROUP_2 takes its place in the
  // store.
  AddToGroup(d.controller, d.px(2), d.py(1));
  EXPECT_EQ(Members(d, "GROUP_2"), 1);
  ASSERT_EQ(d.drawn(TG_INSERT).size(), 1u);
  EXPECT_EQ(std::string(InsertOf(d.drawn(TG_INSERT)[0]).block), "GROUP_2");
  // Group 2 (which holds group 1) into group 1 would make a cycle: nothing.
  d.s().CurrentGroupName = "GROUP_1";
  AddToGroup(d.controller, d.px(2), d.py(1));
  EXPECT_EQ(Members(d, "GROUP_1"), 1);
  EXPECT_EQ(d.drawn(TG_INSERT).size(), 1u);
  // A block that names no group: nothing.
  d.s().CurrentGroupName = "GROUP_9";
  AddToGroup(d.controller, d.px(2), d.py(1));
  EXPECT_EQ(d.drawn(TG_INSERT).size(), 1u);
}

// Breaking a group gives its members back to the store, removes the block and its INSERT, and
// moves the members by as much as the INSERT differs from the block's base: not at all in the
// first half, by (2, 1) in the second.
TEST(Groups, BreakPutsTheMembersBackWhereTheyWereAndHidesTheItem) {
  Drawing d;
  NewGroup(d.controller);
  entity* circle = RubberCircle::Circle(8, 6, 1, "DRAWAREA");
  d.controller.AddToStore(circle);
  Line(d, 1, 1, 3, 1);
  AddToGroup(d.controller, d.px(2), d.py(1));
  // The circle is picked on its outline, at 8 + 1 = 9.
  AddToGroup(d.controller, d.px(9), d.py(6));
  ASSERT_EQ(Members(d, "GROUP_1"), 2);
  Popup(d, 2, 1, kBreakGroup);
  EXPECT_EQ(Block(d, "GROUP_1"), nullptr);
  EXPECT_TRUE(d.drawn(TG_INSERT).empty());
  // The menu item is hidden under the group's number, 1 for GROUP_1.
  EXPECT_EQ(d.ui.hiddenGroupItems, (std::vector<std::int64_t>{1}));
  ASSERT_EQ(d.drawn(TG_LINE).size(), 1u);
  ASSERT_EQ(d.drawn(TG_CIRCLE).size(), 1u);
  const line_ent& l = LineOf(d.drawn(TG_LINE)[0]);
  // Compared exactly, since an INSERT at the base point must not shift the members even by a
  // rounding error.
  EXPECT_EQ(std::vector<double>({l.x1, l.y1, l.x2, l.y2}), std::vector<double>({1, 1, 3, 1}));
  const auto& c = *static_cast<const circle_ent*>(d.drawn(TG_CIRCLE)[0]->geometry);
  EXPECT_EQ(std::vector<double>({c.cx, c.cy, c.radius}), std::vector<double>({8, 6, 1}));

  // An INSERT that places its block elsewhere (as a file may) puts the
  // members there.
  NewGroup(d.controller);
  AddToGroup(d.controller, d.px(2), d.py(1));
  entity* ins = d.drawn(TG_INSERT).at(0);
  // The copy has to be made before the INSERT is erased below, as it is read from that entity's
  // geometry.
  insert_ent* g = tg_copy_insert_ent(&InsertOf(ins));
  g->insert.x += 2;
  g->insert.y += 1;
  d.controller.EraseEntity(ins, true, false);  // the block stays
  d.controller.AddToStore(MakeEntity(TG_INSERT, g, 0, TG_BYLAYER, "DRAWAREA"));
  // The INSERT moved by (2, 1) draws the line (1, 1) to (3, 1) from (3, 2) to (5, 2), so (4, 2) is
  // its middle.
  BreakGroup(d.controller, d.px(4), d.py(2));
  EXPECT_EQ(Block(d, "GROUP_2"), nullptr);
  ASSERT_EQ(d.drawn(TG_LINE).size(), 1u);
  const line_ent& moved = LineOf(d.drawn(TG_LINE)[0]);
  EXPECT_NEAR(moved.x1, 3, 1e-12);
  EXPECT_NEAR(moved.y1, 2, 1e-12);
  EXPECT_NEAR(moved.x2, 5, 1e-12);
}

// After a load the menu, the counter and the current group are rebuilt from the blocks alone. An
// item's key is the number in the group's name, so gaps stay: GROUP_1 and GROUP_3 give the keys 1
// and 3, and the next group is GROUP_4.
TEST(Groups, TheMenuAfterALoadHasOneItemAGroupAndTheNextNumberFollowsTheHighest) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> blocks;  // name, layer
    std::map<std::int64_t, std::string> items;
    // One more than the highest group number, not the count of groups, so that a new name cannot
    // meet one from the file.
    std::int64_t next;
    std::string current;
  };
  const Case cases[] = {
      {{{"GROUP_1", "DRAWAREA"}, {"GROUP_3", "DRAWAREA"}}, {{1, "GROUP_1"}, {3, "GROUP_3"}}, 4, "GROUP_3"},
      {{{"GROUP_1000000000", "DRAWAREA"}}, {{1000000000, "GROUP_1000000000"}}, 1000000001, "GROUP_1000000000"},
      // Other names are blocks, not groups; system layers are passed over.
      {{{"GROUP_2", "DRAWAREA"}, {"GROUP_007", "DRAWAREA"}, {"DOOR", "WALLS"}, {"GROUP_8", "GRID_LINE"}},
       {{2, "GROUP_2"}},
       3,
       "DOOR"},
  };
  // In the last case GROUP_007 has leading zeros and is no group, and GROUP_8 is on a system
  // layer, so only GROUP_2 counts and the next number is 3. DOOR gets no item but is the last
  // block off the system layers, and so becomes current.
  for (const Case& c : cases) {
    Drawing d;
    for (const auto& [name, layer] : c.blocks) {
      block_ent* b = tg_create_block_ent();
      const pnt_3d base{0, 0, 0};
      tg_set_block_ent(nullptr, name.c_str(), nullptr, layer.c_str(), 0, &base, 0, nullptr, b);
      ASSERT_GT(tg_update_block_list(d.s().AreaHandle, TG_ADD, b), 0);
    }
    RestoreGroupMenu(d.controller);
    EXPECT_EQ(d.ui.groupItems, c.items);
    EXPECT_EQ(d.s().GroupCounter, c.next);
    EXPECT_EQ(d.s().CurrentGroupName, c.current);
    // Making a group for real shows that the restored counter is the one NewGroup takes its number
    // from.
    EXPECT_EQ(NewGroup(d.controller), "GROUP_" + std::to_string(c.next));
  }
}

// ---- Move, copy and rotation ------------------------------------------------

TEST(Move, ChangeZLiftsOnceCopyKeepsTheOriginalAndEscKeepsTheEntity) {
  Drawing d;
  Line(d, 1, 1, 3, 1);
  // Box 6 is Change Z. It keeps its 2 through the whole test, so the copy made later could be
  // lifted by it too.
  d.box(6, "2");
  d.controller.EditButton(3);  // move
  d.click(2, 1);
  // Two moves come before the drop; a lift made at every move would leave the line at z 4 or more.
  d.move(2.5, 2);
  d.move(3, 3);
  d.click(3, 3);
  ASSERT_EQ(d.drawn(TG_LINE).size(), 1u);
  const line_ent& l = LineOf(d.drawn(TG_LINE)[0]);
  // Picked at (2, 1) and dropped at (3, 3), the line moves by (1, 2), so its start goes from (1,
  // 1) to (2, 3).
  EXPECT_NEAR(l.x1, 2, 1e-12);
  EXPECT_NEAR(l.y1, 3, 1e-12);
  EXPECT_NEAR(l.z1, 2, 1e-12) << "lifted by Change Z once";
  EXPECT_EQ(d.s().RubberLine, nullptr);

  d.controller.EditButton(2);  // copy
  d.click(3, 3);
  d.move(4, 4);
  d.click(4, 4);
  ASSERT_EQ(d.drawn(TG_LINE).size(), 2u);
  EXPECT_NEAR(LineOf(d.drawn(TG_LINE)[0]).x1, 2, 1e-12) << "the original stays";
  // The copy comes after the original in the store. It was dragged from (3, 3) to (4, 4), so its
  // x1 is 2 + 1 = 3.
  EXPECT_NEAR(LineOf(d.drawn(TG_LINE)[1]).x1, 3, 1e-12);
  EXPECT_NEAR(LineOf(d.drawn(TG_LINE)[1]).z1, 2, 1e-12) << "a copy is not lifted";

  // Esc mid-drag: the moving line goes back into the store.
  d.controller.EditButton(3);
  // The copy runs from (3, 4) to (5, 4) and is picked by its start, clear of the original at y 3.
  d.click(3, 4);
  d.move(5, 6);
  d.key(27);
  // While it is dragged the line is held as PickedEntity. Esc has to return it to the store and
  // clear the pointer, or the line would be lost.
  EXPECT_EQ(d.drawn(TG_LINE).size(), 2u);
  EXPECT_EQ(d.s().PickedEntity, nullptr);
}

// The arguments are the centre, the cursor's last position and its present one. The function
// returns the matrix of that one step and adds the signed angle, counterclockwise positive, to
// AccumulatedAngle.
TEST(Rotation, AboutZFollowsTheCursorFromItsFirstStepAndCountsTheAngle) {
  EditorState s;
  struct Case {
    double px, py, qx, qy, angle;
  };
  // Centre (5, 5).
  const Case cases[] = {{6, 5, 5, 6, 90}, {5, 6, 6, 5, -90}, {6, 5, 4, 5, 180}, {6, 5, 5, 5, 0}, {5, 5, 7, 5, 0}};
  for (const Case& c : cases) {
    s.AccumulatedAngle = 0;
    const auto m = RotationAboutZ(s, 5, 5, c.px, c.py, c.qx, c.qy);
    EXPECT_NEAR(s.AccumulatedAngle, c.angle, 1e-9) << c.qx << "," << c.qy;
    // (6, 5) turns by the angle about (5, 5).
    const double a = c.angle * 3.14159265358979 / 180;
    // Points are row vectors multiplied from the left, so the shift stands in elements 12 and 13.
    // For 90 degrees (6, 5) must come out as (5, 6).
    EXPECT_NEAR(6 * m[0] + 5 * m[4] + m[12], 5 + std::cos(a), 1e-9);
    EXPECT_NEAR(6 * m[1] + 5 * m[5] + m[13], 5 + std::sin(a), 1e-9);
  }
  // Past 360 the count starts again.
  s.AccumulatedAngle = 350;
  RotationAboutZ(s, 5, 5, 6, 5, 5, 6);
  EXPECT_NEAR(s.AccumulatedAngle, 440, 1e-9);
  RotationAboutZ(s, 5, 5, 6, 5, 5, 6);
  EXPECT_EQ(s.AccumulatedAngle, 0);

  // Through the tool: a rotation left off at (8, 5) does not make the next
  // one's first step jump.
  Drawing d;
  Line(d, 5, 5, 7, 5);
  d.controller.EditButton(4);
  // Plants the end of an earlier rotation. If the first step measured from (8, 5), the move to (5,
  // 7) would turn the line by 90 degrees at once.
  d.s().PreviousDragX = 8, d.s().PreviousDragY = 5;
  d.click(6, 5);  // the line
  d.click(5, 5);  // the centre
  d.move(5, 7);   // the first step: no turn yet
  const line_ent* l = &LineOf(d.s().PickedEntity);
  EXPECT_NEAR(l->y2, 5, 1e-9);
  // From straight above the centre to straight left of it is +90 degrees, which takes the line's
  // end from (7, 5) to (5, 7).
  d.move(3, 5);  // a quarter turn on from (5, 7)
  d.click(3, 5);
  ASSERT_EQ(d.drawn(TG_LINE).size(), 1u);
  // The line is looked up in the store again, because the click that ends the drag puts it back
  // there.
  l = &LineOf(d.drawn(TG_LINE)[0]);
  EXPECT_NEAR(l->x2, 5, 1e-9);
  EXPECT_NEAR(l->y2, 7, 1e-9);
}

// Here the angle follows from the cursor's distance to the anchor, and a drag along x turns about
// an axis along y. Three units make 60 degrees, or 20 a unit.
TEST(Rotation, ADragOfThreeUnitsTurnsSixtyDegreesAndBackToTheAnchorUndoesIt) {
  EditorState s;
  const auto m = RotationFromDrag(s, 0, 0, 3, 0);
  EXPECT_NEAR(s.AccumulatedAngle, 60, 1e-12);
  // The axis runs along y through the anchor: (0, 0, 1) turns towards +x by 60 degrees.
  EXPECT_NEAR(m[8], std::sin(60 * 3.14159265358979 / 180), 1e-9);
  EXPECT_NEAR(m[10], 0.5, 1e-9);
  // Multiplies the matrix by the stored inverse, row i / 4 by column i % 4. The product must be
  // the identity, whose diagonal elements are 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += m[i / 4 * 4 + k] * s.InverseRotation[k * 4 + i % 4];
    EXPECT_NEAR(sum, i % 5 == 0 ? 1 : 0, 1e-12) << "the inverse, element " << i;
  }

  Drawing d;
  Line(d, 4, 4, 6, 4);
  d.controller.EditButton(5);
  d.click(5, 4);  // the line
  d.click(5, 2);  // the anchor
  d.move(8, 2);
  const line_ent turned = LineOf(d.s().PickedEntity);
  // The ends lie one unit either side of the axis at x 5, so 60 degrees lifts one and lowers the
  // other by about 0.87.
  EXPECT_GT(std::abs(turned.z1 - turned.z2) + std::abs(turned.z1), 0.5) << "out of the plane";
  // The cursor returns in two steps. Each must replace the turn before it and not add to it, so
  // that at the anchor the angle is 0 and the line is where it began.
  d.move(6, 2);
  d.move(5, 2);
  d.click(5, 2);
  ASSERT_EQ(d.drawn(TG_LINE).size(), 1u);
  const line_ent& back = LineOf(d.drawn(TG_LINE)[0]);
  EXPECT_NEAR(back.x1, 4, 1e-9);
  EXPECT_NEAR(back.y1, 4, 1e-9);
  EXPECT_NEAR(back.z1, 0, 1e-9);
  EXPECT_NEAR(back.x2, 6, 1e-9);
  EXPECT_NEAR(back.z2, 0, 1e-9);
}

TEST(CopyRotate, TenCopiesOf360DegreesLieAtTheirAnglesAndTheLastOnTheOriginal) {
  Drawing d;
  Line(d, 5, 4.5, 7, 4.5);  // centre (6, 4.5)
  // Stands in for the user: it fills the three fields and presses OK. Its result tells the tool
  // whether to go on.
  d.ui.copyRotate = [&d] {
    d.s().McrDegrees = "360", d.s().McrCopies = "10", d.s().McrAxis = 2;
    return McrOk(d.controller);
  };
  d.controller.EditButton(6);
  d.click(6, 4.5);
  EXPECT_EQ(d.ui.copyRotateDialogs, 1);
  const std::vector<entity*> lines = d.drawn(TG_LINE);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(LineOf(lines[0]).x1, 5) << "the picked line is left alone";
  // The angle is shared out over the copies, 360 / 10 = 36 degrees each, so copy k stands at k *
  // 36 and the tenth falls on the original. Both ends are one unit from the centre (6, 4.5), the
  // first at 180 degrees, hence the minus signs for x1 and y1.
  for (int k = 1; k <= 10; ++k) {
    const double a = k * 36 * 3.14159265358979323846 / 180;
    const line_ent& l = LineOf(lines[static_cast<std::size_t>(k)]);
    EXPECT_NEAR(l.x1, 6 - std::cos(a), 1e-9) << k;
    EXPECT_NEAR(l.y1, 4.5 - std::sin(a), 1e-9) << k;
    EXPECT_NEAR(l.x2, 6 + std::cos(a), 1e-9) << k;
    EXPECT_NEAR(l.y2, 4.5 + std::sin(a), 1e-9) << k;
  }
  // Cancelled: nothing.
  d.ui.copyRotate = nullptr;
  d.click(6, 4.5);
  EXPECT_TRUE(d.s().McrCancelled);
  EXPECT_EQ(d.drawn(TG_LINE).size(), 11u);
}

TEST(CopyRotate, CopiesOfAGroupTurnAndTheGroupStaysAsItWas) {
  Drawing d;
  NewGroup(d.controller);
  Line(d, 5, 4.5, 7, 4.5);
  AddToGroup(d.controller, d.px(6), d.py(4.5));
  // The fields are set directly, as CopyRotate reads them from the state and opens no dialog. Two
  // copies of 90 degrees stand at 45 and 90.
  d.s().McrDegrees = "90", d.s().McrCopies = "2", d.s().McrAxis = 2;
  const int made = CopyRotate(d.controller, d.drawn(TG_INSERT).at(0));
  EXPECT_EQ(made, 2);
  ASSERT_EQ(d.drawn(TG_INSERT).size(), 3u);
  const line_ent& original = LineOf(static_cast<entity*>(Block(d, "GROUP_1")->entities->first->data));
  EXPECT_EQ(std::vector<double>({original.x1, original.y1, original.x2, original.y2}),
            std::vector<double>({5, 4.5, 7, 4.5}));
  // The second copy, a quarter turn about the group's centre (6, 4.5).
  const std::string name = InsertOf(d.drawn(TG_INSERT)[2]).block;
  EXPECT_NE(name, "GROUP_1");
  ASSERT_EQ(Members(d, name), 1);
  const line_ent& turned = LineOf(static_cast<entity*>(Block(d, name)->entities->first->data));
  // The first end is (-1, 0) from the centre. A quarter turn makes that (0, -1), which is (6,
  // 3.5).
  EXPECT_NEAR(turned.x1, 6, 1e-9);
  EXPECT_NEAR(turned.y1, 3.5, 1e-9);
  EXPECT_NEAR(turned.x2, 6, 1e-9);
  EXPECT_NEAR(turned.y2, 5.5, 1e-9);
}

TEST(CopyRotate, TheDialogsRules) {
  struct Case {
    std::string degrees, copies, degreesAfter, copiesAfter;
    int axis;
    bool ok;
  };
  // Degrees lose their fraction and come down to 360 or less: 400 becomes 40, 721.9 becomes 1, and
  // 360 itself stays. The copies are cleared when they outnumber the degrees, as 50 does for 40,
  // or when there are no degrees. OK needs both texts and an axis other than -1.
  const Case cases[] = {
      {"400", "10", "40", "10", 2, true},  {"40", "50", "40", "", 2, false}, {"360", "10", "360", "10", -1, false},
      {"", "10", "", "", 1, false},        {"721.9", "3", "1", "", 0, false},
  };
  for (const Case& c : cases) {
    Drawing d;
    std::string degrees = c.degrees, copies = c.copies;
    // The degrees are reduced first because the copies are judged against the result: 3 copies
    // would pass for 721.9 but not for the 1 it becomes.
    McrDegreesChanged(degrees);
    McrCopiesChanged(degrees, copies);
    EXPECT_EQ(degrees, c.degreesAfter) << c.degrees;
    EXPECT_EQ(copies, c.copiesAfter) << c.copies;
    d.s().McrDegrees = degrees, d.s().McrCopies = copies, d.s().McrAxis = c.axis;
    EXPECT_EQ(McrOk(d.controller), c.ok) << c.degrees << " " << c.copies;
    EXPECT_EQ(d.ui.messages, c.ok ? std::vector<std::string>{} : std::vector<std::string>{"Enter all information please"});
  }
}

}  // namespace
}  // namespace quillan::wireframe::testing

// The boolean dialog's controller on a real editor: the pick table, Create, Draw and Erase, Ok, Cancel and reopening,
// and entities that go away behind its back.
#include "boolean_testing.h"

#include <algorithm>

#include "boolean_drawing.h"
#include "quillan/draw.h"

namespace quillan::boolean::testing {
namespace {

constexpr double kEps = 1e-9;
constexpr pnt_3d kOtherCentre{10, 8, 0.5};

// Two 2-cubes, the second moved by (1, 1, 1): union 15, intersection 1,
// each difference 7.
struct TwoCubes : ::testing::Test {
  void SetUp() override {
    a = b.block(2, 2, 0, 4, 4, 2);
    c = b.block(3, 3, 1, 5, 5, 3);
    b.dialog.StartBoolean();
  }
  // Points on an edge of A only and of B only, in the top view.
  void pickA() { b.click(2, 2.5); }
  void pickB() { b.click(5, 4.5); }
  void create() {
    pickA();
    pickB();
    b.dialog.CreateClick();
  }

  Bench b;
  entity* a = nullptr;
  entity* c = nullptr;
};

TEST(BooleanPicks, OnlyPolyfaceMeshesAreTakenInClickOrder) {
  Bench b;
  entity* cube = b.block(2, 2, 0, 4, 4, 2);
  b.block(6, 2, 0, 8, 4, 2);
  entity* circle = wireframe::MakeEntity(
      TG_CIRCLE,
      [] {
        circle_ent* g = tg_create_circle_ent();
        tg_set_circle_ent(10, 6, 0, 1, g);
        return g;
      }(),
      0, TG_BYLAYER, b.s().ActiveLayerName);
  b.editor.AddToStore(circle);
  entity* line = wireframe::MakeLine(1, 7, 0, 5, 7, 0, 0, TG_BYLAYER, b.s().ActiveLayerName);
  b.editor.AddToStore(line);
  // A polygon mesh is a POLYLINE too, but no solid.
  list_hdr* grid = ll_create_list();
  for (int i = 0; i < 4; ++i) {
    poly_3d* p = tg_create_poly_3d();
    tg_set_poly_3d(6 + (i % 2) * 2, 6 + (i / 2) * 2, 0, i + 1, p);
    ll_add_list_item(grid, LL_LAST, p, TG_DT_POLY_3D);
  }
  entity* mesh = wireframe::MakeEntity(TG_POLYLINE, tg_convert_surface_to_polyline(b.area(), grid, 2, 2), 0, TG_BYLAYER,
                                       b.s().ActiveLayerName);
  tg_clear_polygon(grid);
  ll_purge_list(grid);
  ASSERT_NE(mesh, nullptr);
  b.editor.AddToStore(mesh);
  // Shown, but picks take the active layer only.
  b.editor.layersDialog().nameBox = "OTHER";
  b.editor.LayersNew();
  b.editor.LayersAll();
  entity* other = make_polyface_entity(b.area(), tg_block_pnts(&kOtherCentre, 1, 1, 2));
  tg_set_entity_layer(other, "OTHER");
  b.editor.AddToStore(other);
  b.editor.Refresh();

  b.dialog.StartBoolean();
  EXPECT_EQ(b.s().CommandGroup, wireframe::kEditGroup);
  EXPECT_EQ(b.s().EditKind, wireframe::kBooleanPick);
  EXPECT_TRUE(b.view.shown);

  struct Step {
    const char* what;
    double x, y;
    bool raises;  // an accepted pick brings the dialog forward
    int stage;
    const entity* operand1;
    const entity* operand2;
  };
  const Step steps[] = {
      {"nothing there", 11, 1, false, 1, nullptr, nullptr},
      {"a circle", 11, 6, false, 1, nullptr, nullptr},
      {"a line", 3, 7, false, 1, nullptr, nullptr},
      {"a polygon mesh", 6, 7, false, 1, nullptr, nullptr},
      {"a cube on another layer", 9, 8, false, 1, nullptr, nullptr},
      {"the cube", 2, 3, true, 2, cube, nullptr},
      {"the same cube again", 4, 3, true, 0, cube, cube},
      {"a third pick", 8, 3, true, 0, cube, cube},
  };
  for (const Step& step : steps) {
    const int raised = b.view.raised;
    b.click(step.x, step.y);
    EXPECT_EQ(b.view.raised > raised, step.raises) << step.what;
    EXPECT_EQ(b.dialog.PickStage(), step.stage) << step.what;
    EXPECT_EQ(b.dialog.Picked(0), step.operand1 != nullptr) << step.what;
    EXPECT_EQ(b.dialog.Picked(1), step.operand2 != nullptr) << step.what;
    EXPECT_EQ(b.dialog.Operand(0), step.operand1) << step.what;
    EXPECT_EQ(b.dialog.Operand(1), step.operand2) << step.what;
  }
  EXPECT_TRUE(b.view.messages.empty());
}

TEST_F(TwoCubes, CreateWithOnePickDoesNothing) {
  pickA();
  b.dialog.CreateClick();
  EXPECT_FALSE(b.dialog.ResultsReady());
  EXPECT_EQ(b.polyfaces().size(), 2u);
  EXPECT_TRUE(b.view.progress.size() == 1 && b.view.progress[0] == 0);  // the reset of StartBoolean only
  EXPECT_TRUE(b.view.messages.empty());
}

TEST_F(TwoCubes, CreateMakesFourResultsAndHidesTheOperands) {
  create();
  ASSERT_TRUE(b.dialog.ResultsReady());
  const double volumes[] = {15, 1, 7, 7};
  for (int row = 0; row < kResultRows; ++row) {
    ASSERT_TRUE(b.dialog.Made(row)) << row;
    EXPECT_EQ(b.dialog.Result(row)->solid_type, TG_SOLID_BOOLEAN);
    EXPECT_NEAR(KitVolume(b.dialog.Result(row)), volumes[row], kEps) << row;
  }
  // Out of the drawing, kept until Ok.
  EXPECT_TRUE(b.polyfaces().empty());
  EXPECT_EQ(b.dialog.HiddenOperands(), 2);
  EXPECT_EQ(b.dialog.Operand(0), nullptr);
  // Progress 0 .. 8 in order, under the wait cursor.
  ASSERT_FALSE(b.view.progress.empty());
  EXPECT_EQ(b.view.progress.back(), kProgressSteps);
  EXPECT_TRUE(std::is_sorted(b.view.progress.begin() + 1, b.view.progress.end()));
  EXPECT_EQ(b.view.waitCursor, (std::vector<bool>{true, false}));
  // The picks are spent: a second Create changes nothing.
  const solid* first = b.dialog.Result(kUnion);
  b.dialog.CreateClick();
  EXPECT_EQ(b.dialog.Result(kUnion), first);
}

TEST_F(TwoCubes, DrawTwiceDrawsOnceAndTheEntityOwnsASolidOfItsOwn) {
  create();
  b.dialog.DrawClick(kDifference);
  b.dialog.DrawClick(kDifference);
  ASSERT_EQ(b.polyfaces().size(), 1u);
  entity* drawn = b.polyfaces()[0];
  EXPECT_EQ(b.dialog.DrawnEntity(kDifference), drawn);
  EXPECT_EQ(drawn->color, TG_BYLAYER);
  EXPECT_STREQ(drawn->layer, b.s().ActiveLayerName.c_str());
  EXPECT_STREQ(drawn->ltype, "CONTINUOUS");
  EXPECT_NEAR(EntityVolume(drawn), 7, kEps);
  ASSERT_TRUE(drawn->extdata && drawn->extdata->first);
  EXPECT_EQ(drawn->extdata->first->datatype, TG_DT_SOLID);
  EXPECT_NE(drawn->extdata->first->data, b.dialog.Result(kDifference));
  // Drawing keeps the operands aside: Cancel could still want them.
  EXPECT_EQ(b.dialog.HiddenOperands(), 2);

  // Erased (with its solid) and drawn again from the dialog's own result.
  b.dialog.EraseClick(kDifference);
  EXPECT_TRUE(b.polyfaces().empty());
  EXPECT_FALSE(b.dialog.Drawn(kDifference));
  b.dialog.DrawClick(kDifference);
  ASSERT_EQ(b.polyfaces().size(), 1u);
  EXPECT_NEAR(EntityVolume(b.polyfaces()[0]), 7, kEps);
}

TEST_F(TwoCubes, CancelGivesTheOperandsBackAndOkLetsThemGo) {
  create();
  b.dialog.CancelClick();
  EXPECT_FALSE(b.view.shown);
  const std::vector<entity*> back = b.polyfaces();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_NEAR(EntityVolume(back[0]), 8, kEps);
  EXPECT_NEAR(EntityVolume(back[1]), 8, kEps);
  // Their solids came along.
  for (const entity* ent : back) {
    ASSERT_TRUE(ent->extdata && ent->extdata->first);
    EXPECT_EQ(ent->extdata->first->datatype, TG_DT_SOLID);
  }

  b.dialog.StartBoolean();
  create();
  b.dialog.OkClick();
  EXPECT_FALSE(b.view.shown);
  EXPECT_TRUE(b.polyfaces().empty());
  EXPECT_EQ(b.dialog.HiddenOperands(), 0);
  // Hiding keeps the results: they can still be drawn.
  b.dialog.DrawClick(kUnion);
  EXPECT_EQ(b.polyfaces().size(), 1u);
}

TEST_F(TwoCubes, CancelErasesTheDrawnResultsAndGivesTheOperandsBack) {
  create();
  b.dialog.DrawClick(kUnion);
  b.dialog.DrawClick(kIntersection);
  ASSERT_EQ(b.polyfaces().size(), 2u);
  EXPECT_NEAR(EntityVolume(b.polyfaces()[0]) + EntityVolume(b.polyfaces()[1]), 15 + 1, kEps);
  b.dialog.CancelClick();
  EXPECT_FALSE(b.dialog.Drawn(kUnion));
  EXPECT_FALSE(b.view.shown);
  // Nothing of the user's is lost: the drawing is as it was before Create.
  const std::vector<entity*> back = b.polyfaces();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_NEAR(EntityVolume(back[0]), 8, kEps);
  EXPECT_NEAR(EntityVolume(back[1]), 8, kEps);
  EXPECT_EQ(b.dialog.HiddenOperands(), 0);
}

TEST_F(TwoCubes, ReopeningGivesBackWhatNobodyTookAndStartsAfresh) {
  create();
  b.dialog.DrawClick(kUnion);
  entity* kept = b.dialog.DrawnEntity(kUnion);
  b.dialog.StartBoolean();
  EXPECT_EQ(b.dialog.PickStage(), 1);
  for (int row = 0; row < kResultRows; ++row) EXPECT_FALSE(b.dialog.Made(row));
  EXPECT_FALSE(b.dialog.Picked(0) || b.dialog.Picked(1));
  EXPECT_EQ(b.dialog.Progress(), 0);
  // The drawn union stays as an ordinary entity.
  EXPECT_EQ(b.polyfaces(), std::vector<entity*>{kept});

  // A Create that nobody took up: the operands come back on reopening.
  b.click(2, 2.5);  // an edge of the union
  b.click(2, 2.5);
  b.dialog.CreateClick();
  ASSERT_TRUE(b.dialog.ResultsReady());
  EXPECT_TRUE(b.polyfaces().empty());
  b.dialog.StartBoolean();
  ASSERT_EQ(b.polyfaces().size(), 1u);
  EXPECT_NEAR(EntityVolume(b.polyfaces()[0]), 15, kEps);
}

TEST(BooleanResults, OneSolidTwiceGivesItselfAndNoDifferences) {
  Bench b;
  entity* cube = b.block(2, 2, 0, 4, 4, 2);
  b.dialog.StartBoolean();
  b.click(2, 3);
  b.click(2, 3);
  b.dialog.CreateClick();
  ASSERT_TRUE(b.dialog.ResultsReady());
  EXPECT_NEAR(KitVolume(b.dialog.Result(kUnion)), 8, kEps);
  EXPECT_NEAR(KitVolume(b.dialog.Result(kIntersection)), 8, kEps);
  // Empty results are not made and cannot be drawn.
  EXPECT_FALSE(b.dialog.Made(kDifference));
  EXPECT_FALSE(b.dialog.Made(kDifference2));
  b.dialog.DrawClick(kDifference);
  EXPECT_TRUE(b.polyfaces().empty());
  // Removed once, given back once.
  EXPECT_EQ(b.dialog.HiddenOperands(), 1);
  b.dialog.CancelClick();
  ASSERT_EQ(b.polyfaces().size(), 1u);
  EXPECT_NE(cube, nullptr);
}

TEST_F(TwoCubes, OperandErasedOutsideTheDialogIsPickedAgain) {
  pickA();
  pickB();
  // The user erases Solid 1 with the editor's own tool.
  b.editor.EraseEntity(a, true, true);
  b.dialog.CreateClick();
  EXPECT_FALSE(b.dialog.ResultsReady());
  EXPECT_FALSE(b.dialog.Picked(0));
  EXPECT_TRUE(b.dialog.Picked(1));
  EXPECT_EQ(b.dialog.PickStage(), 1);
  ASSERT_EQ(b.view.messages.size(), 1u);
  EXPECT_NE(b.view.messages[0].find("Solid 1 is no longer in the drawing"), std::string::npos);
  EXPECT_EQ(b.polyfaces(), std::vector<entity*>{c});

  // Another solid takes its place and Create goes on.
  b.block(6, 2, 0, 8, 4, 2);
  b.click(8, 3);
  EXPECT_EQ(b.dialog.PickStage(), 0);
  b.dialog.CreateClick();
  EXPECT_TRUE(b.dialog.ResultsReady());
  EXPECT_NEAR(KitVolume(b.dialog.Result(kUnion)), 16, kEps);
}

TEST_F(TwoCubes, DrawnResultErasedOutsideTheDialog) {
  create();
  b.dialog.DrawClick(kUnion);
  b.editor.EraseEntity(b.dialog.DrawnEntity(kUnion), true, true);
  EXPECT_FALSE(b.dialog.Drawn(kUnion));
  b.dialog.EraseClick(kUnion);
  b.dialog.CancelClick();
  // The operands are back; nothing else came along.
  EXPECT_EQ(b.polyfaces().size(), 2u);
  // Still there to be drawn.
  b.dialog.DrawClick(kUnion);
  EXPECT_EQ(b.polyfaces().size(), 3u);
}

TEST_F(TwoCubes, OperandsOfAClearedDrawingStayOutOfTheNext) {
  create();
  b.editor.ClearEditor();
  b.dialog.CancelClick();
  EXPECT_TRUE(b.polyfaces().empty());
  EXPECT_EQ(b.dialog.HiddenOperands(), 0);
}

TEST_F(TwoCubes, HandlesOfAClearedDrawingNameNothingInTheNext) {
  create();
  b.dialog.DrawClick(kIntersection);
  const std::uint32_t handle = b.dialog.DrawnEntity(kIntersection)->handle;
  b.editor.ClearEditor();
  // The new drawing gives the old handle out again, to a line.
  for (int i = 0; i < 100000 && !tg_find_entity(b.area(), handle); ++i)
    b.editor.AddToStore(wireframe::MakeLine(0, 0, 0, 1, 1, 0, 0, TG_BYLAYER, b.s().ActiveLayerName));
  ASSERT_NE(tg_find_entity(b.area(), handle), nullptr);
  EXPECT_FALSE(b.dialog.Drawn(kIntersection));
  const int count = b.area()->entities->count;
  b.dialog.EraseClick(kIntersection);
  b.dialog.CancelClick();
  EXPECT_EQ(b.area()->entities->count, count);
  EXPECT_NE(tg_find_entity(b.area(), handle), nullptr);
}

// Solids the engine cannot take: the pick is dropped with the message and
// the drawing stays as it was.
TEST(BooleanResults, SolidsThatCannotBeProcessedAreRefusedAndKept) {
  struct Case {
    const char* what;
    int broken;  // 0: Solid 1, 1: Solid 2
    void (*spoil)(entity*);
    const char* message;
  };
  const Case cases[] = {
      {"open", 0,
       [](entity* ent) {
         auto* pl = static_cast<polyline_ent*>(ent->geometry);
         tg_purge_entity(static_cast<entity*>(ll_delete_list_item(pl->vertices, LL_LAST, LL_FIRST)));
       },
       "cannot process Solid 1"},
      {"open", 1,
       [](entity* ent) {
         auto* pl = static_cast<polyline_ent*>(ent->geometry);
         tg_purge_entity(static_cast<entity*>(ll_delete_list_item(pl->vertices, LL_LAST, LL_FIRST)));
       },
       "cannot process Solid 2"},
      {"corner out of range", 1,
       [](entity* ent) {
         auto* pl = static_cast<polyline_ent*>(ent->geometry);
         static_cast<vertex_ent*>(static_cast<entity*>(pl->vertices->last->data)->geometry)->index[1] = 99;
       },
       "cannot process Solid 2"},
  };
  for (const Case& k : cases) {
    Bench b;
    entity* ents[2] = {b.block(2, 2, 0, 4, 4, 2), b.block(3, 3, 1, 5, 5, 3)};
    k.spoil(ents[k.broken]);
    b.editor.Refresh();
    b.dialog.StartBoolean();
    b.click(2, 2.5);
    b.click(5, 4.5);
    b.dialog.CreateClick();
    EXPECT_FALSE(b.dialog.ResultsReady()) << k.what;
    ASSERT_EQ(b.view.messages.size(), 1u) << k.what;
    EXPECT_EQ(b.view.messages[0].rfind(k.message, 0), 0u) << k.what << ": " << b.view.messages[0];
    EXPECT_FALSE(b.dialog.Picked(k.broken)) << k.what;
    EXPECT_TRUE(b.dialog.Picked(1 - k.broken)) << k.what;
    EXPECT_EQ(b.polyfaces().size(), 2u) << k.what;
    EXPECT_EQ(b.dialog.HiddenOperands(), 0) << k.what;
    EXPECT_EQ(b.view.waitCursor.empty() || !b.view.waitCursor.back(), true) << k.what;
  }
}

TEST(BooleanDialogButtons, HelpKeepsTheDialogOpenAndButtonsBeforeCreateDoNothing) {
  Bench b;
  b.block(2, 2, 0, 4, 4, 2);
  b.dialog.StartBoolean();
  b.dialog.HelpClick();
  EXPECT_EQ(b.view.help, std::vector<int>{kBooleanHelpContext});
  EXPECT_TRUE(b.view.shown);
  for (int row = 0; row < kResultRows; ++row) {
    b.dialog.DrawClick(row);
    b.dialog.EraseClick(row);
  }
  b.dialog.DrawClick(-1);
  b.dialog.DrawClick(kResultRows);
  EXPECT_EQ(b.polyfaces().size(), 1u);
  EXPECT_TRUE(b.view.messages.empty());
}

TEST(BooleanDrawing, DrawingANullOrEmptyResultAddsNothing) {
  Bench b;
  const int count = b.area()->entities->count;
  EXPECT_EQ(DrawBooleanResult(b.editor, nullptr, TG_BYLAYER, "DRAWAREA"), nullptr);
  solid* empty = WriteKitSolid(BooleanSolid{});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(DrawBooleanResult(b.editor, empty, TG_BYLAYER, "DRAWAREA"), nullptr);
  tg_purge_solid(empty);
  EXPECT_EQ(b.area()->entities->count, count);
}

}  // namespace
}  // namespace quillan::boolean::testing

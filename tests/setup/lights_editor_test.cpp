// The lights editor against a real project file, driven without a screen:
// directions from placed targets, the cone's bars and side view, the kind
// question, New and Rename, what OK and Cancel write, the placement views.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "editor_fixture.h"
#include "field_rules.h"
#include "lights_editor.h"
#include "procedures.h"
#include "quillan/platform/ui.h"
#include "state.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::testing::EditorProjectContent;
using quillan::testing::EditorProjectFile;
using quillan::testing::lightRecord;
namespace ui = quillan::platform::ui;

namespace {

// The middle of a placement view in twips. With the scene's middle at the origin one twip is one
// unit, so a click at kHalf - 10 on the left view's vertical means z = 10. In the middle view x
// grows to the left, so kHalf - 10 there means x = 10.
constexpr int kHalf = LightsEditor::kViewHalf;

// Compares component by component with EXPECT, so a failure reports each coordinate that is off
// and names the table case through `what`.
void expectNear(const Vec3& a, const Vec3& b, const char* what) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << what << " [" << i << "]";
}

class LightsEditorTest : public ::testing::Test {
 protected:
  // The responder stands in for the message box: it records the request first, then runs the hook
  // while the question is still open, and only then returns the answer. A test can therefore look
  // at the editor in the middle of a question.
  void SetUp() override {
    shell::ResetApp();
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r);
      if (duringQuestion) duringQuestion();
      return answer;
    });
  }
  // The runner and the responder hold lambdas that refer to the fixture or to locals of edit(),
  // and both outlive the test unless cleared here. edit() itself leaves its runner installed when
  // it returns.
  void TearDown() override {
    SetLightsEditorRunner({});
    ui::setMessageResponder({});
    LightsEditorDialog().repaint = nullptr;
  }
  // Replaces the project with a new file holding these lights. The order given is the order in the
  // file: the first light gets index 1, while project->lights() counts the same lights from 0.
  void make(std::vector<std::pair<std::string, LightRecord>> lights) {
    EditorProjectContent content;
    content.lights = std::move(lights);
    project = std::make_unique<EditorProjectFile>(content);
  }
  // Opens the editor at the list position with a user who does what `user` does.
  void edit(const std::function<void(LightsEditor&)>& user, int position = 0) {
    // The expectations live inside the user's lambda, so if the editor never opened they would be
    // skipped and the test would pass. The flag turns that into a failure.
    bool ran = false;
    SetLightsEditorRunner([&](LightsEditor& e) {
      ran = true;
      user(e);
    });
    // The runner is called before ShowLights returns, which is why locals can be captured by
    // reference and the file can be read straight afterwards.
    shell::ShowLights(project->db(), position);
    EXPECT_TRUE(ran) << "the editor opened";
  }

  std::unique_ptr<EditorProjectFile> project;
  std::vector<ui::MessageRequest> messages;
  // The button the next question gets; OK unless a test sets another.
  int answer = ui::kOk;
  std::function<void()> duringQuestion;
};

TEST_F(LightsEditorTest, PlacedPointsGiveTheStoredDirection) {
  // One click and its result. direction, position and distance are what the file must hold;
  // shownPosition and shownTarget are what the dialog shows when opened again. The two positions
  // differ for an infinite light, which is drawn away from its stored place.
  struct Case {
    const char* what;
    LightRecord light;
    int mode, view, x, y;  // the click
    Vec3 direction, position;
    double distance;
    Vec3 shownPosition, shownTarget;
  };
  const Case cases[] = {
      // The target at (0, 0, 10) straight above the light: x from the
      // left view's horizontal, z from its vertical, y kept.
      {"a spotlight aimed up",
       lightRecord(LightRecord::kSpot, {0, 0, 0}, {1, 0, 0}, 3),
       LightsEditor::PlaceTarget,
       LightsEditor::LeftView,
       kHalf,
       kHalf - 10,
       {0, 0, 1},
       {0, 0, 0},
       10,
       {0, 0, 0},
       {0, 0, 10}},
      // An infinite light shown at -d x D, moved to (10, 0, 0): it shines
      // along -x toward the origin, and its record's position stays.
      {"an infinite light from +x",
       lightRecord(LightRecord::kInfinite, {7, 7, 7}, {0, -1, 0}, 5),
       LightsEditor::PlaceLight,
       LightsEditor::MiddleView,
       kHalf - 10,
       kHalf,
       {-1, 0, 0},
       {7, 7, 7},
       10,
       {10, 0, 0},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    make({{"LIGHT", c.light}});
    // The button chooses which of the two points the next click moves, so it has to come before
    // the click. In the first case the target goes from (3, 0, 0) to (0, 0, 10), which gives
    // direction (0, 0, 1) and distance 10 from a light at the origin.
    edit([&](LightsEditor& e) {
      e.PlacementButton(c.mode);
      e.PictureClick(c.view, c.x, c.y);
      EXPECT_TRUE(e.Command(LightsEditor::Ok));
    });
    // Read back from the project file and not from the dialog, so the whole way through OK is
    // covered.
    const LightRecord stored = project->lights().at(0);
    expectNear(stored.Direction, c.direction, c.what);
    expectNear(stored.Position, c.position, c.what);
    EXPECT_NEAR(stored.TargetDistance, c.distance, 1e-9) << c.what;
    // Opened again and closed with OK, any number of times: shown where it
    // was placed, and stored the same.
    for (int again = 0; again < 3; ++again) {
      edit([&](LightsEditor& e) {
        expectNear(e.position(), c.shownPosition, c.what);
        expectNear(e.target(), c.shownTarget, c.what);
        EXPECT_TRUE(e.Command(LightsEditor::Ok));
      });
      // Exact equality, unlike the tolerance above: opening a light and pressing OK must not let
      // rounding creep into the record, however often it is done.
      EXPECT_EQ(project->lights().at(0), stored) << c.what << ", after OK " << again + 1;
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(LightsEditorTest, ConeAndFallOffHoldEachOtherAndAreStoredInTheFileUnit) {
  // The light stands at z = 50 and shines down over a distance of 50, so its target is the origin.
  // No angle is given, which is what lets the defaults show.
  make({{"SPOT", lightRecord(LightRecord::kSpot, {0, 0, 50}, {0, 0, -1}, 50)}});
  edit([](LightsEditor& e) {
    EXPECT_EQ(e.kind(), LightRecord::kSpot);
    EXPECT_EQ(e.fallOffValue(), 45) << "a spotlight without a fall-off starts at 45";
    EXPECT_EQ(e.coneValue(), 45);
    // The cone has to come down first. Both angles start at 45, and a fall-off of 40 would be
    // refused while the cone is still at 45.
    e.ScrollChange(LightsEditor::ConeBar, 30);
    e.ScrollChange(LightsEditor::FallOffBar, 40);
    e.ScrollChange(LightsEditor::ConeBar, 50);
    // A refused value returns to the one before it and is not clamped to the limit: 50 against a
    // fall-off of 40 gives 30 again, not 40. The fall-off follows the same rule below, where 20
    // against a cone of 30 gives 40.
    EXPECT_EQ(e.coneValue(), 30) << "a cone above the fall-off is set back";
    e.ScrollChange(LightsEditor::FallOffBar, 20);
    EXPECT_EQ(e.fallOffValue(), 40) << "a fall-off below the cone is set back";
    e.ScrollChange(LightsEditor::SmoothBar, 70);
    EXPECT_TRUE(e.Command(LightsEditor::Ok));
  });
  const LightRecord stored = project->lights().at(0);
  // The file holds the degrees multiplied by 180 / pi: 30 becomes 1718.873385 and 40 about
  // 2291.83. The cone is checked against a written-out number, so the test does not rest on the
  // formula alone.
  EXPECT_NEAR(stored.Cone, 1718.873385, 1e-6);
  EXPECT_NEAR(stored.FallOff, 40 * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(stored.Smooth, 70);
  // The second opening covers the way back from the file unit to whole degrees on the bars.
  edit([](LightsEditor& e) {
    EXPECT_EQ(e.coneValue(), 30);
    EXPECT_EQ(e.fallOffValue(), 40);
    EXPECT_EQ(e.smoothValue(), 70);
    e.Command(LightsEditor::Cancel);
  });
}

TEST_F(LightsEditorTest, TheSideViewDrawsAtMost88DegreesAndTakesClicksInsideItsWedge) {
  // A spotlight, because the bars are disabled for the other kinds and the angles could not be
  // changed.
  make({{"SPOT", lightRecord(LightRecord::kSpot, {0, 0, 50}, {0, 0, -1}, 50)}});
  edit([](LightsEditor& e) {
    // Half the width of the wedge at its base, 900 twips below the apex at (1080, 60). For 45
    // degrees that is 900, for 80 degrees 5104, for 88 degrees 25773.
    const auto halfWidth = [](double degrees) {
      return static_cast<int>(std::lround(900 * std::tan(degrees * std::numbers::pi / 180)));
    };
    e.ScrollChange(LightsEditor::FallOffBar, 80);
    EXPECT_EQ(e.sideFallOffLine(0).to.x, 1080 - halfWidth(80));
    EXPECT_EQ(e.sideFallOffLine(2).to.x, 1080 + halfWidth(80));
    // At 80 degrees the base would run from 1080 - 5104 = -4024 to 1080 + 5104 = 6184. Only the
    // base line is cut to -100 and 2200; the slanted edges keep their full ends, as the two checks
    // above show.
    EXPECT_EQ(e.sideLine(3).from.x, -100) << "the base line is cut at the picture's sides";
    EXPECT_EQ(e.sideLine(3).to.x, 2200);
    // The fall-off goes to 90 before the cone, since a cone above the fall-off is set back. The
    // tangent grows without bound towards 90 degrees, so the drawing stops at 88 while the value
    // itself stays 90.
    e.ScrollChange(LightsEditor::FallOffBar, 90);
    e.ScrollChange(LightsEditor::ConeBar, 90);
    EXPECT_EQ(e.coneValue(), 90) << "the value kept is the one set";
    EXPECT_EQ(e.sideLine(0).to.x, 1080 - halfWidth(88)) << "drawn as 88 degrees";
    EXPECT_EQ(e.sideFallOffLine(2).to.x, 1080 + halfWidth(88));

    // Clicks 600 twips below the apex: in Cone mode only inside the
    // fall-off's wedge, in Fall Off mode only outside the cone.
    e.ScrollChange(LightsEditor::ConeBar, 10);
    // The cone was lowered to 10 just before this. In the other order a fall-off of 40 would lie
    // below the cone of 90 and be refused.
    e.ScrollChange(LightsEditor::FallOffBar, 40);
    e.SideButton(LightsEditor::SideCone);
    // The base width is scaled to the click's height of 600 twips below the apex, in whole
    // numbers: for 50 degrees 1073 * 600 / 900 = 715. That is outside the 40 degree fall-off, so
    // the cone stays.
    e.PictureClick(LightsEditor::SideView, 1080 + halfWidth(50) * 600 / 900, 660);
    EXPECT_EQ(e.coneValue(), 10) << "outside the fall-off: ignored";
    // Left of the axis counts like right of it. The offset is 328 * 600 / 900 = 218, and the angle
    // whose tangent is 218 / 600 is 19.97 degrees, which is taken as 20.
    e.PictureClick(LightsEditor::SideView, 1080 - halfWidth(20) * 600 / 900, 660);
    EXPECT_EQ(e.coneValue(), 20);
    e.SideButton(LightsEditor::SideFallOff);
    // By now the cone is 20, so a click at 10 degrees falls inside it.
    e.PictureClick(LightsEditor::SideView, 1080 + halfWidth(10) * 600 / 900, 660);
    EXPECT_EQ(e.fallOffValue(), 40) << "inside the cone: ignored";
    e.PictureClick(LightsEditor::SideView, 1080 + halfWidth(60) * 600 / 900, 660);
    EXPECT_EQ(e.fallOffValue(), 60);
    // The apex lies at y = 60, so y = 40 is above it and gives no angle within the wedge.
    e.PictureClick(LightsEditor::SideView, 1080 + 900, 40);
    EXPECT_EQ(e.fallOffValue(), 60) << "above the apex: ignored";
    e.Command(LightsEditor::Cancel);
  });
}

TEST_F(LightsEditorTest, OnlyAChangeThatLosesTheTargetAsks) {
  // entry is the row chosen in the kind list and kind the value stored in the record; both are
  // checked, because after Cancel the list must go back along with the kind. Where asked is false
  // the answer is not used.
  struct Case {
    const char* what;
    std::int32_t kind;
    int entry;
    int answer;
    bool asked;
    std::int32_t kindAfter;
    int entryAfter;
  };
  const Case cases[] = {
      {"spotlight to point light, cancelled", LightRecord::kSpot, LightsEditor::PointLightEntry, ui::kCancel, true,
       LightRecord::kSpot, LightsEditor::SpotlightEntry},
      {"spotlight to point light, confirmed", LightRecord::kSpot, LightsEditor::PointLightEntry, ui::kOk, true,
       LightRecord::kPoint, LightsEditor::PointLightEntry},
      {"spotlight to infinite light", LightRecord::kSpot, LightsEditor::InfiniteLightEntry, ui::kOk, true,
       LightRecord::kInfinite, LightsEditor::InfiniteLightEntry},
      {"infinite light to spotlight, cancelled", LightRecord::kInfinite, LightsEditor::SpotlightEntry, ui::kCancel,
       true, LightRecord::kInfinite, LightsEditor::InfiniteLightEntry},
      {"infinite light to point light", LightRecord::kInfinite, LightsEditor::PointLightEntry, ui::kOk, true,
       LightRecord::kPoint, LightsEditor::PointLightEntry},
      {"point light to spotlight", LightRecord::kPoint, LightsEditor::SpotlightEntry, ui::kOk, false,
       LightRecord::kSpot, LightsEditor::SpotlightEntry},
      {"point light to infinite light", LightRecord::kPoint, LightsEditor::InfiniteLightEntry, ui::kOk, false,
       LightRecord::kInfinite, LightsEditor::InfiniteLightEntry},
  };
  for (const Case& c : cases) {
    // Each case starts from its own project and an emptied message list, so the count of questions
    // below belongs to this case alone.
    make({{"LIGHT", lightRecord(c.kind, {0, 0, 40}, {0, 0, -1}, 40)}});
    messages.clear();
    answer = c.answer;
    edit([&](LightsEditor& e) {
      bool greyWhileAsked = false;
      // The hook refers to this local and to the editor, so it is taken away right after
      // SelectKind and before the ASSERT below, which could leave the lambda early.
      duringQuestion = [&] { greyWhileAsked = e.marksGrey(); };
      // Moves a spotlight's fall-off away from 45, so that the return to 45 after a confirmed
      // change can be seen. For the kinds whose bars are off it changes nothing.
      e.ScrollChange(LightsEditor::FallOffBar, 60);
      e.SelectKind(c.entry);
      duringQuestion = nullptr;
      EXPECT_EQ(e.kind(), c.kindAfter) << c.what;
      EXPECT_EQ(e.kindEntry(), c.entryAfter) << c.what;
      EXPECT_FALSE(e.marksGrey()) << c.what;
      ASSERT_EQ(messages.size(), c.asked ? 1u : 0u) << c.what;
      if (c.asked) {
        EXPECT_EQ(messages[0].text, "This change will cause a loss of target information!");
        EXPECT_EQ(messages[0].title, "Change Light");
        EXPECT_EQ(messages[0].flags, ui::kOkCancel | ui::kExclamation);
        EXPECT_TRUE(greyWhileAsked) << c.what << ": the marks are grey while the question is up";
      }
      // A confirmed change drops the old target for the middle of the scene box and puts both
      // angles back to their starting value of 45.
      if (c.asked && c.answer == ui::kOk) {
        expectNear(e.target(), e.sceneBox().centre, c.what);
        EXPECT_EQ(e.coneValue(), 45) << c.what;
        EXPECT_EQ(e.fallOffValue(), 45) << c.what;
      }
      // The controls depend on the kind that results and not on the one asked for, so a cancelled
      // change from a spotlight must leave them enabled.
      if (c.kindAfter == LightRecord::kSpot) {
        EXPECT_TRUE(e.barsEnabled()) << c.what;
        EXPECT_TRUE(e.placementButton(LightsEditor::PlaceTarget).enabled) << c.what;
      }
      if (c.kindAfter == LightRecord::kPoint) {
        EXPECT_FALSE(e.barsEnabled()) << c.what;
        EXPECT_FALSE(e.placementButton(LightsEditor::PlaceTarget).enabled) << c.what;
        EXPECT_FALSE(e.viewLine(0).visible) << c.what << ": a point light has no target line";
      }
      e.Command(LightsEditor::Cancel);
    });
  }
}

TEST_F(LightsEditorTest, NewAndRenameReachTheProjectOnlyWithOk) {
  // Indices 1 to 3 in the file. The list shows them in reverse, so entry 0 is "Sun", 1 is "Spot"
  // and 2 is "LIGHT SOURCE 1"; the numbers given to SelectLight below count in this list order.
  const std::vector<std::pair<std::string, LightRecord>> three = {
      {"LIGHT SOURCE 1", lightRecord(LightRecord::kPoint, {1, 2, 3})},
      {"Spot", lightRecord(LightRecord::kSpot, {0, 0, 40}, {0, 0, -1}, 40)},
      {"Sun", lightRecord(LightRecord::kInfinite, {}, {0, 0, -1}, 100)}};
  // The same steps run twice, each time on a new project: first closed with Cancel, then with OK.
  for (const bool ok : {false, true}) {
    make(three);
    const std::vector<std::uint8_t> before = project->recordBytes();
    // Created after the project file, so the building of that file is not among the writes it
    // logs.
    quillan::testing::LoggedRouter router;
    edit([&](LightsEditor& e) {
      ASSERT_EQ(e.entries().size(), 3u);
      EXPECT_EQ(e.entries()[0].text, "Sun") << "the highest index first";
      EXPECT_EQ(e.entries()[0].index, 3);
      e.ScrollChange(LightsEditor::ConeBar, 5);
      EXPECT_EQ(e.coneValue(), 45) << "the bars are off for an infinite light";
      e.Command(LightsEditor::New);
      // A new light goes to the end of the list, although the lights read from the file stand with
      // the highest index first. The number in its name is the count of entries before it: 3 here,
      // 4 for the next one.
      ASSERT_EQ(e.entries().size(), 4u);
      EXPECT_EQ(e.entries()[3].text, "(unnamed:3)");
      EXPECT_EQ(e.current(), 3);
      EXPECT_EQ(e.kind(), LightRecord::kInfinite) << "the new light takes what the dialog showed";
      e.SelectLight(1);  // "Spot"
      e.ScrollChange(LightsEditor::ConeBar, 20);
      // The cone of 20 was set while "Spot" was shown but goes into the new light, which copies
      // what the dialog shows. "Spot" itself keeps its earlier record, as the checks after OK
      // confirm.
      e.Command(LightsEditor::New);
      EXPECT_EQ(e.entries()[4].text, "(unnamed:4)");
      EXPECT_EQ(e.BeginRename(), "(unnamed:4)");
      e.EndRename("Key light");
      e.SelectLight(2);  // "LIGHT SOURCE 1"
      e.BeginRename();
      e.EndRename("Fill light, much longer than a name may be");
      // Names are cut to 32 characters.
      EXPECT_EQ(e.entries()[2].text, "Fill light, much longer than a n");
      EXPECT_TRUE(e.Command(ok ? LightsEditor::Ok : LightsEditor::Cancel));
    });
    if (!ok) {
      EXPECT_TRUE(router.writes().empty()) << "Cancel writes nothing";
      // The bytes are compared as well as the log, so a change that went past the router would
      // also be noticed.
      EXPECT_EQ(project->recordBytes(), before);
      continue;
    }
    // File order again: the three old lights keep their places and the new ones follow in the
    // order they were made.
    EXPECT_EQ(project->lightNames(), (std::vector<std::string>{"Fill light, much longer than a n", "Spot", "Sun",
                                                               "(unnamed:3)", "Key light"}));
    const std::vector<LightRecord> lights = project->lights();
    ASSERT_EQ(lights.size(), 5u);
    EXPECT_EQ(lights[3].LightKind, LightRecord::kInfinite);
    EXPECT_EQ(lights[4].LightKind, LightRecord::kSpot);
    EXPECT_NEAR(lights[4].Cone, LightAngleToRecord(20), 1e-9);
    EXPECT_EQ(lights[1], three[1].second) << "the light shown before New keeps its record as it was last taken";
    expectNear(lights[0].Position, {1, 2, 3}, "a renamed light keeps its place");
  }
}

TEST_F(LightsEditorTest, AProjectWithoutLightsGetsItsFirstWithNew) {
  // With no lights the list position 0 passed by edit() matches nothing, and the editor must still
  // open with no current light.
  make({});
  edit([](LightsEditor& e) {
    EXPECT_TRUE(e.entries().empty());
    EXPECT_EQ(e.current(), -1);
    e.PictureClick(LightsEditor::MiddleView, 100, 100);  // nothing shown: nothing moves
    e.Command(LightsEditor::New);
    ASSERT_EQ(e.entries().size(), 1u);
    EXPECT_EQ(e.entries()[0].text, "(unnamed:0)");
    // 200 twips above the middle of the left view means z = 200. No placement button is pressed
    // first, so a click moves the light by default.
    e.PictureClick(LightsEditor::LeftView, kHalf, kHalf - 200);
    EXPECT_TRUE(e.Command(LightsEditor::Ok));
  });
  const std::vector<LightRecord> lights = project->lights();
  ASSERT_EQ(lights.size(), 1u);
  // Nothing was shown to copy from, so the first light takes the defaults: a point light in white.
  EXPECT_EQ(lights[0].LightKind, LightRecord::kPoint);
  EXPECT_EQ(lights[0].Colour, (Vec3{1, 1, 1}));
  expectNear(lights[0].Position, {0, 0, 200}, "placed above the middle");
  EXPECT_EQ(project->lightNames(), std::vector<std::string>{"(unnamed:0)"});
}

TEST_F(LightsEditorTest, ATargetOnTheLightIsRefused) {
  // "B" has the higher index, so it stands first in the list and is the one shown on opening. In
  // project->lights() it is at position 1.
  make({{"A", lightRecord(LightRecord::kPoint, {5, 5, 5})},
        {"B", lightRecord(LightRecord::kSpot, {0, 0, 0}, {0, 0, 1}, 10)}});
  quillan::testing::LoggedRouter router;
  edit([&](LightsEditor& e) {
    ASSERT_EQ(e.entries()[0].text, "B");
    e.PlacementButton(LightsEditor::PlaceTarget);
    e.PictureClick(LightsEditor::LeftView, kHalf, kHalf);  // the target onto the light
    // With light and target both at the origin the difference is zero and cannot be made a
    // direction. Each way of leaving the light, by OK, by choosing another or by New, is refused
    // with one message, which makes the three counted below.
    EXPECT_FALSE(e.Command(LightsEditor::Ok)) << "the dialog stays open";
    EXPECT_FALSE(e.SelectLight(1));
    EXPECT_EQ(e.current(), 0);
    e.Command(LightsEditor::New);
    EXPECT_EQ(e.entries().size(), 2u) << "nor is a light made from it";
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].text.find("has no direction"), std::string::npos) << messages[0].text;
    EXPECT_TRUE(router.writes().empty());
    // The target is still the point being placed. It moves to (0, 0, -10), so the direction
    // becomes (0, 0, -1) and OK is accepted.
    e.PictureClick(LightsEditor::RightView, kHalf - 10, kHalf);  // z = -10
    EXPECT_TRUE(e.Command(LightsEditor::Ok));
  });
  expectNear(project->lights().at(1).Direction, {0, 0, -1}, "stored once it has a direction");
}

TEST_F(LightsEditorTest, AClickAndTheViewsAgree) {
  make({{"SPOT", lightRecord(LightRecord::kSpot, {30, -20, 10}, {0, 0, -1}, 10)}});
  struct Click {
    int view, x, y;
  };
  const Click clicks[] = {
      {LightsEditor::LeftView, 400, 300}, {LightsEditor::MiddleView, 900, 1000}, {LightsEditor::RightView, 200, 800}};
  // Each view shows two of the three coordinates, so a click in one also moves the marker in the
  // others. After each click all the views are compared with the position the editor holds.
  edit([&](LightsEditor& e) {
    for (const Click& c : clicks) {
      e.PictureClick(c.view, c.x, c.y);
      // The click is turned into scene coordinates and back into twips, and has to land on exactly
      // the same point.
      EXPECT_EQ(e.marker(c.view).centre(), (TwipPoint{c.x, c.y})) << "view " << c.view;
      for (int v = 0; v < LightsEditor::kPlacementViews; ++v) {
        EXPECT_EQ(e.ViewPoint(v, e.position()), e.marker(v).centre()) << "view " << v << " follows";
        EXPECT_EQ(e.viewLine(v).from, e.marker(v).centre());
      }
    }
    // The middle view's centre puts x and y at the scene's middle, z kept.
    const double z = e.position()[2];
    e.PictureClick(LightsEditor::MiddleView, kHalf, kHalf);
    expectNear(e.position(), {0, 0, z}, "centre click");
    // Clicks within 30 twips of an edge are ignored, the right and bottom
    // edges as much as the left and top.
    for (TwipPoint p : {TwipPoint{20, 500}, TwipPoint{500, 20}, TwipPoint{LightsEditor::kViewWidth - 20, 500},
                        TwipPoint{500, LightsEditor::kViewWidth - 20}}) {
      e.PictureClick(LightsEditor::MiddleView, p.x, p.y);
      expectNear(e.position(), {0, 0, z}, "edge click");
    }
    e.PlacementButton(LightsEditor::PlaceTarget);
    e.PictureClick(LightsEditor::RightView, 500, 400);
    EXPECT_TRUE(e.Command(LightsEditor::Ok));
  });
  edit([](LightsEditor& e) {
    // This opening starts from the record in the file, so the target has been through storage and
    // must still round to the very twip that was clicked.
    EXPECT_EQ(e.viewLine(LightsEditor::RightView).to, (TwipPoint{500, 400}))
        << "the target is drawn where it was placed";
    EXPECT_TRUE(e.viewLine(LightsEditor::RightView).visible);
    e.Command(LightsEditor::Cancel);
  });
}

TEST_F(LightsEditorTest, NotShownWhileAnotherSetUpDialogRuns) {
  make({{"A", lightRecord(LightRecord::kPoint, {})}});
  // Stands for another set-up dialog that is open. While it is held, ShowLights has to return
  // without calling the runner; edit() is not used here because it expects the editor to open.
  ASSERT_EQ(TakeEditorBusy(), 0);
  bool ran = false;
  SetLightsEditorRunner([&](LightsEditor&) { ran = true; });
  shell::ShowLights(project->db(), 0);
  EXPECT_FALSE(ran);
  ReleaseEditorBusy();
  shell::ShowLights(project->db(), 0);
  EXPECT_TRUE(ran);
  // ShowLights takes the same mark for its own run and must give it back, or no later set-up
  // dialog could open.
  EXPECT_EQ(EditorBusy(), 0);
}

}  // namespace

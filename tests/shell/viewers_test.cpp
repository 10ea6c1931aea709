// The viewers on the real viewport module and redraw library: sizes and
// scroll bars, painting object by object, the rubber band and the
// selection it makes, where the selection is drawn, and the slots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include <filesystem>
#include <set>

#include "program_fixture.h"
#include "quillan/platform/gdi.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"

namespace gdi = quillan::platform::gdi;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::ProgramFolder;
namespace vt = quillan::testing::vt;

namespace {

// The inputs are a window's inner size, the scroll bar thickness and the screen size, and the
// expected value covers the picture size, its offsets and both bars.
TEST(ViewerSize, PictureOffsetsAndScrollBars) {
  struct Case {
    const char* what;
    int innerWidth, innerHeight, bar, screenWidth, screenHeight;
    // In order: picture width and height, the x and y offsets, then the horizontal and the
    // vertical bar. In the first row the width is 420 - 16 = 404, the offset (404 - 800) / 2 =
    // -198, and the bar runs from -396 to 0 and stands at -198.
    ViewerGeometry expected;
  } cases[] = {
      {"smaller than the screen", 420, 330, 16, 800, 600,
       {404, 314, -198, -143, {-396, 0, -198, 25, true}, {-286, 0, -143, 18, true}}},
      {"larger: centred, no bars", 1016, 716, 16, 800, 600, {1000, 700, 100, 50, {200, 0, 100, 1, false}, {100, 0, 50, 1, false}}},
      {"one pixel short: halves truncate", 815, 613, 16, 800, 600,
       {799, 597, 0, -1, {0, 0, 0, 1, false}, {-2, 0, -1, 1, true}}},
      {"exactly the screen", 816, 616, 16, 800, 600, {800, 600, 0, 0, {0, 0, 0, 1, false}, {0, 0, 0, 1, false}}},
  };
  for (const Case& c : cases) {
    // The third row pins the rounding. 799 - 800 = -1 halves to 0, so one missing column gives
    // neither an offset nor a bar. 597 - 600 = -3 halves to -1, and the bar then starts at -2,
    // twice the truncated half and not -3.
    EXPECT_EQ(ViewerResize(c.innerWidth, c.innerHeight, c.bar, c.bar, c.screenWidth, c.screenHeight), c.expected) << c.what;
  }
  // An eighth of the screen each way: 800 / 8 = 100 and 600 / 8 = 75.
  EXPECT_EQ(MinimumViewerSize(800, 600), (WindowSize{100, 75}));
}

// A window that only keeps what the viewers tell it.
class FakeWindow : public ViewerWindow {
 public:
  // Keeps a reference to the test's set and not a copy, so a test can maximise or restore a window
  // that already exists by editing the set.
  explicit FakeWindow(std::set<int>& maximised, int slot) : maximised_(maximised), slot_(slot) {}
  void ShowWindow(int, const std::string& c) override {
    shown = true;
    caption = c;
  }
  void HideWindow() override { shown = false; }
  // Answers for its own slot number, looked up afresh on each call.
  bool IsMaximised() const override { return maximised_.count(slot_) != 0; }
  void PictureChanged() override {}
  void ShowScrollBars(const ViewerGeometry&) override {}
  bool shown = false;
  std::string caption;

 private:
  // Owned by the fixture, so the window must not be asked about its state once the fixture is
  // gone.
  std::set<int>& maximised_;
  int slot_;
};

class ViewersTest : public ::testing::Test {
 protected:
  // Puts three lines, given in screen pixels, into a project file and opens it. The tests then
  // know them by their order here, as objects 1, 2 and 3.
  void SetUp() override {
    const vt::Screen s = screen;
    quillan::testing::ProjectContent content;
    content.cameras = quillan::testing::FrontCameras();
    // The third line starts at x = 2, close enough to the left edge that only a rectangle begun at
    // x = 0 or 1 can surround it.
    content.objects = {vt::pixel_line(100, 100, 200, 100, s), vt::pixel_line(300, 300, 400, 350, s),
                    vt::pixel_line(2, 500, 30, 500, s)};
    path = program.dir.file("VIEWS.QN");
    quillan::testing::WriteProject(path, content);
    ASSERT_EQ(OpenDatabase(path, App().project.ProjectDb), SceneStatus::Done);
    // Must be set before the first viewer opens, as the tests cast the windows they get back to
    // FakeWindow.
    viewers.SetWindowFactory([this](int slot) { return std::make_unique<FakeWindow>(maximised, slot); });
  }
  // The viewer set and the program state outlive a single test, so whatever a test changed in them
  // is put back here. The viewers go before the database they draw from is closed.
  void TearDown() override {
    viewers.SetEventPump([] { QCoreApplication::processEvents(); });
    App().run.AbortRedraw = 0;
    viewers.UnloadAll();
    viewers.ForgetSelection();
    viewers.SetWindowFactory({});
    CloseDatabase(path, App().project.ProjectDb);
  }
  // A viewer whose picture is the screen's size (no offset).
  int open() {
    const int slot = viewers.OpenViewer("FRONT", vt::front_camera());
    // The 16 added is the bar thickness that the resize takes off again, so the picture equals the
    // screen and both offsets are 0. Picture pixels and the pixel coordinates in SetUp are then
    // the same numbers.
    viewers.Resize(slot, static_cast<int>(screen.width) + 16, static_cast<int>(screen.height) + 16, 16, 16);
    return slot;
  }
  // Goes by way of the midpoint, so the rubber band is drawn at one size and has to be replaced by
  // another before the button is released.
  RectangleAction drag(int slot, int x1, int y1, int x2, int y2, bool ctrl = false, MouseButton b = MouseButton::Left) {
    viewers.MouseDown(slot, x1, y1);
    viewers.MouseMove(slot, (x1 + x2) / 2, (y1 + y2) / 2);
    viewers.MouseMove(slot, x2, y2);
    return viewers.MouseUp(slot, x2, y2, b, ctrl);
  }
  std::vector<std::int32_t> selection() const {
    // Only the first SelectionCount() entries belong to the selection, so the copy ends there.
    return {viewers.Selection().begin(), viewers.Selection().begin() + viewers.SelectionCount()};
  }
  // Takes picture coordinates: once a viewer is smaller than the screen, the caller has to add the
  // offset.
  std::uint32_t at(int slot, int x, int y) const { return gdi::pixel(viewers.Picture(slot), x, y); }

  // Members are built in this order, so the program folder is there before the screen is asked
  // for.
  ProgramFolder program;
  vt::Screen screen = quillan::testing::ProgramScreen();
  std::string path;
  ViewerSet& viewers = Viewers();
  std::set<int> maximised;
};

TEST_F(ViewersTest, PaintDrawsEveryObjectAndTheSelectionSurvivesResizeAndScroll) {
  const int slot = open();
  ASSERT_EQ(slot, 1);
  ASSERT_EQ(viewers.Record(slot).ObjectCount, 3);
  EXPECT_TRUE(viewers.PaintComplete(slot));
  EXPECT_EQ(at(slot, 150, 100), ViewerSet::kNormalColour);
  EXPECT_EQ(at(slot, 20, 500), ViewerSet::kNormalColour);
  EXPECT_EQ(at(slot, 150, 120), ViewerSet::kBackground);

  ASSERT_EQ(drag(slot, 90, 90, 210, 110), RectangleAction::Selected);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{1});
  EXPECT_EQ(at(slot, 150, 100), ViewerSet::kSelectedColour);
  EXPECT_EQ(at(slot, 350, 325), ViewerSet::kNormalColour);

  // Smaller: the drawing moves by the offset and keeps its blue.
  viewers.Resize(slot, 616, 716, 16, 16);
  const ViewerGeometry& g = viewers.Geometry(slot);
  ASSERT_LT(g.offX, 0);
  EXPECT_EQ(at(slot, 150 + g.offX, 100 + g.offY), ViewerSet::kSelectedColour);
  viewers.Scroll(slot, -50, 0);
  EXPECT_EQ(at(slot, 100, 100), ViewerSet::kSelectedColour);
  EXPECT_EQ(at(slot, 250, 300), ViewerSet::kNormalColour);
}

TEST_F(ViewersTest, RectanglesMakeAndExtendTheSelection) {
  const int slot = open();
  // The rows run in order on one viewer, and each starts from the selection the row before it
  // left. Moving or dropping a row changes what the later ones must expect.
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    bool ctrl;
    MouseButton button;
    RectangleAction action;
    std::vector<std::int32_t> selection;
  } cases[] = {
      {"plain around the first", 210, 110, 90, 90, false, MouseButton::Left, RectangleAction::Selected, {1}},
      {"Ctrl adds the second", 290, 290, 410, 360, true, MouseButton::Left, RectangleAction::Selected, {1, 2}},
      {"Ctrl over empty space", 500, 500, 600, 600, true, MouseButton::Left, RectangleAction::Selected, {1, 2}},
      {"started outside the picture", -5, 90, 210, 110, false, MouseButton::Left, RectangleAction::None, {1, 2}},
      {"ended outside the picture", 90, 90, 2000, 110, false, MouseButton::Left, RectangleAction::None, {1, 2}},
      {"right button: the popup", 90, 90, 210, 110, false, MouseButton::Right, RectangleAction::Popup, {1, 2}},
      {"started on drawing coordinate 0", 0, 490, 40, 510, false, MouseButton::Left, RectangleAction::Selected, {3}},
      {"plain over empty space clears", 500, 500, 600, 600, false, MouseButton::Left, RectangleAction::Selected, {}},
  };
  for (const Case& c : cases) {
    // A QImage copy shares its pixels only until one side is changed, so this keeps the picture as
    // it was before the drag.
    const QImage before = *gdi::dcImage(viewers.Picture(slot));
    viewers.MouseDown(slot, c.x1, c.y1);
    viewers.MouseMove(slot, c.x2, c.y2);
    // A press left of the picture starts no band, so there is no change to look for in that row.
    if (c.x1 >= 0) {
      // The band inverts what it crosses and leaves nothing behind.
      EXPECT_NE(*gdi::dcImage(viewers.Picture(slot)), before) << c.what;
    }
    EXPECT_EQ(viewers.MouseUp(slot, c.x2, c.y2, c.button, c.ctrl), c.action) << c.what;
    EXPECT_EQ(selection(), c.selection) << c.what;
    // Without a new selection the band has to vanish to the last pixel. After Selected the objects
    // may have changed colour, so the pictures are not compared.
    if (c.action != RectangleAction::Selected) {
      EXPECT_EQ(*gdi::dcImage(viewers.Picture(slot)), before) << c.what;
    }
  }
  // The cursor over the selection.
  drag(slot, 90, 90, 410, 360);
  EXPECT_EQ(viewers.SelectionCount(), 2);
  // After the drag the cursor stands on the last of the two entries.
  EXPECT_EQ(viewers.CurrentSelection(), viewers.Selection()[1]);
  // FirstSelection and NextSelection walk the entries and give 0 after the last one. The set
  // leaves their order open.
  const std::int32_t first = viewers.FirstSelection();
  const std::int32_t second = viewers.NextSelection();
  EXPECT_EQ((std::set<std::int32_t>{first, second}), (std::set<std::int32_t>{1, 2}));
  EXPECT_EQ(viewers.NextSelection(), 0);
}

TEST_F(ViewersTest, TheSelectionIsDrawnInTheMaximisedViewerOrInAll) {
  const int a = open();
  // With one viewer open there is only itself to draw in. With two and none maximised, both are
  // targets, the higher slot first.
  EXPECT_EQ(viewers.SelectionTargets(a), std::vector<int>{a});
  const int b = open();
  ASSERT_EQ(b, 2);
  EXPECT_EQ(viewers.SelectionTargets(a), (std::vector<int>{2, 1}));
  // The open windows see this at once through their reference. A maximised viewer is the sole
  // target when asked for itself, while asking for viewer 2, which is not maximised, still gives
  // both.
  maximised = {1};
  EXPECT_EQ(viewers.SelectionTargets(1), std::vector<int>{1});
  EXPECT_EQ(viewers.SelectionTargets(2), (std::vector<int>{2, 1}));

  // Neither maximised: a rectangle in viewer 1 turns the object blue in both.
  maximised.clear();
  drag(a, 90, 90, 210, 110);
  EXPECT_EQ(at(a, 150, 100), ViewerSet::kSelectedColour);
  EXPECT_EQ(at(b, 150, 100), ViewerSet::kSelectedColour);
}

TEST_F(ViewersTest, SlotsWorkFilesAndAFifthViewer) {
  for (int expected = 1; expected <= 4; ++expected) EXPECT_EQ(open(), expected);
  // Copied now, because the paths are needed after viewer 1 has closed.
  const std::string ls = *viewers.Record(1).ls_path(), nd = *viewers.Record(1).nd_path();
  EXPECT_TRUE(std::filesystem::exists(ls));
  EXPECT_TRUE(std::filesystem::exists(nd));
  // A refused viewer gets slot 0 and one message, and the count of open viewers stays at 4.
  EXPECT_EQ(viewers.OpenViewer("FIFTH", vt::front_camera()), 0);
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_NE(program.messages[0].text.find("Four viewer windows"), std::string::npos);
  EXPECT_EQ(App().project.OpenViewerCount, 4);

  viewers.CloseViewer(1);
  EXPECT_FALSE(std::filesystem::exists(ls));
  EXPECT_FALSE(std::filesystem::exists(nd));
  EXPECT_EQ(viewers.Record(1).LsHandle, -1);
  // Closing hides the window but leaves it reachable through its slot.
  EXPECT_FALSE(static_cast<FakeWindow*>(viewers.Window(1))->shown);
  // The freed slot is the next one taken.
  EXPECT_EQ(open(), 1);
  EXPECT_TRUE(static_cast<FakeWindow*>(viewers.Window(1))->shown);
}

// Paint runs the event pump while it works, so the pump is where each row interferes in the middle
// of a repaint.
TEST_F(ViewersTest, ARepaintStopsWhenItsViewerClosesOrIsAborted) {
  const int slot = open();
  struct Case {
    const char* what;
    // Gets the number of the pump call, counted from 1. Each action answers to one number only, so
    // the Paint in the last row does not start itself over and over.
    std::function<void(int call)> duringEvents;
    bool complete;
  } cases[] = {
      {"viewer closed", [&](int call) { if (call == 2) viewers.CloseViewer(slot); }, false},
      {"aborted by a drag", [&](int call) { if (call == 1) App().run.AbortRedraw = 1; }, false},
      {"a repaint asked for meanwhile restarts it", [&](int call) { if (call == 2) viewers.Paint(slot); }, true},
  };
  for (const Case& c : cases) {
    // The first row leaves the viewer closed. It is opened again while the pump is still harmless,
    // before the next row's action is installed.
    if (!viewers.InUse(slot)) {
      ASSERT_EQ(open(), slot);
    }
    int calls = 0;
    // Holds references to calls and c, which end with this pass of the loop, so the pump is
    // replaced below before they do.
    viewers.SetEventPump([&] { c.duringEvents(++calls); });
    viewers.Paint(slot);
    EXPECT_EQ(viewers.PaintComplete(slot), c.complete) << c.what;
    EXPECT_GT(calls, 0) << c.what;
    // Left set, the flag would carry over into the next row's repaint.
    App().run.AbortRedraw = 0;
    viewers.SetEventPump([] {});
  }
  // A slot number outside the range is answered with false.
  EXPECT_FALSE(viewers.InUse(99));
}

TEST_F(ViewersTest, AViewerWhosePictureCannotBeMadeSaysWhyAndStaysEmpty) {
  const std::string nowhere = program.dir.file("gone/VIEWPORT.LS1");
  // Points slot 1 at work files in a folder that was never made. This has to come before open(),
  // which takes that slot.
  viewers.InitViewportRecord(1, nowhere, program.dir.file("gone/VIEWPORT.ND1"));
  const int slot = open();
  // The viewer still opens and keeps its slot; only the picture is missing. One message has to
  // cover both the opening and the resize that open() does.
  ASSERT_EQ(slot, 1);
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_NE(program.messages[0].text.find("The viewer FRONT shows no picture."), std::string::npos) << program.messages[0].text;
  EXPECT_NE(program.messages[0].text.find(nowhere), std::string::npos) << program.messages[0].text;
  EXPECT_NE(program.messages[0].text.find("the folder does not exist"), std::string::npos) << program.messages[0].text;
  EXPECT_EQ(static_cast<FakeWindow*>(viewers.Window(slot))->caption, "FRONT  (no picture)");
  EXPECT_EQ(at(slot, 150, 100), ViewerSet::kBackground) << "the viewer is empty";
  EXPECT_EQ(at(slot, 20, 500), ViewerSet::kBackground);
}

// A repaint lets events run, so it never runs inside the scroll bar or
// layout code that reports a new value or size (that code could be freed
// under it): the viewer window repaints once the event loop runs, once for
// any number of reports, with the newest.
TEST_F(ViewersTest, AViewerWindowRepaintsOnceTheEventLoopRunsWithTheNewestValue) {
  frmMain main(App());  // the viewers' windows become frmProject windows in its client area
  // Points at a local variable, so it is cleared again at the end of the test.
  LoadedForms().main = &main;
  main.resize(700, 520);
  main.show();
  QCoreApplication::processEvents();
  const int slot = viewers.OpenViewer("FRONT", vt::front_camera());
  ASSERT_NE(ViewerForm(slot), nullptr);
  // Lets the repaint from opening finish, so that it is not counted below.
  QCoreApplication::processEvents();
  QScrollBar* bar = ViewerForm(slot)->ui.HScroll1;
  ASSERT_TRUE(bar->isVisible()) << "the viewer is smaller than the screen";
  // Leaves room for three different values, as a QScrollBar reports a value only when it changes.
  ASSERT_GT(bar->maximum() - bar->minimum(), 2);

  int pumps = 0;
  // Counts and runs no events. A full repaint pumps once per object, so the count tells how many
  // repaints there were.
  viewers.SetEventPump([&pumps] { ++pumps; });
  for (int v : {bar->minimum(), bar->minimum() + 1, bar->maximum()}) bar->setValue(v);
  EXPECT_EQ(pumps, 0) << "repainted inside the scroll bar's report";
  QCoreApplication::processEvents();
  EXPECT_EQ(pumps, viewers.Record(slot).ObjectCount) << "one repaint for the three values";
  EXPECT_TRUE(viewers.PaintComplete(slot));
  // The picture is the one the newest value gives.
  const QImage shown = gdi::dcImage(viewers.Picture(slot))->copy();
  // Scrolling straight to the last value must give the picture that the delayed repaint left.
  viewers.Scroll(slot, bar->maximum(), ViewerForm(slot)->ui.VScroll1->value());
  EXPECT_EQ(*gdi::dcImage(viewers.Picture(slot)), shown);

  // The same for a new size: nothing inside the resize, one repaint after.
  pumps = 0;
  ViewerForm(slot)->showNormal();
  ViewerForm(slot)->resize(400, 300);
  ViewerForm(slot)->resize(420, 320);
  EXPECT_EQ(pumps, 0) << "repainted inside the resize";
  QCoreApplication::processEvents();
  EXPECT_EQ(pumps, viewers.Record(slot).ObjectCount) << "one repaint for the sizes";

  viewers.SetEventPump([] { QCoreApplication::processEvents(); });
  // The viewers' windows lie inside main, so they are unloaded while it still exists.
  viewers.UnloadAll();
  LoadedForms().main = nullptr;
}

}  // namespace

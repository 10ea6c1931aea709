// The camera editor against a real project file, driven without a screen:
// the frame, the gauges, drops stored at once with their viewers
// regenerated, Cancel putting every camera back, New added by OK alone, the
// zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera_editor.h"
#include "editor_fixture.h"
#include "field_rules.h"
#include "procedures.h"
#include "project_fixture.h"
#include "projects.h"
#include "state.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::testing::cameraRecord;
using quillan::testing::EditorProjectContent;
using quillan::testing::EditorProjectFile;
using quillan::testing::LoggedRouter;
using quillan::testing::RecordingViewers;
namespace ui = quillan::platform::ui;

namespace {

// Compares component by component with an absolute tolerance. Coordinates here reach the hundreds,
// where neighbouring doubles lie about 6e-14 apart, so 1e-12 forgives rounding and little else.
void expectNear(const Vec3& a, const Vec3& b, const std::string& what) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << what << " [" << i << "]";
}

TEST(CameraFrame, IsOrthonormalEvenWhenThePointsSayLittle) {
  struct Case {
    const char* what;
    Vec3 position, target, up;
    Vec3 direction, right, upVector;
  };
  // Up is the given up direction less its part along the line of sight, scaled to length 1. In the
  // oblique view (0, 0, 1) leaves (-1/3, 1/3, 2/3), which scales to (-1, 1, 2) / sqrt 6. When
  // nothing is left, or the camera sits on its target, fixed axes stand in, so the frame never
  // holds a division by zero.
  const Case cases[] = {
      {"looking along +y", {0, -10, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"the camera on its target", {1, 2, 3}, {1, 2, 3}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"the up point on the line of sight", {0, -10, 0}, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      // (1, 0, 0) would lie on the line of sight: Right is taken square to it.
      {"a line of sight along x, up on it", {-10, 0, 0}, {0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"an oblique view",
       {10, -10, 10},
       {0, 0, 0},
       {0, 0, 1},
       {-1 / std::sqrt(3), 1 / std::sqrt(3), -1 / std::sqrt(3)},
       {-1 / std::sqrt(2), -1 / std::sqrt(2), 0},
       {-1 / std::sqrt(6), 1 / std::sqrt(6), 2 / std::sqrt(6)}},
  };
  for (const Case& c : cases) {
    const CameraFrame f = ComputeCameraFrame(c.position, c.target, c.up);
    expectNear(f.direction, c.direction, std::string(c.what) + ": Direction");
    expectNear(f.right, c.right, std::string(c.what) + ": Right");
    expectNear(f.up, c.upVector, std::string(c.what) + ": Up");
    // Right = Up x Direction, as the viewers project with it.
    Vec3 cross;
    // Order matters in a cross product: (0, 0, 1) x (0, 1, 0) is (-1, 0, 0), and swapping the two
    // would turn Right round.
    shell::VecCross(cross, f.up, f.direction);
    expectNear(cross, f.right, std::string(c.what) + ": left-handed");
  }
}

TEST(CameraGauges, MapClicksToWholeValues) {
  struct Focal {
    int x, mm;
  };
  // The axis runs from x 120 to 2780 for 0 to 1000 mm: 214 lies 94 along its 2660, which is 35.3
  // and becomes 35. The result 0 means off the axis, so 121, at 0.4 mm, has to give 1.
  for (const Focal f : {Focal{120, 0}, {121, 1}, {214, 35}, {1450, 500}, {2780, 1000}, {2781, 0}}) {
    EXPECT_EQ(CameraEditor::FocalFromGauge(f.x), f.mm) << "x " << f.x;
  }
  const int v = CameraEditor::kGaugeWidth / 2;
  struct Magnification {
    int x, y, times;
  };
  // The larger of the two distances from the centre decides, not the straight line: 300 across and
  // 320 up gives 10, though the straight line of about 439 is longer than the 400 that gives 12.
  // The centre itself still gives 1.
  for (const Magnification m : {Magnification{v + 400, v, 12},
                                {v, v - 400, 12},
                                {v - 400, v + 100, 12},
                                {v + 20, v, 1},
                                {v, v, 1},
                                {v + 540, v + 540, 16},
                                {v + 300, v - 320, 10}}) {
    EXPECT_EQ(CameraEditor::MagnificationFromGauge(m.x, m.y), m.times) << m.x - v << ", " << m.y - v;
  }
}

// Runs the editor on a project file with two cameras, TOP at index 1 and FRONT at index 2. The
// runner takes the place of the window, so a test plays the user in a function; the viewers only
// log what they are told.
class CameraEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ResetViews();
    EditorProjectContent content;
    content.cameras = {top, front};
    project = std::make_unique<EditorProjectFile>(content);
    shell::App().project.ProjectDb = project->db();
    quillan::testing::ChooseViews(project->db(), {0, 1});  // slot 1 shows TOP, slot 2 FRONT
    // Tests compare the whole log, so it has to start empty once the views are chosen.
    viewers.log.clear();
  }
  void TearDown() override {
    // The runner set by edit refers to locals of that call and must not stay behind.
    SetCameraEditorRunner({});
    quillan::testing::ResetViews();
  }
  // Opens the editor the way the program does and passes it to user. Without the ran flag, an
  // editor that did not open would skip the checks inside user and the test would pass.
  void edit(const std::function<void(CameraEditor&)>& user) {
    bool ran = false;
    SetCameraEditorRunner([&](CameraEditor& e) {
      ran = true;
      user(e);
    });
    shell::ShowCameras(project->db());
    EXPECT_TRUE(ran) << "the editor opened";
  }
  // Presses at half the coordinates, moves to three quarters and releases at (x, y). For (300,
  // 400) that is (150, 200), (225, 300), (300, 400), so a value taken from an earlier event
  // differs from the expected one.
  static void drag(CameraEditor& e, int picture, int x, int y) {
    e.MouseDown(picture, x / 2, y / 2);
    e.MouseMove(picture, (x + x / 2) / 2, (y + y / 2) / 2);
    e.MouseUp(picture, x, y);
  }

  CameraRecord top = cameraRecord("TOP", {0, 0, 300}, {0, 0, 0});
  CameraRecord front = cameraRecord("FRONT", {0, -300, 0}, {0, 0, 0});
  RecordingViewers viewers;
  quillan::testing::RecordedMessages messages;
  std::unique_ptr<EditorProjectFile> project;
};

TEST_F(CameraEditorTest, OpensOnTheCameraOfTheActiveViewer) {
  CameraEditor e(shell::App());
  ASSERT_TRUE(e.Open(project->db(), 1));
  ASSERT_EQ(e.entries().size(), 2u);
  // List positions and record indexes run in opposite directions: entry 0 is camera 2 and entry 1
  // is camera 1. SelectCamera takes the list position.
  EXPECT_EQ(setup::TrimBlanks(e.entries()[0].text), "FRONT") << "the highest index first";
  EXPECT_EQ(e.entries()[e.current()].index, 1) << "viewer 1 shows TOP";
  EXPECT_EQ(e.camera(), top.Position);
  ASSERT_TRUE(e.Open(project->db(), 0));
  EXPECT_EQ(e.current(), 0) << "without an active viewer, the first entry";
  EXPECT_EQ(e.zoomLevel(), CameraEditor::kOpeningZoom);
  EXPECT_EQ(e.halfRange(), 330);
}

TEST_F(CameraEditorTest, EveryDropIsStoredAtOnceAndRegeneratesTheViewerThatShowsIt) {
  LoggedRouter router;
  edit([&](CameraEditor& e) {
    ASSERT_EQ(e.entries()[e.current()].index, 2);  // FRONT
    // Worked out before the drag begins, from the camera's undragged position, to have a value to
    // hold the stored one against.
    const Vec3 dropped = e.DragPoint(CameraEditor::LeftView, 300, 400, front.Position);
    e.MouseDown(CameraEditor::LeftView, 100, 100);
    EXPECT_EQ(shell::App().run.AbortRedraw, -1) << "the viewers wait while the camera is dragged";
    e.MouseMove(CameraEditor::LeftView, 200, 200);
    EXPECT_EQ(project->cameras()[1].Position, front.Position) << "a move alone stores nothing";
    e.MouseUp(CameraEditor::LeftView, 300, 400);
    EXPECT_EQ(shell::App().run.AbortRedraw, 0);
    // cameras() counts from 0, so element 1 is the record with index 2.
    const CameraRecord stored = project->cameras()[1];
    expectNear(stored.Position, dropped, "stored at the drop");
    EXPECT_NE(dropped, front.Position);
    const CameraFrame f = ComputeCameraFrame(stored.Position, stored.Target, front.Up);
    expectNear(stored.Direction, f.direction, "the frame follows");
    // Only viewer 2 shows FRONT and is regenerated, but both viewers are repainted, because
    // redrawing was held back for both.
    EXPECT_EQ(viewers.log, (std::vector<std::string>{"regenerate 2 FRONT", "repaint 1", "repaint 2"}));
    expectNear(viewers.cameras[2].Position, dropped, "the viewer shows the dropped camera");

    // The marker is drawn where the camera was dropped.
    EXPECT_EQ(e.ViewPoint(CameraEditor::LeftView, e.camera()), (TwipPoint{300, 400}));

    // A drop on the sketch writes nothing, and the next drop still does.
    viewers.log.clear();
    router.log.clear();
    drag(e, CameraEditor::Sketch, 500, 500);
    EXPECT_TRUE(router.writes().empty());
    EXPECT_TRUE(viewers.log.empty());
    e.DragModeButton(CameraEditor::DragTarget);
    drag(e, CameraEditor::MiddleView, 650, 500);
    // Command, record type and index: one put of camera 2 for the whole drag, in spite of the move
    // before the drop.
    EXPECT_EQ(router.writes(), std::vector<std::string>{"289/9/2"});
    expectNear(project->cameras()[1].Target, e.target(), "the target dropped");
    EXPECT_TRUE(e.Command(CameraEditor::Ok));
  });
  EXPECT_EQ(project->cameras()[0], top) << "a camera not shown is not touched";
}

TEST_F(CameraEditorTest, TheGaugesAreStoredWithTheirDrops) {
  edit([](CameraEditor& e) {
    // x 214 is 35 mm on the focal axis.
    drag(e, CameraEditor::FocalGauge, 214, 578);
    EXPECT_EQ(e.FocalText(), "35 mm");
    const int v = CameraEditor::kGaugeWidth / 2;
    drag(e, CameraEditor::MagnificationGauge, v + 400, v);
    EXPECT_EQ(e.MagnificationText(), "12 times");
    // x 60 is off the axis and reads as 0, which must not replace the 35 mm already stored.
    drag(e, CameraEditor::FocalGauge, 60, 578);  // left of the axis: ignored
    e.Command(CameraEditor::Ok);
  });
  // The record holds the focal length as a multiple of 50 mm: 35 / 50 is 0.7.
  EXPECT_NEAR(project->cameras()[1].FocalFactor, 0.7, 1e-15);
  EXPECT_EQ(project->cameras()[1].Magnification, 12);
  edit([](CameraEditor& e) {
    // A second editor reads the factor back from the file; 0.7 has to come out as 35 again, not
    // cut to 34.
    EXPECT_EQ(e.focalLength(), 35);
    EXPECT_EQ(e.magnification(), 12);
    e.Command(CameraEditor::Cancel);
  });
}

TEST_F(CameraEditorTest, CancelPutsBackEveryCameraAndItsViewer) {
  edit([&](CameraEditor& e) {
    drag(e, CameraEditor::LeftView, 300, 400);
    e.SelectCamera(1);  // TOP
    drag(e, CameraEditor::RightView, 900, 200);
    // A second change to the same camera. Cancel still regenerates its viewer once, as the log
    // below shows, so what it puts back is the state from before the first change.
    drag(e, CameraEditor::FocalGauge, 1450, 578);
    EXPECT_NE(project->cameras()[0], top);
    EXPECT_NE(project->cameras()[1], front);
    viewers.log.clear();
    EXPECT_TRUE(e.Command(CameraEditor::Cancel));
  });
  // Whole records are compared, so the frame and the focal factor have to return along with the
  // position.
  EXPECT_EQ(project->cameras(), (std::vector<CameraRecord>{top, front}));
  // The newest first: TOP was shown after FRONT.
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"regenerate 1 TOP", "repaint 1", "repaint 2", "regenerate 2 FRONT",
                                                   "repaint 1", "repaint 2"}));
  EXPECT_EQ(viewers.cameras[1], top);
  EXPECT_EQ(viewers.cameras[2], front);
  EXPECT_TRUE(messages.requests.empty());
}

TEST_F(CameraEditorTest, NewCamerasAreAddedByOkAlone) {
  // Cancel goes first: it must leave two cameras behind, otherwise the second round would not find
  // the name with the number 3 free.
  for (const bool ok : {false, true}) {
    LoggedRouter router;
    viewers.log.clear();
    edit([&](CameraEditor& e) {
      e.Command(CameraEditor::New);
      ASSERT_EQ(e.entries().size(), 3u);
      // The number is one more than the cameras there were. The new entry goes to the end of the
      // list, although the others stand highest index first.
      EXPECT_EQ(e.entries()[2].text, "(unnamed:3)");
      EXPECT_EQ(e.current(), 2);
      EXPECT_EQ(e.camera(), front.Position) << "a copy of the camera at the last index";
      drag(e, CameraEditor::LeftView, 300, 400);
      EXPECT_TRUE(router.writes().empty()) << "a new camera is not stored before OK";
      EXPECT_TRUE(viewers.log.empty()) << "no viewer shows it";
      e.Command(ok ? CameraEditor::Ok : CameraEditor::Cancel);
    });
    const std::vector<CameraRecord> cameras = project->cameras();
    if (!ok) {
      EXPECT_EQ(cameras, (std::vector<CameraRecord>{top, front}));
      continue;
    }
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[2].Name, "(unnamed:3)" + std::string(21, ' '));
    EXPECT_NE(cameras[2].Position, front.Position) << "added as it was dropped";
    // A single add, sent with index 0; the cameras that were not changed are not written again.
    EXPECT_EQ(router.writes(), std::vector<std::string>{"299/9/0"});
  }
}

TEST_F(CameraEditorTest, AProjectWithoutCamerasGetsItsFirstWithNew) {
  // Replaces the fixture's project with one that has no cameras; edit asks for the handle at each
  // call and so opens the new file.
  project = std::make_unique<EditorProjectFile>(EditorProjectContent{});
  edit([](CameraEditor& e) {
    EXPECT_TRUE(e.entries().empty());
    drag(e, CameraEditor::LeftView, 300, 400);  // nothing shown: nothing moves
    e.Command(CameraEditor::New);
    ASSERT_EQ(e.entries().size(), 1u);
    EXPECT_EQ(e.entries()[0].text, "(unnamed:1)");
    e.Command(CameraEditor::Ok);
  });
  const std::vector<CameraRecord> cameras = project->cameras();
  ASSERT_EQ(cameras.size(), 1u);
  // Above the scene (its y is up) and in front of it, looking at its middle.
  EXPECT_GT(cameras[0].Position[1], 0);
  EXPECT_EQ(cameras[0].Target, (Vec3{0, 0, 0}));
  // The stored frame has to agree with one computed from the stored points, with y as the up
  // direction.
  const CameraFrame f = ComputeCameraFrame(cameras[0].Position, cameras[0].Target, {0, 1, 0});
  expectNear(cameras[0].Direction, f.direction, "Direction");
  expectNear(cameras[0].Up, f.up, "Up");
  EXPECT_GT(cameras[0].Up[1], 0) << "upright";
  // A factor of 1 is 50 mm.
  EXPECT_EQ(cameras[0].FocalFactor, 1);
}

TEST_F(CameraEditorTest, RenameIsStoredAtOnceAndCancelTakesItBack) {
  edit([&](CameraEditor& e) {
    // The name comes with the blanks of its 32-byte field, hence the trim.
    EXPECT_EQ(setup::TrimBlanks(e.BeginRename()), "FRONT");
    e.EndRename("Front door");
    // The file gets the name padded to 32, while the list shows it as typed.
    EXPECT_EQ(project->cameras()[1].Name, "Front door" + std::string(22, ' '));
    EXPECT_EQ(e.entries()[0].text, "Front door");
    e.Command(CameraEditor::Cancel);
  });
  EXPECT_EQ(project->cameras()[1], front);
}

TEST_F(CameraEditorTest, TheZoomKeepsToItsLevelsAndToTheSceneBox) {
  EditorProjectContent small;
  small.sceneMin = {-0.4, -0.2, -0.1};
  small.sceneMax = {0.4, 0.2, 0.1};
  small.cameras = {top};
  project = std::make_unique<EditorProjectFile>(small);
  edit([](CameraEditor& e) {
    EXPECT_DOUBLE_EQ(e.halfRange(), 0.4);
    e.Zoom(false);
    EXPECT_EQ(e.zoomLevel(), 3);
    EXPECT_DOUBLE_EQ(e.halfRange(), 0.6) << "a half-extent below 0.5 is not taken as 0";
    e.Zoom(true);
    e.Zoom(true);
    EXPECT_EQ(e.zoomLevel(), 1);
    EXPECT_DOUBLE_EQ(e.halfRange(), 0.2);
    e.Zoom(true);
    EXPECT_EQ(e.zoomLevel(), 1) << "Up at level 1 changes nothing";
    // Forty steps from level 1 would lead to 41, but the level stops at 32, where the half range
    // is 32 times 0.2.
    for (int i = 0; i < 40; ++i) e.Zoom(false);
    EXPECT_EQ(e.zoomLevel(), 32);
    EXPECT_DOUBLE_EQ(e.halfRange(), 6.4);
    e.Command(CameraEditor::Cancel);
  });
}

}  // namespace

// The camera views against a real project file: choosing in click order,
// the view table and the viewer windows it opens, preselection and Cancel,
// the busy guard, GetCamera, UpdateViewport and ResetViewports.
#include <gtest/gtest.h>

#include "camera_views.h"
#include "field_rules.h"
#include "procedures.h"
#include "project_fixture.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::testing::ProjectFile;
using quillan::testing::RecordedMessages;
using quillan::testing::RecordingViewers;

namespace {

// Five names against four places, so that a test can push the oldest out. The spaces around CORNER
// tell the stored name from the trimmed caption. List position p is camera record p + 1: SIDE at
// position 2 is record 3.
const std::vector<std::string> kCameras = {"TOP", "FRONT", "SIDE", "PERSPECTIVE", "  CORNER  "};

// Gives the name as the camera record holds it, filled with spaces to 32 characters: TOP gets 29.
// The name must not be longer than 32, since the unsigned subtraction would wrap.
std::string padded(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

class CameraViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ResetViews();
    shell::App().project.ProjectDb = project.db();
  }
  void TearDown() override {
    // The last runner refers to variables of the test body, which are gone by now, so it is
    // removed before anything could call it again. Cancel then clears the choice left in the
    // shared dialog.
    SetCameraViewsRunner({});
    CameraViewsDialog().Cancel();
    quillan::testing::ResetViews();
  }
  // Shows the dialog with a user who clicks these list positions, then OK.
  std::int16_t choose(const std::vector<int>& positions) {
    // The runner refers to `positions`, which ends with this call, yet it stays set afterwards. A
    // test that shows the dialog again must first set a runner of its own.
    SetCameraViewsRunner([&](CameraViews& v) {
      for (int p : positions) v.Click(p);
      EXPECT_TRUE(v.Ok());
    });
    return shell::ShowViewports(project.db());
  }
  std::vector<std::int32_t> viewCameras() const {
    std::vector<std::int32_t> cams;
    for (int view = 1; view <= kViewCount; ++view) cams.push_back(ViewTable(view).ViewCameraIndex);
    return cams;
  }

  ProjectFile project{kCameras};
  RecordedMessages messages;
};

TEST_F(CameraViewsTest, ClicksChooseUpToFourInClickOrder) {
  struct Case {
    const char* what;
    std::vector<int> clicks;          // list positions
    std::vector<std::int32_t> views;  // record indices by place, 0 empty
  };
  // The third case traced: clicks 0, 1, 2 give records 1, 2, 3; the second click on position 1
  // takes record 2 out and record 3 moves up to the second place, which leaves 1, 3, 0, 0.
  const Case cases[] = {
      {"three in click order", {2, 0, 1}, {3, 1, 2, 0}},
      {"a fifth drops the oldest", {0, 1, 2, 3, 4}, {2, 3, 4, 5}},
      {"a deselected entry leaves, the later move up", {0, 1, 2, 1}, {1, 3, 0, 0}},
      {"a second click undoes the first", {3, 3}, {0, 0, 0, 0}},
      {"a click beside the list does nothing", {7, -1, 4}, {5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CameraViews views;
    views.Load(project.db());
    ASSERT_EQ(views.entries().size(), kCameras.size());
    for (int p : c.clicks) views.Click(p);
    std::vector<std::int32_t> chosen;
    int selected = 0;
    for (int place = 0; place < CameraViews::kPlaces; ++place) {
      // choice() holds list positions with -1 for an empty place, while the expected rows hold
      // record indices with 0, so each place is translated before comparing.
      const int p = views.choice()[static_cast<std::size_t>(place)];
      chosen.push_back(p < 0 ? 0 : views.entries()[static_cast<std::size_t>(p)].index);
      EXPECT_EQ(views.panels()[static_cast<std::size_t>(place)], p < 0 ? "" : padded(kCameras[static_cast<std::size_t>(p)]))
          << c.what;
    }
    // Counting the highlighted entries finds one that stayed highlighted after a fifth click
    // dropped it, which comparing the places alone would miss.
    for (const auto& e : views.entries()) selected += e.selected;
    EXPECT_EQ(chosen, c.views) << c.what;
    EXPECT_EQ(selected, views.chosenCount()) << c.what << ": the list shows exactly the choice";
  }
}

TEST_F(CameraViewsTest, ChosenViewsReplaceTheViewers) {
  RecordingViewers viewers;
  viewers.open[1] = "OLD";
  bool ran = false;
  SetCameraViewsRunner([&](CameraViews& v) {
    ran = true;
    EXPECT_EQ(EditorBusy(), -1) << "the dialog holds the guard while shown";
    EXPECT_FALSE(v.Ok()) << "OK with nothing chosen keeps the dialog open";
    v.Click(2);
    v.Click(0);
    v.Click(4);
    EXPECT_TRUE(v.Ok());
  });
  EXPECT_EQ(shell::ShowViewports(project.db()), 1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(EditorBusy(), 0);
  EXPECT_EQ(viewCameras(), (std::vector<std::int32_t>{3, 1, 5, 0}));
  EXPECT_EQ(ViewTable(1).ViewCaption, "SIDE");
  EXPECT_EQ(ViewTable(3).ViewCaption, "CORNER");
  EXPECT_EQ(ViewTable(1).ViewCamera.Name, padded("SIDE"));
  EXPECT_EQ(ViewTable(1).ViewCamera.Position, (Vec3{2, -10, 5}));
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"close 1", "open 1 SIDE", "open 2 TOP", "open 3 CORNER"}));
  EXPECT_EQ(viewers.cameras[2].Name, padded("TOP"));
  EXPECT_FALSE(platform::ui::waitCursorShown());
}

TEST_F(CameraViewsTest, OpeningPreselectsTheViewTableAndCancelKeepsTheViewers) {
  RecordingViewers viewers;
  ASSERT_EQ(choose({3, 1}), 1);
  viewers.log.clear();
  SetCameraViewsRunner([&](CameraViews& v) {
    EXPECT_EQ(v.choice(), (std::array<int, 4>{3, 1, -1, -1}));
    EXPECT_EQ(v.panels(), (std::array<std::string, 4>{"PERSPECTIVE", "FRONT", "", ""}));
    EXPECT_TRUE(v.entries()[3].selected && v.entries()[1].selected && !v.entries()[0].selected);
    // A change still pending at Cancel: the view table must stay at cameras 4 and 2 below, without
    // record 1.
    v.Click(0);
    v.Cancel();
  });
  EXPECT_EQ(shell::ShowViewports(project.db()), 0);
  EXPECT_TRUE(viewers.log.empty()) << "Cancel leaves the viewers as they were";
  EXPECT_EQ(viewCameras(), (std::vector<std::int32_t>{4, 2, 0, 0}));
  for (const auto& e : CameraViewsDialog().entries()) EXPECT_FALSE(e.selected);
}

TEST_F(CameraViewsTest, AnotherSetUpDialogRunningOpensNothing) {
  RecordingViewers viewers;
  bool ran = false;
  SetCameraViewsRunner([&](CameraViews&) { ran = true; });
  // The test itself plays the other dialog: 0 means the guard was free and is now taken. It has to
  // be released below, or later tests would find the dialog refusing to open.
  ASSERT_EQ(TakeEditorBusy(), 0);
  EXPECT_EQ(shell::ShowViewports(project.db()), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(EditorBusy(), -1) << "the guard stays with the dialog that holds it";
  ReleaseEditorBusy();
  EXPECT_TRUE(viewers.log.empty());
}

TEST_F(CameraViewsTest, GetCameraOfEachViewer) {
  RecordingViewers viewers;
  ASSERT_EQ(choose({2, 0}), 1);
  struct Case {
    std::int32_t viewer;
    std::int32_t camera;
    const char* message;
  };
  // Viewer 3, which has no view after two choices, and viewer 0 give 0 silently; 5 and -1 also
  // give 0, but with a message.
  const Case cases[] = {
      {1, 3, nullptr}, {2, 1, nullptr}, {3, 0, nullptr}, {0, 0, nullptr},
      {5, 0, "Error: number 5 out of range  (frmviewport.getcamera)"},
      {-1, 0, "Error: number -1 out of range  (frmviewport.getcamera)"},
  };
  for (const Case& c : cases) {
    messages.requests.clear();
    EXPECT_EQ(shell::GetCamera(c.viewer), c.camera) << "viewer " << c.viewer;
    EXPECT_EQ(messages.texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

// The viewers of views 1 and 2 sit in slots 3 and 4: an update reaches the
// slot that shows the view, and a viewer closed by hand is left alone.
TEST_F(CameraViewsTest, UpdateViewportFollowsTheViewerOfEachView) {
  RecordingViewers viewers(3);
  ASSERT_EQ(choose({2, 0}), 1);
  EXPECT_EQ(viewers.open, (std::map<int, std::string>{{3, "SIDE"}, {4, "TOP"}}));
  // GetCamera takes the viewer's slot and not the view number: slot 4 shows view 2, which holds
  // camera 1.
  EXPECT_EQ(shell::GetCamera(4), 1);

  // The new record goes into the project first. UpdateViewport gets only the index 1, so the new
  // name and position seen afterwards come from the stored record.
  CameraRecord changed = quillan::testing::camera("TOP VIEW", 42);
  std::int32_t index = 1;
  ASSERT_EQ(shell::AccessCameraRecord(command::Put, project.db(), index, changed), SceneStatus::Done);
  viewers.log.clear();
  shell::UpdateViewport(1);
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"regenerate 4 TOP VIEW", "repaint 3", "repaint 4"}));
  EXPECT_EQ(viewers.cameras[4].Position[0], 42);
  EXPECT_EQ(ViewTable(2).ViewCaption, "TOP VIEW");

  viewers.open.erase(4);
  viewers.log.clear();
  shell::UpdateViewport(1);
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"repaint 3"}));

  viewers.log.clear();
  shell::UpdateViewport(2);
  EXPECT_TRUE(viewers.log.empty()) << "no view shows camera 2";
}

TEST_F(CameraViewsTest, ResetViewportsReopensInViewOrder) {
  RecordingViewers viewers;
  ASSERT_EQ(choose({1, 3, 0}), 1);
  // Viewer 2 counts as closed by hand, so no close is logged for it, yet it opens again because
  // the view table still lists its camera.
  viewers.open.erase(2);
  viewers.log.clear();
  shell::ResetViewports();
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"close 1", "close 3", "open 1 FRONT", "open 2 PERSPECTIVE", "open 3 TOP"}));
}

}  // namespace

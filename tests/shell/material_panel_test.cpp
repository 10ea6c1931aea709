// The material panel: the project's list, the selection's material in the
// box, the Material popup's items and commands, and taking a material from
// the library; checked in the project file.
#include <gtest/gtest.h>

#include "camera_views.h"
#include "material_library.h"
#include "material_panel.h"
#include "modules.h"
#include "program_fixture.h"
#include "projects.h"
#include "viewers.h"

namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::ProgramFolder;
namespace vt = quillan::testing::vt;

namespace {

// The four rows cross zero and non-zero values of the current material and of the first selected
// one. Set needs both, while Tag to all and Edit need just the current material: 2/0 turns those
// two on and leaves Set off, and 0/5 leaves all three off. The caption of Set is the name passed
// in, even when the item is off.
TEST(MaterialMenu, ItemsByCurrentMaterialAndSelection) {
  const MenuItemState on{true, true}, off{false, false};
  struct Case {
    std::int32_t current, first;
    MenuItemState set, tagAll, edit;
  } cases[] = {
      {0, 0, off, off, off},
      {0, 5, off, off, off},
      {2, 0, off, on, on},
      {2, 5, on, on, on},
  };
  for (const Case& c : cases) {
    const MaterialMenuState m = MaterialMenu(c.current, c.first, "Gold");
    // Failures are labelled as current/first, so "2/5" points to the last row.
    const std::string what = std::to_string(c.current) + "/" + std::to_string(c.first);
    EXPECT_EQ(m.set, c.set) << what;
    // The separator has no column of its own in the table, because it must come and go with Set;
    // at 2/0 it is off although two other items are on.
    EXPECT_EQ(m.break1, c.set) << what;
    EXPECT_EQ(m.tagAll, c.tagAll) << what;
    EXPECT_EQ(m.edit, c.edit) << what;
    EXPECT_EQ(m.library, on) << what;
    EXPECT_EQ(m.newMaterial, on) << what;
    EXPECT_EQ(m.setCaption, "Gold");
  }
}

// Runs the panel against a real project file with its windows replaced. SetUp writes and opens the
// project and puts a recording function in place of the popup; a test then calls select, stores
// the popup's answer in code, calls ShowObjectPopup and reads the tags back from the database.
class MaterialPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ProjectContent content;
    content.cameras = quillan::testing::FrontCameras();
    // Object i is a line from x = 100 * i to 100 * i + 50 at y = 100, so object 2 covers 200 to
    // 250. The gaps of 50 pixels let a rectangle catch one object without its neighbours.
    for (int i = 1; i <= 4; ++i) content.objects.push_back(vt::pixel_line(100 * i, 100, 100 * i + 50, 100, screen));
    // The order gives the numbers used below: Gold is 1, Window is 2. The third header is not
    // listed by the panel but still takes number 3, so the next material copied in becomes 4.
    content.materials = {quillan::testing::materialHeader("Metals|Precious|Gold"),
                      quillan::testing::materialHeader("Glass|Clear|Window"),
                      quillan::testing::materialHeader("Draft|Never|Made", "X", 0)};
    path = App().settings.ProjectsFolder + "PANEL.QN";
    quillan::testing::WriteProject(path, content);
    App().project.ProjectPath = path;
    // Opening a project runs the camera views, so the runner has to be in place before
    // OpenProject; it picks the first view and confirms.
    setup::SetCameraViewsRunner([](setup::CameraViews& views) {
      views.Click(0);
      views.Ok();
    });
    OpenProject(App());
    ASSERT_NE(App().project.ProjectDb, 0);
    // Object 4 is left out on purpose and reads back as 0, which makes {1, 1, 2, 0} the starting
    // tags that the tests compare with.
    for (auto [object, material] : {std::pair{1, 1}, {2, 1}, {3, 2}}) {
      std::int32_t m = material;
      ASSERT_EQ(AccessObjectMaterial(command::Put, App().project.ProjectDb, object, m), SceneStatus::Done);
    }
    // Viewer 1 gets the size of the screen the lines were laid out for, so mouse positions and
    // line ends use the same pixels.
    Viewers().Resize(1, static_cast<int>(screen.width), static_cast<int>(screen.height), 0, 0);
    // The function reads code through this when the popup opens, so a test can set a new answer at
    // any time after SetUp.
    panel.popup = [this](const MaterialMenuState& state) {
      menus.push_back(state);
      return code;
    };
  }
  void TearDown() override {
    // The panel is reached by reference and the function stored in it points to this fixture, so
    // it must be removed before the fixture is destroyed.
    panel.popup = nullptr;
    setup::SetCameraViewsRunner({});
    setup::SetMaterialLibraryRunner({});
    CloseProject(App());
  }
  // The objects picked by a plain rectangle and then Ctrl rectangles.
  void select(std::vector<int> objects) {
    // For {1, 4} this drags from x 95 to 155 without Ctrl, which starts a new selection, and then
    // from 395 to 455 with Ctrl, which adds to it.
    ViewerSet& v = Viewers();
    bool ctrl = false;
    if (objects.empty()) objects = {0};  // a plain rectangle over empty space
    for (int o : objects) {
      // Object 0 stands for empty space: the rectangle runs from y 600 to 650, far below the lines
      // at y = 100.
      const int x = o == 0 ? 120 : 100 * o;
      v.MouseDown(1, x - 5, o == 0 ? 600 : 95);
      v.MouseUp(1, x + 55, o == 0 ? 650 : 105, MouseButton::Left, ctrl);
      ctrl = true;
    }
    // The mouse calls go to the viewers, so the panel is told to show the new selection before a
    // test reads its box.
    panel.ShowMaterial();
  }
  std::vector<std::int32_t> objectMaterials() { return quillan::testing::ObjectMaterials(App().project.ProjectDb); }
  std::vector<std::string> listTexts() const {
    std::vector<std::string> t;
    for (const MaterialItem& i : panel.Items()) t.push_back(i.text);
    return t;
  }
  // Returns the first row with this text, which matters once two materials are both listed as
  // "Gold"; -1 means that no row has it.
  int rowOf(const std::string& text) const {
    for (std::size_t r = 0; r < panel.Items().size(); ++r) {
      if (panel.Items()[r].text == text) return static_cast<int>(r);
    }
    return -1;
  }
  // The library browser takes the material of this full name, or is
  // cancelled ("").
  void libraryChooses(const std::string& fullName) {
    // The name is captured by value because the runner is called after this function has returned.
    setup::SetMaterialLibraryRunner([fullName](setup::MaterialLibrary& library) {
      for (int r = 0; r < static_cast<int>(library.rows().size()); ++r) {
        if (library.FullPath(r) == fullName) library.Select(r);
      }
      library.Command(fullName.empty() ? setup::MaterialLibrary::Cancel : setup::MaterialLibrary::Ok);
    });
  }

  // The first library material has the same full name as one in the project, and the third shares
  // just its last part, "Gold". The library test needs both kinds.
  ProgramFolder program{{"Metals|Precious|Gold", "Stones|Marble|White marble", "Woods|Polished|Gold"}};
  quillan::testing::ScriptedService service;
  vt::Screen screen = quillan::testing::ProgramScreen();
  std::string path;
  MaterialPanel& panel = Materials();
  std::vector<MaterialMenuState> menus;
  int code = 0;
};

TEST_F(MaterialPanelTest, TheListAndTheSelectionsMaterial) {
  // A header that was never made is not listed.
  EXPECT_EQ(listTexts(), (std::vector<std::string>{"(unassigned)", "Gold", "Window"}));
  // No selection shows a single blank, which differs from both the unassigned text and the text
  // for mixed materials.
  struct Case {
    std::vector<int> selected;
    const char* box;
  } cases[] = {
      {{}, " "},      {{1}, "Gold"},   {{1, 2}, "Gold"}, {{1, 3}, "(all not the same)"},
      {{4}, "(unassigned)"}, {{3}, "Window"},
  };
  for (const Case& c : cases) {
    select(c.selected);
    EXPECT_EQ(panel.BoxText(), c.box) << c.selected.size() << " selected";
  }
}

TEST_F(MaterialPanelTest, PopupCommandsTagTheSelectionOrNothing) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    const char* current;  // the list item clicked first
    int code;
    std::vector<std::int32_t> materials;  // of objects 1..4 afterwards
  } cases[] = {
      {"Set", {1, 4}, "Window", popup_code::Set, {2, 1, 2, 2}},
      {"Set with nothing selected", {}, "Window", popup_code::Set, {1, 1, 2, 0}},
      {"dismissed", {1, 4}, "Window", 0, {1, 1, 2, 0}},
      {"Tag to all", {}, "Gold", popup_code::TagAll, {1, 1, 1, 1}},
      {"New: cancelled in the editor", {1}, "Window", popup_code::New, {1, 1, 2, 0}},
      {"Edit: cancelled in the editor", {3}, "Gold", popup_code::Edit, {1, 1, 2, 0}},
      // The editor's saved material (here Window, 2) goes to the selection.
      {"New: saved", {1, 4}, "Gold", popup_code::New, {2, 1, 2, 2}},
  };
  // The material editor as its entry: it saves only in the last case.
  std::vector<std::pair<std::int32_t, std::int32_t>> edits;
  const auto editor = Modules().setup.ShowMaterial;
  // The call is recorded before the count is tested, so the first two calls, New and Edit, return
  // false and the third returns true.
  Modules().setup.ShowMaterial = [&](std::int32_t database, std::int32_t material) {
    edits.emplace_back(database, material);
    if (edits.size() < 3) return false;
    App().material.CurrentMaterial = 2;
    return true;
  };
  for (const Case& c : cases) {
    // The earlier case may have changed the tags, so all four are put back to {1, 1, 2, 0};
    // writing 0 makes object 4 unassigned again.
    for (std::int32_t o = 1; o <= 4; ++o) {
      std::int32_t m = o <= 2 ? 1 : o == 3 ? 2 : 0;
      AccessObjectMaterial(command::Put, App().project.ProjectDb, o, m);
    }
    select(c.selected);
    // The clicked row differs from the object's own material in several cases. Set uses the
    // clicked one, but Edit with object 3 opens Window, 2, although Gold was clicked.
    panel.Click(rowOf(c.current));
    code = c.code;
    program.messages.clear();
    panel.ShowObjectPopup();
    EXPECT_EQ(objectMaterials(), c.materials) << c.what;
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.back().set.visible, !c.selected.empty()) << c.what;
    EXPECT_TRUE(program.messages.empty()) << c.what;
  }
  Modules().setup.ShowMaterial = editor;
  const std::int32_t db = App().project.ProjectDb;
  // New opens the editor on a new material, Edit on the object's own.
  EXPECT_EQ(edits, (std::vector<std::pair<std::int32_t, std::int32_t>>{{db, 0}, {db, 2}, {db, 0}}));
  EXPECT_EQ(App().material.CurrentMaterial, 2);
}

TEST_F(MaterialPanelTest, TakingAMaterialFromTheLibrary) {
  const auto before = quillan::testing::MaterialNames(App().project.ProjectDb);
  select({1, 2});
  // The same answer serves all three popups below; what changes is the choice made in the library.
  code = popup_code::Library;

  // Cancelled: nothing copied, nothing tagged.
  libraryChooses("");
  panel.ShowObjectPopup();
  EXPECT_EQ(quillan::testing::MaterialNames(App().project.ProjectDb), before);
  EXPECT_EQ(objectMaterials(), (std::vector<std::int32_t>{1, 1, 2, 0}));

  // The same description under another name is another material: copied,
  // listed and given to the selection.
  libraryChooses("Woods|Polished|Gold");
  panel.ShowObjectPopup();
  auto names = quillan::testing::MaterialNames(App().project.ProjectDb);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], "Woods|Polished|Gold");
  // Row and material number part here: the copied Gold is in row 3 but is material 4, because the
  // unlisted header takes a number and no row.
  EXPECT_EQ(listTexts(), (std::vector<std::string>{"(unassigned)", "Gold", "Window", "Gold"}));
  EXPECT_EQ(App().material.CurrentMaterial, 4);
  EXPECT_EQ(objectMaterials(), (std::vector<std::int32_t>{4, 4, 2, 0}));

  // A material the project has already: nothing copied, the listed one used.
  libraryChooses("Metals|Precious|Gold");
  panel.ShowObjectPopup();
  EXPECT_EQ(quillan::testing::MaterialNames(App().project.ProjectDb).size(), 4u);
  EXPECT_EQ(App().material.CurrentMaterial, 1);
  // Two rows now read "Gold", so the row number is checked too: it must be the project's first
  // one.
  EXPECT_EQ(panel.SelectedRow(), 1);
  EXPECT_EQ(objectMaterials(), (std::vector<std::int32_t>{1, 1, 2, 0}));
  EXPECT_EQ(panel.BoxText(), "Gold");
}

}  // namespace

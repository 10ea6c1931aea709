// The shell's logic without a screen: layouts, recent list, settings,
// dialog name splitting, the quit question, the texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialogs.h"
#include "layout.h"
#include "quillan/platform/help.h"
#include "quillan/platform/profile.h"
#include "quillan/platform/settings.h"
#include "quillan/platform/ui.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"

namespace ui = quillan::platform::ui;
namespace profile = quillan::platform::profile;
using namespace quillan::shell;
using quillan::testing::TempFolder;

namespace {

// A program folder and a configuration folder of the test's own.
class ShellTest : public ::testing::Test {
 protected:
  // The responders belong to the process, and some tests install ones that refer to their own
  // local variables. They must be gone before the next test shows a message or a dialog.
  void TearDown() override {
    ui::setMessageResponder({});
    ui::setFileDialogResponder({});
  }
  // Reads the settings afresh from the test's folders at each call, so files written beforehand
  // take effect and no state is shared between calls.
  AppState loaded() {
    AppState s;
    LoadSettings(s);
    return s;
  }
  // The folders are set up from dir, so dir must be declared first; it is then also destroyed
  // last.
  TempFolder dir;
  quillan::testing::TestFolders folders{dir};
};

// Visible buttons in left-to-right order, with their lefts.
std::vector<std::pair<int, int>> shownInOrder(const std::map<int, Placement>& buttons) {
  // The pairs are put together with the left first so that sorting orders them by position, then
  // turned round to read as index and left, the way the tables are written.
  std::vector<std::pair<int, int>> shown;
  for (const auto& [index, p] : buttons) {
    if (p.visible) shown.push_back({p.left, index});
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::pair<int, int>> out;
  for (auto [left, index] : shown) out.push_back({index, left});
  return out;
}

// The renderer's buttons stand 420 apart, from 630 without a project and from 660 with one. With a
// project or in the editor, button 16 sits at the right end, 10000 - 500 = 9500; without one it
// follows the others at 1470 + 420 = 1890. An empty optional means that the layout leaves that
// item as it is.
TEST_F(ShellTest, ToolBarLayoutOfEachState) {
  struct Case {
    const char* state;
    bool editor;
    std::int32_t projectDb;
    int viewers;
    std::vector<std::pair<int, int>> renderer;  // index, left
    std::vector<int> rendererHidden;
    Placement mode0, mode1;
    std::optional<bool> menus;
    std::optional<std::string> projectPanel;
    std::string modePanel;
  } cases[] = {
      {"renderer, no project", false, 0, 0,
       {{0, 630}, {1, 1050}, {13, 1470}, {16, 1890}},
       {3, 4, 7, 8, 9, 10, 11}, {true, 240}, {false, 0}, false, "(none)", "Start Up"},
      {"renderer, project open", false, 7, 2,
       {{0, 660}, {1, 1080}, {3, 1500}, {4, 1920}, {7, 2340}, {8, 2760}, {9, 3180}, {10, 3600}, {11, 4020}, {13, 4440},
        {16, 9500}},
       {}, {true, 240}, {false, 0}, true, "HOUSE.QN", "Project"},
      // Closing every viewer by hand leaves the project open.
      {"renderer, project open, no viewer", false, 7, 0,
       {{0, 660}, {1, 1080}, {3, 1500}, {4, 1920}, {7, 2340}, {8, 2760}, {9, 3180}, {10, 3600}, {11, 4020}, {13, 4440},
        {16, 9500}},
       {}, {true, 240}, {false, 0}, true, "HOUSE.QN", "Project"},
      {"editor", true, 0, 0, {{16, 9500}}, {0, 1, 3, 4, 7, 8, 9, 10, 11, 13}, {false, 0}, {true, 240}, std::nullopt,
       std::nullopt, "HOUSE.DXF"},
  };
  for (const Case& c : cases) {
    AppState s = loaded();
    s.editor.EditorShown = c.editor;
    // The file lies directly in the wireframe folder, so the panel must show its bare name; the
    // next test covers a path elsewhere.
    s.editor.WireframeFileName = s.settings.DxfFolder + "HOUSE.DXF";
    // The database handle decides whether a project counts as open. The second and third cases
    // differ in the viewer count and expect the same layout.
    s.project.ProjectDb = c.projectDb;
    s.project.OpenViewerCount = c.viewers;
    s.project.ProjectFileName = "HOUSE.QN";
    ToolBarLayout l = LayoutToolBars(s, 10000);
    EXPECT_EQ(shownInOrder(l.renderer), c.renderer) << c.state;
    // A hidden button still needs an entry, since at() throws when there is none. That is
    // different from the untouched buttons below, which must have no entry.
    for (int i : c.rendererHidden) EXPECT_FALSE(l.renderer.at(i).visible) << c.state << " button " << i;
    // Buttons 2, 5, 6, 12, 14 and 15 are never touched.
    for (int i : {2, 5, 6, 12, 14, 15}) EXPECT_EQ(l.renderer.count(i), 0u) << c.state << " button " << i;
    EXPECT_EQ(l.mode.at(0), c.mode0) << c.state;
    EXPECT_EQ(l.mode.at(1), c.mode1) << c.state;
    EXPECT_EQ(l.editAndWindowMenus, c.menus) << c.state;
    EXPECT_EQ(l.projectPanel, c.projectPanel) << c.state;
    EXPECT_EQ(l.modePanel, c.modePanel) << c.state;
    EXPECT_EQ(l.toolPanelWide, c.editor) << c.state;
    // The layout gives a window caption in one situation: the renderer without a project.
    // Otherwise it stays empty, so a caption set elsewhere is not overwritten.
    EXPECT_EQ(l.caption.has_value(), !c.editor && c.projectDb == 0) << c.state;
  }
}

TEST_F(ShellTest, EditorButtonsAndUntitledWireframe) {
  AppState s = loaded();
  s.editor.EditorShown = true;
  ToolBarLayout l = LayoutToolBars(s, 10000);
  std::vector<std::pair<int, int>> expected;
  // The first group runs from 660 to 660 + 360 * 6 = 2820.
  for (int i = 0; i <= 6; ++i) expected.push_back({i, 660 + 360 * i});
  // The second group starts at 3270, which is 450 after the last button and not 360, so a gap of
  // 90 separates the two groups.
  for (int i = 7; i <= 12; ++i) expected.push_back({i, 3270 + 360 * (i - 7)});
  EXPECT_EQ(shownInOrder(l.editor), expected);
  // No wireframe name has been set yet, so the panel falls back to this text.
  EXPECT_EQ(l.modePanel, "(untitled)");
  s.editor.WireframeFileName = "/elsewhere/HOUSE.DXF";  // outside the wireframe folder: shown whole
  EXPECT_EQ(WireframeCaption(s), "/elsewhere/HOUSE.DXF");
  s.editor.EditorShown = false;
  for (const auto& [i, p] : LayoutToolBars(s, 10000).editor) EXPECT_FALSE(p.visible) << i;
}

TEST_F(ShellTest, MainPanelsFillTheWindow) {
  // The side panel has a fixed width of 1900 at the right edge, and the client area gets what
  // remains: 12000 - 1900 = 10100. The bars at the top and bottom span the full width.
  PanelsLayout p = LayoutMainPanels(12000, 9000);
  EXPECT_EQ(p.topBar, (Rect{0, 0, 12000, kTopBarHeight}));
  EXPECT_EQ(p.secondBar, (Rect{0, kTopBarHeight, 12000, kSecondBarHeight}));
  EXPECT_EQ(p.statusBar, (Rect{0, 9000 - kStatusBarHeight, 12000, kStatusBarHeight}));
  EXPECT_EQ(p.sidePanel.x + p.sidePanel.width, 12000);
  EXPECT_EQ(p.sidePanel.width, 1900);
  EXPECT_EQ(p.list.width, 1900 - 120);
  // The list's position is relative to the side panel, which is why its lower edge is compared
  // with the panel's height and not with a position in the window.
  EXPECT_EQ(p.list.y + p.list.height, p.sidePanel.height - 120);
  EXPECT_EQ(p.client, (Rect{0, p.sidePanel.y, 12000 - 1900, p.sidePanel.height}));
  // A window too small for its bars never gets negative sizes.
  PanelsLayout tiny = LayoutMainPanels(500, 300);
  // Plain subtraction would give 500 - 1900 = -1400 here, so the sizes have to be held at zero or
  // above.
  EXPECT_GE(tiny.client.width, 0);
  EXPECT_GE(tiny.client.height, 0);
  EXPECT_GE(tiny.list.height, 0);
}

// A path already in the list moves to the front and those before it shift down by one: adding C to
// A B C D gives C A B D. A new path pushes everything down, and the fourth item drops out when the
// list is full. Paths that differ in case count as different.
TEST_F(ShellTest, RecentListRules) {
  const std::vector<std::string> four = {"/p/A.QN", "/p/B.QN", "/p/C.QN", "/p/D.QN"};
  struct Case {
    const char* what;
    int items;  // the first n of four
    std::string added;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty list", 0, "/p/New.QN", {"/p/New.QN"}},
      {"one item, new path", 1, "/p/New.QN", {"/p/New.QN", "/p/A.QN"}},
      {"two items, new path", 2, "/p/New.QN", {"/p/New.QN", "/p/A.QN", "/p/B.QN"}},
      {"three items, new path", 3, "/p/New.QN", {"/p/New.QN", "/p/A.QN", "/p/B.QN", "/p/C.QN"}},
      {"match at 1", 4, "/p/A.QN", {"/p/A.QN", "/p/B.QN", "/p/C.QN", "/p/D.QN"}},
      {"match at 3", 4, "/p/C.QN", {"/p/C.QN", "/p/A.QN", "/p/B.QN", "/p/D.QN"}},
      {"match at 4", 4, "/p/D.QN", {"/p/D.QN", "/p/A.QN", "/p/B.QN", "/p/C.QN"}},
      {"fifth path", 4, "/p/E.QN", {"/p/E.QN", "/p/A.QN", "/p/B.QN", "/p/C.QN"}},
      {"case is kept", 2, "/p/a.QN", {"/p/a.QN", "/p/A.QN", "/p/B.QN"}},
  };
  for (const Case& c : cases) {
    AppState s = loaded();
    // Loading the settings may already have made this file, so it is removed and the case starts
    // from a list of its own.
    std::filesystem::remove(s.settings.IniPath);
    std::string text = "[Projects]\n";
    // The keys in the file count from 1, while the vector counts from 0.
    for (int i = 0; i < c.items; ++i) text += std::to_string(i + 1) + "=" + four[static_cast<std::size_t>(i)] + "\n";
    std::ofstream(s.settings.IniPath) << text;
    LoadRecentProjects(s);
    AddRecentProject(s, "Projects", "", c.added);
    std::vector<std::string> shown, stored;
    // The slots count from 1 in the state as in the file. Both are read back in one loop, so the
    // menu and the stored list are checked against the same expectation.
    for (int n = 1; n <= RecentList::kItems; ++n) {
      if (s.recent.shown[static_cast<std::size_t>(n)]) shown.push_back(s.recent.caption[static_cast<std::size_t>(n)]);
      std::string v = profile::readString(s.settings.IniPath, "Projects", std::to_string(n), "");
      if (!v.empty()) stored.push_back(v);
    }
    EXPECT_EQ(shown, c.expected) << c.what;
    EXPECT_EQ(stored, c.expected) << c.what;
    // Each case has at least the added item, so the separator has to show, even where the list
    // began empty.
    EXPECT_TRUE(s.recent.separatorShown) << c.what;
  }
}

TEST_F(ShellTest, ARecentListThatCannotBeSavedIsSaidOnce) {
  AppState s = loaded();
  // The folder "gone" is not there, so writing the file fails while the list in memory can still
  // change.
  s.settings.IniPath = dir.file("gone/QLN.INI");
  std::vector<std::string> told;
  ui::setMessageResponder([&](const ui::MessageRequest& r) {
    told.push_back(r.text);
    return ui::kOk;
  });
  AddRecentProject(s, "Projects", "", "/p/A.QN");
  AddRecentProject(s, "Projects", "", "/p/B.QN");  // two writes, neither of which can be made
  ui::setMessageResponder({});
  // The second call has two items to store, and both writes fail. One message for each write would
  // make three in all.
  ASSERT_EQ(told.size(), 2u) << "once for each change of the list";
  EXPECT_EQ(told[1], "The list of recent projects cannot be saved in " + s.settings.IniPath +
                         ": the folder does not exist. The projects themselves are not affected; the list is as it "
                         "was when Quillan next starts.");
  // A failed save must not undo the change in memory; the newest path still stands first in the
  // menu.
  EXPECT_EQ(s.recent.caption[1], "/p/B.QN") << "the menu shows the list all the same";
}

TEST_F(ShellTest, RecentListReadsTheWholeSection) {
  struct Case {
    const char* what;
    std::optional<std::string> ini;  // nullopt: no file
    std::vector<std::string> expected;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"no section", "[Other]\n1=/p/A.QN\n", {}},
      {"an empty value fills no item and the walk goes on", "[Projects]\n1=/p/A.QN\n2=\n3= /p/C.QN \n",
       {"/p/A.QN", "/p/C.QN"}},
      {"at most four", "[Projects]\n1=/p/1.QN\n2=/p/2.QN\n3=/p/3.QN\n4=/p/4.QN\n5=/p/5.QN\n",
       {"/p/1.QN", "/p/2.QN", "/p/3.QN", "/p/4.QN"}},
      {"long paths are not cut off",
       "[Projects]\n1=/" + std::string(200, 'a') + ".QN\n2=/" + std::string(200, 'b') + ".QN\n",
       {"/" + std::string(200, 'a') + ".QN", "/" + std::string(200, 'b') + ".QN"}},
  };
  for (const Case& c : cases) {
    AppState s = loaded();
    std::filesystem::remove(s.settings.IniPath);
    // A missing file and an empty one are different cases; with no text given, the file stays
    // removed.
    if (c.ini) std::ofstream(s.settings.IniPath) << *c.ini;
    LoadRecentProjects(s);
    std::vector<std::string> shown;
    for (int n = 1; n <= RecentList::kItems; ++n) {
      if (s.recent.shown[static_cast<std::size_t>(n)]) shown.push_back(s.recent.caption[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(shown, c.expected) << c.what;
    // The separator divides the recent items from the rest of the menu, so with no items it must
    // be hidden.
    EXPECT_EQ(s.recent.separatorShown, !c.expected.empty()) << c.what;
  }
}

// A stored folder gets a closing slash when it has none, and a number is taken as text, so 5
// becomes "5/". A missing key, an empty text or a value of another type falls back to the default
// inside the program folder.
TEST_F(ShellTest, FoldersFromTheSettingsStore) {
  struct Case {
    const char* what;
    std::string registry;
    std::string projects;  // relative to the program folder when it starts with '@'
    std::string render;
  } cases[] = {
      {"text values, made when missing",
       "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects]\nProjects=sz:" + dir.file("mine/projects") + "\n"
       "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Render]\nRender=sz:" + dir.file("mine/renders/") + "\n",
       dir.file("mine/projects/"), dir.file("mine/renders/")},
      {"a number of 5", "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects]\nProjects=dword:5\n", "5/", "@RENDERS/"},
      {"missing keys", "", "@PROJECTS/", "@RENDERS/"},
      {"empty text and another type",
       "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects]\nProjects=sz:\n"
       "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Render]\nRender=hex:00\n",
       "@PROJECTS/", "@RENDERS/"},
  };
  for (const Case& c : cases) {
    // The folders made for the previous case would satisfy the existence check below, so the
    // program folder is built anew.
    std::filesystem::remove_all(dir.file("program"));
    std::filesystem::create_directories(dir.file("program"));
    // Must be written before the settings are loaded, since that is when the folders are read.
    dir.write("config/registry.ini", c.registry);
    AppState s = loaded();
    // The temporary folder has a different path on each run, so the table marks the program folder
    // with '@' and the path is filled in here.
    auto expand = [&](const std::string& f) { return f[0] == '@' ? dir.file("program/") + f.substr(1) : f; };
    EXPECT_EQ(s.settings.ProjectsFolder, expand(c.projects)) << c.what;
    EXPECT_EQ(s.settings.RenderFolder, expand(c.render)) << c.what;
    // A folder named by its full path exists once the settings are read; never the root.
    if (c.projects[0] == '@' || c.projects[0] == '/') {
      // The relative "5/" is left out of this check, because it would depend on the folder the
      // test happens to run in.
      EXPECT_TRUE(std::filesystem::is_directory(expand(c.projects))) << c.what;
      EXPECT_TRUE(std::filesystem::is_directory(expand(c.render))) << c.what;
    }
    // Adding the closing slash to an empty value would produce the root folder; this guards
    // against that result.
    EXPECT_NE(s.settings.ProjectsFolder, "/") << c.what;
  }
  // A key that does not exist reads as empty text, which callers cannot tell from a value that is
  // stored empty.
  EXPECT_EQ(ReadRegistryString("SOFTWARE\\Nowhere", "Projects"), "");
}

// The program folder holds what ships; what the program writes lives in
// the user's folders.
TEST_F(ShellTest, WhatTheProgramWritesLivesInTheUsersFolders) {
  // The shipped file holds two output sizes and the user's file below holds its own version of the
  // first. The merge must keep 100|100|Mine for key 1 and fill in key 2 from here.
  const std::string shipped = dir.write("program/QLN.INI", "[Projects]\n[Output Size]\n1=320|200|CGA\n2=640|480|VGA\n");
  dir.write("config/QLN.INI", "[Projects]\n1=/p/A.QN\n[Output Size]\n1=100|100|Mine\n");
  AppState s = loaded();
  EXPECT_EQ(s.settings.IniPath, dir.file("config/QLN.INI"));
  // The user's values stand; what the user's file lacks comes from the shipped one.
  EXPECT_EQ(profile::readString(s.settings.IniPath, "Output Size", "1", ""), "100|100|Mine");
  EXPECT_EQ(profile::readString(s.settings.IniPath, "Output Size", "2", ""), "640|480|VGA");
  LoadRecentProjects(s);
  EXPECT_EQ(s.recent.caption[1], "/p/A.QN");
  AddRecentProject(s, "Projects", "", "/p/B.QN");
  // Read after loading, merging and adding a project, so this covers the steps that could have
  // written into the shipped file by mistake.
  EXPECT_EQ(TempFolder::read(shipped), "[Projects]\n[Output Size]\n1=320|200|CGA\n2=640|480|VGA\n");

  // Work files in this run's own folder in the cache folder.
  EXPECT_EQ(std::filesystem::path(s.settings.WorkFolder).parent_path(), dir.file("cache"));
  // WorkFolder has no closing slash, unlike ProjectsFolder and RenderFolder; with one, parent_path
  // above would return the folder itself.
  EXPECT_TRUE(std::filesystem::is_directory(s.settings.WorkFolder));
  // The library: the shipped one until the user has a copy of its own.
  EXPECT_EQ(s.settings.ShippedLibraryPath, dir.file("program/MATERIAL.LIB"));
  EXPECT_EQ(s.settings.UserLibraryPath, dir.file("data/MATERIAL.LIB"));
  // No user copy exists yet, so the active path is the shipped one.
  EXPECT_EQ(s.settings.LibraryPath, s.settings.ShippedLibraryPath);
  // The choice is made while the settings load. The state already loaded keeps its path, so a
  // second one is loaded to see the new file; the file being there is enough, even with nothing in
  // it.
  dir.write("data/MATERIAL.LIB", "");
  EXPECT_EQ(loaded().settings.LibraryPath, s.settings.UserLibraryPath);
  // A folder the program may write in keeps the projects and renders.
  EXPECT_EQ(DefaultFolder(dir.file("program"), dir.file("data"), "RENDERS"), dir.file("program/RENDERS"));
  // When the first folder cannot be used, the same subfolder name is placed under the second.
  EXPECT_EQ(DefaultFolder(dir.file("read-only"), dir.file("data"), "RENDERS"), dir.file("data/RENDERS"));
}

TEST_F(ShellTest, SettingsPathsAndFilters) {
  AppState s = loaded();
  const std::string program = dir.file("program");
  EXPECT_EQ(s.settings.DxfFolder, program + "/DXF/");
  // A filter is a row of pairs, a label and its pattern, divided by bars. The one for saving
  // leaves out the entry for all files, which the one for opening has.
  EXPECT_EQ(s.settings.ImportSaveFilter, "AutoCAD 12 DXF (*.DXF)|*.DXF");
  EXPECT_EQ(s.settings.ImportOpenFilter, "AutoCAD 12 DXF (*.DXF)|*.DXF|All Files (*.*)|*.*");
  EXPECT_EQ(s.settings.ImageFilter,
            "Bitmap (*.BMP)|*.BMP|JPEG file (*.JPG)|*.JPG|TIFF file (*.TIF)|*.TIF|PCX file (*.PCX)|*.PCX|All Files (*.*)|*.*");
  // Fatal, because the lines below index into the list up to 3 and would read past its end if it
  // were shorter.
  ASSERT_EQ(s.settings.ImageFormats.size(), 4u);
  // The list counts from 0 here, while MakeOutputName takes a format counted from 1; PCX is index
  // 3 and format 4.
  EXPECT_EQ(s.settings.ImageFormats[3].Extension, "PCX");
  EXPECT_EQ(s.settings.ImageFormats[0].WriterPath, program + "/BMP.DLL");
  // An empty writer path is a valid value: JPG has no writer file, while BMP names one in the
  // program folder.
  EXPECT_EQ(s.settings.ImageFormats[1].WriterPath, "");
}

// The base name ends at the first dot, not the last: A.B.DXF splits into A and B.DXF. A name
// without a dot has an empty extension, and one that starts with a dot has an empty base name. The
// folder keeps its closing slash and the case is left alone.
TEST_F(ShellTest, OpenDialogPartsAndCancel) {
  struct Case {
    std::string path;
    PathParts parts;
  } cases[] = {
      {"/home/ann/DXF/A.B.DXF", {"/home/ann/DXF/A.B.DXF", "A.B.DXF", "A", "/home/ann/DXF/", "B.DXF"}},
      {"/home/ann/HOUSE", {"/home/ann/HOUSE", "HOUSE", "HOUSE", "/home/ann/", ""}},
      {"/house.dxf", {"/house.dxf", "house.dxf", "house", "/", "dxf"}},
      {"/p/.hidden", {"/p/.hidden", ".hidden", "", "/p/", "hidden"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDialogPath(c.path), c.parts) << c.path;

  std::vector<ui::FileDialogRequest> requests;
  std::string answer;
  ui::setFileDialogResponder([&](const ui::FileDialogRequest& r) {
    requests.push_back(r);
    // An empty answer plays a cancelled dialog with filter 0. A chosen file reports filter 2, so
    // that a change from the starting index of 1 can be seen.
    return ui::FileDialogResult{answer, answer.empty() ? 0 : 2};
  });
  int index = 1;
  answer = "";
  EXPECT_EQ(ShowOpenDialogParts("DXF", "Import Wireframe", index, "a|*.A|b|*.B", "/p/DXF/"), PathParts{});
  EXPECT_EQ(index, 1);  // a cancelled dialog changes nothing
  answer = "/p/DXF/A.B.DXF";
  PathParts p = ShowOpenDialogParts("DXF", "Import Wireframe", index, "a|*.A|b|*.B", "/p/DXF/");
  EXPECT_EQ(p.baseName, "A");
  // The index is both input and output: it comes back as the filter the user picked, so the next
  // dialog can start with it.
  EXPECT_EQ(index, 2);
  // The save dialog returns the chosen path as one string, where the open dialog above returns it
  // split into parts.
  EXPECT_EQ(ShowSaveDialog("DXF", "Save", index, "a|*.A", "/p/"), answer);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].save);
  EXPECT_TRUE(requests[2].save);
  EXPECT_EQ(requests[0].startFolder, "/p/DXF");  // without its closing '/'
  EXPECT_EQ(requests[0].title, "Import Wireframe");
  EXPECT_EQ(requests[0].defaultExtension, "DXF");
}

TEST_F(ShellTest, QuitQuestion) {
  AppState s = loaded();
  std::vector<ui::MessageRequest> asked;
  // The responder reads this variable by reference, so changing it between the two calls changes
  // the answer without installing a new responder.
  int reply = ui::kCancel;
  ui::setMessageResponder([&](const ui::MessageRequest& r) {
    asked.push_back(r);
    return reply;
  });
  // Cancel must keep the program running; OK is the answer that lets it quit.
  EXPECT_FALSE(ConfirmQuit(s));
  reply = ui::kOk;
  EXPECT_TRUE(ConfirmQuit(s));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Are you sure you wish to quit Quillan?");
  EXPECT_EQ(asked[0].title, "Leaving Quillan...");
  // The named flags are combined and converted to unsigned, so that the comparison with the
  // request's flags does not mix signed and unsigned values.
  EXPECT_EQ(asked[0].flags, unsigned(ui::kOkCancel | ui::kExclamation));
}

TEST(ShellTexts, StringTableAndHints) {
  // The settings are not loaded here, so the texts have to be available from a newly made state.
  AppState s;
  EXPECT_EQ(Text(s, 0), "0");
  EXPECT_EQ(Text(s, 2), "Quillan");
  EXPECT_EQ(Text(s, 6), "(none)");
  struct Hint {
    const char* array;
    int index;
    const char* text;
  } hints[] = {
      {"Command1", 0, "Wireframe Editor"}, {"Command1", 1, "Renderer"},        {"Command3d1", 0, "Start a new project"},
      {"Command3d1", 5, "No Function"},    {"Command3d1", 6, "Start Batch Render"}, {"Command3d1", 16, "Program Help"},
      {"Command2", 0, "Open a previously stored wireframe"}, {"Command2", 6, "Edit"}, {"Command2", 12, "Circles"},
  };
  // A hint is found in two steps: the control array and index give a number, and the number gives
  // the text.
  for (const Hint& h : hints) EXPECT_EQ(Text(s, HintNumber(h.array, h.index)), h.text) << h.array << h.index;
  // Goes through the same button list that the shell uses, so a button added there without a hint
  // fails here.
  for (int i : kRendererButtons) EXPECT_FALSE(Text(s, HintNumber("Command3d1", i)).empty()) << i;
  // Button 2 is one the tool bar layout leaves alone, and it has no hint. Like an unknown array
  // name it gives -1, which callers must check before asking for a text.
  EXPECT_EQ(HintNumber("Command3d1", 2), -1);
  EXPECT_EQ(HintNumber("Command9", 0), -1);
}

TEST(ShellHelp, EveryNamedContextHasItsPage) {
  std::string helpFile = quillan::testing::programFolder() + "/HELP FILES/Quillan OVERVIEW.html";
  namespace help = quillan::platform::help;
  // An empty error means that the page was found. The contents and the help on help are asked for
  // without a context id.
  EXPECT_EQ(help::resolve(helpFile, help::kContents).error, "");
  EXPECT_EQ(help::resolve(helpFile, help::kHelpOnHelp).error, "");
  // Each context id a dialog's Help button passes, and the heading of the
  // page it must open.
  const struct {
    int id;
    const char* heading;
  } contexts[] = {
      {540, "<h1>SOR: surface of revolution</h1>"}, {541, "<h1>INPUT: control points of a surface</h1>"},
      {1002, "<h1>Camera views</h1>"},              {1006, "<h1>Material library</h1>"},
      {1007, "<h1>Material editor</h1>"},           {1009, "<h1>Lights editor</h1>"},
      {1015, "<h1>Camera editor</h1>"},             {1031, "<h1>Rendering options</h1>"},
      {1040, "<h1>Layers</h1>"},                    {1044, "<h1>Create Surface</h1>"},
      {1118, "<h1>Boolean operations</h1>"},
  };
  for (const auto& c : contexts) {
    // Finding a page is not enough: an id could lead to the wrong one. The page is therefore read
    // and searched for the heading that belongs to the dialog.
    help::Topic t = help::resolve(helpFile, help::kContext, c.id);
    // Fatal, since without a resolved page there is nothing to open below. The contexts after it
    // are then not checked in that run.
    ASSERT_EQ(t.error, "") << c.id;
    std::ifstream in(t.page, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.heading), std::string::npos) << c.id << " opens " << t.page;
  }
}

// A page tells the user what to do; the number by which the program opens it
// is no help to them.
TEST(ShellHelp, NoPageShowsItsContextNumber) {
  // Iterating over a folder that does not exist throws, so a wrong path here fails the test
  // instead of passing with nothing read.
  const std::filesystem::path folder = quillan::testing::programFolder() + "/HELP FILES";
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Pictures and other files in the folder are passed over; they do not count as pages.
    if (entry.path().extension() != ".html") continue;
    ++pages;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Help context"), std::string::npos) << entry.path().filename();
  }
  // With no pages found the loop would check nothing and still pass. The count makes sure that a
  // real set of pages was read.
  EXPECT_GT(pages, 10);
}

}  // namespace

// The material library browser: the outline, the row a choice stands for,
// the name boxes, picture files, and a browse with its previews on the
// preview scene against a scripted ray tracer; then its window, offscreen.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "field_rules.h"
#include "material_editor.h"
#include "material_library.h"
#include "material_library_dialog.h"
#include "material_panel.h"
#include "procedures.h"
#include "program_fixture.h"
#include "projects.h"
#include "rendering.h"

namespace gdi = quillan::platform::gdi;
namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::setup;
using quillan::testing::ProgramFolder;
using quillan::testing::ScriptedService;

namespace {

std::vector<OutlineRow> shown(const MaterialLibrary& library) {
  std::vector<OutlineRow> rows = library.rows();
  for (OutlineRow& r : rows) r.expanded = true;
  return rows;
}

TEST(MaterialOutline, OrderBlocksAndDuplicates) {
  MaterialLibrary library(shell::App());
  const std::pair<const char*, std::int32_t> names[] = {
      {"Stones|Marble|White", 1}, {"Metals|Precious|Gold", 2}, {"Metals|Precious|Brass", 3},
      {"metals|x|y", 4},          {"Metals|Base|Iron", 5},     {"  Metals|Precious|Gold  ", 6},
      {"Woods", 7},               {"Glass|Clear", 8},          {"|x|y", 9},
      {"Metals||Tin", 10},
  };
  for (auto [name, index] : names) library.AddMaterialItem(name, "C" + std::to_string(index), index);
  const std::vector<OutlineRow> expected = {
      {"Glass", 1, 2},  {"Clear", 2, 1}, {"Metals", 1, 6},  {"Base", 2, 2},   {"Iron", 3, -5},
      {"Precious", 2, 3}, {"Brass", 3, -3}, {"Gold", 3, -2},  {"Stones", 1, 3}, {"Marble", 2, 2},
      {"White", 3, -1}, {"Woods", 1, 1}, {"metals", 1, 3}, {"x", 2, 2},      {"y", 3, -4},
  };
  EXPECT_EQ(shown(library), expected);
  EXPECT_EQ(library.Code(2), "C2");
  EXPECT_EQ(library.Code(6), "") << "a duplicate name keeps the first material";

  struct Case {
    const char* row;
    std::int32_t material;
  } cases[] = {
      {"Metals", 5},   // a category: the first material of its first sub-category
      {"Precious", 3}, // a sub-category: its first material
      {"Gold", 2},     {"Woods", 0}, {"Glass", 0}, {"Clear", 0},
  };
  for (const Case& c : cases) {
    int row = 0;
    while (expected[static_cast<std::size_t>(row)].text != c.row) ++row;
    EXPECT_EQ(library.RowMaterial(row), c.material) << c.row;
  }
  EXPECT_EQ(library.RowMaterial(-1), 0);
  EXPECT_EQ(library.FullPath(7), "Metals|Precious|Gold");
  EXPECT_EQ(library.FullPath(2), "Metals");

  library.Toggle(11);  // Woods: one row, nothing to open or close
  library.Toggle(2);
  EXPECT_TRUE(library.rows()[11].expanded);
  EXPECT_FALSE(library.rows()[2].expanded);
}

TEST(MaterialOutline, NameBoxesAreTidied) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"  wHITE carrara  ", "White carrara"}, {"", ""}, {"x", "X"}, {"GOLD", "Gold"}};
  for (const Case& c : cases) EXPECT_EQ(MaterialLibrary::NormaliseName(c.typed), c.shown) << c.typed;
}

class LibraryBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ProjectContent preview;
    preview.cameras = quillan::testing::FrontCameras();
    preview.objects = {quillan::testing::vt::triangle({-1, -1, 2}, {1, -1, 2}, {0, 1, 2}),
                       quillan::testing::vt::triangle({-2, -2, 3}, {2, -2, 3}, {0, 2, 3})};
    preview.width = 40;
    preview.height = 30;
    quillan::testing::WriteProject(program.program() + "/mattest.bak", preview);
    ASSERT_EQ(shell::OpenDatabase(shell::App().settings.LibraryPath, shell::App().project.LibraryDb), SceneStatus::Done);
  }
  void TearDown() override {
    SetMaterialLibraryRunner({});
    shell::CloseProject(shell::App());
    shell::CloseDatabases(shell::App());
  }
  static int row(const MaterialLibrary& library, const std::string& fullPath) {
    for (int r = 0; r < static_cast<int>(library.rows().size()); ++r) {
      if (library.FullPath(r) == fullPath) return r;
    }
    return -1;
  }
  std::string scene() const { return shell::App().settings.WorkFolder + "/mattest.dat"; }

  ProgramFolder program{{"Metals|Precious|Gold", "Stones|Marble|White marble"}};
  ScriptedService service;
};

TEST_F(LibraryBrowseTest, EachPreviewDressesTheSceneAndRendersIntoTheThumbnail) {
  std::vector<std::string> atStart;
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    atStart = quillan::testing::MaterialNames(scene());
    library.Select(row(library, "Metals|Precious|Gold"));
    EXPECT_EQ(library.nameBox(MaterialLibrary::Description), "Gold");
    EXPECT_EQ(library.nameBox(MaterialLibrary::Category), "Metals");
    EXPECT_EQ(library.nameBox(MaterialLibrary::SubCategory), "Precious");
    EXPECT_EQ(quillan::testing::ObjectMaterials(scene()), (std::vector<std::int32_t>{1, 1}));
    const QImage* thumbnail = gdi::dcImage(library.Thumbnail());
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSize(40, 30));
    EXPECT_EQ(gdi::pixel(library.Thumbnail(), 5, 29), gdi::rgb(200, 60, 30)) << "the ray tracer's last row";
    library.Select(row(library, "Stones|Marble|White marble"));
    EXPECT_EQ(quillan::testing::MaterialNames(scene()),
              (std::vector<std::string>{"Metals|Precious|Gold", "Stones|Marble|White marble"}));
    EXPECT_EQ(quillan::testing::ObjectMaterials(scene()), (std::vector<std::int32_t>{2, 2}));
    library.Command(MaterialLibrary::Ok);
  });
  EXPECT_EQ(shell::ShowMaterialList(shell::App().project.LibraryDb), 2);
  EXPECT_TRUE(atStart.empty());
  EXPECT_EQ(service.render.projects, (std::vector<std::string>{scene(), scene()}));
  EXPECT_EQ(service.render.phase3, 2);
  EXPECT_FALSE(std::filesystem::exists(shell::App().settings.WorkFolder + "/mattest.bmp"));
  // The browse's work files go with it.
  EXPECT_FALSE(std::filesystem::exists(scene()));
  EXPECT_FALSE(std::filesystem::exists(shell::TempImagePath(shell::App())));
  EXPECT_TRUE(program.messages.empty());
  EXPECT_EQ(EditorBusy(), 0);

  // The next browse starts from the pristine scene again.
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    atStart = quillan::testing::MaterialNames(scene());
    library.Command(MaterialLibrary::Cancel);
  });
  EXPECT_EQ(shell::ShowMaterialList(shell::App().project.LibraryDb), 0);
  EXPECT_TRUE(atStart.empty());
}

TEST_F(LibraryBrowseTest, AFailingPreviewStopsWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(ScriptedService::Render&)> script;
    const char* message;
  } cases[] = {
      {"fails", [](ScriptedService::Render& r) { r.failAtStep = 3; }, "out of rays"},
      {"never finishes", [](ScriptedService::Render& r) { r.neverComplete = true; }, "past the last row"},
  };
  for (const Case& c : cases) {
    service.render = {};
    c.script(service.render);
    program.messages.clear();
    SetMaterialLibraryRunner([&](MaterialLibrary& library) {
      library.Select(row(library, "Metals|Precious|Gold"));
      library.Command(MaterialLibrary::Cancel);
    });
    EXPECT_EQ(shell::ShowMaterialList(shell::App().project.LibraryDb), 0) << c.what;
    EXPECT_LE(service.render.step, 31) << c.what;
    EXPECT_EQ(service.render.phase3, 1) << c.what;
    ASSERT_EQ(program.messages.size(), 1u) << c.what;
    EXPECT_NE(program.messages[0].text.find(c.message), std::string::npos) << program.messages[0].text;
  }
}

TEST_F(LibraryBrowseTest, ButtonsAndTheBusyGuard) {
  // Another set-up dialog runs: the browser does not open.
  bool ran = false;
  SetMaterialLibraryRunner([&](MaterialLibrary&) { ran = true; });
  TakeEditorBusy();
  EXPECT_EQ(shell::ShowMaterialList(shell::App().project.LibraryDb), 0);
  ReleaseEditorBusy();
  EXPECT_FALSE(ran);

  // New and Edit... hand the guard to the material editor, which takes it
  // for its own run, and take it back; Add without a project copies nothing.
  struct Run {
    std::int32_t database, material;
    std::int16_t busy;
  };
  std::vector<Run> editorRuns;
  SetMaterialEditorRunner([&](MaterialEditor& editor) {
    editorRuns.push_back({editor.database(), editor.material(), EditorBusy()});
    editor.Command(4);
  });
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    library.Select(row(library, "Metals|Precious|Gold"));
    EXPECT_FALSE(library.Command(MaterialLibrary::New));
    EXPECT_FALSE(library.Command(MaterialLibrary::Edit));
    EXPECT_EQ(EditorBusy(), -1);
    EXPECT_FALSE(library.Command(MaterialLibrary::Add));
    library.Command(MaterialLibrary::Cancel);
  });
  const std::int32_t libraryDb = shell::App().project.LibraryDb;
  shell::ShowMaterialList(libraryDb);
  SetMaterialEditorRunner({});
  ASSERT_EQ(editorRuns.size(), 2u);
  EXPECT_NE(editorRuns[0].database, libraryDb) << "the installed library is not written";
  EXPECT_EQ(editorRuns[0].database, shell::App().project.LibraryDb) << "the user's own copy";
  EXPECT_EQ(shell::App().settings.LibraryPath, shell::App().settings.UserLibraryPath);
  EXPECT_EQ(editorRuns[0].material, 0) << "New";
  EXPECT_EQ(editorRuns[1].material, 1) << "Edit... of Gold";
  for (const Run& r : editorRuns) EXPECT_EQ(r.busy, -1);
  EXPECT_EQ(EditorBusy(), 0);
  EXPECT_TRUE(program.messages.empty());
}

TEST_F(LibraryBrowseTest, APreviewGoesWithTheMaterialThatMadeIt) {
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    library.Select(row(library, "Metals|Precious|Gold"));
    EXPECT_EQ(gdi::pixel(library.Thumbnail(), 5, 29), gdi::rgb(200, 60, 30)) << "the preview";
    library.Select(row(library, "Metals|Precious"));
    EXPECT_EQ(gdi::pixel(library.Thumbnail(), 5, 29), gdi::rgb(192, 192, 192)) << "a sub-category shows no material";
    library.Command(MaterialLibrary::Cancel);
  });
  shell::ShowMaterialList(shell::App().project.LibraryDb);
  EXPECT_EQ(service.render.phase3, 1);
}

// The installed library is only read: New and Edit work on the user's own
// copy, made at the first of them, and the library stays open on it.
TEST_F(LibraryBrowseTest, ChangesGoToTheUsersOwnCopyOfTheLibrary) {
  shell::AppState& app = shell::App();
  const std::string shipped = app.settings.ShippedLibraryPath;
  ASSERT_EQ(app.settings.LibraryPath, shipped);
  const std::string before = quillan::testing::TempFolder::read(shipped);
  std::vector<std::int32_t> edited;
  SetMaterialEditorRunner([&](MaterialEditor& editor) {
    edited.push_back(editor.database());
    std::int32_t index = 0;
    MaterialHeader h = quillan::testing::materialHeader("Woods|Polished|Oak", "OAK");
    EXPECT_EQ(shell::AccessMaterialHeader(command::Add, editor.database(), index, h), SceneStatus::Done);
    editor.Command(4);
  });
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    library.Select(row(library, "Metals|Precious|Gold"));
    library.Command(MaterialLibrary::New);
    library.Select(row(library, "Metals|Precious|Gold"));
    library.Command(MaterialLibrary::Edit);
    library.Command(MaterialLibrary::Cancel);
  });
  shell::ShowMaterialList(app.project.LibraryDb);
  SetMaterialEditorRunner({});
  EXPECT_TRUE(program.messages.empty()) << program.messages[0].text;
  EXPECT_EQ(app.settings.LibraryPath, app.settings.UserLibraryPath);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[0], app.project.LibraryDb);
  EXPECT_EQ(edited[1], app.project.LibraryDb);
  EXPECT_EQ(quillan::testing::MaterialNames(app.project.LibraryDb),
            (std::vector<std::string>{"Metals|Precious|Gold", "Stones|Marble|White marble", "Woods|Polished|Oak",
                                      "Woods|Polished|Oak"}));
  EXPECT_EQ(quillan::testing::TempFolder::read(shipped), before) << "the installed library is untouched";
  // The next start opens the user's copy.
  shell::CloseDatabases(app);
  shell::AppState next;
  shell::LoadSettings(next);
  EXPECT_EQ(next.settings.LibraryPath, app.settings.UserLibraryPath);
}

TEST_F(LibraryBrowseTest, AddCopiesIntoTheOpenProjectAndSelectsIt) {
  quillan::testing::ProjectContent content;
  content.cameras = quillan::testing::FrontCameras();
  const std::string path = shell::App().settings.ProjectsFolder + "ADD.QN";
  quillan::testing::WriteProject(path, content);
  shell::App().project.ProjectPath = path;
  ASSERT_TRUE(shell::OpenDatabases(shell::App()));
  shell::ReadMaterialList(shell::App().project.ProjectDb);
  SetMaterialLibraryRunner([&](MaterialLibrary& library) {
    library.Select(row(library, "Stones|Marble|White marble"));
    EXPECT_FALSE(library.Command(MaterialLibrary::Add)) << "the browser stays open";
    library.Command(MaterialLibrary::Cancel);
  });
  shell::ShowMaterialList(shell::App().project.LibraryDb);
  EXPECT_EQ(quillan::testing::MaterialNames(shell::App().project.ProjectDb),
            std::vector<std::string>{"Stones|Marble|White marble"});
  EXPECT_EQ(shell::Materials().SelectedRow(), 1);
  EXPECT_EQ(shell::App().material.CurrentMaterial, 1);
  shell::CloseDatabases(shell::App());
}

TEST_F(LibraryBrowseTest, PictureFilesInPlaceOfTheThumbnail) {
  QImage picture(12, 9, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString(program.program() + "/wood.grain.bmp"), "BMP"));
  std::ofstream(program.program() + "/broken.BMP") << "no picture";
  MaterialLibrary& library = MaterialLibraryDialog();
  library.Begin(shell::App().project.LibraryDb);
  EXPECT_EQ(library.PictureFiles(), (std::vector<std::string>{"broken.BMP", "wood.grain.bmp"}));
  library.SwapThumbnailAndFiles();
  EXPECT_TRUE(library.FileListShown());
  EXPECT_FALSE(library.ThumbnailShown());
  library.FileClicked("wood.grain.bmp");
  EXPECT_EQ(library.nameBox(MaterialLibrary::SubCategory), "wood");
  EXPECT_TRUE(library.FileChosen("wood.grain.bmp"));
  EXPECT_FALSE(library.FileListShown());
  EXPECT_EQ(gdi::dcImage(library.Thumbnail())->size(), QSize(12, 9));
  EXPECT_EQ(gdi::pixel(library.Thumbnail(), 3, 3), gdi::rgb(10, 200, 30));
  EXPECT_FALSE(library.FileChosen("broken.BMP"));
  EXPECT_EQ(program.texts(), std::vector<std::string>{"Unable to locate " + program.program() + "/broken.BMP"});
  EXPECT_EQ(gdi::dcImage(library.Thumbnail())->size(), QSize(12, 9)) << "the thumbnail keeps its picture";
}

TEST_F(LibraryBrowseTest, TheWindowDrivenWithClicks) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    frmListMaterial* w = LoadedMaterialLibraryWindow();
    ASSERT_NE(w, nullptr);
    ran = true;
    EXPECT_EQ(w->windowTitle(), "Material List");
    QTreeWidget* outline = w->ui.Outline1;
    ASSERT_EQ(outline->topLevelItemCount(), 2);
    EXPECT_EQ(outline->topLevelItem(0)->text(0), "Metals");
    QTreeWidgetItem* gold = w->OutlineItem(2);
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->text(0), "Gold");
    outline->scrollToItem(gold);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(gold).center());
    EXPECT_EQ(w->ui.Text1_0->toPlainText(), "Gold");
    EXPECT_EQ(w->ui.Text1_1->text(), "Metals");
    EXPECT_TRUE(w->ui.Picture1->isVisible());
    EXPECT_EQ(gdi::pixel(MaterialLibraryDialog().Thumbnail(), 20, 15), gdi::rgb(200, 60, 30));
    // A category's double click closes it.
    QTreeWidgetItem* metals = outline->topLevelItem(0);
    const QPoint at = outline->visualItemRect(metals).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(metals->isExpanded());
    w->ui.Text1_2->setFocus();
    w->ui.Text1_2->selectAll();
    QTest::keyClicks(w->ui.Text1_2, "  bRIGHT ");
    QTest::keyClick(w->ui.Text1_2, Qt::Key_Return);
    EXPECT_EQ(w->ui.Text1_2->text(), "Bright");
    QTest::mouseClick(w->ui.Command1_0, Qt::LeftButton);
  });
  EXPECT_EQ(shell::ShowMaterialList(shell::App().project.LibraryDb), 1);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(LoadedMaterialLibraryWindow()->isVisible());
}

}  // namespace

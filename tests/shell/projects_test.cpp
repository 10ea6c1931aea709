// Projects: a new one by import, opening from the dialog and the recent
// list, closing, and the one default light; on the real scene database,
// viewport module and camera views, with a scripted converter.
#include <gtest/gtest.h>

#include <filesystem>

#include "camera_views.h"
#include "program_fixture.h"
#include "project_testing.h"
#include "projects.h"
#include "viewers.h"

namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::ProgramFolder;
using quillan::testing::ScriptedService;
using Folder = quillan::testing::TempFolder;

namespace {

// A small valid drawing: a header with both extents and one line. The scripted converter takes its
// objects and scene size from importContent, so this text matters for the checks made before the
// conversion.
const std::string kDxf =
    "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n-1.0\n20\n-1.0\n30\n0.0\n9\n$EXTMAX\n10\n1.0\n20\n1.0\n30\n2.0\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n-1.0\n20\n-1.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n2.0\n0\nENDSEC\n0\nEOF\n";

// Gives each test its own program folder, a scripted converter that yields one triangle, and a
// runner that answers the camera views. A test normally chooses a file, calls NewProject and then
// looks at App(), the converter's log and the messages.
class ProjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.importContent.cameras = quillan::testing::FrontCameras();
    service.importContent.objects = {quillan::testing::vt::triangle({-0.5, -0.5, 1}, {0.5, -0.5, 1}, {0, 0.5, 1})};
    // The box is uneven so that its middle differs on each axis: (-2 + 6) / 2 = 2, (-4 + 8) / 2 =
    // 2 and (0 + 3) / 2 = 1.5. The default light is expected there.
    service.importContent.sceneMin = {-2, -4, 0};
    service.importContent.sceneMax = {6, 8, 3};
    // One position chosen means one viewer after opening, which the tests count.
    chooseViews({0});
  }
  void TearDown() override {
    CloseProject(App());
    setup::SetCameraViewsRunner({});
  }
  // The camera views choose these list positions (none: cancel).
  void chooseViews(std::vector<int> positions) {
    // The positions are captured by value, since the runner is kept and used later, when a project
    // opens.
    setup::SetCameraViewsRunner([positions](setup::CameraViews& views) {
      for (int p : positions) views.Click(p);
      if (positions.empty()) views.Cancel();
      else views.Ok();
    });
  }
  // Copies the log up to and including the first "259" entry that is not the material library,
  // which is the opening of the project. What the program does after that is left out of the
  // comparison.
  std::vector<std::string> untilLibraryOpened() const {
    std::vector<std::string> out;
    for (const std::string& e : service.log) {
      out.push_back(e);
      if (e.rfind("259 ", 0) == 0 && e != "259 MATERIAL.LIB") break;
    }
    return out;
  }

  ProgramFolder program;
  ScriptedService service;
  Folder elsewhere;
};

TEST_F(ProjectsTest, ImportMakesTheProjectInTheProjectsFolderAndOpensIt) {
  const std::string source = elsewhere.write("drawings/HOUSE.DXF", kDxf);
  // The answer to the file dialog has to be set before NewProject, which asks for the file.
  program.chooseFile(source);
  NewProject(App());

  const ProjectState& p = App().project;
  ASSERT_EQ(program.dialogs.size(), 1u);
  EXPECT_EQ(program.dialogs[0].title, "Import Wireframe");
  // The dialog gets the folder without its final slash, while the setting has one.
  EXPECT_EQ(program.dialogs[0].startFolder + "/", App().settings.DxfFolder);
  EXPECT_EQ(p.ProjectPath, App().settings.ProjectsFolder + "HOUSE.QN");
  EXPECT_EQ(p.ProjectFileName, "HOUSE.QN");
  EXPECT_TRUE(std::filesystem::exists(p.ProjectPath));
  // The import is written to a work file with .new added to the name; once it has succeeded, that
  // file must be gone and the project present under its own name.
  EXPECT_FALSE(std::filesystem::exists(p.ProjectPath + ".new"));
  EXPECT_NE(p.ProjectDb, 0);
  EXPECT_NE(p.LibraryDb, 0);
  EXPECT_EQ(Viewers().SlotsInUse(), std::vector<int>{1});
  EXPECT_EQ(App().recent.caption[1], p.ProjectPath);
  // The text after << is evaluated on failure alone, so taking the first message does no harm
  // while the list is empty.
  EXPECT_TRUE(program.messages.empty()) << program.texts()[0];

  ASSERT_EQ(service.imports.size(), 1u);
  EXPECT_EQ(service.imports[0].SourcePath, source);
  EXPECT_EQ(service.imports[0].ConverterPath, App().settings.ImportFormats[0].ConverterPath);
  // The objects are counted, the settings read and the one light added
  // while the new database is open; then the library opens before the project.
  EXPECT_EQ(untilLibraryOpened(), (std::vector<std::string>{"513", "269/3", "279/8", "299/10", "300/10", "260 HOUSE.QN.new",
                                                             "259 MATERIAL.LIB", "259 HOUSE.QN"}));
  std::int32_t lights = 0;
  LightRecord light;
  ASSERT_EQ(AccessLightRecord(command::Count, p.ProjectDb, lights, light), SceneStatus::Done);
  EXPECT_EQ(lights, 1);
  // Records are numbered from 1, so this is the first and only light.
  std::int32_t index = 1;
  ASSERT_EQ(AccessLightRecord(command::Get, p.ProjectDb, index, light), SceneStatus::Done);
  // The middle of the scene box from SetUp, (-2, -4, 0) to (6, 8, 3), and not of the drawing's own
  // extents.
  EXPECT_EQ(light.Position, (Vec3{2, 2, 1.5}));
  EXPECT_EQ(light.Colour, (Vec3{1, 1, 1}));
  std::string name;
  ASSERT_EQ(AccessRecordName(command::GetName, p.ProjectDb, record_type::Light, index, name), SceneStatus::Done);
  // Blanks around the stored name are removed first, so padding does not count as a difference.
  EXPECT_EQ(setup::TrimBlanks(name), "LIGHT SOURCE 1");
}

// Runs four imports that end differently. A name with several points is cut at the first, so
// A.B.DXF gives A. Cancelling the views still leaves a finished project file and its name, but
// nothing open; a failed converter leaves neither file nor name.
TEST_F(ProjectsTest, ImportOutcomes) {
  struct Case {
    const char* what;
    const char* file;
    bool importFails;
    std::vector<int> views;
    int filterIndex;
    bool opened;         // databases open, a viewer
    const char* base;    // the project's name afterwards ("" for none)
    const char* message; // the start of the one message, null for none
  } cases[] = {
      {"several points", "A.B.DXF", false, {1}, 1, true, "A", nullptr},
      {"all files", "PLAN.TXT", false, {0}, 2, true, "PLAN", nullptr},
      {"views cancelled", "SHED.DXF", false, {}, 1, false, "SHED", nullptr},
      {"converter failed", "BAD.DXF", true, {0}, 1, false, "", "File "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing the last case's project and clearing both lists lets the counts below belong to this
    // case alone.
    CloseProject(App());
    program.messages.clear();
    service.imports.clear();
    service.importFails = c.importFails;
    chooseViews(c.views);
    program.chooseFile(elsewhere.write(c.file, kDxf), c.filterIndex);
    NewProject(App());
    const ProjectState& p = App().project;
    EXPECT_EQ(p.ProjectBaseName, c.base);
    EXPECT_EQ(p.ProjectDb != 0 && p.LibraryDb != 0, c.opened);
    EXPECT_EQ(Viewers().SlotsInUse().size(), c.opened ? 1u : 0u);
    // "All Files" has no converter of its own: the DXF converter reads it.
    ASSERT_EQ(service.imports.size(), 1u);
    EXPECT_EQ(service.imports[0].ConverterPath, App().settings.ImportFormats[0].ConverterPath);
    if (c.message) {
      ASSERT_EQ(program.messages.size(), 1u);
      // The message names the project that was to be made, BAD.QN, and not the drawing.
      const std::string path = App().settings.ProjectsFolder + "BAD.QN";
      EXPECT_EQ(program.messages[0].text.rfind("File " + path + " not imported!", 0), 0u) << program.messages[0].text;
      EXPECT_EQ(program.messages[0].title, "Conversion Error");
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    } else {
      EXPECT_TRUE(program.messages.empty());
      // Holds for the cancelled views as well, since the project was complete before they were
      // shown.
      EXPECT_TRUE(std::filesystem::exists(App().settings.ProjectsFolder + c.base + ".QN"));
    }
  }
  service.importFails = false;
}

// A file that is no DXF, or a drawing with nothing to render, makes no
// project and says so in one message.
TEST_F(ProjectsTest, ADrawingThatIsNoDxfOrHoldsNothingMakesNoProject) {
  struct Case {
    const char* what;
    const char* file;
    // A std::string because the picture contains zero bytes. It is built with its length of 16, as
    // a plain literal would end at the first zero.
    std::string text;
    // True in the first three rows although they are refused, which shows that the refusal does
    // not depend on what the converter would find.
    bool objects;         // the converter finds objects
    // The drawing without entities is sent to the converter and refused after it, so it is the one
    // row with both an import and a message.
    bool imported;        // the import message is sent
    const char* message;  // the start of the one message, null for none
  } cases[] = {
      {"a picture", "PICTURE.DXF", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true, false, "PICTURE.DXF is not a DXF file."},
      {"a text", "NOTES.DXF", "Shopping:\nbread\n", true, false, "NOTES.DXF is not a DXF file."},
      {"an empty file", "EMPTY.DXF", "", true, false, "The drawing holds nothing to render"},
      {"a drawing without entities", "BARE.DXF", kDxf, false, true, "The drawing holds nothing to render"},
      {"comments before the first section", "NOTED.DXF", "999\nmade by hand\n" + kDxf, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseProject(App());
    program.messages.clear();
    service.imports.clear();
    // The content lasts from case to case and SetUp put a triangle in it, so it is emptied before
    // the case decides whether there are objects.
    service.importContent.objects.clear();
    if (c.objects) service.importContent.objects = {quillan::testing::vt::triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1})};
    const std::string source = elsewhere.write(c.file, c.text);
    program.chooseFile(source);
    NewProject(App());
    EXPECT_EQ(service.imports.size(), c.imported ? 1u : 0u);
    EXPECT_EQ(Folder::read(source), c.text) << "the file is left as it was";
    // The project takes the drawing's name without its extension: PICTURE.DXF would become
    // PICTURE.QN.
    const std::string project = App().settings.ProjectsFolder + std::filesystem::path(c.file).stem().string() + ".QN";
    // A row without a message is the one that must leave a project file behind.
    EXPECT_EQ(std::filesystem::exists(project), c.message == nullptr);
    EXPECT_FALSE(std::filesystem::exists(project + ".new"));
    if (c.message) {
      ASSERT_EQ(program.messages.size(), 1u);
      EXPECT_EQ(program.messages[0].text.rfind(c.message, 0), 0u) << program.messages[0].text;
      EXPECT_EQ(App().project.ProjectDb, 0);
    } else {
      EXPECT_TRUE(program.messages.empty()) << program.texts()[0];
    }
  }
}

// A project made without all of its drawing: opened, and the user told
// once what it does not show, as a notice.
TEST_F(ProjectsTest, WhatAnImportLeavesOutIsShownOnceAsANotice) {
  service.importWarning = "1 entity was left out, of kinds the drawing cannot hold: 1 HATCH.";
  chooseViews({1});
  program.chooseFile(elsewhere.write("LATER.DXF", kDxf));
  NewProject(App());
  service.importWarning.clear();
  EXPECT_NE(App().project.ProjectDb, 0);
  ASSERT_EQ(program.messages.size(), 1u);
  const ui::MessageRequest& m = program.messages[0];
  // The notice gives the full path of the finished project together with the converter's own
  // words.
  EXPECT_NE(m.text.find(App().settings.ProjectsFolder + "LATER.QN"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("1 HATCH"), std::string::npos) << m.text;
  EXPECT_EQ(m.title, "Import Wireframe");
  // Other flags may be set beside this one, so the value is masked before the comparison.
  EXPECT_EQ(m.flags & ui::kInformation, ui::kInformation);
}

// Three attempts at the same import, with the project's bytes compared after each. The file chosen
// once serves all three dialogs.
TEST_F(ProjectsTest, AnImportThatWouldReplaceAProjectAsksFirst) {
  const std::string existing = App().settings.ProjectsFolder + "HOUSE.QN";
  quillan::testing::ProjectContent old;
  old.cameras = quillan::testing::FrontCameras();
  // This older project has cameras but no objects, so the imported one with its triangle cannot
  // have the same content.
  quillan::testing::WriteProject(existing, old);
  const std::string before = Folder::read(existing);
  program.chooseFile(elsewhere.write("HOUSE.DXF", kDxf));

  // No: nothing is imported and the project stays.
  program.answer = [](const ui::MessageRequest&) { return ui::kNo; };
  NewProject(App());
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_NE(program.messages[0].text.find("exists already"), std::string::npos);
  EXPECT_TRUE(service.imports.empty());
  EXPECT_EQ(Folder::read(existing), before);

  // Yes, but the converter fails: the old project is still there.
  program.answer = [](const ui::MessageRequest&) { return ui::kYes; };
  // Agreeing to the replacement must not cost the old project: it may be replaced after a
  // successful conversion, not before.
  service.importFails = true;
  NewProject(App());
  EXPECT_EQ(service.imports.size(), 1u);
  EXPECT_EQ(Folder::read(existing), before);

  // Yes and done: the new project takes its place and opens.
  service.importFails = false;
  // The answer is still Yes from the step before, so the sole change is that the converter now
  // succeeds.
  NewProject(App());
  EXPECT_NE(Folder::read(existing), before);
  EXPECT_NE(App().project.ProjectDb, 0);
}

// While another process has the project open, agreeing to replace it is not enough. The import is
// refused before the converter is called, and the other process can go on writing its records.
TEST_F(ProjectsTest, AnImportOverAProjectOpenInAnotherProcessIsRefused) {
  const std::string existing = App().settings.ProjectsFolder + "HOUSE.QN";
  ASSERT_TRUE(quillan::testing::make_project(existing, 1, 10));
  quillan::testing::OtherProcess other(existing, 1, 10);
  // The import must not start until the other process reports that it is ready, or the file might
  // not be in use yet.
  ASSERT_TRUE(other.ready());
  program.chooseFile(elsewhere.write("HOUSE.DXF", kDxf));
  program.answer = [](const ui::MessageRequest&) { return ui::kYes; };  // replace it
  NewProject(App());
  // The first message is the question whether to replace the project, the second is the refusal,
  // hence index 1 below.
  ASSERT_EQ(program.messages.size(), 2u);
  EXPECT_EQ(program.messages[1].text, "File " + existing + " not imported!\n\n" + existing +
                                          " cannot be saved: it is in use by another program or window. Close it "
                                          "there and try again.");
  EXPECT_TRUE(service.imports.empty()) << "refused before the work";
  EXPECT_EQ(App().project.ProjectDb, 0);

  // The other process has to finish before its records are counted.
  ASSERT_TRUE(other.finish());
  std::int32_t n = 0;
  EXPECT_EQ(quillan::testing::series_of(existing, n), 1);
  EXPECT_EQ(n, 210) << "every record of the other process is there";
}

TEST_F(ProjectsTest, ImportFailuresNameTheProjectNotTheWorkFile) {
  const std::string project = App().settings.ProjectsFolder + "FULL.QN";
  service.importFails = true;
  // The converter knows just the work file and names FULL.QN.new in its error. The user must read
  // FULL.QN there, the same path as in the first line of the message.
  service.importError = "The project " + project + ".new cannot be written: the disk is full.";
  program.chooseFile(elsewhere.write("FULL.DXF", kDxf));
  NewProject(App());
  service.importFails = false;
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0].text,
            "File " + project + " not imported!\n\nThe project " + project + " cannot be written: the disk is full.");
}

// With the pending flag set, NewProject takes its source from the editor's fields in place of the
// dialog, and clears the flag so that the next call asks again.
TEST_F(ProjectsTest, TheAutomaticImportReadsTheSavedFileOnce) {
  const std::string saved = elsewhere.write("work/TOWER.DXF", kDxf);
  EditorFields& editor = App().editor;
  editor.AutoImportPending = true;
  editor.AutoImportTitle = "TOWER.DXF";
  // The full path comes from this field; the title above holds the bare file name.
  editor.WireframeFileName = saved;
  NewProject(App());
  EXPECT_TRUE(program.dialogs.empty());
  ASSERT_EQ(service.imports.size(), 1u);
  EXPECT_EQ(service.imports[0].SourcePath, saved);
  EXPECT_FALSE(editor.AutoImportPending);
  EXPECT_EQ(App().project.ProjectPath, App().settings.ProjectsFolder + "TOWER.QN");
  EXPECT_NE(App().project.ProjectDb, 0);

  // The next New asks for a file again.
  program.answer = [](const ui::MessageRequest&) { return ui::kYes; };
  // An empty name stands for a cancelled dialog, so the import count below must stay at 1.
  program.chooseFile("");
  NewProject(App());
  // The automatic import opened no dialog, so this is the first one of the test.
  EXPECT_EQ(program.dialogs.size(), 1u);
  EXPECT_EQ(service.imports.size(), 1u);
}

TEST_F(ProjectsTest, OpenUsesTheFolderChosenAndRecentItemsTheirPath) {
  const std::string other = elsewhere.file("shared/GARDEN.QN");
  // The project is written straight into this folder, so it has to exist first.
  std::filesystem::create_directories(elsewhere.file("shared"));
  quillan::testing::ProjectContent content;
  content.cameras = quillan::testing::FrontCameras();
  quillan::testing::WriteProject(other, content);

  program.chooseFile(other);
  OpenProjectCommand(App());
  ASSERT_EQ(program.dialogs.size(), 1u);
  EXPECT_EQ(program.dialogs[0].title, "Open Project");
  EXPECT_EQ(program.dialogs[0].filter, "Quillan (*.QN)|*.QN|All Files (*.*)|*.*");
  EXPECT_EQ(App().project.ProjectPath, other);
  EXPECT_EQ(App().project.ProjectFileName, "GARDEN.QN");
  EXPECT_NE(App().project.ProjectDb, 0);
  // A project opened from another folder is put at position 1 of the recent list with its full
  // path.
  EXPECT_EQ(App().recent.caption[1], other);

  // Open again while it is open: No keeps it; Yes closes it first.
  program.answer = [](const ui::MessageRequest&) { return ui::kNo; };
  // Kept so that a No can be shown to leave the same database handle in place.
  const std::int32_t db = App().project.ProjectDb;
  // The file chosen earlier is still set, so the question about the current project is the sole
  // thing that can stop this call.
  OpenProjectCommand(App());
  EXPECT_EQ(program.texts(), std::vector<std::string>{"Exit current project?"});
  EXPECT_EQ(App().project.ProjectDb, db);
  // A recent item asks the same.
  OpenRecentProject(App(), 1);
  // The messages are not cleared in between, so the list holds the question from the command and
  // the one from the recent item.
  EXPECT_EQ(program.texts(), (std::vector<std::string>{"Exit current project?", "Exit current project?"}));
  EXPECT_EQ(App().project.ProjectDb, db);

  // With nothing open the recent item has no question to ask, and it opens although the answer is
  // still No.
  CloseProject(App());
  OpenRecentProject(App(), 1);
  EXPECT_EQ(App().project.ProjectPath, other);
  EXPECT_NE(App().project.ProjectDb, 0);

  // A recent file that is gone does nothing and stays listed.
  CloseProject(App());
  // This path was never written, so it stands for a file that has been removed since it was
  // listed.
  App().recent.caption[2] = elsewhere.file("GONE.QN");
  OpenRecentProject(App(), 2);
  EXPECT_EQ(App().project.ProjectDb, 0);
  EXPECT_EQ(App().recent.caption[2], elsewhere.file("GONE.QN"));
}

// Whether a project is open must depend on the project and not on its viewers: it stays open after
// the last one is unloaded, and closing it must still release the databases and the selection.
TEST_F(ProjectsTest, AProjectWithoutViewersIsStillOpenAndCloses) {
  program.chooseFile(elsewhere.write("HOUSE.DXF", kDxf));
  NewProject(App());
  ASSERT_NE(App().project.ProjectDb, 0);
  // Something selected, then every viewer closed by hand.
  ViewerSet& viewers = Viewers();
  viewers.Resize(1, 900, 700, 0, 0);
  // The rectangle runs from (1, 1) to (899, 699) in a viewer of 900 by 700, so it takes in the
  // whole view and with it the one triangle.
  viewers.MouseDown(1, 1, 1);
  viewers.MouseUp(1, 899, 699, MouseButton::Left, false);
  ASSERT_EQ(viewers.SelectionCount(), 1);
  viewers.Unload(1);
  EXPECT_TRUE(ProjectIsOpen(App()));

  // Copied now because CloseProject empties ProjectPath, and the file is opened again below.
  const std::string path = App().project.ProjectPath;
  CloseProject(App());
  EXPECT_EQ(App().project.ProjectDb, 0);
  EXPECT_EQ(App().project.LibraryDb, 0);
  EXPECT_EQ(App().project.ProjectPath, "");
  EXPECT_FALSE(ProjectIsOpen(App()));
  // The selection went with the project, in the module too.
  EXPECT_EQ(viewers.SelectionCount(), 0);
  EXPECT_EQ(viewers.GetSelectionCount(), 0);
  // Written and closed: the file opens again at once.
  std::int32_t handle = 0;
  EXPECT_EQ(OpenDatabase(path, handle), SceneStatus::Done);
  // This handle was opened by the test itself and is unknown to App(), so TearDown would not close
  // it.
  CloseDatabase(path, handle);
}

// The first cross product fixes the direction, x times y giving z. The last one checks each
// component: 3 * 7 - 4 * 6 = -3, 4 * 5 - 2 * 7 = 6 and 2 * 6 - 3 * 5 = -3.
TEST(ProjectVectors, SumAndCrossProduct) {
  Vec3 r;
  VecAdd(r, {1, 2, 3}, {-4, 0.5, 6});
  EXPECT_EQ(r, (Vec3{-3, 2.5, 9}));
  VecCross(r, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(r, (Vec3{0, 0, 1}));
  VecCross(r, {2, 3, 4}, {5, 6, 7});
  EXPECT_EQ(r, (Vec3{-3, 6, -3}));
}

}  // namespace

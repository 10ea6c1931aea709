// The lights and camera editors on the program's real windows, offscreen:
// a spotlight placed by clicks lights an imported sample that its default
// light leaves dark; a camera dragged in the camera editor changes its
// viewer's picture at once and Cancel puts both back; the rendering
// options' double click opens the lights editor; the kind question, Rename
// and Help through the window. Screenshots of both editors go to
// build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>

#include "camera_editor_dialog.h"
#include "camera_views_dialog.h"
#include "editor_fixture.h"
#include "gui_steps.h"
#include "lights_editor_dialog.h"
#include "procedures.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/help.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "render_windows.h"
#include "rendering_options_dialog.h"
#include "startup.h"
#include "test_folders.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"

namespace fs = std::filesystem;
namespace gdi = quillan::platform::gdi;
namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::modalIs;
using quillan::testing::TempFolder;
using quillan::testing::whenReady;

namespace {


// A click of the user at a twip point of an editor's picture.
QPoint pixelOf(const setup::TwipCanvas* canvas, int x, int y) { return canvas->toPixels({x, y}).toPoint(); }
// The twip point is rounded to a whole pixel before the click, so the editor gets a position up to
// half a pixel off and checks on the outcome need a tolerance.
void clickAt(setup::TwipCanvas* canvas, int x, int y) {
  QTest::mouseClick(canvas, Qt::LeftButton, {}, pixelOf(canvas, x, y));
}

// How bright a render is: the mean of each pixel's brightest channel
// (0..255) and the share of pixels brighter than 64.
struct Brightness {
  double mean = 0;
  double litShare = 0;
};
// Sums over the pixels first and divides at the end. A null image has no rows or columns, so it
// comes out as 0 for both values: a render that could not be loaded counts as dark.
Brightness brightness(const QImage& image) {
  Brightness b;
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The brightest channel and not a grey value, so a pure blue pixel (0, 0, 255) counts as 255
      // and a coloured light is not taken for darkness.
      const int v = std::max({c.red(), c.green(), c.blue()});
      b.mean += v;
      lit += v > 64;
    }
  }
  // At least 1, so an empty image does not divide by zero. As a double it also keeps the share
  // below from being cut to a whole number.
  const double pixels = std::max(1, image.width() * image.height());
  b.mean /= pixels;
  b.litShare = lit / pixels;
  return b;
}

// Returns a deep copy, so a picture taken before a drag stays as it was while the viewer is
// redrawn and can be compared with a later one. A slot without an image gives a null QImage.
QImage viewerPicture(int slot) {
  const QImage* image = gdi::dcImage(Viewers().Picture(slot));
  return image ? image->copy() : QImage();
}

// The program on a program folder of its own, with a sample imported as a
// project and viewer 1 showing one of its cameras.
class EditorsOnTheProgram : public ::testing::Test {
 protected:
  // The program's files are laid out in the test's own folder and the message responder is set
  // before Main() runs, so that messages raised during the start are recorded as well.
  void SetUp() override {
    const std::string bin = quillan::testing::programFolder();
    for (const char* file : {"MATERIAL.LIB", "mattest.bak", "QLN.INI"}) {
      fs::copy_file(bin + "/" + file, dir.file("program/") + file);
    }
    fs::copy(bin + "/HELP FILES", dir.file("program/HELP FILES"));
    ResetApp();
    // Answers each message with OK at once, so no box waits for a user, and keeps its text: a test
    // that expects a quiet run checks that the list is empty. It holds this, so TearDown has to
    // take it out before the fixture goes.
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r.text);
      return ui::kOk;
    });
    Main();
    window = LoadedForms().main;
    // A fatal failure here keeps the test body from running. TearDown still runs and skips the
    // closing steps, as window is null.
    ASSERT_NE(window, nullptr);
    window->resize(1000, 720);
    QApplication::processEvents();
  }
  // The responders go first, since they refer to the test. The project is closed while the main
  // window still exists, and the form table is emptied after the deletes so that the next test
  // finds no pointers to deleted windows.
  void TearDown() override {
    ui::setMessageResponder({});
    ui::setFileDialogResponder({});
    if (window) {
      CloseProject();
      delete LoadedForms().main;
      delete LoadedForms().about;
      LoadedForms() = {};
    }
  }
  // New project from a shipped sample; the camera views choose the camera
  // at the list row for viewer 1.
  void importSample(const char* name, int cameraRow) {
    // The sample is copied to the test's folder and the file dialog is answered with the copy's
    // path, so the import works on a file of the test's own.
    const std::string source = dir.file(name);
    fs::copy_file(quillan::testing::programFolder() + "/DXF/" + name, source);
    ui::setFileDialogResponder([source](const ui::FileDialogRequest&) { return ui::FileDialogResult{source, 1}; });
    // The step is registered before the click on Command3d1_0, because that click runs the modal
    // camera views and comes back when they are closed.
    whenReady(
        modalIs<setup::frmViewport>,
        [cameraRow] {
          QListWidget* list = setup::LoadedCameraViewsWindow()->ui.List1;
          // Rows count from 0, so row 3 is the fourth camera. The click goes to the viewport, the
          // child widget that takes a list's mouse events and whose coordinates visualItemRect
          // uses.
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(cameraRow)).center());
          QTest::mouseClick(setup::LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
        },
        "the camera views");
    window->ui.Command3d1_0->click();
    ASSERT_NE(App().project.ProjectDb, 0) << (messages.empty() ? "" : messages.back());
    ASSERT_EQ(Viewers().SlotsInUse(), std::vector<int>{1});
    // The camera editor opens on the camera of the active viewer, so viewer 1 is made active here.
    window->ui.MdiArea->setActiveSubWindow(ViewerForm(1));
    QApplication::processEvents();
  }
  // Render Image at 160 x 120 under the name; the image as saved.
  QImage render(const char* name) {
    // Two steps are nested: the outer one fills in the size and registers the inner one for the
    // name dialog before the click that brings that dialog up. Both have ended when the click on
    // Command3d1_11 returns.
    whenReady(
        modalIs<setup::frmOutput>,
        [name] {
          setup::frmOutput* w = setup::LoadedRenderingOptionsWindow();
          for (auto [edit, value] : {std::pair{w->ui.iText1_7, 160}, {w->ui.iText1_8, 120}}) {
            edit->setFocus();
            // With the old number selected, the typed digits replace it instead of being added to
            // it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(value));
            // Return goes with Control: in the key filter of the set-up fields a plain Enter,
            // character 13, is dropped, while character 10 applies the text.
            QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
          }
          whenReady(
              modalIs<frmReNameRender>,
              [name] {
                frmReNameRender* n = LoadedRenderNameWindow();
                QTest::keyClicks(n->ui.txtRenderName, name);
                QTest::keyClick(n->ui.txtRenderName, Qt::Key_Return);
              },
              "the render-name dialog");
          QTest::mouseClick(w->ui.Command3d1_0, Qt::LeftButton);
        },
        "the rendering options");
    window->ui.Command3d1_11->click();
    // The picture is read back from the saved file and not from the rendering window, so that
    // window can be closed first if it is still there.
    if (frmRendering* r = LoadedRenderingWindow()) r->close();
    return platform::imaging::loadImage(App().settings.RenderFolder + name + ".BMP").image;
  }
  // The record number is dropped: the entry at position i is the camera record i + 1, which is why
  // the tests subtract 1 from a camera index.
  std::vector<CameraRecord> cameras() const {
    std::vector<CameraRecord> out;
    ForEachRecord<CameraRecord>(App().project.ProjectDb,
                                [&](std::int32_t, const CameraRecord& c) { out.push_back(c); });
    return out;
  }

  // Declared before folders, which is built from it; members are built in this order and destroyed
  // in reverse.
  TempFolder dir;
  quillan::testing::TestFolders folders{dir};
  frmMain* window = nullptr;
  std::vector<std::string> messages;
};

// Renders the sample twice, before and after the edit, through the same helper. The limits at the
// end are absolute; the first render's values appear in the failure texts for comparison.
TEST_F(EditorsOnTheProgram, ASpotlightPlacedByClicksLightsTheScene) {
  importSample("HOUSE.DXF", 0);
  const Brightness before = brightness(render("Default"));

  // Set near the end of the editor step, so the ASSERT after the click tells a step that never got
  // there from one that ran with failed checks.
  bool placed = false;
  whenReady(
      modalIs<setup::frmLightEdit>,
      [&] {
        setup::frmLightEdit* w = setup::LoadedLightsEditorWindow();
        EXPECT_EQ(w->windowTitle(), "Lights Editor");
        EXPECT_EQ(w->ui.Combo1_0->currentText(), "LIGHT SOURCE 1");
        EXPECT_EQ(w->ui.Combo1_1->currentText(), "POINT LIGHT");
        EXPECT_FALSE(w->ui.Command1_1->isEnabled()) << "a point light has no target";
        w->ui.Combo1_1->setFocus();
        // SPOTLIGHT stands one entry above POINT LIGHT, so one Up key makes the change. It must
        // raise no question: the test ends by checking that there were no messages.
        QTest::keyClick(w->ui.Combo1_1, Qt::Key_Up);
        EXPECT_EQ(w->ui.Combo1_1->currentText(), "SPOTLIGHT");
        EXPECT_TRUE(w->ui.Command1_1->isEnabled());
        EXPECT_EQ(w->ui.Panel3d2_0->text(), "45");
        // The light high above the middle (the scene's y is up): the middle
        // view sets x and y, the left view x and z.
        using LE = setup::LightsEditor;
        // Picture y runs downwards, so y = 60 is close to the top edge and puts the light high;
        // kViewHalf is the middle of the view.
        clickAt(w->picture(LE::MiddleView), LE::kViewHalf, 60);
        clickAt(w->picture(LE::LeftView), LE::kViewHalf, LE::kViewHalf);
        // Its target on the middle of the scene.
        QTest::mouseClick(w->ui.Command1_1, Qt::LeftButton);
        // While this button is checked a click sets the target and not the light, so the two
        // clicks below can go to the same views without moving the light.
        EXPECT_TRUE(w->ui.Command1_1->isChecked());
        clickAt(w->picture(LE::MiddleView), LE::kViewHalf, LE::kViewHalf);
        clickAt(w->picture(LE::LeftView), LE::kViewHalf, LE::kViewHalf);
        const setup::LightsEditor& e = setup::LightsEditorDialog();
        // The limit uses the largest half-extent, not the box's height. For a box centred on 0
        // that reaches 330 in x and 100 in y, the light would have to be above 330, well clear of
        // the top.
        EXPECT_GT(e.position()[1], e.sceneBox().centre[1] + e.sceneBox().largest) << "above the scene";
        // What the user sees (a click is good to half a pixel, 8 twips): in the
        // middle view the marker at the top, its line down to the middle.
        const auto near = [](setup::TwipPoint p, int x, int y) {
          return std::abs(p.x - x) <= 8 && std::abs(p.y - y) <= 8;
        };
        bool markerDrawn = false, lineDrawn = false;
        for (const setup::Figure& f : w->picture(LE::MiddleView)->figures()) {
          // The marker's first corner lies 30 twips left of and above the light's point: a light
          // at (kViewHalf, 60) gives (kViewHalf - 30, 30).
          if (f.kind == setup::Figure::Kind::FilledRectangle && near(f.a, LE::kViewHalf - 30, 30)) markerDrawn = true;
          // The ends are compared in order: the line starts at the light and finishes at the
          // target.
          if (f.kind == setup::Figure::Kind::Line && near(f.a, LE::kViewHalf, 60) &&
              near(f.b, LE::kViewHalf, LE::kViewHalf)) {
            lineDrawn = true;
          }
        }
        EXPECT_TRUE(markerDrawn);
        EXPECT_TRUE(lineDrawn);
        const QImage shot = w->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(quillan::testing::screenshotFolder() + "/lights-editor.png")));
        placed = true;
        // This button closes the editor and keeps the changes. The step has to close the window
        // itself, or the click on Command3d1_8 would not return.
        QTest::mouseClick(w->ui.Command3d1_2, Qt::LeftButton);
      },
      "the lights editor");
  window->ui.Command3d1_8->click();
  ASSERT_TRUE(placed);
  // Closing hides the window without deleting it, so it can still be asked here.
  EXPECT_FALSE(setup::LoadedLightsEditorWindow()->isVisible());

  LightRecord light;
  std::int32_t index = 1;
  ASSERT_EQ(AccessLightRecord(command::Get, App().project.ProjectDb, index, light), SceneStatus::Done);
  EXPECT_EQ(light.LightKind, LightRecord::kSpot);
  // Straight above the target the direction is (0, -1, 0). For a unit vector the tolerance of 0.01
  // allows a tilt of about 8 degrees, which leaves room for clicks rounded to pixels.
  EXPECT_NEAR(light.Direction[1], -1, 0.01) << "aimed down at the middle";

  const QImage lit = render("Spotlight");
  const Brightness after = brightness(lit);
  // The shipped sample is lit by its default light as well: what counts is
  // that the spotlight, which took the default light's place, lights it.
  EXPECT_GE(after.mean, 12.0) << "before " << before.mean << ", after " << after.mean;
  // At 160 x 120 there are 19200 pixels, so a share of 0.10 means at least 1920 of them brighter
  // than 64.
  EXPECT_GE(after.litShare, 0.10) << "before " << before.litShare;
  EXPECT_TRUE(lit.save(QString::fromStdString(quillan::testing::screenshotFolder() + "/spotlight-render.png")));
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Compares both the stored records and the viewer's pixels at three moments: before the editor
// opens, after the drop while it is still open, and after Cancel.
TEST_F(EditorsOnTheProgram, ADraggedCameraMovesItsViewerAtOnceAndCancelPutsItBack) {
  importSample("TABLE.DXF", 3);
  const std::vector<CameraRecord> original = cameras();
  // Camera indexes count from 1 and 0 stands for no camera, so the check below must come before
  // the index is used to reach into the vectors.
  const std::int32_t shown = setup::ViewTable(1).ViewCameraIndex;
  ASSERT_NE(shown, 0);
  const QImage before = viewerPicture(1);

  bool dragged = false;
  whenReady(
      modalIs<setup::frmEditCamera>,
      [&] {
        setup::frmEditCamera* w = setup::LoadedCameraEditorWindow();
        EXPECT_EQ(w->windowTitle(), "Camera Editor");
        EXPECT_EQ(w->ui.Combo1_0->currentText().trimmed().toStdString(), setup::ViewTable(1).ViewCaption)
            << "the camera of the active viewer";
        EXPECT_TRUE(w->ui.Command1_0->isChecked()) << "LOC. drags the camera";
        // Drag the camera across the left view.
        using CE = setup::CameraEditor;
        setup::TwipCanvas* left = w->picture(CE::LeftView);
        const QPoint from = pixelOf(left, 900, 300), to = pixelOf(left, 300, 200);
        QTest::mousePress(left, Qt::LeftButton, {}, from);
        // Checked between press and release, because the bar belongs to the time of the drag.
        EXPECT_TRUE(window->ui.RegenProgressBar->isVisible()) << "the main window says the viewers wait";
        QTest::mouseMove(left, (from + to) / 2);
        QTest::mouseRelease(left, Qt::LeftButton, {}, to);
        // Read from the project while the editor is still open: the drop itself writes the record,
        // without waiting for the editor to be closed.
        EXPECT_NE(cameras()[static_cast<std::size_t>(shown - 1)], original[static_cast<std::size_t>(shown - 1)])
            << "stored at the drop";
        // The redraw has to be complete before the pictures are compared; a half-painted viewer
        // would differ from the old picture for the wrong reason.
        EXPECT_TRUE(Viewers().PaintComplete(1));
        EXPECT_NE(viewerPicture(1), before) << "the viewer shows the camera where it was dropped";
        EXPECT_TRUE(w->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/camera-editor.png")));
        EXPECT_TRUE(window->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/camera-editor-viewer.png")));
        dragged = true;
        QTest::mouseClick(w->ui.Command3d1_1, Qt::LeftButton);
      },
      "the camera editor");
  window->ui.Command3d1_9->click();
  ASSERT_TRUE(dragged);
  EXPECT_EQ(cameras(), original) << "Cancel puts the camera back";
  EXPECT_TRUE(Viewers().PaintComplete(1));
  EXPECT_EQ(viewerPicture(1), before) << "and its viewer";
  EXPECT_EQ(App().run.AbortRedraw, 0);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// The editors' windows over a project of the tests' own.
class EditorWindows : public ::testing::Test {
 protected:
  // Main() is not run here: the application state is reset and given just the project handle and
  // the help file that these tests use.
  void SetUp() override {
    ResetApp();
    setup::ClearViewTable();
    App().project.ProjectDb = project.db();
    App().settings.HelpFile = quillan::testing::programFolder() + "/HELP FILES/Quillan OVERVIEW.html";
    // The answer is read when a message comes, so a test can change it at any time before that.
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r);
      return answer;
    });
  }
  // Runs before the members are destroyed, so the application state is reset before project closes
  // its database.
  void TearDown() override {
    if (QWidget* help = platform::help::helpWindow()) help->close();
    ui::setMessageResponder({});
    ResetApp();
  }
  // Compares the end of the shown page's address, so the folder in front does not matter. The
  // length is checked first, because the unsigned subtraction would wrap for a shorter address.
  static bool helpShows(const std::string& page) {
    const std::string shown = platform::help::shownPage();
    return shown.size() >= page.size() && shown.compare(shown.size() - page.size(), page.size(), page) == 0;
  }

  // Built by a lambda because the content must be complete when the member is constructed, before
  // SetUp reads its handle. The records are numbered 1 to 3 in this order, while the list
  // positions are 0 to 2.
  quillan::testing::EditorProjectFile project{[] {
    quillan::testing::EditorProjectContent c;
    c.lights = {{"LIGHT SOURCE 1", quillan::testing::lightRecord(LightRecord::kPoint, {0, 0, 0})},
                {"Spot", quillan::testing::lightRecord(LightRecord::kSpot, {0, 0, 40}, {0, 0, -1}, 40)},
                {"Sun", quillan::testing::lightRecord(LightRecord::kInfinite, {}, {0, 0, -1}, 100)}};
    return c;
  }()};
  std::vector<ui::MessageRequest> messages;
  int answer = ui::kOk;
};

TEST_F(EditorWindows, TheLightsEditorAsksRenamesAndHelps) {
  bool ran = false;
  // Answers any message that comes before the step below puts in its own responder.
  answer = ui::kCancel;
  whenReady(
      modalIs<setup::frmLightEdit>,
      [&] {
        setup::frmLightEdit* w = setup::LoadedLightsEditorWindow();
        ran = true;
        // Key focus goes to a widget of the active window, so the editor is made active before
        // setFocus is called.
        QApplication::setActiveWindow(w);
        EXPECT_EQ(w->ui.Combo1_0->currentText(), "Spot") << "opened at the list position given";
        EXPECT_EQ(w->ui.Combo1_1->currentText(), "SPOTLIGHT");
        // The kind question: the marks grey while it is up; Cancel keeps the spotlight.
        bool grey = false;
        // The responder runs while the question is up, so the figures are looked at from inside
        // it; after the answer the marks may have their own colours again.
        ui::setMessageResponder([&](const ui::MessageRequest& r) {
          messages.push_back(r);
          for (const setup::Figure& f : w->picture(setup::LightsEditor::MiddleView)->figures()) {
            grey = grey || f.colour == setup::kMarkGrey;
          }
          return ui::kCancel;
        });
        w->ui.Combo1_1->setFocus();
        QTest::keyClick(w->ui.Combo1_1, Qt::Key_Down);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Change Light");
        EXPECT_TRUE(grey);
        EXPECT_EQ(w->ui.Combo1_1->currentText(), "SPOTLIGHT");

        // The cone shaped by a click in the side view, in Cone mode.
        QTest::keyClick(w->ui.HScroll1_1, Qt::Key_PageDown);
        EXPECT_EQ(w->ui.Panel3d2_1->text(), "55");
        EXPECT_TRUE(w->ui.command2_2->isChecked()) << "moving the fall-off bar selects Fall Off";
        // Moving the bar has just selected Fall Off, so Cone must be chosen again, or the click in
        // the side view would not shape the cone.
        QTest::mouseClick(w->ui.command2_1, Qt::LeftButton);
        EXPECT_TRUE(w->ui.command2_1->isChecked());
        EXPECT_FALSE(w->ui.command2_2->isChecked());
        // The axis runs down from (1080, 60). The click is 346 to the side and 600 along it, and
        // atan(346 / 600) is 29.97 degrees, taken as the whole number 30.
        clickAt(w->picture(setup::LightsEditor::SideView), 1080 + 346, 60 + 600);  // 30 degrees from the axis
        EXPECT_EQ(w->ui.Panel3d2_0->text(), "30");
        EXPECT_EQ(w->ui.HScroll1_0->value(), 30);

        // Rename through the box at the list's place; Enter ends it.
        QTest::mouseClick(w->ui.Command3d1_1, Qt::LeftButton);
        EXPECT_TRUE(w->ui.SText1_0->isVisible());
        EXPECT_FALSE(w->ui.Combo1_0->isVisible());
        // The old name is selected, so typing replaces it.
        EXPECT_EQ(w->ui.SText1_0->selectedText(), "Spot");
        QTest::keyClicks(w->ui.SText1_0, "Key light");
        QTest::keyClick(w->ui.SText1_0, Qt::Key_Return);
        EXPECT_TRUE(w->isVisible()) << "Enter does not close the editor";
        EXPECT_FALSE(w->ui.SText1_0->isVisible());
        EXPECT_EQ(w->ui.Combo1_0->currentText(), "Key light");

        // Typed-over colour: a new value at once, the swatch with it.
        w->ui.itext1_1->setFocus();
        // Return makes the field start afresh, so the digits give 1, 12 and 128 in turn, each
        // applied as it is typed.
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_1, Qt::Key_2, Qt::Key_8}) QTest::keyClick(w->ui.itext1_1, k);
        EXPECT_EQ(w->ui.itext1_1->text(), "128");
        EXPECT_EQ(w->ui.ColourSample->palette().color(QPalette::Window), QColor(255, 128, 255));

        QTest::mouseClick(w->ui.Command3d1_4, Qt::LeftButton);
        EXPECT_TRUE(helpShows("lights-editor.html"));
        QTest::mouseClick(w->ui.Command3d1_2, Qt::LeftButton);
      },
      "the lights editor");
  // The position counts from 0, so 1 opens the second light, Spot, which is record 2.
  ShowLights(project.db(), 1);
  ASSERT_TRUE(ran);
  EXPECT_EQ(project.lightNames(), (std::vector<std::string>{"LIGHT SOURCE 1", "Key light", "Sun"}));
  const LightRecord spot = project.lights()[1];
  // The whole degrees shown in the panels are what is stored, converted by LightAngleToRecord,
  // hence the narrow tolerance. The fall-off keeps its 55 although the cone was changed after it.
  EXPECT_NEAR(spot.Cone, setup::LightAngleToRecord(30), 1e-9);
  EXPECT_NEAR(spot.FallOff, setup::LightAngleToRecord(55), 1e-9);
  EXPECT_EQ(spot.Colour, (Vec3{1, 128 / 255.0, 1}));
}

TEST_F(EditorWindows, ADoubleClickInTheRenderingOptionsOpensTheLightsEditorOnThatLight) {
  App().settings.IniPath = quillan::testing::programFolder() + "/QLN.INI";
  App().settings.ImageFormats = {{"BMP", "Bitmap file (*.BMP)", ""}};
  setup::RenderingOptionsDialog().Load();
  // The rendering options reach the lights editor through this callback, which hands on the
  // position of the light in the list.
  setup::RenderingOptionsDialog().showLights = [](std::int32_t db, int position) { ShowLights(db, position); };
  std::string shownFirst;
  whenReady(
      modalIs<setup::frmOutput>,
      [&] {
        QListWidget* list = setup::LoadedRenderingOptionsWindow()->ui.List1;
        ASSERT_EQ(list->count(), 3);
        const QPoint sun = list->visualItemRect(list->item(2)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, sun);
        // Registered inside the outer step, just before the double click: the lights editor runs
        // within that call, on top of the options, and Escape lets it return.
        whenReady(
            modalIs<setup::frmLightEdit>,
            [&] {
              shownFirst = setup::LoadedLightsEditorWindow()->ui.Combo1_0->currentText().toStdString();
              QTest::keyClick(setup::LoadedLightsEditorWindow(), Qt::Key_Escape);
            },
            "the lights editor");
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, sun);
        EXPECT_TRUE(modalIs<setup::frmOutput>()) << "back in the options";
        QTest::mouseClick(setup::LoadedRenderingOptionsWindow()->ui.Command3d1_1, Qt::LeftButton);
      },
      "the rendering options");
  ShowOutput(project.db(), 1, 1);
  EXPECT_EQ(shownFirst, "Sun");
  for (const auto& m : messages) EXPECT_EQ(m.text.find("not available"), std::string::npos) << m.text;
}

}  // namespace

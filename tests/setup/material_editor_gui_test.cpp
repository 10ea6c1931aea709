// The material editor's real window offscreen, driven with clicks and keys:
// its four pages and the colour bar (screenshots in build/screenshots); a
// library material edited from the browser, whose preview then renders in
// the new colour; and a new material made from the main window's Material
// popup, given to the selection and rendered by the ray tracer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "dialog_widgets.h"
#include "gui_steps.h"
#include "material_editor_dialog.h"
#include "material_library.h"
#include "material_library_dialog.h"
#include "popup_menus.h"
#include "procedures.h"
#include "program_fixture.h"
#include "projects.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/help.h"
#include "quillan/platform/imaging.h"
#include "render_windows.h"
#include "rendering_options_dialog.h"
#include "camera_views_dialog.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"

namespace fs = std::filesystem;
namespace gdi = quillan::platform::gdi;
namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::setup;
using quillan::testing::modalIs;
using quillan::testing::whenReady;

namespace {

std::string screenshot(const std::string& name) {
  return quillan::testing::screenshotFolder() + "/" + name;
}

// Typing over the selection replaces the old text. A value the field does not accept is replaced
// by the previous one when it is applied, so callers should check the text if that matters.
void retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  // Ctrl+Enter applies the field.
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
}

// The three channels are applied one after the other, so a refused value in one does not hold back
// the others.
void setColour(frmEditMaterial* w, int r, int g, int b) {
  retype(w->ui.IText1_0, QString::number(r));
  retype(w->ui.IText1_1, QString::number(g));
  retype(w->ui.IText1_2, QString::number(b));
}

// The Layers popup of the layer list, answered with Insert.
void insertLayer(frmEditMaterial* w) {
  // The step is armed before the right click below, because the popup has to be answered while
  // that click is still being handled. The same order of arming first and clicking second holds
  // wherever whenReady is used with a popup or a modal window.
  whenReady([] { return shell::LoadedPopupMenus()->ui.mnuLayer->isVisible(); }, [] {
    QMenu* menu = shell::LoadedPopupMenus()->ui.mnuLayer;
    // Making the entry active and pressing Return triggers it without working out where it lies on
    // the screen.
    menu->setActiveAction(shell::LoadedPopupMenus()->ui.mnuLayerCmd_1);
    QTest::keyClick(menu, Qt::Key_Return);
  }, "the Layers popup");
  QTest::mouseClick(w->ui.List1->viewport(), Qt::RightButton, {}, QPoint(10, 10));
}

void openLayer(frmEditMaterial* w, int row) {
  QListWidget* list = w->ui.List1;
  // Item rectangles are in viewport coordinates, so the mouse events go to the viewport and not to
  // the list itself. The row must exist.
  const QPoint at = list->visualItemRect(list->item(row)).center();
  // A double click is a click and a second press.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  // Opening a layer leads to its pigment page, which callers rely on when they set a colour
  // straight afterwards.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The ASSERT ends only this helper, so a caller goes on after a missing row. At most one of the
// two loops does anything, and the page reacts to each row passed on the way, not only to the
// last.
void chooseRow(QComboBox* combo, const QString& text) {
  combo->setFocus();
  const int wanted = combo->findText(text);
  ASSERT_GE(wanted, 0) << text.toStdString();
  // The arrow keys choose rows as a user does, one at a time.
  while (combo->currentIndex() < wanted) QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > wanted) QTest::keyClick(combo, Qt::Key_Up);
}

// The mean colour of a square of the picture around (x, y).
QColor meanColour(const QImage& image, int x, int y, int half = 3) {
  // With half = 3 the square is 7 x 7, or 49 pixels, so a single odd pixel hardly counts. The
  // whole square must lie inside the image. The division drops the fraction.
  long r = 0, g = 0, b = 0, n = 0;
  for (int j = y - half; j <= y + half; ++j) {
    for (int i = x - half; i <= x + half; ++i) {
      const QColor c = image.pixelColor(i, j);
      r += c.red(), g += c.green(), b += c.blue(), ++n;
    }
  }
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

// More than twice the stronger of the other two: (200, 20, 10) passes since 200 > 40, while grey
// and black both fail.
bool dominant(int main, int a, int b) { return main > 2 * std::max(a, b); }

// A program folder with the shipped settings, library and preview scene.
class EditorWindowsTest : public ::testing::Test {
 protected:
  // The tests save changes to the library and the settings, so they work on copies in a temporary
  // folder. Copying the help folder this way takes its files but not the contents of subfolders.
  void SetUp() override {
    const std::string bin = quillan::testing::programFolder();
    for (const char* file : {"MATERIAL.LIB", "mattest.bak", "QLN.INI"}) fs::copy_file(bin + "/" + file, dir.file("program/") + file);
    fs::copy(bin + "/HELP FILES", dir.file("program/HELP FILES"));
    shell::ResetApp();
    ClearViewTable();
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r.text);
      // The low four bits of the flags hold the set of buttons. A Yes/No question gets Yes and
      // everything else OK, so no box waits for a user; the texts are kept so that tests can check
      // that none came up.
      return (r.flags & 0xF) == ui::kYesNo ? ui::kYes : ui::kOk;
    });
  }
  // The chooser and the responders may refer to the fixture or to locals of a test, so they are
  // taken away before those are gone.
  void TearDown() override {
    SetColourChooser({});
    ui::setMessageResponder({});
    ui::setFileDialogResponder({});
    shell::ResetApp();
  }

  // Must stay above folders, which is built from it: members are created in the order they are
  // declared and destroyed in reverse.
  quillan::testing::TempFolder dir;
  quillan::testing::TestFolders folders{dir};
  std::vector<std::string> messages;
};

TEST_F(EditorWindowsTest, TheFourPagesDrivenWithClicks) {
  shell::LoadSettings(shell::App());
  MaterialEditorDialog().Load();
  // An empty project, so the material made below is the first and gets index 1.
  quillan::testing::WriteProject(dir.file("GEMS.QN"), {});
  std::int32_t db = 0;
  ASSERT_EQ(shell::OpenDatabase(dir.file("GEMS.QN"), db), SceneStatus::Done);
  // Red is the low byte of a Windows colour value, so 0x0000FF is pure red.
  SetColourChooser([](std::uint32_t) { return std::optional<std::uint32_t>(0x0000FF); });  // red

  bool ran = false;
  // The whole session is armed here but runs inside ShowMaterial further down, which returns only
  // when the window has closed. The locals captured by reference are still alive then.
  whenReady(modalIs<frmEditMaterial>, [&] {
    frmEditMaterial* w = LoadedMaterialEditorWindow();
    ran = true;
    EXPECT_EQ(w->windowTitle(), "Material Editor");
    EXPECT_TRUE(w->PageFrame(0)->isVisible());
    EXPECT_FALSE(w->PageFrame(1)->isVisible());
    // Typed without Ctrl+Enter, so the texts reach the material only through the button that
    // closes the editor. The three parts are stored as one name joined with bars, which is checked
    // at the end.
    for (auto [edit, text] : {std::pair{w->ui.SText1_0, "Gems"}, {w->ui.SText1_1, "Red stones"}, {w->ui.SText1_2, "Ruby"}}) {
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, text);
    }
    insertLayer(w);
    // A new material starts without layers, so the list shows exactly the one inserted.
    ASSERT_EQ(w->ui.List1->count(), 1);
    EXPECT_EQ(w->ui.List1->item(0)->text(), "Layer 1");
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor-information.png"))));

    // ---- Pigment: a plain colour, then a colour map with a sharp edge ----
    openLayer(w, 0);
    ASSERT_TRUE(w->PageFrame(1)->isVisible());
    EXPECT_FALSE(w->PageFrame(0)->isVisible());
    EXPECT_EQ(w->ui.Combo1_0->currentText(), "Plain Colour");
    EXPECT_TRUE(w->ui.fraGeneral->isVisible());
    EXPECT_FALSE(w->ui.fraCycle->isVisible());
    // 300 is above the range of a channel, so red must show its starting value 128 again. The next
    // call sets all three with valid values.
    setColour(w, 300, 20, 10);
    EXPECT_EQ(w->ui.IText1_0->text(), "128") << "out of range: the old value stays";
    setColour(w, 200, 20, 10);
    EXPECT_EQ(w->ui.ColourSample_0->palette().color(QPalette::Window), QColor(200, 20, 10));
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor-pigment.png"))));
    chooseRow(w->ui.Combo1_0, "Gradient");
    EXPECT_FALSE(w->ui.fraGeneral->isVisible());
    ASSERT_TRUE(w->ui.fraCycle->isVisible());
    EXPECT_TRUE(w->ui.fraTurbulence->isEnabled());
    EXPECT_FALSE(w->ui.IText1_5->isEnabled()) << "the first stop stays at 0";
    QWidget* bar = w->ui.Picture211;
    // A double click on the bar adds a stop there and so splits the one segment into two. The
    // segment to the right becomes current, which is why its start field shows the middle.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, w->BarPoint(5000));
    // The middle of the bar, to the pixel.
    const QString middle = QString::number(w->BarPosition(w->BarPoint(5000).x()));
    // The position passes through a whole pixel on its way, so it comes out near 5000 and not
    // always on it. The later checks compare with this measured value instead of 5000.
    EXPECT_NEAR(middle.toInt(), 5000, 30);
    EXPECT_EQ(w->ui.IText1_5->text(), middle);
    EXPECT_NEAR(w->ui.IText1_7->text().toInt(), 128, 1);
    // With two segments there is now something to step between.
    EXPECT_TRUE(w->ui.spin2->isEnabled());
    QTest::mouseClick(bar, Qt::LeftButton, {}, w->BarPoint(2000));
    EXPECT_EQ(w->ui.IText1_6->text(), middle) << "segment 1 is current";
    // The double click on the sample of the segment's end calls the chooser set above, which
    // answers red; 255 is its red channel.
    QTest::mouseDClick(w->ui.ColourSample_2, Qt::LeftButton);
    EXPECT_EQ(w->ui.IText1_11->text(), "255");
    // The spin steps to segment 2, committing segment 1: its red end and
    // segment 2's grey start meet at a sharp edge.
    QTest::mouseClick(w->ui.spin2->upButton(), Qt::LeftButton);
    EXPECT_EQ(w->ui.IText1_5->text(), middle);
    const QImage strip = bar->grab().toImage();
    const int y = strip.height() * 3 / 4;
    // Samples on either side of the edge. Position 4800 is 96 per cent of the way to the red end,
    // so red already dominates there, while 5200 must still be grey. A blend across the middle
    // would fail one of the two.
    const QColor left = strip.pixelColor(w->BarPoint(4800).x(), y), right = strip.pixelColor(w->BarPoint(5200).x(), y);
    EXPECT_TRUE(dominant(left.red(), left.green(), left.blue())) << left.name().toStdString();
    EXPECT_NEAR(right.red(), 128, 12) << right.name().toStdString();
    EXPECT_NEAR(right.green(), 128, 12) << right.name().toStdString();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor-colour-map.png"))));
    EXPECT_TRUE(bar->grab().save(QString::fromStdString(screenshot("colour-map-bar.png"))));

    // ---- Anomaly ----
    QTest::mouseClick(w->ui.Panel3d2_6, Qt::LeftButton);
    ASSERT_TRUE(w->PageFrame(2)->isVisible());
    // The magnitude can be entered only once an anomaly has been chosen, so the row has to be
    // picked before the field is filled.
    EXPECT_FALSE(w->ui.FText1_16->isEnabled()) << "no anomaly: no magnitude";
    chooseRow(w->ui.Combo1_1, "Ripples");
    EXPECT_TRUE(w->ui.FText1_16->isEnabled());
    EXPECT_TRUE(w->ui.fraFrequency->isVisible());
    retype(w->ui.FText1_16, "20");
    // Switches the scale from one value to one for each axis; the two groups of fields replace
    // each other.
    QTest::mouseClick(w->ui.SSOption2_1, Qt::LeftButton);
    EXPECT_TRUE(w->ui.fraAnomalyScaleAxes->isVisible());
    EXPECT_FALSE(w->ui.fraAnomalyScaleUniform->isVisible());
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor-anomaly.png"))));

    // ---- Finish ----
    QTest::mouseClick(w->ui.Panel3d2_8, Qt::LeftButton);
    ASSERT_TRUE(w->PageFrame(3)->isVisible());
    EXPECT_FALSE(w->ui.IText1_19->isEnabled());
    // The box enables the Phong field next to it, so it must be ticked before the value is typed.
    QTest::mouseClick(w->ui.SSCheck1_19, Qt::LeftButton);
    EXPECT_TRUE(w->ui.IText1_19->isEnabled());
    retype(w->ui.IText1_19, "80");
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor-finish.png"))));

    QTest::mouseClick(w->ui.Panel3d2_2, Qt::LeftButton);
    EXPECT_TRUE(w->PageFrame(0)->isVisible());
    QTest::mouseClick(w->ui.Command1_8, Qt::LeftButton);
    const std::string help = platform::help::shownPage();
    EXPECT_NE(help.find("material-editor.html"), std::string::npos) << help;
    // The help page is a window of its own and would stay open after the editor, so it is closed
    // before going on.
    if (QWidget* page = platform::help::helpWindow()) page->close();
    QTest::mouseClick(w->ui.Command1_0, Qt::LeftButton);
  }, "the material editor");
  // The 0 asks for a new material. The call returns true since the session ended with OK, and
  // afterwards the window is hidden but still loaded.
  EXPECT_TRUE(shell::ShowMaterial(db, 0));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(LoadedMaterialEditorWindow()->isVisible());
  EXPECT_TRUE(messages.empty()) << messages.front();

  // What the pages wrote.
  std::int32_t m = shell::App().material.CurrentMaterial;
  ASSERT_EQ(m, 1);
  MaterialHeader h;
  // From here the records are followed as the project links them: the header leads to the layer
  // list, that to the layer, and the layer to its pigment, anomaly and finish. The pigment in turn
  // leads to the colour map.
  ASSERT_EQ(shell::AccessMaterialHeader(command::Get, db, m, h), SceneStatus::Done);
  EXPECT_EQ(TrimBlanks(h.Name), "Gems|Red stones|Ruby");
  LayerListRecord list;
  std::int32_t index = h.LayerListIndex;
  ASSERT_EQ(shell::AccessLayerList(command::Get, db, index, list), SceneStatus::Done);
  MaterialLayerRecord layer;
  index = list.LayerIndices[0];
  ASSERT_EQ(shell::AccessMaterialLayer(command::Get, db, index, layer), SceneStatus::Done);
  PigmentRecord p;
  index = layer.PigmentIndex;
  ASSERT_EQ(shell::AccessPigmentRecord(command::Get, db, index, p), SceneStatus::Done);
  EXPECT_EQ(p.Generator, 2);
  ColourMapRecord map;
  index = p.ColourMapIndex;
  ASSERT_EQ(shell::AccessColourMap(command::Get, db, index, map), SceneStatus::Done);
  // Two segments with a start and an end each make four stops. The middle position appears twice,
  // once red and once grey, and that keeps the edge sharp.
  EXPECT_EQ(map.StopCount, 4);
  AnomalyRecord a;
  index = layer.AnomalyIndex;
  ASSERT_EQ(shell::AccessAnomalyRecord(command::Get, db, index, a), SceneStatus::Done);
  EXPECT_EQ(a.Generator, 3);
  EXPECT_EQ(a.Magnitude, 20);
  FinishRecord f;
  index = layer.FinishIndex;
  ASSERT_EQ(shell::AccessFinishRecord(command::Get, db, index, f), SceneStatus::Done);
  // The page takes a percentage and the record holds a fraction: 80 becomes 0.8. The flag is
  // stored separately and says that the highlight is on.
  EXPECT_DOUBLE_EQ(f.Phong, 0.8);
  EXPECT_TRUE(f.Flags & FinishRecord::kPhong);
  shell::CloseDatabase(dir.file("GEMS.QN"), db);
}

TEST_F(EditorWindowsTest, ALibraryMaterialEditedFromTheBrowserPreviewsInItsNewColour) {
  shell::LoadSettings(shell::App());
  MaterialEditorDialog().Load();
  shell::AppState& app = shell::App();
  ASSERT_EQ(shell::OpenDatabase(app.settings.LibraryPath, app.project.LibraryDb), SceneStatus::Done);
  const QString name = "Red plastic";
  // Selects the material in the browser and averages the middle of the preview. The item is looked
  // up on each call, so nothing is held over from before the edit. If it is missing an invalid
  // colour comes back, which fails the dominance checks too.
  auto previewOf = [&](frmListMaterial* b) {
    QTreeWidget* outline = b->ui.Outline1;
    QTreeWidgetItem* item = outline->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    EXPECT_NE(item, nullptr);
    if (!item) return QColor();
    // Must come before the rectangle is read, since an item scrolled out of view has no place in
    // the viewport to click on.
    outline->scrollToItem(item);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(item).center());
    const QImage* thumbnail = gdi::dcImage(MaterialLibraryDialog().Thumbnail());
    EXPECT_NE(thumbnail, nullptr);
    return thumbnail ? meanColour(*thumbnail, thumbnail->width() / 2, thumbnail->height() / 2) : QColor();
  };
  QColor before, after;
  bool edited = false;
  whenReady(modalIs<frmListMaterial>, [&] {
    frmListMaterial* b = LoadedMaterialLibraryWindow();
    before = previewOf(b);
    // Armed inside the browser's step and before Edit... is clicked, because the editor runs on
    // top of the browser and the click returns only when the editor has closed.
    whenReady(modalIs<frmEditMaterial>, [&] {
      frmEditMaterial* w = LoadedMaterialEditorWindow();
      EXPECT_EQ(w->ui.SText1_2->text(), name);
      openLayer(w, 0);
      setColour(w, 20, 40, 230);
      edited = true;
      QTest::mouseClick(w->ui.Command1_1, Qt::LeftButton);
    }, "the material editor");
    QTest::mouseClick(b->ui.Command1_5, Qt::LeftButton);  // Edit...
    // The browser is still open at this point, so the new colour must show without opening it
    // again.
    after = previewOf(b);
    EXPECT_TRUE(b->grab().save(QString::fromStdString(screenshot("material-library-edited.png"))));
    QTest::mouseClick(b->ui.Command1_1, Qt::LeftButton);
  }, "the library browser");
  // Returns 0 because the browser is closed without a material being chosen. Both windows must
  // also have given back the mark that only one set-up dialog may hold.
  EXPECT_EQ(shell::ShowMaterialList(app.project.LibraryDb), 0);
  EXPECT_TRUE(edited);
  EXPECT_EQ(EditorBusy(), 0);
  EXPECT_TRUE(dominant(before.red(), before.green(), before.blue())) << before.name().toStdString();
  EXPECT_TRUE(dominant(after.blue(), after.red(), after.green())) << after.name().toStdString();
  EXPECT_TRUE(messages.empty()) << messages.front();
  shell::CloseDatabases(app);
}

// The road of a user: a project opens with its view, a rectangle selects
// its objects, the Material popup's New... makes a red material with a
// Phong highlight, which goes to the selection, and the rendering wears it.
class NewMaterialRoadTest : public EditorWindowsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the project is written into the folders it creates.
    EditorWindowsTest::SetUp();
    // A square facing the camera at depth 3, lit from the camera.
    quillan::testing::ProjectContent content;
    content.cameras = {{"FRONT", quillan::testing::vt::front_camera()}};
    content.objects = {quillan::testing::vt::triangle({-2, -2, 3}, {2, -2, 3}, {2, 2, 3}),
                       quillan::testing::vt::triangle({-2, -2, 3}, {2, 2, 3}, {-2, 2, 3})};
    content.sceneMin = {-2, -2, 3};
    content.sceneMax = {2, 2, 3};
    project = dir.file("program/PROJECTS/SQUARE.QN");
    fs::create_directories(fs::path(project).parent_path());
    quillan::testing::WriteProject(project, content);
    SceneStatus status;
    std::string error;
    auto db = scene::Database::open(project, scene::OpenMode::ExistingOnly, status, error);
    ASSERT_TRUE(db) << error;
    // The light is added through the database after the project has been written. At the origin it
    // lies 3 units in front of the square's centre.
    LightRecord light;
    InitLightRecord(light);
    light.Position = {0, 0, 0};
    std::int32_t index = 0;
    ASSERT_EQ(db->add_record(light, index), SceneStatus::Done);
    // Closes the file before the program starts, which opens the same project itself.
    db.reset();

    shell::Main();
    window = shell::LoadedForms().main;
    ASSERT_NE(window, nullptr);
    window->resize(1000, 720);
    // Lets the new size take effect, since later steps work out mouse positions from the widgets'
    // sizes.
    QApplication::processEvents();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed ASSERT, and then there may be no window.
    // Otherwise the project is closed while its windows still exist, and the table of forms is
    // emptied afterwards so that it keeps no pointers to deleted ones.
    if (window) {
      shell::CloseProject();
      delete shell::LoadedForms().main;
      delete shell::LoadedForms().about;
      shell::LoadedForms() = {};
    }
    EditorWindowsTest::TearDown();
  }

  std::string project;
  shell::frmMain* window = nullptr;
};

TEST_F(NewMaterialRoadTest, ANewMaterialFromThePopupRendersInItsColour) {
  // ---- Open the project, one view ----
  ui::setFileDialogResponder([this](const ui::FileDialogRequest&) { return ui::FileDialogResult{project, 1}; });
  // Armed before the Open button is clicked: once the project is chosen the program asks which
  // camera views to show, and the step takes the first and confirms.
  whenReady(modalIs<frmViewport>, [] {
    QListWidget* list = LoadedCameraViewsWindow()->ui.List1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
  }, "the camera views");
  window->ui.Command3d1_1->click();
  ASSERT_NE(shell::App().project.ProjectDb, 0) << (messages.empty() ? "" : messages[0]);
  ASSERT_EQ(shell::Viewers().SlotsInUse(), std::vector<int>{1});

  // ---- Select both triangles with a rectangle over the whole view ----
  QWidget* picture = shell::ViewerForm(1)->ui.Picture1;
  // Starts and ends two pixels inside the picture's edges, so both the press and the release fall
  // on the picture while the rectangle still covers the whole square.
  const QPoint from(2, 2), to(picture->width() - 3, picture->height() - 3);
  QTest::mousePress(picture, Qt::LeftButton, {}, from);
  // Moves between press and release make this a drag and not a click; a click would select at one
  // point.
  QTest::mouseMove(picture, (from + to) / 2);
  QTest::mouseMove(picture, to);
  QTest::mouseRelease(picture, Qt::LeftButton, {}, to);
  ASSERT_EQ(shell::Viewers().SelectionCount(), 2);

  // ---- New... of the Material popup: the editor makes the material ----
  bool edited = false;
  whenReady([] { return shell::LoadedPopupMenus()->ui.mnuMaterial->isVisible(); }, [&] {
    QMenu* menu = shell::LoadedPopupMenus()->ui.mnuMaterial;
    menu->setActiveAction(shell::LoadedPopupMenus()->ui.mnuMaterialNew);
    // Armed before Return is pressed on the popup, since that key opens the editor and comes back
    // only when the editor has closed.
    whenReady(modalIs<frmEditMaterial>, [&] {
      frmEditMaterial* w = LoadedMaterialEditorWindow();
      w->ui.SText1_2->setFocus();
      w->ui.SText1_2->selectAll();
      QTest::keyClicks(w->ui.SText1_2, "Signal red");
      insertLayer(w);
      openLayer(w, 0);
      setColour(w, 255, 0, 0);
      QTest::mouseClick(w->ui.Panel3d2_7, Qt::LeftButton);
      QTest::mouseClick(w->ui.SSCheck1_19, Qt::LeftButton);
      retype(w->ui.IText1_19, "80");
      edited = true;
      // Command1_3 closes the editor and also gives the material to the selected objects; the
      // checks below find its index on both triangles.
      QTest::mouseClick(w->ui.Command1_3, Qt::LeftButton);
    }, "the material editor");
    QTest::keyClick(menu, Qt::Key_Return);
  }, "the Material popup");
  // Press and release at the same point, so the right button opens the popup and does not drag.
  QTest::mousePress(picture, Qt::RightButton, {}, QPoint(30, 30));
  QTest::mouseRelease(picture, Qt::RightButton, {}, QPoint(30, 30));
  ASSERT_TRUE(edited);
  const std::int32_t made = shell::App().material.CurrentMaterial;
  ASSERT_NE(made, 0);
  // Both triangles must carry the index of the one material just made, which shows that a single
  // material was shared and not made once for each object.
  EXPECT_EQ(quillan::testing::ObjectMaterials(shell::App().project.ProjectDb), (std::vector<std::int32_t>{made, made}));
  EXPECT_EQ(window->ui.txtMaterial->text(), "Signal red");
  EXPECT_EQ(window->ui.List1->count(), 2);

  // ---- Render Image at 160 x 120 ----
  whenReady(modalIs<frmOutput>, [&] {
    frmOutput* o = LoadedRenderingOptionsWindow();
    for (auto [edit, value] : {std::pair{o->ui.iText1_7, 160}, {o->ui.iText1_8, 120}}) retype(edit, QString::number(value));
    // The name dialog comes up after the options are confirmed, so its step is nested here and
    // armed before that button is clicked.
    whenReady(modalIs<shell::frmReNameRender>, [] {
      shell::frmReNameRender* n = shell::LoadedRenderNameWindow();
      QTest::keyClicks(n->ui.txtRenderName, "Square");
      QTest::keyClick(n->ui.txtRenderName, Qt::Key_Return);
    }, "the render-name dialog");
    QTest::mouseClick(o->ui.Command3d1_0, Qt::LeftButton);
  }, "the rendering options");
  window->ui.Command3d1_11->click();
  // The file takes its name from the text typed into the name dialog. RenderFolder already ends in
  // a separator.
  const std::string image = shell::App().settings.RenderFolder + "Square.BMP";
  ASSERT_TRUE(fs::exists(image)) << (messages.empty() ? "" : messages.back());
  // Converted to a fixed pixel format, so that reading a pixel does not depend on how the file
  // stores its colours.
  const QImage rendered = platform::imaging::loadImage(image).image.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(rendered.size(), QSize(160, 120));
  // The middle of the 160 x 120 picture. The centre of the square lies on the diagonal the two
  // triangles share, so a gap along that edge would show here as well.
  const QColor centre = rendered.pixelColor(80, 60);
  EXPECT_TRUE(dominant(centre.red(), centre.green(), centre.blue())) << centre.name().toStdString();
  // Red can dominate even in a very dark pixel, so the brightness is checked separately.
  EXPECT_GT(centre.red(), 60) << "lit, not only ambient";
  rendered.save(QString::fromStdString(screenshot("material-editor-render.png")));
}

}  // namespace

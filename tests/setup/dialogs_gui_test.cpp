// The real windows of the camera views and the rendering options,
// offscreen, driven with clicks and keys; a screenshot of the options.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <filesystem>

#include "camera_views_dialog.h"
#include "controls.h"
#include "dialog_widgets.h"
#include "procedures.h"
#include "quillan/platform/help.h"
#include "project_fixture.h"
#include "rendering_options_dialog.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::forms::control;
using quillan::testing::ProjectFile;
using quillan::testing::RecordedMessages;
using quillan::testing::RecordingViewers;

namespace {

// The members are built from top to bottom: the INI file is written into `dir`, and `project`
// takes the address of `original`, so neither may move above what it uses. SetUp then points the
// program at these files.
class DialogsGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ResetViews();
    quillan::testing::UseProject(ini, project.db());
    shell::App().settings.HelpFile = quillan::testing::programFolder() + "/HELP FILES/Quillan OVERVIEW.html";
    RenderingOptionsDialog().chooseRenderName = [] { return true; };
  }
  void TearDown() override {
    if (QWidget* help = platform::help::helpWindow()) help->close();
    SetColourChooser({});
    quillan::testing::ResetViews();
  }
  // Runs `user` once the modal window is up.
  static void whenShown(std::function<void()> user) { QTimer::singleShot(0, std::move(user)); }

  // A list view takes its mouse events on the viewport, and visualItemRect is in the viewport's
  // coordinates. The row has to be scrolled into view, or its centre lies outside.
  static void clickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  // Rows come in list order, whatever order they were clicked in, so the click order has to be
  // checked on the panels.
  static std::vector<int> selectedRows(QListWidget* list) {
    std::vector<int> rows;
    for (int r = 0; r < list->count(); ++r) {
      if (list->item(r)->isSelected()) rows.push_back(r);
    }
    return rows;
  }
  // Compares only the end of the path, as the folder before it can vary. The length test comes
  // first, because the unsigned subtraction would wrap for a shorter path.
  static bool helpShows(const std::string& page) {
    const std::string shown = platform::help::shownPage();
    return shown.size() >= page.size() && shown.compare(shown.size() - page.size(), page.size(), page) == 0;
  }
  // Sends key presses instead of calling setText, so that the field's own filter sees each
  // character. With everything selected, the first accepted one replaces the old text.
  static void retype(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  quillan::testing::TempFolder dir;
  std::string ini = dir.write("QLN.INI", "[Output Size]\n1=640|480|VGA\n2=800|600|SVGA\n");
  RenderSettingsRecord original = quillan::testing::sampleSettings();
  ProjectFile project{{"TOP", "FRONT", "SIDE", "PERSPECTIVE"},
                      {{"LIGHT SOURCE 1"}, {"Spot", LightRecord::kSpot}, {"Sun", LightRecord::kInfinite}},
                      &original};
  RecordingViewers viewers;
  RecordedMessages messages;
};

TEST_F(DialogsGuiTest, CameraViewsChooseWithClicksAndSpace) {
  bool ran = false;
  // Queued before ShowViewports, which returns only when the window is closed; the timer fires
  // inside the modal window's event loop. `ran` shows that it did.
  whenShown([&] {
    frmViewport* w = LoadedCameraViewsWindow();
    ASSERT_NE(w, nullptr);
    ran = true;
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Select Camera Views");
    QListWidget* list = w->ui.List1;
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "TOP" + QString(29, ' '));
    clickRow(list, 2);
    clickRow(list, 0);
    // Down only moves the current row from 0 to 1; Space then chooses it, as a third click would.
    // The choice is now 2, 0, 1, as the panels show.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(selectedRows(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(w->ui.SSPanel1_0->text().trimmed(), "SIDE");
    EXPECT_EQ(w->ui.SSPanel1_1->text().trimmed(), "TOP");
    EXPECT_EQ(w->ui.SSPanel1_2->text().trimmed(), "FRONT");
    // Row 2 was chosen first, so taking it out moves TOP and FRONT up one place and empties the
    // third panel.
    clickRow(list, 2);
    EXPECT_EQ(w->ui.SSPanel1_0->text().trimmed(), "TOP");
    EXPECT_EQ(w->ui.SSPanel1_1->text().trimmed(), "FRONT");
    EXPECT_EQ(w->ui.SSPanel1_2->text(), "");
    const std::string folder = quillan::testing::screenshotFolder();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/viewports.png")));
    QTest::mouseClick(w->ui.SSCommand1_2, Qt::LeftButton);
    EXPECT_TRUE(helpShows("camera-views.html"));
    QTest::mouseClick(w->ui.SSCommand1_0, Qt::LeftButton);
  });
  EXPECT_EQ(shell::ShowViewports(project.db()), 1);
  EXPECT_TRUE(ran);
  // The closed window is hidden and not destroyed, so the pointer can still be used here.
  EXPECT_FALSE(LoadedCameraViewsWindow()->isVisible());
  EXPECT_EQ(viewers.log, (std::vector<std::string>{"open 1 TOP", "open 2 FRONT"}));

  // Opened again: the choice is shown; Esc cancels and keeps the viewers.
  viewers.log.clear();
  whenShown([&] {
    frmViewport* w = LoadedCameraViewsWindow();
    EXPECT_EQ(selectedRows(w->ui.List1), (std::vector<int>{0, 1}));
    EXPECT_EQ(w->ui.SSPanel1_1->text(), "FRONT");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(shell::ShowViewports(project.db()), 0);
  EXPECT_TRUE(viewers.log.empty());
}

TEST_F(DialogsGuiTest, RenderingOptionsDrivenWithKeysAndClicks) {
  quillan::testing::ChooseViews(project.db(), {2});  // viewer 1 shows camera 3
  // The low byte is red: 0x00112233 gives 0x33 = 51 red, 0x22 = 34 green and 0x11 = 17 blue, the
  // numbers checked after the double click.
  SetColourChooser([](std::uint32_t initial) {
    EXPECT_EQ(initial, MakeColourRef({128, 0, 255})) << "the page opens at the swatch's colour";
    return std::optional<std::uint32_t>(0x00112233u);
  });

  bool ran = false;
  whenShown([&] {
    frmOutput* w = LoadedRenderingOptionsWindow();
    ASSERT_NE(w, nullptr);
    ran = true;
    // Without an active window the fields may get no focus events, and the old width is shown
    // again only on leaving its field.
    QApplication::setActiveWindow(w);
    EXPECT_EQ(w->windowTitle(), "Rendering Options");
    EXPECT_EQ(w->ui.Combo1_0->currentText(), "Bitmap file (*.BMP)");
    EXPECT_EQ(w->ui.Combo1_1->currentText(), "(user)");
    EXPECT_EQ(w->ui.iText1_7->text(), "700");
    EXPECT_EQ(w->ui.List1->count(), 3);

    w->ui.Combo1_0->setFocus();
    QTest::keyClick(w->ui.Combo1_0, Qt::Key_Down);
    EXPECT_EQ(w->ui.Combo1_0->currentText(), "JPEG file (*.JPG)");

    // Out of range and leaving the field: the old width is shown again.
    retype(w->ui.iText1_7, "5000");
    QTest::keyClick(w->ui.iText1_7, Qt::Key_Tab);
    EXPECT_EQ(w->ui.iText1_7->text(), "700");
    // Letters never reach the box; Enter neither applies nor closes.
    retype(w->ui.iText1_7, "6x4.0");
    EXPECT_EQ(w->ui.iText1_7->text(), "640");
    QTest::keyClick(w->ui.iText1_7, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w->ui.iText1_7, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->ui.Combo1_1->currentText(), "(user)");

    w->ui.Combo1_1->setFocus();
    QTest::keyClick(w->ui.Combo1_1, Qt::Key_Down);
    EXPECT_EQ(w->ui.Combo1_1->currentText(), "VGA");
    EXPECT_EQ(w->ui.iText1_8->text(), "480");
    // 640 x 481 matches neither size of the INI file, so the preset falls back to "(user)".
    QTest::mouseClick(w->ui.iSpin1_8->upButton(), Qt::LeftButton);
    EXPECT_EQ(w->ui.iText1_8->text(), "481");
    EXPECT_EQ(w->ui.Combo1_1->currentText(), "(user)");

    retype(w->ui.fText1_0, "2.5e");
    EXPECT_EQ(w->ui.fText1_0->text(), "2.5");
    QTest::keyClick(w->ui.fText1_0, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->ui.fText1_0->text(), "2.5");
    QTest::mouseClick(w->ui.fSpin1_1->downButton(), Qt::LeftButton);
    EXPECT_EQ(w->ui.fText1_1->text(), "0.490");

    QTest::mouseClick(w->ui.SSOption1_1, Qt::LeftButton);
    std::vector<bool> boxes;
    for (auto [i, box] : quillan::forms::controlArray<QCheckBox>(w, "SSCheck1")) boxes.push_back(box->isChecked());
    EXPECT_EQ(boxes, (std::vector<bool>{true, true, false, false, false, true, false, true, true}));
    EXPECT_TRUE(w->ui.SSOption1_1->isChecked());
    QTest::mouseClick(w->ui.SSOption1_1, Qt::LeftButton);
    EXPECT_TRUE(w->ui.SSOption1_1->isChecked()) << "a click on the option that is on keeps it";
    // Changing one box by hand breaks the set that the option stands for, so no option stays on.
    QTest::mouseClick(w->ui.SSCheck1_2, Qt::LeftButton);
    EXPECT_TRUE(w->ui.SSCheck1_2->isChecked());
    for (auto [i, option] : quillan::forms::controlArray<QRadioButton>(w, "SSOption1")) EXPECT_FALSE(option->isChecked());

    // The background's red is typed over: Enter starts it afresh.
    w->ui.CText1_3->setFocus();
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_2, Qt::Key_5, Qt::Key_5}) QTest::keyClick(w->ui.CText1_3, k);
    EXPECT_EQ(w->ui.CText1_3->text(), "255");
    // A fourth digit does not make 2556: the field starts afresh with 6, which is stored as 6 /
    // 255.
    QTest::keyClick(w->ui.CText1_3, Qt::Key_6);
    EXPECT_EQ(w->ui.CText1_3->text(), "6");

    QTest::mouseDClick(w->ui.ColourSample_0, Qt::LeftButton);
    EXPECT_EQ(w->ui.CText1_0->text(), "51");
    EXPECT_EQ(w->ui.CText1_1->text(), "34");
    EXPECT_EQ(w->ui.CText1_2->text(), "17");
    EXPECT_EQ(w->ui.ColourSample_0->palette().color(QPalette::Window), QColor(51, 34, 17));

    // The lights are clicked as row 2, then row 0, yet stored as 1 and 3: the record follows the
    // list order, with indices one above the row.
    clickRow(w->ui.List1, 2);
    clickRow(w->ui.List1, 0);
    EXPECT_EQ(selectedRows(w->ui.List1), (std::vector<int>{0, 2}));

    const std::string folder = quillan::testing::screenshotFolder();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/output.png")));
    const QSize size = w->size();
    w->resize(size.width() * 3 / 2, size.height() * 3 / 2);
    // The layout answers the resize through events, so they are handled before the picture is
    // taken. The old size is set back for the clicks that follow.
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/output-large.png")));
    w->resize(size);

    QTest::mouseClick(w->ui.Command3d1_2, Qt::LeftButton);
    EXPECT_TRUE(helpShows("rendering-options.html"));
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w->ui.Command3d1_3, Qt::LeftButton);
  });
  EXPECT_EQ(shell::ShowOutput(project.db(), 1, 1), 2);
  EXPECT_TRUE(ran);
  EXPECT_EQ(shell::App().run.AddToBatch, 1);
  // The width of 5000 was refused by showing the old one again, without a message.
  EXPECT_TRUE(messages.requests.empty());

  const RenderSettingsRecord stored = project.settings();
  EXPECT_EQ(stored.ImageFormat, 1);
  // No step in the window picks a camera: 3 comes from viewer 1, which was given list position 2
  // at the start.
  EXPECT_EQ(stored.CameraIndex, 3);
  EXPECT_EQ(stored.ImageWidth, 640);
  EXPECT_EQ(stored.ImageHeight, 481);
  EXPECT_EQ(stored.SizePreset, 1);
  // Ticking SSCheck1_2 takes the 64 out of 864 instead of adding a bit, so 800 is stored.
  EXPECT_EQ(stored.OptimizeFlags, 864 - 64);
  EXPECT_EQ(stored.AtmosphereIor, 2.5);
  // This value came from a spin step, which may leave a rounding error, while 2.5 was typed and is
  // exact in binary.
  EXPECT_NEAR(stored.FogDistance, 0.49, 1e-12);
  EXPECT_EQ(stored.FogColour, (Vec3{51 / 255.0, 34 / 255.0, 17 / 255.0}));
  EXPECT_EQ(stored.Background[0], 6 / 255.0);
  EXPECT_EQ(stored.LightCount, 2);
  EXPECT_EQ(stored.LightIndices[0], 1);
  EXPECT_EQ(stored.LightIndices[1], 3);
}

}  // namespace

// The real windows, offscreen: start-up, the main window's layouts, hints,
// the recent menu, the quit question, the About box, and a screenshot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <new>

#include "controls.h"
#include "modules.h"
#include "procedures.h"
#include "quillan/platform/settings.h"
#include "quillan/platform/ui.h"
#include "quillan/kern.h"
#include "startup.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "windows.h"

namespace ui = quillan::platform::ui;
using namespace quillan::shell;
using quillan::forms::control;
using quillan::testing::TempFolder;

namespace {

// Runs the program's real start-up before each test, in a temporary folder with its own QLN.INI,
// and takes the windows down afterwards. Message boxes do not open: the responder records each
// request in messages and answers with reply, which a test may change at any moment because it is
// read at each call.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start-up changes the current folder to the program folder, so the old one is kept for
    // TearDown.
    cwd_ = std::filesystem::current_path();
    // Has to be on disk before Main(), which builds the recent menu from it. Key 2 is empty to
    // leave a gap in the list.
    dir.write("program/QLN.INI", "[Projects]\n1=/home/ann/Projects/House & Garden.QN\n2=\n3=/home/ann/Projects/TOWER.QN\n");
    ResetApp();
    // Installed before Main(), so that a message during start-up is recorded too and does not wait
    // for a click.
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r);
      return reply;
    });
    Main();
    window = LoadedForms().main;
    ASSERT_NE(window, nullptr);
    // Lets the pending show and layout events run, so tests read final positions and visibility.
    QApplication::processEvents();
  }
  void TearDown() override {
    reply = ui::kOk;
    // The hooks a test plugged in refer to its local variables, which are gone by now, so they are
    // dropped before the windows are destroyed.
    Modules() = {};
    // A test that deletes the main window itself must set this pointer to null, otherwise it would
    // be deleted twice here.
    delete LoadedForms().main;
    delete LoadedForms().about;
    LoadedForms() = {};
    // The responder holds this fixture's address and must not outlive it.
    ui::setMessageResponder({});
    // Leaves the temporary folder before dir, a member destroyed after TearDown, goes away.
    std::filesystem::current_path(cwd_);
  }

  // Visible renderer buttons, left to right, as (index, x in pixels).
  std::vector<std::pair<int, int>> shownButtons() const {
    // Filled as (x, index) so that the plain pair sort orders by position; the swap afterwards
    // turns each pair into (index, x).
    std::vector<std::pair<int, int>> shown;
    for (auto [i, b] : quillan::forms::controlArray<QToolButton>(window, "Command3d1")) {
      if (b->isVisible()) shown.push_back({b->x(), i});
    }
    std::sort(shown.begin(), shown.end());
    for (auto& [x, i] : shown) std::swap(x, i);
    return shown;
  }

  // Declared before folders, which is built from it; members are built in this order and destroyed
  // in the reverse one.
  TempFolder dir;
  quillan::testing::TestFolders folders{dir};
  frmMain* window = nullptr;
  std::vector<ui::MessageRequest> messages;
  int reply = ui::kOk;

 private:
  std::filesystem::path cwd_;
};

TEST_F(MainWindowTest, StartsInRendererModeWithoutProject) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(LoadedForms().splash, nullptr);
  EXPECT_EQ(window->windowTitle(), "Quillan");
  ui::ScreenSize screen = ui::screenSize();
  // Four fifths of the screen in whole pixels, rounded down: a width of 1024 gives 8192 / 10 =
  // 819.
  EXPECT_EQ(window->width(), screen.width * 8 / 10);
  EXPECT_EQ(window->height(), screen.height * 8 / 10);
  EXPECT_EQ(std::filesystem::current_path(), dir.file("program"));
  EXPECT_FALSE(ui::waitCursorShown());

  // Only buttons 0, 1, 13 and 16, right after the wireframe-editor button.
  EXPECT_TRUE(window->ui.Command1_0->isVisible());
  EXPECT_FALSE(window->ui.Command1_1->isVisible());
  // The right edge of the wireframe-editor button. The renderer buttons follow from there at 28
  // pixels each, so the fourth starts at 3 * 28 = 84 further on.
  int after = window->ui.Command1_0->x() + window->ui.Command1_0->width();
  EXPECT_EQ(shownButtons(), (std::vector<std::pair<int, int>>{{0, after}, {1, after + 28}, {13, after + 56}, {16, after + 84}}));
  EXPECT_FALSE(window->ui.mnuEdit->menuAction()->isVisible());
  EXPECT_FALSE(window->ui.mnuWindow->menuAction()->isVisible());
  EXPECT_TRUE(window->ui.mnuFile->menuAction()->isVisible());
  EXPECT_FALSE(window->ui.mnuFileChild->menuAction()->isVisible());
  EXPECT_EQ(window->ui.Panel3D3_0->text(), "Start Up");
  EXPECT_EQ(window->ui.Panel3d5_1->text(), "(none)");
  EXPECT_TRUE(window->ui.List1->isVisible());
  EXPECT_FALSE(window->ui.RegenProgressBar->isVisible());

  // The recent list as QLN.INI holds it: the empty key is skipped.
  EXPECT_TRUE(window->ui.mnuFileRecent_999->isVisible());
  EXPECT_TRUE(window->ui.mnuFileRecent_1->isVisible());
  // The ampersand is doubled because Qt takes a single one in a menu text as the mark of a
  // shortcut letter.
  EXPECT_EQ(window->ui.mnuFileRecent_1->text(), "/home/ann/Projects/House && Garden.QN");
  // Key 3 fills the second entry, so the menu closes the gap left by the empty key and the third
  // entry stays hidden.
  EXPECT_EQ(window->ui.mnuFileRecent_2->text(), "/home/ann/Projects/TOWER.QN");
  EXPECT_FALSE(window->ui.mnuFileRecent_3->isVisible());
  EXPECT_FALSE(window->ui.mnuFilePreference_0->isVisible());
  EXPECT_FALSE(window->ui.mnuHelpHowTo->isVisible());
  EXPECT_EQ(window->ui.mnuHelpAbout->text(), "&About Quillan");
}

// The toolbar follows the project state in App(): the test sets that state by hand, calls
// LayoutToolBars() and then clears it, which must bring back the start-up layout.
TEST_F(MainWindowTest, ProjectLayoutAndBackAgain) {
  App().project.ProjectDb = 3;
  App().project.OpenViewerCount = 1;
  App().project.ProjectFileName = "HOUSE.QN";
  window->LayoutToolBars();
  std::vector<std::pair<int, int>> expected;
  // At 15 twips to the pixel, 660 / 15 = 44. Ten buttons 28 pixels apart then put the last of the
  // row, 13, at 44 + 9 * 28 = 296.
  int x = 44;  // 660 twips
  for (int i : {0, 1, 3, 4, 7, 8, 9, 10, 11, 13}) {
    expected.push_back({i, x});
    x += 28;
  }
  // The help button is not part of the row: it sits 33 pixels from the toolbar's right edge and
  // moves with the toolbar's width.
  expected.push_back({16, window->ui.Toolbar_1->width() - 33});
  EXPECT_EQ(shownButtons(), expected);
  EXPECT_TRUE(window->ui.mnuEdit->menuAction()->isVisible());
  EXPECT_TRUE(window->ui.mnuWindow->menuAction()->isVisible());
  EXPECT_EQ(window->ui.Panel3d5_1->text(), "HOUSE.QN");
  EXPECT_EQ(window->ui.Panel3D3_0->text(), "Project");

  App().project = {};
  window->LayoutToolBars();
  EXPECT_EQ(shownButtons().size(), 4u);
  EXPECT_FALSE(window->ui.mnuEdit->menuAction()->isVisible());
}

// Destroying the main window closes the windows of its client area, which
// report the change of the active one while the window is being destroyed:
// nothing may reach the part of it that is gone (the sanitizer build sees
// such a call).
TEST_F(MainWindowTest, DestroyedWithViewerWindowsOpen) {
  // Two windows, so that closing one while the area is destroyed can hand the activation to the
  // other.
  for (int i = 0; i < 2; ++i) {
    QMdiSubWindow* w = window->ui.MdiArea->addSubWindow(new QWidget);
    w->show();
  }
  QApplication::processEvents();
  // Without an active window there would be no change to report, and the test would prove nothing.
  ASSERT_NE(window->ui.MdiArea->activeSubWindow(), nullptr);
  // A QPointer turns null when its object is destroyed, which shows that the area went with its
  // window.
  QPointer<QMdiArea> area = window->ui.MdiArea;
  delete window;
  // Keeps TearDown from deleting the window a second time.
  LoadedForms().main = nullptr;
  EXPECT_TRUE(area.isNull());
}

TEST_F(MainWindowTest, HintsShowInTheStatusPanel) {
  struct Case {
    QWidget* button;
    const char* hint;
  } cases[] = {
      {window->ui.Command1_0, "Wireframe Editor"},
      {window->ui.Command3d1_0, "Start a new project"},
      {window->ui.Command3d1_13, "View Image"},
      {window->ui.Command3d1_16, "Program Help"},
  };
  for (const Case& c : cases) {
    // The events are sent by hand, since no pointer moves offscreen. sendEvent returns after
    // delivery, so the panel can be read at once.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(c.button, &enter);
    EXPECT_EQ(window->ui.Panel3D3_1->text(), c.hint);
    EXPECT_EQ(c.button->toolTip(), c.hint);
    // The hint goes with the pointer.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.button, &leave);
    EXPECT_EQ(window->ui.Panel3D3_1->text(), "") << c.hint;
  }
  // A message of the program's own stays when the pointer leaves a button.
  window->SetStatus(QStringLiteral("Done."));
  QEvent leave(QEvent::Leave);
  // The panel now holds "Done." and not this button's hint, so leaving the button must not clear
  // it.
  QApplication::sendEvent(window->ui.Command3d1_0, &leave);
  EXPECT_EQ(window->ui.Panel3D3_1->text(), "Done.");
}

TEST_F(MainWindowTest, TheProgramsOwnIcon) {
  // Drawn at 32 by 32 like the icons it is compared with, because the images are compared pixel by
  // pixel.
  const QImage own = QIcon(QStringLiteral(":/icons/quillan.svg")).pixmap(32, 32).toImage();
  ASSERT_FALSE(own.isNull());
  EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), own);
  EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage(), own);
  // The viewers' frames in the client area wear it too.
  QMdiSubWindow* viewer = window->ui.MdiArea->addSubWindow(new QWidget);
  EXPECT_EQ(viewer->windowIcon().pixmap(32, 32).toImage(), own);
}

TEST_F(MainWindowTest, QuittingWithQueuedJobsSaysTheyAreDropped) {
  // The jobs can stay blank: the question depends on how many there are, and the 2 must appear in
  // its text.
  App().run.BatchJobs.resize(2);
  reply = ui::kCancel;
  window->ui.mnuFileExit_0->trigger();
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 looks at the start alone, so this checks that the text begins with the
  // usual question; the note on the jobs comes after it.
  EXPECT_EQ(messages[0].text.rfind("Are you sure you wish to quit Quillan?", 0), 0u) << messages[0].text;
  EXPECT_NE(messages[0].text.find("2 batch jobs are queued and have not been rendered"), std::string::npos) << messages[0].text;
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(App().run.BatchJobs.size(), 2u);
}

TEST_F(MainWindowTest, CancelledDialogsAndLaterWindowsChangeNothing) {
  std::vector<std::string> titles;
  // An empty result stands for a cancelled dialog. The responder refers to the local titles and is
  // therefore removed again within the test.
  ui::setFileDialogResponder([&](const ui::FileDialogRequest& r) {
    titles.push_back(r.title);
    return ui::FileDialogResult{};
  });
  // New, Open and View Image ask for a file; cancelled, nothing happens. A
  // recent project whose file is gone does nothing either.
  for (QToolButton* b : {window->ui.Command3d1_0, window->ui.Command3d1_1, window->ui.Command3d1_13}) b->click();
  window->ui.mnuFileRecent_1->trigger();
  // Three titles for four actions: the recent entry, whose file does not exist, opened no dialog.
  EXPECT_EQ(titles, (std::vector<std::string>{"Import Wireframe", "Open Project", "View Rendering"}));
  EXPECT_TRUE(messages.empty());
  // The wireframe editor is not there yet and says so.
  window->ui.Command1_0->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("not available yet"), std::string::npos) << messages[0].text;
  ui::setFileDialogResponder({});
  EXPECT_FALSE(App().editor.EditorShown);
  EXPECT_EQ(window->ui.Panel3D3_0->text(), "Start Up");
  EXPECT_EQ(shownButtons().size(), 4u);
}

TEST_F(MainWindowTest, CommandsReachTheModulesThatPluggedIn) {
  std::vector<std::string> log;
  // The modules' procedures are plain function objects. Each is replaced by one that logs its
  // call, so the log shows which command reached which procedure, with what argument and in what
  // order.
  ModuleProcedures& m = Modules();
  m.setup.ShowLights = [&](std::int32_t, int position) { log.push_back("lights " + std::to_string(position)); };
  m.setup.ShowCameras = [&](std::int32_t) { log.push_back("cameras"); };
  // push_back returns nothing, so the comma passes on the value the procedure has to return, here
  // 0.
  m.setup.ShowViewports = [&](std::int32_t) { return log.push_back("views"), std::int16_t{0}; };
  // Returning true reports the editor as opened; the same click then goes on to rebuild the scene
  // and sets EditorShown.
  m.editor.OpenEditorWindow = [&] { return log.push_back("open editor"), true; };
  m.editor.RebuildEditorScene = [&] { log.push_back("rebuild"); };
  m.editor.EditorToolButton = [&](int index) { log.push_back("tool " + std::to_string(index)); };
  frmMain* built = nullptr;
  m.mainWindowBuilt.push_back([&](frmMain& w) { built = &w; });

  for (QToolButton* b : {window->ui.Command3d1_8, window->ui.Command3d1_9, window->ui.Command3d1_10}) b->click();
  window->ui.Command1_0->click();
  window->ui.Command2_3->click();
  EXPECT_EQ(log, (std::vector<std::string>{"lights 0", "cameras", "views", "open editor", "rebuild", "tool 3"}));
  EXPECT_TRUE(App().editor.EditorShown);
  EXPECT_TRUE(messages.empty());
  // A module connects its controls of a main window once it is built.
  frmMain second(App());
  // The fixture's window was built before this hook was added, so the report can come from the
  // second window alone.
  EXPECT_EQ(built, &second);
}

TEST_F(MainWindowTest, QuitQuestionCancelKeepsRunningOkCloses) {
  reply = ui::kCancel;
  window->ui.mnuFileExit_0->trigger();
  ASSERT_EQ(messages.size(), 1u);
  // Compared as a whole: with no jobs queued, nothing may follow the question.
  EXPECT_EQ(messages[0].text, "Are you sure you wish to quit Quillan?");
  EXPECT_EQ(messages[0].title, "Leaving Quillan...");
  EXPECT_TRUE(window->isVisible());
  reply = ui::kOk;
  window->ui.mnuFileExitChild->trigger();  // the editor's Exit quits the same way
  EXPECT_EQ(messages.size(), 2u);
  // Closing hides the window without destroying it, so the pointer stays valid here and TearDown
  // deletes it.
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, RealQuitBoxAnswersCancel) {
  // Without a responder the question opens as a real QMessageBox.
  ui::setMessageResponder({});
  // Must be queued before close(), which does not return while the box is open. The timer fires
  // inside the box's own event loop and clicks Cancel there.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Leaving Quillan...");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::Cancel)->click();
  });
  // close() returns false when the window refuses the close event, as it must after Cancel.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, MemoryErrorBoxIsModalOkWithItsCaption) {
  window->ui.List1->setFocus();
  // Start-up installs the box as the geometry libraries' memory-error handler,
  // and as their internal-error handler.
  tg_memerr("ll_create_list");
  // A direct call passes the finished text, while tg_memerr above gets the bare function name and
  // "Memory Error: " is put before it. Both must end in the same kind of box.
  ShowMemoryErrorBox("Memory Error: tg_create_pnt_3d", nullptr);
  tg_internal_error("the store's index", "handle 7 repeats");
  // The handlers are global to the libraries, so they are taken out again before the checks, where
  // a failed ASSERT would leave the test early.
  tg_set_memerr_handler(nullptr);
  tg_set_internal_error_handler(nullptr);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, "Memory Error: ll_create_list");
  EXPECT_EQ(messages[0].title, "DI-DUV Message");
  EXPECT_EQ(messages[0].flags, unsigned(ui::kOkOnly));
  EXPECT_EQ(messages[1].title, "DI-DUV Message");
  // The two arguments of tg_internal_error are joined by a colon behind the "Internal Error: "
  // prefix.
  EXPECT_EQ(messages[2].text, "Internal Error: the store's index: handle 7 repeats");

  // A box that cannot be shown: the message and why go to standard error,
  // and nothing escapes into the library that called.
  ui::setMessageResponder([](const ui::MessageRequest&) -> int { throw std::bad_alloc(); });
  ::testing::internal::CaptureStderr();
  ShowMemoryErrorBox("Memory Error: ll_create_list", nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // On standard error the caption comes first and then the text, followed by the reason taken from
  // the exception.
  EXPECT_NE(err.find("DI-DUV Message: Memory Error: ll_create_list"), std::string::npos) << err;
  EXPECT_NE(err.find("bad_alloc"), std::string::npos) << err;
}

TEST_F(MainWindowTest, AboutBoxShowsNamePictureAndHides) {
  // Set at the end of the callback, so it stays false if the timer never fires or an ASSERT leaves
  // the callback early.
  bool checked = false;
  // Queued before the menu item is triggered, because the About box holds that call until it is
  // closed. The click on its button at the end lets trigger() return.
  QTimer::singleShot(0, [&] {
    auto* about = LoadedForms().about;
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About Quillan");
    EXPECT_EQ(about->ui.Panel3D1_2->text(), "Quillan");
    EXPECT_FALSE(about->ui.Panel3D1_1->text().isEmpty());
    EXPECT_FALSE(about->ui.Image1->pixmap().isNull());
    EXPECT_TRUE(about->ui.Command1->isDefault());
    std::string folder = quillan::testing::screenshotFolder();
    about->grab().save(QString::fromStdString(folder + "/about.png"));
    about->ui.Command1->click();
    checked = true;
  });
  window->ui.mnuHelpAbout->trigger();
  EXPECT_TRUE(checked);
  // The box is hidden and not destroyed, so LoadedForms().about can still be read.
  EXPECT_FALSE(LoadedForms().about->isVisible());
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(window->ui.Command3d1_0, &enter);
  QApplication::processEvents();
  QPixmap shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), window->size());
  std::string folder = quillan::testing::screenshotFolder();
  const QString file = QString::fromStdString(folder + "/main.png");
  ASSERT_TRUE(shot.save(file));

  // The file holds what a user sees: the grey client area, the hovered
  // button's picture and its hint in the status panel.
  const QImage saved(file);
  ASSERT_EQ(saved.size(), shot.size() * shot.devicePixelRatio());
  // Maps a point of a widget to the window and reads the saved picture there. Widget and file
  // coordinates agree at a device pixel ratio of 1.
  const auto at = [&](QWidget* w, QPoint p) { return saved.pixelColor(w->mapTo(window, p)); };
  EXPECT_EQ(at(window->ui.MdiArea, window->ui.MdiArea->rect().center()), QColor(0x80, 0x80, 0x80));
  QToolButton* button = window->ui.Command3d1_0;
  // Counts the distinct colours over the button's whole area. A bare button has just a few for
  // face and edges, so more than four means that a picture was drawn.
  std::set<QRgb> colours;
  for (int y = 0; y < button->height(); ++y) {
    for (int x = 0; x < button->width(); ++x) colours.insert(at(button, {x, y}).rgb());
  }
  EXPECT_GT(colours.size(), 4u) << "the button shows no picture";
  EXPECT_EQ(window->ui.Panel3D3_1->text(), "Start a new project");
  const QRect panel(window->ui.Panel3D3_1->mapTo(window, QPoint(0, 0)), window->ui.Panel3D3_1->size());
  std::set<QRgb> panelColours;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= and
  // not <.
  for (int y = panel.top(); y <= panel.bottom(); ++y) {
    for (int x = panel.left(); x <= panel.right(); ++x) panelColours.insert(saved.pixel(x, y));
  }
  // A single colour would be the panel's empty background; text adds at least one more.
  EXPECT_GT(panelColours.size(), 1u) << "the status panel's text is not in the picture";
}

}  // namespace

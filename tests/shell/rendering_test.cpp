// Rendering: output names, captions, the render name's keys, one image and
// the batch queue against a scripted ray tracer, through the real
// rendering options, windows and scene database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <set>

#include "camera_views.h"
#include "procedures.h"
#include "program_fixture.h"
#include "projects.h"
#include "quillan/platform/imaging.h"
#include "render_windows.h"
#include "rendering.h"
#include "rendering_options.h"
#include "viewers.h"

namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::ProgramFolder;
using quillan::testing::ScriptedService;

namespace {


TEST(RenderNames, OutputNamesSkipFilesAndQueuedJobs) {
  struct Case {
    const char* what;
    std::string renderName;
    int format;
    std::set<std::string> files;
    std::vector<std::string> queued;
    std::string expected;
  } cases[] = {
      {"free", "Image", 1, {}, {}, "Image.BMP"},
      {"a file and a queued job", "Image", 1, {"Image.BMP"}, {"Image2.BMP"}, "Image3.BMP"},
      {"another extension is another name", "Image", 2, {"Image.BMP"}, {}, "Image.JPG"},
      {"queued names compare exactly", "Image", 1, {}, {"image.BMP"}, "Image.BMP"},
      {"no render name: the project's", "", 4, {"HOUSE.PCX", "HOUSE2.PCX"}, {}, "HOUSE3.PCX"},
  };
  // Each case builds its own AppState, so a job queued for one case cannot take a name in the
  // next.
  for (const Case& c : cases) {
    AppState state;
    state.settings.RenderFolder = "/r/";
    // The order of this list is what the format numbers in the table refer to; moving an entry
    // changes the expected extensions.
    state.settings.ImageFormats = {{"BMP", "", ""}, {"JPG", "", ""}, {"TIF", "", ""}, {"PCX", "", ""}};
    state.project.ProjectBaseName = "HOUSE";
    state.run.RenderName = c.renderName;
    for (const std::string& q : c.queued) {
      BatchJob job;
      job.OutputPath = "/r/" + q;
      state.run.BatchJobs.push_back(job);
    }
    const auto exists = [&](const std::string& path) { return c.files.count(path.substr(3)) != 0; };
    EXPECT_EQ(MakeOutputName(state, c.format, exists), "/r/" + c.expected) << c.what;
  }
}

TEST(RenderNames, CaptionsAndTitles) {
  struct Case {
    int n, height;
    const char* caption;
  } cases[] = {
      {0, 48, "SHOT.BMP  -  %"},  // "###" shows a zero as nothing
      {1, 48, "SHOT.BMP  -  2%"},  {24, 48, "SHOT.BMP  -  50%"}, {47, 48, "SHOT.BMP  -  98%"},
      {48, 48, "SHOT.BMP"},        {1, 8, "SHOT.BMP  -  12%"},   {3, 8, "SHOT.BMP  -  38%"},  // halves to even
  };
  for (const Case& c : cases) EXPECT_EQ(RenderCaption("SHOT.BMP", c.n, c.height), c.caption) << c.n << " of " << c.height;
  EXPECT_EQ(BatchCaption("SHOT.BMP", 2, 3), "SHOT.BMP  (2 of 3)");
  // The folder is cut off and the rest put in capitals. The second name checks that this reaches
  // accented letters too, which a plain ASCII conversion would leave small.
  EXPECT_EQ(GetName("/home/ann/RENDERS/Shot2.bmp"), "SHOT2.BMP");
  EXPECT_EQ(GetName("/home/ann/RENDERS/Rendu été.bmp"), "RENDU ÉTÉ.BMP");
}

TEST(RenderWindow, FitsTheScreensFreeArea) {
  struct Case {
    const char* what;
    QSize image, expected;
  } cases[] = {
      // 1280 x 800 free, a frame of 8 x 32, bars 16 thick: 1272 x 768 of room.
      {"small: its own size", {640, 480}, {640, 480}},
      {"exactly the room", {1272, 768}, {1272, 768}},
      {"too high: a bar down the side", {600, 4096}, {616, 768}},
      {"too wide: a bar along the bottom", {4096, 300}, {1272, 316}},
      {"both", {4096, 4096}, {1272, 768}},
      {"too high, and the side bar makes it too wide", {1265, 4096}, {1272, 768}},
  };
  // A scroll bar takes its 16 from the other direction, so the two sizes depend on each other. An
  // image 600 wide and too high needs 600 + 16 = 616. One 1265 wide needs 1281, more than the 1272
  // there is, so it gets the second bar as well and fills the room.
  for (const Case& c : cases) {
    EXPECT_EQ(RenderingWindowSize(c.image, {1280, 800}, {8, 32}, 16), c.expected) << c.what;
  }
}

// The position is where the key would land in the name, which matters for digits: 7 is refused at
// 0 and accepted at 3. Refuse and Ignore are separate results, so a tab must not be reported as a
// wrong character.
TEST(RenderNames, TheNameDialogsKeys) {
  struct Case {
    char32_t key;
    int position;
    NameKey result;
  } cases[] = {
      {U'a', 0, NameKey::Accept}, {U'Z', 4, NameKey::Accept}, {U'7', 0, NameKey::Refuse}, {U'7', 3, NameKey::Accept},
      {U'-', 2, NameKey::Refuse}, {U'!', 1, NameKey::Refuse}, {U'/', 1, NameKey::Refuse}, {U'~', 1, NameKey::Refuse},
      {U'.', 1, NameKey::Accept}, {U'_', 0, NameKey::Accept}, {U' ', 1, NameKey::Accept}, {U'\t', 1, NameKey::Ignore},
      {U'\r', 1, NameKey::Ok},    {U'é', 0, NameKey::Accept},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderNameKey(c.key, c.position), c.result) << int(c.key) << " at " << c.position;
  // The whole-name check has to agree with the key rules above: a leading digit, a hyphen and a
  // slash fail here too. The empty name is the one case that no key press could show.
  for (const char* good : {"Image", "My shot_2.v"}) EXPECT_TRUE(ValidRenderName(good)) << good;
  for (const char* bad : {"", "1abc", "a-b", "a/b"}) EXPECT_FALSE(ValidRenderName(bad)) << bad;
}

// Opens a small real project with one triangle for each test and replaces the modal dialogs with
// scripts. The tests then call the shell's own functions and read back the files, the messages and
// the open windows. The application state is shared by the whole process, so whatever SetUp
// installs there, TearDown has to take out.
class RenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ProjectContent content;
    content.cameras = quillan::testing::FrontCameras();
    content.objects = {quillan::testing::vt::triangle({-0.5, -0.5, 1}, {0.5, -0.5, 1}, {0, 0.5, 1})};
    quillan::testing::WriteProject(App().settings.ProjectsFolder + "VIEW.QN", content);
    App().project.ProjectPath = App().settings.ProjectsFolder + "VIEW.QN";
    App().project.ProjectBaseName = "VIEW";
    // Installed before OpenProject, so that camera views shown while the project opens are
    // answered by this script and do not wait for a user.
    setup::SetCameraViewsRunner([](setup::CameraViews& views) {
      views.Click(0);
      views.Ok();
    });
    OpenProject(App());
    // A fatal failure here skips the test body, but TearDown still runs; it must therefore cope
    // with a project that did not open.
    ASSERT_NE(App().project.ProjectDb, 0);
    // Takes the place of the modal name dialog and accepts the fixture's renderName at once.
    // TheRenderNameDialog tests the real dialog by calling ChooseRenderName directly.
    setup::RenderingOptionsDialog().chooseRenderName = [this] {
      App().run.RenderName = renderName;
      return true;
    };
  }
  // The runners and the dialog outlive the test. The chooseRenderName set in SetUp holds a pointer
  // to this fixture, so it must be replaced before the fixture is destroyed.
  void TearDown() override {
    setup::SetRenderingOptionsRunner({});
    setup::SetCameraViewsRunner({});
    setup::RenderingOptionsDialog().chooseRenderName = [] { return ChooseRenderName(); };
    CloseProject(App());
  }
  // The options: this size, then OK or Batch.
  void options(int width, int height, bool batch) {
    // The sizes are captured by value because the runner is called later, after this function has
    // returned. It stays installed, so several renders in a row use the same answers until options
    // is called again.
    setup::SetRenderingOptionsRunner([=](setup::RenderingOptions& o) {
      // The sizes go in as text through the field handler, the way typed values would, and not
      // straight into the settings.
      o.ApplyOptionField(setup::FieldKind::Integer, setup::RenderingOptions::Width, std::to_string(width));
      o.ApplyOptionField(setup::FieldKind::Integer, setup::RenderingOptions::Height, std::to_string(height));
      o.Command(batch ? setup::RenderingOptions::Batch : setup::RenderingOptions::Ok);
    });
  }
  std::string render(const std::string& name) const { return App().settings.RenderFolder + name; }
  // A file that cannot be loaded gives an invalid QSize, which differs from any real size, so a
  // missing image shows up as a failed comparison.
  static QSize imageSize(const std::string& path) {
    const auto loaded = platform::imaging::loadImage(path);
    return loaded.status ? loaded.image.size() : QSize();
  }

  // Members are destroyed in reverse order, so the program folder outlives the scripted service.
  // Both are still there while TearDown closes the project.
  ProgramFolder program;
  ScriptedService service;
  std::string renderName = "Shot";
};

TEST_F(RenderingTest, AnImageRendersWithTheDatabasesClosedAndIsSavedWhenComplete) {
  options(64, 48, false);
  // Without this flag the expectations inside the callback would pass unnoticed if the render
  // never reached step 10.
  bool checkedMeanwhile = false;
  service.render.onStep = [&](int step) {
    if (step != 10) return;
    checkedMeanwhile = true;
    // Closed for the rendering, but still the open project; commands that
    // need the databases do nothing meanwhile.
    EXPECT_EQ(App().project.ProjectDb, 0);
    EXPECT_TRUE(ProjectIsOpen(App()));
    EXPECT_TRUE(DatabasesBusy(App()));
    // Starting a new project would have to ask for a file. The empty dialog list shows that the
    // command gave up before that point.
    NewProject(App());
    EXPECT_TRUE(program.dialogs.empty());
  };
  // Returns when the render is over, so the results can be checked right after it without waiting
  // for events.
  RenderImageFor(App(), 1);
  EXPECT_TRUE(checkedMeanwhile);
  EXPECT_EQ(service.render.projects, std::vector<std::string>{App().project.ProjectPath});
  EXPECT_EQ(imageSize(render("Shot.BMP")), QSize(64, 48));
  EXPECT_EQ(App().project.ProjectBaseName, "VIEW");
  // The databases were closed for the render, so a handle that is not zero here means they were
  // opened again afterwards.
  EXPECT_NE(App().project.ProjectDb, 0);
  EXPECT_EQ(App().run.Rendering, 0);
  EXPECT_EQ(Viewers().SlotsInUse(), std::vector<int>{1});
  frmRendering* w = LoadedRenderingWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "SHOT.BMP");
  EXPECT_EQ(w->size(), QSize(64, 48));
  EXPECT_TRUE(w->ui.FinalPic->isVisible());
  EXPECT_EQ(w->ui.FinalPic->pixmap().size(), QSize(64, 48));
  EXPECT_TRUE(program.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(TempImagePath(App()))) << "the ray tracer's image goes with the render";

  // The next image takes the next name; an existing file is never replaced.
  RenderImageFor(App(), 1);
  EXPECT_TRUE(std::filesystem::exists(render("Shot2.BMP")));
}

// An image larger than the screen: the window fits the screen's free area,
// frame and title included, and scrolls; Esc closes it once it is done.
TEST_F(RenderingTest, ALargeImageScrollsInAWindowThatFitsTheScreen) {
  // Large enough in both directions that both scroll bars are needed on any screen smaller than
  // 4096.
  options(4096, 4096, false);
  RenderImageFor(App(), 1);
  frmRendering* w = LoadedRenderingWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  EXPECT_TRUE(program.messages.empty());
  EXPECT_EQ(w->ui.FinalPic->pixmap().size(), QSize(4096, 4096));
  const QRect screen = AvailableScreenArea();
  // The frame's geometry is compared, not the window's own size, because the title bar and borders
  // must stay on the screen as well.
  EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " inner " << w->width() << "x" << w->height() << " window " << w->frameGeometry().width() << " x "
                                                    << w->frameGeometry().height() << " on " << screen.width() << " x "
                                                    << screen.height();
  EXPECT_TRUE(w->ScrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(w->ScrollArea()->verticalScrollBar()->isVisible());
  // The bar's range is the part of the image that does not fit: with a viewport 700 high, the
  // maximum would be 4096 - 700 = 3396. A larger value would scroll past the image.
  EXPECT_EQ(w->ScrollArea()->verticalScrollBar()->maximum(), 4096 - w->ScrollArea()->viewport()->height());
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(program.messages.empty()) << "a finished render closes without a question";
}

TEST_F(RenderingTest, RenderImageWithoutAViewerSaysOpenOneFirst) {
  // Viewer 0 stands for no viewer. The request must stop at the message, before the ray tracer is
  // given a project.
  RenderImageFor(App(), 0);
  ASSERT_EQ(program.messages.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests how the message
  // begins and leaves the rest of its wording free.
  EXPECT_EQ(program.messages[0].text.rfind("Open a viewer first", 0), 0u) << program.messages[0].text;
  EXPECT_TRUE(service.render.projects.empty());
}

// Four ways for a render to stop early, and one outcome for them: no file under the final name,
// the render freed once, the databases open again and a single message.
TEST_F(RenderingTest, AnUnfinishedImageKeepsNoName) {
  struct Case {
    const char* what;
    std::function<void(ScriptedService::Render&)> script;
    const char* message;  // part of the one message, null for none
  } cases[] = {
      {"cancelled in the window", [](ScriptedService::Render& r) {
         r.onStep = [](int step) {
           // Closing the window in mid-render brings up the cancel question; the answer set below
           // confirms it.
           if (step == 5) LoadedRenderingWindow()->close();
         };
       }, "Are you sure you want to cancel?"},
      {"the ray tracer fails", [](ScriptedService::Render& r) { r.failAtStep = 7; }, "out of rays"},
      {"the ray tracer never finishes", [](ScriptedService::Render& r) { r.neverComplete = true; }, "past the last row"},
      {"the scene does not load", [](ScriptedService::Render& r) { r.failStart = true; }, "could not start"},
  };
  options(64, 48, false);
  program.answer = [](const ui::MessageRequest&) { return ui::kYes; };
  for (const Case& c : cases) {
    // The service counts steps and phases across renders, so it is reset before the case's script
    // is applied; the other way round would wipe the script.
    service.render = {};
    c.script(service.render);
    program.messages.clear();
    RenderImageFor(App(), 1);
    EXPECT_FALSE(std::filesystem::exists(render("Shot.BMP"))) << c.what;
    EXPECT_EQ(service.render.phase3, 1) << c.what << ": phase 3 frees the render";
    // The image has 48 rows. One step beyond them is allowed, which is where a ray tracer that
    // never reports completion must be given up.
    EXPECT_LE(service.render.step, 49) << c.what;
    ASSERT_EQ(program.messages.size(), 1u) << c.what;
    EXPECT_NE(program.messages[0].text.find(c.message), std::string::npos) << program.messages[0].text;
    EXPECT_NE(App().project.ProjectDb, 0) << c.what;
  }
  // The list still holds the last case's message, since it is cleared at the start of a case and
  // not at its end.
  EXPECT_EQ(program.messages[0].title, "Quillan");
}

TEST_F(RenderingTest, AFinishedImageThatCannotBeWrittenIsWrittenAgainOnRetry) {
  options(64, 48, false);
  struct Case {
    const char* what;
    int answer;
    bool saved;
  } cases[] = {{"given up", ui::kCancel, false}, {"retried", ui::kRetry, true}};
  // The order of the cases matters. The retried one leaves Shot.BMP behind; run first, it would
  // make the given-up case find that file and fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.render = {};
    // One failure is scripted, so the first attempt to finish fails and a second one succeeds.
    service.render.failFinish = 1;
    program.messages.clear();
    program.answer = [&](const ui::MessageRequest&) { return c.answer; };
    RenderImageFor(App(), 1);
    ASSERT_EQ(program.messages.size(), 1u);
    EXPECT_NE(program.messages[0].text.find("the disk is full"), std::string::npos) << program.messages[0].text;
    // The mask keeps the low three bits, which hold the choice of buttons, so the icon flags do
    // not affect the comparison.
    EXPECT_EQ(program.messages[0].flags & 7u, ui::kRetryCancel);
    // Giving up goes through phase 3 once. A retry goes through it a second time, and that second
    // pass writes the file.
    EXPECT_EQ(service.render.phase3, c.saved ? 2 : 1);
    EXPECT_EQ(std::filesystem::exists(render("Shot.BMP")), c.saved);
  }
}

// The queue is worked from its end: the job added last renders first. Dropping a job lowers the
// total without moving the number on, so "1 of 3" is followed by "1 of 2". Stopping during the
// second job leaves that job and the one after it queued, hence two left.
TEST_F(RenderingTest, BatchJobsKeepTheirSettingsAndCountAsTheyGo) {
  struct Case {
    const char* what;
    std::function<void(int job, int step)> during;  // job 1 is the first rendered
    std::vector<std::string> progress;
    std::vector<std::string> files;
    std::size_t left;
  } cases[] = {
      {"all", {}, {"SHOT3.BMP  (1 of 3)", "SHOT2.BMP  (2 of 3)", "SHOT.BMP  (3 of 3)"}, {"Shot.BMP", "Shot2.BMP", "Shot3.BMP"}, 0},
      {"the first dropped in the cancel dialog",
       [](int job, int step) {
         if (job != 1 || step != 3) return;
         // Posted before the key press below, because the cancel dialog runs its own event loop
         // and the key press does not return until it closes. The timer fires inside that loop and
         // answers the dialog.
         QTimer::singleShot(0, [] {
           frmBatchCancel* d = LoadedBatchCancelWindow();
           ASSERT_NE(d, nullptr);
           EXPECT_EQ(d->windowTitle(), "Cancel Batch?");
           d->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/batch-cancel.png"));
           LoadedProgressWindow()->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/batch-progress.png"));
           d->ui.checkDropYES->setChecked(true);
           QTest::mouseClick(d->ui.butOK, Qt::LeftButton);
         });
         QTest::keyClick(LoadedProgressWindow(), Qt::Key_Escape);
       },
       {"SHOT3.BMP  (1 of 3)", "SHOT2.BMP  (1 of 2)", "SHOT.BMP  (2 of 2)"}, {"Shot.BMP", "Shot2.BMP"}, 0},
      {"stopped in the second", [](int job, int step) { if (job == 2 && step == 3) App().run.BatchRunning = 0; },
       {"SHOT3.BMP  (1 of 3)", "SHOT2.BMP  (2 of 3)"}, {"Shot3.BMP"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of the previous case would push the new names on to Shot4, so the folder is
    // emptied first.
    for (const auto& e : std::filesystem::directory_iterator(App().settings.RenderFolder)) std::filesystem::remove(e.path());
    // The stopped case leaves two jobs behind; they must not be counted with the three queued
    // next.
    App().run.BatchJobs.clear();
    program.messages.clear();
    // Three jobs of three sizes, the project's settings changed each time.
    for (int w : {80, 88, 96}) {
      options(w, w / 2, true);
      // Nothing is written while queuing, so the names Shot2 and Shot3 come from looking at the
      // jobs already in the queue.
      RenderImageFor(App(), 1);
    }
    ASSERT_EQ(App().run.BatchJobs.size(), 3u);
    EXPECT_EQ(program.texts()[0], "File " + render("Shot.BMP") + " added to batch job.");
    EXPECT_EQ(program.texts()[2], "File " + render("Shot3.BMP") + " added to batch job.");

    service.render = {};
    std::vector<std::string> progress;
    int job = 0;
    service.render.onStep = [&](int step) {
      // Step 1 marks the start of a job, so job counts from 1 and includes a job that is dropped
      // later. The progress text is read here, once the window already shows the new job.
      if (step == 1) {
        ++job;
        progress.push_back(LoadedProgressWindow()->ui.PMessage->text().toStdString());
      }
      if (c.during) c.during(job, step);
    };
    RunBatch(App());
    EXPECT_EQ(progress, c.progress);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(App().settings.RenderFolder)) files.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(App().run.BatchJobs.size(), c.left);
    // Each job rendered the settings it was queued with, whatever the
    // project holds by now.
    for (std::size_t i = 0; i < service.render.settings.size(); ++i) {
      // The widths run 96, 88, 80 for i = 0, 1, 2, the reverse of the order in which the jobs were
      // queued.
      EXPECT_EQ(service.render.settings[i].ImageWidth, 96 - 8 * static_cast<int>(i));
    }
    if (c.left == 0) {
      // Shot.BMP was queued first, with width 80 and height 80 / 2 = 40, although it is rendered
      // last.
      EXPECT_EQ(imageSize(render("Shot.BMP")), QSize(80, 40));
    }
    EXPECT_EQ(App().run.BatchRunning, 0);
    EXPECT_NE(App().project.ProjectDb, 0);
    EXPECT_FALSE(LoadedProgressWindow()->isVisible());
  }
  RenderSettingsRecord stored;
  std::int32_t index = 1;
  ASSERT_EQ(AccessRenderSettings(command::Get, App().project.ProjectDb, index, stored), SceneStatus::Done);
  // The last options entered had width 96. The project must still hold that value, which shows
  // that the batch did not write the settings of its jobs back.
  EXPECT_EQ(stored.ImageWidth, 96);
}

TEST_F(RenderingTest, ViewImageShowsAFileOrSaysItCannot) {
  const std::string good = render("Look.JPG"), bad = render("Bad.BMP");
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(platform::imaging::saveImage(image, good));
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // viewer opens the file.
  std::ofstream(bad) << "not an image";
  program.chooseFile(good);
  ViewImage(App());
  ASSERT_EQ(program.dialogs.size(), 1u);
  EXPECT_EQ(program.dialogs[0].title, "View Rendering");
  EXPECT_EQ(program.dialogs[0].defaultExtension, "BMP");
  frmRender* viewer = LoadedRenderViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->ui.picDone->pixmap().size(), QSize(30, 20));
  program.chooseFile(bad);
  ViewImage(App());
  // The viewer was showing the good image. A file that fails to load must hide it, so the old
  // picture is not taken for the new file.
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(program.texts(), std::vector<std::string>{"Sorry, corrupted BMP file."});
}

TEST_F(RenderingTest, TheRenderNameDialog) {
  const auto type = [](bool clear, const char* keys) {
    // Scheduled before the dialog opens, because ChooseRenderName blocks until it closes. The
    // timer runs in the dialog's event loop and does the typing there.
    QTimer::singleShot(0, [=] {
      frmReNameRender* d = LoadedRenderNameWindow();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->ui.txtRenderName->text(), "Image");
      // The suggested name is fully selected, so the first accepted key replaces it and a single
      // Backspace empties the field.
      EXPECT_EQ(d->ui.txtRenderName->selectedText(), "Image");
      d->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/render-name.png"));
      if (clear) QTest::keyClick(d->ui.txtRenderName, Qt::Key_Backspace);
      QTest::keyClicks(d->ui.txtRenderName, keys);
      QTest::keyClick(d->ui.txtRenderName, Qt::Key_Return);
      // Reached with the dialog still open when Enter was refused. Cancel then ends it; otherwise
      // ChooseRenderName would not return.
      if (d->isVisible()) QTest::mouseClick(d->ui.Command1_1, Qt::LeftButton);
    });
  };
  // A digit cannot start the name, a hyphen never goes in; Enter is OK.
  type(false, "7My-Shot");
  // Of "7My-Shot" the 7 is refused at the start and the hyphen in the middle, which leaves MyShot.
  EXPECT_TRUE(ChooseRenderName());
  EXPECT_EQ(App().run.RenderName, "MyShot");
  EXPECT_EQ(App().project.ProjectBaseName, "VIEW");
  // An empty name keeps the dialog open; Cancel goes back without a name.
  type(true, "");
  EXPECT_FALSE(ChooseRenderName());
  // The refused empty name was replaced by a new suggestion in the field. The window stays loaded
  // after it closes, so its text can still be read.
  EXPECT_EQ(LoadedRenderNameWindow()->ui.txtRenderName->text(), "ImageName");
  EXPECT_EQ(App().run.RenderName, "MyShot");
}

}  // namespace

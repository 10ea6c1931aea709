// The program run from a copy of its folder that cannot be written, as an
// installed program is: a shipped sample is imported, seen, rendered lit
// into the user's RENDERS and viewed again after its viewer was closed by
// hand; nothing in the program folder changes, and quitting leaves no work
// file behind. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QTest>

#include <filesystem>
#include <map>

#include "camera_views_dialog.h"
#include "gui_steps.h"
#include "procedures.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/settings.h"
#include "quillan/platform/ui.h"
#include "render_steps.h"
#include "render_windows.h"
#include "rendering_options_dialog.h"
#include "startup.h"
#include "temp_folder.h"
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

constexpr const char* kChild = "QUILLAN_READ_ONLY_USER";
constexpr const char* kShots = "QUILLAN_READ_ONLY_SHOTS";
constexpr uid_t kNobody = 65534;

// Every file and folder below root with its size and time of change.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const std::string& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> all;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    all[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
  }
  return all;
}

void makeReadOnly(const std::string& root) {
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Pixels of the picture at least `lit` bright in their brightest channel,
// and those that show anything at all (the background is black).
double litShareOfDrawn(const QImage& image, int lit = 64) {
  long drawn = 0, bright = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int v = std::max({c.red(), c.green(), c.blue()});
      drawn += v > 0;
      bright += v >= lit;
    }
  }
  return drawn > 0 ? static_cast<double>(bright) / drawn : 0;
}

bool colourIn(gdi::Hdc dc, std::uint32_t colour) {
  const QImage* image = gdi::dcImage(dc);
  if (!image) return false;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      if (gdi::pixel(dc, x, y) == colour) return true;
    }
  }
  return false;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  return names;
}

// The ordinary user of the child may lack the search right on the folders
// above the build tree (a checkout under /root): it keeps the right to read
// and search any folder across its exec, and no right to write where the
// modes forbid it. False when the system refuses; the child then runs
// without it.
bool becomeNobodyWhoMayRead() {
  if (::prctl(PR_SET_KEEPCAPS, 1L, 0L, 0L, 0L) != 0) return false;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_DAC_READ_SEARCH;
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_READ_SEARCH, 0L, 0L) == 0;
}

// Root may write whatever the modes say, so the test runs again as an
// ordinary user, with a folder of its own for the screenshots, which go to
// build/screenshots afterwards.
void runAsOrdinaryUser() {
  TempFolder shots;
  ASSERT_EQ(::chown(shots.path().c_str(), kNobody, kNobody), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kChild, "1", 1);
    ::setenv(kShots, shots.path().c_str(), 1);
    ::setenv("HOME", shots.path().c_str(), 1);
    const char* self = "/proc/self/exe";
    char filter[] = "--gtest_filter=ReadOnlyProgramFolder.*";
    char* argv[] = {const_cast<char*>(self), filter, nullptr};
    becomeNobodyWhoMayRead();
    if (::geteuid() == kNobody) ::execv(self, argv);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the run as an ordinary user failed (status " << status << ")";
  const std::string folder = quillan::testing::screenshotFolder();
  for (const std::string& name : filesIn(shots.path())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      fs::copy_file(shots.file(name), folder + "/" + name, fs::copy_options::overwrite_existing);
    }
  }
}

std::string screenshot(const std::string& name) {
  const char* shots = std::getenv(kShots);
  std::string folder = shots ? shots : quillan::testing::buildFolder() + "/screenshots";
  fs::create_directories(folder);
  return folder + "/" + name;
}

TEST(ReadOnlyProgramFolder, ASampleRendersIntoTheUsersFoldersAndNothingIsWrittenThere) {
  if (::geteuid() == 0 && !std::getenv(kChild)) {
    runAsOrdinaryUser();
    return;
  }
  TempFolder dir;
  const std::string program = dir.file("program");
  const std::string bin = quillan::testing::programFolder();
  fs::create_directories(program);
  for (const char* file : {"QLN.INI", "MATERIAL.LIB", "mattest.bak"})
    fs::copy_file(bin + "/" + file, program + "/" + file);
  for (const char* folder : {"DXF", "HELP FILES", "PROJECTS", "RENDERS"}) {
    fs::copy(bin + "/" + folder, program + "/" + folder, fs::copy_options::recursive);
  }
  makeReadOnly(program);
  ASSERT_FALSE(platform::folderWritable(program));
  const auto before = listing(program);

  quillan::testing::TestFolders folders(dir);
  ResetApp();
  std::vector<std::string> messages;
  ui::setMessageResponder([&](const ui::MessageRequest& r) {
    messages.push_back(r.text);
    return (r.flags & 0xF) == ui::kYesNo ? ui::kYes : ui::kOk;
  });
  const fs::path cwd = fs::current_path();
  Main();
  frmMain* window = LoadedForms().main;
  ASSERT_NE(window, nullptr);
  window->resize(1000, 720);
  QApplication::processEvents();
  const SettingsState& settings = App().settings;
  EXPECT_EQ(settings.ProjectsFolder, dir.file("data/PROJECTS/"));
  EXPECT_EQ(settings.RenderFolder, dir.file("data/RENDERS/"));
  EXPECT_EQ(settings.IniPath, dir.file("config/QLN.INI"));

  // ---- A projects folder that cannot be written: the import says so, and why ----
  ui::setFileDialogResponder([&](const ui::FileDialogRequest&) {
    return ui::FileDialogResult{program + "/DXF/HOUSE.DXF", 1};
  });
  const std::string projects = App().settings.ProjectsFolder;
  App().settings.ProjectsFolder = program + "/PROJECTS/";  // as if the settings named it
  window->ui.Command3d1_0->click();
  App().settings.ProjectsFolder = projects;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("The project " + program + "/PROJECTS/HOUSE.QN cannot be written"), std::string::npos)
      << messages[0];
  EXPECT_EQ(App().project.ProjectDb, 0);
  messages.clear();

  // ---- New: the shipped HOUSE, seen in perspective; Return takes the view ----
  const auto chooseView = [](int row) {
    whenReady(
        modalIs<setup::frmViewport>,
        [row] {
          setup::frmViewport* views = setup::LoadedCameraViewsWindow();
          QListWidget* list = views->ui.List1;
          ASSERT_GT(list->count(), row);
          // The views shown already come chosen.
          if (!list->item(row)->isSelected()) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
          }
          QTest::keyClick(list, Qt::Key_Return);
          if (views->isVisible()) {
            ADD_FAILURE() << "Return did not take the views";
            QTest::mouseClick(views->ui.SSCommand1_1, Qt::LeftButton);
          }
        },
        "the camera views");
  };
  chooseView(3);
  window->ui.Command3d1_0->click();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(App().project.ProjectPath, dir.file("data/PROJECTS/HOUSE.QN"));
  ASSERT_EQ(Viewers().SlotsInUse(), std::vector<int>{1});
  EXPECT_TRUE(colourIn(Viewers().Picture(1), ViewerSet::kNormalColour)) << "the viewer shows the wireframe";
  EXPECT_TRUE(window->grab().save(QString::fromStdString(screenshot("main-window-icon.png"))));

  // ---- Render Image: 480 x 360, named House ----
  quillan::testing::whenRenderingOptionsShow(480, 360, "House");
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(1));
  window->ui.Command3d1_11->click();
  EXPECT_TRUE(messages.empty()) << messages[0];
  const std::string image = dir.file("data/RENDERS/House.BMP");
  const auto loaded = platform::imaging::loadImage(image);
  ASSERT_TRUE(loaded.status) << loaded.status.message;
  EXPECT_EQ(loaded.image.size(), QSize(480, 360));
  EXPECT_GE(litShareOfDrawn(loaded.image), 0.4) << "the house is seen in the dark";
  frmRendering* rendering = LoadedRenderingWindow();
  ASSERT_NE(rendering, nullptr);
  EXPECT_EQ(rendering->windowTitle(), "HOUSE.BMP");
  EXPECT_TRUE(rendering->grab().save(QString::fromStdString(screenshot("house-render.png"))));
  EXPECT_FALSE(fs::exists(settings.WorkFolder + "/TEMPREN.DAT"));
  rendering->close();

  // ---- The viewer closed by hand, then chosen again: it paints ----
  ViewerForm(1)->close();
  QApplication::processEvents();
  EXPECT_TRUE(Viewers().SlotsInUse().empty());
  EXPECT_EQ(filesIn(settings.WorkFolder), std::vector<std::string>{".lock"}) << "the viewer's work files go with it";
  chooseView(3);
  window->ui.Command3d1_10->click();
  ASSERT_EQ(Viewers().SlotsInUse(), std::vector<int>{1});
  QApplication::processEvents();
  frmProject* again = ViewerForm(1);
  EXPECT_TRUE(again->isVisible());
  EXPECT_TRUE(again->content->isVisible()) << "the picture shows again";
  EXPECT_TRUE(colourIn(Viewers().Picture(1), ViewerSet::kNormalColour));
  const QImage seen = again->ui.Picture1->grab().toImage();
  bool wireframe = false;
  for (int y = 0; y < seen.height() && !wireframe; ++y) {
    for (int x = 0; x < seen.width() && !wireframe; ++x) wireframe = seen.pixelColor(x, y) == Qt::black;
  }
  EXPECT_TRUE(wireframe) << "the window shows the wireframe";

  // ---- Quit: the project closes, the work files go ----
  const std::string work = settings.WorkFolder;
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(listing(program), before) << "the program folder is as it was";
  EXPECT_TRUE(fs::exists(dir.file("data/PROJECTS/HOUSE.QN")));

  ui::setMessageResponder({});
  ui::setFileDialogResponder({});
  delete LoadedForms().main;
  delete LoadedForms().about;
  LoadedForms() = {};
  fs::current_path(cwd);
  // The copy can be removed again.
  for (const auto& [path, _] : before) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace

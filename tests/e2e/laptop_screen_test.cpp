// The program on a laptop's 1280 x 800 screen, offscreen: the shipped HOUSE
// rendered at 4096 x 4096 on the real services shows in a rendering window
// that fits the screen, frame included, and scrolls over the image. The
// screenshots show the screen as the windows lie on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "camera_views.h"
#include "procedures.h"
#include "projects.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "render_windows.h"
#include "rendering.h"
#include "rendering_options.h"
#include "startup.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"

namespace fs = std::filesystem;
namespace ui = quillan::platform::ui;
using namespace quillan;
using namespace quillan::shell;
using quillan::testing::TempFolder;

namespace {

// One QApplication on an offscreen screen of 1280 x 800, made before the
// first test runs.
class LaptopScreen : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ofstream(config_.file("screen.json"))
        << R"({"windowFrameMargins": true, "screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1280,)"
        << R"( "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config_.file("screen.json").c_str());
    static int argc = 1;
    static char name[] = "quillan-laptop-test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  TempFolder config_;
  QApplication* app_ = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new LaptopScreen);

std::string screenshot(const std::string& name) {
  return quillan::testing::screenshotFolder() + "/" + name;
}

// The screen as the windows lie on it: each shown window's picture at its
// place, inside the frame the platform gives it, over a plain desktop.
QImage screenPicture(std::initializer_list<QWidget*> windows) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QImage picture(screen.size(), QImage::Format_RGB32);
  picture.fill(QColor(0x2e, 0x3a, 0x46));
  QPainter painter(&picture);
  for (QWidget* w : windows) {
    if (!w || !w->isVisible()) continue;
    painter.fillRect(w->frameGeometry(), QColor(0xb8, 0xc4, 0xd0));
    painter.drawPixmap(w->geometry().topLeft(), w->grab());
  }
  return picture;
}

TEST(LaptopScreen, A4096ByFourThousandRenderFitsTheScreenAndScrolls) {
  TempFolder dir;
  quillan::testing::TestFolders folders(dir);
  ResetApp();
  std::vector<std::string> messages;
  ui::setMessageResponder([&](const ui::MessageRequest& r) {
    messages.push_back(r.text);
    return ui::kOk;
  });
  const fs::path cwd = fs::current_path();
  Main();
  frmMain* window = LoadedForms().main;
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 800));
  EXPECT_EQ(window->size(), QSize(1024, 640)) << "four fifths of the screen";

  // The shipped HOUSE, seen in perspective, rendered at 4096 x 4096.
  ui::setFileDialogResponder([](const ui::FileDialogRequest&) {
    return ui::FileDialogResult{quillan::testing::programFolder() + "/DXF/HOUSE.DXF", 1};
  });
  setup::SetCameraViewsRunner([](setup::CameraViews& views) {
    views.Click(3);
    views.Ok();
  });
  window->ui.Command3d1_0->click();
  ASSERT_EQ(Viewers().SlotsInUse(), std::vector<int>{1}) << (messages.empty() ? "" : messages[0]);
  setup::RenderingOptionsDialog().chooseRenderName = [] {
    App().run.RenderName = "Large";
    return true;
  };
  setup::SetRenderingOptionsRunner([](setup::RenderingOptions& o) {
    o.ApplyOptionField(setup::FieldKind::Integer, setup::RenderingOptions::Width, "4096");
    o.ApplyOptionField(setup::FieldKind::Integer, setup::RenderingOptions::Height, "4096");
    o.Command(setup::RenderingOptions::Ok);
  });
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(1));
  window->ui.Command3d1_11->click();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_TRUE(fs::exists(App().settings.RenderFolder + "Large.BMP"));

  frmRendering* w = LoadedRenderingWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "LARGE.BMP");
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w->frameGeometry()))
      << "the window's frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
      << w->frameGeometry().width() << " x " << w->frameGeometry().height() << " lies beyond the screen";
  QScrollBar* across = w->ScrollArea()->horizontalScrollBar();
  QScrollBar* down = w->ScrollArea()->verticalScrollBar();
  EXPECT_TRUE(across->isVisible());
  EXPECT_TRUE(down->isVisible());
  EXPECT_EQ(w->ui.FinalPic->pixmap().size(), QSize(4096, 4096));
  // Scrolled to the middle of the image: the house is there, lit.
  across->setValue(across->maximum() / 2);
  down->setValue(down->maximum() / 2);
  QApplication::processEvents();
  const QImage shot = screenPicture({window, w});
  EXPECT_TRUE(shot.save(QString::fromStdString(screenshot("render-4096-on-1280x800.png"))));
  const QImage inside = w->ScrollArea()->viewport()->grab().toImage();
  int bright = 0;
  for (int y = 0; y < inside.height(); y += 4) {
    for (int x = 0; x < inside.width(); x += 4) bright += qGray(inside.pixel(x, y)) >= 64;
  }
  EXPECT_GT(bright, 0) << "the middle of the render shows nothing lit";

  // Done: Esc closes it.
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(screenPicture({window}).save(QString::fromStdString(screenshot("main-window-on-1280x800.png"))));

  setup::SetRenderingOptionsRunner({});
  setup::SetCameraViewsRunner({});
  setup::RenderingOptionsDialog().chooseRenderName = [] { return ChooseRenderName(); };
  CloseProject();
  ui::setMessageResponder({});
  ui::setFileDialogResponder({});
  delete LoadedForms().main;
  delete LoadedForms().about;
  LoadedForms() = {};
  fs::current_path(cwd);
}

}  // namespace

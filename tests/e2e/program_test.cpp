// The program's typical road on its real windows and services, offscreen:
// a sample wireframe without its header is repaired and imported as a
// project, two camera views open two viewers, rectangles select objects, a
// material of the library goes to the selection, an image renders, a batch
// of two renders, and View Image shows one. Screenshots go to
// build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>

#include "material_library_dialog.h"
#include "camera_views_dialog.h"
#include "dxf_samples.h"
#include "gui_steps.h"
#include "popup_menus.h"
#include "procedures.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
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


// The sample with its HEADER section taken out.
std::string withoutHeader(const std::string& dxf) {
  const std::size_t start = dxf.find("SECTION");
  const std::size_t end = dxf.find("ENDSEC", start);
  const std::size_t next = dxf.find("SECTION", end);
  // From the "0" line before the second SECTION.
  return dxf.substr(dxf.rfind("  0", next));
}

void drag(QWidget* picture, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers keys = {}) {
  QTest::mousePress(picture, button, keys, from);
  QTest::mouseMove(picture, (from + to) / 2);
  QTest::mouseMove(picture, to);
  QTest::mouseRelease(picture, button, keys, to);
}

std::vector<std::int32_t> selection() {
  const ViewerSet& v = Viewers();
  return {v.Selection().begin(), v.Selection().begin() + v.SelectionCount()};
}

// Whether any pixel of the picture has the colour (0x00BBGGRR).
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

// A render as a user sees it: how bright it is (the mean of each pixel's
// brightest channel, 0..255), the share of its pixels at least `lit` bright,
// and the hue (0..359) of those pixels' mean colour, -1 when none is lit.
struct RenderLook {
  double meanValue = 0;
  double litShare = 0;
  int litHue = -1;
};

RenderLook look(const QImage& image, int lit = 64) {
  RenderLook r;
  double value = 0, red = 0, green = 0, blue = 0;
  int litPixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int v = std::max({c.red(), c.green(), c.blue()});
      value += v;
      if (v < lit) continue;
      ++litPixels;
      red += c.red();
      green += c.green();
      blue += c.blue();
    }
  }
  const double pixels = std::max(1, image.width() * image.height());
  r.meanValue = value / pixels;
  r.litShare = litPixels / pixels;
  if (litPixels > 0) {
    r.litHue = QColor(static_cast<int>(red / litPixels), static_cast<int>(green / litPixels),
                      static_cast<int>(blue / litPixels)).hsvHue();
  }
  return r;
}

// Degrees between two hues on the colour circle; 360 when either is none.
int hueDistance(int a, int b) {
  if (a < 0 || b < 0) return 360;
  const int d = std::abs(a - b) % 360;
  return std::min(d, 360 - d);
}

class ProgramRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = quillan::testing::programFolder();
    for (const char* file : {"MATERIAL.LIB", "mattest.bak", "QLN.INI"}) {
      fs::copy_file(bin + "/" + file, dir.file("program/") + file);
    }
    fs::copy(bin + "/HELP FILES", dir.file("program/HELP FILES"));
    cwd_ = fs::current_path();
    ResetApp();
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r.text);
      // Yes to questions, OK to the rest.
      return (r.flags & 0xF) == ui::kYesNo ? ui::kYes : ui::kOk;
    });
    Main();
    window = LoadedForms().main;
    ASSERT_NE(window, nullptr);
    window->resize(1000, 720);
    QApplication::processEvents();
  }
  void TearDown() override {
    ui::setMessageResponder({});
    ui::setFileDialogResponder({});
    if (window) {
      CloseProject();
      delete LoadedForms().main;
      delete LoadedForms().about;
      LoadedForms() = {};
    }
    if (!cwd_.empty()) fs::current_path(cwd_);
  }
  void chooseFile(const std::string& path) {
    ui::setFileDialogResponder([path](const ui::FileDialogRequest&) { return ui::FileDialogResult{path, 1}; });
  }
  QWidget* picture(int slot) const { return ViewerForm(slot)->ui.Picture1; }
  // The rendering options at width x height, then OK or Batch, then the name.
  void renderWith(bool batch, const char* name, int width = 64, int height = 48) {
    quillan::testing::whenRenderingOptionsShow(width, height, name, batch);
    window->ui.Command3d1_11->click();
  }

  TempFolder dir;
  quillan::testing::TestFolders folders{dir};
  frmMain* window = nullptr;
  std::vector<std::string> messages;

 private:
  fs::path cwd_;
};

TEST_F(ProgramRoad, ImportViewSelectDressRenderAndView) {
  // ---- New: the header repaired, the import, two camera views ----
  const std::string sample = dir.file("STAGE.DXF");
  std::string written;
  ASSERT_TRUE(samples::WriteLitStage(sample, written)) << written;
  const std::string source = dir.write("drawings/STAGE.DXF", withoutHeader(TempFolder::read(sample)));
  ASSERT_EQ(TempFolder::read(source).find("HEADER"), std::string::npos);
  chooseFile(source);
  whenReady(modalIs<setup::frmViewport>, [] {
    QListWidget* list = setup::LoadedCameraViewsWindow()->ui.List1;
    ASSERT_GE(list->count(), 4);
    for (int row : {1, 0}) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QTest::mouseClick(setup::LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
  }, "the camera views");
  window->ui.Command3d1_0->click();
  ASSERT_EQ(messages, std::vector<std::string>{"New Header Information Added."});
  EXPECT_NE(TempFolder::read(source).find("$EXTMIN"), std::string::npos);
  const std::string project = App().settings.ProjectsFolder + "STAGE.QN";
  EXPECT_EQ(App().project.ProjectPath, project);
  ASSERT_NE(App().project.ProjectDb, 0);
  ASSERT_EQ(Viewers().SlotsInUse(), (std::vector<int>{1, 2}));
  EXPECT_EQ(window->ui.Panel3d5_1->text(), "STAGE.QN");
  EXPECT_EQ(window->ui.List1->count(), 1);  // "(unassigned)": no material yet

  // Both viewers painted every object.
  window->ui.Command3d1_3->click();  // Tile Viewports
  QApplication::processEvents();
  for (int slot : {1, 2}) {
    EXPECT_TRUE(Viewers().PaintComplete(slot)) << slot;
    EXPECT_TRUE(colourIn(Viewers().Picture(slot), ViewerSet::kNormalColour)) << "viewer " << slot << " shows the wireframe";
  }
  EXPECT_TRUE(window->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/project-two-viewers.png")));
  // Smaller, the viewers keep their drawing centred and scroll.
  window->resize(700, 520);
  QApplication::processEvents();
  window->ui.Command3d1_3->click();
  QApplication::processEvents();
  EXPECT_TRUE(ViewerForm(1)->ui.VScroll1->isVisible());
  EXPECT_TRUE(window->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/project-small.png")));
  window->resize(1000, 720);
  QApplication::processEvents();
  window->ui.Command3d1_3->click();
  QApplication::processEvents();

  // ---- Rectangles: the left half, then Ctrl adds the right half ----
  QWidget* left = picture(1);
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(1));
  const int w = left->width(), h = left->height();
  drag(left, {3, 3}, {w / 2, h - 3});
  const std::vector<std::int32_t> first = selection();
  ASSERT_FALSE(first.empty());
  drag(left, {w / 2, 3}, {w - 3, h - 3}, Qt::LeftButton, Qt::ControlModifier);
  const std::vector<std::int32_t> both = selection();
  EXPECT_GT(both.size(), first.size());
  for (std::int32_t o : first) EXPECT_NE(std::find(both.begin(), both.end(), o), both.end()) << o;
  EXPECT_EQ(window->ui.txtMaterial->text(), "(unassigned)");
  // Tiled, neither maximised: the selection is blue in both viewers.
  for (int slot : {1, 2}) EXPECT_TRUE(colourIn(Viewers().Picture(slot), ViewerSet::kSelectedColour)) << slot;

  // ---- The popup's Library...: the browser previews and is taken ----
  whenReady([] { return LoadedPopupMenus()->ui.mnuMaterial->isVisible(); }, [] {
    QMenu* menu = LoadedPopupMenus()->ui.mnuMaterial;
    EXPECT_FALSE(LoadedPopupMenus()->ui.mnuMaterialSet->isVisible()) << "no current material yet";
    menu->setActiveAction(LoadedPopupMenus()->ui.mnuMaterialLibrary);
    QTest::keyClick(menu, Qt::Key_Return);
  }, "the Material popup");
  whenReady(modalIs<setup::frmListMaterial>, [] {
    setup::frmListMaterial* b = setup::LoadedMaterialLibraryWindow();
    QTreeWidget* outline = b->ui.Outline1;
    QTreeWidgetItem* gold = outline->findItems("Red plastic", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(gold, nullptr);
    outline->scrollToItem(gold);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(gold).center());
    EXPECT_EQ(b->ui.Text1_0->toPlainText(), "Red plastic");
    EXPECT_NE(gdi::pixel(setup::MaterialLibraryDialog().Thumbnail(), 80, 60), gdi::rgb(192, 192, 192))
        << "the preview rendered into the thumbnail";
    EXPECT_TRUE(b->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/material-library.png")));
    QTest::mouseClick(b->ui.Command1_0, Qt::LeftButton);
  }, "the library browser");
  drag(left, {20, 20}, {20, 20}, Qt::RightButton);
  EXPECT_EQ(window->ui.List1->count(), 2);
  EXPECT_EQ(window->ui.List1->item(1)->text(), "Red plastic");
  EXPECT_EQ(window->ui.txtMaterial->text(), "Red plastic");
  const std::int32_t gold = App().material.CurrentMaterial;
  EXPECT_NE(gold, 0);

  // ---- Render Image: 64 x 48 ----
  messages.clear();
  bool checkedMeanwhile = false;
  whenReady([] { return App().run.Rendering == 1; }, [&] {
    // The databases are closed meanwhile: the commands that need them wait.
    checkedMeanwhile = true;
    EXPECT_EQ(App().project.ProjectDb, 0);
    for (QWidget* b : std::initializer_list<QWidget*>{window->ui.Command3d1_0, window->ui.Command3d1_11, window->ui.Command3d1_7,
                                                    window->ui.List1}) {
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_TRUE(window->ui.Command3d1_13->isEnabled());
  }, "the rendering", 0);
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(2));
  renderWith(false, "Stage");
  EXPECT_TRUE(checkedMeanwhile);
  EXPECT_TRUE(window->ui.Command3d1_11->isEnabled());
  const std::string image = App().settings.RenderFolder + "Stage.BMP";
  ASSERT_TRUE(fs::exists(image)) << (messages.empty() ? "" : messages[0]);
  const auto loaded = platform::imaging::loadImage(image);
  EXPECT_EQ(loaded.image.size(), QSize(64, 48));
  // What a user sees: the floor, lit from above by the project's light,
  // in the red of the material it wears.
  const RenderLook seen = look(loaded.image);
  EXPECT_GE(seen.meanValue, 12.0) << "the render is dark";
  EXPECT_GE(seen.litShare, 0.10) << "too little of the render is lit";
  EXPECT_LE(hueDistance(seen.litHue, QColor::fromRgbF(0.85f, 0.08f, 0.07f).hsvHue()), 15)
      << "lit pixels of hue " << seen.litHue;
  frmRendering* rendering = LoadedRenderingWindow();
  EXPECT_EQ(rendering->windowTitle(), "STAGE.BMP");
  EXPECT_TRUE(rendering->ui.FinalPic->isVisible());
  EXPECT_TRUE(rendering->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/rendering.png")));
  EXPECT_EQ(App().project.ProjectBaseName, "STAGE");
  EXPECT_NE(App().project.ProjectDb, 0);
  EXPECT_EQ(Viewers().SlotsInUse(), (std::vector<int>{1, 2}));
  rendering->close();

  // ---- A batch of two, each of its own size ----
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(1));
  renderWith(true, "Stage", 64, 48);
  window->ui.MdiArea->setActiveSubWindow(ViewerForm(2));
  renderWith(true, "Stage", 240, 180);
  ASSERT_EQ(App().run.BatchJobs.size(), 2u);
  EXPECT_TRUE(window->ui.Command3d1_6->isVisible());
  window->ui.Command3d1_6->click();
  EXPECT_TRUE(App().run.BatchJobs.empty());
  EXPECT_EQ(platform::imaging::loadImage(App().settings.RenderFolder + "Stage2.BMP").image.size(), QSize(64, 48));
  EXPECT_EQ(platform::imaging::loadImage(App().settings.RenderFolder + "Stage3.BMP").image.size(), QSize(240, 180));
  EXPECT_FALSE(window->ui.Command3d1_6->isVisible());

  // ---- View Image ----
  chooseFile(App().settings.RenderFolder + "Stage3.BMP");
  window->ui.Command3d1_13->click();
  ASSERT_NE(LoadedRenderViewer(), nullptr);
  EXPECT_TRUE(LoadedRenderViewer()->isVisible());
  EXPECT_EQ(LoadedRenderViewer()->ui.picDone->pixmap().size(), QSize(240, 180));
  EXPECT_TRUE(LoadedRenderViewer()->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/view-image.png")));

  // ---- The material is in the project file ----
  CloseProject();
  SceneStatus status;
  std::string error;
  auto db = scene::Database::open(project, scene::OpenMode::ExistingOnly, status, error);
  ASSERT_TRUE(db) << error;
  MaterialHeader header;
  ASSERT_EQ(db->get_record(gold, header), SceneStatus::Done);
  EXPECT_EQ(setup::TrimBlanks(header.Name), "Plastics|Glossy|Red plastic");
  std::int32_t objects = 0;
  db->count(record_type::Object, objects);
  for (std::int32_t o = 1; o <= objects; ++o) {
    ObjectRecord r;
    ASSERT_EQ(db->get_record(o, r), SceneStatus::Done);
    const bool selected = std::find(both.begin(), both.end(), o) != both.end();
    EXPECT_EQ(r.MaterialIndex, selected ? gold : 0) << "object " << o;
  }
}

}  // namespace

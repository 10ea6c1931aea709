// A boolean as a user makes one, on the program's real windows and services offscreen: two blocks drawn with the mouse,
// Solid 1 minus Solid 2 made and drawn, the wireframe saved as DXF (audited by ezdxf), imported as a project, viewed
// and rendered. The drawing library's headers come before Qt's (whose `slots` keyword would clash with a field of the
// drawing context record).
#include "boolean_drawing.h"
#include "boolean_testing.h"
#include "quillan/draw.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>

#include "boolean_module.h"
#include "boolean_window.h"
#include "camera_views_dialog.h"
#include "commands.h"
#include "controls.h"
#include "dxf_testing.h"
#include "editor_windows.h"
#include "gui_steps.h"
#include "procedures.h"
#include "program_fixture.h"
#include "program_windows.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "render_steps.h"
#include "render_windows.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"
#include "wireframe_module.h"

namespace fs = std::filesystem;
namespace gdi = quillan::platform::gdi;
namespace ui = quillan::platform::ui;
using quillan::testing::modalIs;
using quillan::testing::TempFolder;
using quillan::testing::whenReady;

namespace quillan::boolean::testing {
namespace {


// xmin, ymin, zmin, xmax, ymax, zmax.
using Box = std::array<double, 6>;

Box BoxOf(const entity* ent) {
  BooleanSolid body;
  Box box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  if (!ReadBooleanSolid(ent, body)) return box;
  for (const BooleanVertex& v : body.Vertices) {
    const double p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], p[k]), box[k + 3] = std::max(box[k + 3], p[k]);
  }
  return box;
}

Box Overlap(const Box& a, const Box& b) {
  Box o;
  for (int k = 0; k < 3; ++k) o[k] = std::max(a[k], b[k]), o[k + 3] = std::min(a[k + 3], b[k + 3]);
  return o;
}

double Volume(const Box& b) {
  double v = 1;
  for (int k = 0; k < 3; ++k) v *= std::max(0.0, b[k + 3] - b[k]);
  return v;
}

class BooleanRoad : public quillan::testing::ProgramWindows {
 protected:
  void drag(double x1, double y1, double x2, double y2) {
    click(x1, y1);
    QTest::mouseMove(wireframe::EditorWindow(), at((x1 + x2) / 2, (y1 + y2) / 2));
    QTest::mouseMove(wireframe::EditorWindow(), at(x2, y2));
    click(x2, y2);
  }
  std::vector<entity*> solids() const {
    std::vector<entity*> found;
    for (list_item* it = wireframe::Editor()->state().AreaHandle->entities->first; it; it = it->next) {
      auto* ent = static_cast<entity*>(it->data);
      if (IsBooleanOperand(ent) && !wireframe::IsSystemLayerName(ent->layer)) found.push_back(ent);
    }
    return found;
  }
};

TEST_F(BooleanRoad, DrawTwoBlocksMakeTheDifferenceSaveImportAndRender) {
  // ---- Two blocks drawn with the volumes bar ----
  main->ui.Command1_0->click();
  QApplication::processEvents();
  wireframe::EditorController* editor = wireframe::Editor();
  ASSERT_NE(editor, nullptr);
  main->ui.Command2_7->click();
  forms::control<QToolButton>(main, "Command3d5", 0)->click();
  box(4, "0");
  box(5, "2");
  drag(2, 2, 6, 4);
  // A channel's worth of B runs across A and stands above it.
  box(4, "0.5");
  box(5, "3");
  drag(3, 1, 5, 5);
  ASSERT_EQ(solids().size(), 2u);
  // Where the clicks put them, to a pixel; the volumes follow from there.
  const Box a = BoxOf(solids()[0]), b = BoxOf(solids()[1]);
  const Box wantA{2, 2, 0, 6, 4, 2}, wantB{3, 1, 0.5, 5, 5, 3};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(a[k], wantA[k], 0.03) << k;
    EXPECT_NEAR(b[k], wantB[k], 0.03) << k;
  }
  EXPECT_NEAR(EntityVolume(solids()[0]), Volume(a), 1e-9);
  EXPECT_NEAR(EntityVolume(solids()[1]), Volume(b), 1e-9);
  // A channel cut along the block's top.
  const double difference = Volume(a) - Volume(Overlap(a, b));

  // ---- The boolean: A picked, then B, Create, A - B drawn, Ok ----
  main->ui.Command2_6->click();
  forms::control<QToolButton>(main, "Command3d8", 7)->click();
  frmBoolean* w = DialogWindow();
  ASSERT_NE(w, nullptr);
  click(2, 3);  // A's left edge
  click(4, 1);  // B's front edge
  EXPECT_EQ(w->ui.Pick1->text(), "Selected");
  EXPECT_EQ(w->ui.Pick2->text(), "Selected");
  QTest::mouseClick(w->ui.Create, Qt::LeftButton);
  QTest::mouseClick(w->ui.DrawDifference, Qt::LeftButton);
  EXPECT_TRUE(w->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/boolean-road-dialog.png")));
  QTest::mouseClick(w->ui.Command3d1_0, Qt::LeftButton);
  ASSERT_EQ(solids().size(), 1u);
  EXPECT_NEAR(EntityVolume(solids()[0]), difference, 1e-9);
  EXPECT_TRUE(QPixmap::fromImage(*gdi::dcImage(editor->EditorDc()))
                  .save(QString::fromStdString(quillan::testing::screenshotFolder() + "/boolean-road-editor.png")));
  EXPECT_TRUE(messages.empty()) << messages[0];

  // ---- Saved as DXF; ezdxf reads it back clean and closed ----
  const std::string path = dir.file("drawings/CHANNEL.DXF");
  fs::create_directories(dir.file("drawings"));
  ASSERT_TRUE(wireframe::SaveWireframe(*wireframe::Editor(), path));
  const std::string facts = quillan::testing::command_output(std::string(quillan::testing::kSystemPython) + " '" +
                                                             std::getenv("QUILLAN_SOURCE_DIR") +
                                                             "/tests/boolean/polyface_check.py' '" + path + "'");
  std::istringstream lines(facts);
  std::string word, layer;
  int errors = -1, fixes = -1, vertices = 0, faces = 0, open = -1, meshes = 0;
  double volume = 0;
  while (lines >> word) {
    if (word == "audit") lines >> errors >> fixes;
    if (word == "polyface") lines >> layer >> vertices >> faces >> volume >> open, ++meshes;
  }
  EXPECT_EQ(errors, 0) << facts;
  EXPECT_EQ(fixes, 0) << facts;
  ASSERT_EQ(meshes, 1) << facts;
  EXPECT_EQ(layer, "DRAWAREA");
  EXPECT_NEAR(volume, difference, 1e-6) << facts;
  EXPECT_EQ(open, 0) << facts;

  // ---- Imported as a project, seen in the top view, rendered ----
  ui::setFileDialogResponder([path](const ui::FileDialogRequest&) { return ui::FileDialogResult{path, 1}; });
  whenReady(
      modalIs<setup::frmViewport>,
      [] {
        QListWidget* list = setup::LoadedCameraViewsWindow()->ui.List1;
        ASSERT_GE(list->count(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(setup::LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
      },
      "the camera views");
  main->ui.Command3d1_0->click();
  ASSERT_NE(shell::App().project.ProjectDb, 0) << (messages.empty() ? "" : messages.back());
  // The channel is the project's one object.
  EXPECT_EQ(quillan::testing::ObjectMaterials(shell::App().project.ProjectDb).size(), 1u);
  ASSERT_EQ(shell::Viewers().SlotsInUse(), std::vector<int>{1});
  QApplication::processEvents();
  EXPECT_TRUE(shell::Viewers().PaintComplete(1));

  quillan::testing::whenRenderingOptionsShow(96, 72, "Channel");
  main->ui.Command3d1_11->click();
  const std::string image = shell::App().settings.RenderFolder + "Channel.BMP";
  ASSERT_TRUE(fs::exists(image)) << (messages.empty() ? "" : messages.back());
  const auto loaded = platform::imaging::loadImage(image);
  ASSERT_EQ(loaded.image.size(), QSize(96, 72));
  EXPECT_TRUE(loaded.image.save(QString::fromStdString(quillan::testing::screenshotFolder() + "/boolean-road-render.png")));
  // The channel's floor and walls face the project's light in the middle
  // of the scene: the render shows the solid lit.
  int lit = 0;
  for (int y = 0; y < loaded.image.height(); ++y)
    for (int x = 0; x < loaded.image.width(); ++x) {
      const QColor c = loaded.image.pixelColor(x, y);
      lit += std::max({c.red(), c.green(), c.blue()}) >= 64;
    }
  EXPECT_GE(lit, loaded.image.width() * loaded.image.height() / 20) << "lit pixels";
  if (shell::frmRendering* r = shell::LoadedRenderingWindow()) r->close();
}

}  // namespace
}  // namespace quillan::boolean::testing

// The whole road in one program run, offscreen on the real windows and services.
// An empty editor draws a floor, a sphere and a cylinder; the boolean
// dialog cuts the cylinder out of the sphere; the cut sphere is grouped
// with the floor and the group copied turned a quarter; a Bezier patch is
// typed in; Save As writes the DXF (audited by ezdxf) on the way to the
// renderer mode, whose import makes the project; four camera views open, a
// rectangle selects the cut spheres, the material editor makes a red
// colour-mapped material for them, the lights editor hangs a spotlight
// above the scene, the camera editor moves the perspective camera, and the
// renders (one, then a batch of two sizes) show the red sphere lit and its
// shadow on the floor; View Image shows the last. The store, the project
// file and the images are checked at each step.
// Screenshots go to build/screenshots/road-*.png.

// The drawing library's headers come before Qt's (whose `slots` keyword
// would clash with a field of the drawing context record).
#include "drawing_testing.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "boolean_module.h"
#include "boolean_window.h"
#include "camera_editor_dialog.h"
#include "camera_views_dialog.h"
#include "controls.h"
#include "dxf_testing.h"
#include "editor_windows.h"
#include "gui_steps.h"
#include "lights_editor_dialog.h"
#include "material_editor_dialog.h"
#include "popup_menus.h"
#include "procedures.h"
#include "program_fixture.h"
#include "program_windows.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "render_steps.h"
#include "render_windows.h"
#include "rendering_options_dialog.h"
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
using namespace quillan;
using quillan::forms::control;
using quillan::testing::modalIs;
using quillan::testing::whenReady;
namespace wt = quillan::wireframe::testing;

namespace {

std::string screenshot(const std::string& name) {
  return quillan::testing::screenshotFolder() + "/road-" + name + ".png";
}

// ---- Geometry of the scene -----------------------------------------------------------

struct V {
  double x = 0, y = 0, z = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V unit(V a) { return a * (1 / std::sqrt(dot(a, a))); }
V v(const Vec3& a) { return {a[0], a[1], a[2]}; }

struct Box {
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  void add(V p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  V centre() const { return (lo + hi) * 0.5; }
};

// The drawing: a floor 10 x 7 and 0.4 high; a sphere of radius 1.5 whose
// centre stands 2.4 above the floor's foot, over the floor's middle; a
// cylinder of radius 0.8 through it, standing on the floor, out of the top.
constexpr double kFloorTop = 0.4, kSphereZ = 2.4, kRadius = 1.5, kHole = 0.8;
constexpr double kMidX = 6, kMidY = 4.5;

// Where the tracer's pinhole camera puts a scene point in a width x height
// image (its rays leave through direction + (right sx + up sy) / zoom).
QPointF pixelOf(const CameraRecord& c, V p, int width, int height) {
  const V d = p - v(c.Position);
  const double depth = dot(d, v(c.Direction));
  const double zoom = c.Magnification * c.FocalFactor;
  const double sx = dot(d, v(c.Right)) * zoom / depth, sy = dot(d, v(c.Up)) * zoom / depth;
  const double aspect = static_cast<double>(width) / height;
  return {(sx + aspect) * height / 2, (1 - sy) * height / 2};
}

// The mean colour of the pixels around a point of the image: 5 x 5 from a
// height of 240, 3 x 3 in smaller images.
QColor around(const QImage& image, QPointF at) {
  const int half = image.height() >= 240 ? 2 : 1;
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = static_cast<int>(at.y()) - half; y <= static_cast<int>(at.y()) + half; ++y) {
    for (int x = static_cast<int>(at.x()) - half; x <= static_cast<int>(at.x()) + half; ++x) {
      if (!image.valid(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      r += c.red(), g += c.green(), b += c.blue(), ++n;
    }
  }
  if (n == 0) return {};
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}
int value(const QColor& c) { return std::max({c.red(), c.green(), c.blue()}); }
bool redDominant(const QColor& c) { return c.red() > 2 * std::max(c.green(), c.blue()); }
std::string name(const QColor& c) { return c.name().toStdString(); }

// ---- The project file ------------------------------------------------------------------

struct ObjectFacts {
  std::uint16_t type = 0;
  Box box;  // in the scene
  std::int32_t material = 0;
};

// A project database the program holds is read through its own handle.
std::vector<ObjectFacts> objects(scene::Database& db) {
  std::vector<ObjectFacts> out;
  std::int32_t n = 0;
  EXPECT_EQ(db.count(record_type::Object, n), SceneStatus::Done);
  for (std::int32_t i = 1; i <= n; ++i) {
    ObjectFacts f;
    ObjectRecord r;
    EXPECT_EQ(db.get_record(i, r), SceneStatus::Done);
    f.material = r.MaterialIndex;
    SceneInstance s;
    EXPECT_EQ(db.load_instance(i, s), SceneStatus::Done) << i;
    f.type = s.TypeCode;
    const auto& m = s.ObjectMatrix.m;
    auto place = [&](const Point3& p) {
      f.box.add({p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                 p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]});
    };
    if (const auto* mesh = std::get_if<FaceMeshGeometry>(&s.Geometry)) {
      for (const Point3& p : mesh->Vertices) place(p);
    } else if (const auto* points = std::get_if<MeshGeometry>(&s.Geometry)) {
      for (const Point3& p : points->Points) place(p);
    }
    out.push_back(f);
  }
  return out;
}

template <class Record>
std::vector<Record> records(scene::Database& db) {
  std::vector<Record> out;
  std::int32_t n = 0;
  EXPECT_EQ(db.count(Record::kRecordType, n), SceneStatus::Done);
  for (std::int32_t i = 1; i <= n; ++i) {
    Record r;
    EXPECT_EQ(db.get_record(i, r), SceneStatus::Done);
    out.push_back(r);
  }
  return out;
}

std::unique_ptr<scene::Database> openProject(const std::string& path) {
  SceneStatus status;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, status, error);
  EXPECT_TRUE(db) << error;
  return db;
}

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// ---- The program -------------------------------------------------------------------------

class WholeRoad : public quillan::testing::ProgramWindows {
 protected:
  WholeRoad() : ProgramWindows({1100, 780}) {}

  // A volume of the volume bar spanned by two clicks, from z0 to z1.
  void volume(int button, const char* z0, const char* z1, double x1, double y1, double x2, double y2) {
    box(4, z0);
    box(5, z1);
    tool(5, button)->click();
    click(x1, y1);
    move((x1 + x2) / 2, (y1 + y2) / 2);
    click(x2, y2);
  }
  // The entities of a type on the drawing layer (polyface and mesh
  // polylines by default), in store order.
  std::vector<entity*> drawn(std::int32_t type = TG_POLYLINE) const {
    std::vector<entity*> out;
    for (const list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
      auto* e = static_cast<entity*>(it->data);
      if (std::string(e->layer) == "DRAWAREA" && e->entity_type == type) out.push_back(e);
    }
    return out;
  }
  // The grouping popup at a point of the drawing, answered by choose.
  void groupingPopup(double x, double y, std::function<void(QMenu*)> choose) {
    QMenu* menu = main->ui.mnugrouping;
    whenReady([menu] { return menu->isVisible(); }, [menu, choose] { choose(menu); }, "the grouping popup");
    QTest::mouseClick(window, Qt::RightButton, {}, at(x, y));
  }
  void addToGroup(double x, double y) {
    groupingPopup(x, y, [this](QMenu* menu) {
      // Opening "Add to group" adds what lies under the popup's point.
      menu->setActiveAction(main->ui.mnuaddgroup->menuAction());
      QTest::keyClick(menu, Qt::Key_Right);
      main->ui.mnuaddgroup->close();
      menu->close();
    });
  }
  QImage buffer() const { return gdi::dcImage(editor->EditorDc())->copy(); }

  // ---- The renderer mode ----
  // The file dialogs answer with path and are kept.
  void chooseFile(const std::string& path) {
    ui::setFileDialogResponder([this, path](const ui::FileDialogRequest& r) {
      dialogs.push_back(r);
      return ui::FileDialogResult{path, 1};
    });
  }
  QWidget* picture(int slot) const { return shell::ViewerForm(slot)->ui.Picture1; }
  int slotShowing(std::int32_t camera) const {
    for (int slot : shell::Viewers().SlotsInUse()) {
      if (setup::ViewTable(slot).ViewCameraIndex == camera) return slot;
    }
    return 0;
  }
  // Render Image or Batch at width x height under the name.
  void renderWith(bool batch, const char* name, int width, int height) {
    quillan::testing::whenRenderingOptionsShow(width, height, name, batch);
    main->ui.Command3d1_11->click();
  }

  wireframe::EditorController* editor = nullptr;
  wireframe::frmChildEditor* window = nullptr;
  std::vector<ui::FileDialogRequest> dialogs;
};

// What a render shows at the scene's key points, seen by the camera.
struct Look {
  QColor sphere, underside, shadow, litFloor;
};

TEST_F(WholeRoad, FromAnEmptyEditorToTheRenderedImage) {
  // ---- An empty editor, no project ----
  EXPECT_EQ(shell::App().project.ProjectDb, 0);
  main->ui.Command1_0->click();
  QApplication::processEvents();
  editor = wireframe::Editor();
  ASSERT_NE(editor, nullptr);
  window = wireframe::EditorWindow();
  ASSERT_TRUE(drawn().empty()) << "the editor starts empty";
  box(8, "12");
  box(9, "8");

  // ---- The floor, the sphere, the cylinder ----
  main->ui.Command2_7->click();
  volume(0, "0", "0.4", 1, 1, 11, 8);
  volume(3, "2.4", "2.4", kMidX, kMidY, kMidX + kRadius, kMidY);
  // The cylinder is spanned by its diameter; its rim lies between two of the
  // sphere's meridians, where it is picked.
  const double rimX = kMidX + kHole * std::cos(M_PI / 12), rimY = kMidY + kHole * std::sin(M_PI / 12);
  volume(5, "0.4", "4.2", kMidX, kMidY, kMidX + 2 * (rimX - kMidX), kMidY + 2 * (rimY - kMidY));
  box(4, "0");
  box(5, "0");
  std::vector<entity*> solids = drawn();
  ASSERT_EQ(solids.size(), 3u);
  struct Expected {
    const char* what;
    rect_3d box;
    double tolerance;  // the faceted sphere and cylinder lie inside their round shapes
  };
  // A click lands on a pixel's middle.
  const double pixel = 12.0 / editor->ClientWidth();
  const Expected shapes[] = {
      {"floor", {1, 1, 0, 11, 8, kFloorTop}, pixel},
      {"sphere", {kMidX - kRadius, kMidY - kRadius, kSphereZ - kRadius, kMidX + kRadius, kMidY + kRadius, kSphereZ + kRadius}, 0.1},
      {"cylinder", {kMidX - kHole, kMidY - kHole, 0.4, kMidX + kHole, kMidY + kHole, 4.2}, 0.1},
  };
  double sphereVolume = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const Expected& e = shapes[i];
    const rect_3d b = wt::VertexBox(solids[i]);
    EXPECT_NEAR(b.xmin, e.box.xmin, e.tolerance) << e.what;
    EXPECT_NEAR(b.ymin, e.box.ymin, e.tolerance) << e.what;
    EXPECT_NEAR(b.zmin, e.box.zmin, e.tolerance) << e.what;
    EXPECT_NEAR(b.xmax, e.box.xmax, e.tolerance) << e.what;
    EXPECT_NEAR(b.ymax, e.box.ymax, e.tolerance) << e.what;
    EXPECT_NEAR(b.zmax, e.box.zmax, e.tolerance) << e.what;
    const wt::SolidCheck c = wt::CheckSolid(solids[i]);
    EXPECT_TRUE(c.closed) << e.what;
    EXPECT_GT(c.volume, 0) << e.what;
    if (i == 1) sphereVolume = c.volume;
  }
  EXPECT_NEAR(wt::CheckSolid(solids[0]).volume, 10 * 7 * kFloorTop, 2 * (10 + 7) * pixel * kFloorTop);
  EXPECT_TRUE(main->grab().save(QString::fromStdString(screenshot("editor-solids"))));

  // ---- Boolean: the sphere minus the cylinder, drawn ----
  main->ui.Command2_6->click();
  tool(8, 7)->click();
  boolean::frmBoolean* dialog = boolean::DialogWindow();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  QTest::mouseClick(window, Qt::LeftButton, {}, at(kMidX + kRadius, kMidY));
  EXPECT_EQ(dialog->ui.Pick1->text(), "Selected");
  QTest::mouseClick(window, Qt::LeftButton, {}, at(rimX, rimY));
  EXPECT_EQ(dialog->ui.Pick2->text(), "Selected");
  ASSERT_TRUE(dialog->ui.Create->isEnabled());
  QTest::mouseClick(dialog->ui.Create, Qt::LeftButton);
  ASSERT_TRUE(dialog->ui.DrawDifference->isEnabled()) << (messages.empty() ? "" : messages.back());
  QTest::mouseClick(dialog->ui.DrawDifference, Qt::LeftButton);
  EXPECT_TRUE(dialog->grab().save(QString::fromStdString(screenshot("boolean-dialog"))));
  QTest::mouseClick(dialog->ui.Command3d1_0, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  solids = drawn();
  ASSERT_EQ(solids.size(), 2u) << "the floor and the result; the operands are gone";
  const wt::SolidCheck cut = wt::CheckSolid(solids[1]);
  EXPECT_TRUE(cut.closed);
  // The cylinder takes about (0.8 / 1.5)^2 x the height ratio of the ball: well
  // over a tenth, well under a half.
  EXPECT_LT(cut.volume, 0.9 * sphereVolume);
  EXPECT_GT(cut.volume, 0.5 * sphereVolume);
  {
    const rect_3d b = wt::VertexBox(solids[1]);
    EXPECT_NEAR(b.xmin, kMidX - kRadius, 0.1);
    EXPECT_NEAR(b.xmax, kMidX + kRadius, 0.1);
    EXPECT_LT(b.zmax, kSphereZ + kRadius - 0.1) << "the top is cut off by the hole";
    // No vertex inside the hole.
    for (const list_item* it = wt::PolylineOf(solids[1]).vertices->first; it; it = it->next) {
      const auto* p = static_cast<const vertex_ent*>(static_cast<const entity*>(it->data)->geometry);
      if ((p->flags & TG_VERTEX_FACE) && !(p->flags & TG_VERTEX_MESH)) continue;  // face records
      EXPECT_GE(std::hypot(p->point.x - kMidX, p->point.y - kMidY), kHole * std::cos(M_PI / 12) - pixel);
    }
  }
  // What is drawn is the drawing: a full repaint gives the same buffer.
  {
    const QImage shown = buffer();
    editor->Refresh();
    EXPECT_EQ(shown, buffer());
  }

  // ---- The cut sphere grouped with the floor ----
  groupingPopup(11.5, 8.5, [this](QMenu* menu) {
    menu->setActiveAction(main->ui.mnunewgroup);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  addToGroup(11, 4.5);  // the floor's right edge
  addToGroup(kMidX + kRadius, kMidY);
  ASSERT_TRUE(drawn().empty()) << "the members left the drawing for the group's block";
  ASSERT_EQ(drawn(TG_INSERT).size(), 1u);
  const block_ent* group = tg_find_block(editor->state().AreaHandle, "GROUP_1");
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->entities, nullptr);
  EXPECT_EQ(group->entities->count, 2);
  EXPECT_EQ(std::string(static_cast<const insert_ent*>(drawn(TG_INSERT)[0]->geometry)->block), "GROUP_1");

  // ---- The group copied once, turned 90 degrees about its upright axis ----
  main->ui.Command2_6->click();
  whenReady(modalIs<wireframe::frmMCR>, [] {
    auto* d = qobject_cast<wireframe::frmMCR*>(QApplication::activeModalWidget());
    d->ui.Degrees->setText("90");
    d->ui.Copies->setText("1");
    QTest::mouseClick(d->ui.Picture1_2, Qt::LeftButton);  // the z axis's picture chooses it
    EXPECT_TRUE(d->ui.AxisOption1_2->isChecked());
    QTest::mouseClick(d->ui.Command1_0, Qt::LeftButton);
    if (d->isVisible()) {
      ADD_FAILURE() << "OK refused the values";
      d->reject();
    }
  }, "the copy-rotate dialog");
  tool(8, 6)->click();
  click(11, 4.5);
  {
    const std::vector<entity*> inserts = drawn(TG_INSERT);
    ASSERT_EQ(inserts.size(), 2u);
    const auto& first = *static_cast<const insert_ent*>(inserts[0]->geometry);
    const auto& copy = *static_cast<const insert_ent*>(inserts[1]->geometry);
    // The copy is a group of its own, its members turned.
    EXPECT_EQ(std::string(first.block), "GROUP_1");
    EXPECT_EQ(std::string(copy.block), "GROUP_2");
    const block_ent* turned = tg_find_block(editor->state().AreaHandle, "GROUP_2");
    ASSERT_NE(turned, nullptr);
    ASSERT_NE(turned->entities, nullptr);
    EXPECT_EQ(turned->entities->count, 2);
  }
  EXPECT_TRUE(main->grab().save(QString::fromStdString(screenshot("editor-copy-rotated"))));

  // ---- A Bezier patch from typed control points, in the floor's far corner ----
  main->ui.Command2_8->click();
  whenReady(modalIs<wireframe::frmMakeSurf>, [] {
    auto* d = qobject_cast<wireframe::frmMakeSurf*>(QApplication::activeModalWidget());
    d->ui.SSOption1_1->setChecked(true);
    QTest::mouseClick(control<QPushButton>(d, "Command1", 0), Qt::LeftButton);
  }, "the Create Surface dialog");
  tool(6, 0)->click();
  auto* input = main->findChild<wireframe::frmInput*>();
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->isVisible());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const bool inner = c >= 1 && c <= 2 && r >= 1 && r <= 2;
      control<QLineEdit>(input, "Text1", 3 * (4 * r + c))->setText(QString::number(1.6 + 0.6 * c));
      control<QLineEdit>(input, "Text1", 3 * (4 * r + c) + 1)->setText(QString::number(5.8 + 0.5 * r));
      control<QLineEdit>(input, "Text1", 3 * (4 * r + c) + 2)->setText(inner ? "1.6" : "0.5");
    }
  }
  QTest::mouseClick(control<QPushButton>(input, "Command1", 0), Qt::LeftButton);
  EXPECT_FALSE(input->isVisible());
  solids = drawn();
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_EQ(wt::PolylineOf(solids[0]).flags & TG_PLINE_MESH, TG_PLINE_MESH);
  ASSERT_NE(solids[0]->extdata, nullptr);
  EXPECT_EQ(solids[0]->extdata->first->datatype, TG_DT_BEZIER_SURF);
  {
    const rect_3d b = wt::VertexBox(solids[0]);
    EXPECT_NEAR(b.xmin, 1.6, 1e-9);
    EXPECT_NEAR(b.xmax, 3.4, 1e-9);
    EXPECT_NEAR(b.zmin, 0.5, 1e-9);
    EXPECT_GT(b.zmax, 0.9) << "the patch rises towards its middle";
    EXPECT_LT(b.zmax, 1.6) << "and stays below its control points";
  }
  main->findChild<QPushButton*>("AllView")->click();
  QApplication::processEvents();
  EXPECT_TRUE(main->grab().save(QString::fromStdString(screenshot("editor-all-views"))));
  main->ui.Command2_3->click();
  QApplication::processEvents();
  EXPECT_TRUE(messages.empty()) << messages.front();

  // ---- Save As a new DXF on the way to the renderer mode; its import makes the project ----
  const std::string dxf = dir.file("drawings/ROAD.DXF");
  fs::create_directories(fs::path(dxf).parent_path());
  chooseFile(dxf);
  whenReady(modalIs<setup::frmViewport>, [] {
    QListWidget* list = setup::LoadedCameraViewsWindow()->ui.List1;
    ASSERT_EQ(list->count(), 4);
    for (int row = 0; row < 4; ++row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QTest::mouseClick(setup::LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
  }, "the camera views");
  main->ui.Command1_1->click();
  QApplication::processEvents();
  ASSERT_EQ(dialogs.size(), 1u) << "one dialog: the editor's Save As, then the import without asking";
  EXPECT_TRUE(dialogs[0].save);
  EXPECT_EQ(shell::App().editor.WireframeFileName, dxf);
  {
    const std::string script = std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/tests/dxf/ezdxf_check.py";
    const std::string out = commandOutput(std::string(quillan::testing::kSystemPython) + " '" + script + "' '" + dxf + "' 2>&1");
    // ezdxf (0.18) reading a release-12 block leaves behind one SEQEND of
    // its own for each polyline in it, which its audit then deletes: it does
    // so for a file it writes itself. That fix, once per block polyline, is
    // the only problem allowed.
    std::istringstream lines(out);
    int errors = -1, fixes = -1, seqends = 0, blockPolylines = 0;
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind("audit ", 0) == 0) std::sscanf(l.c_str(), "audit %d %d", &errors, &fixes);
      if (l.rfind("block ", 0) == 0) {
        for (std::size_t at = l.find(" POLYLINE"); at != std::string::npos; at = l.find(" POLYLINE", at + 1)) ++blockPolylines;
      }
      if (l.rfind("problem ", 0) == 0) {
        if (l.find("Deleted SEQEND") != std::string::npos && l.find("invalid owner handle #None") != std::string::npos) {
          ++seqends;
        } else {
          ADD_FAILURE() << "ezdxf: " << l;
        }
      }
    }
    EXPECT_EQ(errors, 0) << out;
    EXPECT_EQ(seqends, blockPolylines) << out;
    EXPECT_EQ(fixes, seqends) << out;
    EXPECT_NE(out.find("count model INSERT 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("block GROUP_2 POLYLINE POLYLINE\n"), std::string::npos) << out;
    EXPECT_NE(out.find("count model POLYLINE 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("block GROUP_1 POLYLINE POLYLINE\n"), std::string::npos) << out;
    EXPECT_NE(out.find("POLYLINE DRAWAREA AcDbPolygonMesh"), std::string::npos) << out;
  }
  const std::string project = shell::App().settings.ProjectsFolder + "ROAD.QN";
  ASSERT_EQ(shell::App().project.ProjectPath, project) << (messages.empty() ? "" : messages.back());
  ASSERT_NE(shell::App().project.ProjectDb, 0);
  ASSERT_EQ(shell::Viewers().SlotsInUse(), (std::vector<int>{1, 2, 3, 4}));
  main->ui.Command3d1_3->click();  // Tile Viewports
  QApplication::processEvents();
  for (int slot = 1; slot <= 4; ++slot) EXPECT_TRUE(shell::Viewers().PaintComplete(slot)) << slot;
  EXPECT_TRUE(main->grab().save(QString::fromStdString(screenshot("four-viewers"))));

  // The project file holds the drawing: scene x is the drawing's x, y its z, z its y.
  std::vector<ObjectFacts> facts;
  std::vector<CameraRecord> cameras;
  {
    // The project the program holds, through its handle.
    const std::shared_ptr<scene::Database> db = scene::find_database(shell::App().project.ProjectDb);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->path(), project);
    facts = objects(*db);
    cameras = records<CameraRecord>(*db);
  }
  // Each group's members are objects of their own: two floors (the copy
  // turned a quarter), two cut spheres in one place, and the patch.
  const V sphere{kMidX, kSphereZ, kMidY};
  std::vector<std::int32_t> floors, spheres, patches;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const ObjectFacts& f = facts[i];
    const auto id = static_cast<std::int32_t>(i + 1);
    if (f.type == instance_type::PointMesh) {
      patches.push_back(id);
    } else if (f.type == instance_type::FaceMesh && std::abs(f.box.hi.y - kFloorTop) < 1e-6) {
      floors.push_back(id);
      EXPECT_NEAR(f.box.lo.y, 0, 1e-6);
      EXPECT_NEAR(f.box.centre().x, kMidX, pixel) << "floor " << id;
      EXPECT_NEAR(f.box.centre().z, kMidY, pixel) << "floor " << id;
    } else if (f.type == instance_type::FaceMesh) {
      spheres.push_back(id);
      EXPECT_NEAR(f.box.centre().x, sphere.x, 0.05) << "sphere " << id;
      EXPECT_NEAR(f.box.centre().z, sphere.z, 0.05) << "sphere " << id;
      // The hole cuts off both poles.
      const double cap = std::sqrt(kRadius * kRadius - kHole * kHole);
      EXPECT_NEAR(f.box.lo.y, sphere.y - cap, 0.1) << "sphere " << id;
      EXPECT_NEAR(f.box.hi.y, sphere.y + cap, 0.1) << "sphere " << id;
    }
  }
  ASSERT_EQ(facts.size(), 5u);
  ASSERT_EQ(floors.size(), 2u);
  ASSERT_EQ(spheres.size(), 2u);
  ASSERT_EQ(patches.size(), 1u);
  {
    // The floor 10 x 7 and its copy 7 x 10.
    const Box& a = facts[static_cast<std::size_t>(floors[0] - 1)].box;
    const Box& b = facts[static_cast<std::size_t>(floors[1] - 1)].box;
    EXPECT_NEAR(std::abs((a.hi.x - a.lo.x) - (b.hi.x - b.lo.x)), 3, 2 * pixel);
    EXPECT_NEAR(std::abs((a.hi.z - a.lo.z) - (b.hi.z - b.lo.z)), 3, 2 * pixel);
  }
  ASSERT_EQ(cameras.size(), 4u);
  EXPECT_EQ(setup::TrimBlanks(cameras[3].Name), "PERSPECTIVE");
  for (const ObjectFacts& f : facts) EXPECT_EQ(f.material, 0);

  // ---- A rectangle in the top view selects the cut sphere alone ----
  // Each viewer shows one of the four cameras.
  for (std::int32_t c = 1; c <= 4; ++c) EXPECT_NE(slotShowing(c), 0) << "camera " << c;
  const int top = slotShowing(1), perspective = slotShowing(4);
  ASSERT_NE(top, 0);
  ASSERT_NE(perspective, 0);
  {
    // The floor's outline in the top viewer's picture; the sphere stands over its middle.
    const QImage* shown = gdi::dcImage(shell::Viewers().Picture(top));
    ASSERT_NE(shown, nullptr);
    QRect outline;
    for (int y = 0; y < shown->height(); ++y) {
      for (int x = 0; x < shown->width(); ++x) {
        if (gdi::pixel(shell::Viewers().Picture(top), x, y) == shell::ViewerSet::kNormalColour) outline |= QRect(x, y, 1, 1);
      }
    }
    ASSERT_GT(outline.width(), 50);
    main->ui.MdiArea->setActiveSubWindow(shell::ViewerForm(top));
    const QPoint centre = outline.center();
    const int reach = outline.width() / 12;  // within the sphere, clear of the floor's edges
    QWidget* p = picture(top);
    const QPoint from = centre - QPoint(reach, reach), to = centre + QPoint(reach, reach);
    QTest::mousePress(p, Qt::LeftButton, {}, from);
    QTest::mouseMove(p, centre);
    QTest::mouseMove(p, to);
    QTest::mouseRelease(p, Qt::LeftButton, {}, to);
  }
  std::vector<std::int32_t> picked(shell::Viewers().Selection().begin(),
                                   shell::Viewers().Selection().begin() + shell::Viewers().SelectionCount());
  std::sort(picked.begin(), picked.end());
  ASSERT_EQ(picked, spheres) << "the cut sphere and its copy, nothing else";
  EXPECT_TRUE(main->grab().save(QString::fromStdString(screenshot("selected"))));

  // ---- A new red material with a colour-mapped pigment, tagged on the selection ----
  bool made = false;
  whenReady([] { return shell::LoadedPopupMenus()->ui.mnuMaterial->isVisible(); }, [&] {
    QMenu* menu = shell::LoadedPopupMenus()->ui.mnuMaterial;
    menu->setActiveAction(shell::LoadedPopupMenus()->ui.mnuMaterialNew);
    whenReady(modalIs<setup::frmEditMaterial>, [&] {
      setup::frmEditMaterial* w = setup::LoadedMaterialEditorWindow();
      for (auto [edit, text] : {std::pair{w->ui.SText1_0, "Road"}, {w->ui.SText1_1, "Reds"}, {w->ui.SText1_2, "Signal red"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
      }
      // A layer from the list's popup, opened on its Pigment page.
      whenReady([] { return shell::LoadedPopupMenus()->ui.mnuLayer->isVisible(); }, [] {
        QMenu* layers = shell::LoadedPopupMenus()->ui.mnuLayer;
        layers->setActiveAction(shell::LoadedPopupMenus()->ui.mnuLayerCmd_1);
        QTest::keyClick(layers, Qt::Key_Return);
      }, "the Layers popup");
      QTest::mouseClick(w->ui.List1->viewport(), Qt::RightButton, {}, QPoint(10, 10));
      ASSERT_EQ(w->ui.List1->count(), 1);
      const QPoint row = w->ui.List1->visualItemRect(w->ui.List1->item(0)).center();
      QTest::mouseClick(w->ui.List1->viewport(), Qt::LeftButton, {}, row);
      QTest::mouseDClick(w->ui.List1->viewport(), Qt::LeftButton, {}, row);
      ASSERT_TRUE(w->PageFrame(1)->isVisible());
      // Gradient: a colour map from a deep red to a bright one.
      QComboBox* generator = w->ui.Combo1_0;
      generator->setFocus();
      const int gradient = generator->findText("Gradient");
      ASSERT_GE(gradient, 0);
      while (generator->currentIndex() < gradient) QTest::keyClick(generator, Qt::Key_Down);
      ASSERT_TRUE(w->ui.fraCycle->isVisible());
      for (auto [field, text] : {std::pair{w->ui.IText1_7, "190"}, {w->ui.IText1_8, "20"}, {w->ui.IText1_9, "15"},
                                 {w->ui.IText1_11, "255"}, {w->ui.IText1_12, "40"}, {w->ui.IText1_13, "30"}}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
      }
      EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("material-editor"))));
      made = true;
      QTest::mouseClick(w->ui.Command1_1, Qt::LeftButton);  // OK of the Pigment page
    }, "the material editor");
    QTest::keyClick(menu, Qt::Key_Return);
  }, "the Material popup");
  QTest::mousePress(picture(top), Qt::RightButton, {}, QPoint(20, 20));
  QTest::mouseRelease(picture(top), Qt::RightButton, {}, QPoint(20, 20));
  ASSERT_TRUE(made);
  const std::int32_t red = shell::App().material.CurrentMaterial;
  ASSERT_NE(red, 0);
  EXPECT_EQ(main->ui.txtMaterial->text(), "Signal red");
  // Only the selected spheres wear it.
  std::vector<std::int32_t> tagged(facts.size(), 0);
  for (std::int32_t id : spheres) tagged[static_cast<std::size_t>(id - 1)] = red;
  EXPECT_EQ(quillan::testing::ObjectMaterials(shell::App().project.ProjectDb), tagged);

  // ---- A spotlight above the scene, aimed down at its middle ----
  bool placed = false;
  whenReady(modalIs<setup::frmLightEdit>, [&] {
    setup::frmLightEdit* w = setup::LoadedLightsEditorWindow();
    w->ui.Combo1_1->setFocus();
    while (w->ui.Combo1_1->currentText() != "SPOTLIGHT" && w->ui.Combo1_1->currentIndex() > 0) QTest::keyClick(w->ui.Combo1_1, Qt::Key_Up);
    ASSERT_EQ(w->ui.Combo1_1->currentText(), "SPOTLIGHT");
    using LE = setup::LightsEditor;
    auto clickAt = [](setup::TwipCanvas* canvas, int x, int y) {
      QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toPixels({x, y}).toPoint());
    };
    // The middle view sets x and y (up), the left view x and z.
    clickAt(w->picture(LE::MiddleView), LE::kViewHalf, 60);
    clickAt(w->picture(LE::LeftView), LE::kViewHalf, LE::kViewHalf);
    QTest::mouseClick(w->ui.Command1_1, Qt::LeftButton);  // the target
    clickAt(w->picture(LE::MiddleView), LE::kViewHalf, LE::kViewHalf);
    clickAt(w->picture(LE::LeftView), LE::kViewHalf, LE::kViewHalf);
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("lights-editor"))));
    placed = true;
    QTest::mouseClick(w->ui.Command3d1_2, Qt::LeftButton);
  }, "the lights editor");
  main->ui.Command3d1_8->click();
  ASSERT_TRUE(placed);
  LightRecord light;
  {
    std::int32_t index = 1;
    ASSERT_EQ(shell::AccessLightRecord(command::Get, shell::App().project.ProjectDb, index, light), SceneStatus::Done);
  }
  EXPECT_EQ(light.LightKind, LightRecord::kSpot);
  EXPECT_GT(light.Position[1], sphere.y + kRadius) << "above the scene";
  EXPECT_NEAR(light.Direction[1], -1, 0.02) << "aimed down";
  EXPECT_NEAR(light.Position[0], sphere.x, 0.5);
  EXPECT_NEAR(light.Position[2], sphere.z, 0.5);

  // ---- The perspective camera moved in the camera editor ----
  main->ui.MdiArea->setActiveSubWindow(shell::ViewerForm(perspective));
  QApplication::processEvents();
  const QImage perspectiveBefore = gdi::dcImage(shell::Viewers().Picture(perspective))->copy();
  bool moved = false;
  whenReady(modalIs<setup::frmEditCamera>, [&] {
    setup::frmEditCamera* w = setup::LoadedCameraEditorWindow();
    EXPECT_EQ(w->ui.Combo1_0->currentText().trimmed(), "PERSPECTIVE") << "the active viewer's camera";
    using CE = setup::CameraEditor;
    const setup::CameraEditor& e = setup::CameraEditorDialog();
    // The camera's marker in the left view, dragged a little way along it.
    setup::TwipCanvas* left = w->picture(CE::LeftView);
    const setup::TwipPoint marker = e.ViewPoint(CE::LeftView, e.camera());
    const QPoint from = left->toPixels({marker.x, marker.y}).toPoint();
    const QPoint to = left->toPixels({marker.x + (marker.x > CE::kViewHalf ? -120 : 120), marker.y}).toPoint();
    QTest::mousePress(left, Qt::LeftButton, {}, from);
    QTest::mouseMove(left, (from + to) / 2);
    QTest::mouseRelease(left, Qt::LeftButton, {}, to);
    EXPECT_TRUE(w->grab().save(QString::fromStdString(screenshot("camera-editor"))));
    moved = true;
    QTest::mouseClick(w->ui.Command3d1_0, Qt::LeftButton);  // OK
  }, "the camera editor");
  main->ui.Command3d1_9->click();
  ASSERT_TRUE(moved);
  CameraRecord camera;
  {
    std::int32_t index = 4;
    ASSERT_EQ(shell::AccessCameraRecord(command::Get, shell::App().project.ProjectDb, index, camera), SceneStatus::Done);
  }
  EXPECT_NE(camera.Position, cameras[3].Position) << "the camera moved";
  EXPECT_EQ(camera.Target, cameras[3].Target) << "it still looks at the scene's middle";
  EXPECT_TRUE(shell::Viewers().PaintComplete(perspective));
  EXPECT_NE(gdi::dcImage(shell::Viewers().Picture(perspective))->copy(), perspectiveBefore) << "its viewer follows";

  // The points to look at: a lit point of the sphere between its top and
  // the camera, a point of the floor in the sphere's shadow on the camera's
  // side, and the floor beyond the shadow.
  const V toCamera = unit(V{camera.Position[0] - sphere.x, 0, camera.Position[2] - sphere.z});
  const V upward{0, 1, 0};
  const V litSphere = sphere + unit(toCamera + upward) * kRadius;
  // Below the equator, facing the camera and away from the lamp.
  const V underside = sphere + unit(toCamera * std::cos(0.2) - upward * std::sin(0.2)) * kRadius;
  const V lamp = v(light.Position);
  auto onFloor = [&](V through) {
    const V d = through - lamp;
    return lamp + d * ((kFloorTop - lamp.y) / d.y);
  };
  const V shadow = onFloor(sphere + toCamera * 1.1);
  const V litFloor = sphere + toCamera * 3.0 + V{0, kFloorTop - sphere.y, 0};
  auto lookAt = [&](const QImage& image) {
    Look l;
    l.sphere = around(image, pixelOf(camera, litSphere, image.width(), image.height()));
    l.underside = around(image, pixelOf(camera, underside, image.width(), image.height()));
    l.shadow = around(image, pixelOf(camera, shadow, image.width(), image.height()));
    l.litFloor = around(image, pixelOf(camera, litFloor, image.width(), image.height()));
    return l;
  };
  auto checkLook = [&](const QImage& image, const std::string& what) {
    const Look l = lookAt(image);
    EXPECT_TRUE(redDominant(l.sphere)) << what << ": the sphere is " << name(l.sphere);
    // Lit by the lamp, well above what the ambient light alone gives its underside.
    EXPECT_TRUE(redDominant(l.underside)) << what << ": the underside is " << name(l.underside);
    EXPECT_GE(l.sphere.red(), 90) << what << ": the sphere is lit, " << name(l.sphere);
    EXPECT_GE(l.sphere.red(), 3 * l.underside.red()) << what << ": " << name(l.sphere) << " against its underside " << name(l.underside);
    EXPECT_GE(value(l.litFloor), 60) << what << ": the floor is lit, " << name(l.litFloor);
    EXPECT_FALSE(redDominant(l.litFloor)) << what << ": the floor wears no red, " << name(l.litFloor);
    EXPECT_LT(value(l.shadow), value(l.litFloor) / 2)
        << what << ": the shadow " << name(l.shadow) << " against the floor " << name(l.litFloor);
  };

  // ---- Render Image at 320 x 240 ----
  messages.clear();
  renderWith(false, "Road", 320, 240);
  const std::string image = shell::App().settings.RenderFolder + "Road.BMP";
  ASSERT_TRUE(fs::exists(image)) << (messages.empty() ? "" : messages.back());
  const QImage rendered = platform::imaging::loadImage(image).image.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(rendered.size(), QSize(320, 240));
  checkLook(rendered, "Road.BMP");
  if (shell::frmRendering* r = shell::LoadedRenderingWindow()) {
    EXPECT_TRUE(r->grab().save(QString::fromStdString(screenshot("rendering"))));
    r->close();
  }
  EXPECT_TRUE(messages.empty()) << messages.front();

  // ---- A batch of two sizes ----
  renderWith(true, "Road", 160, 120);
  renderWith(true, "Road", 240, 180);
  ASSERT_EQ(shell::App().run.BatchJobs.size(), 2u);
  EXPECT_EQ(messages, (std::vector<std::string>{"File " + shell::App().settings.RenderFolder + "Road2.BMP added to batch job.",
                                                "File " + shell::App().settings.RenderFolder + "Road3.BMP added to batch job."}));
  messages.clear();
  main->ui.Command3d1_6->click();
  EXPECT_TRUE(shell::App().run.BatchJobs.empty());
  const std::pair<const char*, QSize> batch[] = {{"Road2.BMP", {160, 120}}, {"Road3.BMP", {240, 180}}};
  for (const auto& [file, size] : batch) {
    const QImage done = platform::imaging::loadImage(shell::App().settings.RenderFolder + file).image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(done.size(), size) << file;
    checkLook(done, file);
  }

  // ---- View Image ----
  chooseFile(shell::App().settings.RenderFolder + "Road3.BMP");
  main->ui.Command3d1_13->click();
  ASSERT_NE(shell::LoadedRenderViewer(), nullptr);
  EXPECT_TRUE(shell::LoadedRenderViewer()->isVisible());
  EXPECT_EQ(shell::LoadedRenderViewer()->ui.picDone->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            platform::imaging::loadImage(shell::App().settings.RenderFolder + "Road3.BMP").image.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(shell::LoadedRenderViewer()->grab().save(QString::fromStdString(screenshot("view-image"))));
  EXPECT_TRUE(messages.empty()) << messages.front();

  // ---- The project file after the road ----
  shell::CloseProject();
  auto db = openProject(project);
  ASSERT_TRUE(db);
  const std::vector<ObjectFacts> after = objects(*db);
  ASSERT_EQ(after.size(), facts.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].material, tagged[i]) << "object " << i + 1;
  MaterialHeader header;
  ASSERT_EQ(db->get_record(red, header), SceneStatus::Done);
  EXPECT_EQ(setup::TrimBlanks(header.Name), "Road|Reds|Signal red");
  LayerListRecord list;
  ASSERT_EQ(db->get_record(header.LayerListIndex, list), SceneStatus::Done);
  MaterialLayerRecord layer;
  ASSERT_EQ(db->get_record(list.LayerIndices[0], layer), SceneStatus::Done);
  PigmentRecord pigment;
  ASSERT_EQ(db->get_record(layer.PigmentIndex, pigment), SceneStatus::Done);
  EXPECT_EQ(pigment.Generator, 2) << "a gradient";
  ColourMapRecord map;
  ASSERT_EQ(db->get_record(pigment.ColourMapIndex, map), SceneStatus::Done);
  ASSERT_EQ(map.StopCount, 2);
  EXPECT_NEAR(map.Stops[0].Red, 190 / 255.0, 0.01);
  EXPECT_NEAR(map.Stops[0].Green, 20 / 255.0, 0.01);
  EXPECT_NEAR(map.Stops[1].Red, 1, 0.01);
  EXPECT_NEAR(map.Stops[1].Blue, 30 / 255.0, 0.01);
  EXPECT_EQ(records<CameraRecord>(*db)[3], camera);
  EXPECT_EQ(records<LightRecord>(*db)[0], light);
}

}  // namespace

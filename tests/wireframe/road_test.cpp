// The editor's road to a project through the real windows offscreen: from the renderer mode into the editor, one of every kind drawn, a group made through the popup and copied round by frmMCR, entities moved and turned, Save As checked by ezdxf, Clear and Load back field by field, then the switch to the renderer imports the file as a project whose viewers show it and which renders.
#include "files_testing.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "camera_views_dialog.h"
#include "controls.h"
#include "editor_windows.h"
#include "gui_steps.h"
#include "procedures.h"
#include "program_windows.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/imaging.h"
#include "quillan/platform/ui.h"
#include "quillan/scene_access.h"
#include "render_steps.h"
#include "render_windows.h"
#include "startup.h"
#include "test_folders.h"
#include "viewer_window.h"
#include "viewers.h"
#include "windows.h"
#include "wireframe_module.h"

namespace fs = std::filesystem;
namespace ui = quillan::platform::ui;
using quillan::forms::control;
using quillan::testing::modalIs;
using quillan::testing::whenReady;

namespace quillan::wireframe::testing {
namespace {


// Objects the import makes of the user's entities: one a LINE, CIRCLE,
// ARC or POLYLINE, and an INSERT's members where it places them.
int Leaves(data_area* area, const list_hdr* list, int depth = 0) {
  // System layers hold the editor's own furniture and are left out, as are items without data. A
  // block of a circle and an arc inserted 11 times adds 22 here, while the inserts themselves add
  // nothing.
  int n = 0;
  for (const list_item* it = list ? list->first : nullptr; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (!e || IsSystemLayerName(e->layer)) continue;
    if (e->entity_type != TG_INSERT) {
      ++n;
      continue;
    }
    // The depth limit stops a block that inserts itself, directly or through others, from
    // recursing for ever. The caller's list has depth 0 and the deepest list counted has depth 8;
    // inserts found there add nothing. An insert whose block is not found adds nothing either.
    const block_ent* b = tg_find_block(area, static_cast<const insert_ent*>(e->geometry)->block);
    if (b && depth < 8) n += Leaves(area, b->entities, depth + 1);
  }
  return n;
}

// Fixture for the whole road. editor and window stay null until the test has switched into the
// editor, so the popup helpers, count and the drawing steps may only run after that.
class EditorRoad : public quillan::testing::ProgramWindows {
 protected:
  template <class W, class F>
  void whenShown(F fn) {
    // Queued before the action that opens the dialog, because that action does not return until
    // the dialog closes; the zero timer fires inside the dialog's own event loop. A failed ASSERT
    // here ends only this callback, not the test.
    QTimer::singleShot(0, [fn] {
      auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      fn(*w);
    });
  }
  void chooseFile(const std::string& path) {
    // The responder stays in place until the next chooseFile, so one call can answer several file
    // dialogs: the Load below gets the path set for Save As. The title is recorded before the
    // answer is given.
    ui::setFileDialogResponder([this, path](const ui::FileDialogRequest& r) {
      dialogTitles.push_back(r.title);
      return ui::FileDialogResult{path, 1};
    });
  }
  // The grouping popup at a world point; pick chooses in it (and its submenu).
  void popup(double x, double y, std::function<void(QMenu&)> pick) {
    // Registered before the right click, so that the popup is answered even if the click does not
    // return while the menu is open.
    whenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
              [pick] { pick(*qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, "the grouping popup");
    QTest::mouseClick(window, Qt::RightButton, {}, at(x, y));
  }
  void newGroup(double x, double y) {
    popup(x, y, [this](QMenu& m) {
      // Making the action active and pressing Return triggers it as a user at the keyboard would,
      // and closes the popup.
      m.setActiveAction(main->ui.mnunewgroup);
      QTest::keyClick(&m, Qt::Key_Return);
    });
  }
  void addToGroup(double x, double y, const QString& group, bool shoot = false) {
    popup(x, y, [this, group, shoot](QMenu& m) {
      QMenu* list = main->ui.mnuaddgroup;
      // The submenu opens only after the Right key sent at the end of this callback, so the wait
      // for it has to be set up first. The popup m is captured by reference and must still exist
      // when the list appears.
      whenReady([list] { return list->isVisible(); }, [this, list, group, shoot, &m] {
        QAction* item = nullptr;
        // Entries are matched by caption. Hidden ones are passed over, so an entry taken out of
        // the menu cannot be chosen by its old caption.
        for (QAction* a : list->actions())
          if (a->text() == group && a->isVisible()) item = a;
        ASSERT_NE(item, nullptr) << group.toStdString();
        if (shoot) {
          // The popup and its list are windows of their own: drawn onto the
          // main window where they stand.
          QPixmap shot = main->grab();
          QPainter painter(&shot);
          // Grabbing the main window does not include other top-level windows. The popup is
          // painted first and the list second, so the list lies on top where the two overlap.
          for (QWidget* w : {static_cast<QWidget*>(&m), static_cast<QWidget*>(list)})
            painter.drawPixmap(main->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
          // The painter has to let go of the pixmap before it is saved.
          painter.end();
          EXPECT_TRUE(shot.save(QString::fromStdString(quillan::testing::screenshotFolder() + "/editor-group-popup.png")));
        }
        list->setActiveAction(item);
        QTest::keyClick(list, Qt::Key_Return);
      }, "the group list");
      m.setActiveAction(list->menuAction());
      QTest::keyClick(&m, Qt::Key_Right);
    });
  }
  // The lines, circle, arc, six volumes, surface of revolution, three
  // curves and two patches of the editor's click script, smaller.
  void drawOneOfEveryKind() {
    box(8, "12");
    box(9, "8");
    // Three clicks make two lines and C closes the triangle with a third. The axis drawn further
    // down is the fourth line that the test counts.
    main->ui.Command2_11->click();
    click(0.5, 0.5);
    click(2.5, 0.5);
    click(2.5, 2.5);
    key(Qt::Key_C);
    // The second click is 1 unit from the first, so (5, 1.5) lies on the circle; the grouping and
    // copying steps pick it there.
    main->ui.Command2_12->click();
    click(4, 1.5);
    click(5, 1.5);
    // The point (8, 1) is reused later to pick the arc for the group.
    main->ui.Command2_10->click();
    click(7, 1);
    click(8, 1);
    move(7.5, 2);
    click(7, 2);
    main->ui.Command2_7->click();
    // Each row holds the first and the last point of one volume. Odd rows drag downwards with -1
    // in box 5, the others go up or stay level with 1. The fifth takes one more click: (9, 4.5),
    // (9.5, 4.5), then (9.2, 4.5).
    const double volumes[6][4] = {{1, 4.5, 1.6, 5.1}, {3, 4.5, 2.4, 3.9}, {5, 4.5, 5.6, 5.1},
                                  {7, 4.5, 6.4, 3.9}, {9, 4.5, 9.2, 4.5}, {11, 4.5, 10.4, 3.9}};
    for (int v = 0; v < 6; ++v) {
      box(5, v % 2 ? "-1" : "1");
      tool(5, v)->click();
      click(volumes[v][0], volumes[v][1]);
      if (v == 4) click(volumes[v][0] + 0.5, volumes[v][1]);
      // The pointer goes halfway in x first, for the first row to (1.3, 5.1), so that the rubber
      // shape is drawn before the closing click.
      move((volumes[v][0] + volumes[v][2]) / 2, volumes[v][3]);
      click(volumes[v][2], volumes[v][3]);
    }
    // The last volume left -1 in the box; it goes back to 0 before the axis and the curves are
    // drawn.
    box(5, "0");
    main->ui.Command2_11->click();
    // This line at x 10 is the axis of the surface of revolution. Escape ends the chain, or the
    // next click would add another line.
    click(10, 6);
    click(10, 8.6);
    key(Qt::Key_Escape);
    main->ui.Command2_8->click();
    tool(6, 3)->click();
    // The dialog is answered from the event loop of the click on the axis at (10, 7), so the
    // answer must be queued before that click.
    whenShown<frmSURFREV>([](frmSURFREV& d) {
      d.ui.CTRLNUM->setCurrentText("4");
      d.ui.FACES->setCurrentText("16");
      QTest::mouseClick(control<QPushButton>(&d, "Command3d1", 0), Qt::LeftButton);
    });
    click(10, 7);
    // Four profile points, as many as CTRLNUM asks for. The first and the last lie on the axis at
    // x 10.
    for (auto [x, y] : {std::pair{10.0, 6.2}, {10.9, 6.8}, {10.9, 8.0}, {10.0, 8.4}}) click(x, y);
    main->ui.Command2_9->click();
    // Each kind gets four points and starts 0.9 above the one before, at y 5.9, 6.8 and 7.7. The
    // test later picks the first curve at its start (0.3, 5.9).
    for (int kind = 0; kind < 3; ++kind) {
      tool(7, kind)->click();
      const double y = 5.9 + kind * 0.9;
      for (auto [x, dy] : {std::pair{0.3, 0.0}, {1.2, 0.8}, {2.1, 0.8}, {3.0, 0.0}}) click(x, y + dy);
    }
    tool(7, 0)->click();
    // Sixteen clicks with one tool make four curves of four points, 0.8 apart. They only serve as
    // input for the first patch and are gone when the test counts polylines.
    for (int row = 0; row < 4; ++row)
      for (auto [x, dy] : {std::pair{4.0, 0.0}, {4.8, 0.3}, {5.6, 0.3}, {6.4, 0.0}}) click(x, 6 + row * 0.8 + dy);
    main->ui.Command2_8->click();
    whenShown<frmMakeSurf>([](frmMakeSurf& d) {
      d.ui.SSOption1_0->setChecked(true);
      QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
    });
    tool(6, 0)->click();
    // Each row's curve is picked at its start point, x 4 and y 6, 6.8, 7.6 and 8.4.
    for (int row = 0; row < 4; ++row) click(4, 6 + row * 0.8);
    whenShown<frmMakeSurf>([](frmMakeSurf& d) {
      d.ui.SSOption1_1->setChecked(true);
      QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
    });
    tool(6, 2)->click();
    // This window is looked up among the children of main and filled directly, since it is not
    // answered as a modal dialog.
    auto* input = main->findChild<frmInput*>();
    ASSERT_NE(input, nullptr);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Each control point has three consecutive boxes, of which x and y are filled here and the
        // third is left alone. Row 1, column 2 uses boxes 18 and 19 for 8.2 and 6.8.
        control<QLineEdit>(input, "Text1", 3 * (4 * r + c))->setText(QString::number(7.2 + 0.5 * c));
        control<QLineEdit>(input, "Text1", 3 * (4 * r + c) + 1)->setText(QString::number(6.1 + 0.7 * r));
      }
    QTest::mouseClick(control<QPushButton>(input, "Command1", 0), Qt::LeftButton);
    key(Qt::Key_Escape);
  }
  // Counts only what stands directly in the store. Members of a block are not included, so an
  // entity moved into a group drops out of its type's count.
  int count(std::int32_t type) const {
    int n = 0;
    for (const list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
      const auto* e = static_cast<const entity*>(it->data);
      n += e->entity_type == type && !IsSystemLayerName(e->layer);
    }
    return n;
  }

  EditorController* editor = nullptr;
  frmChildEditor* window = nullptr;
  // Titles of the file dialogs in the order they came up; back() is the latest.
  std::vector<std::string> dialogTitles;
};

// Each part works on the drawing the part before it left behind, so steps cannot be reordered or
// taken out alone.
TEST_F(EditorRoad, DrawGroupTurnSaveLoadAndImportAsAProject) {
  // ---- From the renderer mode into the editor ----
  ASSERT_TRUE(main->ui.Command1_0->isVisible());
  main->ui.Command1_0->click();
  QApplication::processEvents();
  editor = quillan::wireframe::Editor();
  window = EditorWindow();
  ASSERT_NE(editor, nullptr);
  drawOneOfEveryKind();
  // An ASSERT inside the helper leaves only the helper, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(count(TG_LINE), 4);
  EXPECT_EQ(count(TG_CIRCLE), 1);
  EXPECT_EQ(count(TG_ARC), 1);
  // Six volumes, one surface of revolution, three curves and two patches; the four curves behind
  // the first patch must be gone.
  EXPECT_EQ(count(TG_POLYLINE), 6 + 1 + 3 + 2);

  // ---- A group of the circle and the arc, through the popup ----
  newGroup(6, 8.5);
  addToGroup(5, 1.5, "GROUP_1");
  addToGroup(8, 1, "GROUP_1", true);
  // Circle and arc have left the store for the group's block, and a single insert stands for both.
  EXPECT_EQ(count(TG_CIRCLE) + count(TG_ARC), 0);
  ASSERT_EQ(count(TG_INSERT), 1);

  // ---- Copied round its centre ten times by 36 degrees ----
  main->ui.Command2_6->click();
  tool(8, 6)->click();
  whenShown<frmMCR>([](frmMCR& d) {
    EXPECT_EQ(d.windowTitle(), "MultipleCopy Rotate");
    d.ui.Degrees->setText("360");
    d.ui.Copies->setText("10");
    QTest::mouseClick(control<QLabel>(&d, "Picture1", 2), Qt::LeftButton);
    EXPECT_TRUE(d.ui.AxisOption1_2->isChecked());
    EXPECT_TRUE(d.grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/copy-rotate-dialog.png")));
    QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
  });
  click(5, 1.5);
  // The original insert and its ten copies.
  EXPECT_EQ(count(TG_INSERT), 11);
  editor->Refresh();
  QApplication::processEvents();
  EXPECT_TRUE(main->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/editor-copy-rotate.png")));

  // ---- Moved and turned ----
  const int lines = count(TG_LINE);
  tool(8, 3)->click();  // move the bottom line of the triangle
  // Picked at y 0.5 and dropped at y 0.1, so the line goes down by 0.4.
  click(1.5, 0.5);
  move(1.5, 0.2);
  move(1.5, 0.1);
  click(1.5, 0.1);
  tool(8, 4)->click();  // turn the block a quarter about its corner (1.6, 5.1)
  click(1, 4.5);
  click(1.6, 5.1);
  // The pointer goes from straight right of the corner to straight above it, which is a quarter
  // turn.
  move(2.6, 5.1);
  move(1.6, 6.1);
  click(1.6, 6.1);
  tool(8, 5)->click();  // tilt the sphere
  click(7, 4.5);
  click(6.7, 4.2);
  move(6.7, 4.4);
  click(6.7, 4.45);
  EXPECT_EQ(count(TG_LINE), lines);
  bool moved = false, turned = false;
  for (const list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (e->entity_type == TG_LINE) moved |= std::abs(LineOf(e).y1 - 0.1) < 0.02 && std::abs(LineOf(e).y2 - 0.1) < 0.02;
    if (e->entity_type == TG_POLYLINE && VertexPoints(e).size() == 8 + 6) {
      // The vertex list has 8 corners and 6 faces. The opposite corner (1, 4.5) is (-0.6, -0.6)
      // from the pivot; a quarter turn makes that (0.6, -0.6), so it lands on (2.2, 4.5) and the
      // block spans x 1.6 to 2.2.
      const rect_3d b = VertexBox(e);
      turned |= std::abs(b.xmin - 1.6) < 0.02 && std::abs(b.xmax - 2.2) < 0.02 && std::abs(b.ymin - 4.5) < 0.02;
    }
  }
  EXPECT_TRUE(moved) << "the bottom line moved down to y 0.1";
  EXPECT_TRUE(turned) << "the block turned a quarter about its corner";
  EXPECT_EQ(editor->state().PickedEntity, nullptr);
  EXPECT_EQ(editor->state().RubberLine, nullptr);

  // ---- Save As: ezdxf's audit and counts ----
  fs::create_directories(shell::App().settings.DxfFolder);
  const std::string saved = shell::App().settings.DxfFolder + "road.dxf";
  const data_area* area = editor->state().AreaHandle;
  // Taken before saving and clearing, as the reference for the loaded drawing. After Clear the
  // area handle is read from the state again instead of reusing area.
  const std::vector<std::string> drawn = UserEntities(area);
  chooseFile(saved);
  main->ui.mnuFileSaveAsChild->trigger();
  ASSERT_TRUE(fs::exists(saved)) << (messages.empty() ? "" : messages.front());
  EXPECT_EQ(dialogTitles.back(), "Save Diduv DXF As");
  EXPECT_EQ(main->ui.Panel3D3_0->text(), "road.dxf");
  const std::vector<std::string> audit = Lines(Audit(saved));
  ASSERT_EQ(audit.size(), 4u) << Audit(saved);
  EXPECT_EQ(audit[0], "0") << "ezdxf's audit errors";
  EXPECT_EQ(audit[1], Counts(CountByDxfType(area)));

  // ---- Clear, Load: the same entities, a curve edited by its points ----
  main->ui.Command2_2->click();
  EXPECT_EQ(UserEntities(editor->state().AreaHandle).size(), 0u);
  main->ui.Command2_0->click();
  EXPECT_EQ(dialogTitles.back(), "Open Diduv DXF");
  EXPECT_EQ(UserEntities(editor->state().AreaHandle), drawn);
  main->ui.Command2_6->click();
  tool(8, 0)->click();
  click(0.3, 5.9);
  int markers = 0;
  for (const list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    markers += e->entity_type == TG_POINT && static_cast<const pnt_ent*>(e->geometry)->flags == 2;
  }
  // One marker for each of the four points the curve was drawn with.
  EXPECT_EQ(markers, 4) << "the loaded Bezier curve shows its control points";
  key(Qt::Key_Escape);
  // Counted after Escape has ended the point editing and before the switch, for comparison with
  // the project's object count.
  const int objects = Leaves(editor->state().AreaHandle, editor->state().AreaHandle->entities);

  // ---- To the renderer: the import as a project ----
  const std::string imported = shell::App().settings.DxfFolder + "road-project.dxf";
  // Replaces the answer from Save As, so the switch writes to a second file.
  chooseFile(imported);
  whenReady(modalIs<setup::frmViewport>, [] {
    QListWidget* list = setup::LoadedCameraViewsWindow()->ui.List1;
    ASSERT_GE(list->count(), 1);
    // A list receives its mouse events on its viewport, so the click goes there, at the middle of
    // the first item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(setup::LoadedCameraViewsWindow()->ui.SSCommand1_0, Qt::LeftButton);
  }, "the camera views");
  main->ui.Command1_1->click();
  QApplication::processEvents();
  ASSERT_TRUE(fs::exists(imported));
  EXPECT_EQ(shell::App().project.ProjectBaseName, "road-project") << (messages.empty() ? "" : messages.front());
  ASSERT_NE(shell::App().project.ProjectDb, 0);
  std::int32_t inProject = 0;
  ASSERT_EQ(shell::CountObjects(shell::App().project.ProjectDb, inProject), SceneStatus::Done);
  // Inserts are compared by their members, since the import places those and not the group.
  EXPECT_EQ(inProject, objects);
  ASSERT_FALSE(shell::Viewers().SlotsInUse().empty());
  const int slot = shell::Viewers().SlotsInUse().front();
  QApplication::processEvents();
  EXPECT_TRUE(shell::Viewers().PaintComplete(slot));
  const QImage* picture = platform::gdi::dcImage(shell::Viewers().Picture(slot));
  ASSERT_NE(picture, nullptr);
  int drawnPixels = 0;
  for (int y = 0; y < picture->height(); ++y)
    for (int x = 0; x < picture->width(); ++x)
      drawnPixels += platform::gdi::pixel(shell::Viewers().Picture(slot), x, y) == shell::ViewerSet::kNormalColour;
  EXPECT_GT(drawnPixels, 500) << "the viewer shows the drawing";
  EXPECT_TRUE(main->grab().save(QString::fromStdString(quillan::testing::screenshotFolder() + "/editor-road-project.png")));

  // ---- It renders ----
  quillan::testing::whenRenderingOptionsShow(64, 48, "Road");
  main->ui.Command3d1_11->click();
  const std::string image = shell::App().settings.RenderFolder + "Road.BMP";
  ASSERT_TRUE(fs::exists(image)) << (messages.empty() ? "" : messages.back());
  const auto loaded = platform::imaging::loadImage(image);
  ASSERT_EQ(loaded.image.size(), QSize(64, 48));
  EXPECT_TRUE(loaded.image.scaled(256, 192).save(QString::fromStdString(quillan::testing::screenshotFolder() + "/editor-road-render.png")));
  int lit = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) lit += QColor(loaded.image.pixel(x, y)).value() >= 64;
  // Lit means at least 64 of 255 in brightness; 30 of the 3072 pixels are enough, so the check
  // does not depend on exact shading.
  EXPECT_GE(lit, 30) << "the render shows lit objects";
}

}  // namespace
}  // namespace quillan::wireframe::testing

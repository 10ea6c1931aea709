// The drawing commands through the real editor window offscreen: a click script that draws one of every kind, checked in the store and in the buffer's pixels after each step, the surface dialogs, and screenshots.
#include "drawing_testing.h"
#include "editor_window_fixture.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

namespace quillan::wireframe::testing {
namespace {

// What one entity of the drawing layer is: its type, a polyline's flags,
// vertex count and mesh size, and its extended data's count and datatype.
struct Kind {
  std::int32_t type = 0, flags = 0;
  std::size_t vertices = 0;
  std::int32_t m = 0, ext = 0, ext_type = 0;
  bool operator==(const Kind&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Kind& k) {
  return o << "{type " << k.type << " flags " << k.flags << " vertices " << k.vertices << " m " << k.m << " ext "
           << k.ext << "/" << k.ext_type << "}";
}
Kind KindOf(const entity* e) {
  Kind k{e->entity_type};
  if (e->entity_type == TG_POLYLINE) {
    k.flags = PolylineOf(e).flags;
    k.vertices = VertexPoints(e).size();
    k.m = PolylineOf(e).m_count;
  }
  k.ext = e->extdata ? e->extdata->count : 0;
  k.ext_type = e->extdata && e->extdata->first ? e->extdata->first->datatype : 0;
  return k;
}

class ClickScript : public EditorWindowTest {
 protected:
  void click(double x, double y) {
    move(x, y);
    QTest::mouseClick(window, Qt::LeftButton, {}, at(x, y));
  }
  void move(double x, double y) {
    const QPoint p = at(x, y);
    QMouseEvent event(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
  }
  void key(Qt::Key k) { QTest::keyClick(window, k); }
  void box(int n, const char* text) { main->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n))->setText(text); }
  QToolButton* tool(int bar, int index) { return button(("Command3d" + std::to_string(bar)).c_str(), index); }

  // The drawing layer's entities as kinds, in store order.
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    const data_area* area = editor->state().AreaHandle;
    for (const list_item* it = area->entities->first; it; it = it->next) {
      const auto* e = static_cast<const entity*>(it->data);
      if (std::string(e->layer) == "DRAWAREA") out.push_back(KindOf(e));
    }
    return out;
  }
  entity* last() const {
    entity* found = nullptr;
    for (const list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next)
      if (std::string(static_cast<entity*>(it->data)->layer) == "DRAWAREA") found = static_cast<entity*>(it->data);
    return found;
  }
  // After each step: the store holds what the script drew so far, the
  // buffer shows exactly what a full repaint of it gives (no rubber band or
  // joining line left in it) and ink where the newest entity lies.
  void step(const std::string& what, std::vector<Kind> added, QPointF ink) {
    for (const Kind& k : added) expected.push_back(k);
    EXPECT_EQ(kinds(), expected) << what;
    const QImage shown = buffer();
    editor->Refresh();
    EXPECT_EQ(shown, buffer()) << what << ": the buffer is the drawing";
    EXPECT_TRUE(inked_near(shown, at(ink.x(), ink.y()))) << what;
    EXPECT_EQ(editor->state().TempEntity == nullptr || editor->InStore(editor->state().TempEntity), true) << what;
  }
  // A modal dialog of type W when it shows, handled by fn.
  template <class W, class F>
  void whenShown(F fn) {
    QTimer::singleShot(0, [fn] {
      auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      fn(*w);
    });
  }

  std::vector<Kind> expected;
};

const Kind kLine{TG_LINE}, kCircle{TG_CIRCLE};

TEST_F(ClickScript, DrawsOneOfEveryKindThroughTheWindow) {
  box(8, "12");
  box(9, "8");

  // A closed chain of lines with "c".
  main->ui.Command2_11->click();
  click(0.5, 0.5);
  click(2.5, 0.5);
  click(2.5, 2.5);
  move(1, 2);
  key(Qt::Key_C);
  step("lines", {kLine, kLine, kLine}, {1.5, 1.5});

  main->ui.Command2_12->click();
  click(4, 1.5);
  move(4.5, 1.5);
  click(5, 1.5);
  step("circle", {kCircle}, {5, 1.5});

  main->ui.Command2_10->click();
  click(7, 1);
  click(8, 1);
  move(7.5, 2);
  click(7, 2);
  step("arc", {{TG_ARC, 0, 0, 0, 3, TG_DT_POLY_3D}}, {7.7071, 1.7071});

  // The six volumes, three dragged right and up, three left and down.
  main->ui.Command2_7->click();
  EXPECT_TRUE(main->ui.Toolbar_5->isVisible());
  struct Volume {
    int button;
    double x, y, x2, y2;
    const char* finish_z;
    std::size_t vertices;  // VERTEX entities: the mesh's points, then its faces
    double ink_x;
  };
  // 12 faces around, 8 up: block, pyramid, cone, sphere, torus, cylinder.
  const Volume volumes[] = {{0, 1, 4.5, 1.6, 5.1, "1", 8 + 6, 1},          {1, 3, 4.5, 2.4, 3.9, "-1", 5 + 5, 3},
                            {2, 5, 4.5, 5.6, 5.1, "1", 14 + 24, 5},        {3, 7, 4.5, 6.4, 3.9, "-1", 86 + 96, 7},
                            {4, 9, 4.5, 9.2, 4.5, "0", 96 + 96, 9.8},      {5, 11, 4.5, 10.4, 3.9, "-1", 26 + 36, 11.4243}};
  for (const Volume& v : volumes) {
    box(5, v.finish_z);
    tool(5, v.button)->click();
    click(v.x, v.y);
    if (v.button == 4) click(v.x + 0.5, v.y);  // the torus: centre, ring, tube
    move((v.x + v.x2) / 2, v.y2);
    click(v.x2, v.y2);
    const std::string what = "volume " + std::to_string(v.button);
    step(what, {{TG_POLYLINE, TG_PLINE_POLYFACE, v.vertices}}, {v.ink_x, v.y});
    const SolidCheck c = CheckSolid(last());
    EXPECT_TRUE(c.closed) << what;
    EXPECT_GT(c.volume, 0) << what;
  }
  box(5, "0");

  // A surface of revolution about a line drawn for it.
  main->ui.Command2_11->click();
  click(10, 6);
  click(10, 8.6);
  key(Qt::Key_Escape);
  step("axis", {kLine}, {10, 7});
  main->ui.Command2_8->click();
  tool(6, 3)->click();
  whenShown<frmSURFREV>([](frmSURFREV& d) {
    d.ui.CTRLNUM->setCurrentText("4");
    d.ui.FACES->setCurrentText("16");
    QTest::mouseClick(control<QPushButton>(&d, "Command3d1", 0), Qt::LeftButton);
  });
  click(10, 7);
  EXPECT_EQ(editor->state().SorCtrlNum, 4);
  click(10, 6.2);
  click(10.9, 6.8);
  click(10.9, 8);
  EXPECT_EQ(kinds().size(), expected.size() + 2) << "two joining lines so far";
  click(10, 8.4);
  // Two points on the axis and two swept in 16 steps; two fans and a band of faces.
  step("revolution", {{TG_POLYLINE, TG_PLINE_POLYFACE, 2 + 2 * 16 + 3 * 16}}, {10.9, 7.4});
  EXPECT_TRUE(CheckSolid(last()).closed);

  // The three curves, stacked on the left: Bezier and B-spline of one
  // piece (11 points), Catmull-Rom of three (31); ink where each passes
  // its middle.
  main->ui.Command2_9->click();
  const std::int32_t types[] = {TG_DT_BEZIER_CURVE, TG_DT_BSPLINE_CURVE, TG_DT_CATROM_CURVE};
  const std::size_t points[] = {11, 11, 31};
  const double middle[] = {0.6, 0.8 * 46 / 48, 0.9};
  for (int kind = 0; kind < 3; ++kind) {
    tool(7, kind)->click();
    const double y = 5.9 + kind * 0.9;
    for (auto [x, dy] : {std::pair{0.3, 0.0}, {1.2, 0.8}, {2.1, 0.8}, {3.0, 0.0}}) click(x, y + dy);
    step("curve " + std::to_string(kind), {{TG_POLYLINE, 0, points[kind], 0, 4, types[kind]}}, {1.65, y + middle[kind]});
  }

  // Four Bezier curves become the rows of a patch.
  tool(7, 0)->click();
  for (int row = 0; row < 4; ++row)
    for (auto [x, dy] : {std::pair{4.0, 0.0}, {4.8, 0.3}, {5.6, 0.3}, {6.4, 0.0}}) click(x, 6 + row * 0.8 + dy);
  const Kind row{TG_POLYLINE, 0, 11, 0, 4, TG_DT_BEZIER_CURVE};
  step("four curves", {row, row, row, row}, {5.2, 6 + 3 * 0.8 + 0.225});
  main->ui.Command2_8->click();
  whenShown<frmMakeSurf>([](frmMakeSurf& d) {
    d.ui.SSOption1_0->setChecked(true);
    QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
  });
  tool(6, 0)->click();
  EXPECT_EQ(editor->state().CommandGroup, kBezierPatch);
  for (int row = 0; row < 4; ++row) click(4, 6 + row * 0.8);
  expected.resize(expected.size() - 4);
  step("patch from curves", {{TG_POLYLINE, TG_PLINE_MESH, 441, 21, 16, TG_DT_BEZIER_SURF}}, {4, 6});

  // A Catmull-Rom patch from typed control points, in the top right corner.
  whenShown<frmMakeSurf>([](frmMakeSurf& d) {
    d.ui.SSOption1_1->setChecked(true);
    QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
  });
  tool(6, 2)->click();
  auto* input = main->findChild<frmInput*>();
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->isVisible());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      control<QLineEdit>(input, "Text1", 3 * (4 * r + c))->setText(QString::number(7.2 + 0.5 * c));
      control<QLineEdit>(input, "Text1", 3 * (4 * r + c) + 1)->setText(QString::number(6.1 + 0.7 * r));
      if (c >= 1 && c <= 2 && r >= 1 && r <= 2) control<QLineEdit>(input, "Text1", 3 * (4 * r + c) + 2)->setText("1");
    }
  QTest::mouseClick(control<QPushButton>(input, "Command1", 0), Qt::LeftButton);
  EXPECT_FALSE(input->isVisible());
  step("typed patch", {{TG_POLYLINE, TG_PLINE_MESH, 676, 26, 16, TG_DT_CATROM_SURF}}, {7.2, 6.1});
  EXPECT_TRUE(messages.empty()) << messages.front();

  // Esc and a repaint leave exactly the drawing.
  key(Qt::Key_Escape);
  EXPECT_EQ(kinds(), expected);

  // The drawing in the top view and in all views.
  main->ui.Command2_3->click();
  QApplication::processEvents();
  save(main->grab(), "editor-every-kind-top.png");
  main->findChild<QPushButton*>("AllView")->click();
  QApplication::processEvents();
  EXPECT_GT(Inked(buffer()), 2000);
  save(main->grab(), "editor-every-kind-all-views.png");
}

TEST_F(ClickScript, TheSurfaceDialogsRefuseBadValuesAndCancel) {
  AddLine(*editor, 6, 1, 6, 8, "DRAWAREA");
  main->ui.Command2_8->click();
  tool(6, 3)->click();
  bool refused = false;
  whenShown<frmSURFREV>([this, &refused](frmSURFREV& d) {
    d.ui.CTRLNUM->setCurrentText("3");
    QTest::mouseClick(control<QPushButton>(&d, "Command3d1", 0), Qt::LeftButton);
    refused = d.isVisible() && messages == std::vector<std::string>{"Error in values entered"};
    d.ui.ANGLE->setCurrentText("450");
    d.ui.CTRLNUM->setCurrentText("5");
    save(d.grab(), "surface-of-revolution-dialog.png");
    QTest::mouseClick(control<QPushButton>(&d, "Command3d1", 0), Qt::LeftButton);
  });
  click(6, 4);
  EXPECT_TRUE(refused);
  EXPECT_EQ(editor->state().SorAngle, 90);
  EXPECT_EQ(editor->state().ClickState, 2);
  key(Qt::Key_Escape);

  whenShown<frmMakeSurf>([this](frmMakeSurf& d) {
    save(d.grab(), "create-surface-dialog.png");
    QTest::mouseClick(control<QPushButton>(&d, "Command1", 1), Qt::LeftButton);
  });
  main->ui.Command2_8->click();
  tool(6, 1)->click();
  EXPECT_FALSE(main->ui.Toolbar_6->isVisible()) << "Cancel hides the surfaces bar";
  EXPECT_EQ(editor->state().CommandGroup, kBarOnly);

  whenShown<frmMakeSurf>([](frmMakeSurf& d) {
    EXPECT_FALSE(control<QPushButton>(&d, "Command1", 0)->isEnabled()) << "Cancel cleared both choices";
    d.ui.SSOption1_1->setChecked(true);
    QTest::mouseClick(control<QPushButton>(&d, "Command1", 0), Qt::LeftButton);
  });
  main->ui.Command2_8->click();
  tool(6, 0)->click();
  auto* input = main->findChild<frmInput*>();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(control<QLineEdit>(input, "Text1", 3 * 5 + 2)->text(), "5") << "an inner point's z";
  EXPECT_EQ(control<QLineEdit>(input, "Text1", 3 * 15)->text(), "7") << "the last point's x";
  save(input->grab(), "control-point-input-dialog.png");
  control<QPushButton>(input, "Command1", 1)->click();
  EXPECT_FALSE(input->isVisible());
}

}  // namespace
}  // namespace quillan::wireframe::testing

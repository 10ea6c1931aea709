// The boolean dialog on the program's real windows offscreen: opened by the edit bar's button, solids picked with the
// mouse in the editor (an edit half done ended first), Create, Draw, Cancel, Ok and Help, and a screenshot of the
// dialog with its results made. The drawing library's headers come before Qt's (whose `slots` keyword would clash with
// a field of the drawing context record).
#include "boolean_testing.h"
#include "editor_window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "boolean_module.h"
#include "boolean_window.h"
#include "controls.h"
#include "editor_windows.h"
#include "modules.h"
#include "procedures.h"
#include "quillan/platform/gdi.h"
#include "quillan/platform/help.h"
#include "quillan/platform/ui.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "windows.h"
#include "wireframe_module.h"

namespace gdi = quillan::platform::gdi;
namespace ui = quillan::platform::ui;

namespace quillan::boolean::testing {
namespace {

// The editor's own window fixture, with the boolean module in the shell's
// table beside the editor's.
class BooleanWindowTest : public wireframe::testing::EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    Register(shell::Modules());
    shell::App().settings.HelpFile = quillan::testing::programFolder() + "/HELP FILES/Quillan OVERVIEW.html";
  }
  void TearDown() override {
    if (QWidget* help = platform::help::helpWindow()) help->close();
    ReleaseBoolean();
    EditorWindowTest::TearDown();
  }

  bool inkedAt(double x, double y) const { return inked(buffer(), at(x, y)); }
  void clickEditor(double x, double y) { QTest::mouseClick(window, Qt::LeftButton, {}, at(x, y)); }
  entity* block(double x1, double y1, double z1, double x2, double y2, double z2) {
    const pnt_3d centre{(x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2};
    entity* ent = make_polyface_entity(editor->state().AreaHandle, tg_block_pnts(&centre, y2 - y1, z2 - z1, x2 - x1));
    tg_set_entity_layer(ent, editor->state().ActiveLayerName.c_str());
    editor->AddToStore(ent);
    editor->Refresh();
    return ent;
  }
  int polyfaces() const {
    int n = 0;
    for (list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
      const auto* ent = static_cast<const entity*>(it->data);
      n += ent->entity_type == TG_POLYLINE && !wireframe::IsSystemLayerName(ent->layer);
    }
    return n;
  }
  // The edit bar's last button, then Solid 1 and Solid 2 picked with the mouse.
  frmBoolean* openAndPick() {
    main->ui.Command2_6->click();
    forms::control<QToolButton>(main, "Command3d8", 7)->click();
    frmBoolean* w = DialogWindow();
    if (!w) return nullptr;
    clickEditor(2, 2.5);
    clickEditor(5, 4.5);
    return w;
  }
  // Two 2-cubes, the second moved by (1, 1, 1), picked and Created.
  frmBoolean* created() {
    block(2, 2, 0, 4, 4, 2);
    block(3, 3, 1, 5, 5, 3);
    frmBoolean* w = openAndPick();
    if (w) QTest::mouseClick(w->ui.Create, Qt::LeftButton);
    return w;
  }
  static bool shows(const QLabel* picture, int id) {
    return picture->pixmap().toImage() == forms::bitmapResource(id, QSize(24, 24)).toImage();
  }
};

TEST_F(BooleanWindowTest, PickCreateCancelThenDrawAndOk) {
  block(2, 2, 0, 4, 4, 2);
  block(3, 3, 1, 5, 5, 3);
  main->ui.Command2_6->click();
  forms::control<QToolButton>(main, "Command3d8", 7)->click();
  frmBoolean* w = DialogWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Boolean Functions");
  EXPECT_EQ(w->ui.Pick1->text(), "Not yet selected");
  EXPECT_TRUE(shows(w->ui.Solid1, kNotDonePicture));
  EXPECT_FALSE(w->ui.Create->isEnabled());

  // A click beside the solids picks nothing; then Solid 1 and Solid 2.
  clickEditor(10, 8);
  EXPECT_EQ(w->ui.Pick1->text(), "Not yet selected");
  clickEditor(2, 2.5);
  EXPECT_EQ(w->ui.Pick1->text(), "Selected");
  EXPECT_TRUE(shows(w->ui.Solid1, kDonePicture));
  EXPECT_EQ(w->ui.Pick2->text(), "Not yet selected");
  clickEditor(5, 4.5);
  EXPECT_EQ(w->ui.Pick2->text(), "Selected");
  ASSERT_TRUE(w->ui.Create->isEnabled());

  QTest::mouseClick(w->ui.Create, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(w->ui.ProgressBar1->value(), kProgressSteps);
  EXPECT_FALSE(w->ui.Create->isEnabled());
  for (int row = 0; row < kResultRows; ++row) {
    EXPECT_TRUE(shows(w->resultPictures()[row], kDonePicture)) << row;
    EXPECT_TRUE(w->drawButtons()[row]->isEnabled()) << row;
    EXPECT_FALSE(w->eraseButtons()[row]->isEnabled()) << row;
  }
  // The operands are out of the picture.
  EXPECT_FALSE(inkedAt(2, 2.5));
  EXPECT_EQ(polyfaces(), 0);
  save(w->grab(), "boolean-dialog-results-made.png");

  // Esc is Cancel: the operands come back.
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(polyfaces(), 2);
  EXPECT_TRUE(inkedAt(2, 2.5));
  EXPECT_TRUE(inkedAt(5, 4.5));

  // Again, and A - B drawn.
  ASSERT_EQ(openAndPick(), w);
  EXPECT_TRUE(w->isVisible());
  QTest::mouseClick(w->ui.Create, Qt::LeftButton);
  QTest::mouseClick(w->ui.DrawDifference, Qt::LeftButton);
  EXPECT_EQ(polyfaces(), 1);
  EXPECT_TRUE(inkedAt(2, 2.5));
  EXPECT_FALSE(inkedAt(5, 4.5)) << "B's far edge is no part of A - B";
  EXPECT_FALSE(w->ui.DrawDifference->isEnabled());
  EXPECT_TRUE(w->ui.EraseDifference->isEnabled());
  save(editor->EditorDc() ? QPixmap::fromImage(*gdi::dcImage(editor->EditorDc())) : QPixmap(),
       "boolean-difference-drawn.png");

  QTest::mouseClick(w->ui.Command3d1_2, Qt::LeftButton);
  const std::string page = platform::help::shownPage();
  EXPECT_NE(page.find("boolean-operations.html"), std::string::npos) << page;
  EXPECT_TRUE(w->isVisible());

  QTest::mouseClick(w->ui.Command3d1_0, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(polyfaces(), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(BooleanWindowTest, AResultErasedInTheEditorCanBeDrawnAgain) {
  frmBoolean* w = created();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->ui.DrawUnion, Qt::LeftButton);
  ASSERT_FALSE(w->ui.DrawUnion->isEnabled());
  editor->EraseEntity(Dialog()->DrawnEntity(kUnion), true, true);
  // The pointer comes back to the dialog: its buttons catch up.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(w, &enter);
  EXPECT_TRUE(w->ui.DrawUnion->isEnabled());
  EXPECT_FALSE(w->ui.EraseUnion->isEnabled());
  QTest::mouseClick(w->ui.DrawUnion, Qt::LeftButton);
  EXPECT_EQ(polyfaces(), 1);
}

TEST_F(BooleanWindowTest, OpeningTheDialogEndsAnEditHalfDone) {
  block(2, 2, 0, 4, 4, 2);
  block(3, 3, 1, 5, 5, 3);
  // A Bezier curve, then its control points shown for editing.
  main->ui.Command2_9->click();
  forms::control<QToolButton>(main, "Command3d7", 0)->click();
  for (auto [x, y] : {std::pair{7.0, 6.0}, {8.0, 7.5}, {9.0, 7.5}, {10.0, 6.0}}) clickEditor(x, y);
  main->ui.Command2_6->click();
  forms::control<QToolButton>(main, "Command3d8", 0)->click();
  clickEditor(8.5, 7.125);  // the curve's middle
  ASSERT_TRUE(editor->state().EditPending);
  ASSERT_TRUE(inkedAt(8, 7.5)) << "a marker on a control point";

  forms::control<QToolButton>(main, "Command3d8", 7)->click();
  frmBoolean* w = DialogWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(editor->state().EditPending);
  EXPECT_EQ(editor->state().MarkerList, nullptr);
  EXPECT_FALSE(inkedAt(8, 7.5)) << "the markers are gone";
  const QImage shown = buffer();
  editor->Refresh();
  EXPECT_EQ(shown, buffer()) << "the buffer is the drawing";
  int points = 0;
  for (list_item* it = editor->state().AreaHandle->entities->first; it; it = it->next) {
    const auto* ent = static_cast<const entity*>(it->data);
    points += ent->entity_type == TG_POINT && !wireframe::IsSystemLayerName(ent->layer);
  }
  EXPECT_EQ(points, 0);
  EXPECT_EQ(polyfaces(), 3) << "the two blocks and the curve";
  // The clicks go to the dialog now.
  clickEditor(2, 2.5);
  clickEditor(5, 4.5);
  EXPECT_EQ(w->ui.Pick1->text(), "Selected");
  EXPECT_EQ(w->ui.Pick2->text(), "Selected");
  EXPECT_TRUE(messages.empty());
}

TEST_F(BooleanWindowTest, TheDialogGoesWithTheEditorAndKeepsItsState) {
  frmBoolean* w = created();
  ASSERT_NE(w, nullptr);
  shell::HideEditorWindow();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(Dialog()->ResultsReady());
  EXPECT_EQ(Dialog()->HiddenOperands(), 2);
}

}  // namespace
}  // namespace quillan::boolean::testing

// The editor's real windows offscreen: the editor button, the tool bars, the view switch, the statistics, the Layers dialog and screenshots.
#include "editor_window_fixture.h"

namespace quillan::wireframe::testing {
namespace {

// Checks the state SetUp leaves, with nothing clicked after the editor button.
TEST_F(EditorWindowTest, TheEditorButtonOpensTheEditorInTheTopViewWithoutGrid) {
  EXPECT_TRUE(messages.empty());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Quillan Wireframe Editor");
  EXPECT_TRUE(shell::App().editor.EditorShown);
  EXPECT_TRUE(main->ui.ViewSwitch->isVisible());
  EXPECT_TRUE(main->ui.stat->isVisible());
  EXPECT_FALSE(main->ui.List1->isVisible());
  EXPECT_TRUE(main->ui.Command2_11->isVisible());
  EXPECT_EQ(editor->state().CurrentViewName, "TOPVIEWONLY");
  EXPECT_EQ(editor->ClientWidth(), window->width());
  // Not one inked pixel: neither a grid nor a crosshair is drawn before a tool is chosen.
  EXPECT_EQ(Inked(buffer()), 0);
  auto* picture1 = main->findChild<QLabel*>("Picture1");
  auto* picture2 = main->findChild<QLabel*>("Picture2");
  ASSERT_TRUE(picture1 && picture2);
  EXPECT_FALSE(picture1->pixmap().isNull());
  EXPECT_FALSE(picture2->pixmap().isNull());
  EXPECT_EQ(button("Command3d8", 1)->toolTip(), "Erase an object");
  EXPECT_EQ(button("Command3d8", 0)->toolTip(), "Edit") << "the same text as the main Edit button's hint";
}

TEST_F(EditorWindowTest, GridAndViewButtonsChangeTheBuffer) {
  main->ui.Command2_5->click();
  EXPECT_TRUE(main->ui.Toolbar_9->isVisible());
  EXPECT_FALSE(main->ui.Toolbar_5->isVisible());
  button("Command3d9", 0)->click();
  QImage img = buffer();
  // Height 4 is a grid line, and 6.5 lies between two grid columns, so ink here needs a drawn
  // line. With dots, ink remains at the crossing (6, 4) and not at (6.5, 4).
  EXPECT_TRUE(inked(img, at(6.5, 4))) << "grid lines";
  button("Command3d9", 1)->click();
  img = buffer();
  EXPECT_TRUE(inked(img, at(6, 4)));
  EXPECT_FALSE(inked(img, at(6.5, 4))) << "dots only";
  button("Command3d9", 3)->click();
  EXPECT_EQ(Inked(buffer()), 0);

  // The line's midpoint is (6, 4.5), the centre of the 12 by 9 view. In the four-view layout that
  // centre falls at a quarter of the width and height, which is where top_middle looks.
  AddLine(*editor, 1, 1, 11, 8, "DRAWAREA");
  main->findChild<QPushButton*>("AllView")->click();
  EXPECT_EQ(editor->state().CurrentViewName, "ALLVIEW");
  img = buffer();
  // The top view's quadrant holds the line's middle; the side views show it too.
  const QPoint top_middle(editor->ClientWidth() / 4, editor->ClientHeight() / 4);
  EXPECT_TRUE(inked_near(img, top_middle));
  main->findChild<QPushButton*>("TopView")->click();
  EXPECT_EQ(editor->state().CurrentViewName, "TOPVIEWONLY");
  EXPECT_TRUE(inked_near(buffer(), at(6, 4.5)));

  // The cube's right arrow turns the user view.
  auto* cube = main->findChild<QLabel*>("Picture2");
  // One click leaves the azimuth at 10 and also switches to the user view, with no view button
  // pressed.
  QTest::mouseClick(cube, Qt::LeftButton, {}, QPoint(70, 36));
  EXPECT_EQ(editor->state().UserAzimuth, 10);
  EXPECT_EQ(editor->state().CurrentViewName, editor->UserViewName());
}

TEST_F(EditorWindowTest, TheMouseDrivesTheStatisticsAndTheCrosshair) {
  main->ui.Command2_11->click();  // lines: the crosshair shows
  const QPoint p = at(3, 2);
  QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers the move before it returns, so the labels and the buffer can be checked at
  // once.
  QApplication::sendEvent(window, &move);
  auto* tgx = main->findChild<QLabel*>("tgx");
  ASSERT_NE(tgx, nullptr);
  EXPECT_TRUE(tgx->text().startsWith("TG_X =")) << tgx->text().toStdString();
  EXPECT_EQ(main->findChild<QLabel*>("layers")->text(), "LAYER =DRAWAREA");
  const QImage img = buffer();
  // The crosshair runs across the whole window: one check is in the cursor's column near the top
  // edge, the other in its row near the left edge, both far from the cursor itself.
  EXPECT_TRUE(inked(img, QPoint(p.x(), 5)));
  EXPECT_TRUE(inked(img, QPoint(5, p.y())));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(editor->state().CommandGroup, kNoCommand);
}

// setText emits textChanged but neither textEdited nor editingFinished, so these checks need the
// boxes to act on each change of text, without Enter or a loss of focus.
TEST_F(EditorWindowTest, TheStatisticsBoxesSetTheirValues) {
  auto* start = main->findChild<QLineEdit*>("Text4");
  auto* faces = main->findChild<QLineEdit*>("Text8");
  ASSERT_TRUE(start && faces);
  EXPECT_EQ(faces->text(), "20");
  start->setText("1.25");
  EXPECT_EQ(editor->state().StartZ, 1.25);
  // Text that is no number sets 0 and does not keep the earlier 1.25.
  start->setText("high");
  EXPECT_EQ(editor->state().StartZ, 0);
  // A count of faces is a whole number: 3.5 is rounded to 4, not cut to 3.
  faces->setText("3.5");
  EXPECT_EQ(editor->state().HorizFaces, 4);
}

// Follows one layer from its name being typed to its deletion, with the dialog, the editor state
// and the drawn pixels checked along the way.
TEST_F(EditorWindowTest, TheLayersDialogMakesShowsAndDeletesLayers) {
  main->ui.Command2_4->click();
  frmLayerName* dialog = LayersDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Layers");
  EXPECT_EQ(dialog->ui.SText1_1->text(), "DRAWAREA (System)");
  QTest::keyClicks(dialog->ui.SText1_0, "WALLS");
  control<QPushButton>(dialog, "Command3d1", 3)->click();
  // DRAWAREA comes first and the new layer after it, so WALLS is item 1 in the clicks below.
  ASSERT_EQ(dialog->ui.List1->count(), 2);
  EXPECT_EQ(dialog->ui.List1->item(1)->text(), "WALLS");
  EXPECT_TRUE(dialog->ui.SText1_0->text().isEmpty());

  // A click on the new layer makes it the active layer and the only one shown.
  AddLine(*editor, 2, 1, 2, 8, "WALLS");
  AddLine(*editor, 4, 1, 4, 8, "DRAWAREA");
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // list widget.
  const QRect item = dialog->ui.List1->visualItemRect(dialog->ui.List1->item(1));
  QTest::mouseClick(dialog->ui.List1->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(editor->state().ActiveLayerName, "WALLS");
  EXPECT_EQ(dialog->ui.SText1_1->text(), "WALLS");
  QImage img = buffer();
  EXPECT_TRUE(inked(img, at(2, 4.5)));
  EXPECT_FALSE(inked(img, at(4, 4.5)));

  // Typing into the red box colours the active layer.
  QLineEdit* red = control<QLineEdit>(dialog, "itext1", 0);
  // Keys are added to the text already there, so the box is emptied first. 200 is 0xC8, and with
  // green and blue at 0 the line's pixel becomes 0xC80000.
  red->setText("");
  QTest::keyClicks(red, "200");
  EXPECT_EQ(red->text(), "200");
  img = buffer();
  EXPECT_EQ(img.pixel(at(2, 4.5)) & 0xFFFFFF, 0xC80000u);

  save(dialog->grab(), "layers-dialog.png");
  control<QPushButton>(dialog, "Command3d1", 4)->click();  // All
  EXPECT_EQ(dialog->ui.List1->selectedItems().size(), 2);
  // Both layers are selected, so the delete meets DRAWAREA and WALLS in one go: the system layer
  // is refused with a message and stays, the other is removed, and one item is left.
  control<QPushButton>(dialog, "Command3d1", 5)->click();  // Delete
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot delete system layer DRAWAREA"});
  EXPECT_EQ(dialog->ui.List1->count(), 1);
  control<QPushButton>(dialog, "Command3d1", 0)->click();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditorWindowTest, TheLoadButtonAsksForAWireframeAndShowsItsPath) {
  std::vector<ui::FileDialogRequest> asked;
  // The file holds one line from (1, 1, 0) to (5, 4, 0); its midpoint (3, 2.5) is the point looked
  // at in the buffer at the end.
  const std::string path = dir.write("program/DXF/room.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nDRAWAREA\n 10\n1\n 20\n1\n 30\n0\n 11\n5\n 21\n4\n 31\n0\n  0\nENDSEC\n  0\nEOF\n");
  // The responder refers to the local variables asked and path, so it is taken away right after
  // the click.
  ui::setFileDialogResponder([&](const ui::FileDialogRequest& r) {
    asked.push_back(r);
    return ui::FileDialogResult{path, 1};
  });
  main->ui.Command2_0->click();
  ui::setFileDialogResponder({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Open Diduv DXF");
  EXPECT_FALSE(asked[0].save);
  // The streamed text is evaluated only when the check fails, and then messages has a first entry.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(editor->state().WireframeFileName, path);
  EXPECT_EQ(main->ui.Panel3D3_0->text(), "room.dxf") << "the path below the wireframe folder";
  EXPECT_TRUE(inked_near(buffer(), at(3, 2.5)));
}

TEST_F(EditorWindowTest, Screenshots) {
  main->ui.Command2_5->click();
  button("Command3d9", 0)->click();
  QApplication::processEvents();
  save(main->grab(), "editor-top-grid.png");

  // A few entities on the drawing layer, then all four views.
  data_area* area = editor->state().AreaHandle;
  pnt_3d centre{7.5, 5, 1};
  solid* ball = tg_sphere_pnts(&centre, 1.5, 20, 20);
  editor->AddToStore(MakeEntity(TG_POLYLINE, tg_convert_solid_to_polyline(area, ball), 0, TG_BYLAYER, "DRAWAREA"));
  // The store holds the polyline made from the ball, so the solid can be freed once it is
  // converted.
  tg_purge_solid(ball);
  editor->AddToStore(MakeBlockVolume(*editor, 2, 2, 0, 4.5, 4, 2, TG_BYLAYER, "DRAWAREA"));
  AddLine(*editor, 1, 7.5, 11, 7.5, "DRAWAREA");
  // The grid goes off first, or its ink would count towards the pixels of each quadrant.
  button("Command3d9", 3)->click();
  main->findChild<QPushButton*>("AllView")->click();
  QApplication::processEvents();
  const QImage img = buffer();
  // Whole-number division by 2 turns 1 into 0 and 3 into 1, so QPoint(3, 1) scans x from w to 2w
  // and y from 0 to h, the top right view.
  for (QPoint quadrant : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
    const int w = img.width() / 2, h = img.height() / 2;
    int n = 0;
    for (int y = (quadrant.y() / 2) * h; y < (quadrant.y() / 2 + 1) * h; ++y)
      for (int x = (quadrant.x() / 2) * w; x < (quadrant.x() / 2 + 1) * w; ++x) n += inked(img, QPoint(x, y));
    // Asking for more than 100 pixels keeps a few stray ones from passing for a drawn view.
    EXPECT_GT(n, 100) << "quadrant " << quadrant.x() << "," << quadrant.y();
  }
  save(main->grab(), "editor-all-views.png");
}

}  // namespace
}  // namespace quillan::wireframe::testing

// The user's steps of Render Image once its button is pressed: the image
// size typed into the rendering options, the button that starts it (Render
// or Batch), then the image's name.
#pragma once

#include <QString>
#include <QTest>

#include <string>

#include "gui_steps.h"
#include "render_windows.h"
#include "rendering_options_dialog.h"

namespace quillan::testing {

inline void whenRenderingOptionsShow(int width, int height, std::string name, bool batch = false) {
  whenReady(
      modalIs<setup::frmOutput>,
      [=] {
        setup::frmOutput* w = setup::LoadedRenderingOptionsWindow();
        for (auto [edit, value] : {std::pair{w->ui.iText1_7, width}, {w->ui.iText1_8, height}}) {
          edit->setFocus();
          edit->selectAll();
          QTest::keyClicks(edit, QString::number(value));
          QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        }
        whenReady(
            modalIs<shell::frmReNameRender>,
            [name] {
              shell::frmReNameRender* n = shell::LoadedRenderNameWindow();
              QTest::keyClicks(n->ui.txtRenderName, QString::fromStdString(name));
              QTest::keyClick(n->ui.txtRenderName, Qt::Key_Return);
            },
            "the render-name dialog");
        QTest::mouseClick(batch ? w->ui.Command3d1_3 : w->ui.Command3d1_0, Qt::LeftButton);
      },
      "the rendering options");
}

}  // namespace quillan::testing

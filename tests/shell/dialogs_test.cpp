// Every dialog of the program, as its form lays it out, presses OK on Return.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "ui_frmAbout.h"
#include "ui_frmBatchCancel.h"
#include "ui_frmListMaterial.h"
#include "ui_frmOutput.h"
#include "ui_frmReNameRender.h"
#include "ui_frmViewport.h"

namespace {

// Return in a dialog presses its OK, unless another button has the focus.
TEST(Dialogs, EveryDialogsOkIsItsDefaultButton) {
  // Each form laid out on a dialog; the form's object lives as long as the dialog.
  const auto form = [](auto* ui) {
    return [ui](QDialog& d) {
      ui->setupUi(&d);
      return std::shared_ptr<void>(ui, [](void* p) { delete static_cast<decltype(ui)>(p); });
    };
  };
  struct Case {
    const char* form;
    std::function<std::shared_ptr<void>(QDialog&)> setUp;
  } cases[] = {
      {"frmViewport", form(new Ui::frmViewport)},         {"frmOutput", form(new Ui::frmOutput)},
      {"frmListMaterial", form(new Ui::frmListMaterial)}, {"frmReNameRender", form(new Ui::frmReNameRender)},
      {"frmBatchCancel", form(new Ui::frmBatchCancel)},   {"frmAbout", form(new Ui::frmAbout)},
  };
  for (const Case& c : cases) {
    QDialog dialog;
    const std::shared_ptr<void> held = c.setUp(dialog);
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
      if (b->text() == "OK") ok = b;
    }
    ASSERT_NE(ok, nullptr) << c.form;
    int pressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
    dialog.show();
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &dialog, Qt::Key_Return);
    EXPECT_EQ(pressed, 1) << c.form << ": Return with the focus on "
                          << (focus ? focus->objectName().toStdString() : "none");
  }
}

}  // namespace

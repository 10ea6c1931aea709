// The program's main window with the wireframe editor open, offscreen, for
// the editor's window tests.
#pragma once

// The drawing library's headers come before Qt's (whose `slots` keyword
// would clash with a field of the drawing context record).
#include "wireframe_testing.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "controls.h"
#include "editor_windows.h"
#include "modules.h"
#include "quillan/convert.h"
#include "quillan/platform/ui.h"
#include "quillan/primitives.h"
#include "startup.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "windows.h"
#include "wireframe_module.h"

namespace ui = quillan::platform::ui;
using quillan::forms::control;

namespace quillan::wireframe::testing {

// Starts the whole program in a temporary folder, clicks the editor button and hands each test the
// main window, the editor and its window. SetUp puts a message responder in place before the
// program starts, so boxes are answered at once and their texts gather in messages. The pointers
// are borrowed: TearDown releases the editor, deletes the forms through LoadedForms and then
// clears that record, so a test must not delete them itself.
class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    dir.write("program/QLN.INI", "[Projects]\n");
    shell::ResetApp();
    shell::Modules() = {};
    Register(shell::Modules());
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r.text);
      return ui::kOk;
    });
    shell::Main();
    main = shell::LoadedForms().main;
    // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs; deleting a
    // null form there does nothing.
    ASSERT_NE(main, nullptr);
    main->resize(1000, 720);
    QApplication::processEvents();
    main->ui.Command1_0->click();
    QApplication::processEvents();
    editor = quillan::wireframe::Editor();
    ASSERT_NE(editor, nullptr);
    window = EditorWindow();
  }
  void TearDown() override {
    ReleaseEditor();
    shell::Modules() = {};
    delete shell::LoadedForms().main;
    delete shell::LoadedForms().about;
    shell::LoadedForms() = {};
    // The responder captures this fixture, so it must go before the fixture does.
    ui::setMessageResponder({});
    std::filesystem::current_path(cwd_);
  }

  // A deep copy, so later drawing does not alter an image a test holds.
  QImage buffer() const { return gdi::dcImage(editor->EditorDc())->copy(); }
  // The top view is 12 by 9 units with y upwards. In a client area of 1200 by 900, (6.5, 4) gives
  // pixel (650, 500).
  QPoint at(double x, double y) const {
    return {static_cast<int>(std::floor(x * editor->ClientWidth() / 12.0 + 0.5)),
            static_cast<int>(std::floor(editor->ClientHeight() - y * editor->ClientHeight() / 9.0 + 0.5))};
  }
  bool inked(const QImage& img, QPoint p) const { return (img.pixel(p) & 0xFFFFFF) != 0xFFFFFF; }
  // A slanted line passes within a pixel of where it is exact.
  bool inked_near(const QImage& img, QPoint p) const {
    // The point must lie at least one pixel inside the image.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (inked(img, p + QPoint(dx, dy))) return true;
    return false;
  }
  template <class T = QToolButton>
  T* button(const char* array, int index) const {
    return control<T>(main, array, index);
  }
  void save(const QPixmap& shot, const char* name) {
    const std::string folder = quillan::testing::screenshotFolder();
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name)));
  }

  // Declared before folders, which is built from it.
  quillan::testing::TempFolder dir;
  quillan::testing::TestFolders folders{dir};
  shell::frmMain* main = nullptr;
  EditorController* editor = nullptr;
  frmChildEditor* window = nullptr;
  std::vector<std::string> messages;

 private:
  std::filesystem::path cwd_;
};

}  // namespace quillan::wireframe::testing

// The whole program on its real windows, started from a program folder of
// the test's own: every message box is kept and answered (Yes to a
// question), and the wireframe editor is driven in world units through its
// mouse and its boxes. The road tests of the editor, the boolean dialog and
// the whole program build on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "boolean_module.h"
#include "controls.h"
#include "dialog_widgets.h"
#include "editor_windows.h"
#include "procedures.h"
#include "quillan/platform/ui.h"
#include "quillan/setup_records.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "windows.h"
#include "wireframe_module.h"

namespace quillan::testing {

class ProgramWindows : public ::testing::Test {
 protected:
  explicit ProgramWindows(QSize size = {1000, 720}) : size_(size) {}

  void SetUp() override {
    namespace fs = std::filesystem;
    const std::string bin = programFolder();
    for (const char* file : {"MATERIAL.LIB", "mattest.bak", "QLN.INI"}) {
      fs::copy_file(bin + "/" + file, dir.file("program/") + file);
    }
    fs::copy(bin + "/HELP FILES", dir.file("program/HELP FILES"));
    cwd_ = fs::current_path();
    shell::ResetApp();
    setup::ClearViewTable();
    platform::ui::setMessageResponder([this](const platform::ui::MessageRequest& r) {
      messages.push_back(r.text);
      return (r.flags & 0xF) == platform::ui::kYesNo ? platform::ui::kYes : platform::ui::kOk;
    });
    shell::Main();
    main = shell::LoadedForms().main;
    ASSERT_NE(main, nullptr);
    main->resize(size_);
    QApplication::processEvents();
  }

  void TearDown() override {
    platform::ui::setMessageResponder({});
    platform::ui::setFileDialogResponder({});
    setup::SetColourChooser({});
    if (main) shell::CloseProject();
    boolean::ReleaseBoolean();
    wireframe::ReleaseEditor();
    if (main) {
      delete shell::LoadedForms().main;
      delete shell::LoadedForms().about;
      shell::LoadedForms() = {};
    }
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }

  // ---- The editor: its window shows x 0..12 by y 0..9 ----
  QPoint at(double x, double y) const {
    const wireframe::EditorController* e = wireframe::Editor();
    return {static_cast<int>(std::floor(x * e->ClientWidth() / 12.0 + 0.5)),
            static_cast<int>(std::floor(e->ClientHeight() - y * e->ClientHeight() / 9.0 + 0.5))};
  }
  void move(double x, double y) {
    QWidget* window = wireframe::EditorWindow();
    const QPoint p = at(x, y);
    QMouseEvent event(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
  }
  void click(double x, double y) {
    move(x, y);
    QTest::mouseClick(wireframe::EditorWindow(), Qt::LeftButton, {}, at(x, y));
  }
  void key(Qt::Key k) { QTest::keyClick(wireframe::EditorWindow(), k); }
  // One of the main window's editor boxes (Text5 StartZ ... Text9 vertical faces).
  void box(int n, const char* text) {
    auto* edit = main->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n));
    ASSERT_NE(edit, nullptr) << n;
    edit->setText(QString::fromLatin1(text));
  }
  QToolButton* tool(int bar, int index) {
    return forms::control<QToolButton>(main, ("Command3d" + std::to_string(bar)).c_str(), index);
  }

  TempFolder dir;
  TestFolders folders{dir};
  shell::frmMain* main = nullptr;
  std::vector<std::string> messages;

 private:
  QSize size_;
  std::filesystem::path cwd_;
};

}  // namespace quillan::testing

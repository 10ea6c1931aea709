// File filters and their patterns, and the real file dialog, message box and screen size.
#include "quillan/platform/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "temp_folder.h"

namespace ui = quillan::platform::ui;
using quillan::testing::TempFolder;

namespace {

// Checks filter strings and name patterns as plain functions, then drives real Qt dialogs without
// a user. Dialog calls block until the dialog closes, so a test first queues a function that
// inspects the dialog and ends it, then makes the call and checks the result. Message boxes can
// also be answered by an installed responder, which has to be taken out again afterwards.
constexpr const char* kImportFilter = "AutoCAD 12 DXF (*.DXF)|*.DXF|All Files (*.*)|*.*";

TEST(FileFilter, ParsesDescriptionPatternPairs) {
  auto f = ui::parseFilter("Bitmap (*.BMP)|*.BMP|Pictures|*.JPG; *.TIF|All Files (*.*)|*.*|dangling");
  // The text splits at the bars into description and pattern pairs; the last piece has no partner
  // and is dropped.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].description, "Bitmap (*.BMP)");
  EXPECT_EQ(f[1].patterns, (std::vector<std::string>{"*.JPG", "*.TIF"}));
  EXPECT_EQ(f[2].patterns, (std::vector<std::string>{"*.*"}));
  EXPECT_TRUE(ui::parseFilter("").empty());
  // Letters become bracket pairs so that either case matches, and *.* turns into a bare star so
  // that names without a dot are included.
  EXPECT_EQ(ui::qtNameFilter(f[0]), "Bitmap (*.BMP) (*.[bB][mM][pP])");
  EXPECT_EQ(ui::qtNameFilter(f[2]), "All Files (*.*) (*)");
}

TEST(FileFilter, PatternsMatchEitherCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"house.dxf", "*.DXF", true}, {"HOUSE.DXF", "*.dxf", true}, {"house.dxf.bak", "*.DXF", false},
      {"README", "*.*", true},      {"a.QN", "?.qn", true},        {"ab.QN", "?.QN", false},
      {"x.tif", "*.TIF", true},     {"", "*", true},              {"aaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*b", false},
  };
  // As in DOS, *.* also matches README, which has no dot. The long run of a's has no b at its end,
  // so the matcher must give up after trying the stars in different places.
  for (const Case& c : cases) EXPECT_EQ(ui::matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// Runs fn on the modal dialog as soon as the event loop has shown it.
template <class W, class F>
void whenShown(F fn) {
  // The zero timer fires inside the dialog's own event loop, so this must be queued before the
  // blocking call. The assertion leaves only the lambda: with an unexpected widget fn is not run.
  QTimer::singleShot(0, [fn] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    fn(w);
  });
}

TEST(FileDialogGui, ReturnsChosenPathAndFilterIndex) {
  TempFolder dir;
  std::string file = dir.write("house.dxf", "0\nEOF\n");
  whenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Import Wireframe");
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir.path());
    EXPECT_EQ(d->nameFilters().size(), 2);
    EXPECT_EQ(d->selectedNameFilter(), "AutoCAD 12 DXF (*.DXF)");
    d->selectNameFilter(d->nameFilters()[1]);
    d->selectFile(QString::fromStdString(file));
    // In QFileDialog accept is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  auto r = ui::fileDialog({false, "DXF", "Import Wireframe", kImportFilter, 1, dir.path() + "/", nullptr});
  EXPECT_EQ(r.path, file);
  // Filter indexes count from 1: the dialog's entry [1] is reported as 2, and 0 is left for a
  // cancelled dialog.
  EXPECT_EQ(r.filterIndex, 2);

  whenShown<QFileDialog>([](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
    QMetaObject::invokeMethod(d, "reject");
  });
  auto cancelled = ui::fileDialog({true, "DXF", "Save", kImportFilter, 1, dir.path(), nullptr});
  EXPECT_EQ(cancelled.path, "");
  EXPECT_EQ(cancelled.filterIndex, 0);
}

TEST(MessageBoxGui, ShowsTextTitleButtonsAndIcon) {
  whenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->text(), "Are you sure?");
    EXPECT_EQ(box->windowTitle(), "Leaving");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    box->button(QMessageBox::Cancel)->click();
  });
  // The flags combine a button set with an icon, and the result names the button clicked.
  EXPECT_EQ(ui::messageBox("Are you sure?", ui::kOkCancel | ui::kExclamation, "Leaving"), ui::kCancel);
  whenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(ui::messageBox("Go?", ui::kYesNo | ui::kInformation, "T"), ui::kYes);

  std::vector<ui::MessageRequest> seen;
  ui::setMessageResponder([&](const ui::MessageRequest& r) {
    seen.push_back(r);
    return ui::kNo;
  });
  EXPECT_EQ(ui::messageBox("Exit current project?", ui::kYesNo), ui::kNo);
  // The responder refers to the local list, so it must be removed before the test returns.
  ui::setMessageResponder({});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].flags, unsigned(ui::kYesNo));
}

TEST(ScreenGui, SizeAndTwips) {
  ui::ScreenSize s = ui::screenSize();
  EXPECT_GT(s.width, 0);
  EXPECT_GT(s.height, 0);
  // There are 15 twips to a pixel: 390 / 15 is 26, and 1900 / 15 is 126.67, which rounds to 127.
  EXPECT_EQ(ui::twipsToPixels(390), 26);
  EXPECT_EQ(ui::twipsToPixels(-30), -2);
  EXPECT_EQ(ui::twipsToPixels(1900), 127);
  ui::setWaitCursor(true);
  // Qt stacks override cursors, but here two calls to set must be undone by one call to clear.
  ui::setWaitCursor(true);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui::setWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

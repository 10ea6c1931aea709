// frmMissingHeader: the progress of a DXF header repair before an import, and its message.
#include "missing_header.h"

#include "quillan/platform/ui.h"

namespace quillan::shell {

namespace {

namespace ui = platform::ui;

constexpr const char* kTitle = "Open File";
// The bar counts in steps of a thousandth: a file may be larger than the
// bar's range.
constexpr int kBarSteps = 1000;

frmMissingHeader* window = nullptr;

}  // namespace

frmMissingHeader::frmMissingHeader() {
  ui.setupUi(this);
  // No control box: the window closes when the work is done.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ui.ProgressBar1->hide();
  const ui::ScreenSize s = ui::screenSize();
  move((s.width - width()) / 2, (s.height - height()) / 2);
}

void frmMissingHeader::Begin(const std::string& status, std::uint64_t total) {
  total_ = total;
  ui.lblHeaderStatus->setText(QString::fromStdString(status));
  ui.ProgressBar1->setRange(0, kBarSteps);
  ui.ProgressBar1->setValue(0);
  ui.ProgressBar1->show();
  show();
  ui::setWaitCursor(true);
  repaint();
}

void frmMissingHeader::Step(std::uint64_t position) {
  const int value = total_ == 0 ? kBarSteps
                                : static_cast<int>(std::min<std::uint64_t>(position, total_) * kBarSteps / total_);
  if (value == ui.ProgressBar1->value()) return;
  ui.ProgressBar1->setValue(value);
  ui.ProgressBar1->repaint();
}

void frmMissingHeader::End() { ui::setWaitCursor(false); }

frmMissingHeader* LoadedMissingHeaderWindow() { return window; }

DxfRepairResult RepairDxfHeader(const std::string& path) {
  if (!window) window = new frmMissingHeader();
  const DxfRepairOutcome outcome = RepairDxfFile(path, window);
  window->hide();
  window->ui.ProgressBar1->hide();
  ui::setWaitCursor(false);
  switch (outcome.result) {
    case DxfRepairResult::Repaired:
      ui::messageBox("New Header Information Added.", ui::kInformation, kTitle);
      break;
    case DxfRepairResult::NoSections:
      ui::messageBox("The file " + path +
                         " has no header with drawing extents and no TABLES, BLOCKS or ENTITIES section to keep."
                         " It was left as it is.",
                     ui::kExclamation, kTitle);
      break;
    case DxfRepairResult::Failed:
      ui::messageBox(outcome.error + " The file was left as it is.", ui::kExclamation, kTitle);
      break;
    case DxfRepairResult::Unreadable:  // the import says why, once
    case DxfRepairResult::Intact:
    case DxfRepairResult::Empty:
      break;
  }
  return outcome.result;
}

}  // namespace quillan::shell

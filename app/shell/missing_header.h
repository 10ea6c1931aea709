// The header repair as the program runs it before an import: the window
// frmMissingHeader ("Open File") shows the two passes over the file, and a
// message tells what was done.
#pragma once

#include <QWidget>

#include <string>

#include "dxf_header.h"
#include "ui_frmMissingHeader.h"

namespace quillan::shell {

class frmMissingHeader : public QWidget, public DxfRepairProgress {
  Q_OBJECT
 public:
  frmMissingHeader();
  void Begin(const std::string& status, std::uint64_t total) override;
  void Step(std::uint64_t position) override;
  void End() override;

  Ui::frmMissingHeader ui;

 private:
  std::uint64_t total_ = 0;
};

// The window of the running program, made at its first use and kept.
frmMissingHeader* LoadedMissingHeaderWindow();

// Checks the DXF file chosen for an import and gives it a header with
// extents when it needs one (the new-project command calls this before the
// import). The file is either repaired completely or left untouched; a
// file that cannot be repaired is reported. Nothing is said when the header
// is fine or the file is empty.
DxfRepairResult RepairDxfHeader(const std::string& path);

}  // namespace quillan::shell

// The window of the rendering options, frmOutput ("Rendering Options"). It
// shows the controller's state and hands every key, click and spin to it.
#pragma once

#include <map>
#include <utility>

#include "dialog_widgets.h"
#include "rendering_options.h"
#include "ui_frmOutput.h"

namespace quillan::setup {

class frmOutput : public SetupDialogWindow {
  Q_OBJECT
 public:
  explicit frmOutput(RenderingOptions& options);
  // Every control as the controller has it.
  void ShowState();

  Ui::frmOutput ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void cancel() override;

 private:
  void showFields();
  void showLights();
  void command(int button);

  RenderingOptions& options_;
  bool shutOut_ = false;
  FieldControls* fields_ = nullptr;
  std::map<QObject*, int> colourFields_;
};

// The window of the running program, made at its first use and kept.
frmOutput* LoadedRenderingOptionsWindow();

}  // namespace quillan::setup

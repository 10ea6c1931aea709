// The wireframe editor's windows: frmChildEditor (the editor in the main
// window's client area) and the Layers dialog frmLayerName. They only show
// what the controller keeps and hand it the user's input.
#pragma once

#include <QDialog>
#include <QWidget>

#include "editor.h"
#include "ui_frmChildEditor.h"
#include "ui_frmLayerName.h"

namespace quillan::wireframe {

class frmChildEditor : public QWidget {
  Q_OBJECT
 public:
  explicit frmChildEditor(QWidget* parent = nullptr);
  // The controller this window shows (set once it exists).
  void SetController(EditorController* controller) { controller_ = controller; }
  void ShowCursor(EditorCursor cursor);

  Ui::frmChildEditor ui;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  EditorController* controller_ = nullptr;
};

class frmLayerName : public QDialog {
  Q_OBJECT
 public:
  explicit frmLayerName(EditorController& controller, QWidget* parent = nullptr);
  // Shows the controller's model of the dialog.
  void ShowModel();

  Ui::frmLayerName ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  EditorController& controller_;
  bool showing_ = false;
};

}  // namespace quillan::wireframe

// The wireframe editor's windows: frmChildEditor (the editor in the main
// window's client area), the Layers dialog frmLayerName and the surface
// dialogs frmSURFREV, frmMakeSurf and frmInput, and frmMCR. They only show what the
// controller keeps and hand it the user's input.
#pragma once

#include <QDialog>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "editor.h"
#include "ui_frmChildEditor.h"
#include "ui_frmInput.h"
#include "ui_frmLayerName.h"
#include "ui_frmMCR.h"
#include "ui_frmMakeSurf.h"
#include "ui_frmSURFREV.h"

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

// The surface-of-revolution values (modal); its texts stay between showings.
class frmSURFREV : public QDialog {
  Q_OBJECT
 public:
  explicit frmSURFREV(EditorController& controller, QWidget* parent = nullptr);
  // Shown modally: true for OK.
  bool Ask();

  Ui::frmSURFREV ui;

 private:
  EditorController& controller_;
};

// How a surface patch gets its control points (modal).
class frmMakeSurf : public QDialog {
  Q_OBJECT
 public:
  explicit frmMakeSurf(QWidget* parent = nullptr);
  // Shown modally: true for "Clicking four curves", false for "Entering
  // control points", none for Cancel.
  std::optional<bool> Ask();

  Ui::frmMakeSurf ui;

 private:
  void ShowChoice();
};

// The 16 control points typed (modeless).
class frmInput : public QDialog {
  Q_OBJECT
 public:
  explicit frmInput(EditorController& controller, QWidget* parent = nullptr);
  // Every box read into the controller's grid.
  void ReadBoxes();

  Ui::frmInput ui;

 private:
  EditorController& controller_;
};

// The multiple copy-rotate values (modal); its boxes stay between showings.
class frmMCR : public QDialog {
  Q_OBJECT
 public:
  explicit frmMCR(EditorController& controller, QWidget* parent = nullptr);
  // Shown modally: true for OK (the values are in the state).
  bool Ask();

  Ui::frmMCR ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadValues();
  EditorController& controller_;
  bool editing_ = false;
};

}  // namespace quillan::wireframe

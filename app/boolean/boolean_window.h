// The boolean dialog's window frmBoolean: modeless, it shows what the
// controller keeps and hands it the user's clicks.
#pragma once

#include <QDialog>

#include <array>

#include "boolean_dialog.h"
#include "ui_frmBoolean.h"

class QLabel;
class QToolButton;

namespace quillan::boolean {

class frmBoolean : public QDialog {
  Q_OBJECT
 public:
  explicit frmBoolean(QWidget* parent = nullptr);
  // The controller the window shows (set once, before it is shown).
  void SetController(BooleanDialog* controller);
  // Pictures, labels and buttons as the controller's state says.
  void ShowState();
  void ShowProgress(int value);

  Ui::frmBoolean ui;

  // The rows' controls, in the controller's row order.
  std::array<QLabel*, kResultRows> resultPictures() const;
  std::array<QToolButton*, kResultRows> drawButtons() const;
  std::array<QToolButton*, kResultRows> eraseButtons() const;

 protected:
  // Esc and the close box are Cancel.
  void reject() override;
  // A result erased in the editor meanwhile may be drawn again: the buttons
  // are brought up to date before the user reaches them.
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  BooleanDialog* controller_ = nullptr;
};

}  // namespace quillan::boolean

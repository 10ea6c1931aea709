// The boolean dialog's window: its pictures, labels and buttons over the controller.
#include "boolean_window.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "controls.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands at file scope.
static void RegisterBooleanResources() { Q_INIT_RESOURCE(boolean); }

namespace quillan::boolean {
namespace {

QPixmap Picture(bool done) { return forms::bitmapResource(done ? kDonePicture : kNotDonePicture, QSize(24, 24)); }

}  // namespace

// CustomizeWindowHint turns off the default title-bar hints, leaving just the title and close
// button named here.
frmBoolean::frmBoolean(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // Must precede the icons below, which are loaded from the :/boolean paths.
  RegisterBooleanResources();
  ui.setupUi(this);
  // Modeless, so the editor still receives the clicks that pick the solids.
  setModal(false);
  const QIcon draw(QStringLiteral(":/boolean/draw-result.svg")), erase(QStringLiteral(":/boolean/erase.svg"));
  for (QToolButton* b : drawButtons()) b->setIcon(draw);
  for (QToolButton* b : eraseButtons()) b->setIcon(erase);

  // The handlers read controller_ at click time, so they can be connected before SetController and
  // do nothing until then.
  connect(ui.Create, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->CreateClick();
  });
  for (int row = 0; row < kResultRows; ++row) {
    connect(drawButtons()[row], &QToolButton::clicked, this, [this, row] {
      if (controller_) controller_->DrawClick(row);
    });
    connect(eraseButtons()[row], &QToolButton::clicked, this, [this, row] {
      if (controller_) controller_->EraseClick(row);
    });
  }
  connect(ui.Command3d1_0, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->OkClick();
  });
  connect(ui.Command3d1_1, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->CancelClick();
  });
  connect(ui.Command3d1_2, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->HelpClick();
  });
  // No controller is set yet, so both solids show as not selected and Create, Draw and Erase are
  // disabled.
  ShowState();
}

void frmBoolean::SetController(BooleanDialog* controller) {
  controller_ = controller;
  ShowState();
}

// This array and the two below must keep the order of BooleanResultRow, because one row number
// indexes all three.
std::array<QLabel*, kResultRows> frmBoolean::resultPictures() const {
  return {ui.UnionC, ui.IntersectionC, ui.DifferenceC, ui.Difference2C};
}
std::array<QToolButton*, kResultRows> frmBoolean::drawButtons() const {
  return {ui.DrawUnion, ui.DrawIntersection, ui.DrawDifference, ui.DrawDifference2};
}
std::array<QToolButton*, kResultRows> frmBoolean::eraseButtons() const {
  return {ui.EraseUnion, ui.EraseIntersection, ui.EraseDifference, ui.EraseDifference2};
}

void frmBoolean::ShowState() {
  const BooleanDialog* c = controller_;
  const std::pair<QLabel*, QLabel*> operands[2] = {{ui.Solid1, ui.Pick1}, {ui.Solid2, ui.Pick2}};
  for (int i = 0; i < 2; ++i) {
    const bool picked = c && c->Picked(i);
    operands[i].first->setPixmap(Picture(picked));
    operands[i].second->setText(picked ? QStringLiteral("Selected") : QStringLiteral("Not yet selected"));
  }
  ui.Create->setEnabled(c && c->Picked(0) && c->Picked(1) && !c->ResultsReady());
  for (int row = 0; row < kResultRows; ++row) {
    const bool made = c && c->ResultsReady() && c->Made(row);
    // Asks the store each time. A made row has exactly one of Draw and Erase enabled; a row not
    // made has neither.
    const bool drawn = made && c->Drawn(row);
    resultPictures()[row]->setPixmap(Picture(made));
    drawButtons()[row]->setEnabled(made && !drawn);
    eraseButtons()[row]->setEnabled(drawn);
  }
  if (c) ui.ProgressBar1->setValue(c->Progress());
}

void frmBoolean::ShowProgress(int value) {
  ui.ProgressBar1->setValue(value);
  // Create runs on this thread: the bar is painted now, not when it ends.
  ui.ProgressBar1->repaint();
}

// With a controller the base class is not called: CancelClick hides the window through the view.
// During a Create it returns at once, so the window stays open.
void frmBoolean::reject() {
  if (controller_)
    controller_->CancelClick();
  else
    QDialog::reject();
}

void frmBoolean::changeEvent(QEvent* event) {
  // ActivationChange also comes when the window loses activation; only gaining it matters here.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowState();
  QDialog::changeEvent(event);
}

// Covers a result erased in the editor while this window stayed inactive: the pointer enters
// before it can click a button.
void frmBoolean::enterEvent(QEnterEvent* event) {
  ShowState();
  QDialog::enterEvent(event);
}

}  // namespace quillan::boolean

// frmViewport, the Select Camera Views window: the camera list and the chosen views.
#include "camera_views_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "controls.h"
#include "dialog_widgets.h"
#include "dialogs.h"
#include "field_rules.h"

namespace quillan::setup {

namespace {
// Null until the window has been made, so users of LoadedCameraViewsWindow() must be ready for
// null.
frmViewport* window = nullptr;
}

// The controller is held by reference and must outlive the window.
frmViewport::frmViewport(CameraViews& views) : views_(views) {
  ui.setupUi(this);
  // The list's own clicks are taken over: the controller decides what is
  // selected (click order, at most four).
  ui.List1->viewport()->installEventFilter(this);
  // Key presses arrive at the list itself and mouse events at its viewport, so both need the
  // filter.
  ui.List1->installEventFilter(this);
  connect(ui.SSCommand1_0, &QPushButton::clicked, this, [this] {
    if (views_.Ok()) accept();
  });
  // This runs SetupDialogWindow::reject(), which calls cancel() and so empties the choice before
  // the dialog closes.
  connect(ui.SSCommand1_1, &QPushButton::clicked, this, [this] { reject(); });
  connect(ui.SSCommand1_2, &QPushButton::clicked, this, [] { shell::ShowHelpContext(help_context::kCameraViews); });
  // Grows the window to its size hint but never shrinks it. Centring follows because it uses the
  // final size.
  resize(sizeHint().expandedTo(size()));
  CentreOnScreen(this);
}

void frmViewport::fillList() {
  shutOut_ = true;
  ui.List1->clear();
  for (const CameraViews::Entry& e : views_.entries()) ui.List1->addItem(QString::fromStdString(e.text));
  shutOut_ = false;
}

void frmViewport::ShowState() {
  // Rows are rebuilt only when their number differs. With an equal number, as when another
  // database has as many cameras, the loop below corrects the texts one by one.
  if (ui.List1->count() != static_cast<int>(views_.entries().size())) fillList();
  shutOut_ = true;
  for (int row = 0; row < ui.List1->count(); ++row) {
    QListWidgetItem* item = ui.List1->item(row);
    const CameraViews::Entry& e = views_.entries()[static_cast<std::size_t>(row)];
    if (item->text() != QString::fromStdString(e.text)) item->setText(QString::fromStdString(e.text));
    item->setSelected(e.selected);
  }
  for (int place = 0; place < CameraViews::kPlaces; ++place) {
    forms::control<QLabel>(this, "SSPanel1", place)
        ->setText(QString::fromStdString(views_.panels()[static_cast<std::size_t>(place)]));
  }
  shutOut_ = false;
}

void frmViewport::choose(int row) {
  // Row -1 means the list has no current row, as when Space is pressed in an empty list.
  if (shutOut_ || row < 0) return;
  // NoUpdate moves the current row without touching the selection, which ShowState() then sets
  // from the controller's marks.
  ui.List1->setCurrentRow(row, QItemSelectionModel::NoUpdate);
  views_.Click(row);
  ShowState();
}

bool frmViewport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.List1->viewport()) {
    // The second press of a double click is no new choice.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        QListWidgetItem* item = ui.List1->itemAt(mouse->position().toPoint());
        if (item) choose(ui.List1->row(item));
      }
      ui.List1->setFocus();
      return true;
    }
    // Swallowed so that dragging over the list cannot change the selection behind the controller's
    // back.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease) return true;
  } else if (watched == ui.List1 && event->type() == QEvent::KeyPress) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
      choose(ui.List1->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void frmViewport::cancel() { views_.Cancel(); }

frmViewport* LoadedCameraViewsWindow() { return window; }

void ShowCameraViewsWindow(CameraViews& views) { ShowModal(window, views); }

}  // namespace quillan::setup

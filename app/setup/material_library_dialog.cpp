// frmListMaterial, the Material List window: the outline, the name boxes, the thumbnail.
#include "material_library_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTreeWidget>

#include "controls.h"
#include "dialog_widgets.h"

namespace quillan::setup {

namespace {

namespace gdi = platform::gdi;

// Connects the Qt controls to a MaterialLibrary. User events go to the library's methods, and its
// changed callback runs ShowState, which copies rows, boxes and thumbnail back into the controls.
// Outline items carry their row number in Qt::UserRole, so items and rows must stay in the same
// order. Writing to a control can raise the same signals as the user does, so shutOut_ is set
// while the window writes and the handlers that would feed back test it.
frmListMaterial* window = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The window takes over the library's changed callback, so a second window on the same library
// would stop the first from being refreshed.
frmListMaterial::frmListMaterial(MaterialLibrary& library) : library_(library) {
  ui.setupUi(this);
  connect(ui.Outline1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Qt also reports a null current item, for instance when the tree is emptied; that is no
    // selection.
    if (shutOut_ || !item) return;
    library_.Select(item->data(0, Qt::UserRole).toInt());
  });
  connect(ui.Outline1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const int row = item->data(0, Qt::UserRole).toInt();
    library_.Toggle(row);
    // The library decides whether the row opens or closes, so the item takes over the resulting
    // state. The flag keeps setExpanded from coming back through SetExpanded.
    shutOut_ = true;
    item->setExpanded(library_.rows()[static_cast<std::size_t>(row)].expanded);
    shutOut_ = false;
  });
  for (auto signal : {&QTreeWidget::itemExpanded, &QTreeWidget::itemCollapsed}) {
    connect(ui.Outline1, signal, this, [this](QTreeWidgetItem* item) {
      if (!shutOut_) library_.SetExpanded(item->data(0, Qt::UserRole).toInt(), item->isExpanded());
    });
  }
  // Text1_0 is a multi-line edit and not one of these line edits; eventFilter reports its text
  // instead.
  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "Text1")) {
    connect(edit, &QLineEdit::editingFinished, this, [this, i = index, edit] {
      if (!shutOut_) library_.NameBoxDone(i, edit->text().toStdString());
    });
  }
  ui.Text1_0->installEventFilter(this);
  ui.Picture1->installEventFilter(this);
  ui.lblDescription->installEventFilter(this);
  connect(ui.File1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { library_.FileClicked(item->text().toStdString()); });
  connect(ui.File1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { library_.FileChosen(item->text().toStdString()); });
  for (auto [index, button] : forms::controlArray<QPushButton>(this, "Command1")) {
    connect(button, &QPushButton::clicked, this, [this, i = index] { command(i); });
  }
  library_.changed = [this] {
    // ShowState runs first because it may resize the picture. repaint then paints at once, without
    // waiting for the event loop, so preview rows appear while rendering still goes on.
    ShowState();
    ui.Picture1->repaint();
  };
  resize(sizeHint().expandedTo(size()));
  CentreOnScreen(this);
}

// Row -1 stands for no selection, so the range check is needed before indexing.
QTreeWidgetItem* frmListMaterial::OutlineItem(int row) const {
  return row >= 0 && row < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(row)] : nullptr;
}

void frmListMaterial::fillOutline() {
  shutOut_ = true;
  ui.Outline1->clear();
  items_.clear();
  // Indexed by indent 1 to 3, with slot 0 unused. Each slot holds the latest item of its level,
  // which is the parent of the deeper rows that follow.
  std::vector<QTreeWidgetItem*> parents(4, nullptr);
  const std::vector<OutlineRow>& rows = library_.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const OutlineRow& row = rows[r];
    const int indent = std::clamp(row.indent, 1, 3);
    QTreeWidgetItem* parent = indent > 1 ? parents[static_cast<std::size_t>(indent - 1)] : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui.Outline1);
    item->setText(0, q(row.text));
    item->setData(0, Qt::UserRole, static_cast<int>(r));
    parents[static_cast<std::size_t>(indent)] = item;
    // A new row ends the deeper levels before it. After indents 1, 2, 3, 1, a row of indent 3
    // finds slot 2 null and goes to the top level, not under the old sub-category.
    for (int deeper = indent + 1; deeper <= 3; ++deeper) parents[static_cast<std::size_t>(deeper)] = nullptr;
    items_.push_back(item);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) items_[r]->setExpanded(rows[r].expanded);
  shownRows_ = rows;
  shutOut_ = false;
}

void frmListMaterial::fillFiles() {
  ui.File1->clear();
  for (const std::string& f : library_.PictureFiles()) ui.File1->addItem(q(f));
}

void frmListMaterial::ShowState() {
  // A rebuild replaces every item, so it is done only when a row's text or data differs from what
  // was last filled in. A change of expanded alone does not cause one.
  if (shownRows_.size() != library_.rows().size() ||
      !std::equal(shownRows_.begin(), shownRows_.end(), library_.rows().begin(),
                  [](const OutlineRow& a, const OutlineRow& b) { return a.text == b.text && a.data == b.data; })) {
    fillOutline();
  }
  shutOut_ = true;
  // With no selected row the tree keeps its current item.
  if (QTreeWidgetItem* item = OutlineItem(library_.selectedRow()); item && ui.Outline1->currentItem() != item) {
    ui.Outline1->setCurrentItem(item);
  }
  // Setting the text puts the cursor back to the start, so it is left alone when it already
  // matches.
  if (ui.Text1_0->toPlainText() != q(library_.nameBox(MaterialLibrary::Description))) {
    ui.Text1_0->setPlainText(q(library_.nameBox(MaterialLibrary::Description)));
  }
  for (int box : {1, 2}) {
    QLineEdit* edit = forms::control<QLineEdit>(this, "Text1", box);
    if (edit->text() != q(library_.nameBox(box))) edit->setText(q(library_.nameBox(box)));
  }
  // Tested before setVisible, so the folder is read when the list comes up and not at each refresh
  // while it is showing.
  if (library_.FileListShown() && !ui.File1->isVisible()) fillFiles();
  ui.File1->setVisible(library_.FileListShown());
  ui.File1->setEnabled(library_.FileListShown());
  ui.Picture1->setVisible(library_.ThumbnailShown());
  ui.Picture1->setEnabled(library_.ThumbnailShown());
  if (const QImage* image = gdi::dcImage(library_.Thumbnail())) {
    // The picture grows with the image but not below 160 x 120: an image of 320 x 90 gives 320 x
    // 120.
    ui.Picture1->setFixedSize(std::max(160, image->width()), std::max(120, image->height()));
  }
  shutOut_ = false;
}

bool frmListMaterial::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.Picture1) {
    if (event->type() == QEvent::Paint) {
      QPainter painter(ui.Picture1);
      // The image may be smaller than the widget, so the background is painted first.
      painter.fillRect(ui.Picture1->rect(), palette().window());
      if (const QImage* image = gdi::dcImage(library_.Thumbnail())) painter.drawImage(0, 0, *image);
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      library_.ShowFileList(true);
      return true;
    }
  } else if (watched == ui.lblDescription && event->type() == QEvent::MouseButtonPress) {
    library_.SwapThumbnailAndFiles();
    return true;
  } else if (watched == ui.Text1_0) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        library_.NameBoxDone(MaterialLibrary::Description, ui.Text1_0->toPlainText().toStdString());
        // Return is swallowed here, so it commits the text instead of adding a line to it.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !shutOut_) {
      // Unlike Return, losing the focus is still passed on, since the edit has its own work to do
      // then.
      library_.NameBoxDone(MaterialLibrary::Description, ui.Text1_0->toPlainText().toStdString());
    }
  }
  return QDialog::eventFilter(watched, event);
}

void frmListMaterial::command(int button) {
  if (button == MaterialLibrary::Cancel) {
    reject();
    return;
  }
  // The window stays open when the library answers false.
  if (library_.Command(button)) accept();
}

void frmListMaterial::cancel() { library_.Command(MaterialLibrary::Cancel); }

frmListMaterial* LoadedMaterialLibraryWindow() { return window; }

void ShowMaterialLibraryWindow(MaterialLibrary& library) { ShowModal(window, library); }

}  // namespace quillan::setup

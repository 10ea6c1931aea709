// frmOutput, the Rendering Options window: the controller's fields, lists and swatches.
#include "rendering_options_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "controls.h"
#include "dialog_widgets.h"
#include "dialogs.h"

namespace quillan::setup {

namespace {

// Null until a window has been made. LoadedRenderingOptionsWindow returns it as it stands, so its
// callers must be ready for null.
frmOutput* window = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Writes only when the text differs, because QLineEdit::setText moves the cursor to the end and
// drops the selection and the undo history even for an equal text.
void setText(QLineEdit* edit, const std::string& text) {
  if (edit && edit->text() != q(text)) edit->setText(q(text));
}

}  // namespace

// Wires each control to the controller: a handler passes the user's action on and then redraws
// from the controller's state, so the window keeps no values of its own. The controller is held by
// reference and must outlive the window.
frmOutput::frmOutput(RenderingOptions& options) : options_(options) {
  ui.setupUi(this);

  FieldControls::Hooks hooks;
  hooks.key = [this](FieldKind k, int i, char32_t c, const std::string& t) { return options_.FieldKey(k, i, c, t); };
  hooks.apply = [this](FieldKind k, int i, const std::string& t) { options_.FieldLostFocus(k, i, t); };
  hooks.spin = [this](FieldKind k, int i, bool up) { options_.Spin(k, i, up); };
  hooks.text = [this](FieldKind k, int i) { return k == FieldKind::Integer ? options_.IntText(i) : options_.RealText(i); };
  hooks.swatchColour = [this](int i) { return options_.SwatchColour(i); };
  hooks.setSwatchColour = [this](int i, std::uint32_t c) { options_.SetSwatchColour(i, c); };
  // Redrawing the fields is enough here: showFields also sets the size list's position, which a
  // typed width or height can change.
  hooks.changed = [this] { showFields(); };
  fields_ = new FieldControls(this, {"iText1", "fText1", "iSpin1", "fSpin1", "ColourSample"}, std::move(hooks));
  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "CText1")) {
    // Keyed by the object, since the event filter is given only the watched pointer. The index
    // doubles as the controller's field number, 0..5.
    colourFields_[edit] = index;
    edit->installEventFilter(this);
  }
  // activated comes only from the user's choice, not from setCurrentIndex, so a redraw does not
  // come back as a new selection.
  connect(ui.Combo1_0, &QComboBox::activated, this, [this](int i) {
    if (shutOut_) return;
    options_.SelectFormat(i);
    ShowState();
  });
  connect(ui.Combo1_1, &QComboBox::activated, this, [this](int i) {
    if (shutOut_) return;
    options_.SelectSize(i);
    ShowState();
  });
  for (auto [index, box] : forms::controlArray<QCheckBox>(this, "SSCheck1")) {
    // The init-capture copies the index, because C++17 does not let a lambda capture a structured
    // binding by name.
    connect(box, &QCheckBox::clicked, this, [this, i = index](bool on) {
      if (shutOut_) return;
      options_.ClickBox(i, on);
      ShowState();
    });
  }
  for (auto [index, option] : forms::controlArray<QRadioButton>(this, "SSOption1")) {
    // Only turning an option on acts; a click on the one that is on keeps it.
    connect(option, &QRadioButton::clicked, this, [this, i = index](bool on) {
      if (shutOut_) return;
      if (on) options_.ClickPreset(i);
      ShowState();
    });
  }
  // Mouse events of a list arrive at its viewport and key events at the list itself, so both need
  // the filter.
  ui.List1->viewport()->installEventFilter(this);
  ui.List1->installEventFilter(this);
  for (auto [index, button] : forms::controlArray<QPushButton>(this, "Command3d1")) {
    connect(button, &QPushButton::clicked, this, [this, i = index] { command(i); });
  }
  // Grows the window to its size hint but never shrinks it: 400 x 300 with a hint of 420 x 280
  // becomes 420 x 300. It comes before the centring, which depends on the final size.
  resize(sizeHint().expandedTo(size()));
  CentreOnScreen(this);
}

void frmOutput::ShowState() {
  shutOut_ = true;
  // Comparing counts is enough because the controller's lists stay for the run once loaded. The
  // position is set after the filling, as clear() loses it.
  if (ui.Combo1_0->count() != static_cast<int>(options_.formats().size())) {
    ui.Combo1_0->clear();
    for (const auto& f : options_.formats()) ui.Combo1_0->addItem(q(f.text), f.data);
  }
  if (ui.Combo1_1->count() != static_cast<int>(options_.sizes().size())) {
    ui.Combo1_1->clear();
    for (const auto& s : options_.sizes()) ui.Combo1_1->addItem(q(s.text), s.data);
  }
  ui.Combo1_0->setCurrentIndex(options_.formatPosition());
  for (auto [index, box] : forms::controlArray<QCheckBox>(this, "SSCheck1")) box->setChecked(options_.box(index));
  for (auto [index, option] : forms::controlArray<QRadioButton>(this, "SSOption1")) option->setChecked(options_.preset(index));
  // Released before the two calls below, which set and clear the flag themselves. It is a plain
  // bool, not a counter, so an inner call would end an outer hold.
  shutOut_ = false;
  showFields();
  showLights();
}

void frmOutput::showFields() {
  shutOut_ = true;
  fields_->Show();
  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "CText1")) setText(edit, options_.IntText(index));
  // A changed width or height may have turned the size list to "(user)".
  ui.Combo1_1->setCurrentIndex(options_.sizePosition());
  shutOut_ = false;
}

void frmOutput::showLights() {
  shutOut_ = true;
  const auto& lights = options_.lights();
  // Rows are rebuilt only when their number changes. Otherwise texts and selection are updated in
  // place, which keeps the current row for the Space key.
  if (ui.List1->count() != static_cast<int>(lights.size())) {
    ui.List1->clear();
    for (const auto& l : lights) ui.List1->addItem(q(l.text));
  }
  for (int row = 0; row < ui.List1->count(); ++row) {
    QListWidgetItem* item = ui.List1->item(row);
    const auto& l = lights[static_cast<std::size_t>(row)];
    if (item->text() != q(l.text)) item->setText(q(l.text));
    item->setSelected(l.selected);
  }
  shutOut_ = false;
}

// Returning true swallows the event, false lets the control handle it. Colour fields and the light
// list are steered this way so that the controller, not Qt, decides their content and selection.
bool frmOutput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (auto f = colourFields_.find(watched); f != colourFields_.end()) {
    if (type == QEvent::KeyPress) {
      const char32_t c = TypedCharacter(*static_cast<QKeyEvent*>(event));
      if (c == 0) return false;
      // The typed character never reaches the box: the field is typed over.
      if (options_.ColourKey(f->second, c)) showFields();
      return true;
    }
    if (type == QEvent::MouseButtonPress) options_.ColourMouseDown();
    return false;
  }
  if (watched == ui.List1->viewport()) {
    // Qt delivers a double click as press, release, double click, so ClickLight has already run
    // for the row when DoubleClickLight is called.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      QListWidgetItem* item = ui.List1->itemAt(mouse->position().toPoint());
      ui.List1->setFocus();
      if (item && mouse->button() == Qt::LeftButton && !shutOut_) {
        const int row = ui.List1->row(item);
        // NoUpdate moves the current row without touching the selection, so Space later acts on
        // the clicked row while the selection remains the controller's.
        ui.List1->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        if (type == QEvent::MouseButtonPress) options_.ClickLight(row);
        else options_.DoubleClickLight(row);
        showLights();
      }
      // Swallowed also for other buttons and for clicks below the last row; otherwise Qt would
      // change the selection on its own.
      return true;
    }
    // Moves and releases are held back too, so dragging cannot select rows.
    return type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  }
  // Space acts like a click on the current row. It is consumed even when there is none (row -1),
  // which keeps Qt's own selection handling out.
  if (watched == ui.List1 && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    if (ui.List1->currentRow() >= 0 && !shutOut_) {
      options_.ClickLight(ui.List1->currentRow());
      showLights();
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Cancel leaves through reject() and does not call Command here; cancel() is what passes it to the
// controller. For the other buttons Command decides whether the window closes.
void frmOutput::command(int button) {
  if (button == RenderingOptions::Cancel) {
    reject();
    return;
  }
  const bool close = options_.Command(button);
  if (button == RenderingOptions::Help) shell::ShowHelpContext(help_context::kRenderingOptions);
  if (close) accept();
}

void frmOutput::cancel() { options_.Command(RenderingOptions::Cancel); }

frmOutput* LoadedRenderingOptionsWindow() { return window; }

void ShowRenderingOptionsWindow(RenderingOptions& options) { ShowModal(window, options); }

}  // namespace quillan::setup

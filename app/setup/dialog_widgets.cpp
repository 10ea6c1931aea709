// The set-up dialogs' window frame, spin buttons, typed characters, colour swatches and the colour page.
#include "dialog_widgets.h"

#include <QColorDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls.h"
#include "quillan/platform/ui.h"

namespace quillan::setup {

namespace {

// While this is empty, ChooseColour() opens Qt's colour dialog.
ColourChooser installedChooser;

// Red is in the low byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor toQColor(std::uint32_t c) { return QColor(int(c & 0xFFu), int(c >> 8 & 0xFFu), int(c >> 16 & 0xFFu)); }

QToolButton* arrow(QWidget* parent, Qt::ArrowType type, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(type);
  // A held arrow keeps emitting clicked, so each repeat is one more spin step.
  b->setAutoRepeat(true);
  // Keeps the arrows out of the Tab order, while a press still takes the focus from the field
  // being edited. Its typed text is thus applied before the spin step works on the value.
  b->setFocusPolicy(Qt::ClickFocus);
  b->setFixedSize(16, 11);
  return b;
}

}  // namespace

SetupDialogWindow::SetupDialogWindow() {
  // CustomizeWindowHint switches off the default title bar buttons, so only the title and the
  // close button named here are asked for.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// Escape and the window's close button end here as well as a Cancel button, so cancel() covers
// every way of dismissing the dialog. It runs before the dialog is closed.
void SetupDialogWindow::reject() {
  cancel();
  QDialog::reject();
}

SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = arrow(this, Qt::UpArrow, "up");
  down_ = arrow(this, Qt::DownArrow, "down");
  layout->addWidget(up_);
  layout->addWidget(down_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(up_, &QToolButton::clicked, this, &SpinButton::up);
  connect(down_, &QToolButton::clicked, this, &SpinButton::down);
}

// Turns a key press into a character code, with 0 for keys that type nothing. Ctrl changes two of
// them: Enter gives 13 but 10 with Ctrl, Backspace 8 but 127 with Ctrl.
char32_t TypedCharacter(const QKeyEvent& event) {
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ctrl ? 10 : 13;
    case Qt::Key_Backspace: return ctrl ? 127 : 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    // These keys can carry text of their own, so they are named here; the 0 makes FieldControls
    // pass them on, and Tab and Escape keep their usual work.
    case Qt::Key_Delete: return 0;
    default: break;
  }
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  return text.front().unicode();
}

void SetColourChooser(ColourChooser chooser) { installedChooser = std::move(chooser); }

std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* owner) {
  // An installed chooser replaces the dialog entirely and is not told the owner.
  if (installedChooser) return installedChooser(initial);
  const QColor chosen = QColorDialog::getColor(toQColor(initial), owner, QStringLiteral("Color"));
  // Qt returns an invalid colour when the user cancels; the empty result lets the caller tell that
  // from choosing black, which is 0.
  if (!chosen.isValid()) return std::nullopt;
  // The reverse of toQColor(), with red in the low byte; alpha is dropped.
  return static_cast<std::uint32_t>(chosen.red()) | static_cast<std::uint32_t>(chosen.green()) << 8 |
         static_cast<std::uint32_t>(chosen.blue()) << 16;
}

void PaintSwatch(QWidget* swatch, std::uint32_t colour) {
  if (!swatch) return;
  QPalette p = swatch->palette();
  p.setColor(QPalette::Window, toQColor(colour));
  swatch->setPalette(p);
  // Without this a plain child widget would not paint its Window colour, and the new palette would
  // not show.
  swatch->setAutoFillBackground(true);
  swatch->update();
}

void CentreOnScreen(QWidget* window) {
  const platform::ui::ScreenSize s = platform::ui::screenSize();
  window->move((s.width - window->width()) / 2, (s.height - window->height()) / 2);
}

// Being a child of the form, this object is deleted with it. The arrays are matched by index: the
// spin button with a field's index belongs to that field.
FieldControls::FieldControls(QWidget* form, const Arrays& arrays, Hooks hooks)
    : QObject(form), form_(form), hooks_(std::move(hooks)) {
  const std::pair<FieldKind, std::pair<const char*, const char*>> kinds[] = {
      {FieldKind::Integer, {arrays.intFields, arrays.intSpins}}, {FieldKind::Real, {arrays.realFields, arrays.realSpins}}};
  for (const auto& [kind, names] : kinds) {
    // A form without fields of this kind passes a null name. A null spin name likewise leaves the
    // fields without arrows.
    if (!names.first) continue;
    for (auto [index, edit] : forms::controlArray<QLineEdit>(form, names.first)) {
      fields_[edit] = {kind, index};
      edit->installEventFilter(this);
      SpinButton* spin = names.second ? forms::control<SpinButton>(form, names.second, index) : nullptr;
      if (!spin) continue;
      spins_[edit] = spin;
      // Kind and index are captured by value, because the loop variables are gone by the time an
      // arrow is clicked.
      connect(spin, &SpinButton::up, this, [this, k = kind, i = index] {
        hooks_.spin(k, i, true);
        hooks_.changed();
      });
      connect(spin, &SpinButton::down, this, [this, k = kind, i = index] {
        hooks_.spin(k, i, false);
        hooks_.changed();
      });
    }
  }
  if (arrays.swatches) {
    for (auto [index, swatch] : forms::controlArray<QFrame>(form, arrays.swatches)) {
      swatches_[swatch] = index;
      swatch->setFocusPolicy(Qt::ClickFocus);
      swatch->installEventFilter(this);
    }
  }
}

void FieldControls::Show() {
  // Disabling the field that has the focus sends it a FocusOut; the flag stops eventFilter() from
  // applying text while the form is being refreshed.
  showing_ = true;
  for (auto [object, field] : fields_) {
    auto* edit = static_cast<QLineEdit*>(object);
    const QString text = QString::fromStdString(hooks_.text(field.first, field.second));
    // Setting equal text again would still move the cursor and drop the user's selection.
    if (edit->text() != text) edit->setText(text);
    // Without an enabled hook every field is enabled. A field's arrows follow its state.
    const bool enabled = !hooks_.enabled || hooks_.enabled(field.first, field.second);
    edit->setEnabled(enabled);
    if (auto s = spins_.find(object); s != spins_.end()) s->second->setEnabled(enabled);
  }
  for (auto [swatch, index] : swatches_) PaintSwatch(static_cast<QWidget*>(swatch), hooks_.swatchColour(index));
  showing_ = false;
}

bool FieldControls::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (auto f = fields_.find(watched); f != fields_.end()) {
    auto* edit = static_cast<QLineEdit*>(watched);
    const auto [kind, index] = f->second;
    if (type == QEvent::KeyPress) {
      const char32_t c = TypedCharacter(*static_cast<QKeyEvent*>(event));
      // No character was typed, so the line edit handles the key itself.
      if (c == 0) return false;
      // The hook sees the text as it was before this key. Pass lets the line edit insert the
      // character; any other action swallows it, and Apply also reports a change.
      const KeyAction action = hooks_.key(kind, index, c, edit->text().toStdString());
      if (action == KeyAction::Pass) return false;
      if (action == KeyAction::Apply) hooks_.changed();
      return true;
    }
    // A field that was just disabled loses the focus too: it applies nothing.
    if (type == QEvent::FocusOut && !showing_ && edit->isEnabled()) {
      hooks_.apply(kind, index, edit->text().toStdString());
      hooks_.changed();
    }
    // The line edit must still see its own FocusOut and the other events.
    return false;
  }
  if (auto s = swatches_.find(watched); s != swatches_.end() && type == QEvent::MouseButtonDblClick) {
    // A cancelled choice keeps the old colour and reports no change, yet the double click counts
    // as handled.
    if (std::optional<std::uint32_t> c = ChooseColour(hooks_.swatchColour(s->second), form_)) {
      hooks_.setSwatchColour(s->second, *c);
      hooks_.changed();
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillan::setup

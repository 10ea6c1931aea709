// The set-up dialogs' window frame, spin buttons, typed characters, colour swatches and the colour page.
#include "dialog_widgets.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "quillan/platform/ui.h"

namespace quillan::setup {

namespace {

ColourChooser installedChooser;

QColor toQColor(std::uint32_t c) { return QColor(int(c & 0xFFu), int(c >> 8 & 0xFFu), int(c >> 16 & 0xFFu)); }

QToolButton* arrow(QWidget* parent, Qt::ArrowType type, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(type);
  b->setAutoRepeat(true);
  b->setFocusPolicy(Qt::ClickFocus);
  b->setFixedSize(16, 11);
  return b;
}

}  // namespace

SetupDialogWindow::SetupDialogWindow() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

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

char32_t TypedCharacter(const QKeyEvent& event) {
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ctrl ? 10 : 13;
    case Qt::Key_Backspace: return ctrl ? 127 : 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete: return 0;
    default: break;
  }
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  return text.front().unicode();
}

void SetColourChooser(ColourChooser chooser) { installedChooser = std::move(chooser); }

std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* owner) {
  if (installedChooser) return installedChooser(initial);
  const QColor chosen = QColorDialog::getColor(toQColor(initial), owner, QStringLiteral("Color"));
  if (!chosen.isValid()) return std::nullopt;
  return static_cast<std::uint32_t>(chosen.red()) | static_cast<std::uint32_t>(chosen.green()) << 8 |
         static_cast<std::uint32_t>(chosen.blue()) << 16;
}

void PaintSwatch(QWidget* swatch, std::uint32_t colour) {
  if (!swatch) return;
  QPalette p = swatch->palette();
  p.setColor(QPalette::Window, toQColor(colour));
  swatch->setPalette(p);
  swatch->setAutoFillBackground(true);
  swatch->update();
}

void CentreOnScreen(QWidget* window) {
  const platform::ui::ScreenSize s = platform::ui::screenSize();
  window->move((s.width - window->width()) / 2, (s.height - window->height()) / 2);
}

}  // namespace quillan::setup

// What the set-up dialogs' windows share: their frame and the way they are
// shown, spin buttons, the character a key types as the field rules see
// it, colour swatches and the colour page, centring on the screen.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;
class QToolButton;

namespace quillan::setup {

// The frame of every set-up dialog's window: a title and a close button;
// Esc and the close button cancel, as the dialog's Cancel button does.
class SetupDialogWindow : public QDialog {
  Q_OBJECT
 public:
  SetupDialogWindow();

 protected:
  void reject() override;
  // The controller's Cancel.
  virtual void cancel() = 0;
};

// Shows a set-up dialog's window modally. The window is made at its first
// showing and kept, hidden, for the run, so that its controls keep their
// state between two showings; each showing first brings them up to the
// controller's state.
template <class Window, class Controller>
void ShowModal(Window*& window, Controller& controller) {
  if (!window) window = new Window(controller);
  window->ShowState();
  window->exec();
}

// A spin button beside a numeric field: two small arrows that repeat while
// held. They take the focus when clicked, so that the field being typed in
// is applied before the step.
class SpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit SpinButton(QWidget* parent = nullptr);
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  void up();
  void down();

 private:
  QToolButton* up_;
  QToolButton* down_;
};

// The character a key press types: Ctrl+Enter a line feed, Enter a carriage
// return, Backspace 8 (127 with Ctrl), otherwise the key's text. 0 for keys
// that type nothing (Tab, Esc, arrows, Delete): the window handles those.
char32_t TypedCharacter(const QKeyEvent& event);

// The colour page: the chosen colour 0x00BBGGRR, nullopt when cancelled.
// Tests install a responder in place of the real page.
using ColourChooser = std::function<std::optional<std::uint32_t>(std::uint32_t initial)>;
void SetColourChooser(ColourChooser chooser);
std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* owner);

// A swatch shows its colour as its background.
void PaintSwatch(QWidget* swatch, std::uint32_t colour);

// Moves a window to the middle of the screen.
void CentreOnScreen(QWidget* window);

}  // namespace quillan::setup

// What the set-up dialogs' windows share: their frame and the way they are
// shown, spin buttons, the character a key types as the field rules see
// it, colour swatches and the colour page, centring on the screen.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "field_rules.h"

class QKeyEvent;
class QLineEdit;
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

// The numeric fields and colour swatches of a set-up dialog's window: each
// member of its integer and real field arrays with the spin button of the
// same index, and each swatch. A key goes through the field rules, leaving
// a field or Ctrl+Enter applies it, a spin steps it, a double click on a
// swatch opens the colour page. The controller does the work through the
// hooks; Show() puts its values back into the controls.
class FieldControls : public QObject {
  Q_OBJECT
 public:
  // Control array names; a null name is an array the window does not have.
  struct Arrays {
    const char* intFields = nullptr;
    const char* realFields = nullptr;
    const char* intSpins = nullptr;
    const char* realSpins = nullptr;
    const char* swatches = nullptr;
  };
  struct Hooks {
    // A typed character (see FieldKey of the controllers).
    std::function<KeyAction(FieldKind, int field, char32_t key, const std::string& liveText)> key;
    // The field left with this text.
    std::function<void(FieldKind, int field, const std::string& text)> apply;
    std::function<void(FieldKind, int field, bool up)> spin;
    std::function<std::string(FieldKind, int field)> text;
    // Empty: every field is enabled.
    std::function<bool(FieldKind, int field)> enabled;
    std::function<std::uint32_t(int swatch)> swatchColour;
    std::function<void(int swatch, std::uint32_t colour)> setSwatchColour;
    // After the controller changed a value: the window shows its fields.
    std::function<void()> changed;
  };

  FieldControls(QWidget* form, const Arrays& arrays, Hooks hooks);
  // Every field's text and enabled state, every swatch's colour.
  void Show();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
  Hooks hooks_;
  std::map<QObject*, std::pair<FieldKind, int>> fields_;
  std::map<QObject*, QWidget*> spins_;  // by field
  std::map<QObject*, int> swatches_;
  bool showing_ = false;
};

}  // namespace quillan::setup

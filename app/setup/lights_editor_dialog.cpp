// frmLightEdit, the Lights Editor window: the light list, the three views, the sketch, the side view, the colour.
#include "lights_editor_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include "controls.h"
#include "dialogs.h"

namespace quillan::setup {

namespace {

// One window serves the whole program: it is null until the dialog is first shown, ShowModal gets
// it from here, and LoadedLightsEditorWindow hands out the same pointer, so its callers must
// expect null.
frmLightEdit* window = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Only the four selected faces count as checked; plain and grey faces both give an unchecked
// button, and the grey look comes from the enabled flag instead.
bool selectedFace(int face) {
  return face == LightsEditor::LocSelected || face == LightsEditor::TgtSelected || face == LightsEditor::ConeSelected ||
         face == LightsEditor::FallOffSelected;
}

void showButton(QToolButton* button, const LightsEditor::ModeButton& mode) {
  button->setEnabled(mode.enabled);
  button->setChecked(selectedFace(mode.face));
}

}  // namespace

// The handlers set up here share one pattern: the user's action goes to editor_, then the controls
// are filled again from what the controller now holds. No answer is worked out in the window, so a
// refused action simply shows the old state again.
frmLightEdit::frmLightEdit(LightsEditor& editor) : editor_(editor) {
  ui.setupUi(this);
  rename_ =
      new ListRename(ui.Combo1_0, ui.SText1_0,
                     {[this] { return editor_.BeginRename(); }, [this](const std::string& t) { editor_.EndRename(t); },
                      [this] { return editor_.renaming(); }, [this] { ShowState(); }});
  for (const char* kind : LightsEditor::KindTexts()) ui.Combo1_1->addItem(QString::fromLatin1(kind));

  // The binding is copied into i for the lambda because the loop variable is gone by the time the
  // signal fires. Indices outside 0 to 4 are skipped, since they would fall outside pictures_.
  // Each of the five must be found, as the extents below are set through these pointers.
  for (auto [index, canvas] : forms::controlArray<TwipCanvas>(this, "Picture1")) {
    if (index < 0 || index >= LightsEditor::kPictures) continue;
    pictures_[static_cast<std::size_t>(index)] = canvas;
    connect(canvas, &TwipCanvas::released, this, [this, i = index](int x, int y) {
      editor_.PictureClick(i, x, y);
      ShowState();
    });
  }
  for (int v = 0; v < LightsEditor::kPlacementViews; ++v)
    picture(v)->setExtent(LightsEditor::kViewWidth, LightsEditor::kViewWidth);
  picture(LightsEditor::Sketch)->setExtent(LightsEditor::kSketchWidth, LightsEditor::kSketchWidth);
  picture(LightsEditor::SideView)->setExtent(LightsEditor::kSideWidth, LightsEditor::kSideHeight);
  for (auto [index, plane] : forms::controlArray<TwipCanvas>(this, "Plane")) {
    plane->setExtent(240, 240);
    plane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    plane->setFigures(PlanePicture(index));
  }

  connect(ui.Combo1_0, &QComboBox::activated, this, [this](int i) {
    if (shutOut_) return;
    // The result is not needed: when the controller refuses to leave the light, current() is
    // unchanged and ShowState moves the list back to it.
    editor_.SelectLight(i);
    ShowState();
  });
  connect(ui.Combo1_1, &QComboBox::activated, this, [this](int i) {
    if (shutOut_) return;
    editor_.SelectKind(i);
    ShowState();
  });
  for (auto [index, bar] : forms::controlArray<QScrollBar>(this, "HScroll1")) {
    connect(bar, &QScrollBar::valueChanged, this, [this, i = index](int value) {
      // QScrollBar emits valueChanged for setValue calls too. Without this test, filling the bars
      // in ShowState would feed half-updated values back into the controller and call ShowState
      // again.
      if (shutOut_) return;
      editor_.ScrollChange(i, value);
      ShowState();
    });
  }
  connect(ui.Command1_0, &QToolButton::clicked, this,
          [this] { editor_.PlacementButton(LightsEditor::PlaceLight), ShowState(); });
  connect(ui.Command1_1, &QToolButton::clicked, this,
          [this] { editor_.PlacementButton(LightsEditor::PlaceTarget), ShowState(); });
  connect(ui.command2_1, &QToolButton::clicked, this,
          [this] { editor_.SideButton(LightsEditor::SideCone), ShowState(); });
  connect(ui.command2_2, &QToolButton::clicked, this,
          [this] { editor_.SideButton(LightsEditor::SideFallOff), ShowState(); });

  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "itext1")) edit->installEventFilter(this);
  for (auto [index, spin] : forms::controlArray<SpinButton>(this, "ISpin1")) {
    connect(spin, &SpinButton::up, this, [this, i = index] { editor_.ColourSpin(i, true), showFields(); });
    connect(spin, &SpinButton::down, this, [this, i = index] { editor_.ColourSpin(i, false), showFields(); });
  }
  ui.ColourSample->setFocusPolicy(Qt::ClickFocus);
  ui.ColourSample->installEventFilter(this);
  for (auto [index, button] : forms::controlArray<QPushButton>(this, "Command3d1")) {
    connect(button, &QPushButton::clicked, this, [this, i = index] { command(i); });
  }
  // The question of a kind change greys the marks while it is up.
  editor_.repaint = [this] { showViews(); };
  resize(sizeHint().expandedTo(size()));
  CentreOnScreen(this);
}

// The callback captures this window, and the controller is only referenced here and can live
// longer, so the callback must go before the window does.
frmLightEdit::~frmLightEdit() { editor_.repaint = nullptr; }

// Fills the controls from the controller. shutOut_ is up while the list, the bars and the buttons
// are set, so that their handlers ignore changes the user did not make.
void frmLightEdit::ShowState() {
  shutOut_ = true;
  rename_->ShowList(editor_.entries(), editor_.current());
  ui.Combo1_1->setCurrentIndex(editor_.kindEntry());

  // The order follows the Bar enum, cone, fall-off, smoothness, because the bars and their number
  // labels use their control index to look up the value.
  const int values[] = {editor_.coneValue(), editor_.fallOffValue(), editor_.smoothValue()};
  for (auto [index, bar] : forms::controlArray<QScrollBar>(this, "HScroll1")) {
    bar->setValue(values[index]);
    bar->setEnabled(editor_.barsEnabled());
  }
  for (auto [index, panel] : forms::controlArray<QLabel>(this, "Panel3d2")) {
    panel->setText(QString::number(values[index]));
    panel->setEnabled(editor_.barsEnabled());
  }
  showButton(ui.Command1_0, editor_.placementButton(LightsEditor::PlaceLight));
  showButton(ui.Command1_1, editor_.placementButton(LightsEditor::PlaceTarget));
  showButton(ui.command2_1, editor_.sideButton(LightsEditor::SideCone));
  showButton(ui.command2_2, editor_.sideButton(LightsEditor::SideFallOff));
  // With no light shown there is nothing to rename, so button 1 (Rename) is greyed.
  const bool lightShown = editor_.current() >= 0;
  ui.Command3d1_1->setEnabled(lightShown);
  shutOut_ = false;
  showFields();
  showViews();
}

void frmLightEdit::showViews() {
  for (int i = 0; i < LightsEditor::kPictures; ++i) picture(i)->setFigures(editor_.Figures(i));
}

void frmLightEdit::showFields() {
  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "itext1")) {
    const QString text = q(editor_.ColourText(index));
    // Setting the text of a QLineEdit moves its cursor to the end, so a field whose text is
    // already right is left alone.
    if (edit->text() != text) edit->setText(text);
  }
  PaintSwatch(ui.ColourSample, editor_.Colour());
}

// Handles keys and presses in the colour fields and double clicks on the sample. Returning true
// swallows the event; returning false lets the control handle it as usual.
bool frmLightEdit::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (const int field = forms::memberIndex(watched, "itext1"); field >= 0) {
    if (type == QEvent::KeyPress) {
      const char32_t c = TypedCharacter(*static_cast<QKeyEvent*>(event));
      // Keys that carry no character go on to the box and keep their normal effect.
      if (c == 0) return false;
      // Typed over: the character itself never reaches the box.
      if (editor_.ColourKey(field, c)) showFields();
      return true;
    }
    if (type == QEvent::MouseButtonPress) editor_.ColourMouseDown();
    return false;
  }
  if (watched == ui.ColourSample && type == QEvent::MouseButtonDblClick) {
    // An empty result means no colour was chosen, and the light then keeps the one it has.
    if (std::optional<std::uint32_t> c = ChooseColour(editor_.Colour(), this)) {
      editor_.SetColour(*c);
      showFields();
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Rename, Cancel and Help are finished within the switch. The other buttons, New and OK, go on to
// the controller, which says whether the dialog closes.
void frmLightEdit::command(int button) {
  switch (button) {
    case LightsEditor::Rename: rename_->Begin(); return;
    case LightsEditor::Cancel: reject(); return;
    case LightsEditor::Help: shell::ShowHelpContext(help_context::kLightsEditor); return;
    default: break;
  }
  // A rename still in progress is ended first, so that the typed name has reached the controller
  // before a new light is made or OK is carried out.
  rename_->End();
  const bool close = editor_.Command(button);
  ShowState();
  if (close) accept();
}

// Ends an open rename before telling the controller of the cancel, so the controller is not left
// in renaming mode for the next showing.
void frmLightEdit::cancel() {
  rename_->End();
  editor_.Command(LightsEditor::Cancel);
}

frmLightEdit* LoadedLightsEditorWindow() { return window; }

void ShowLightsEditorWindow(LightsEditor& editor) { ShowModal(window, editor); }

}  // namespace quillan::setup

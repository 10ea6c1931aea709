// frmEditMaterial, the Material Editor window: its four pages, the colour bar and the Layers popup.
#include "material_editor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "controls.h"
#include "dialog_widgets.h"
#include "popup_menus.h"

namespace quillan::setup {

namespace {

// Binds the material editor's widgets to a MaterialEditor controller that holds the state; the
// window itself keeps little beyond what it last drew. User signals call the controller, and most
// handlers then call ShowState, which pulls the page, names, layers, generators, frames and
// options back out of it. Number fields and colour swatches go through FieldControls and its
// hooks, while the colour bar is painted and clicked through the event filter. While ShowState
// writes to the widgets, shutOut_ makes the guarded handlers ignore the signals this sets off.
frmEditMaterial* window = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Equal text is left alone because QLineEdit::setText moves the cursor to the end and drops the
// selection and undo history, which would disturb someone typing in the box.
void setText(QLineEdit* edit, const std::string& text) {
  if (edit && edit->text() != q(text)) edit->setText(q(text));
}

QColor colourOf(const StopColour& c) { return QColor(c.red, c.green, c.blue); }

// ShowState walks this table and uses each widget without a null test, so every name here must
// exist in the form. The order also fixes the order of shownFrames_.
constexpr std::pair<MaterialEditor::Frame, const char*> kFrameNames[] = {
    {MaterialEditor::GeneralFrame, "fraGeneral"},
    {MaterialEditor::CycleFrame, "fraCycle"},
    {MaterialEditor::TurbulenceFrame, "fraTurbulence"},
    {MaterialEditor::AmountsFrame, "fraAmounts"},
    {MaterialEditor::SingleAmountFrame, "fraAmount"},
    {MaterialEditor::AmountPlaceholder, "fraAmountNone"},
    {MaterialEditor::IterationsFrame, "fraIterations"},
    {MaterialEditor::IterationsPlaceholder, "fraIterationsNone"},
    {MaterialEditor::PigmentScaleFrame, "fraScale"},
    {MaterialEditor::PigmentUniformFrame, "fraScaleUniform"},
    {MaterialEditor::PigmentAxesFrame, "fraScaleAxes"},
    {MaterialEditor::FrequencyFrame, "fraFrequency"},
    {MaterialEditor::FrequencyPlaceholder, "fraFrequencyNone"},
    {MaterialEditor::AnomalyScaleFrame, "fraAnomalyScale"},
    {MaterialEditor::AnomalyUniformFrame, "fraAnomalyScaleUniform"},
    {MaterialEditor::AnomalyAxesFrame, "fraAnomalyScaleAxes"},
};

}  // namespace

// The Layers popup of frmPopupMenus, for the controller.
int ShowMaterialLayerPopup() { return shell::ShowLayerPopup(); }

// The field controls and nameBoxes_ must be in place before the ShowState call at the end, which
// reads both.
frmEditMaterial::frmEditMaterial(MaterialEditor& editor) : editor_(editor) {
  ui.setupUi(this);

  FieldControls::Hooks hooks;
  hooks.key = [this](FieldKind k, int i, char32_t c, const std::string& t) { return editor_.FieldKey(k, i, c, t); };
  hooks.apply = [this](FieldKind k, int i, const std::string& t) { editor_.ApplyField(k, i, t); };
  hooks.spin = [this](FieldKind k, int i, bool up) { editor_.Spin(k, i, up); };
  hooks.text = [this](FieldKind k, int i) { return k == FieldKind::Integer ? editor_.IntText(i) : editor_.RealText(i); };
  hooks.enabled = [this](FieldKind k, int i) {
    return k == FieldKind::Integer ? editor_.IntFieldEnabled(i) : editor_.RealFieldEnabled(i);
  };
  hooks.swatchColour = [this](int i) { return editor_.SwatchColour(i); };
  hooks.setSwatchColour = [this](int i, std::uint32_t c) { editor_.SetSwatchColour(i, c); };
  // A changed field refreshes the fields and the bar, not the whole window; pages, frames and
  // lists wait for the next ShowState.
  hooks.changed = [this] { showFields(); };
  fields_ = new FieldControls(this, {"IText1", "FText1", "ISpin1", "FSpin1", "ColourSample"}, std::move(hooks));
  for (auto [index, edit] : forms::controlArray<QLineEdit>(this, "SText1")) {
    // The map serves twice: ShowState fills the boxes from it, and eventFilter uses it to
    // recognise them.
    nameBoxes_[edit] = index;
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, i = index](const QString& text) {
      if (!shutOut_) editor_.SetName(i, text.toStdString());
    });
  }
  // currentRowChanged also fires when code moves the row. Without the shutOut_ test, the clearing
  // and refilling in ShowState would send passing rows such as -1 to the controller as if the user
  // had picked them.
  connect(ui.List1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!shutOut_) editor_.SelectLayerRow(row);
  });
  connect(ui.List1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (shutOut_) return;
    editor_.OpenLayer(ui.List1->row(item));
    ShowState();
  });
  // Mouse events of a list widget arrive at its viewport, so a filter on List1 itself would miss
  // the right click.
  ui.List1->viewport()->installEventFilter(this);
  for (auto [index, combo] : forms::controlArray<QComboBox>(this, "Combo1")) {
    // activated reports the user's choices and not setCurrentIndex, so the row set by ShowState
    // does not come back here.
    connect(combo, &QComboBox::activated, this, [this, i = index](int row) {
      if (shutOut_) return;
      editor_.ChooseGenerator(i, row);
      ShowState();
    });
  }
  for (auto [index, box] : forms::controlArray<QCheckBox>(this, "SSCheck1")) {
    // Qt has already flipped the box when this runs. ShowState then sets it to the controller's
    // value, so a click the controller turns down is undone on screen.
    connect(box, &QCheckBox::clicked, this, [this, i = index](bool on) {
      if (shutOut_) return;
      editor_.ClickFinishBox(i, on);
      ShowState();
    });
  }
  for (auto [combo, array] : {std::pair{MaterialEditor::PigmentCombo, "SSOption1"}, std::pair{MaterialEditor::AnomalyCombo, "SSOption2"}}) {
    for (auto [index, option] : forms::controlArray<QRadioButton>(this, array)) {
      connect(option, &QRadioButton::clicked, this, [this, c = combo, i = index](bool on) {
        if (shutOut_) return;
        if (on) editor_.ChooseScaleMode(c, i);
        ShowState();
      });
    }
  }
  ui.Picture211->installEventFilter(this);
  // With ClickFocus a press on the bar takes the focus away from the field being edited.
  ui.Picture211->setFocusPolicy(Qt::ClickFocus);
  connect(ui.spin2, &SpinButton::up, this, [this] { editor_.SegmentSpin(true), ShowState(); });
  connect(ui.spin2, &SpinButton::down, this, [this] { editor_.SegmentSpin(false), ShowState(); });
  for (auto [index, tab] : forms::controlArray<QPushButton>(this, "Panel3d2")) {
    connect(tab, &QPushButton::clicked, this, [this, i = index] {
      editor_.Tab(i);
      ShowState();
    });
  }
  for (auto [index, button] : forms::controlArray<QPushButton>(this, "Command1")) {
    connect(button, &QPushButton::clicked, this, [this, i = index] { command(i); });
  }
  ShowState();
  CentreOnScreen(this);
}

QWidget* frmEditMaterial::PageFrame(int page) const { return forms::control<QWidget>(this, "Frame1", page); }

QWidget* frmEditMaterial::FrameWidget(MaterialEditor::Frame frame) const {
  for (auto [f, name] : kFrameNames) {
    if (f == frame) return findChild<QWidget*>(QString::fromLatin1(name));
  }
  return nullptr;
}

// Safe to call after any controller change, since widgets are compared or simply overwritten.
// shutOut_ is a plain flag, not a counter, so a nested call would lift the guard early.
void frmEditMaterial::ShowState() {
  shutOut_ = true;
  const int page = editor_.page();
  for (int p = 0; p < 4; ++p) PageFrame(p)->setVisible(p == page);

  // The Information page.
  for (auto [edit, index] : nameBoxes_) setText(static_cast<QLineEdit*>(edit), editor_.name(index));
  ui.Label1_0->setText(q(editor_.CreatedText()));
  ui.Label1_1->setText(q(editor_.ChangedText()));
  // The labels depend on the row number alone, so an equal count means an equal list and no refill
  // is needed. An emptied list is refilled here as soon as there are layers.
  if (ui.List1->count() != editor_.layerCount()) {
    ui.List1->clear();
    for (int row = 1; row <= editor_.layerCount(); ++row) ui.List1->addItem(QStringLiteral("Layer %1").arg(row));
  }
  ui.List1->setCurrentRow(editor_.selectedRow());

  // The generators, the frames they show and the options.
  for (auto [index, combo] : forms::controlArray<QComboBox>(this, "Combo1")) {
    QStringList items;
    for (const MaterialEditor::Generator& g : editor_.generators(index)) items << q(g.name);
    const int row = editor_.comboRow(index);
    // A row equal to the number of generators stands for one the list does not hold. With 5
    // generators the known rows are 0 to 4, and row 5 needs this extra item to be selectable.
    if (row == static_cast<int>(editor_.generators(index).size())) items << QStringLiteral("(unknown)");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    // Refilling only on a difference spares the combo a needless clear at every click.
    if (shown != items) {
      combo->clear();
      combo->addItems(items);
    }
    combo->setCurrentIndex(row);
  }
  // Collects the visibility the controller asked for rather than the widgets' own isVisible, which
  // would also be false for frames on a hidden page.
  std::vector<bool> frames;
  for (auto [frame, name] : kFrameNames) {
    QWidget* w = FrameWidget(frame);
    const MaterialEditor::FrameState s = editor_.frame(frame);
    w->setVisible(s.visible);
    w->setEnabled(s.enabled);
    frames.push_back(s.visible);
  }
  for (auto [index, box] : forms::controlArray<QCheckBox>(this, "SSCheck1")) box->setChecked(editor_.finishBox(index));
  for (auto [combo, array] : {std::pair{MaterialEditor::PigmentCombo, "SSOption1"}, std::pair{MaterialEditor::AnomalyCombo, "SSOption2"}}) {
    for (auto [index, option] : forms::controlArray<QRadioButton>(this, array)) option->setChecked(editor_.scaleMode(combo) == index);
  }
  ui.spin2->setEnabled(editor_.segmentSpinEnabled());
  shutOut_ = false;
  showFields();

  // Resizing is tied to a change of page or frames, so other updates leave the window's size
  // alone. shownPage_ starts at -1, which makes the first call resize.
  if (shownPage_ != page || shownFrames_ != frames) {
    shownPage_ = page;
    shownFrames_ = frames;
    // The window takes the size of the page it shows.
    layout()->activate();
    adjustSize();
  }
}

void frmEditMaterial::showFields() {
  fields_->Show();
  // A field may have moved a stop or applied the segment's colours.
  ui.Picture211->update();
}

// Scales to width - 1 so that 10000 lands on the last pixel. On a bar 201 pixels wide, 5000 gives
// left + 100 and 10000 gives left + 200. The position is not clamped here; paintBar does that
// itself.
QPoint frmEditMaterial::BarPoint(int position) const {
  const QRect r = ui.Picture211->contentsRect();
  return {r.left() + static_cast<int>(std::lround(position * (r.width() - 1) / 10000.0)), r.center().y()};
}

// On a bar 201 pixels wide, one pixel is 50 positions, so going to a point and back may round. A
// point outside the bar gives 0 or 10000, and the minimum width of 1 prevents a division by zero.
int frmEditMaterial::BarPosition(int x) const {
  const QRect r = ui.Picture211->contentsRect();
  const int width = std::max(1, r.width() - 1);
  return std::clamp(static_cast<int>(std::lround((x - r.left()) * 10000.0 / width)), 0, 10000);
}

// Must run inside the bar's paint event, where eventFilter calls it, because Qt allows painting on
// a widget only then. Without a colour map the bar stays a plain background.
void frmEditMaterial::paintBar() {
  QPainter painter(ui.Picture211);
  const QRect r = ui.Picture211->contentsRect();
  painter.fillRect(r, palette().button());
  const ColourMapState* map = editor_.colourMap();
  if (!map) return;
  auto x = [&](int u) { return BarPoint(std::clamp(u, 0, 10000)).x(); };
  // The upper band marks the current segment, the lower one shows the map's colours.
  const int band = std::max(6, r.height() / 3);
  const QRect colours(r.left(), r.top() + band, r.width(), r.height() - band);
  // Stops count from 1, and n stops make n - 1 segments. Each segment runs between the two colours
  // of its left stop, so neighbouring segments may meet in a hard edge.
  for (int i = 1; i < map->stopCount(); ++i) {
    const EditorStop& a = map->stop(i);
    const int x0 = x(a.position), x1 = x(map->stop(i + 1).position);
    QLinearGradient gradient(x0, 0, x1, 0);
    gradient.setColorAt(0, colourOf(a.start));
    gradient.setColorAt(1, colourOf(a.end));
    painter.fillRect(QRect(QPoint(x0, colours.top()), QPoint(x1, colours.bottom())), gradient);
  }
  const int d = map->segment();
  // The marker stays 50 positions clear of both stops: a segment from 2000 to 5000 is marked from
  // 2050 to 4950. One too narrow for that gets no marker.
  const int h0 = x(map->stop(d).position + 50), h1 = x(map->stop(d + 1).position - 50);
  if (h1 > h0) painter.fillRect(QRect(QPoint(h0, r.top()), QPoint(h1, r.top() + band - 1)), palette().highlight());
  painter.setPen(Qt::black);
  for (int i = 1; i <= map->stopCount(); ++i) {
    const int at = x(map->stop(i).position);
    painter.drawLine(at, r.top(), at, r.bottom());
  }
}

bool frmEditMaterial::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (auto n = nameBoxes_.find(watched); n != nameBoxes_.end()) {
    // Queued so that it runs after the mouse press that brought the focus; selecting at once would
    // be undone when the press places the cursor.
    if (type == QEvent::FocusIn) QMetaObject::invokeMethod(static_cast<QLineEdit*>(watched), &QLineEdit::selectAll, Qt::QueuedConnection);
    return false;
  }
  if (watched == ui.Picture211) {
    if (type == QEvent::Paint) {
      paintBar();
      return true;
    }
    // Qt sends a release before and after a double click, so BarClick runs on both sides of
    // BarDoubleClick. Buttons other than the left one pass -1 in place of a position.
    if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int c = mouse->button() == Qt::LeftButton ? BarPosition(mouse->position().toPoint().x()) : -1;
      // The field being typed in reaches the segment before it changes.
      if (qobject_cast<QLineEdit*>(focusWidget())) ui.Picture211->setFocus();
      if (type == QEvent::MouseButtonRelease) editor_.BarClick(c);
      else editor_.BarDoubleClick(c);
      ShowState();
      return true;
    }
    return false;
  }
  if (watched == ui.List1->viewport() && type == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && !shutOut_) {
    editor_.LayerListPopup();
    ShowState();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmEditMaterial::command(int button) {
  // These buttons just reject the dialog; the controller gets its Command(4) from cancel().
  if (button >= 4 && button <= 7) {
    reject();
    return;
  }
  // The window closes only when the controller returns true; otherwise it stays open with its
  // contents.
  if (editor_.Command(button)) {
    ui.List1->clear();
    accept();
  }
}

void frmEditMaterial::cancel() {
  editor_.Command(4);
  // An empty list makes the next ShowState build the layer rows afresh.
  ui.List1->clear();
}

// Null until ShowMaterialEditorWindow has first run, so callers must test it.
frmEditMaterial* LoadedMaterialEditorWindow() { return window; }

void ShowMaterialEditorWindow(MaterialEditor& editor) { ShowModal(window, editor); }

}  // namespace quillan::setup

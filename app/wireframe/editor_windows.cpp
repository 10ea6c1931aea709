// The editor window frmChildEditor, the Layers dialog and the surface dialogs over the editor controller.
#include "editor_windows.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

#include "commands.h"
#include "controls.h"
#include "dialogs.h"
#include "quillan/platform/gdi.h"

namespace gdi = quillan::platform::gdi;

namespace quillan::wireframe {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Mouse buttons as the editor counts them: 1 left, 2 right, 4 middle.
int ButtonCode(Qt::MouseButton b) {
  // A press carries one button, so one code is enough. A button outside these three gives 0, and
  // mousePressEvent still passes that on to the controller.
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

// The codes are distinct bits, so buttons held together add up: left with middle gives 1 | 4 = 5,
// and no button gives 0.
int ButtonsCode(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

// Renders the SVG resource into a 32 by 32 pixmap, with the hot spot at 16, 16 so that the point
// clicked is the middle of the picture.
QCursor EditorCursorShape() {
  QSvgRenderer renderer(QStringLiteral(":/editor/editor-cursor.svg"));
  QPixmap pixmap(32, 32);
  // A new pixmap starts with undefined pixels, so without this fill the parts the SVG leaves bare
  // could show rubbish.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  // The painter has to let go of the pixmap before the cursor is built from it.
  painter.end();
  return QCursor(pixmap, 16, 16);
}

}  // namespace

frmChildEditor::frmChildEditor(QWidget* parent) : QWidget(parent) {
  ui.setupUi(this);
  // Qt no longer clears the background before a repaint, which avoids flicker but obliges
  // paintEvent to cover every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(EditorCursorShape());
}

void frmChildEditor::ShowCursor(EditorCursor cursor) {
  switch (cursor) {
    case EditorCursor::Custom: setCursor(EditorCursorShape()); break;
    case EditorCursor::Arrow: setCursor(Qt::ArrowCursor); break;
    case EditorCursor::Wait: setCursor(Qt::WaitCursor); break;
  }
}

// Draws no entities itself: it copies the controller's finished image to the screen. Without a
// controller or an image the window is plain white.
void frmChildEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage* image = controller_ ? gdi::dcImage(controller_->EditorDc()) : nullptr;
  if (!image) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // The image goes in unscaled at the top left, so image pixels and mouse positions share the same
  // coordinates.
  painter.drawImage(0, 0, *image);
  // A part the buffer does not reach yet (during a resize) stays white.
  if (image->width() < width()) painter.fillRect(image->width(), 0, width() - image->width(), height(), Qt::white);
  // With an 800 by 600 window and a 700 by 500 image, the strip to the right is 100 by 600 and
  // this one below is 800 by 100. They overlap in the corner, which does no harm as both are
  // white.
  if (image->height() < height()) painter.fillRect(0, image->height(), width(), height() - image->height(), Qt::white);
}

void frmChildEditor::mousePressEvent(QMouseEvent* event) {
  // Key events go to the widget with the focus, so a click here makes the following keys reach
  // keyPressEvent.
  setFocus();
  if (controller_) controller_->EditorMouseDown(ButtonCode(event->button()), event->position().x(), event->position().y());
}

// A move event has no button of its own, as button() gives NoButton, so the whole set of held
// buttons is sent instead.
void frmChildEditor::mouseMoveEvent(QMouseEvent* event) {
  if (controller_) controller_->EditorMouseMove(ButtonsCode(event->buttons()), event->position().x(), event->position().y());
}

void frmChildEditor::keyPressEvent(QKeyEvent* event) {
  if (!controller_) return;
  // Escape is recognised by its key, ahead of the text test, so its code 27 does not depend on
  // what text the event carries.
  if (event->key() == Qt::Key_Escape) {
    controller_->EditorKeyPress(27);
  } else if (!event->text().isEmpty()) {
    // Just the first UTF-16 unit is sent, so a key event that carries several characters counts as
    // its first one.
    controller_->EditorKeyPress(event->text().at(0).unicode());
  } else {
    // A key without a character still repaints, as every key does.
    controller_->EditorKeyPress(0);
  }
}

void frmChildEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QWidget* top = window();
  // A child widget is not itself marked minimised when its window is, so the top-level window is
  // asked as well.
  const bool minimised = isMinimized() || (top && top->isMinimized());
  if (controller_) controller_->Resize(width(), height(), minimised);
}

// ---- frmLayerName -----------------------------------------------------------

frmLayerName::frmLayerName(EditorController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  ui.setupUi(this);
  setModal(false);
  // textEdited fires for the user's typing but not for setText, so ShowModel can fill the box
  // without writing back into the model.
  connect(ui.SText1_0, &QLineEdit::textEdited, this, [this](const QString& text) {
    controller_.layersDialog().nameBox = text.toStdString();
  });
  connect(ui.SText1_0, &QLineEdit::returnPressed, this, [this] { controller_.LayerNameEnter(); });
  connect(ui.List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    // The controller gets the clicked row together with the state of the whole list, indexed by
    // row: three rows with the first and last selected give true, false, true.
    std::vector<bool> selection(static_cast<size_t>(ui.List1->count()));
    for (int i = 0; i < ui.List1->count(); ++i) selection[static_cast<size_t>(i)] = ui.List1->item(i)->isSelected();
    controller_.LayerListClick(ui.List1->row(item), selection);
  });
  auto button = [this](int i) { return forms::control<QPushButton>(this, "Command3d1", i); };
  // Buttons 0 and 1 both just hide the dialog. Typing and clicks went to the controller as they
  // happened, so neither button takes them back.
  connect(button(0), &QPushButton::clicked, this, &QDialog::hide);
  connect(button(1), &QPushButton::clicked, this, &QDialog::hide);
  connect(button(2), &QPushButton::clicked, this, [] { shell::ShowHelpContext(1040); });
  connect(button(3), &QPushButton::clicked, this, [this] { controller_.LayersNew(); });
  connect(button(4), &QPushButton::clicked, this, [this] { controller_.LayersAll(); });
  connect(button(5), &QPushButton::clicked, this, [this] { controller_.LayersDelete(); });
  for (int i = 0; i < 3; ++i) {
    // The filter sends the box's key presses to eventFilter before the line edit can act on them.
    forms::control<QLineEdit>(this, "itext1", i)->installEventFilter(this);
    connect(findChild<QToolButton*>(QStringLiteral("ispin1_%1_up").arg(i)), &QToolButton::clicked, this,
            [this, i] { controller_.ComponentSpin(i, true); });
    connect(findChild<QToolButton*>(QStringLiteral("ispin1_%1_down").arg(i)), &QToolButton::clicked, this,
            [this, i] { controller_.ComponentSpin(i, false); });
  }
  ui.ColourSample->installEventFilter(this);
  ShowModel();
}

// Copies the controller's model into the widgets, one way. showing_ is set meanwhile so that the
// list's click handler ignores events caused by the refill.
void frmLayerName::ShowModel() {
  const LayerDialogModel& m = controller_.layersDialog();
  showing_ = true;
  // The list is rebuilt when its count or a text differs. Otherwise the rows stay, which keeps the
  // scroll position and the current row.
  bool same = ui.List1->count() == static_cast<int>(m.items.size());
  for (int i = 0; same && i < ui.List1->count(); ++i) same = ui.List1->item(i)->text() == q(m.items[static_cast<size_t>(i)]);
  if (!same) {
    ui.List1->clear();
    for (const std::string& item : m.items) ui.List1->addItem(q(item));
  }
  // The list now has as many rows as m.items, so m.selected must have at least that many entries;
  // the index is not checked.
  for (int i = 0; i < ui.List1->count(); ++i) ui.List1->item(i)->setSelected(m.selected[static_cast<size_t>(i)]);
  // setText moves the text cursor to the end, so it is skipped when the text already matches, as
  // it does while the user types in the middle of a name.
  if (ui.SText1_0->text() != q(m.nameBox)) ui.SText1_0->setText(q(m.nameBox));
  ui.SText1_1->setText(q(m.activeBox));
  for (int i = 0; i < 3; ++i) {
    QLineEdit* box = forms::control<QLineEdit>(this, "itext1", i);
    if (box->text() != q(m.componentText[static_cast<size_t>(i)])) box->setText(q(m.componentText[static_cast<size_t>(i)]));
  }
  QPalette palette = ui.ColourSample->palette();
  // The sample holds red in its lowest byte, then green, then blue: 0x0000FF shows as red and
  // 0xFF0000 as blue.
  palette.setColor(QPalette::Window, QColor(m.sample & 0xFF, (m.sample >> 8) & 0xFF, (m.sample >> 16) & 0xFF));
  ui.ColourSample->setPalette(palette);
  showing_ = false;
}

bool frmLayerName::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.ColourSample && event->type() == QEvent::MouseButtonDblClick) {
    controller_.ColourSampleDoubleClick();
    return true;
  }
  const int box = forms::memberIndex(watched, "itext1");
  if (box < 0) return QDialog::eventFilter(watched, event);
  // The press is reported but not consumed: it runs on to the base call at the end, so the box
  // still takes the focus and places its caret.
  if (event->type() == QEvent::MouseButtonPress) {
    controller_.ComponentMouseDown(box);
  } else if (event->type() == QEvent::KeyPress) {
    // The box's text follows the controller's rules, never the key itself.
    auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    // Backspace and both Enter keys get fixed codes, whatever text they carry; other keys send
    // their first character.
    if (key->key() == Qt::Key_Backspace) code = 8;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) code = 13;
    else if (!key->text().isEmpty()) code = key->text().at(0).unicode();
    // Tab and Backtab are left to Qt, so the user can still move between the controls.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // A key without text, such as an arrow, leaves the code at 0. It is swallowed without a call
    // to the controller.
    if (code) controller_.ComponentKey(box, code);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- frmSURFREV ---------------------------------------------------------------

frmSURFREV::frmSURFREV(EditorController& controller, QWidget* parent) : QDialog(parent), controller_(controller) {
  ui.setupUi(this);
  // The order of this array is the field number that RevolutionFieldChanged and RevolutionDialogOk
  // work by: 0 CTRLNUM, 1 ANGLE, 2 FACES. Ask uses the same order.
  QComboBox* boxes[3] = {ui.CTRLNUM, ui.ANGLE, ui.FACES};
  for (int n = 10; n <= 100; n += 10) ui.CTRLNUM->addItem(QString::number(n));
  for (int n = 45; n <= 360; n += 45) ui.ANGLE->addItem(QString::number(n));
  for (int n = 10; n <= 100; n += 10) ui.FACES->addItem(QString::number(n));
  // These match the defaults of SorCtrlNum, SorAngle and SorFaces in EditorState. Each is set
  // before its box is connected, so construction does not report it as a change.
  const char* texts[3] = {"10", "360", "30"};
  for (int f = 0; f < 3; ++f) {
    boxes[f]->setCurrentText(QString::fromLatin1(texts[f]));
    // The values take effect as they are typed or chosen.
    connect(boxes[f], &QComboBox::currentTextChanged, this, [this, f](const QString& text) {
      RevolutionFieldChanged(controller_.state(), f, text.toStdString());
    });
  }
  // The lambda holds its own copy of the pointer array, since the local one is gone once the
  // constructor returns.
  connect(forms::control<QPushButton>(this, "Command3d1", 0), &QPushButton::clicked, this, [this, boxes] {
    std::array<std::string, 3> values;
    for (int f = 0; f < 3; ++f) values[f] = boxes[f]->currentText().toStdString();
    // A refusal leaves the dialog open with the boxes as they were. On success the values are
    // written back before closing, so the boxes show what was accepted.
    if (!RevolutionDialogOk(controller_, values)) return;
    for (int f = 0; f < 3; ++f) boxes[f]->setCurrentText(q(values[f]));
    accept();
  });
  connect(forms::control<QPushButton>(this, "Command3d1", 1), &QPushButton::clicked, this, &QDialog::reject);
  connect(forms::control<QPushButton>(this, "Command3d1", 2), &QPushButton::clicked, this,
          [] { shell::ShowHelpContext(540); });
}

bool frmSURFREV::Ask() {
  // The state takes the texts the dialog still shows (a clear reset it).
  const QComboBox* boxes[3] = {ui.CTRLNUM, ui.ANGLE, ui.FACES};
  for (int f = 0; f < 3; ++f) RevolutionFieldChanged(controller_.state(), f, boxes[f]->currentText().toStdString());
  const bool ok = exec() == QDialog::Accepted;
  // Set on both outcomes, so an earlier cancel does not linger after an OK. Closing the dialog
  // with Escape counts as a cancel too.
  controller_.state().SorCancelled = !ok;
  return ok;
}

// ---- frmMakeSurf ---------------------------------------------------------------

frmMakeSurf::frmMakeSurf(QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  for (int i = 0; i < 2; ++i)
    connect(forms::control<QRadioButton>(this, "SSOption1", i), &QRadioButton::toggled, this, [this] { ShowChoice(); });
  connect(forms::control<QPushButton>(this, "Command1", 0), &QPushButton::clicked, this, &QDialog::accept);
  connect(forms::control<QPushButton>(this, "Command1", 1), &QPushButton::clicked, this, &QDialog::reject);
  connect(forms::control<QPushButton>(this, "Command1", 2), &QPushButton::clicked, this,
          [] { shell::ShowHelpContext(1044); });
  // Sets the OK button for the state the form starts in, before either option has been toggled.
  ShowChoice();
}

void frmMakeSurf::ShowChoice() {
  // OK wants one of the two ways chosen.
  forms::control<QPushButton>(this, "Command1", 0)->setEnabled(ui.SSOption1_0->isChecked() || ui.SSOption1_1->isChecked());
}

// Gives true for the first option, false for the second and nullopt on cancel, so a caller must
// test for a value before reading the choice. After an OK the choice stays for the next showing.
std::optional<bool> frmMakeSurf::Ask() {
  if (exec() != QDialog::Accepted) {
    // Cancel clears both choices.
    for (QRadioButton* option : {ui.SSOption1_0, ui.SSOption1_1}) {
      // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
      // lifted while the option is cleared. Otherwise the old choice would remain and OK would
      // stay enabled.
      option->setAutoExclusive(false);
      option->setChecked(false);
      option->setAutoExclusive(true);
    }
    ShowChoice();
    return std::nullopt;
  }
  // OK is enabled only with an option checked, so false here means the second one.
  return ui.SSOption1_0->isChecked();
}

// ---- frmInput -----------------------------------------------------------------

frmInput::frmInput(EditorController& controller, QWidget* parent) : QDialog(parent), controller_(controller) {
  ui.setupUi(this);
  setModal(false);
  for (auto [box, edit] : forms::controlArray<QLineEdit>(this, "Text1")) {
    // The text is set before the connection is made, so ReadBoxes does not run on half-filled
    // boxes; the call at the end of the constructor reads them all once.
    edit->setText(q(InitialInputText(box)));
    connect(edit, &QLineEdit::textChanged, this, [this] { ReadBoxes(); });
  }
  connect(forms::control<QPushButton>(this, "Command1", 0), &QPushButton::clicked, this, [this] {
    ReadBoxes();
    if (InputDialogOk(controller_)) hide();
  });
  // This button just hides the dialog. Each edit has already gone into the state through
  // ReadBoxes, and hiding does not undo it.
  connect(forms::control<QPushButton>(this, "Command1", 1), &QPushButton::clicked, this, &QDialog::hide);
  connect(forms::control<QPushButton>(this, "Command1", 2), &QPushButton::clicked, this,
          [] { shell::ShowHelpContext(541); });
  ReadBoxes();
}

// A change in one box rereads them all, so the state is always given a full set. A box number the
// form lacks is passed as an empty text.
void frmInput::ReadBoxes() {
  std::array<std::string, kInputBoxes> texts;
  for (auto [box, edit] : forms::controlArray<QLineEdit>(this, "Text1"))
    if (box >= 0 && box < kInputBoxes) texts[static_cast<size_t>(box)] = edit->text().toStdString();
  ReadInputBoxes(controller_.state(), texts);
}

// ---- frmMCR ----------------------------------------------------------------------

namespace {

// The axis beside its option: an arrow along x, along y, or out of the page.
QPixmap AxisPicture(int axis) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  if (axis == 0) {
    p.drawLine(4, 16, 28, 16);
    p.drawLine(28, 16, 22, 12);
    p.drawLine(28, 16, 22, 20);
  } else if (axis == 1) {
    // Widget y grows downwards, so the line from 28 to 4 points up the page.
    p.drawLine(16, 28, 16, 4);
    p.drawLine(16, 4, 12, 10);
    p.drawLine(16, 4, 20, 10);
  } else {
    // The ring is drawn before the brush is set and so stays hollow; the filled dot follows.
    // Together they are the usual sign for an axis pointing at the viewer.
    p.drawEllipse(QPointF(16, 16), 10, 10);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(16, 16), 3, 3);
  }
  return pixmap;
}

}  // namespace

frmMCR::frmMCR(EditorController& controller, QWidget* parent) : QDialog(parent), controller_(controller) {
  ui.setupUi(this);
  for (int i = 0; i < 3; ++i) {
    QLabel* picture = forms::control<QLabel>(this, "Picture1", i);
    picture->setPixmap(AxisPicture(i));
    picture->installEventFilter(this);
  }
  // McrDegreesChanged may alter its argument. The box is rewritten only if it did, and as setText
  // fires this handler again, that test also ends the repetition.
  connect(ui.Degrees, &QLineEdit::textChanged, this, [this](const QString& text) {
    std::string degrees = text.toStdString();
    McrDegreesChanged(degrees);
    if (degrees != text.toStdString()) ui.Degrees->setText(q(degrees));
  });
  connect(ui.Copies, &QLineEdit::textChanged, this, [this](const QString& text) {
    std::string copies = text.toStdString();
    McrCopiesChanged(ui.Degrees->text().toStdString(), copies);
    if (copies != text.toStdString()) ui.Copies->setText(q(copies));
  });
  connect(forms::control<QPushButton>(this, "Command1", 0), &QPushButton::clicked, this, [this] {
    // McrOk works from the state, so the boxes must be stored first. The copies text is then shown
    // again from the state even when McrOk refuses and the dialog stays open.
    ReadValues();
    const bool ok = McrOk(controller_);
    ui.Copies->setText(q(controller_.state().McrCopies));
    if (ok) accept();
  });
  connect(forms::control<QPushButton>(this, "Command1", 1), &QPushButton::clicked, this, &QDialog::reject);
}

void frmMCR::ReadValues() {
  EditorState& s = controller_.state();
  s.McrDegrees = ui.Degrees->text().toStdString();
  s.McrCopies = ui.Copies->text().toStdString();
  // Starts from -1 so that an axis from an earlier showing does not survive when no option is
  // checked. With the third option checked the loop leaves 2, the Z axis.
  s.McrAxis = -1;
  for (int i = 0; i < 3; ++i)
    if (forms::control<QRadioButton>(this, "AxisOption1", i)->isChecked()) s.McrAxis = i;
}

bool frmMCR::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // A press on an axis picture checks the option with the same number, so the picture works as
    // part of its radio button. Other presses go on to the base class.
    const int i = forms::memberIndex(watched, "Picture1");
    if (i >= 0) {
      forms::control<QRadioButton>(this, "AxisOption1", i)->setChecked(true);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// On cancel, McrDegrees, McrCopies and McrAxis keep their earlier values, because ReadValues runs
// from the OK button alone.
bool frmMCR::Ask() {
  const bool ok = exec() == QDialog::Accepted;
  controller_.state().McrCancelled = !ok;
  return ok;
}

}  // namespace quillan::wireframe

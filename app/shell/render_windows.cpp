// The rendering windows: the growing image, batch progress and cancel, the viewer, the name.
#include "render_windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "procedures.h"
#include "quillan/platform/imaging.h"
#include "image_files.h"
#include "quillan/platform/ui.h"
#include "rendering.h"
#include "windows.h"

namespace quillan::shell {

namespace {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Each window below is made on first use and kept for the next. A QPointer turns null by itself
// when its window is destroyed, so a plain null test tells whether one has to be made.
QPointer<frmRendering> renderingWindow;
QPointer<frmProgress> progressWindow;
QPointer<frmBatchCancel> batchCancelWindow;
QPointer<frmRender> renderViewer;
QPointer<frmReNameRender> renderNameWindow;

void centre(QWidget* w) {
  // On the screen's free area, frame and title included.
  const QRect area = AvailableScreenArea();
  const QSize frame = FrameExtent(w);
  const int width = w->width() + frame.width(), height = w->height() + frame.height();
  // The frame counts because move() places the outer corner. In a free area of 1920 by 1040 at the
  // origin, an 800 by 600 window with an 8 by 32 frame goes to x (1920 - 808) / 2 = 556 and y
  // (1040 - 632) / 2 = 204. A window larger than the area starts at the area's corner, which keeps
  // its title in reach.
  w->move(area.x() + std::max(0, (area.width() - width) / 2), area.y() + std::max(0, (area.height() - height) / 2));
}

// CustomizeWindowHint drops the default title bar buttons, so a window gets just those named here.
constexpr Qt::WindowFlags kNoControlBox = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr Qt::WindowFlags kFixedDialog =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace

QRect AvailableScreenArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QRect(0, 0, 640, 480);
  return screen->availableGeometry();
}

QSize FrameExtent(const QWidget* window) {
  // Known once the window has been shown; a title bar's worth before.
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  const QSize shown(frame.width() - inner.width(), frame.height() - inner.height());
  return window->isVisible() && shown.height() > 0 ? shown : QSize(8, 32);
}

// Gives the inner size of a window for the image: the image's own size when it fits, else as much
// as the screen has room for, with space for the scroll bars needed. With an image of 1000 by 500,
// 800 by 600 available, an 8 by 32 frame and a bar of 16, the room is 792 by 568. The image is too
// wide, the bar below makes the height 516, which still fits, and the result is 792 by 516.
QSize RenderingWindowSize(QSize image, QSize available, QSize frame, int scrollBar) {
  const QSize room(std::max(1, available.width() - frame.width()), std::max(1, available.height() - frame.height()));
  if (image.width() <= room.width() && image.height() <= room.height()) return image;
  // A bar along one side takes room from the other.
  const bool across = image.width() > room.width() ||
                      (image.height() > room.height() && image.width() + scrollBar > room.width());
  // The bar below can force the one at the side: in the same room a 1000 by 560 image needs 576
  // rows with its bar, more than 568, so both bars appear and the window takes the whole room.
  const bool down = image.height() > room.height() || (across && image.height() + scrollBar > room.height());
  return {std::min(room.width(), image.width() + (down ? scrollBar : 0)),
          std::min(room.height(), image.height() + (across ? scrollBar : 0))};
}

// ---- frmRendering ---------------------------------------------------------------

frmRendering::frmRendering(AppState& state) : state_(state) {
  ui.setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The picture and the finished image sit on a canvas of the image's size
  // that scrolls inside the window, so that no image is too large for the
  // screen.
  canvas_ = new QWidget;
  // setParent() also hides a widget; ChangeSize shows the picture again and ShowFinal the finished
  // image.
  ui.Picture->setParent(canvas_);
  ui.FinalPic->setParent(canvas_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setBackgroundRole(QPalette::Dark);
  // The scroll area owns the canvas from here on. It is not told to resize its widget, so the
  // canvas keeps the size ChangeSize gives it.
  scroll_->setWidget(canvas_);
  // Key presses then stay with the window itself, whose keyPressEvent looks for Esc.
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  // Qt need not clear the background before each paint, because the event filter covers the area
  // with the image's pixels.
  ui.Picture->setAttribute(Qt::WA_OpaquePaintEvent);
  ui.Picture->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
}

frmRendering::~frmRendering() {
  if (dc_ != 0) gdi::releaseDc(dc_);
}

// Prepares the window for a render. The memory image is made on the first call and resized on
// later ones, and the caller draws into the handle returned. It belongs to the window and is
// released in the destructor, so it must not be used after that.
gdi::Hdc frmRendering::ChangeSize(int width, int height) {
  if (dc_ == 0) dc_ = gdi::createImageDc(width, height, gdi::rgb(0, 0, 0));
  else gdi::resizeDc(dc_, width, height, gdi::rgb(0, 0, 0));
  canvas_->setFixedSize(width, height);
  ui.Picture->setGeometry(0, 0, width, height);
  // The last render's finished image would otherwise cover the rows now being drawn.
  ui.FinalPic->hide();
  ui.FinalPic->clear();
  ui.Picture->show();
  const QSize fits = RenderingWindowSize({width, height}, AvailableScreenArea().size(), FrameExtent(this),
                                         scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  setFixedSize(fits);
  scroll_->horizontalScrollBar()->setValue(0);
  scroll_->verticalScrollBar()->setValue(0);
  return dc_;
}

// Both ends are included, so rows 10 to 12 repaint a strip 3 high. A range with last before first
// is empty and does nothing.
void frmRendering::RowsChanged(int first, int last) {
  if (last < first) return;
  ui.Picture->update(0, first, ui.Picture->width(), last - first + 1);
}

void frmRendering::ShowFinal(QImage image) {
  // Read before the move below, which leaves the image without its size.
  const QSize size = image.size();
  // The picture takes the image's pixels over rather than a copy of them.
  ui.FinalPic->setPixmap(QPixmap::fromImage(std::move(image)));
  ui.FinalPic->setGeometry(0, 0, size.width(), size.height());
  ui.FinalPic->show();
  ui.Picture->hide();
}

bool frmRendering::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.Picture && event->type() == QEvent::Paint) {
    // Only what changed and shows: a row, or the part the scroll area lets through.
    const QRect area = static_cast<QPaintEvent*>(event)->rect();
    QPainter painter(ui.Picture);
    // Image and widget share the same coordinates, so one rectangle serves as source and target.
    // Before the first ChangeSize there may be no image to draw; the event still counts as
    // handled.
    if (const QImage* image = gdi::dcImage(dc_)) painter.drawImage(area, *image, area);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void frmRendering::keyPressEvent(QKeyEvent* event) {
  // Esc stops a rendering (after the question) and closes a finished one.
  if (event->key() == Qt::Key_Escape) {
    // This goes through closeEvent, so the question is asked there and in one place for both Esc
    // and the close button.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Rendering is 1 while a render runs. A yes sets it to 0, which tells the rest of the program to
// stop, and lets the window close; any other answer keeps both the window and the render.
void frmRendering::closeEvent(QCloseEvent* event) {
  if (state_.run.Rendering == 1) {
    if (ui::messageBox("Are you sure you want to cancel?", ui::kYesNo | ui::kQuestion, "Cancel Render...") != ui::kYes) {
      event->ignore();
      return;
    }
    state_.run.Rendering = 0;
  }
  event->accept();
}

frmRendering* LoadedRenderingWindow() { return renderingWindow; }

// Resizing comes before the position test, which needs the new size. Draw into the returned
// handle, then report the rows through RenderingRowsChanged so that they appear.
gdi::Hdc BeginRenderingWindow(const std::string& caption, int width, int height) {
  if (!renderingWindow) renderingWindow = new frmRendering(App());
  frmRendering* w = renderingWindow;
  const gdi::Hdc dc = w->ChangeSize(width, height);
  w->setWindowTitle(QString::fromStdString(caption));
  // Where it was, unless its new size takes part of it off the screen.
  const QSize frame = FrameExtent(w);
  // pos() is the outer corner but width() and height() are the inner size, hence the added frame.
  // A window that was closed is centred again, even if its old place would do.
  const QRect at(w->pos(), QSize(w->width() + frame.width(), w->height() + frame.height()));
  if (!w->isVisible() || !AvailableScreenArea().contains(at)) centre(w);
  w->show();
  w->raise();
  w->activateWindow();
  return dc;
}

void SetRenderingCaption(const std::string& caption) {
  if (renderingWindow) renderingWindow->setWindowTitle(QString::fromStdString(caption));
}

void RenderingRowsChanged(int first, int last) {
  if (renderingWindow) renderingWindow->RowsChanged(first, last);
}

// Swaps the growing picture for the finished one. When the file can't be read, the drawn picture
// simply stays in view.
void ShowFinalPicture(const std::string& path) {
  if (!renderingWindow) return;
  // A file of a format that keeps every pixel holds the rows the window
  // drew, which need not be read back; a JPEG file is shown as it came out.
  const platform::imaging::Format format = platform::imaging::formatOfPath(path);
  const QImage* drawn = gdi::dcImage(renderingWindow->Picture());
  if (format != platform::imaging::Format::Jpeg && drawn && std::filesystem::exists(path)) {
    renderingWindow->ShowFinal(*drawn);  // shares the pixels until the next render draws
    return;
  }
  std::string error;
  QImage image = LoadImageFile(path, error);
  if (!image.isNull()) renderingWindow->ShowFinal(std::move(image));
}

// ---- frmProgress and frmBatchCancel ------------------------------------------------

frmProgress::frmProgress(AppState& state) : state_(state) {
  ui.setupUi(this);
  setWindowFlags(kNoControlBox);
  setFixedSize(size());
}

// Lays the panel out by hand, with or without the meter under the message. With an inner height of
// 100, a margin of 4 and a meter of 20, the message takes rows 4 to 75 and the meter 76 to 95,
// which leaves a margin of 4 below.
void frmProgress::ShowProgress(bool metered, const QString& caption) {
  const int margin = ui::twipsToPixels(60);
  ui.Panel3D1->setGeometry(0, 0, width(), height());
  const QRect inner = ui.Panel3D1->contentsRect();
  if (metered) {
    const int meter = ui.PMeter->height();
    ui.PMessage->setGeometry(margin, margin, inner.width() - 2 * margin, inner.height() - meter - 2 * margin);
    // bottom() is the last row inside the message, so the meter starts one further down.
    ui.PMeter->setGeometry(margin, ui.PMessage->geometry().bottom() + 1, inner.width() - 2 * margin, meter);
    ui.PMeter->show();
  } else {
    ui.PMessage->setGeometry(margin, margin, inner.width() - 2 * margin, inner.height() - 2 * margin);
    ui.PMeter->hide();
  }
  ui.PMessage->setText(caption);
  // A window already in view stays where the user moved it.
  if (!isVisible()) centre(this);
  show();
  raise();
}

// A negative percent means that no share is known: the meter stands at zero and shows the caption
// as its text. Otherwise the meter shows the percentage and the caption is not used.
void frmProgress::UpdateProgress(const QString& caption, int percent) {
  if (percent < 0) {
    ui.PMeter->setValue(0);
    ui.PMeter->setFormat(caption);
    return;
  }
  ui.PMeter->setFormat(QStringLiteral("%p%"));
  ui.PMeter->setValue(std::clamp(percent, 0, 100));
}

void frmProgress::Unload() {
  // Tells closeEvent that the program is closing the window, so a running batch brings up no
  // question. close() calls closeEvent before it returns, so the flag can be reset right after it.
  unloading_ = true;
  close();
  unloading_ = false;
}

void frmProgress::keyPressEvent(QKeyEvent* event) {
  // The window has no close button, so Esc is the user's way to the cancel question. Without a
  // running batch the key gets its default handling.
  if (event->key() == Qt::Key_Escape && state_.run.BatchRunning == 1) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void frmProgress::closeEvent(QCloseEvent* event) {
  if (!unloading_ && state_.run.BatchRunning == 1) {
    if (!batchCancelWindow) batchCancelWindow = new frmBatchCancel(state_);
    // The answer is read from BatchRunning and not from the result of exec(). Dismissing the
    // dialog without OK leaves the flag at 1, and the batch goes on.
    batchCancelWindow->exec();
    // Going on with the batch keeps the window.
    if (state_.run.BatchRunning != 0) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

frmBatchCancel::frmBatchCancel(AppState& state) : state_(state) {
  ui.setupUi(this);
  setWindowFlags(kFixedDialog);
  // The two answers reach the shared state here and nowhere else in the dialog. The caller looks
  // at BatchRunning as soon as exec() returns, so both are stored before accept().
  connect(ui.butOK, &QPushButton::clicked, this, [this] {
    state_.run.BatchRunning = ui.checkContYES->isChecked() ? 1 : 0;
    state_.run.DropCurrentJob = ui.checkDropYES->isChecked() ? 1 : 0;
    accept();
  });
  centre(this);
}

frmProgress* LoadedProgressWindow() { return progressWindow; }
frmBatchCancel* LoadedBatchCancelWindow() { return batchCancelWindow; }

void ShowProgress(bool metered, const std::string& caption) {
  if (!progressWindow) progressWindow = new frmProgress(App());
  progressWindow->ShowProgress(metered, QString::fromStdString(caption));
}

void UpdateProgress(const std::string& caption, int percent) {
  if (progressWindow) progressWindow->UpdateProgress(QString::fromStdString(caption), percent);
}

void UnloadProgress() {
  if (progressWindow) progressWindow->Unload();
}

// ---- frmRender ------------------------------------------------------------------------

frmRender::frmRender() {
  ui.setupUi(this);
  setWindowFlags(Qt::Window);
}

// Loads before it touches the window, so a failed load returns false with the old picture still in
// place. The resize comes before centring, which works from the window's size.
bool frmRender::ShowRendering(const std::string& path) {
  std::string error;
  const QImage image = LoadImageFile(path, error);
  if (image.isNull()) return false;
  ui.picDone->setPixmap(QPixmap::fromImage(image));
  ui.picDone->setGeometry(0, 0, image.width(), image.height());
  resize(image.width(), image.height());
  setWindowTitle(QStringLiteral("Rendering Viewer"));
  if (!isVisible()) centre(this);
  show();
  raise();
  ui.picDone->update();
  return true;
}

frmRender* LoadedRenderViewer() { return renderViewer; }

void ShowRendering(const std::string& path) {
  if (!renderViewer) renderViewer = new frmRender();
  if (!renderViewer->ShowRendering(path)) {
    // An earlier image must not stay on show as if it were the one asked for.
    renderViewer->hide();
    ui::messageBox("Sorry, corrupted BMP file.", ui::kExclamation, Text(2));
  }
}

// ---- frmReNameRender ---------------------------------------------------------------------

frmReNameRender::frmReNameRender(AppState& state) : state_(state) {
  ui.setupUi(this);
  setWindowFlags(kFixedDialog);
  ui.txtRenderName->installEventFilter(this);
  connect(ui.Command1_0, &QPushButton::clicked, this, [this] { ok(); });
  // RenderName in the shared state keeps its old value; just the field's text changes.
  connect(ui.Command1_1, &QPushButton::clicked, this, [this] {
    ui.txtRenderName->setText(QStringLiteral("ImageName"));
    reject();
  });
  // Help has nothing to show.
  centre(this);
}

void frmReNameRender::ok() {
  const std::string name = ui.txtRenderName->text().toStdString();
  if (!ValidRenderName(name)) {
    // The dialog stays open for another try. If the field did not have the focus, gaining it also
    // puts the text back to "Image" (see eventFilter); after Enter in the field the typed text
    // remains.
    ui.txtRenderName->setFocus();
    return;
  }
  state_.run.RenderName = name;
  accept();
}

bool frmReNameRender::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui.txtRenderName) {
    if (event->type() == QEvent::FocusIn) {
      // Runs each time the field gains the focus. The text is selected so that the first character
      // typed replaces it.
      ui.txtRenderName->setText(QStringLiteral("Image"));
      ui.txtRenderName->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Reduces the key to one character for RenderNameKey. Tab and Enter are set by key code, and
      // other keys give the first character of their text, or 0 when they have none, as with the
      // arrows.
      char32_t c = 0;
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) c = U'\t';
      else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) c = U'\r';
      else if (!key->text().isEmpty()) c = key->text().toUcs4().value(0);
      if (c == 0 || c == 8 || c == 127) return false;  // editing keys
      // The place where the character would land. Typing replaces a selection, so its start
      // counts: with all of "Image" selected the position is 0, although the cursor may stand at
      // 5.
      const int at = ui.txtRenderName->hasSelectedText() ? ui.txtRenderName->selectionStart() : ui.txtRenderName->cursorPosition();
      switch (RenderNameKey(c, at)) {
        case NameKey::Accept: return false;
        // Returning true keeps the key from the field and from the dialog's default button, so
        // Enter is not handled twice.
        case NameKey::Ok: ok(); return true;
        case NameKey::Refuse:
        case NameKey::Ignore: return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

frmReNameRender* LoadedRenderNameWindow() { return renderNameWindow; }

// True means that RunState's RenderName holds a name that passed ValidRenderName; after false it
// is unchanged. Giving the field the focus also starts it from the default text.
bool ChooseRenderName() {
  if (!renderNameWindow) renderNameWindow = new frmReNameRender(App());
  renderNameWindow->ui.txtRenderName->setFocus();
  return renderNameWindow->exec() == QDialog::Accepted;
}

// Does nothing while the main window is not loaded.
void ShowBatchButton(bool shown) {
  if (frmMain* m = LoadedForms().main) m->ShowBatchButton(shown);
}

}  // namespace quillan::shell

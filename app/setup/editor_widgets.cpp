// The editors' pictures (figures in twips at the widget's scale, the mouse in twips) and their rename box.
#include "editor_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "quillan/platform/ui.h"

namespace quillan::setup {

namespace {

// Scales figures given in twips to fit a widget, centred and undistorted, and reports the mouse in
// the same twips. Painting and mouse handling share scale() and origin(), worked out from the
// current widget size at each call, so what is drawn and what is clicked agree. The rename helper
// opens a line edit with Begin() and hands its text back with End(), called from its event filter
// or from outside; whether a rename runs is known only to the controller's hooks.
QColor toQColor(std::uint32_t c) { return QColor(int(c & 0xFFu), int(c >> 8 & 0xFFu), int(c >> 16 & 0xFFu)); }

}  // namespace

TwipCanvas::TwipCanvas(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Qt no longer clears the background, so paintEvent() must fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TwipCanvas::setExtent(int widthTwips, int heightTwips) {
  // At least 1 each way, because scale() divides by both.
  extent_ = QSize(std::max(1, widthTwips), std::max(1, heightTwips));
  updateGeometry();
  update();
}

void TwipCanvas::setFigures(Drawing figures) {
  figures_ = std::move(figures);
  update();
}

QSize TwipCanvas::sizeHint() const {
  return {platform::ui::twipsToPixels(extent_.width()), platform::ui::twipsToPixels(extent_.height())};
}

QSize TwipCanvas::minimumSizeHint() const { return sizeHint(); }

double TwipCanvas::scale() const {
  // The smaller ratio lets the whole picture fit and keeps circles round. An extent of 1320 x 1320
  // in a widget of 176 x 88 pixels gives 88 / 1320, an 88 pixel square, and origin() puts it 44
  // pixels from the left.
  return std::min(width() / double(extent_.width()), height() / double(extent_.height()));
}

QPointF TwipCanvas::origin() const {
  const double s = scale();
  return {(width() - extent_.width() * s) / 2, (height() - extent_.height() * s) / 2};
}

QPointF TwipCanvas::toPixels(TwipPoint p) const {
  const double s = scale();
  return origin() + QPointF(p.x * s, p.y * s);
}

TwipPoint TwipCanvas::toTwips(QPointF pixel) const {
  const double s = scale();
  // The scale is 0 while the widget has no width or height; dividing by 1 then avoids a division
  // by zero.
  const QPointF t = (pixel - origin()) / (s > 0 ? s : 1);
  return {RoundTwips(t.x()), RoundTwips(t.y())};
}

void TwipCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Around the picture the dialog's own colour; the picture itself is
  // cleared to the window colour.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const double s = scale();
  const QRectF area(origin(), QSizeF(extent_.width() * s, extent_.height() * s));
  painter.fillRect(area, palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Mid));
  // One pixel less, since the outline is drawn one pixel beyond the rectangle's right and bottom.
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Figure& f : figures_) {
    QPen pen(toQColor(f.colour));
    pen.setWidthF(1.0);
    if (f.dashed) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // Reset for each figure, or the brush of a filled ellipse would also fill the outlines after
    // it.
    painter.setBrush(Qt::NoBrush);
    // Has a meaning only for the box kinds: a line's b is its other end, not a size.
    const QRectF box(toPixels(f.a), QSizeF(f.b.x * s, f.b.y * s));
    switch (f.kind) {
      case Figure::Kind::Line: painter.drawLine(toPixels(f.a), toPixels(f.b)); break;
      case Figure::Kind::Rectangle: painter.drawRect(box); break;
      case Figure::Kind::FilledRectangle: painter.fillRect(box, toQColor(f.colour)); break;
      case Figure::Kind::Ellipse: painter.drawEllipse(box); break;
      case Figure::Kind::FilledEllipse:
        painter.setBrush(toQColor(f.colour));
        painter.drawEllipse(box);
        break;
      case Figure::Kind::Text:
        // The rectangle only gives the text ample room; the font does not grow with the scale.
        painter.drawText(QRectF(toPixels(f.a), QSizeF(width(), height())), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(f.text));
        break;
    }
  }
}

void TwipCanvas::mousePressEvent(QMouseEvent* event) {
  const TwipPoint t = toTwips(event->position());
  emit pressed(t.x, t.y);
}

void TwipCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Qt sends moves only while a button is held, unless mouse tracking is on; this class does not
  // turn it on.
  const TwipPoint t = toTwips(event->position());
  emit moved(t.x, t.y);
}

void TwipCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const TwipPoint t = toTwips(event->position());
  emit released(t.x, t.y);
}

ListRename::ListRename(QComboBox* list, QLineEdit* box, Controller controller)
    : QObject(box), list_(list), box_(box), controller_(std::move(controller)) {
  box_->hide();
  box_->installEventFilter(this);
}

void ListRename::Begin() {
  const std::string text = controller_.begin();
  if (!controller_.renaming()) return;
  // Must come before setFocus(): outside a rename ShowList() keeps the box disabled, and a
  // disabled box takes no focus.
  controller_.showState();
  box_->setText(QString::fromStdString(text));
  box_->setFocus();
  box_->selectAll();
}

void ListRename::End() {
  // Also stops re-entry: hiding the box in showState() takes its focus, and the FocusOut calls
  // End() again. This relies on the controller's end() having cleared renaming() by then.
  if (!controller_.renaming()) return;
  controller_.end(box_->text().toStdString());
  controller_.showState();
  list_->setFocus();
}

bool ListRename::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    // Not swallowed, as the line edit needs the event for its own focus handling.
    if (event->type() == QEvent::FocusOut) End();
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        End();
        // Swallowed here, so that Enter does not go on to the dialog and press its default button.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillan::setup

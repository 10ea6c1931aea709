// The forms' compiled-in resources, and the bitmaps drawn from their SVG images.
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtGlobal>

#include "controls.h"

static void registerForms() { Q_INIT_RESOURCE(forms); }

namespace quillan::forms {

void initFormResources() {
  static bool done = false;
  if (!done) {
    registerForms();
    done = true;
  }
}

QPixmap bitmapResource(int id, const QSize& size) {
  initFormResources();
  QSvgRenderer renderer(QStringLiteral(":/bitmaps/%1.svg").arg(id));
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace quillan::forms

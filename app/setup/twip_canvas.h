// A picture of the lights and camera editors: shows figures given in twips,
// scaled to the widget's size, and reports the mouse in twips. This is the
// one place where the editors' twips become pixels and back.
#pragma once

#include <QWidget>

#include "editor_geometry.h"

namespace quillan::setup {

class TwipCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TwipCanvas(QWidget* parent = nullptr);

  // The twips the picture spans; it is drawn as large as the widget allows,
  // centred, at 15 twips to a pixel when the widget has its preferred size.
  void setExtent(int widthTwips, int heightTwips);
  QSize extent() const { return extent_; }
  void setFigures(Drawing figures);
  const Drawing& figures() const { return figures_; }

  // Twips to the widget's pixels and back.
  QPointF toPixels(TwipPoint p) const;
  TwipPoint toTwips(QPointF pixel) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void pressed(int x, int y);
  void moved(int x, int y);
  void released(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double scale() const;
  QPointF origin() const;

  QSize extent_{1320, 1320};
  Drawing figures_;
};

}  // namespace quillan::setup

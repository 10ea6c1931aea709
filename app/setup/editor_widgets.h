// What the windows of the lights and camera editors share: their pictures,
// which show figures given in twips scaled to the widget's size and report
// the mouse in twips (the one place where the editors' twips become pixels
// and back), and the list whose entry is renamed in a box at its place.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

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

// An editor's list of lights or cameras and the box that takes its place
// while the current entry is renamed: the box starts with the entry's text
// all selected and gives it back when it loses the focus or on Enter, which
// never closes the dialog.
class ListRename : public QObject {
  Q_OBJECT
 public:
  struct Controller {
    std::function<std::string()> begin;  // the entry's text; renaming() says whether it began
    std::function<void(const std::string& text)> end;  // the box's text back
    std::function<bool()> renaming;
    std::function<void()> showState;  // the window brings its controls up to date
  };
  ListRename(QComboBox* list, QLineEdit* box, Controller controller);

  // The Rename button.
  void Begin();
  // Ends a rename that runs (a button, OK, Cancel).
  void End();

  // The list as the controller has it (entries with text and index), the
  // current entry selected, and the box in the list's place while renaming.
  template <class Entry>
  void ShowList(const std::vector<Entry>& entries, int current) {
    bool same = list_->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < list_->count(); ++i) {
      same = list_->itemText(i) == QString::fromStdString(entries[static_cast<std::size_t>(i)].text);
    }
    if (!same) {
      list_->clear();
      for (const Entry& e : entries) list_->addItem(QString::fromStdString(e.text), e.index);
    }
    list_->setCurrentIndex(current);
    const bool renaming = controller_.renaming();
    list_->setVisible(!renaming);
    box_->setVisible(renaming);
    box_->setEnabled(renaming);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* list_;
  QLineEdit* box_;
  Controller controller_;
};

}  // namespace quillan::setup

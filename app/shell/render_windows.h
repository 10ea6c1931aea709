// The windows of rendering: frmRendering (the image growing row by row),
// frmProgress and frmBatchCancel (the batch), frmRender (the image viewer)
// and frmReNameRender (the render name). Each shows what rendering.cpp
// decides and turns the user's keys and clicks into its flags.
#pragma once

#include <QDialog>
#include <QScrollArea>
#include <QWidget>

#include "quillan/platform/gdi.h"
#include "state.h"
#include "ui_frmBatchCancel.h"
#include "ui_frmProgress.h"
#include "ui_frmReNameRender.h"
#include "ui_frmRender.h"
#include "ui_frmRendering.h"

namespace quillan::shell {

class frmRendering : public QWidget {
  Q_OBJECT
 public:
  explicit frmRendering(AppState& state);
  ~frmRendering() override;
  // ChangeSize: the picture becomes width x height pixels, black; the
  // window's inner area takes its size where the screen has room, and
  // scroll bars show the rest.
  platform::gdi::Hdc ChangeSize(int width, int height);
  void ShowFinal(QImage image);
  platform::gdi::Hdc Picture() const { return dc_; }
  // Rows first .. last of the picture changed.
  void RowsChanged(int first, int last);
  QScrollArea* ScrollArea() const { return scroll_; }

  Ui::frmRendering ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  AppState& state_;
  platform::gdi::Hdc dc_ = 0;
  QScrollArea* scroll_ = nullptr;
  QWidget* canvas_ = nullptr;
};

class frmProgress : public QWidget {
  Q_OBJECT
 public:
  explicit frmProgress(AppState& state);
  void ShowProgress(bool metered, const QString& caption);
  void UpdateProgress(const QString& caption, int percent);
  // Closed by the program: no question.
  void Unload();

  Ui::frmProgress ui;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  AppState& state_;
  bool unloading_ = false;
};

class frmBatchCancel : public QDialog {
  Q_OBJECT
 public:
  explicit frmBatchCancel(AppState& state);
  Ui::frmBatchCancel ui;

 private:
  AppState& state_;
};

class frmRender : public QWidget {
  Q_OBJECT
 public:
  frmRender();
  // False when the file is no image that can be shown.
  bool ShowRendering(const std::string& path);
  Ui::frmRender ui;
};

class frmReNameRender : public QDialog {
  Q_OBJECT
 public:
  explicit frmReNameRender(AppState& state);
  Ui::frmReNameRender ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ok();
  AppState& state_;
};

// The screen's area free for windows.
QRect AvailableScreenArea();
// What a top-level window's frame adds to its size.
QSize FrameExtent(const QWidget* window);
// The inner size of the rendering window for an image: the image's own
// where the screen's free area (less the frame) has room, else that room,
// with a scroll bar of the given thickness along each side that needs one.
QSize RenderingWindowSize(QSize image, QSize available, QSize frame, int scrollBar);

// The windows of the running program, made at first use and kept.
frmRendering* LoadedRenderingWindow();
frmProgress* LoadedProgressWindow();
frmBatchCancel* LoadedBatchCancelWindow();
frmRender* LoadedRenderViewer();
frmReNameRender* LoadedRenderNameWindow();

}  // namespace quillan::shell

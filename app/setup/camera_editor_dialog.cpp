// frmEditCamera, the Camera Editor window: the camera list, the drag views, the sketch, the gauges and the zoom.
#include "camera_editor_dialog.h"

#include <QMdiArea>
#include <QToolButton>

#include "controls.h"
#include "dialogs.h"
#include "field_rules.h"
#include "windows.h"

namespace quillan::setup {

namespace {

// Connects the form's controls to the CameraEditor and draws what it reports, keeping no camera
// data of its own. Mouse signals from the six canvases go to the controller with their picture
// index, after which the window fetches figures and texts again. ShowState refreshes the list, the
// buttons and the pictures, while showViews does only the pictures and gauge texts and serves
// drags and zooming. OK and Cancel only close the dialog and set the controller's flag; the
// writing is left to CameraEditor::Finish.
frmEditCamera* window = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

int ActiveViewerSlot() {
  // Without a main window there is no active viewer, and Open then shows the slot number 0 to the
  // lookup of the preselected camera.
  const shell::frmMain* main = shell::LoadedForms().main;
  return main ? main->ActiveViewerSlot() : 0;
}

frmEditCamera::frmEditCamera(CameraEditor& editor) : editor_(editor) {
  ui.setupUi(this);
  rename_ =
      new ListRename(ui.Combo1_0, ui.SText1_0,
                     {[this] { return editor_.BeginRename(); }, [this](const std::string& t) { editor_.EndRename(t); },
                      [this] { return editor_.renaming(); }, [this] { ShowState(); }});
  for (auto [index, canvas] : forms::controlArray<TwipCanvas>(this, "Picture1")) {
    // pictures_ has room for kPictures canvases, so other indices are passed over.
    if (index < 0 || index >= CameraEditor::kPictures) continue;
    pictures_[static_cast<std::size_t>(index)] = canvas;
    connect(canvas, &TwipCanvas::pressed, this, [this, i = index](int x, int y) {
      editor_.MouseDown(i, x, y);
      showViews();
    });
    connect(canvas, &TwipCanvas::moved, this, [this, i = index](int x, int y) {
      editor_.MouseMove(i, x, y);
      showViews();
    });
    connect(canvas, &TwipCanvas::released, this, [this, i = index](int x, int y) {
      editor_.MouseUp(i, x, y);
      ShowState();
    });
  }
  // Needs pictures_ filled by the loop above. The extents are the controller's own twip sizes, so
  // mouse positions and figures share one scale.
  for (int v = 0; v < CameraEditor::kViews; ++v)
    picture(v)->setExtent(CameraEditor::kViewWidth, CameraEditor::kViewWidth);
  picture(CameraEditor::Sketch)->setExtent(CameraEditor::kSketchWidth, CameraEditor::kSketchWidth);
  picture(CameraEditor::FocalGauge)->setExtent(CameraEditor::kFocalWidth, CameraEditor::kFocalHeight);
  picture(CameraEditor::MagnificationGauge)->setExtent(CameraEditor::kGaugeWidth, CameraEditor::kGaugeWidth);
  for (auto [index, plane] : forms::controlArray<TwipCanvas>(this, "Plane")) {
    plane->setExtent(240, 240);
    plane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    plane->setFigures(PlanePicture(index));
  }

  connect(ui.Combo1_0, &QComboBox::activated, this, [this](int i) {
    // Ignores a selection reported while ShowState is filling the list; acting on it would save
    // and switch cameras in the middle of a refresh.
    if (shutOut_) return;
    editor_.SelectCamera(i);
    ShowState();
  });
  for (auto [index, button] : forms::controlArray<QToolButton>(this, "Command1")) {
    connect(button, &QToolButton::clicked, this, [this, i = index] { editor_.DragModeButton(i), ShowState(); });
  }
  connect(ui.Spin1, &SpinButton::up, this, [this] { editor_.Zoom(true), showViews(); });
  connect(ui.Spin1, &SpinButton::down, this, [this] { editor_.Zoom(false), showViews(); });
  for (auto [index, button] : forms::controlArray<QPushButton>(this, "Command3d1")) {
    connect(button, &QPushButton::clicked, this, [this, i = index] { command(i); });
  }
  resize(sizeHint().expandedTo(size()));
  CentreOnScreen(this);
}

void frmEditCamera::ShowState() {
  shutOut_ = true;
  rename_->ShowList(editor_.entries(), editor_.current());
  for (auto [index, button] : forms::controlArray<QToolButton>(this, "Command1")) {
    // The button's index is its drag mode, and face answers with a selected code only for the mode
    // in force, so one button at most is checked.
    button->setChecked(editor_.face(index) == CameraEditor::LocSelected ||
                       editor_.face(index) == CameraEditor::TgtSelected ||
                       editor_.face(index) == CameraEditor::UpSelected);
  }
  ui.Command3d1_5->setEnabled(editor_.current() >= 0);
  shutOut_ = false;
  showViews();
}

void frmEditCamera::showViews() {
  // All six are redrawn because one drag shows in several: a moved camera changes the three views
  // and the sketch.
  for (int i = 0; i < CameraEditor::kPictures; ++i) picture(i)->setFigures(editor_.Figures(i));
  ui.Label1_0->setText(q(editor_.FocalText()));
  ui.Label1_1->setText(q(editor_.MagnificationText()));
}

void frmEditCamera::command(int button) {
  switch (button) {
    case CameraEditor::Rename: rename_->Begin(); return;
    case CameraEditor::Cancel: reject(); return;
    case CameraEditor::Help: shell::ShowHelpContext(help_context::kCameraEditor); return;
    default: break;
  }
  // EndRename writes to the current camera, and New selects another one, so the rename has to end
  // before Command runs.
  rename_->End();
  const bool close = editor_.Command(button);
  ShowState();
  if (close) accept();
}

void frmEditCamera::cancel() {
  rename_->End();
  // Leaves cancelled_ set, which makes Finish put the backups back.
  editor_.Command(CameraEditor::Cancel);
}

frmEditCamera* LoadedCameraEditorWindow() { return window; }

// ShowCameras calls Finish as soon as this returns, so it must not return before the dialog has
// closed.
void ShowCameraEditorWindow(CameraEditor& editor) { ShowModal(window, editor); }

}  // namespace quillan::setup

// An editor controller over a recording screen, for the editor's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor.h"
#include "quillan/draw.h"
#include "quillan/platform/gdi.h"

#include <QImage>

namespace quillan::wireframe::testing {

namespace gdi = platform::gdi;

// Stands in for the windows: calls are counted or kept for the test to inspect, and questions are
// answered at once from fields the test sets beforehand. Nothing here waits for a user.
class RecordingUi : public EditorUi {
 public:
  void ShowEditorBuffer() override { ++shown; }
  void ShowViewSwitchPicture() override { ++pictures; }
  void SetCursor(EditorCursor c) override { cursor = c; }
  void ShowStatistics(const Statistics& s) override { statistics = s; }
  void Message(const std::string& text) override { messages.push_back(text); }
  // Shares the list with Message, so a test that expects no messages also catches these.
  void NotAvailableYet(const std::string& what) override { messages.push_back(what + " is not available yet"); }
  void ShowGroupingPopup(double, double) override {
    ++popups;
    // Runs before the call returns, as a choice in an open popup would, so the test can act on the
    // group menu from inside. Without a callback the popup closes with nothing chosen.
    if (during_popup) during_popup();
  }
  void ShowSubToolbar(int index) override { subToolbar = index; }
  void ShowLayersDialog() override { ++layersDialogs; }
  void ClearGroupMenu() override { ++groupMenuClears; }
  std::optional<std::int32_t> ChooseColour(std::int32_t) override { return colour; }
  void ShowCubePicture(int n) override { cube = n; }
  std::optional<bool> ChooseSurfaceInput() override { return surfaceInput; }
  // Adding a number again replaces its caption.
  void AddGroupMenuItem(std::int64_t n, const std::string& caption) override { groupItems[n] = caption; }
  // Only records the number; the entry stays in groupItems, so a test has to look at both to know
  // what is visible.
  void HideGroupMenuItem(std::int64_t n) override { hiddenGroupItems.push_back(n); }
  bool ShowCopyRotateDialog() override {
    ++copyRotateDialogs;
    return copyRotate ? copyRotate() : false;
  }
  std::string ChooseWireframeToOpen() override {
    ++openDialogs;
    return openPath;
  }
  std::string ChooseWireframeToSave() override {
    ++saveDialogs;
    return savePath;
  }
  bool Ask(const std::string& question) override {
    // Kept before the answer is given, so the order of the questions can be checked.
    questions.push_back(question);
    return answer;
  }
  bool ShowRevolutionDialog() override {
    ++revolutionDialogs;
    return revolution ? revolution() : false;
  }
  void ShowControlPointInput() override { ++inputDialogs; }

  // cube and subToolbar hold the last value shown; the others count calls.
  int shown = 0, pictures = 0, popups = 0, layersDialogs = 0, groupMenuClears = 0, cube = 0, subToolbar = 0;
  EditorCursor cursor = EditorCursor::Custom;
  Statistics statistics;
  std::vector<std::string> messages;
  std::function<void()> during_popup;
  std::optional<std::int32_t> colour;
  std::optional<bool> surfaceInput;
  std::map<std::int64_t, std::string> groupItems;
  std::vector<std::int64_t> hiddenGroupItems;
  // frmMCR's answer (it may set the state's values); none cancels.
  std::function<bool()> copyRotate;
  int copyRotateDialogs = 0, openDialogs = 0, saveDialogs = 0;
  std::string openPath, savePath;  // what the file dialogs answer
  std::vector<std::string> questions;
  bool answer = true;  // to every question
  // The revolution dialog's answer (it may set the state's values); none cancels.
  std::function<bool()> revolution;
  int revolutionDialogs = 0, inputDialogs = 0;
};

// A command as the drawing commands will be: a rubber circle from the first
// click, added at the second; every event is recorded.
class RubberCircle : public EditorCommand {
 public:
  // ClickState 1 waits for the centre, 2 has a rubber circle out. The second click does not
  // measure again: the circle is stored with the radius of the last move, or 0 if there was none.
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    downs.emplace_back(x, y);
    const double wx = e.PixelToWorldX(x), wy = e.PixelToWorldY(y);
    if (s.ClickState == 1) {
      s.ClickX = wx, s.ClickY = wy;
      s.TempEntity = Circle(wx, wy, 0, s.ActiveLayerName);
      s.ClickState = 2;
    } else {
      s.ClickState = 1;
      e.AddToStore(s.TempEntity);
      e.Refresh();
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if (s.ClickState != 2) return;
    // Erased before TempEntity is replaced, since that pointer is the command's only hold on the
    // circle now on screen.
    e.EraseEntity(s.TempEntity, false, true);
    const double r = std::hypot(e.PixelToWorldX(x) - s.ClickX, e.PixelToWorldY(y) - s.ClickY);
    s.TempEntity = Circle(s.ClickX, s.ClickY, r, s.ActiveLayerName);
    // Drawn inverted, so that drawing the same circle a second time restores the pixels beneath
    // it.
    e.DrawEntity(s.TempEntity, kInvertMode);
  }
  void KeyPress(EditorController&, int key) override { keys.push_back(key); }
  // Only counted; ClickState and TempEntity are not touched here.
  void Cancel(EditorController&) override { ++cancels; }

  static entity* Circle(double x, double y, double r, const std::string& layer) {
    // The geometry is filled first and then handed to the entity that wraps it. z is 0 and the
    // colour comes from the layer.
    circle_ent* g = tg_create_circle_ent();
    tg_set_circle_ent(x, y, 0, r, g);
    return MakeEntity(TG_CIRCLE, g, 0, TG_BYLAYER, layer);
  }

  std::vector<std::pair<double, double>> downs;
  std::vector<int> keys;
  int cancels = 0;
};

// At the default 480 by 360 pixels the 12 by 9 unit window has 40 pixels a unit both ways.
struct Editor {
  explicit Editor(int width = 480, int height = 360) : controller(ui, width, height) {}
  // Must stay declared before controller: members are built in this order, and the controller's
  // constructor is given ui. They are destroyed in reverse, so ui also outlives it.
  RecordingUi ui;
  EditorController controller;
  EditorState& s() { return controller.state(); }

  // A copy, so that later drawing does not change an image the test has already taken.
  QImage buffer() const { return gdi::dcImage(controller.EditorDc())->copy(); }
  QImage picture() const { return gdi::dcImage(controller.PictureDc())->copy(); }
  // The buffer pixel of a world point in the full-window views.
  std::uint32_t at_world(double x, double y) const {
    // Rounded to the nearest pixel, with y turned over because rows count downwards: (6, 4)
    // becomes (240, 200). World x 12 or y 0 gives the width or height itself, one past the last
    // pixel.
    const int px = static_cast<int>(std::floor(x * controller.ClientWidth() / 12.0 + 0.5));
    const int py = static_cast<int>(std::floor(controller.ClientHeight() - y * controller.ClientHeight() / 9.0 + 0.5));
    return gdi::pixel(controller.EditorDc(), px, py);
  }
  // Includes the furniture, so tests compare counts before and after instead of expecting small
  // numbers.
  int entities() const { return s_const().AreaHandle->entities->count; }
  const EditorState& s_const() const { return controller.state(); }
  // Pixel coordinates of a world point.
  double px(double x) const { return x * controller.ClientWidth() / 12.0; }
  double py(double y) const { return controller.ClientHeight() - y * controller.ClientHeight() / 9.0; }
};

// Serves both as the mask that drops the top byte and as the value to compare with.
inline constexpr std::uint32_t kWhite = 0xFFFFFF;

inline int Inked(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

// An entity of the store on a layer, as a file would bring it.
inline entity* AddLine(EditorController& e, double x1, double y1, double x2, double y2, const std::string& layer) {
  // The line gets its colour from the layer. Nothing here asks for a redraw; RubberCircle, for
  // one, calls Refresh after adding.
  entity* line = MakeLine(x1, y1, 0, x2, y2, 0, 0, TG_BYLAYER, layer);
  e.AddToStore(line);
  return line;
}

}  // namespace quillan::wireframe::testing

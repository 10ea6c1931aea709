// The main window's layout: tool-bar placements, panels, hints, tiling and dialog paths.
#include "layout.h"

#include <algorithm>

namespace quillan::shell {

// Computes where the main window's parts go and what its panels say, as plain values in twips that
// the window applies. The tool bars follow from the mode and project state, and in the editor
// their mode panel shows the wireframe's caption, which is its path less the wireframe folder.
// Panels and viewer tiles follow from sizes alone. The functions keep no layout between calls and
// can be called in any order.
std::string WireframeCaption(const AppState& state) {
  const std::string& name = state.editor.WireframeFileName;
  if (name.empty()) return "(untitled)";
  const std::string& folder = state.settings.DxfFolder;
  // Only the wireframe folder itself is cut off; a path elsewhere shows whole.
  if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0) return name.substr(folder.size());
  return name;
}

// Three cases: the editor, the renderer with a project, and the renderer without one. Texts and
// menus that a case does not set stay empty in their optionals.
ToolBarLayout LayoutToolBars(const AppState& state, int topBarWidth) {
  ToolBarLayout l;
  const int rightButton = topBarWidth - 500;
  if (state.editor.EditorShown) {
    l.toolPanelWide = true;
    l.mode[0] = {false, 0};
    l.mode[1] = {true, 240};
    for (int i : kProjectButtons) l.renderer[i] = {false, 0};
    int left = 660;
    for (int i = 0; i <= 6; ++i) {
      l.editor[i] = {true, left};
      // Steps of 360 make the 390 wide buttons overlap by 30; buttons 0 to 6 stand at 660 to 2820.
      left += kButtonSize - 30;
    }
    // Sets the second group apart: button 7 stands at 3180 + 90 = 3270.
    left += 90;
    for (int i = 7; i <= 12; ++i) {
      l.editor[i] = {true, left};
      left += kButtonSize - 30;
    }
    l.renderer[renderer_button::ProgramHelp] = {true, rightButton};
    l.modePanel = WireframeCaption(state);
    return l;
  }

  l.toolPanelWide = false;
  l.mode[1] = {false, 0};
  l.mode[0] = {true, 240};
  for (int i = 0; i < kEditorButtonCount; ++i) l.editor[i] = {false, 0};
  if (ProjectIsOpen(state)) {
    l.editAndWindowMenus = true;
    int left = 660;
    for (int i : kProjectButtons) {
      l.renderer[i] = {true, left};
      left += kButtonSize + 30;
    }
    l.renderer[renderer_button::ProgramHelp] = {true, rightButton};
    l.projectPanel = state.project.ProjectFileName;
    l.modePanel = Text(state, 5);
  } else {
    l.editAndWindowMenus = false;
    l.caption = Text(state, 2);
    int left = 240 + kButtonSize;
    // Hiding comes first because the two lists share buttons such as NewProject; in the other
    // order those would end up hidden.
    for (int i : kProjectButtons) l.renderer[i] = {false, 0};
    for (int i : kStartUpButtons) {
      l.renderer[i] = {true, left};
      // From 630, just right of the mode button at 240, the steps are 420: 630, 1050, 1470 and
      // 1890.
      left += kButtonSize + 30;
    }
    l.projectPanel = Text(state, 6);
    l.modePanel = Text(state, 4);
  }
  return l;
}

PanelsLayout LayoutMainPanels(int width, int height) {
  PanelsLayout p;
  width = std::max(width, 0);
  height = std::max(height, 0);
  p.topBar = {0, 0, width, kTopBarHeight};
  p.secondBar = {0, kTopBarHeight, width, kSecondBarHeight};
  int top = kTopBarHeight + kSecondBarHeight;
  // The status bar never rises into the two top bars. With a height of 1000 it would start at 610
  // but is held at 930, and the side panel and client area get height 0.
  int statusTop = std::max(top, height - kStatusBarHeight);
  p.statusBar = {0, statusTop, width, kStatusBarHeight};
  // In a window narrower than 1900 the side panel takes the full width and the client area gets
  // none.
  int sideWidth = std::min(kSidePanelWidth, width);
  p.sidePanel = {width - sideWidth, top, sideWidth, statusTop - top};
  // The list is 120 narrower than its panel and ends 120 above its bottom.
  p.list = {60, 60, std::max(0, sideWidth - 120), std::max(0, p.sidePanel.height - 60 - 120)};
  p.client = {0, top, width - sideWidth, statusTop - top};
  return p;
}

int HintNumber(std::string_view array, int index) {
  if (array == "Command1") return index == 0 ? 68 : index == 1 ? 69 : -1;
  if (array == "Command3d1") {
    using namespace renderer_button;
    static const std::map<int, int> hints = {
        {NewProject, 7},  {OpenProject, 8},      {TileViewers, 10}, {MaximiseViewer, 11}, {NoFunction, 21},
        {StartBatch, 20}, {MaterialLibrary, 13}, {EditLights, 14},  {EditCamera, 15},     {CameraViews, 16},
        {RenderImage, 17}, {ViewImage, 18},      {ProgramHelp, 19}};
    auto it = hints.find(index);
    return it == hints.end() ? -1 : it->second;
  }
  if (array == "Command2") {
    // The position in the table is the button's index, so button 0 has hint 34 and button 12 has
    // hint 27.
    static const int hints[kEditorButtonCount] = {34, 35, 31, 32, 30, 33, 28, 22, 23, 24, 25, 26, 27};
    return index >= 0 && index < kEditorButtonCount ? hints[index] : -1;
  }
  return -1;
}

std::vector<Rect> TileWindows(const Rect& area, int count, bool horizontally) {
  std::vector<Rect> rects;
  if (count <= 0) return rects;
  for (int i = 0; i < count; ++i) {
    if (horizontally) {
      // Each edge is computed from the whole height, so rounding leaves no gaps: a height of 100
      // for 3 windows gives edges 0, 33, 66 and 100.
      int y0 = area.y + area.height * i / count, y1 = area.y + area.height * (i + 1) / count;
      rects.push_back({area.x, y0, area.width, y1 - y0});
    } else {
      int x0 = area.x + area.width * i / count, x1 = area.x + area.width * (i + 1) / count;
      rects.push_back({x0, area.y, x1 - x0, area.height});
    }
  }
  return rects;
}

PathParts SplitDialogPath(const std::string& fullPath) {
  PathParts p;
  if (fullPath.empty()) return p;
  p.fullPath = fullPath;
  std::size_t slash = fullPath.rfind('/');
  p.fileTitle = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  p.folder = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
  // The first dot counts, so "/a/b.c.dxf" gives the base name "b" and the extension "c.dxf".
  std::size_t dot = p.fileTitle.find('.');
  p.baseName = dot == std::string::npos ? p.fileTitle : p.fileTitle.substr(0, dot);
  p.extension = dot == std::string::npos ? std::string() : p.fileTitle.substr(dot + 1);
  return p;
}

}  // namespace quillan::shell

// What the main window shows where, for the current mode and project state.
// All measures in twips, as the window's design gives them; the window turns
// them into pixels.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace quillan::shell {

inline constexpr int kButtonSize = 390;      // every tool button, square
inline constexpr int kSidePanelWidth = 1900;
inline constexpr int kTopBarHeight = 480;     // Toolbar(1)
inline constexpr int kSecondBarHeight = 450;  // Toolbar(2)
inline constexpr int kStatusBarHeight = 390;  // Toolbar(3)

// The renderer tool bar's buttons, Command3d1(index); the form has no 2, 12,
// 14 or 15.
namespace renderer_button {
inline constexpr int NewProject = 0, OpenProject = 1, TileViewers = 3, MaximiseViewer = 4, NoFunction = 5,
                     StartBatch = 6, MaterialLibrary = 7, EditLights = 8, EditCamera = 9, CameraViews = 10,
                     RenderImage = 11, ViewImage = 13, ProgramHelp = 16;
}
inline constexpr int kRendererButtons[] = {
    renderer_button::NewProject,      renderer_button::OpenProject, renderer_button::TileViewers,
    renderer_button::MaximiseViewer,  renderer_button::NoFunction,  renderer_button::StartBatch,
    renderer_button::MaterialLibrary, renderer_button::EditLights,  renderer_button::EditCamera,
    renderer_button::CameraViews,     renderer_button::RenderImage, renderer_button::ViewImage,
    renderer_button::ProgramHelp};
// The renderer buttons a project shows, left to right (and Help at the
// right end); without a project only those of kStartUpButtons show.
inline constexpr int kProjectButtons[] = {
    renderer_button::NewProject,      renderer_button::OpenProject, renderer_button::TileViewers,
    renderer_button::MaximiseViewer,  renderer_button::MaterialLibrary, renderer_button::EditLights,
    renderer_button::EditCamera,      renderer_button::CameraViews, renderer_button::RenderImage,
    renderer_button::ViewImage};
inline constexpr int kStartUpButtons[] = {renderer_button::NewProject, renderer_button::OpenProject,
                                          renderer_button::ViewImage, renderer_button::ProgramHelp};
// The renderer buttons whose commands need the databases.
inline constexpr int kDatabaseButtons[] = {
    renderer_button::NewProject, renderer_button::OpenProject, renderer_button::StartBatch,
    renderer_button::MaterialLibrary, renderer_button::EditLights, renderer_button::EditCamera,
    renderer_button::CameraViews, renderer_button::RenderImage};
inline constexpr int kEditorButtonCount = 13;

struct Placement {
  bool visible = false;
  int left = 0;  // meaningful when visible
  bool operator==(const Placement&) const = default;
};

struct ToolBarLayout {
  // Only the buttons the layout places or hides appear here.
  std::map<int, Placement> mode;      // Command1(0..1)
  std::map<int, Placement> renderer;  // Command3d1(i)
  std::map<int, Placement> editor;    // Command2(0..12)
  bool toolPanelWide = false;         // ToolPanel (editor) or InfoPanel as wide as Toolbar(2)
  std::optional<bool> editAndWindowMenus;
  std::optional<std::string> caption;
  std::optional<std::string> projectPanel;  // Panel3d5(1)
  std::string modePanel;                    // Panel3D3(0)
};

// Lays out the tool bars for the mode and project state; topBarWidth is the
// width of Toolbar(1).
ToolBarLayout LayoutToolBars(const AppState& state, int topBarWidth);

// The mode panel's text in the editor: the wireframe's path without the
// wireframe folder, or "(untitled)".
std::string WireframeCaption(const AppState& state);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct PanelsLayout {
  Rect topBar;      // Toolbar(1)
  Rect secondBar;   // Toolbar(2)
  Rect sidePanel;   // Toolbar(0)
  Rect statusBar;   // Toolbar(3)
  Rect list;        // List1, inside the side panel
  Rect client;      // the viewer windows' area
};

// Places the four bars in a client area of width x height.
PanelsLayout LayoutMainPanels(int width, int height);

// The hint number of a tool button (Command1, Command3d1, Command2), -1 when
// it has none.
int HintNumber(std::string_view array, int index);

// Viewer windows tiled one above the other (horizontally) or side by side
// (vertically), filling area; count rectangles.
std::vector<Rect> TileWindows(const Rect& area, int count, bool horizontally);

// A dialog's chosen path in parts: file title, base name (title up to its
// first '.'), extension (the text after it) and folder (ending in '/').
struct PathParts {
  std::string fullPath;
  std::string fileTitle;
  std::string baseName;
  std::string folder;
  std::string extension;
  bool operator==(const PathParts&) const = default;
};
PathParts SplitDialogPath(const std::string& fullPath);

}  // namespace quillan::shell

// The viewer windows of an open project (frmProject) and the selection they
// share: up to four viewer slots, each with its viewport record, the camera
// it shows and a picture (a device context of the platform layer) that the
// redraw library draws object by object; the rubber band that picks objects;
// and the program's copy of the viewport module's selection list.
//
// The controller holds all of it; a viewer window only shows its slot's
// picture and hands the mouse, the scroll bars and its size to it. Tests
// install windows of their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillan/platform/gdi.h"
#include "quillan/scene_message.h"
#include "quillan/scene_records.h"
#include "quillan/viewport_record.h"
#include "state.h"

namespace quillan::shell {

// ---- A viewer's size ------------------------------------------------------------
struct ScrollBarState {
  int min = 0, max = 0, value = 0, largeChange = 1;
  bool visible = false;
  bool operator==(const ScrollBarState&) const = default;
};

struct ViewerGeometry {
  int pictureWidth = 0, pictureHeight = 0;  // pixels, inside the scroll bars
  int offX = 0, offY = 0;                   // where the screen-sized drawing starts
  ScrollBarState horizontal, vertical;
  bool operator==(const ViewerGeometry&) const = default;
};

// The picture of a viewer whose inner area is innerWidth x innerHeight
// pixels, beside scroll bars barWidth (vertical) and barHeight (horizontal)
// thick, for drawings of the screen's size: centred, with scroll bars only
// where the picture is smaller than the drawing.
ViewerGeometry ViewerResize(int innerWidth, int innerHeight, int barWidth, int barHeight, int screenWidth,
                            int screenHeight);
// A viewer window is never smaller than an eighth of the screen each way.
struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize MinimumViewerSize(int screenWidth, int screenHeight);

// ---- The window of a slot --------------------------------------------------------
class ViewerWindow {
 public:
  virtual ~ViewerWindow() = default;
  // Shows the window with its caption; the slot number is its tag.
  virtual void ShowWindow(int slot, const std::string& caption) = 0;
  virtual void HideWindow() = 0;
  virtual bool IsMaximised() const = 0;
  // The picture changed: copy it to the screen.
  virtual void PictureChanged() = 0;
  // Scroll bars after a resize.
  virtual void ShowScrollBars(const ViewerGeometry& geometry) = 0;
};
using ViewerWindowFactory = std::function<std::unique_ptr<ViewerWindow>(int slot)>;

// What a finished mouse drag asks for.
enum class RectangleAction { None, Selected, Popup };
enum class MouseButton { Left, Right, Other };

class ViewerSet {
 public:
  explicit ViewerSet(AppState& state);
  ~ViewerSet();
  ViewerSet(const ViewerSet&) = delete;
  ViewerSet& operator=(const ViewerSet&) = delete;

  // Work file paths and the screen size of slot 1..4 (the main window's load).
  void InitViewportRecord(int slot, const std::string& lsPath, const std::string& ndPath);

  // Opens a viewer showing the camera in the first free slot; the slot, or
  // 0 when all four are in use (a fifth viewer is refused with a message).
  int OpenViewer(const std::string& caption, const CameraRecord& camera);
  // Frees the slot, hides its window and releases its viewport.
  void CloseViewer(int slot);
  void HideViewport(int slot);
  // The user closed the window.
  void Unload(int slot);
  void UnloadAll();
  std::vector<int> SlotsInUse() const;
  bool InUse(int slot) const;

  // The viewport messages of a slot.
  bool InitViewport(int slot, std::int32_t database);
  bool RegenerateViewport(int slot, const CameraRecord& camera);
  void ReleaseViewport(int slot);
  // Sets up, regenerates and paints the slot's viewer.
  void ShowViewport(int slot, const std::string& caption);

  // Redraws the slot's picture object by object, letting events run after
  // each; stops when AbortRedraw is set or the viewer closes meanwhile. The
  // selection is drawn again after a complete run.
  void Paint(int slot);
  // A new size of the slot's window; the picture is drawn again.
  void Resize(int slot, int innerWidth, int innerHeight, int barWidth, int barHeight);
  // A scroll bar moved.
  void Scroll(int slot, int horizontalValue, int verticalValue);

  // The rubber band, in picture pixels.
  void MouseDown(int slot, int x, int y);
  void MouseMove(int slot, int x, int y);
  RectangleAction MouseUp(int slot, int x, int y, MouseButton button, bool ctrl);

  // The selection.
  void ClearSelection();
  std::int32_t GetSelectionCount();
  void GetSelectionList();
  std::int32_t SelectInRectangle(int slot, int x1, int y1, int x2, int y2);
  void Picture1_New_Selection(int slot);
  void Picture1_Add_Selections(int slot);
  std::int32_t FirstSelection();
  std::int32_t NextSelection();
  std::int32_t CurrentSelection() const;
  std::int32_t SelectionCount() const { return selectionCount_; }
  std::int32_t LastPickHits() const { return lastPickHits_; }
  const std::vector<std::int32_t>& Selection() const { return selection_; }
  // Draws the selection in colour: in the slot's viewer only when it is
  // maximised or alone, else in every viewer from slot 4 down to 1.
  void DrawSelection(int slot, std::uint32_t colour);
  // The slots DrawSelection(slot) draws in, in order.
  std::vector<int> SelectionTargets(int slot) const;
  // The project closed: the module's list and the copy are emptied.
  void ForgetSelection();

  // State the windows and tests read.
  platform::gdi::Hdc Picture(int slot) const;
  const ViewportRecord& Record(int slot) const;
  const CameraRecord& Camera(int slot) const;
  const ViewerGeometry& Geometry(int slot) const;
  bool PaintComplete(int slot) const;
  bool Dragging(int slot) const;
  ViewerWindow* Window(int slot) const;

  void SetWindowFactory(ViewerWindowFactory factory);
  // How pending events run during a repaint (tests count them).
  void SetEventPump(std::function<void()> pump);

  static constexpr std::uint32_t kNormalColour = platform::gdi::rgb(0, 0, 0);
  static constexpr std::uint32_t kSelectedColour = platform::gdi::rgb(0, 0, 255);
  static constexpr std::uint32_t kBackground = platform::gdi::rgb(255, 255, 255);

 private:
  struct Slot {
    bool inUse = false;
    bool loaded = false;  // the window exists
    ViewportRecord record;
    CameraRecord camera;
    std::string caption;
    platform::gdi::Hdc dc = 0;
    ViewerGeometry geometry;
    int hValue = 0, vValue = 0;
    std::unique_ptr<ViewerWindow> window;
    // Rubber band.
    bool dragging = false, started = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Repaint.
    bool complete = false;
    bool painting = false;
    bool again = false;
    unsigned generation = 0;
  };

  Slot* slot(int n);
  const Slot* slot(int n) const;
  void freeSlot(Slot& s);
  void ensurePicture(Slot& s);
  void paintOnce(int n, Slot& s);
  void drawObjects(Slot& s, const std::vector<std::int32_t>& objects, std::uint32_t colour);
  void invertBand(Slot& s);
  void closeLines(Slot& s);
  void refresh(Slot& s);

  AppState& state_;
  std::array<Slot, kViewerSlots + 1> slots_;  // 1..4
  std::vector<std::int32_t> selection_;
  std::int32_t selectionCount_ = 0;
  std::int32_t selectionCursor_ = 0;
  std::int32_t lastPickHits_ = 0;
  ViewerWindowFactory factory_;
  std::function<void()> pump_;
};

// The viewers of the running program.
ViewerSet& Viewers();
// Slots 1..4 get their work files VIEWPORT.LSn and VIEWPORT.NDn in the
// work folder.
void InitViewportRecords(const AppState& state);

}  // namespace quillan::shell

// The viewers of an open project: slots, viewport messages, repaints, rubber band, selection.
#include "viewers.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "procedures.h"
#include "viewer_window.h"
#include "quillan/platform/ui.h"
#include "quillan/redraw.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_message.h"

namespace quillan::shell {

namespace {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// The screen the drawings are made for; a fixed size where there is none
// (no display at all).
ui::ScreenSize screen() {
  ui::ScreenSize s = ui::screenSize();
  if (s.width <= 0 || s.height <= 0) s = {640, 480};
  return s;
}

// A failed count and a negative one both come back as 0, which gives the viewer an empty picture
// rather than an error.
std::int32_t countObjects(std::int32_t database) {
  std::int32_t n = 0;
  if (CountObjects(database, n) != SceneStatus::Done) return 0;
  return std::max(0, n);
}

// The reply comes back in the same buffer: the four bytes at offset 4 carry the slot out and the
// result in. A refused message gives -1, so callers must not read a negative value as a count.
std::int32_t viewportMessage(std::int32_t cmd, std::int32_t slot = 0) {
  std::array<std::uint8_t, kHeaderSize> m{};
  ViewportMessageHeader{cmd, slot}.encode(m.data());
  const std::int32_t result = RouteSceneMessage(m.data(), m.size());
  return result < 0 ? -1 : bytes::get_i32(m.data(), 4);
}

// Errors go into ec and are dropped, so a file that does not exist is no failure. An unset or
// empty path removes nothing.
void removeFile(const std::optional<std::string>& path) {
  if (!path || path->empty()) return;
  std::error_code ec;
  std::filesystem::remove(*path, ec);
}

}  // namespace

// ---- Size ---------------------------------------------------------------------------

ViewerGeometry ViewerResize(int innerWidth, int innerHeight, int barWidth, int barHeight, int screenWidth,
                            int screenHeight) {
  // For an inner area of 1000 x 700, bars 16 thick and a 1920 x 1080 screen, the picture is 984 x
  // 684, offX is -468 and offY is -198. The horizontal bar then runs from -936 to 0 and starts at
  // -468, the middle of the drawing.
  ViewerGeometry g;
  g.pictureWidth = std::max(0, innerWidth - barWidth);
  g.pictureHeight = std::max(0, innerHeight - barHeight);
  g.offX = (g.pictureWidth - screenWidth) / 2;
  g.offY = (g.pictureHeight - screenHeight) / 2;
  auto bar = [](int off) {
    // The value is the viewport origin itself: 0 shows the drawing's left or top edge, and 2 * off
    // moves it by the whole overhang to the opposite edge. A positive offset leaves the bar hidden
    // and just centres the drawing.
    ScrollBarState b{2 * off, 0, off, 1, false};
    if (off < 0) {
      // An eighth of the offset, rounded up: -468 gives 475 / 8 = 59, and even -1 gives 1, so a
      // page step cannot become 0.
      b.largeChange = (7 - off) / 8;
      b.visible = true;
    }
    return b;
  };
  g.horizontal = bar(g.offX);
  g.vertical = bar(g.offY);
  return g;
}

WindowSize MinimumViewerSize(int screenWidth, int screenHeight) { return {screenWidth / 8, screenHeight / 8}; }

// ---- Slots ----------------------------------------------------------------------------

ViewerSet::ViewerSet(AppState& state)
    : state_(state),
      factory_([this](int n) { return MakeProgramViewerWindow(*this, n); }),
      pump_([] { QCoreApplication::processEvents(); }) {}

// Closes the line files and gives back the pictures; no release message is sent and no work file
// is removed here. That is the job of ReleaseViewport.
ViewerSet::~ViewerSet() {
  for (Slot& s : slots_) {
    closeLines(s);
    if (s.dc != 0) gdi::releaseDc(s.dc);
  }
}

// Index 0 of the array is unused, so slot numbers index it directly. Any other number outside
// 1..kViewerSlots gives null, which callers take as nothing to do.
ViewerSet::Slot* ViewerSet::slot(int n) { return n >= 1 && n <= kViewerSlots ? &slots_[static_cast<std::size_t>(n)] : nullptr; }
const ViewerSet::Slot* ViewerSet::slot(int n) const {
  return n >= 1 && n <= kViewerSlots ? &slots_[static_cast<std::size_t>(n)] : nullptr;
}

// A slot that loses its window here gets one from the new factory at its next ShowViewport.
void ViewerSet::SetWindowFactory(ViewerWindowFactory factory) {
  // Windows made by the old factory may belong to a main window that is gone.
  for (Slot& s : slots_) s.window.reset();
  factory_ = std::move(factory);
}
void ViewerSet::SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

void ViewerSet::InitViewportRecord(int n, const std::string& lsPath, const std::string& ndPath) {
  Slot* s = slot(n);
  if (!s) return;
  ViewportRecord r;
  // -1 stands for no open file. 0 would not do, since it is a valid descriptor that closeLines
  // would close.
  r.LsHandle = -1;
  r.Database = 0;
  // A path that does not fit its field leaves the field empty: the viewer
  // then draws nothing and deletes nothing.
  if (!r.set_ls_path(lsPath) || !r.set_nd_path(ndPath)) {
    ui::messageBox("The viewer work files cannot be kept in " + lsPath + ": the path is too long.", ui::kExclamation);
  }
  const ui::ScreenSize sc = screen();
  r.ScreenWidth = static_cast<std::uint32_t>(sc.width);
  r.ScreenHeight = static_cast<std::uint32_t>(sc.height);
  r.Reserved = {0, 0, 0};
  r.Aspect = 1.0;
  r.ObjectCount = 0;
  // The descriptor lives in the record about to be overwritten, so it must be closed first or it
  // would stay open with nothing referring to it.
  closeLines(*s);
  s->record = r;
}

// Returns a copy in ascending order. UnloadAll relies on the copy while it frees slots, and
// SelectionTargets on the order when it reverses it.
std::vector<int> ViewerSet::SlotsInUse() const {
  std::vector<int> in;
  for (int n = 1; n <= kViewerSlots; ++n) {
    if (slots_[static_cast<std::size_t>(n)].inUse) in.push_back(n);
  }
  return in;
}

bool ViewerSet::InUse(int n) const {
  const Slot* s = slot(n);
  return s && s->inUse;
}

int ViewerSet::OpenViewer(const std::string& caption, const CameraRecord& camera) {
  int n = 1;
  while (n <= kViewerSlots && slots_[static_cast<std::size_t>(n)].inUse) ++n;
  if (n > kViewerSlots) {
    ui::messageBox("Four viewer windows are open: close one before opening another.", ui::kExclamation, Text(state_, 2));
    return 0;
  }
  Slot& s = slots_[static_cast<std::size_t>(n)];
  // Must be set before ShowViewport, because Paint returns at once for a slot that is not in use.
  s.inUse = true;
  s.camera = camera;
  // Counted afresh from the slots instead of being stepped up or down, so the number cannot drift
  // from the inUse flags.
  state_.project.OpenViewerCount = static_cast<int>(SlotsInUse().size());
  ui::setWaitCursor(true);
  ShowViewport(n, caption);
  ui::setWaitCursor(false);
  return n;
}

void ViewerSet::freeSlot(Slot& s) {
  s.inUse = false;
  // A repaint that runs meanwhile stops at its next object.
  ++s.generation;
  s.dragging = false;
}

// The slot is freed before its window is hidden, so a Paint or Unload that arrives meanwhile finds
// it unused and returns. The window object is kept for the next viewer in this slot.
void ViewerSet::CloseViewer(int n) {
  Slot* s = slot(n);
  if (!s || !s->inUse) return;
  freeSlot(*s);
  HideViewport(n);
  state_.project.OpenViewerCount = static_cast<int>(SlotsInUse().size());
}

// Leaves inUse as it is; CloseViewer clears that flag itself before calling this.
void ViewerSet::HideViewport(int n) {
  Slot* s = slot(n);
  if (!s) return;
  if (s->window) s->window->HideWindow();
  ReleaseViewport(n);
}

// Does not touch the window, which is already closing when the user shuts it. A second call for
// the same slot does nothing, because inUse is false by then.
void ViewerSet::Unload(int n) {
  Slot* s = slot(n);
  if (!s || !s->inUse) return;
  freeSlot(*s);
  ReleaseViewport(n);
  if (s->dc != 0) gdi::setViewportOrigin(s->dc, 0, 0);
  state_.project.OpenViewerCount = static_cast<int>(SlotsInUse().size());
}

void ViewerSet::UnloadAll() {
  for (int n : SlotsInUse()) {
    Slot& s = slots_[static_cast<std::size_t>(n)];
    // Unload comes before HideWindow, so if hiding the window leads to another Unload, that one
    // finds the slot free and returns.
    Unload(n);
    if (s.window) s.window->HideWindow();
  }
}

// ---- Viewport messages ------------------------------------------------------------------

void ViewerSet::closeLines(Slot& s) {
  // Resetting the handle makes repeated calls harmless. Without it a second close could hit an
  // unrelated file that had been given the same descriptor number.
  if (s.record.LsHandle != -1) {
    ::close(s.record.LsHandle);
    s.record.LsHandle = -1;
  }
}

// Fills the slot's record, sends it with the set-up message and takes back the record as the
// receiver left it in the same buffer. RegenerateViewport reads Database from this record, so this
// has to run first.
bool ViewerSet::InitViewport(int n, std::int32_t database) {
  Slot* s = slot(n);
  if (!s) return false;
  ViewportRecord& r = s->record;
  r.Database = database;
  const ui::ScreenSize sc = screen();
  r.ScreenWidth = static_cast<std::uint32_t>(sc.width);
  r.ScreenHeight = static_cast<std::uint32_t>(sc.height);
  r.Reserved = {0, 0, 0};
  r.Aspect = 1.0;
  r.ObjectCount = countObjects(database);
  std::array<std::uint8_t, kViewportSetUpSize> m{};
  bytes::put_i32(m.data(), 0, command::ViewportSetUp);
  bytes::put_i32(m.data(), 4, n);
  r.encode(m.data() + kViewportRecordOffset);
  // Success is a reply of exactly the message size; a shorter, zero or negative reply counts as a
  // refusal.
  if (RouteSceneMessage(m.data(), m.size()) != static_cast<std::int32_t>(kViewportSetUpSize)) {
    // Refused: the viewer shows an empty picture.
    r.ObjectCount = 0;
    return false;
  }
  // Decoding replaces the whole record, including the handle, so the handle is put aside before
  // and restored after.
  const std::int32_t ownHandle = r.LsHandle;
  r = ViewportRecord::decode(m.data() + kViewportRecordOffset);
  r.LsHandle = ownHandle;  // the screen-line file is the program's own
  return true;
}

// Drops the old line file and marks the picture stale before sending the camera, then opens the
// file again. The result is true when that file could be opened; a refused message, an empty path
// or a failed open leaves the handle at -1.
bool ViewerSet::RegenerateViewport(int n, const CameraRecord& camera) {
  Slot* s = slot(n);
  if (!s) return false;
  closeLines(*s);
  // A repaint further up the call stack holds the old number and stops when it sees the change.
  ++s->generation;
  s->complete = false;
  s->camera = camera;
  std::array<std::uint8_t, kCameraMessageSize> m{};
  SceneHeader{command::ViewportRegenerate, s->record.Database, record_type::Camera, 0, n, CameraRecord::kDataLength, 0}
      .encode(m.data());
  camera.encode(m.data() + kHeaderSize);
  if (RouteSceneMessage(m.data(), m.size()) < 0) {
    // The viewer stays empty, and says why.
    std::string text = "The viewer " + s->caption + " shows no picture.";
    if (const std::string reason = RouteLastError(); !reason.empty()) text += "\n\n" + reason;
    ui::messageBox(text, ui::kExclamation, Text(state_, 2));
    return false;
  }
  if (const std::optional<std::string> ls = s->record.ls_path(); ls && !ls->empty()) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started by this one.
    s->record.LsHandle = ::open(ls->c_str(), O_RDONLY | O_CLOEXEC);
  }
  return s->record.LsHandle != -1;
}

// The files are removed whatever the message returned. The record keeps its paths, so the same
// slot can be set up and shown again later.
void ViewerSet::ReleaseViewport(int n) {
  Slot* s = slot(n);
  if (!s) return;
  closeLines(*s);
  ++s->generation;
  viewportMessage(command::ViewportRelease, n);
  removeFile(s->record.ls_path());
  removeFile(s->record.nd_path());
}

void ViewerSet::ShowViewport(int n, const std::string& caption) {
  Slot* s = slot(n);
  if (!s) return;
  ui::setWaitCursor(true);
  s->caption = caption;
  // The result is not needed here: a refused set-up leaves ObjectCount at 0, so Paint draws no
  // objects.
  InitViewport(n, state_.project.ProjectDb);
  const bool pictured = RegenerateViewport(n, s->camera);
  ui::setWaitCursor(false);
  // A window is made on the first show and reused afterwards. With no factory, or one that returns
  // null, the slot works on its picture alone.
  if (!s->window && factory_) s->window = factory_(n);
  s->loaded = true;
  if (s->window) s->window->ShowWindow(n, pictured ? caption : caption + "  (no picture)");
  // Without a window no Resize may have come, so the picture is made here for Paint to draw on.
  ensurePicture(*s);
  // Showing the window may have painted it at its new size already.
  if (!s->complete) Paint(n);
}

// ---- Painting ---------------------------------------------------------------------------

void ViewerSet::ensurePicture(Slot& s) {
  // An existing picture is kept; Resize changes its size in place.
  if (s.dc != 0) return;
  // Until the window gives its size, the picture is the drawing's.
  if (s.geometry.pictureWidth <= 0 || s.geometry.pictureHeight <= 0) {
    // An inner area equal to the screen with no bars gives offsets of 0 and hidden scroll bars.
    s.geometry = ViewerResize(static_cast<int>(s.record.ScreenWidth), static_cast<int>(s.record.ScreenHeight), 0, 0,
                              static_cast<int>(s.record.ScreenWidth), static_cast<int>(s.record.ScreenHeight));
    s.hValue = s.geometry.horizontal.value;
    s.vValue = s.geometry.vertical.value;
  }
  s.dc = gdi::createImageDc(std::max(1, s.geometry.pictureWidth), std::max(1, s.geometry.pictureHeight), kBackground);
  // The origin is added to drawing coordinates: with hValue -468, drawing column 468 lands in
  // picture column 0. The mouse methods subtract the same value to go back.
  gdi::setViewportOrigin(s.dc, s.hValue, s.vValue);
}

void ViewerSet::refresh(Slot& s) {
  if (s.window) s.window->PictureChanged();
}

// Draws over what is there without clearing, so passing kNormalColour takes the selection colour
// off objects again. Ids of 0 or less are skipped.
void ViewerSet::drawObjects(Slot& s, const std::vector<std::int32_t>& objects, std::uint32_t colour) {
  if (s.dc == 0 || objects.empty()) return;
  std::array<std::uint8_t, ViewportRecord::kSize> record{};
  s.record.encode(record.data());
  const gdi::Hpen pen = gdi::createPen(gdi::kSolid, 0, colour);
  const gdi::Hpen old = gdi::selectPen(s.dc, pen);
  for (std::int32_t id : objects) {
    if (id > 0) RedrawOne(s.dc, record.data(), id);
  }
  // The old pen goes back first, because a pen must not be deleted while it is selected into a
  // device context.
  gdi::selectPen(s.dc, old);
  gdi::deletePen(pen);
}

// Nested calls do not recurse. If an event during the loop resizes the window, the inner Paint
// sets again and returns; the running pass breaks off at its next check and this loop starts a
// fresh one.
void ViewerSet::Paint(int n) {
  Slot* s = slot(n);
  if (!s || !s->inUse) return;
  // A repaint asked for while one runs (an event let through by the loop)
  // restarts that one when it gets control back.
  if (s->painting) {
    s->again = true;
    return;
  }
  s->painting = true;
  do {
    // Cleared before the pass, so that a request made during it is the one that counts.
    s->again = false;
    paintOnce(n, *s);
  } while (s->inUse && s->again && state_.run.AbortRedraw == 0);
  s->painting = false;
}

void ViewerSet::paintOnce(int n, Slot& s) {
  (void)n;
  ensurePicture(s);
  // Taken before events can run, so a close or regeneration during the loop shows up as a
  // different number.
  const unsigned generation = s.generation;
  s.complete = false;
  gdi::fill(s.dc, kBackground);
  const gdi::Hpen pen = gdi::createPen(gdi::kSolid, 0, kNormalColour);
  const gdi::Hpen old = gdi::selectPen(s.dc, pen);
  const std::int32_t count = s.record.ObjectCount;
  BeginRegenProgress(count);
  bool complete = true;
  std::array<std::uint8_t, ViewportRecord::kSize> record{};
  // The loop draws from this one snapshot, including its file handle. Once the handle is closed
  // the snapshot is out of date, which is why the generation check below has to come before
  // drawing.
  s.record.encode(record.data());
  for (std::int32_t i = 1; i <= count; ++i) {
    // Events run before the stop conditions are tested, so their effects are seen before the next
    // object is drawn.
    if (pump_) pump_();
    // Stopped by a drag in the camera editor, by a newer repaint, or by the
    // viewer closing or regenerating while events ran: its screen-line file
    // is then no longer the one this loop reads.
    if (state_.run.AbortRedraw != 0 || !s.inUse || s.generation != generation || s.again) {
      complete = false;
      break;
    }
    StepRegenProgress(i);
    // No picture, or a damaged one: what could be drawn is, and no more.
    if (RedrawOne(s.dc, record.data(), i) != 0) {
      complete = false;
      break;
    }
  }
  // Reached after a break as well, so the progress display is ended however the loop stops.
  EndRegenProgress();
  gdi::selectPen(s.dc, old);
  gdi::deletePen(pen);
  if (complete) {
    s.complete = true;
    // Selected objects were just drawn in the normal colour with the others, so they are drawn
    // once more on top. An interrupted pass skips this.
    drawObjects(s, std::vector<std::int32_t>(selection_.begin(), selection_.begin() + selectionCount_), kSelectedColour);
  }
  // The fill wiped a band already on the picture. It is put back because MouseMove and MouseUp
  // erase the band by inverting it a second time.
  if (s.dragging && s.started) invertBand(s);
  refresh(s);
}

void ViewerSet::Resize(int n, int innerWidth, int innerHeight, int barWidth, int barHeight) {
  Slot* s = slot(n);
  if (!s) return;
  const ViewerGeometry g = ViewerResize(innerWidth, innerHeight, barWidth, barHeight,
                                        static_cast<int>(s->record.ScreenWidth), static_cast<int>(s->record.ScreenHeight));
  // A size with no room for a picture is ignored, and the old picture, geometry and scroll values
  // stay.
  if (g.pictureWidth <= 0 || g.pictureHeight <= 0) return;
  s->geometry = g;
  // A new size centres the drawing again; an earlier scroll position is not kept.
  s->hValue = g.horizontal.value;
  s->vValue = g.vertical.value;
  if (s->dc == 0) ensurePicture(*s);
  else gdi::resizeDc(s->dc, g.pictureWidth, g.pictureHeight, kBackground);
  gdi::setViewportOrigin(s->dc, s->hValue, s->vValue);
  if (s->window) s->window->ShowScrollBars(g);
  if (s->inUse) Paint(n);
}

// The values are used as given, without a range check, so the caller must keep them within the
// limits from ViewerResize. The objects are drawn again because the picture holds just the visible
// part.
void ViewerSet::Scroll(int n, int horizontalValue, int verticalValue) {
  Slot* s = slot(n);
  if (!s || s->dc == 0) return;
  s->hValue = horizontalValue;
  s->vValue = verticalValue;
  gdi::setViewportOrigin(s->dc, horizontalValue, verticalValue);
  if (s->inUse) Paint(n);
}

// ---- Rubber band ----------------------------------------------------------------------------

void ViewerSet::invertBand(Slot& s) {
  // Inverting the same outline twice restores the pixels, so this one method both draws and erases
  // the band. The corners must not change between the two calls.
  if (s.dc == 0) return;
  const int mode = gdi::setRasterMode(s.dc, gdi::kInvert);
  gdi::rectangleOutline(s.dc, s.x1, s.y1, s.x2, s.y2);
  gdi::setRasterMode(s.dc, mode == 0 ? gdi::kCopyPen : mode);
}

void ViewerSet::MouseDown(int n, int x, int y) {
  Slot* s = slot(n);
  if (!s || !s->inUse) return;
  // Set even for a press outside the picture, so that the matching MouseUp ends the drag; started
  // tells whether there is a rectangle.
  s->dragging = true;
  // A press outside the picture starts no rectangle, wherever the drawing's
  // coordinates put it.
  s->started = x >= 0 && y >= 0 && x < s->geometry.pictureWidth && y < s->geometry.pictureHeight;
  if (!s->started) return;
  // Corners are kept in drawing coordinates: with hValue -468, a press at picture column 100 is
  // stored as 568.
  s->x1 = s->x2 = x - s->hValue;
  s->y1 = s->y2 = y - s->vValue;
  invertBand(*s);
  refresh(*s);
}

void ViewerSet::MouseMove(int n, int x, int y) {
  Slot* s = slot(n);
  if (!s || !s->dragging || !s->started) return;
  // Erases the band at its old corner before the corner moves; the second call draws it at the new
  // one.
  invertBand(*s);
  s->x2 = x - s->hValue;
  s->y2 = y - s->vValue;
  invertBand(*s);
  refresh(*s);
}

RectangleAction ViewerSet::MouseUp(int n, int x, int y, MouseButton button, bool ctrl) {
  Slot* s = slot(n);
  if (!s || !s->dragging) return RectangleAction::None;
  s->dragging = false;
  if (!s->started) return RectangleAction::None;
  s->started = false;
  // Erased with the corner from the last move, before x2 and y2 take the release point.
  invertBand(*s);
  refresh(*s);
  // Letting go outside the picture cancels the drag and leaves the selection as it was.
  if (x < 0 || y < 0 || x >= s->geometry.pictureWidth || y >= s->geometry.pictureHeight) return RectangleAction::None;
  s->x2 = x - s->hValue;
  s->y2 = y - s->vValue;
  // Puts the corners in order, so a drag from (300, 200) to (100, 50) is stored as (100, 50) to
  // (300, 200). They stay in the slot after Popup too, where the Picture1 methods can still use
  // them.
  if (s->x1 > s->x2) std::swap(s->x1, s->x2);
  if (s->y1 > s->y2) std::swap(s->y1, s->y2);
  if (button == MouseButton::Left) {
    if (ctrl) Picture1_Add_Selections(n);
    else Picture1_New_Selection(n);
    return RectangleAction::Selected;
  }
  if (button == MouseButton::Right) return RectangleAction::Popup;
  return RectangleAction::None;
}

// ---- Selection ------------------------------------------------------------------------------

void ViewerSet::ClearSelection() { viewportMessage(command::SelectionClear); }

// The count is limited to the length of the local list, so GetSelectionList has to run first. This
// limit is what keeps selection_.begin() + selectionCount_ within the vector.
std::int32_t ViewerSet::GetSelectionCount() {
  const std::int32_t count = viewportMessage(command::SelectionCount);
  selectionCount_ = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(selection_.size()));
  return selectionCount_;
}

void ViewerSet::GetSelectionList() {
  constexpr std::size_t kBytes = kSelectionIdsOffset + 4 * kMaxSelection;  // 1016
  std::array<std::uint8_t, kBytes> m{};
  bytes::put_i32(m.data(), 0, command::SelectionList);
  // The same field carries the room after its first four bytes out, and the length of the ids in
  // bytes back: a reply of 12 means three ids.
  bytes::put_i32(m.data(), 4, static_cast<std::int32_t>(kBytes - 4));
  selection_.clear();
  if (RouteSceneMessage(m.data(), m.size()) < 0) return;
  const std::int32_t n = std::clamp<std::int32_t>(bytes::get_i32(m.data(), 4) / 4, 0, static_cast<std::int32_t>(kMaxSelection));
  for (std::int32_t i = 0; i < n; ++i) {
    selection_.push_back(bytes::get_i32(m.data(), kSelectionIdsOffset + 4 * static_cast<std::size_t>(i)));
  }
}

// Returns the number of hits, or 0 for a bad slot, a rectangle wholly off the drawing or a refused
// message. The local list is not updated here.
std::int32_t ViewerSet::SelectInRectangle(int n, int x1, int y1, int x2, int y2) {
  const Slot* s = slot(n);
  if (!s) return 0;
  // A rectangle that starts beside the drawing (in the margin of a picture
  // larger than the screen) picks what it covers of the drawing.
  const int w = static_cast<int>(s->record.ScreenWidth), h = static_cast<int>(s->record.ScreenHeight);
  if (std::max(x1, x2) < 0 || std::max(y1, y2) < 0 || std::min(x1, x2) > w || std::min(y1, y2) > h) return 0;
  // On a 1920 x 1080 drawing, (-50, 100) to (300, 400) becomes (0, 100) to (300, 400), while a
  // rectangle ending at column -10 has already been turned away.
  x1 = std::clamp(x1, 0, w), x2 = std::clamp(x2, 0, w), y1 = std::clamp(y1, 0, h), y2 = std::clamp(y2, 0, h);
  // The message holds 16-bit coordinates; larger values stop at the limit instead of wrapping to
  // negative ones.
  auto i16 = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
  std::array<std::uint8_t, kHeaderSize> m{};
  ViewportMessageHeader{command::SelectionAdd, n, i16(x1), i16(y1), i16(x2), i16(y2)}.encode(m.data());
  if (RouteSceneMessage(m.data(), m.size()) < 0) return 0;
  return std::max(0, bytes::get_i32(m.data(), 4));
}

void ViewerSet::Picture1_New_Selection(int n) {
  Slot* s = slot(n);
  if (!s) return;
  // The old selection must go back to the normal colour while its ids are still in the local list,
  // or those objects would stay highlighted.
  DrawSelection(n, kNormalColour);
  ClearSelection();
  lastPickHits_ = SelectInRectangle(n, s->x1, s->y1, s->x2, s->y2);
  GetSelectionList();
  GetSelectionCount();
  selectionCursor_ = selectionCount_;
  DrawSelection(n, kSelectedColour);
}

void ViewerSet::Picture1_Add_Selections(int n) {
  Slot* s = slot(n);
  if (!s) return;
  lastPickHits_ = SelectInRectangle(n, s->x1, s->y1, s->x2, s->y2);
  // With no hits the list, the cursor and the highlighting stay as they were.
  if (lastPickHits_ == 0) return;
  GetSelectionList();
  GetSelectionCount();
  selectionCursor_ = selectionCount_;
  DrawSelection(n, kSelectedColour);
}

// The cursor counts from 1. With ids 5 and 9, this gives 5, NextSelection gives 9 and then 0, and
// CurrentSelection still gives 9.
std::int32_t ViewerSet::FirstSelection() {
  selectionCursor_ = 1;
  return selectionCount_ > 0 ? selection_[0] : 0;
}

std::int32_t ViewerSet::NextSelection() {
  // At the end the cursor stays on the last id. A fresh selection leaves it there too, so a walk
  // has to begin with FirstSelection.
  if (selectionCursor_ >= selectionCount_) return 0;
  ++selectionCursor_;
  return selection_[static_cast<std::size_t>(selectionCursor_ - 1)];
}

std::int32_t ViewerSet::CurrentSelection() const {
  if (selectionCursor_ < 1 || selectionCursor_ > selectionCount_) return 0;
  return selection_[static_cast<std::size_t>(selectionCursor_ - 1)];
}

std::vector<int> ViewerSet::SelectionTargets(int n) const {
  const std::vector<int> open = SlotsInUse();
  const Slot* s = slot(n);
  // With slots 1 and 3 open and neither maximised, the result is {3, 1}; if slot 1 is maximised
  // and asked for, it is {1}. A slot not in use gives the open ones.
  if (s && s->inUse && (open.size() == 1 || (s->window && s->window->IsMaximised()))) return {n};
  return {open.rbegin(), open.rend()};
}

void ViewerSet::DrawSelection(int n, std::uint32_t colour) {
  const std::vector<std::int32_t> objects(selection_.begin(), selection_.begin() + selectionCount_);
  for (int t : SelectionTargets(n)) {
    Slot& s = slots_[static_cast<std::size_t>(t)];
    drawObjects(s, objects, colour);
    refresh(s);
  }
}

// The count has to be zeroed along with the list, since a later Paint uses it to find the end of
// the ids. Nothing is redrawn here.
void ViewerSet::ForgetSelection() {
  ClearSelection();
  selection_.clear();
  selectionCount_ = 0;
  selectionCursor_ = 0;
  lastPickHits_ = 0;
}

// ---- State -----------------------------------------------------------------------------------

platform::gdi::Hdc ViewerSet::Picture(int n) const {
  const Slot* s = slot(n);
  return s ? s->dc : 0;
}

const ViewportRecord& ViewerSet::Record(int n) const {
  // A bad slot number gets this default record, so the returned reference is valid in that case
  // too.
  static const ViewportRecord none;
  const Slot* s = slot(n);
  return s ? s->record : none;
}

const CameraRecord& ViewerSet::Camera(int n) const {
  static const CameraRecord none;
  const Slot* s = slot(n);
  return s ? s->camera : none;
}

const ViewerGeometry& ViewerSet::Geometry(int n) const {
  static const ViewerGeometry none;
  const Slot* s = slot(n);
  return s ? s->geometry : none;
}

bool ViewerSet::PaintComplete(int n) const {
  const Slot* s = slot(n);
  return s && s->complete;
}

bool ViewerSet::Dragging(int n) const {
  const Slot* s = slot(n);
  return s && s->dragging;
}

ViewerWindow* ViewerSet::Window(int n) const {
  const Slot* s = slot(n);
  return s ? s->window.get() : nullptr;
}

ViewerSet& Viewers() {
  // Kept to the end of the process: its pictures belong to the device
  // context registry, which may be gone before static objects are.
  static ViewerSet* viewers = new ViewerSet(App());
  return *viewers;
}

// For slot 2 the files are VIEWPORT.LS2 and VIEWPORT.ND2 in the work folder. This must run before
// a viewer is opened, because RegenerateViewport takes the path of the line file from the record.
void InitViewportRecords(const AppState& state) {
  for (int i = 1; i <= kViewerSlots; ++i) {
    const std::string n = std::to_string(i);
    Viewers().InitViewportRecord(i, state.settings.WorkFolder + "/VIEWPORT.LS" + n,
                                 state.settings.WorkFolder + "/VIEWPORT.ND" + n);
  }
}

}  // namespace quillan::shell

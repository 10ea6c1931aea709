// The camera views: up to four cameras chosen in click order, the viewers kept in step.
#include "camera_views.h"

#include <algorithm>

#include "procedures.h"
#include "quillan/platform/ui.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "state.h"

namespace quillan::setup {

namespace {

// The program's viewer windows.
class ProgramViewers final : public ViewerHost {
 public:
  std::vector<int> SlotsInUse() override { return shell::ViewerSlotsInUse(); }
  int OpenViewer(const std::string& caption, const CameraRecord& camera) override {
    return shell::OpenViewer(caption, camera);
  }
  void CloseViewer(int slot) override { shell::CloseViewer(slot); }
  void RegenerateViewport(int slot, const CameraRecord& camera) override { shell::RegenerateViewport(slot, camera); }
  void RepaintViewer(int slot) override { shell::RepaintViewer(slot); }
};

// Null means ProgramViewers is used. The pointer is not owned here, so an installed host must
// outlive its time as the host.
ViewerHost* installedHost = nullptr;
CameraViewsRunner installedRunner;

// Slot 0 stands for a view without a viewer and is refused before the host is asked. A remembered
// slot may have been closed by hand since, so the host's present list decides.
bool inUse(ViewerHost& host, int slot) {
  if (slot <= 0) return false;
  const std::vector<int> slots = host.SlotsInUse();
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

}  // namespace

// Defined with the dialog's window.
void ShowCameraViewsWindow(CameraViews& views);

ViewerHost& Viewers() {
  static ProgramViewers program;
  return installedHost ? *installedHost : program;
}

ViewerHost* SetViewerHost(ViewerHost* host) {
  ViewerHost* before = installedHost;
  installedHost = host;
  return before;
}

// One object, made at the first call and shared by every later caller, so the choice and the slot
// map last from one dialog to the next.
CameraViews& CameraViewsDialog() {
  static CameraViews views;
  return views;
}

// An empty function brings back the real window, since RunCameraViewsDialog tests the runner
// before calling it.
void SetCameraViewsRunner(CameraViewsRunner runner) { installedRunner = std::move(runner); }

void RunCameraViewsDialog(CameraViews& views) {
  if (installedRunner) installedRunner(views);
  else ShowCameraViewsWindow(views);
}

// Writes the place and its panel text together so they cannot disagree; position -1 empties both.
// count_ is not touched here, so the caller has to keep it in step.
void CameraViews::setPlace(int place, int position) {
  choice_[static_cast<std::size_t>(place)] = position;
  panels_[static_cast<std::size_t>(place)] =
      position >= 0 ? entries_[static_cast<std::size_t>(position)].text : std::string();
}

void CameraViews::Load(std::int32_t database) {
  database_ = database;
  entries_.clear();
  shell::ForEachRecord<CameraRecord>(database, [this](std::int32_t k, const CameraRecord& camera) {
    // The position in entries_ is what choice_ and Click() work with. The record index k is kept
    // beside it for reading the camera again.
    entries_.push_back({camera.Name, k, false});
  });

  count_ = 0;
  for (int place = 0; place < kPlaces; ++place) setPlace(place, -1);
  for (int view = 1; view <= kViewCount; ++view) {
    const ViewEntry& v = ViewTable(view);
    if (v.ViewCameraIndex == 0) continue;
    // The last entry with the index, as the list is searched from its end.
    for (int p = static_cast<int>(entries_.size()) - 1; p >= 0; --p) {
      Entry& e = entries_[static_cast<std::size_t>(p)];
      if (e.index != v.ViewCameraIndex) continue;
      // A camera shown by several views takes one place only, and the places close up. With
      // cameras 5, 5, none and 7 in views 1 to 4, place 0 gets camera 5, place 1 gets camera 7 and
      // count_ ends at 2.
      if (!e.selected && count_ < kPlaces) {
        e.selected = true;
        choice_[static_cast<std::size_t>(count_)] = p;
        // The panel takes the view's own caption here, not the entry's text, which is why
        // setPlace() is not used.
        panels_[static_cast<std::size_t>(count_)] = v.ViewCaption;
        ++count_;
      }
      break;
    }
  }
}

void CameraViews::Click(int position) {
  if (position < 0 || position >= static_cast<int>(entries_.size())) return;
  Entry& a = entries_[static_cast<std::size_t>(position)];
  a.selected = !a.selected;
  if (a.selected) {
    // With A B C D chosen, a click on E deselects A and moves the rest down to give B C D E;
    // count_ stays at 4. The copy must run upwards, as each place reads the one after it before
    // that one is overwritten.
    if (count_ == kPlaces) {
      entries_[static_cast<std::size_t>(choice_[0])].selected = false;
      for (int place = 0; place < kPlaces - 1; ++place) setPlace(place, choice_[static_cast<std::size_t>(place + 1)]);
      setPlace(kPlaces - 1, position);
    } else {
      setPlace(count_++, position);
    }
    return;
  }
  // Only the first count_ places are searched, because the ones after them hold -1.
  auto at = std::find(choice_.begin(), choice_.begin() + count_, position);
  if (at == choice_.begin() + count_) return;
  // Closes the gap so the chosen places stay contiguous: taking B out of A B C D gives A C D, and
  // the last place, now a duplicate, is emptied below as count_ drops to 3.
  for (int place = static_cast<int>(at - choice_.begin()); place < count_ - 1; ++place) {
    setPlace(place, choice_[static_cast<std::size_t>(place + 1)]);
  }
  setPlace(--count_, -1);
}

bool CameraViews::Ok() {
  // Tested before the loop, which would otherwise clear the camera index of every view.
  if (count_ == 0) return false;
  for (int place = 0; place < kPlaces; ++place) {
    const int view = place + 1;
    const int position = choice_[static_cast<std::size_t>(place)];
    if (position < 0) {
      ViewTable(view).ViewCameraIndex = 0;
      continue;
    }
    std::int32_t index = entries_[static_cast<std::size_t>(position)].index;
    CameraRecord camera;
    // A camera that cannot be read leaves its view without one rather than
    // showing a stale record.
    if (shell::AccessCameraRecord(command::Get, database_, index, camera) == SceneStatus::Done) {
      SetViewCamera(view, index, camera);
    } else {
      ViewTable(view).ViewCameraIndex = 0;
    }
  }
  return true;
}

// Leaves the view table alone. The zero count sends a following Finish() down its early return,
// which also clears the selected marks that remain set here.
void CameraViews::Cancel() {
  count_ = 0;
  for (int place = 0; place < kPlaces; ++place) setPlace(place, -1);
}

std::int16_t CameraViews::Finish() {
  // Without a choice the open viewers stay as they are.
  if (count_ == 0) {
    for (Entry& e : entries_) e.selected = false;
    return 0;
  }
  platform::ui::setWaitCursor(true);
  // Closing comes first: it zeroes the slot map, which openViews() then fills with the new slots.
  closeAllViewers();
  openViews();
  platform::ui::setWaitCursor(false);
  return 1;
}

void CameraViews::closeAllViewers() {
  ViewerHost& host = Viewers();
  // SlotsInUse() returns its own vector, so closing viewers does not disturb the list being
  // walked.
  for (int slot : host.SlotsInUse()) host.CloseViewer(slot);
  viewSlot_.fill(0);
}

void CameraViews::openViews() {
  ViewerHost& host = Viewers();
  for (int view = 1; view <= kViewCount; ++view) {
    const ViewEntry& v = ViewTable(view);
    // Every view's entry is written, with 0 for a view that has no camera or whose window could
    // not open.
    viewSlot_[static_cast<std::size_t>(view - 1)] = v.ViewCameraIndex != 0 ? host.OpenViewer(v.ViewCaption, v.ViewCamera) : 0;
  }
}

int CameraViews::ViewerSlot(int view) const {
  return view >= 1 && view <= kPlaces ? viewSlot_[static_cast<std::size_t>(view - 1)] : 0;
}

std::int32_t CameraViews::GetCamera(std::int32_t n) const {
  if (n > kPlaces || n < 0) {
    platform::ui::messageBox("Error: number " + std::to_string(n) + " out of range  (frmviewport.getcamera)");
    return 0;
  }
  // Must come before the map search, where 0 would match any view that has no viewer.
  if (n == 0) return 0;
  // Callers name the viewer by its slot; the view it shows is found through
  // the map, and is the slot's own number while the map does not know it.
  int view = n;
  for (int v = 1; v <= kPlaces; ++v) {
    // If view 3 was opened in slot 2, n = 2 gives view 3, and the camera is then taken from that
    // view's table entry.
    if (viewSlot_[static_cast<std::size_t>(v - 1)] == n) view = v;
  }
  const std::int32_t index = ViewTable(view).ViewCameraIndex;
  std::int32_t position = 0;
  for (std::size_t p = 0; p < entries_.size(); ++p) {
    // Positions count from 1 so that 0 can mean not found. Of several entries with the same index
    // the last one wins, as in Load().
    if (entries_[p].index == index) position = static_cast<std::int32_t>(p + 1);
  }
  return position;
}

void CameraViews::UpdateViewport(std::int32_t cameraIndex) {
  if (cameraIndex == 0) return;
  ViewerHost& host = Viewers();
  // The open project's handle: a rendering closes and reopens the databases,
  // so a handle kept from the dialog's last opening may be stale.
  const std::int32_t database = shell::App().project.ProjectDb != 0 ? shell::App().project.ProjectDb : database_;
  bool any = false;
  for (int view = 1; view <= kViewCount; ++view) {
    if (ViewTable(view).ViewCameraIndex != cameraIndex) continue;
    // Set before the read, so the viewers are repainted even when the record could not be read.
    any = true;
    std::int32_t index = cameraIndex;
    CameraRecord camera;
    if (shell::AccessCameraRecord(command::Get, database, index, camera) != SceneStatus::Done) continue;
    SetViewCamera(view, cameraIndex, camera);
    const int slot = viewSlot_[static_cast<std::size_t>(view - 1)];
    // The view receives the new record even when its window is gone; only the regeneration needs
    // an open slot.
    if (inUse(host, slot)) host.RegenerateViewport(slot, camera);
  }
  if (!any) return;
  for (int slot : host.SlotsInUse()) host.RepaintViewer(slot);
}

// Works from the view table as it stands and does not look at the choice, unlike Finish().
void CameraViews::ResetViewports() {
  closeAllViewers();
  openViews();
}

// Only the fallback handle of UpdateViewport() is dropped; the list and the choice stay until the
// next Load().
void CameraViews::FormUnloadProject() { database_ = 0; }

}  // namespace quillan::setup

// The camera views (frmViewport's controller): the choice of up to four
// cameras, in click order, for views 1..4, and the operations that keep the
// viewer windows in step with the view table. Works on the view table of the
// records library; tests drive it without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillan/scene_records.h"
#include "quillan/setup_records.h"

namespace quillan::setup {

// The viewer windows as the camera views use them. The program's viewer
// windows are the real one; tests install a recording one.
class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  // The slots of the open viewer windows.
  virtual std::vector<int> SlotsInUse() = 0;
  // Opens a viewer window for a view showing the camera; the slot it took,
  // 0 when none could open.
  virtual int OpenViewer(const std::string& caption, const CameraRecord& camera) = 0;
  virtual void CloseViewer(int slot) = 0;
  virtual void RegenerateViewport(int slot, const CameraRecord& camera) = 0;
  virtual void RepaintViewer(int slot) = 0;
};

// The host in use: the program's viewer windows unless one is installed.
ViewerHost& Viewers();
// Installs a host (nullptr: the program's) and returns the one before.
ViewerHost* SetViewerHost(ViewerHost* host);

class CameraViews {
 public:
  static constexpr int kPlaces = kViewCount;

  struct Entry {
    std::string text;        // the camera's name, all 32 characters
    std::int32_t index = 0;  // its record index
    bool selected = false;
  };

  // Fills the list with the database's cameras and preselects those of the
  // view table, in view order.
  void Load(std::int32_t database);
  // A click on a list entry (or Space on the current one): the entry is
  // chosen or leaves the choice; a fifth choice drops the oldest.
  void Click(int position);
  // OK: fills the view table from the choice. False (and nothing changes)
  // while nothing is chosen: the dialog stays open.
  bool Ok();
  void Cancel();
  // After the dialog closed: with a choice, replaces the viewer windows by
  // one per view with a camera. The result: 1 when views were chosen.
  std::int16_t Finish();

  // The camera the viewer in slot n shows, as its position in the camera
  // list (which equals its record index); 0 for none. n outside 0..4 is
  // reported and gives 0.
  std::int32_t GetCamera(std::int32_t n) const;
  // The camera changed: every view that shows it reads it again and is
  // regenerated, then every viewer repaints.
  void UpdateViewport(std::int32_t cameraIndex);
  // Closes every viewer window and opens one per view with a camera.
  void ResetViewports();
  // The project closed: forget its database.
  void FormUnloadProject();

  const std::vector<Entry>& entries() const { return entries_; }
  // List positions of the chosen entries by place, -1 for an empty place.
  const std::array<int, kPlaces>& choice() const { return choice_; }
  int chosenCount() const { return count_; }
  // The text each place's panel shows.
  const std::array<std::string, kPlaces>& panels() const { return panels_; }
  std::int32_t database() const { return database_; }
  // The viewer slot that shows view 1..4, 0 for none.
  int ViewerSlot(int view) const;

 private:
  void openViews();
  void closeAllViewers();
  void setPlace(int place, int position);

  std::int32_t database_ = 0;
  std::vector<Entry> entries_;
  std::array<int, kPlaces> choice_{-1, -1, -1, -1};
  std::array<std::string, kPlaces> panels_;
  int count_ = 0;
  // Which slot shows which view: a viewer closed by hand frees its slot,
  // so slot k need not show view k.
  std::array<int, kPlaces> viewSlot_{};
};

// The camera views of the running program.
CameraViews& CameraViewsDialog();

// How the dialog is shown modally. The default shows its window; tests
// without a screen install a function that plays the user's part.
using CameraViewsRunner = std::function<void(CameraViews&)>;
void SetCameraViewsRunner(CameraViewsRunner runner);
void RunCameraViewsDialog(CameraViews& views);

}  // namespace quillan::setup

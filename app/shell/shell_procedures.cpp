// The shell's procedures by the names other windows call them: each runs
// its controller on the program's state.
#include "material_panel.h"
#include "procedures.h"
#include "projects.h"
#include "rendering.h"
#include "viewers.h"
#include "windows.h"

namespace quillan::shell {

// Forwards each call to the overload that takes the program's state, or to the shared viewer and
// material objects, and keeps no state of its own.
void NewProject() { NewProject(App()); }
void OpenProjectCommand() { OpenProjectCommand(App()); }
void OpenRecentProject(int item) { OpenRecentProject(App(), item); }
void CloseProject() { CloseProject(App()); }

// Renders for the active viewer's slot. Without a main window it passes 0, which is no viewer's
// slot, as those start at 1.
void RenderImage() {
  frmMain* m = LoadedForms().main;
  RenderImageFor(App(), m ? m->ActiveViewerSlot() : 0);
}
void RunBatch() { RunBatch(App()); }
void ViewImage() { ViewImage(App()); }

int OpenViewer(const std::string& caption, const CameraRecord& camera) { return Viewers().OpenViewer(caption, camera); }
void CloseViewer(int slot) { Viewers().CloseViewer(slot); }
void RegenerateViewport(int slot, const CameraRecord& camera) { Viewers().RegenerateViewport(slot, camera); }
void RepaintViewer(int slot) { Viewers().Paint(slot); }
std::vector<int> ViewerSlotsInUse() { return Viewers().SlotsInUse(); }

void TakeMaterialFromLibrary() { Materials().TakeMaterialFromLibrary(); }

}  // namespace quillan::shell

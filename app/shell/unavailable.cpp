// The commands of windows that are not part of the program yet. Each says so
// and changes nothing; none pretends to have done its work.
#include "procedures.h"
#include "quillan/platform/ui.h"
#include "state.h"

namespace quillan::shell {

void NotAvailableYet(const std::string& what) {
  platform::ui::messageBox(what + " is not available yet in this version of " + Text(2) + ".",
                           platform::ui::kInformation, Text(2));
}

void NewProject() { NotAvailableYet("Importing a wireframe as a new project"); }
void OpenProjectCommand() { NotAvailableYet("Opening a project"); }
void OpenRecentProject(int) { NotAvailableYet("Opening a project"); }

void CloseProject() {
  // Nothing can be open before projects can be opened.
  if (!ProjectIsOpen(App())) return;
  NotAvailableYet("Closing a project");
}

void RenderImage() { NotAvailableYet("Rendering"); }
void RunBatch() { NotAvailableYet("Batch rendering"); }
void ViewImage() { NotAvailableYet("Viewing a rendered image"); }
// Without the render-name dialog a rendering keeps the project's name.
bool ChooseRenderName() { return true; }

// No viewer window can open before projects can: nothing is open, so there
// is nothing to close, regenerate or repaint.
int OpenViewer(const std::string&, const CameraRecord&) {
  NotAvailableYet("Viewer windows");
  return 0;
}
void CloseViewer(int) {}
void RegenerateViewport(int, const CameraRecord&) {}
void RepaintViewer(int) {}
std::vector<int> ViewerSlotsInUse() { return {}; }

void TakeMaterialFromLibrary() { NotAvailableYet("The material library"); }
void ShowLights(std::int32_t, int) { NotAvailableYet("The lights editor"); }
void ShowCameras(std::int32_t) { NotAvailableYet("The camera editor"); }

bool OpenEditorWindow() {
  NotAvailableYet("The wireframe editor");
  return false;
}
void HideEditorWindow() {}
void RebuildEditorScene() {}
void EndPointEdit() {}
// Without the editor there is no wireframe, so there is nothing to offer.
void SaveWireframeAs() {}
void LoadWireframeCommand() { NotAvailableYet("Loading a wireframe"); }
void SaveWireframeCommand() { NotAvailableYet("Saving a wireframe"); }
void EditorToolButton(int) { NotAvailableYet("The wireframe editor"); }

}  // namespace quillan::shell

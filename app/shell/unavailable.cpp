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

void ShowLights(std::int32_t, int) { NotAvailableYet("The lights editor"); }
void ShowCameras(std::int32_t) { NotAvailableYet("The camera editor"); }
// Nothing is saved, so the callers tag nothing and list nothing new.
bool ShowMaterial(std::int32_t, std::int32_t) {
  NotAvailableYet("The material editor");
  return false;
}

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

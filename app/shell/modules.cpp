// The procedures of windows that other modules build: each runs its module's entry of the table, or its fallback.
#include "modules.h"

#include "procedures.h"
#include "quillan/platform/ui.h"
#include "state.h"

namespace quillan::shell {
namespace {

// Runs a module's entry; while no module has filled it, the fallback: a
// window that is not there says so, and none pretends to have done its work.
template <class Entry, class Fallback, class... Args>
auto run(const Entry& entry, Fallback fallback, Args... args) {
  return entry ? entry(args...) : fallback();
}

auto unavailable(const char* what) {
  return [what] { NotAvailableYet(what); };
}

template <class Result>
auto unavailable(const char* what, Result result) {
  return [what, result] {
    NotAvailableYet(what);
    return result;
  };
}

auto nothing() {
  return [] {};
}

const SetupProcedures& setup() { return Modules().setup; }
const EditorProcedures& editor() { return Modules().editor; }

}  // namespace

ModuleProcedures& Modules() {
  static ModuleProcedures table;
  return table;
}

void NotAvailableYet(const std::string& what) {
  platform::ui::messageBox(what + " is not available yet in this version of " + Text(2) + ".",
                           platform::ui::kInformation, Text(2));
}

std::int16_t ShowViewports(std::int32_t database) {
  return run(setup().ShowViewports, unavailable("The camera views", std::int16_t{0}), database);
}
std::int32_t GetCamera(std::int32_t viewer) {
  return run(setup().GetCamera, [] { return std::int32_t{0}; }, viewer);
}
void UpdateViewport(std::int32_t cameraIndex) { run(setup().UpdateViewport, nothing(), cameraIndex); }
void ResetViewports() { run(setup().ResetViewports, nothing()); }
std::int16_t ShowOutput(std::int32_t database, int settingsIndex, int viewer) {
  return run(setup().ShowOutput, unavailable("The rendering options", std::int16_t{0}), database, settingsIndex, viewer);
}
std::int32_t ShowMaterialList(std::int32_t database) {
  return run(setup().ShowMaterialList, unavailable("The material library", std::int32_t{0}), database);
}
// Nothing is saved, so the callers tag nothing and list nothing new.
bool ShowMaterial(std::int32_t database, std::int32_t material) {
  return run(setup().ShowMaterial, unavailable("The material editor", false), database, material);
}
void ShowLights(std::int32_t database, int position) {
  run(setup().ShowLights, unavailable("The lights editor"), database, position);
}
void ShowCameras(std::int32_t database) { run(setup().ShowCameras, unavailable("The camera editor"), database); }

void FormUnloadProject() {
  // A copy: a handler may add another.
  const std::vector<std::function<void()>> handlers = Modules().formUnloadProject;
  for (const auto& handler : handlers) handler();
}

bool OpenEditorWindow() { return run(editor().OpenEditorWindow, unavailable("The wireframe editor", false)); }
void HideEditorWindow() { run(editor().HideEditorWindow, nothing()); }
void RebuildEditorScene() { run(editor().RebuildEditorScene, nothing()); }
void EndPointEdit() { run(editor().EndPointEdit, nothing()); }
// Without the editor there is no wireframe, so there is nothing to offer.
void SaveWireframeAs() { run(editor().SaveWireframeAs, nothing()); }
void LoadWireframeCommand() { run(editor().LoadWireframeCommand, unavailable("Loading a wireframe")); }
void SaveWireframeCommand() { run(editor().SaveWireframeCommand, unavailable("Saving a wireframe")); }
void EditorToolButton(int index) { run(editor().EditorToolButton, unavailable("The wireframe editor"), index); }

void StartBoolean() { run(Modules().boolean.StartBoolean, unavailable("The boolean operations")); }
void PickSolidForBoolean(double x, double y) { run(Modules().boolean.PickSolidForBoolean, nothing(), x, y); }

}  // namespace quillan::shell

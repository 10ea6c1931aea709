// The set-up dialogs' entry procedures and their registration with the shell.
#include "setup_module.h"

#include "camera_editor.h"
#include "camera_views.h"
#include "field_rules.h"
#include "lights_editor.h"
#include "material_editor.h"
#include "material_library.h"
#include "procedures.h"
#include "rendering_options.h"
#include "state.h"

namespace quillan::setup {

std::int16_t ShowViewports(std::int32_t database) {
  // A named object, so the guard lasts until the function returns and covers Finish as well as the
  // modal run.
  const EditorBusyGuard busy;
  if (!busy.taken()) return 0;
  CameraViews& views = CameraViewsDialog();
  views.Load(database);
  RunCameraViewsDialog(views);
  return views.Finish();
}

// Opens, runs and stores in that order; a failed Open returns 0 before any window appears. A
// chosen format 3 is returned as 3 when Leaving succeeds and as 0 when it fails.
std::int16_t ShowOutput(std::int32_t database, int settingsIndex, int viewer) {
  const EditorBusyGuard busy;
  if (!busy.taken()) return 0;
  RenderingOptions& options = RenderingOptionsDialog();
  if (!options.Open(database, settingsIndex)) return 0;
  RunRenderingOptionsDialog(options);
  const std::int16_t format = options.result();
  // Settings that could not be stored are not rendered.
  if (format != 0 && !options.Leaving(settingsIndex, viewer)) {
    // Clears the batch request as well, so that it does not outlive a rendering that was called
    // off.
    shell::App().run.AddToBatch = 0;
    return 0;
  }
  return format;
}

std::int32_t ShowMaterialList(std::int32_t database) {
  const EditorBusyGuard busy;
  if (!busy.taken()) return 0;
  MaterialLibrary& library = MaterialLibraryDialog();
  library.Begin(database);
  RunMaterialLibraryDialog(library);
  // End closes what Begin opened, and the choice is read only afterwards.
  library.End();
  return library.chosen();
}

bool ShowMaterial(std::int32_t database, std::int32_t material) {
  const EditorBusyGuard busy;
  if (!busy.taken()) return false;
  MaterialEditor& editor = MaterialEditorDialog();
  if (!editor.Open(database, material)) return false;
  RunMaterialEditorDialog(editor);
  return editor.saved();
}

// Entries are assigned, but the unload handlers are appended, so a second call would run each of
// them twice per unload.
void Register(shell::ModuleProcedures& modules) {
  shell::SetupProcedures& p = modules.setup;
  p.ShowViewports = ShowViewports;
  // The lambdas fetch the dialog object at each call, so registering these entries does not touch
  // it yet.
  p.GetCamera = [](std::int32_t viewer) { return CameraViewsDialog().GetCamera(viewer); };
  p.UpdateViewport = [](std::int32_t cameraIndex) { CameraViewsDialog().UpdateViewport(cameraIndex); };
  p.ResetViewports = [] { CameraViewsDialog().ResetViewports(); };
  p.ShowOutput = ShowOutput;
  p.ShowMaterialList = ShowMaterialList;
  p.ShowMaterial = ShowMaterial;
  modules.formUnloadProject.push_back([] { CameraViewsDialog().FormUnloadProject(); });
  modules.formUnloadProject.push_back([] { MaterialLibraryDialog().FormUnloadProject(); });
  // The lights and camera editors; the rendering options open the lights
  // editor on a double click in their light list.
  p.ShowLights = ShowLights;
  p.ShowCameras = ShowCameras;
  // Unlike the entries above, this fetches the controller at once, since the callback is stored in
  // it. The shell:: prefix matters: a plain ShowLights here would name the set-up procedure
  // itself.
  RenderingOptionsDialog().showLights = [](std::int32_t database, int position) {
    shell::ShowLights(database, position);
  };
  modules.formUnloadProject.push_back([] { LightsEditorDialog().FormUnloadProject(); });
  modules.formUnloadProject.push_back([] { CameraEditorDialog().FormUnloadProject(); });
}

}  // namespace quillan::setup

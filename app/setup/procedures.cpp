// The procedures the set-up dialogs publish to the rest of the program.
// Each entry runs its dialog under the editor-busy guard: taken first (a
// second dialog opens nothing), released last.
#include "camera_views.h"
#include "field_rules.h"
#include "material_library.h"
#include "procedures.h"
#include "rendering_options.h"
#include "state.h"

namespace quillan::shell {

std::int16_t ShowViewports(std::int32_t database) {
  if (setup::TakeEditorBusy() != 0) return 0;
  setup::CameraViews& views = setup::CameraViewsDialog();
  views.Load(database);
  setup::RunCameraViewsDialog(views);
  const std::int16_t chosen = views.Finish();
  setup::ReleaseEditorBusy();
  return chosen;
}

std::int32_t GetCamera(std::int32_t viewer) { return setup::CameraViewsDialog().GetCamera(viewer); }

void UpdateViewport(std::int32_t cameraIndex) { setup::CameraViewsDialog().UpdateViewport(cameraIndex); }

void ResetViewports() { setup::CameraViewsDialog().ResetViewports(); }

std::int16_t ShowOutput(std::int32_t database, int settingsIndex, int viewer) {
  if (setup::TakeEditorBusy() != 0) return 0;
  setup::RenderingOptions& options = setup::RenderingOptionsDialog();
  std::int16_t format = 0;
  if (options.Open(database, settingsIndex)) {
    setup::RunRenderingOptionsDialog(options);
    format = options.result();
    // Settings that could not be stored are not rendered.
    if (format != 0 && !options.Leaving(settingsIndex, viewer)) {
      format = 0;
      App().run.AddToBatch = 0;
    }
  }
  setup::ReleaseEditorBusy();
  return format;
}

void FormUnloadProject() {
  setup::CameraViewsDialog().FormUnloadProject();
  setup::MaterialLibraryDialog().FormUnloadProject();
}

std::int32_t ShowMaterialList(std::int32_t database) {
  if (setup::TakeEditorBusy() != 0) return 0;
  setup::MaterialLibrary& library = setup::MaterialLibraryDialog();
  library.Begin(database);
  setup::RunMaterialLibraryDialog(library);
  const std::int32_t chosen = library.chosen();
  setup::ReleaseEditorBusy();
  return chosen;
}

}  // namespace quillan::shell

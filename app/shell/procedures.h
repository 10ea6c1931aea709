// Procedures that the program's windows call by name. Those of the shell's
// own windows run their controllers; those of windows that other modules
// build run the module's entry of the table in modules.h, and where no
// module has filled it they say so in a plain message and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillan/scene_records.h"

namespace quillan::shell {

// Projects.
void NewProject();
void OpenProjectCommand();
void OpenRecentProject(int item);
// Closes the open project, when there is one.
void CloseProject();

// Rendering.
void RenderImage();
void RunBatch();
void ViewImage();
// The render-name dialog, shown by the rendering options after OK or Batch:
// true when a name was chosen (it is then in ProjectBaseName), false when
// the user went back to the options.
bool ChooseRenderName();

// Viewer windows. OpenViewer opens one for a view showing the camera and
// returns the slot it took (0 when none could open); the others act on the
// slot's window; ViewerSlotsInUse lists the open ones.
int OpenViewer(const std::string& caption, const CameraRecord& camera);
void CloseViewer(int slot);
void RegenerateViewport(int slot, const CameraRecord& camera);
void RepaintViewer(int slot);
std::vector<int> ViewerSlotsInUse();

// Materials and the set-up dialogs. TakeMaterialFromLibrary is the
// library command of the tool bar and the popup.
void TakeMaterialFromLibrary();
// The material editor on material `material` of the database (0: a new
// one); true when the user saved it (CurrentMaterial is then the saved one).
bool ShowMaterial(std::int32_t database, std::int32_t material);
// The material library browser over the database's materials: the index
// of the material chosen, 0 for none.
std::int32_t ShowMaterialList(std::int32_t database);
void ShowLights(std::int32_t database, int preselected);
void ShowCameras(std::int32_t database);

// The camera views: 1 when views were chosen (the viewers are then open),
// 0 when cancelled or when another set-up dialog runs.
std::int16_t ShowViewports(std::int32_t database);
// The camera (its record index) that the viewer in the slot shows, 0 for none.
std::int32_t GetCamera(std::int32_t viewer);
// A camera changed: the views that show it are regenerated.
void UpdateViewport(std::int32_t cameraIndex);
// Every viewer window closes and one opens per view with a camera.
void ResetViewports();
// The rendering options for the viewer in the slot: the chosen image format
// 1..4 after OK or Batch (settings stored in the project and in
// CurrentRenderSettings; AddToBatch set by Batch), 0 when cancelled or when
// another set-up dialog runs.
std::int16_t ShowOutput(std::int32_t database, int settingsIndex, int viewer);
// A project closes: every set-up dialog forgets the project it loaded.
void FormUnloadProject();

// The wireframe editor. OpenEditorWindow shows the editor window and tells
// whether it could; HideEditorWindow hides it. SaveWireframeAs offers to save
// a wireframe that is not empty.
bool OpenEditorWindow();
void HideEditorWindow();
void RebuildEditorScene();
void EndPointEdit();
void SaveWireframeAs();
void LoadWireframeCommand();
void SaveWireframeCommand();
void EditorToolButton(int index);

// The boolean dialog: opened by the editor's boolean button; a left click
// of the editor while it picks operands (in the editor window's pixels).
void StartBoolean();
void PickSolidForBoolean(double x, double y);

// The main window's parts that other windows use: the status panel, the
// progress of a viewer's repaint, and the commands that need the databases
// (disabled while a rendering has them closed). Nothing happens while the
// main window is not loaded.
void ShowStatusText(const std::string& text);
void BeginRegenProgress(int objects);
void StepRegenProgress(int value);
void EndRegenProgress();
void SetDatabaseCommandsEnabled(bool enabled);

// The message of a command whose window is not there yet.
void NotAvailableYet(const std::string& what);

}  // namespace quillan::shell

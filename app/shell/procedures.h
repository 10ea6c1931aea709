// Procedures that the main window's commands call by name and whose windows
// are built elsewhere. Where a window does not exist yet, its procedure says
// so in a plain message and changes nothing.
#pragma once

#include <cstdint>
#include <string>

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

// Materials and the set-up dialogs.
void TakeMaterialFromLibrary();
void ShowLights(std::int32_t database, int preselected);
void ShowCameras(std::int32_t database);
void ShowViewports(std::int32_t database);
void ShowOutput(std::int32_t database, int settingsIndex, int viewer);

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

// The message of a command whose window is not there yet.
void NotAvailableYet(const std::string& what);

}  // namespace quillan::shell

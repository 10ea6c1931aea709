// The windows of the program that other modules build (the set-up dialogs,
// the wireframe editor, the boolean dialog), as the shell reaches them: one
// table of procedures that each module fills once at start-up, before Main.
// The shell and the modules call the procedures of procedures.h by name;
// each runs its entry of this table, or says "not available yet" (or gives
// its neutral answer) while no module has filled it. So the shell never
// names a module, and the modules depend on the shell, never the reverse.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quillan::shell {

class frmMain;

// The set-up dialogs, each entry under the editor-busy guard.
struct SetupProcedures {
  // frmViewport: 1 when views were chosen; the camera a viewer slot shows;
  // a camera changed; the viewers opened again from the view table.
  std::function<std::int16_t(std::int32_t database)> ShowViewports;
  std::function<std::int32_t(std::int32_t viewer)> GetCamera;
  std::function<void(std::int32_t cameraIndex)> UpdateViewport;
  std::function<void()> ResetViewports;
  // frmOutput: the chosen image format 1..4, 0 when cancelled.
  std::function<std::int16_t(std::int32_t database, int settingsIndex, int viewer)> ShowOutput;
  // frmListMaterial: the index of the chosen material, 0 for none.
  std::function<std::int32_t(std::int32_t database)> ShowMaterialList;
  // frmEditMaterial: true when the user saved the material.
  std::function<bool(std::int32_t database, std::int32_t material)> ShowMaterial;
  // frmLightEdit, showing first the light at the list position.
  std::function<void(std::int32_t database, int position)> ShowLights;
  // frmEditCamera.
  std::function<void(std::int32_t database)> ShowCameras;
};

// The wireframe editor: its window frmChildEditor and its controls on the
// main window.
struct EditorProcedures {
  // Shows the editor window; false when it could not.
  std::function<bool()> OpenEditorWindow;
  std::function<void()> HideEditorWindow;
  std::function<void()> RebuildEditorScene;
  std::function<void()> EndPointEdit;
  // Offers to save a wireframe that is not empty.
  std::function<void()> SaveWireframeAs;
  std::function<void()> LoadWireframeCommand;
  std::function<void()> SaveWireframeCommand;
  // Button Command2(index) of the top tool bar.
  std::function<void(int index)> EditorToolButton;
};

// The boolean dialog frmBoolean.
struct BooleanProcedures {
  std::function<void()> StartBoolean;
  // A left click of the editor in boolean picking, in the editor window's pixels.
  std::function<void(double x, double y)> PickSolidForBoolean;
};

struct ModuleProcedures {
  SetupProcedures setup;
  EditorProcedures editor;
  BooleanProcedures boolean;
  // A project closes: each form that keeps the project's database adds its
  // FormUnloadProject here, and closing a project runs every one in the
  // order added.
  std::vector<std::function<void()>> formUnloadProject;
  // Run once the main window is built, before it is shown: a module
  // connects its controls of the main window here.
  std::vector<std::function<void(frmMain&)>> mainWindowBuilt;
};

// The table of the running program.
ModuleProcedures& Modules();

}  // namespace quillan::shell

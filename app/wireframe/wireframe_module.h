// The wireframe editor as a module of the program: the one call that plugs
// it into the shell's table at start-up, and what tests reach of it.
#pragma once

#include "modules.h"

namespace quillan::wireframe {

class EditorController;
class frmChildEditor;
class frmLayerName;

// Fills the editor's entries of the shell's table and connects the editor's
// controls of the main window when it is built. Called once, before the
// shell starts.
void Register(shell::ModuleProcedures& modules);

// The editor of the running program, null until the editor was first opened.
EditorController* Editor();
frmChildEditor* EditorWindow();
frmLayerName* LayersDialog();
// Closes the editor and releases it (the program's end; tests).
void ReleaseEditor();

}  // namespace quillan::wireframe

// The boolean dialog as a module of the program: the one call that plugs it
// into the shell's table at start-up, and what tests reach of it.
#pragma once

#include "modules.h"

namespace quillan::boolean {

class BooleanDialog;
class frmBoolean;

// Fills the boolean entries of the shell's table (StartBoolean,
// PickSolidForBoolean). Called once, before the shell starts.
void Register(shell::ModuleProcedures& modules);

// The dialog of the running program and its window, none until it was
// first opened.
BooleanDialog* Dialog();
frmBoolean* DialogWindow();
// Closes the dialog and releases what it keeps (the program's end; tests).
void ReleaseBoolean();

}  // namespace quillan::boolean

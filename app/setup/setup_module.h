// The set-up dialogs as a module of the program: their entry procedures and
// the one call that plugs them into the shell's table at start-up.
#pragma once

#include <cstdint>

#include "modules.h"

namespace quillan::setup {

// The entry procedures. Each runs its dialog under the editor-busy guard and
// returns at once, opening nothing, while another set-up dialog runs.
// The camera views: 1 when views were chosen (the viewers are then open).
std::int16_t ShowViewports(std::int32_t database);
// The rendering options for the viewer in the slot: the chosen image format
// 1..4 after OK or Batch, 0 when cancelled or when the settings could not be
// stored.
std::int16_t ShowOutput(std::int32_t database, int settingsIndex, int viewer);
// The material library browser: the index of the material chosen, 0 for none.
std::int32_t ShowMaterialList(std::int32_t database);
// The material editor on a material of the database (0: a new one): true
// when it was saved (CurrentMaterial then holds its index).
bool ShowMaterial(std::int32_t database, std::int32_t material);

// Fills the set-up dialogs' entries of the table and adds their
// FormUnloadProject. Called once, before the shell starts.
void Register(shell::ModuleProcedures& modules);

}  // namespace quillan::setup

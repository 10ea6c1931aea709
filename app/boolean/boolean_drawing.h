// The boolean dialog's glue to the wireframe editor: which entities may be
// operands, a result drawn as a polyface entity and taken out again, and the
// detached copy that keeps a hidden operand until it is given back.
#pragma once

#include <cstdint>
#include <string>

#include "quillan/ent.h"
#include "quillan/solid.h"

namespace quillan::wireframe {
class EditorController;
}

namespace quillan::boolean {

// True for a polyface mesh (a POLYLINE whose flags are exactly 64), the only
// kind of entity the engine can read as a solid.
bool IsBooleanOperand(const entity* ent);

// Puts a copy of the result into the drawing: a polyface POLYLINE on the
// layer in the colour, line type "CONTINUOUS", keeping its own copy of the
// solid in its extended data, added to the store and shown. The result
// stays the caller's. None (and nothing added) for a result without faces,
// an editor without store, or when memory runs out.
entity* DrawBooleanResult(wireframe::EditorController& editor, const solid* result, std::int32_t colour,
                          const std::string& layer);

// Takes a drawn entity out of the drawing and releases it with its solid;
// the window is repainted.
void RemoveFromDrawing(wireframe::EditorController& editor, entity* ent);

// A detached copy of an entity with its geometry and extended data (solids
// copied too), owned by the caller; none when memory runs out.
entity* CopyOperand(const entity* ent);

}  // namespace quillan::boolean

// The program's string table: captions, tool-bar hints and messages by resource id.
#include "string_table.h"

#include <map>

namespace quillan::forms {
namespace {

// The map is built on the first call and lives until the program ends. Being local to the
// function, it is ready even for a caller that runs during the start-up of another file's statics.
const std::map<int, std::string>& table() {
  // The ids have gaps, such as 9, 12 and 64 to 67, so they cannot serve as positions in an array.
  // Each id must be listed once: a repeated key compiles without an error, but the map keeps only
  // one of the texts.
  static const std::map<int, std::string> t = {
      {0, "0"},
      {2, "Quillan"},
      {3, "Version 1.1 - 3-D modelling and scene set-up for a photo-realistic ray tracer"},
      {4, "Start Up"},
      {5, "Project"},
      {6, "(none)"},
      // Hints of the renderer tool bar.
      {7, "Start a new project"},
      {8, "Open an existing project"},
      {10, "Tile Viewports"},
      {11, "Maximize Viewport"},
      {13, "Show Materials"},
      {14, "Edit Lights"},
      {15, "Edit Camera"},
      {16, "Select Views"},
      {17, "Render Image"},
      {18, "View Image"},
      {19, "Program Help"},
      {20, "Start Batch Render"},
      {21, "No Function"},
      // Hints of the wireframe editor's tool bars.
      {22, "3-D Volumes"},
      {23, "Surfaces"},
      {24, "Curves"},
      {25, "Arcs"},
      {26, "Lines"},
      {27, "Circles"},
      {28, "Edit"},
      {29, "Boolean Operations"},
      {30, "Layers"},
      {31, "Clear the wireframe screen"},
      {32, "Redraw the wireframe screen"},
      {33, "Grid choices"},
      {34, "Open a previously stored wireframe"},
      {35, "Save the wireframe as a dxf"},
      {36, "Blocks"},
      {37, "Pyramids"},
      {38, "Cones"},
      {39, "Spheres"},
      {40, "Toruses"},
      {41, "Cylinders"},
      {42, "Surface Of Revolution"},
      {43, "Returns a surface made from four Bezier curves"},
      {44, "Returns a surface made from four B-spline curves"},
      {45, "Returns a surface made from four Catmull-Rom curves"},
      {47, "Returns a Bezier curve given four control points"},
      {48, "Returns a B-spline curve given four control points"},
      {49, "Returns a Catmull-Rom curve given four control points"},
      // The quit question.
      {51, "Are you sure you wish to quit Quillan?"},
      {52, "Leaving Quillan..."},
      {53, "Move an object"},
      {54, "Copy an object"},
      {55, "Erase an object"},
      {56, "Rotate an object about the z axis"},
      {57, "Rotate an object about the x and y axes"},
      {58, "Make multiple copies and rotations of an object"},
      {60, "Make grid using lines"},
      {61, "Make grid using dots"},
      {62, "Make grid using crosshairs"},
      {63, "Turn grid off"},
      // Hints of the mode buttons.
      {68, "Wireframe Editor"},
      {69, "Renderer"},
  };
  return t;
}

}  // namespace

// Returns a copy that the caller may change without touching the table. Id 10 gives "Tile
// Viewports"; id 9 has no entry and gives an empty string, with no error raised.
std::string resourceString(int id) {
  // The table is const, so find is used: operator[] would need to insert missing ids.
  auto it = table().find(id);
  return it == table().end() ? std::string() : it->second;
}

}  // namespace quillan::forms

// Reading a project for a render: the render settings, the camera they name,
// the lights and every scene object with its instance and its material tree,
// turned into the render model.
#pragma once

#include <string>

#include "quillan/ray/model.h"
#include "quillan/scene_instance.h"

namespace quillan::scene {
class Database;
}

namespace quillan::ray {

// The triangles an object instance renders as, in the instance's own
// coordinates, with its object matrix:
//   158, 181  the triangle;
//   207       the grid of quads between neighbouring points, wrapping round
//             both ways when the mesh is closed;
//   230       its faces (quads as two triangles);
//   216       its bands as the viewers outline them: an extruded band is the
//             solid between heights 0 and 1, a flat band a ribbon at height
//             0; a flat band without width has no area and renders nothing.
// Other type codes render nothing. Meshes and paths get smooth normals where
// neighbouring faces meet at a shallow angle; sharper edges stay hard.
// False (with error) for geometry that cannot be rendered.
bool instanceMesh(const SceneInstance& instance, Mesh& out, std::string& error);

// What an object without a material (index 0) wears: a light grey matte with
// a soft highlight.
Material defaultMaterial();

// Everything a render of settings record settingsIndex needs, from an open
// scene database. LightCount 0 in the settings means every light of the
// project. False with a message for the user on anything missing or damaged.
bool loadScene(scene::Database& db, int settingsIndex, Scene& out, std::string& error);

// The same from a project file, which is opened, read and closed again
// before this returns (a scene database is held while it is open).
bool loadProject(const std::string& path, int settingsIndex, Scene& out, std::string& error);

}  // namespace quillan::ray

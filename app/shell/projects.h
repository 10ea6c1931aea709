// Projects: a new project by importing a DXF wireframe, opening one (from
// the Open dialog or the recent list), closing it, and the two scene
// databases that an open project holds (the project and the material
// library). Everything works on the shared state; the windows it touches
// (status panel, tool bars, viewers, material list) are reached through the
// procedures they publish.
#pragma once

#include <cstdint>
#include <string>

#include "quillan/scene_message.h"
#include "quillan/scene_records.h"
#include "state.h"

namespace quillan::shell {

// ---- 3-D vectors, result first ---------------------------------------------------
inline void VecAdd(Vec3& r, const Vec3& a, const Vec3& b) { r = {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline void VecCross(Vec3& r, const Vec3& a, const Vec3& b) {
  r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// ---- The two databases -----------------------------------------------------------
// The library first, then the project. False (with a message) when the
// project did not open; a library that does not open is reported and the
// project works without it.
bool OpenDatabases(AppState& state);
// The project first, then the library, each only when it is open.
void CloseDatabases(AppState& state);

// The material library a change can go to: the user's own copy in the data
// folder, made from the shipped library (which is never written) the first
// time it is needed, and opened in its place when the shipped one was open.
// False, with a message, when no copy could be made; the library is then
// open as it was.
bool UseOwnLibrary(AppState& state);

// Both databases closed while a rendering reads the project file, and
// opened again when the guard goes. Meanwhile the commands that need them
// are disabled. Viewers that showed the project are set up again on the
// reopened database (its handle is a new one).
class DatabasesClosedForRendering {
 public:
  explicit DatabasesClosedForRendering(AppState& state);
  ~DatabasesClosedForRendering();
  DatabasesClosedForRendering(const DatabasesClosedForRendering&) = delete;
  DatabasesClosedForRendering& operator=(const DatabasesClosedForRendering&) = delete;

 private:
  AppState& state_;
  bool projectWasOpen_ = false;
};

// Sends the import (513): the converter makes the project file from the
// source. The router's result comes back; handle is the new, open project
// database, 0 when the import failed.
std::int32_t ImportFile(const std::string& converterPath, const std::string& sourcePath, const std::string& projectPath,
                        std::int32_t& handle);

// The one default light of a new project: a white point light in the middle
// of the scene box, named "LIGHT SOURCE " and its index. database must be
// open. False when it could not be added.
bool AddDefaultLights(AppState& state, std::int32_t database);

// The commands. Each asks before it closes an open project.
void NewProject(AppState& state);
void OpenProjectCommand(AppState& state);
void OpenRecentProject(AppState& state, int item);
// Opens ProjectPath: the databases, the camera views, the material list.
void OpenProject(AppState& state);
// Closes the open project, when there is one: viewers, dialogs that hold
// it, databases, selection and names.
void CloseProject(AppState& state);

// The path the automatic import after a mode switch reads: the saved
// wireframe's full path.
std::string AutoImportSource(const AppState& state);

// Commands that read or write a database wait while a rendering has the
// databases closed.
bool DatabasesBusy(const AppState& state);

}  // namespace quillan::shell

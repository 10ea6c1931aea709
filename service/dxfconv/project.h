// A new project from a DXF wireframe: the drawing's objects, render
// settings 1 and four cameras, written in one transaction to a file beside
// the project path and put in place only when it is complete, as every
// project file is (project_files.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter.h"
#include "quillan/scene_records.h"

namespace quillan::dxfconv {

// Render settings 1 of a new project over its scene box.
RenderSettingsRecord render_settings(const Box& box);

// "TOP", "FRONT", "SIDE" and "PERSPECTIVE", each aimed at the box's centre
// from where the whole box fits the picture.
std::array<CameraRecord, 4> standard_cameras(const Box& box);

struct ImportResult {
  SceneStatus status = SceneStatus::Done;
  std::string error;          // why it failed, for the user
  std::int32_t handle = 0;    // the open, registered project; 0 on failure
  std::size_t objects = 0;
  std::string warning;        // what the project does not show of the drawing, for the user; "" for nothing
};

// Imports source as a new project at project. A project there that is open
// anywhere is refused as in use. On failure a project that was there
// before is untouched (or, when none was, there is none); only a project
// made and put in place that cannot be opened at once (another program
// took it that moment) stays, with a message that says so. Leftovers of
// interrupted imports in the folder are removed first.
ImportResult import_dxf(const std::string& source, const std::string& project, const Limits& limits = {}) noexcept;
// The same from a drawing already in a store.
ImportResult import_store(data_area& drawing, const std::string& project, const Limits& limits = {}) noexcept;

}  // namespace quillan::dxfconv

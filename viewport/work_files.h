// The regeneration of one viewer's picture into its two work files:
// VIEWPORT.LSn, the screen lines of every object, and VIEWPORT.NDn, the cell
// index that rectangle picks read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillan/scene_instance.h"
#include "quillan/scene_records.h"
#include "quillan/viewport_record.h"

namespace quillan::viewport {

// Work files are created with this mode (less the umask).
inline constexpr unsigned kWorkFileMode = 0644;

// Both grids' head tables of a slot: (ScreenHeight >> 4) + 1 rows of
// (ScreenWidth >> 4) + 1 ND offsets each, row major, 0 for an empty cell.
struct HeadTables {
  std::vector<std::int32_t> a, b;
};

// The objects of a picture in walk order: draw(id, instance) for each, the
// instance none for an object that has none.
using ObjectVisitor = std::function<void(std::int32_t id, const SceneInstance* instance)>;
using ObjectWalk = std::function<void(const ObjectVisitor& draw)>;

// The objects of a scene database as db walks them, each instance loaded
// for its draw and released after it.
ObjectWalk database_walk(std::int32_t database);

// How the drawing hands its lines to the writing of the files: a writer
// thread, so that the two overlap, or none; in chunks of so many lines. The
// files do not depend on either.
struct WriteOptions {
  bool worker = true;
  std::size_t chunk_lines = 1 << 14;
};

// Draws the objects and rewrites both files completely: each is created
// when missing, written over and cut to its new length, and closed again.
// The record must hold a completed screen (sizes 1..32767, consistent cell
// counts and offsets). False when a path is missing or a file cannot be
// opened or written (a full disk), with the reason in the user's words in
// error; the files are then left empty and the tables zero.
bool write_work_files(const ViewportRecord& record, const CameraRecord& camera, const ObjectWalk& objects,
                      HeadTables& tables, std::string& error, const WriteOptions& options = {});

}  // namespace quillan::viewport

// The regeneration of one viewer's picture into its two work files:
// VIEWPORT.LSn, the screen lines of every object, and VIEWPORT.NDn, the cell
// index that rectangle picks read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Walks the record's database and rewrites both files completely: each is
// created or truncated, written, and closed again. The record must hold a
// completed screen (sizes 1..32767, consistent cell counts and offsets).
// False when a path is missing or a file cannot be opened or written (a
// full disk), with the reason in the user's words in error; the files are
// then left empty and the tables zero.
bool write_work_files(const ViewportRecord& record, const CameraRecord& camera, HeadTables& tables, std::string& error);

}  // namespace quillan::viewport

// The one way a project file (any scene database file) is replaced: the new
// file is made complete aside and synced; the file under the name is
// refused when it is open anywhere (this process or another), else locked;
// its journals, which belong to it alone, are removed under that lock; the
// new file is renamed over it and the folder synced. A crash at any moment
// leaves the old file or the new one under the name, whole, never one with
// a log of the other. Messages name the files as the user knows them.
#pragma once

#include <string>

#include "quillan/platform/files.h"
#include "quillan/scene_message.h"

namespace quillan::scene {

// Done when target could be replaced now (missing, or closed everywhere);
// FileError with a message ("... is in use by another program or window")
// when not. A check only: the replacement checks again under its lock.
SceneStatus check_replaceable(const std::string& target, std::string& error);

// Puts finished, a complete database file that its writer has closed, in
// place at target. On failure target is as it was and finished is left.
SceneStatus publish_project(const std::string& finished, const std::string& target, std::string& error);
// The same for a file written aside (its target), which the caller closed
// every connection to. On failure the WriteAside still owns its temporary.
SceneStatus publish_project(platform::files::WriteAside& file, std::string& error);

// A copy of the database file source at target, through SQLite's backup of
// an open connection (so a log beside source is part of the copy), put in
// place by publish_project. Refused when source or target is in use. The
// source is only read, unless a log beside it must be finished first.
SceneStatus copy_project(const std::string& source, const std::string& target, std::string& error);

// Removes what interrupted imports and copies left in folder (hidden
// temporaries no living writer holds, and their journals).
void remove_leftovers(const std::string& folder);

}  // namespace quillan::scene

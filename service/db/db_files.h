// What the scene database and its file replacements share inside the
// library: the files this process holds open, SQLite's lock bytes, and the
// words a failure is told in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "quillan/scene_message.h"

struct sqlite3;

namespace quillan::scene::detail {

// SQLite's locks on a database file (its unix layer): the pending and
// reserved bytes and the shared range, 512 bytes from 1 GiB. A write lock
// over all of them conflicts with every connection that has the file open
// in WAL mode, and keeps every new one out.
inline constexpr off_t kLockStart = 0x40000000;
inline constexpr off_t kLockBytes = 512;
inline constexpr off_t kSharedStart = kLockStart + 2;
inline constexpr off_t kSharedBytes = 510;

// How long an open or a replacement waits for a file another process is
// opening or closing at the same moment, before it says "in use".
inline constexpr std::chrono::milliseconds kBusyWait{2500};
// A short random pause between tries, so that two processes that met do
// not meet again.
void pause_before_retry();

// A file by its identity, so that two names of one file are one.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool valid = false;
};
FileId file_id(const std::string& path);
inline bool same_file(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// The files this process holds open through a Database. Opening and
// closing a descriptor of such a file would drop SQLite's record locks on
// it (a rule of POSIX locks), so the library touches them only through
// their connection. A claim fails when the file is claimed already.
class FileClaim {
 public:
  FileClaim() = default;
  explicit FileClaim(const FileId& id);
  ~FileClaim() { release(); }
  FileClaim(FileClaim&& other) noexcept;
  FileClaim& operator=(FileClaim&& other) noexcept;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  bool held() const { return held_; }
  const FileId& id() const { return id_; }
  void release();

 private:
  FileId id_;
  bool held_ = false;
};
bool open_here(const std::string& path);

// A failure in the user's words: "NAME cannot be VERB: REASON. ADVICE"
// from SQLite's result code and the system's error number (0 when none).
std::string failure_text(const std::string& name, const char* verb, int sqlite_code, int system_error);
// "REASON. ADVICE" alone.
std::string failure_reason(int sqlite_code, int system_error);
// The same from a system error alone.
std::string system_failure_text(const std::string& name, const char* verb, int system_error);
// "NAME is in use by another program or window ..."
std::string in_use_text(const std::string& name, const char* verb);
// True for SQLite's busy and locked results.
bool busy_code(int sqlite_code);

// A copy of the database of connection source (shown as name) through
// SQLite's backup, written aside and put in place at target as every
// project file is (see project_files.h).
SceneStatus copy_database(sqlite3* source, const std::string& name, const std::string& target, std::string& error);

}  // namespace quillan::scene::detail

// The files this process holds open, retry pauses, and failures told in the user's words.
#include "db_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "quillan/platform/files.h"

namespace quillan::scene::detail {

namespace {

// Keeps one process-wide set of claimed files, keyed by device and inode, and turns error codes
// into sentences for the user. A path goes through file_id to an identity, FileClaim enters that
// identity in the set for as long as it is held, and open_here looks it up; one mutex guards the
// set. The text functions choose a reason and advice from the SQLite code, falling back on the
// system error where that says more, then join them.
struct Claims {
  std::mutex lock;
  std::set<std::pair<dev_t, ino_t>> files;
};

Claims& claims() {
  static Claims c;
  return c;
}

struct Words {
  std::string reason, advice;
};

Words system_words(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return {"the disk is full", "Free some space and try again."};
    case EACCES:
    case EPERM: return {"you have no permission to use it there", "Ask for permission, or use a folder of your own."};
    case EROFS: return {"the disk is read-only", "Save a copy on a disk you can write to."};
    case ENOMEM: return {"there is not enough memory", "Close other programs and try again."};
    // Zero means no system error was recorded, so it gets the same general disk wording as EIO.
    case 0:
    case EIO: return {"the disk reported an error", "Check the disk and try again."};
    default: return {platform::files::describe(error), "Check the disk and try again."};
  }
}

Words sqlite_words(int code, int system_error) {
  // Extended result codes keep the primary code in the low byte: 778 (SQLITE_IOERR_WRITE) & 0xFF
  // is 10, SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_FULL: return system_words(ENOSPC);
    case SQLITE_READONLY:
      if (system_error == EROFS) return system_words(EROFS);
      return {"Quillan may only read it where it is",
              "Save a copy in a folder you can write to, and change that."};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {"it is in use by another program or window", "Close it there and try again."};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return {"it is damaged", "Open a copy saved earlier, or import its wireframe again."};
    case SQLITE_NOMEM: return system_words(ENOMEM);
    // These codes say that access failed but not why, so the system error picks the words.
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return system_words(system_error);
    default:
      return {std::string("an internal error occurred (") + sqlite3_errstr(code) + ")", "Please report it."};
  }
}

std::string sentence(const std::string& name, const char* verb, const Words& w) {
  return name + " cannot be " + verb + ": " + w.reason + ". " + w.advice;
}

std::string joined(const Words& w) { return w.reason + ". " + w.advice; }

}  // namespace

void pause_before_retry() {
  // Seeded per thread from process and thread ids, so that processes and threads which collide
  // draw different pauses.
  thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) * 2654435761u ^
                                       static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  // The remainder is 0 to 18, giving 2 to 20 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 19));
}

FileId file_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

FileClaim::FileClaim(const FileId& id) : id_(id) {
  if (!id.valid) return;
  Claims& c = claims();
  std::lock_guard g(c.lock);
  // False when the pair is already in the set; this object then holds nothing, and its destructor
  // leaves the first claim alone.
  held_ = c.files.emplace(id.device, id.inode).second;
}

// Clearing the source's flag keeps its destructor from erasing the claim that moved here.
FileClaim::FileClaim(FileClaim&& other) noexcept : id_(other.id_), held_(std::exchange(other.held_, false)) {}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    // Must come before id_ is overwritten, because release erases by id_.
    release();
    id_ = other.id_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

void FileClaim::release() {
  if (!held_) return;
  Claims& c = claims();
  std::lock_guard g(c.lock);
  c.files.erase({id_.device, id_.inode});
  held_ = false;
}

bool open_here(const std::string& path) {
  // Uses stat, which opens no descriptor and so leaves SQLite's locks in place. A path that cannot
  // be examined counts as not open.
  const FileId id = file_id(path);
  if (!id.valid) return false;
  Claims& c = claims();
  std::lock_guard g(c.lock);
  return c.files.count({id.device, id.inode}) != 0;
}

std::string failure_text(const std::string& name, const char* verb, int sqlite_code, int system_error) {
  return sentence(name, verb, sqlite_words(sqlite_code, system_error));
}

std::string failure_reason(int sqlite_code, int system_error) { return joined(sqlite_words(sqlite_code, system_error)); }

std::string system_failure_text(const std::string& name, const char* verb, int system_error) {
  return sentence(name, verb, system_words(system_error));
}

std::string in_use_text(const std::string& name, const char* verb) {
  return sentence(name, verb, sqlite_words(SQLITE_BUSY, 0));
}

bool busy_code(int sqlite_code) {
  return (sqlite_code & 0xFF) == SQLITE_BUSY || (sqlite_code & 0xFF) == SQLITE_LOCKED;
}

}  // namespace quillan::scene::detail

// Project files replaced one way: complete aside, synced, target locked, its journals removed, renamed.
#include "quillan/project_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "db_files.h"
#include "quillan/scene_db.h"

namespace quillan::scene {

namespace files = platform::files;

namespace {

constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};

SceneStatus failed(std::string& error, std::string text) {
  error = std::move(text);
  return SceneStatus::FileError;
}

std::string not_a_file(const std::string& target) {
  return target + " cannot be saved: a folder or device has that name. Choose another name.";
}

// The lock that keeps every connection out of target while it is
// replaced; none when another holds the file (busy) or it cannot be had.
files::RangeLock lock_target(const std::string& target) {
  return files::RangeLock(target, detail::kLockStart, detail::kLockBytes, files::RangeLock::Mode::Exclusive);
}

// The replacement itself; move(replace) renames the new file to target.
template <class Move>
SceneStatus replace(const std::string& target, Move move, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + detail::kBusyWait;
  for (;;) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return failed(error, detail::system_failure_text(target, "saved", errno));
      const files::Status moved = move(files::Replace::No);
      if (moved) return SceneStatus::Done;
      if (moved.error == EEXIST) continue;  // made meanwhile: replaced as any other
      return failed(error, detail::system_failure_text(target, "saved", moved.error));
    }
    if (!S_ISREG(st.st_mode)) return failed(error, not_a_file(target));
    if (detail::open_here(target)) return failed(error, detail::in_use_text(target, "saved"));
    files::RangeLock lock = lock_target(target);
    if (!lock.held()) {
      if (lock.busy() && std::chrono::steady_clock::now() < deadline) {
        detail::pause_before_retry();
        continue;
      }
      return failed(error, lock.busy() ? detail::in_use_text(target, "saved")
                                       : detail::system_failure_text(target, "saved", lock.status().error));
    }
    struct stat locked {};
    if (::fstat(lock.fd(), &locked) != 0 || ::stat(target.c_str(), &st) != 0 || locked.st_ino != st.st_ino ||
        locked.st_dev != st.st_dev) {
      continue;  // replaced by someone else meanwhile
    }
    // A log or journal of the file that goes would be replayed into the
    // file that comes: it belongs to the old file alone.
    for (const char* tail : kJournals) {
      if (::unlink((target + tail).c_str()) != 0 && errno != ENOENT) {
        return failed(error, detail::system_failure_text(target, "saved", errno));
      }
    }
    const files::Status moved = move(files::Replace::Yes);
    if (!moved) return failed(error, detail::system_failure_text(target, "saved", moved.error));
    return SceneStatus::Done;
  }
}

}  // namespace

SceneStatus check_replaceable(const std::string& target, std::string& error) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    return errno == ENOENT ? SceneStatus::Done : failed(error, detail::system_failure_text(target, "saved", errno));
  }
  if (!S_ISREG(st.st_mode)) return failed(error, not_a_file(target));
  if (detail::open_here(target)) return failed(error, detail::in_use_text(target, "saved"));
  const files::RangeLock lock = lock_target(target);
  if (lock.busy()) return failed(error, detail::in_use_text(target, "saved"));
  if (!lock.held()) return failed(error, detail::system_failure_text(target, "saved", lock.status().error));
  return SceneStatus::Done;
}

SceneStatus publish_project(const std::string& finished, const std::string& target, std::string& error) {
  // Synced before the lock is taken: openers wait for no disk.
  if (const files::Status synced = files::syncFile(finished); !synced) {
    return failed(error, detail::system_failure_text(target, "saved", synced.error));
  }
  const SceneStatus st =
      replace(target, [&](files::Replace r) { return files::moveFile(finished, target, r); }, error);
  // The new name survives a crash once the folder is synced; the file is
  // in place either way.
  if (st == SceneStatus::Done) files::syncFolder(files::folderOf(target));
  return st;
}

SceneStatus publish_project(files::WriteAside& file, std::string& error) {
  const std::string& target = file.target();
  if (const files::Status synced = file.sync(); !synced) {
    return failed(error, detail::system_failure_text(target, "saved", synced.error));
  }
  return replace(target,
                 [&](files::Replace r) {
                   const files::Status s = file.commit(r);
                   return s || file.committed() ? files::Status{} : s;
                 },
                 error);
}

SceneStatus copy_project(const std::string& source, const std::string& target, std::string& error) {
  const detail::FileId from = detail::file_id(source), to = detail::file_id(target);
  if (detail::same_file(from, to)) {
    error = source + " cannot be copied onto itself. Choose another name.";
    return SceneStatus::BadMessage;
  }
  // Read only, unless a log beside it holds writes that only a writer
  // can finish (a program that was killed).
  struct stat log {};
  const bool finished = ::stat((source + "-wal").c_str(), &log) != 0 || log.st_size == 0;
  SceneStatus st = SceneStatus::Done;
  std::unique_ptr<Database> db =
      Database::open(source, finished ? OpenMode::ReadOnly : OpenMode::ExistingOnly, st, error);
  if (!db) return st;
  if ((st = db->write_copy(target)) != SceneStatus::Done) error = db->last_error();
  return st;
}

void remove_leftovers(const std::string& folder) {
  for (const char* tag : {"import", "part"}) files::removeAbandoned(folder, tag, detail::open_here);
}

namespace detail {

SceneStatus copy_database(sqlite3* source, const std::string& name, const std::string& target, std::string& error) {
  if (open_here(target)) return failed(error, in_use_text(target, "saved"));
  remove_leftovers(files::folderOf(target));
  files::WriteAside part(target, "part");
  if (!part.status()) return failed(error, system_failure_text(target, "saved", part.status().error));
  {
    FileClaim claim(file_id(part.temporary()));
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(part.temporary().c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The copy is nobody's until it is published: no journal, no syncs
    // (publishing syncs it whole), and in the end the journal of every
    // project, so that it opens without a write.
    if (rc == SQLITE_OK) {
      rc = sqlite3_exec(dest, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr,
                        nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
      sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
      rc = b ? sqlite3_backup_step(b, -1) : sqlite3_extended_errcode(dest);
      const int finished = b ? sqlite3_backup_finish(b) : rc;
      rc = rc == SQLITE_DONE ? finished : rc;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    const int system = dest ? sqlite3_system_errno(dest) : 0;
    if (rc != SQLITE_OK && dest != nullptr && sqlite3_extended_errcode(dest) != SQLITE_OK) rc = sqlite3_extended_errcode(dest);
    const int closed = sqlite3_close(dest);
    if (rc == SQLITE_OK) rc = closed;
    if (rc != SQLITE_OK) {
      // Damage can only be the source's: the copy is new.
      if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB) {
        return failed(error, failure_text(name, "copied", rc, 0));
      }
      return failed(error, failure_text(target, "saved", rc, system));
    }
  }
  return publish_project(part, error);
}

}  // namespace detail

}  // namespace quillan::scene

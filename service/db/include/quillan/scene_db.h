// The scene database: one SQLite file per database (projects, the material
// library, the preview scene). Index spaces are per record type, 1-based and
// dense; type 12 is one index space of mixed kinds; texture transforms have
// an index space of their own; names are kept per (type, index). Every write
// outside a batch is its own committed transaction.
//
// The router reaches it through handle_database_message; the import and the
// ray tracer use the Database class; the viewport module walks objects with
// the DB..._ functions. All share one registry of 32-bit handles.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillan/platform/files.h"
#include "quillan/scene_instance.h"
#include "quillan/scene_message.h"
#include "quillan/scene_records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillan::scene::detail {
class FileClaim;
}

namespace quillan::scene {

enum class OpenMode {
  CreateIfMissing,  // a missing file becomes an empty scene database
  ExistingOnly,     // a missing file is an error
  ReadOnly,         // an existing file, opened as a file Quillan cannot write is
};

struct StoredRecord {
  std::int32_t Kind = 0;
  std::vector<std::uint8_t> Data;
};

// One open scene database. Safe to share between threads: every call takes
// the database's lock. The file is held by this connection until it closes:
// another open of the same file (in this process or another) is refused as
// "in use", at once in this process, after a short wait for another one
// (which may be opening or closing it at that moment).
//
// A file Quillan cannot write (the file, its folder or the disk read-only)
// opens read-only, for viewing and rendering: nothing is written beside it,
// and every write is refused with a message that says why. Writers of
// Quillan are kept out while it is open.
class Database {
 public:
  static constexpr int kSchemaVersion = 1;
  static constexpr std::uint32_t kApplicationId = 0x51534442;  // "QSDB"

  // None on failure, with the status and a message for the user. Messages
  // name the file as shown_as when given (a file built aside for a project
  // is named as the project).
  static std::unique_ptr<Database> open(const std::string& path, OpenMode mode, SceneStatus& status,
                                        std::string& error, std::string_view shown_as = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }
  // The name messages give the file.
  const std::string& shown_name() const { return shown_; }
  bool read_only() const { return read_only_; }
  // The message of the last failed call.
  std::string last_error() const;

  // Records of any type but the transforms.
  SceneStatus count(std::int32_t type, std::int32_t& n);
  SceneStatus get(std::int32_t type, std::int32_t index, StoredRecord& out);
  SceneStatus put(std::int32_t type, std::int32_t index, std::int32_t kind, std::span<const std::uint8_t> data);
  SceneStatus add(std::int32_t type, std::int32_t kind, std::span<const std::uint8_t> data, std::int32_t& index);

  // Texture transforms: 192 bytes each.
  SceneStatus count_transforms(std::int32_t& n);
  SceneStatus get_transform(std::int32_t index, StoredRecord& out);
  SceneStatus put_transform(std::int32_t index, std::int32_t kind, std::span<const std::uint8_t> data);
  SceneStatus add_transform(std::int32_t kind, std::span<const std::uint8_t> data, std::int32_t& index);

  // Names: 32 Latin-1 bytes of the record (type, index), which must exist.
  // An unnamed record reads as 32 blanks.
  SceneStatus get_name(std::int32_t type, std::int32_t index, std::string& name);
  SceneStatus put_name(std::int32_t type, std::int32_t index, std::string_view name);

  // Typed records (row kind and length from the record type).
  template <class Record>
  SceneStatus add_record(const Record& r, std::int32_t& index) {
    std::uint8_t d[Record::kDataBytes];
    r.encode(d);
    return add(Record::kRecordType, Record::kKind, {d, Record::kDataBytes}, index);
  }
  template <class Record>
  SceneStatus get_record(std::int32_t index, Record& r) {
    StoredRecord s;
    if (SceneStatus st = get(Record::kRecordType, index, s); st != SceneStatus::Done) return st;
    std::uint8_t d[Record::kDataBytes] = {};
    std::memcpy(d, s.Data.data(), std::min(s.Data.size(), Record::kDataBytes));
    r = Record::decode(d);
    return SceneStatus::Done;
  }

  // Scene objects: the object record (type 3) and its instance, added in
  // one transaction; object ids are the object record indices.
  SceneStatus add_object(const ObjectRecord& record, const SceneInstance& instance, std::int32_t& index);
  SceneStatus put_instance(std::int32_t index, const SceneInstance& instance);
  // NotFound for an object without an instance, BadRecord for a damaged one.
  SceneStatus load_instance(std::int32_t index, SceneInstance& out);

  // Many writes as one transaction (the import): nothing of it is kept
  // unless it commits. A batch that is never committed rolls back.
  class Batch {
   public:
    explicit Batch(Database& db);
    ~Batch();
    SceneStatus commit();
    SceneStatus status() const { return begun_; }
   private:
    Database& db_;
    SceneStatus begun_;
    bool open_ = false;
  };

  // A copy of the whole database at another path, through SQLite's backup
  // (never a byte copy: the log holds what the file does not yet). The copy
  // replaces a file at path as every project file is replaced (see
  // project_files.h); it is refused when that file is open anywhere.
  SceneStatus write_copy(const std::string& path);

  // Writes the log back into the file, so that the file alone holds every
  // write. FileError when it cannot (a full disk): the database stays open
  // and usable, the log keeps every write, and a later call may succeed.
  SceneStatus write_back();

  // For a file being built aside that no one else sees yet (the import's):
  // no journal and no syncs from now on, so each page is written once. A
  // crash or a failed batch leaves the file damaged: throw it away then.
  SceneStatus write_unjournalled();
  // Back to the journal of every project, before the file built aside is
  // closed and published, so that opening it needs no write.
  SceneStatus write_journalled();

 private:
  enum class Access { Read, Write };
  struct Opening;
  Database(sqlite3* db, std::string path, std::string shown, bool read_only);
  static std::unique_ptr<Database> try_open(Opening& o);
  sqlite3_stmt* prepare(int slot, const char* sql);
  SceneStatus fail(SceneStatus s, const std::string& what);
  // The last SQLite failure, in the user's words (never the SQL).
  SceneStatus sql_fail(Access access);
  SceneStatus exec(const char* sql, Access access = Access::Write);
  SceneStatus record_exists(std::int32_t type, std::int32_t index);
  SceneStatus count_locked(const char* sql, int slot, std::int32_t type, std::int32_t& n);
  // A lookup: read() gets the row, or NotFound with the text missing (none
  // when missing is empty).
  template <class Read>
  SceneStatus lookup(int slot, const char* sql, std::initializer_list<std::int32_t> keys, const std::string& missing,
                     Read read);
  // An update or upsert; NotFound with the text missing when no row changed.
  SceneStatus change(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                     std::span<const std::uint8_t> data, const std::string& missing);
  // An insert that returns the new index.
  SceneStatus append(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                     std::span<const std::uint8_t> data, std::int32_t& index);
  SceneStatus put_instance_blob(std::int32_t index, std::span<const std::uint8_t> blob);

  mutable std::recursive_mutex lock_;
  sqlite3* db_;
  std::string path_;
  std::string shown_;
  bool read_only_;
  std::string error_;
  std::vector<sqlite3_stmt*> statements_;
  std::unique_ptr<detail::FileClaim> claim_;
  // A read-only file's shared lock, which keeps Quillan's writers out.
  platform::files::RangeLock hold_;
};

// ---- Handles ------------------------------------------------------------------
// 32-bit ids, never 0 and never reused, so a stale handle finds nothing.

std::int32_t register_database(std::shared_ptr<Database> db);
std::shared_ptr<Database> find_database(std::int32_t handle);
// Opens and registers; 0 on failure (status and error say why).
std::int32_t open_database(const std::string& path, OpenMode mode, SceneStatus& status, std::string& error);
// Unregisters and closes, after writing a copy to copy_path when that names
// another file. UnknownDatabase for a handle that is not open. When the copy
// or the write-back of the log fails (a full disk, the copy's name in use)
// the close fails with the reason and the handle stays open and usable.
SceneStatus close_database(std::int32_t handle, const char* copy_path, std::string& error);
// Unregisters and closes without asking that the log be written back: what
// it holds stays beside the file, and its next open finishes it.
SceneStatus release_database(std::int32_t handle);

// ---- Messages ------------------------------------------------------------------
// Answers 259, 260, 269 and 279-301 in place, never writing beyond length.
// The status goes to the reply's Spare field; the result is 0 when done and
// -1 otherwise (with the reason in last_message_error).
std::int32_t handle_database_message(std::uint8_t* message, std::size_t length, const char* path) noexcept;
// The message of the last failed database message of this thread.
const std::string& last_message_error();
void set_last_message_error(std::string text);
// What the last message of this thread that succeeded could not do as the
// file asked (the import: what of the drawing the project does not show),
// for the user; "" for nothing.  The messages that say such things set it.
const std::string& last_message_warning();
void set_last_message_warning(std::string text);

// For the catch (...) of an entry no exception may leave (a flat function, a
// noexcept handler), and only there: keeps the text of the exception being
// handled as the last message error and returns its status. Running out of
// memory is a FileError ("There is not enough memory ..."), anything else an
// InternalError with the exception's own text.
SceneStatus note_exception() noexcept;

}  // namespace quillan::scene

// ---- The object walk of the viewport module ------------------------------------
// Results: 0 when done, else a SceneStatus code. An unknown or closed handle
// gives id 0 and no instance.
extern "C" {
// *id := the first record id of the type (object ids are 1..N), 0 when none.
std::int32_t DBGotoFirst_(std::int32_t database, std::int32_t record_type, std::int32_t* id);
// *id := the id after *id, 0 at the end.
std::int32_t DBGotoNext_(std::int32_t database, std::int32_t record_type, std::int32_t* id);
// *cell := the object's instance, valid until unloaded; none on failure.
std::int32_t DBLoadInstance_(std::int32_t database, std::int32_t id, quillan::SceneInstance** cell);
// Releases an instance that DBLoadInstance_ handed out; *cell := none.
std::int32_t DBUnloadInstance_(std::int32_t database, std::int32_t id, quillan::SceneInstance** cell);
}

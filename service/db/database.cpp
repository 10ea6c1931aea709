// The scene database on SQLite. WAL journal with synchronous=NORMAL: a
// committed write survives a crash or kill of the process, and the file
// always opens again. The file is locked for the connection while it is
// open. SQL text is fixed; every value goes in as a parameter.
#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "quillan/scene_db.h"

namespace quillan::scene {

namespace {

enum Slot {
  kCountRecords,
  kGetRecord,
  kPutRecord,
  kAddRecord,
  kRecordExists,
  kCountTransforms,
  kGetTransform,
  kPutTransform,
  kAddTransform,
  kGetName,
  kPutName,
  kGetInstance,
  kPutInstance,
  kSlotCount
};

constexpr const char* kSchema =
    "CREATE TABLE records ("
    "  type INTEGER NOT NULL, idx INTEGER NOT NULL, kind INTEGER NOT NULL, data BLOB NOT NULL,"
    "  PRIMARY KEY (type, idx)) WITHOUT ROWID;"
    "CREATE TABLE transforms ("
    "  idx INTEGER PRIMARY KEY, kind INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE TABLE names ("
    "  type INTEGER NOT NULL, idx INTEGER NOT NULL, name BLOB NOT NULL,"
    "  PRIMARY KEY (type, idx)) WITHOUT ROWID;"
    "CREATE TABLE instances ("
    "  object INTEGER PRIMARY KEY, data BLOB NOT NULL);";

constexpr const char* kTables[] = {"records", "transforms", "names", "instances"};

void bind_blob(sqlite3_stmt* s, int i, std::span<const std::uint8_t> data) {
  if (data.empty()) {
    sqlite3_bind_zeroblob(s, i, 0);  // a null pointer would bind NULL
  } else {
    sqlite3_bind_blob(s, i, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  }
}

std::vector<std::uint8_t> column_blob(sqlite3_stmt* s, int i) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
  const int n = sqlite3_column_bytes(s, i);
  if (p == nullptr || n <= 0) return {};
  return std::vector<std::uint8_t>(p, p + n);
}

// Resets a cached statement when the call is done with it.
struct Use {
  sqlite3_stmt* s;
  ~Use() {
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
};

SceneStatus status_of(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_NOTADB: return SceneStatus::NotSceneDatabase;
    case SQLITE_CORRUPT: return SceneStatus::BadRecord;
    default: return SceneStatus::FileError;
  }
}

bool sqlite_header(const std::string& path, std::uintmax_t size) {
  if (size == 0) return true;  // an empty file is a new database
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace

Database::Database(sqlite3* db, std::string path)
    : db_(db), path_(std::move(path)), statements_(kSlotCount, nullptr) {}

Database::~Database() {
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  // The last connection checkpoints the journal into the file and removes it.
  sqlite3_close_v2(db_);
}

std::string Database::last_error() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return error_;
}

SceneStatus Database::fail(SceneStatus s, const std::string& what) {
  error_ = path_ + ": " + what;
  return s;
}

SceneStatus Database::sql_fail(const char* what) {
  const int rc = sqlite3_extended_errcode(db_);
  return fail(status_of(rc), std::string(what) + ": " + sqlite3_errmsg(db_));
}

SceneStatus Database::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sql_fail(sql);
  return SceneStatus::Done;
}

sqlite3_stmt* Database::prepare(int slot, const char* sql) {
  sqlite3_stmt*& s = statements_[static_cast<std::size_t>(slot)];
  if (s == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    s = nullptr;
  }
  return s;
}

std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode, SceneStatus& status,
                                         std::string& error) {
  namespace fs = std::filesystem;
  auto refuse = [&](SceneStatus s, std::string text) -> std::unique_ptr<Database> {
    status = s;
    error = std::move(text);
    return nullptr;
  };
  if (path.empty()) return refuse(SceneStatus::BadMessage, "No database file was named.");
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  const bool exists = fs::exists(st);
  if (exists && !fs::is_regular_file(st)) return refuse(SceneStatus::FileError, path + " is not a file.");
  if (!exists && mode == OpenMode::ExistingOnly) {
    return refuse(SceneStatus::FileError, "The scene database " + path + " does not exist.");
  }
  if (exists && !sqlite_header(path, fs::file_size(path, ec))) {
    return refuse(SceneStatus::NotSceneDatabase, path + " is not a scene database.");
  }

  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close_v2(raw);
    return refuse(SceneStatus::FileError, "The scene database " + path + " cannot be opened: " + why);
  }
  std::unique_ptr<Database> db(new Database(raw, path));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 1000);

  // Reads one integer pragma; false when the file is not a database at all.
  auto pragma = [&](const char* sql, std::int64_t& value) {
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    if (ok) value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return ok;
  };
  auto identity = [&](std::int64_t& app, std::int64_t& version, std::int64_t& objects) {
    return pragma("PRAGMA application_id", app) && pragma("PRAGMA user_version", version) &&
           pragma("SELECT count(*) FROM sqlite_schema", objects);
  };
  auto sqlite_refusal = [&]() {
    const int code = sqlite3_extended_errcode(raw);
    if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) {
      return refuse(SceneStatus::FileError, "The scene database " + path + " is in use by another program or window.");
    }
    if ((code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT) {
      return refuse(SceneStatus::NotSceneDatabase, path + " is not a scene database (" + sqlite3_errmsg(raw) + ").");
    }
    return refuse(SceneStatus::FileError, "The scene database " + path + " cannot be read: " + sqlite3_errmsg(raw));
  };

  std::int64_t app = 0, version = 0, objects = 0;
  if (!identity(app, version, objects)) return sqlite_refusal();
  const bool read_only = sqlite3_db_readonly(raw, "main") == 1;

  if (app == 0 && objects == 0) {
    // A new database: stamp it. Checked again under the write lock, in case
    // another connection stamped it first.
    if (read_only) return refuse(SceneStatus::FileError, "The scene database " + path + " cannot be written.");
    if (db->exec("PRAGMA journal_mode=WAL") != SceneStatus::Done || db->exec("BEGIN IMMEDIATE") != SceneStatus::Done) {
      return sqlite_refusal();
    }
    if (!identity(app, version, objects)) {
      db->exec("ROLLBACK");
      return sqlite_refusal();
    }
    if (app == 0 && objects == 0) {
      const std::string stamp = std::string(kSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
      if (db->exec(stamp.c_str()) != SceneStatus::Done) {
        std::string why = db->error_;
        db->exec("ROLLBACK");
        return refuse(SceneStatus::FileError, why);
      }
      app = kApplicationId;
      version = kSchemaVersion;
    }
    if (db->exec("COMMIT") != SceneStatus::Done) {
      std::string why = db->error_;
      db->exec("ROLLBACK");
      return refuse(SceneStatus::FileError, why);
    }
  }

  if (app != kApplicationId) return refuse(SceneStatus::NotSceneDatabase, path + " is not a scene database.");
  if (version > kSchemaVersion) {
    return refuse(SceneStatus::NewerDatabase, path + " was written by a newer version of Quillan (scene database version " +
                                                  std::to_string(version) + "; this version reads up to " +
                                                  std::to_string(kSchemaVersion) + ").");
  }
  if (version < 1) return refuse(SceneStatus::NotSceneDatabase, path + " is a damaged scene database (no version).");
  for (const char* table : kTables) {
    sqlite3_stmt* s = nullptr;
    bool found = sqlite3_prepare_v2(raw, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1", -1, &s, nullptr) == SQLITE_OK;
    if (found) {
      sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
      found = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
    if (!found) return refuse(SceneStatus::NotSceneDatabase, path + " is a damaged scene database (no table " + table + ").");
  }
  if (!read_only && db->exec("PRAGMA journal_mode=WAL") != SceneStatus::Done) return sqlite_refusal();
  if (db->exec("PRAGMA synchronous=NORMAL") != SceneStatus::Done) return refuse(SceneStatus::FileError, db->error_);
  // One connection holds the file while it is open: no lock calls per
  // statement, and a second program cannot write the same project under it.
  if (db->exec("PRAGMA locking_mode=EXCLUSIVE") != SceneStatus::Done) return refuse(SceneStatus::FileError, db->error_);
  if (!read_only && (db->exec("BEGIN IMMEDIATE") != SceneStatus::Done || db->exec("COMMIT") != SceneStatus::Done)) {
    return sqlite_refusal();
  }
  status = SceneStatus::Done;
  error.clear();
  return db;
}

// ---- Statements ------------------------------------------------------------------
// Integers bind to ?1.. in order; the data blob, when there is one, after them.

namespace {

void bind_ints(sqlite3_stmt* s, std::initializer_list<std::int32_t> ints) {
  int i = 0;
  for (std::int32_t v : ints) sqlite3_bind_int(s, ++i, v);
}

std::string missing_record(std::int32_t type, std::int32_t index) {
  return "record " + std::to_string(index) + " of type " + std::to_string(type) + " does not exist";
}
std::string missing_transform(std::int32_t index) {
  return "texture transform " + std::to_string(index) + " does not exist";
}

}  // namespace

template <class Read>
SceneStatus Database::lookup(int slot, const char* sql, std::initializer_list<std::int32_t> keys,
                             const std::string& missing, Read read) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(sql);
  Use use{s};
  bind_ints(s, keys);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return missing.empty() ? SceneStatus::Done : fail(SceneStatus::NotFound, missing);
  if (rc != SQLITE_ROW) return sql_fail(sql);
  return read(s);
}

SceneStatus Database::change(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                             std::span<const std::uint8_t> data, const std::string& missing) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(sql);
  Use use{s};
  bind_ints(s, ints);
  bind_blob(s, static_cast<int>(ints.size()) + 1, data);
  if (sqlite3_step(s) != SQLITE_DONE) return sql_fail(sql);
  if (!missing.empty() && sqlite3_changes(db_) == 0) return fail(SceneStatus::NotFound, missing);
  return SceneStatus::Done;
}

SceneStatus Database::append(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                             std::span<const std::uint8_t> data, std::int32_t& index) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(sql);
  Use use{s};
  bind_ints(s, ints);
  bind_blob(s, static_cast<int>(ints.size()) + 1, data);
  if (sqlite3_step(s) != SQLITE_ROW) return sql_fail(sql);
  const sqlite3_int64 n = sqlite3_column_int64(s, 0);
  if (sqlite3_step(s) != SQLITE_DONE) return sql_fail(sql);
  if (n > INT32_MAX) return fail(SceneStatus::FileError, "an index space is full");
  index = static_cast<std::int32_t>(n);
  return SceneStatus::Done;
}

SceneStatus Database::count_locked(const char* sql, int slot, std::int32_t type, std::int32_t& n) {
  return lookup(slot, sql, {type}, "no count", [&](sqlite3_stmt* s) {
    n = sqlite3_column_int(s, 0);
    return SceneStatus::Done;
  });
}

// ---- Records ------------------------------------------------------------------

SceneStatus Database::count(std::int32_t type, std::int32_t& n) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Index spaces are dense, so the highest index is the count.
  return count_locked("SELECT ifnull(max(idx), 0) FROM records WHERE type = ?1", kCountRecords, type, n);
}

SceneStatus Database::get(std::int32_t type, std::int32_t index, StoredRecord& out) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return lookup(kGetRecord, "SELECT kind, data FROM records WHERE type = ?1 AND idx = ?2", {type, index},
                missing_record(type, index), [&](sqlite3_stmt* s) {
                  out.Kind = sqlite3_column_int(s, 0);
                  out.Data = column_blob(s, 1);
                  return SceneStatus::Done;
                });
}

SceneStatus Database::put(std::int32_t type, std::int32_t index, std::int32_t kind, std::span<const std::uint8_t> data) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return change(kPutRecord, "UPDATE records SET kind = ?3, data = ?4 WHERE type = ?1 AND idx = ?2", {type, index, kind},
                data, missing_record(type, index));
}

SceneStatus Database::add(std::int32_t type, std::int32_t kind, std::span<const std::uint8_t> data, std::int32_t& index) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // One statement, so the new index is count + 1 even with other writers.
  return append(kAddRecord,
                "INSERT INTO records (type, idx, kind, data) "
                "SELECT ?1, ifnull(max(idx), 0) + 1, ?2, ?3 FROM records WHERE type = ?1 RETURNING idx",
                {type, kind}, data, index);
}

SceneStatus Database::record_exists(std::int32_t type, std::int32_t index) {
  return lookup(kRecordExists, "SELECT 1 FROM records WHERE type = ?1 AND idx = ?2", {type, index},
                missing_record(type, index), [](sqlite3_stmt*) { return SceneStatus::Done; });
}

// ---- Transforms -----------------------------------------------------------------

SceneStatus Database::count_transforms(std::int32_t& n) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return lookup(kCountTransforms, "SELECT ifnull(max(idx), 0) FROM transforms", {}, "no count", [&](sqlite3_stmt* s) {
    n = sqlite3_column_int(s, 0);
    return SceneStatus::Done;
  });
}

SceneStatus Database::get_transform(std::int32_t index, StoredRecord& out) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return lookup(kGetTransform, "SELECT kind, data FROM transforms WHERE idx = ?1", {index}, missing_transform(index),
                [&](sqlite3_stmt* s) {
                  out.Kind = sqlite3_column_int(s, 0);
                  out.Data = column_blob(s, 1);
                  if (out.Data.size() == kTransformBytes) return SceneStatus::Done;
                  return fail(SceneStatus::BadRecord, "texture transform " + std::to_string(index) + " is damaged");
                });
}

SceneStatus Database::put_transform(std::int32_t index, std::int32_t kind, std::span<const std::uint8_t> data) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (data.size() != kTransformBytes) return fail(SceneStatus::BadMessage, "a texture transform has 192 bytes");
  return change(kPutTransform, "UPDATE transforms SET kind = ?2, data = ?3 WHERE idx = ?1", {index, kind}, data,
                missing_transform(index));
}

SceneStatus Database::add_transform(std::int32_t kind, std::span<const std::uint8_t> data, std::int32_t& index) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (data.size() != kTransformBytes) return fail(SceneStatus::BadMessage, "a texture transform has 192 bytes");
  return append(kAddTransform,
                "INSERT INTO transforms (idx, kind, data) "
                "SELECT ifnull(max(idx), 0) + 1, ?1, ?2 FROM transforms RETURNING idx",
                {kind}, data, index);
}

// ---- Names -------------------------------------------------------------------------

SceneStatus Database::get_name(std::int32_t type, std::int32_t index, std::string& name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = record_exists(type, index); st != SceneStatus::Done) return st;
  name.assign(kNameLength, ' ');
  return lookup(kGetName, "SELECT name FROM names WHERE type = ?1 AND idx = ?2", {type, index}, "",
                [&](sqlite3_stmt* s) {
                  const std::vector<std::uint8_t> b = column_blob(s, 0);
                  std::memcpy(name.data(), b.data(), std::min(b.size(), kNameLength));
                  return SceneStatus::Done;
                });
}

SceneStatus Database::put_name(std::int32_t type, std::int32_t index, std::string_view name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = record_exists(type, index); st != SceneStatus::Done) return st;
  std::uint8_t field[kNameLength];
  bytes::put_text(field, 0, kNameLength, name);
  return change(kPutName,
                "INSERT INTO names (type, idx, name) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (type, idx) DO UPDATE SET name = excluded.name",
                {type, index}, {field, kNameLength}, "");
}

// ---- Objects and instances ------------------------------------------------------

SceneStatus Database::add_object(const ObjectRecord& record, const SceneInstance& instance, std::int32_t& index) {
  std::string why;
  const auto blob = encode_instance(instance, why);
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!blob) return fail(SceneStatus::BadRecord, "instance refused: " + why);
  if (exec("SAVEPOINT add_object") != SceneStatus::Done) return SceneStatus::FileError;
  std::int32_t n = 0;
  SceneStatus st = add_record(record, n);
  if (st == SceneStatus::Done) st = put_instance_blob(n, *blob);
  if (st == SceneStatus::Done && exec("RELEASE add_object") != SceneStatus::Done) st = SceneStatus::FileError;
  if (st != SceneStatus::Done) {
    const std::string keep = error_;
    exec("ROLLBACK TO add_object");
    exec("RELEASE add_object");
    error_ = keep;
    return st;
  }
  index = n;
  return SceneStatus::Done;
}

SceneStatus Database::put_instance(std::int32_t index, const SceneInstance& instance) {
  std::string why;
  const auto blob = encode_instance(instance, why);
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!blob) return fail(SceneStatus::BadRecord, "instance refused: " + why);
  return put_instance_blob(index, *blob);
}

SceneStatus Database::put_instance_blob(std::int32_t index, std::span<const std::uint8_t> blob) {
  if (SceneStatus st = record_exists(record_type::Object, index); st != SceneStatus::Done) return st;
  return change(kPutInstance,
                "INSERT INTO instances (object, data) VALUES (?1, ?2) "
                "ON CONFLICT (object) DO UPDATE SET data = excluded.data",
                {index}, blob, "");
}

SceneStatus Database::load_instance(std::int32_t index, SceneInstance& out) {
  std::vector<std::uint8_t> blob;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const SceneStatus st = lookup(kGetInstance, "SELECT data FROM instances WHERE object = ?1", {index},
                                  "object " + std::to_string(index) + " has no instance", [&](sqlite3_stmt* s) {
                                    blob = column_blob(s, 0);
                                    return SceneStatus::Done;
                                  });
    if (st != SceneStatus::Done) return st;
  }
  std::string why;
  auto instance = decode_instance(blob.data(), blob.size(), why);
  if (!instance) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return fail(SceneStatus::BadRecord, "the instance of object " + std::to_string(index) + " is damaged: " + why);
  }
  out = std::move(*instance);
  return SceneStatus::Done;
}

// ---- Batches and copies --------------------------------------------------------------

Database::Batch::Batch(Database& db) : db_(db) {
  std::lock_guard<std::recursive_mutex> g(db_.lock_);
  begun_ = db_.exec("BEGIN IMMEDIATE");
  open_ = begun_ == SceneStatus::Done;
}

Database::Batch::~Batch() {
  if (open_) {
    std::lock_guard<std::recursive_mutex> g(db_.lock_);
    db_.exec("ROLLBACK");
  }
}

SceneStatus Database::Batch::commit() {
  if (!open_) return begun_ == SceneStatus::Done ? SceneStatus::BadMessage : begun_;
  std::lock_guard<std::recursive_mutex> g(db_.lock_);
  const SceneStatus st = db_.exec("COMMIT");
  if (st == SceneStatus::Done) open_ = false;
  return st;
}

SceneStatus Database::write_unjournalled() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = exec("PRAGMA journal_mode=OFF"); st != SceneStatus::Done) return st;
  return exec("PRAGMA synchronous=OFF");
}

SceneStatus Database::write_copy(const std::string& path) {
  namespace fs = std::filesystem;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Written aside and renamed over the target, so a failed copy leaves the
  // target as it was.
  const std::string part = path + ".part";
  std::error_code ec;
  fs::remove(part, ec);
  sqlite3* dest = nullptr;
  if (sqlite3_open_v2(part.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string why = dest ? sqlite3_errmsg(dest) : "out of memory";
    sqlite3_close_v2(dest);
    return fail(SceneStatus::FileError, "cannot write " + path + ": " + why);
  }
  sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
  int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dest);
  if (b) sqlite3_backup_finish(b);
  std::string why = sqlite3_errmsg(dest);
  if (rc == SQLITE_DONE) {
    // The copy is a file of its own: no journal beside it.
    rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
    why = sqlite3_errmsg(dest);
  }
  sqlite3_close_v2(dest);
  if (rc != SQLITE_DONE) {
    fs::remove(part, ec);
    return fail(SceneStatus::FileError, "cannot write " + path + ": " + why);
  }
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    return fail(SceneStatus::FileError, "cannot write " + path + ": " + ec.message());
  }
  return SceneStatus::Done;
}

}  // namespace quillan::scene

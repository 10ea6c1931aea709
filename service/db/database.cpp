// The scene database on SQLite. WAL journal with synchronous=NORMAL: a
// committed write survives a crash or kill of the process, and the file
// always opens again. The connection holds the file in exclusive locking
// mode from its first read, so its WAL index lives in memory (no -shm file)
// and no other connection gets in while it is open. SQL text is fixed;
// every value goes in as a parameter.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "db_files.h"
#include "quillan/project_files.h"
#include "quillan/scene_db.h"

namespace quillan::scene {

namespace files = platform::files;
using detail::FileClaim;

namespace {

// Positions in the connection's cache of prepared statements. prepare() looks at the SQL only when
// a slot is empty, so each slot must belong to one SQL text. kSlotCount sizes the cache and must
// stay last.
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

// The tables have no foreign keys, so put_name() and put_instance_blob() check for the record
// themselves before they write. The key (type, idx) orders records by type and then index, which
// lets max(idx) of one type be found without reading all its rows.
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

// Must name the tables that kSchema creates: try_open() refuses a file that lacks one of them.
constexpr const char* kTables[] = {"records", "transforms", "names", "instances"};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not outlive the call.
void bind_blob(sqlite3_stmt* s, int i, std::span<const std::uint8_t> data) {
  if (data.empty()) {
    // The data columns are NOT NULL, so an empty span has to be stored as a blob of length zero.
    sqlite3_bind_zeroblob(s, i, 0);  // a null pointer would bind NULL
  } else {
    sqlite3_bind_blob(s, i, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  }
}

// Copies the column, because SQLite's pointer is valid only until the statement is stepped or
// reset. The blob is asked for before its size, the order SQLite recommends. SQLite returns a null
// pointer for an empty blob, which becomes an empty vector.
std::vector<std::uint8_t> column_blob(sqlite3_stmt* s, int i) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
  const int n = sqlite3_column_bytes(s, i);
  if (p == nullptr || n <= 0) return {};
  return std::vector<std::uint8_t>(p, p + n);
}

// Resets a cached statement when the call is done with it.
struct Use {
  sqlite3_stmt* s;
  // Runs after the return value has been worked out, so sql_fail() still sees the error of the
  // failed step. Resetting also ends the statement's read; a SELECT left open would keep its
  // transaction alive. Clearing the bindings drops the copied blob.
  ~Use() {
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
};

SceneStatus status_of(int rc) {
  // The low byte of an extended result code is the primary code: 267 is 11 plus 256, so it is
  // still treated as SQLITE_CORRUPT.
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
  // Compares 16 bytes for 15 letters: the header's last byte is a zero, matched by the literal's
  // own terminator. A file shorter than that has already failed the read.
  return std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Whether Quillan may write the file and make its log beside it.
bool writable(const std::string& path, bool exists) {
  const std::string folder = files::folderOf(path);
  // The folder counts even for a file that exists, since the log is created next to it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  return !exists || ::access(path.c_str(), W_OK) == 0;
}

// An SQLite URI of a file name: every byte but the plain ones escaped.
std::string file_uri(const std::string& path, const char* query) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
        c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // The high four bits select the first hex digit and the low four the second: a space, 0x20,
      // becomes "%20".
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?" + query;
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(path, ec);
  // A file that is missing or cannot be examined counts as empty, so an absent log reads as no
  // pending changes.
  return ec ? 0 : n;
}

}  // namespace

// Takes over the connection: from here on the destructor closes it, on failed opens too. The claim
// starts out empty and is filled in by open() once a try has succeeded.
Database::Database(sqlite3* db, std::string path, std::string shown, bool read_only)
    : db_(db),
      path_(std::move(path)),
      shown_(std::move(shown)),
      read_only_(read_only),
      statements_(kSlotCount, nullptr),
      claim_(std::make_unique<FileClaim>()) {}

Database::~Database() {
  // Statements are finalized first, because sqlite3_close_v2() would otherwise keep the
  // connection, and its file, open until the last of them is gone. Empty slots are harmless:
  // finalizing null does nothing.
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  // The last connection checkpoints the journal into the file and removes
  // it; when it cannot (a full disk), the log stays for the next open.
  sqlite3_close_v2(db_);
  // Only now, with SQLite's descriptors closed, may others touch the file.
  hold_.release();
  claim_->release();
}

// Returns a copy made under the lock, since another thread's failing call may replace the text.
std::string Database::last_error() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return error_;
}

// Callers must hold the lock, as it writes error_. It returns the status it was given so that a
// failure can be recorded and returned in one expression.
SceneStatus Database::fail(SceneStatus s, const std::string& what) {
  error_ = shown_ + ": " + what;
  return s;
}

SceneStatus Database::sql_fail(Access access) {
  // The code must be read before another SQLite call on this connection, which could overwrite it.
  const int rc = sqlite3_extended_errcode(db_);
  error_ = detail::failure_text(shown_, access == Access::Read ? "read" : "changed", rc, sqlite3_system_errno(db_));
  return status_of(rc);
}

// For fixed statements whose rows are of no interest. The access argument only picks the word used
// in the error text. The caller holds the lock.
SceneStatus Database::exec(const char* sql, Access access) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sql_fail(access);
  return SceneStatus::Done;
}

sqlite3_stmt* Database::prepare(int slot, const char* sql) {
  sqlite3_stmt*& s = statements_[static_cast<std::size_t>(slot)];
  // The statement is compiled at the first use of its slot and kept until the destructor. A failed
  // attempt leaves the slot null, so the next call tries again.
  if (s == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    s = nullptr;
  }
  return s;
}

// ---- Opening ------------------------------------------------------------------------

// One open as it goes: what is known of the file, and how it failed.
struct Database::Opening {
  std::string path, name;
  OpenMode mode;
  bool exists = false, read_only = false, memory = false;
  FileClaim claim;
  // The outcome of the last try: busy tries are tried again.
  bool busy = false;
  SceneStatus status = SceneStatus::Done;
  std::string error;

  // Leaves the busy flag alone: a caller that wants another try sets it before refusing.
  std::unique_ptr<Database> refuse(SceneStatus s, std::string text) {
    status = s;
    error = std::move(text);
    return nullptr;
  }
};

// Settles first what needs no connection: the file's kind, the claim within this process, the
// header and whether it can be written. Only then does it call try_open(), repeatedly if the file
// is busy. On failure it returns null with status and error set; on success the error is cleared.
std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode, SceneStatus& status,
                                         std::string& error, std::string_view shown_as) {
  namespace fs = std::filesystem;
  Opening o;
  o.path = path;
  o.name = shown_as.empty() ? path : std::string(shown_as);
  o.mode = mode;
  auto refuse = [&](SceneStatus s, std::string text) -> std::unique_ptr<Database> {
    status = s;
    error = std::move(text);
    return nullptr;
  };
  if (path.empty()) return refuse(SceneStatus::BadMessage, "No database file was named.");
  // SQLite's database in memory: no file, nothing to claim, lock or clean.
  o.memory = path == ":memory:";
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  o.exists = fs::exists(st);
  if (o.exists && !fs::is_regular_file(st)) return refuse(SceneStatus::FileError, o.name + " is not a file.");
  // This applies to ":memory:" too: with no file of that name, it can only be opened with
  // CreateIfMissing.
  if (!o.exists && mode != OpenMode::CreateIfMissing) {
    return refuse(SceneStatus::FileError, "The scene database " + o.name + " does not exist.");
  }
  if (o.exists) {
    // Claimed before anything opens it: another open here would drop the
    // locks of the connection that holds it.
    o.claim = FileClaim(detail::file_id(path));
    if (!o.claim.held()) return refuse(SceneStatus::FileError, detail::in_use_text(o.name, "opened"));
    // Checked with a plain read, so a file of another kind is turned away before SQLite opens it.
    if (!sqlite_header(path, fs::file_size(path, ec))) {
      return refuse(SceneStatus::NotSceneDatabase, o.name + " is not a scene database.");
    }
  }
  // A file that cannot be written is opened read-only whatever mode was asked for; the caller is
  // not refused for that alone.
  o.read_only = !o.memory && (mode == OpenMode::ReadOnly || !writable(path, o.exists));
  // Only a request to create a file gets this far without one, so the folder itself cannot be
  // written.
  if (o.read_only && !o.exists) {
    return refuse(SceneStatus::FileError, detail::system_failure_text(o.name, "created", errno));
  }
  // The read-only open below treats the file as immutable, and SQLite then ignores the log. Going
  // on would silently show the state before the last changes.
  if (o.read_only && size_of(path + "-wal") > 0) {
    return refuse(SceneStatus::FileError,
                  o.name + " cannot be opened here: it was not closed properly, and its last changes wait beside it in " +
                      fs::path(path).filename().string() +
                      "-wal; Quillan can finish them only where it may write. Copy both files to a folder of your "
                      "own and open the copy there.");
  }
  if (!o.read_only && !o.memory) remove_leftovers(files::folderOf(path));

  // Another process opening or closing the file at this moment holds it
  // for a short while: try again, each time from nothing, so that no two
  // openers wait on each other while each holds a part.
  const auto deadline = std::chrono::steady_clock::now() + detail::kBusyWait;
  for (;;) {
    // A failed try destroys its connection before returning, which gives up its locks ahead of the
    // pause.
    std::unique_ptr<Database> db = try_open(o);
    if (db) {
      // The claim moves into the database object, which keeps it until its connection has been
      // closed.
      db->claim_ = std::make_unique<FileClaim>(std::move(o.claim));
      status = SceneStatus::Done;
      error.clear();
      return db;
    }
    // The deadline is looked at after a try, so at least one is made. A failure not marked busy
    // ends the loop at once, since waiting would not cure it.
    if (!o.busy || std::chrono::steady_clock::now() >= deadline) return refuse(o.status, o.error);
    detail::pause_before_retry();
  }
}

// One complete attempt: connect, take the locks, identify the file, stamp it if new, check its
// tables, set the journal, and confirm that the name still leads to the same file. Each return of
// null drops what the attempt had opened.
std::unique_ptr<Database> Database::try_open(Opening& o) {
  o.busy = false;
  const std::string& name = o.name;
  sqlite3* raw = nullptr;
  int rc;
  files::RangeLock hold;
  if (o.read_only) {
    // No writer can come in while this is held: the file can be read as
    // it stands, with no lock files and no log beside it.
    hold = files::RangeLock(o.path, detail::kSharedStart, detail::kSharedBytes, files::RangeLock::Mode::Shared);
    if (!hold.held()) {
      // Only a lock held by someone else is worth another try; a system error is reported as it
      // is.
      o.busy = hold.busy();
      return o.refuse(SceneStatus::FileError, hold.busy() ? detail::in_use_text(name, "opened")
                                                          : detail::system_failure_text(name, "opened", hold.status().error));
    }
    rc = sqlite3_open_v2(file_uri(o.path, "immutable=1").c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  } else {
    // SQLite's own mutexes are switched off because the methods take lock_ before they use the
    // connection.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (o.mode == OpenMode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
    rc = sqlite3_open_v2(o.path.c_str(), &raw, flags, nullptr);
  }
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it carries the details of
    // the error. A null one means that there was no memory for it.
    const int code = raw ? sqlite3_extended_errcode(raw) : SQLITE_NOMEM;
    const int system = raw ? sqlite3_system_errno(raw) : 0;
    // Needed after a failure as well, since that connection holds resources; closing null does
    // nothing.
    sqlite3_close_v2(raw);
    return o.refuse(SceneStatus::FileError, detail::failure_text(name, "opened", code, system));
  }
  std::unique_ptr<Database> db(new Database(raw, o.path, name, o.read_only));
  // The shared lock must last as long as the connection, because the immutable open takes no locks
  // of its own.
  db->hold_ = std::move(hold);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 0);  // the open's own tries wait; nothing else can once it holds the file

  // Reads one integer pragma; false when the file is not a database at all.
  auto pragma = [&](const char* sql, std::int64_t& value) {
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    // Read before the finalize below, after which the row is gone.
    if (ok) value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return ok;
  };
  // These are the first reads of the file, so this is where a foreign file or another program's
  // lock shows up. The object count tells an empty database from one that merely has no
  // application id.
  auto identity = [&](std::int64_t& app, std::int64_t& version, std::int64_t& objects) {
    return pragma("PRAGMA application_id", app) && pragma("PRAGMA user_version", version) &&
           pragma("SELECT count(*) FROM sqlite_schema", objects);
  };
  // Sorts the connection's last error into busy, not a database, or other failure. It must run
  // before any further statement replaces that error.
  auto sqlite_refusal = [&]() {
    const int code = sqlite3_extended_errcode(raw);
    if (detail::busy_code(code)) {
      o.busy = true;
      return o.refuse(SceneStatus::FileError, detail::in_use_text(name, "opened"));
    }
    if ((code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT) {
      return o.refuse(SceneStatus::NotSceneDatabase, name + " is not a scene database, or it is damaged.");
    }
    return o.refuse(SceneStatus::FileError, detail::failure_text(name, "opened", code, sqlite3_system_errno(raw)));
  };
  auto run = [&](const char* sql) { return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };

  // Before the first read: the WAL index then lives in memory, and the
  // file's lock is kept from that read on.
  if (!o.read_only && !run("PRAGMA locking_mode=EXCLUSIVE")) return sqlite_refusal();
  // A second guard beside the read-only flag: statements that would change the database are
  // refused by the connection itself.
  if (o.read_only && !run("PRAGMA query_only=1")) return sqlite_refusal();

  std::int64_t app = 0, version = 0, objects = 0;
  if (!identity(app, version, objects)) return sqlite_refusal();

  // Covers a file just created, an empty one, and an SQLite database that has neither an id nor
  // any object. One with tables but no id is someone else's and is refused further down.
  if (app == 0 && objects == 0) {
    // A new database: stamp it.
    if (o.read_only) return o.refuse(SceneStatus::FileError, detail::failure_text(name, "written", SQLITE_READONLY, 0));
    // The journal mode comes first because SQLite cannot switch to or from WAL inside a
    // transaction.
    if (!run("PRAGMA journal_mode=WAL") || !run("BEGIN IMMEDIATE")) return sqlite_refusal();
    // Tables, id and version go in with one transaction. If the process dies on the way, the file
    // is still empty at the next open and is stamped again, never found half made.
    const std::string stamp = std::string(kSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!run(stamp.c_str()) || !run("COMMIT")) {
      // The refusal is built before the rollback, which would replace the error code it reports.
      auto refused = sqlite_refusal();
      run("ROLLBACK");
      return refused;
    }
    // Brings the local values up to date so that a new file passes the same checks as an old one.
    app = kApplicationId;
    version = kSchemaVersion;
  }

  if (app != kApplicationId) return o.refuse(SceneStatus::NotSceneDatabase, name + " is not a scene database.");
  // Tested before the tables, as a newer layout may lack one of them and should be reported as
  // newer, not as damaged.
  if (version > kSchemaVersion) {
    return o.refuse(SceneStatus::NewerDatabase, name + " was written by a newer version of Quillan (scene database version " +
                                                    std::to_string(version) + "; this version reads up to " +
                                                    std::to_string(kSchemaVersion) + ").");
  }
  if (version < 1) return o.refuse(SceneStatus::NotSceneDatabase, name + " is a damaged scene database (no version).");
  for (const char* table : kTables) {
    sqlite3_stmt* s = nullptr;
    bool found = sqlite3_prepare_v2(raw, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1", -1, &s, nullptr) == SQLITE_OK;
    if (found) {
      // The table names are literals, so SQLite may use them in place without a copy.
      sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
      found = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
    if (!found) return o.refuse(SceneStatus::NotSceneDatabase, name + " is a damaged scene database (no table " + table + ").");
  }
  // What follows concerns journals, locks and the identity of a file, and a database in memory has
  // none of these.
  if (o.memory) return db;
  if (!o.read_only) {
    if (!run("PRAGMA journal_mode=WAL")) {
      // A file of an older version, in the rollback journal, on a full
      // disk: it stays in that journal, which needs no change to open.
      if ((sqlite3_extended_errcode(raw) & 0xFF) != SQLITE_FULL || !run("PRAGMA journal_mode=DELETE")) {
        return sqlite_refusal();
      }
    }
    if (!run("PRAGMA synchronous=NORMAL")) return sqlite_refusal();
    // The write lock, so that a second program cannot write under this one.
    if (!run("BEGIN IMMEDIATE") || !run("COMMIT")) return sqlite_refusal();
    // Nobody else has the file open, so a lock file beside it is left over.
    ::unlink((o.path + "-shm").c_str());
  }
  // The file now under the name is the one opened and locked, unless a
  // copy or an import replaced it meanwhile: then that one is opened.
  int moved = 0;
  const detail::FileId now = detail::file_id(o.path);
  if (sqlite3_file_control(raw, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0 || !now.valid) {
    // Marked busy so that open() starts over with the file now under the name.
    o.busy = true;
    return o.refuse(SceneStatus::FileError, detail::in_use_text(name, "opened"));
  }
  // A file created by this open could not be claimed beforehand, and one replaced since then has
  // another identity. Both are claimed here, now that the file exists and is open.
  if (!o.claim.held() || !detail::same_file(o.claim.id(), now)) {
    o.claim = FileClaim(now);
    if (!o.claim.held()) return o.refuse(SceneStatus::FileError, detail::in_use_text(name, "opened"));
  }
  return db;
}

// ---- Statements ------------------------------------------------------------------
// Integers bind to ?1.. in order; the data blob, when there is one, after them.

namespace {

void bind_ints(sqlite3_stmt* s, std::initializer_list<std::int32_t> ints) {
  // SQLite counts parameters from 1, hence the increment before use.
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

// The shared path of the single-row reads. The row goes to the callback, whose status becomes the
// result. With no row the outcome is NotFound, or Done when the missing text is empty, meaning
// that absence is normal. The caller holds the lock.
template <class Read>
SceneStatus Database::lookup(int slot, const char* sql, std::initializer_list<std::int32_t> keys,
                             const std::string& missing, Read read) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(Access::Read);
  Use use{s};
  bind_ints(s, keys);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return missing.empty() ? SceneStatus::Done : fail(SceneStatus::NotFound, missing);
  if (rc != SQLITE_ROW) return sql_fail(Access::Read);
  // The callback runs before the statement is reset, so it may read the columns but must copy what
  // it wants to keep.
  return read(s);
}

// The shared path of updates and upserts. A statement that matched no row still succeeds in
// SQLite, so the change count is what reveals a missing record. Upserts pass an empty text, having
// checked for the record before.
SceneStatus Database::change(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                             std::span<const std::uint8_t> data, const std::string& missing) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(Access::Write);
  Use use{s};
  bind_ints(s, ints);
  // The blob takes the number after the integers: put() binds three of them, so its data is ?4.
  bind_blob(s, static_cast<int>(ints.size()) + 1, data);
  if (sqlite3_step(s) != SQLITE_DONE) return sql_fail(Access::Write);
  if (!missing.empty() && sqlite3_changes(db_) == 0) return fail(SceneStatus::NotFound, missing);
  return SceneStatus::Done;
}

// The shared path of the inserts that choose their own index and hand it back through RETURNING.
// The caller's index is set only when the call succeeds.
SceneStatus Database::append(int slot, const char* sql, std::initializer_list<std::int32_t> ints,
                             std::span<const std::uint8_t> data, std::int32_t& index) {
  sqlite3_stmt* s = prepare(slot, sql);
  if (!s) return sql_fail(Access::Write);
  Use use{s};
  bind_ints(s, ints);
  bind_blob(s, static_cast<int>(ints.size()) + 1, data);
  if (sqlite3_step(s) != SQLITE_ROW) return sql_fail(Access::Write);
  // Read before the second step, which ends the row. That step has to report completion for the
  // statement to count as finished.
  const sqlite3_int64 n = sqlite3_column_int64(s, 0);
  if (sqlite3_step(s) != SQLITE_DONE) return sql_fail(Access::Write);
  if (n > INT32_MAX) return fail(SceneStatus::FileError, "an index space is full");
  index = static_cast<std::int32_t>(n);
  return SceneStatus::Done;
}

// Expects the lock to be held already. An aggregate without grouping yields a row even for an
// empty table, so the "no count" text is a mere formality.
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
  // Updates an existing row only; an index not yet in use gives NotFound instead of creating a gap
  // in the numbering.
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

// Expects the caller to hold the lock. The answer is in the status alone: Done or NotFound, or the
// read error.
SceneStatus Database::record_exists(std::int32_t type, std::int32_t index) {
  return lookup(kRecordExists, "SELECT 1 FROM records WHERE type = ?1 AND idx = ?2", {type, index},
                missing_record(type, index), [](sqlite3_stmt*) { return SceneStatus::Done; });
}

// ---- Transforms -----------------------------------------------------------------

SceneStatus Database::count_transforms(std::int32_t& n) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A table without rows has no maximum; ifnull turns that into a count of 0.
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
                  // The size is checked on reading too, so a blob of the wrong length in the file
                  // is reported instead of being passed on as good.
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
  // With no rows yet, the maximum is taken as 0 and the first transform gets index 1.
  return append(kAddTransform,
                "INSERT INTO transforms (idx, kind, data) "
                "SELECT ifnull(max(idx), 0) + 1, ?1, ?2 FROM transforms RETURNING idx",
                {kind}, data, index);
}

// ---- Names -------------------------------------------------------------------------

SceneStatus Database::get_name(std::int32_t type, std::int32_t index, std::string& name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = record_exists(type, index); st != SceneStatus::Done) return st;
  // Filled with blanks first: a record without a stored name is normal and reads as all blanks,
  // and a shorter stored name keeps its blank tail.
  name.assign(kNameLength, ' ');
  return lookup(kGetName, "SELECT name FROM names WHERE type = ?1 AND idx = ?2", {type, index}, "",
                [&](sqlite3_stmt* s) {
                  const std::vector<std::uint8_t> b = column_blob(s, 0);
                  // Limited to the field's length, so an overlong blob in the file cannot write
                  // past the string.
                  std::memcpy(name.data(), b.data(), std::min(b.size(), kNameLength));
                  return SceneStatus::Done;
                });
}

SceneStatus Database::put_name(std::int32_t type, std::int32_t index, std::string_view name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Names have no link to records in the schema, so this check is what prevents a name for a
  // record that does not exist.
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
  // Encoding needs no connection and is done before the lock is taken; recording its failure
  // writes error_ and therefore waits for the lock.
  const auto blob = encode_instance(instance, why);
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!blob) return fail(SceneStatus::BadRecord, "instance refused: " + why);
  // A savepoint rather than BEGIN, because it also works inside an open Batch, where a second
  // BEGIN would fail.
  if (exec("SAVEPOINT add_object") != SceneStatus::Done) return SceneStatus::FileError;
  std::int32_t n = 0;
  // The new index stays in a local until both parts are stored, so a failure leaves the caller's
  // value as it was.
  SceneStatus st = add_record(record, n);
  if (st == SceneStatus::Done) st = put_instance_blob(n, *blob);
  if (st == SceneStatus::Done && exec("RELEASE add_object") != SceneStatus::Done) st = SceneStatus::FileError;
  if (st != SceneStatus::Done) {
    // The clean-up statements may fail in turn and overwrite the text, so the first reason is kept
    // and put back.
    const std::string keep = error_;
    exec("ROLLBACK TO add_object");
    // ROLLBACK TO undoes the changes but leaves the savepoint open; it has to be released as well.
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

// Shared by add_object() and put_instance(), which hold the lock. It replaces an earlier instance
// of the object or adds the first one.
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
  // Works on the copied bytes with the lock given up, so a long decode does not hold up other
  // threads.
  auto instance = decode_instance(blob.data(), blob.size(), why);
  if (!instance) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return fail(SceneStatus::BadRecord, "the instance of object " + std::to_string(index) + " is damaged: " + why);
  }
  // The caller's object is replaced only after a complete decode; a damaged instance leaves it
  // untouched.
  out = std::move(*instance);
  return SceneStatus::Done;
}

// ---- Batches and copies --------------------------------------------------------------

Database::Batch::Batch(Database& db) : db_(db) {
  std::lock_guard<std::recursive_mutex> g(db_.lock_);
  // Takes the write lock at once rather than at the first change. A failure, such as a transaction
  // already open, is kept for commit() to report.
  begun_ = db_.exec("BEGIN IMMEDIATE");
  open_ = begun_ == SceneStatus::Done;
}

Database::Batch::~Batch() {
  // A batch that was not committed, or whose commit failed, is undone here, also when the scope is
  // left by an exception.
  if (open_) {
    std::lock_guard<std::recursive_mutex> g(db_.lock_);
    db_.exec("ROLLBACK");
  }
}

SceneStatus Database::Batch::commit() {
  // Without an open transaction this returns the reason why it never began, or BadMessage for a
  // second commit after a successful one.
  if (!open_) return begun_ == SceneStatus::Done ? SceneStatus::BadMessage : begun_;
  std::lock_guard<std::recursive_mutex> g(db_.lock_);
  const SceneStatus st = db_.exec("COMMIT");
  if (st == SceneStatus::Done) open_ = false;
  return st;
}

// With the journal off, SQLite has nothing to roll back with, so a Batch cannot be undone in this
// state. write_journalled() asks for the usual settings again.
SceneStatus Database::write_unjournalled() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = exec("PRAGMA journal_mode=OFF"); st != SceneStatus::Done) return st;
  return exec("PRAGMA synchronous=OFF");
}

SceneStatus Database::write_journalled() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (SceneStatus st = exec("PRAGMA journal_mode=WAL"); st != SceneStatus::Done) return st;
  return exec("PRAGMA synchronous=NORMAL");
}

SceneStatus Database::write_back() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (read_only_) return SceneStatus::Done;
  int logged = 0, copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
  // The counts are pages in the log and pages copied back; a difference means that some remain.
  // Without a write-ahead log both are -1, which passes as finished.
  if (rc == SQLITE_OK && logged == copied) return SceneStatus::Done;
  const int system = sqlite3_system_errno(db_);
  // A used-up quota looks the same to the user as a full disk, so it gets the same advice.
  if ((rc & 0xFF) == SQLITE_FULL || system == ENOSPC || system == EDQUOT) {
    error_ = "The disk is full: Quillan could not finish writing " + shown_ + "; free some space and close again.";
  } else {
    error_ = "Quillan could not finish writing " + shown_ + ": " +
             detail::failure_reason(rc == SQLITE_OK ? SQLITE_BUSY : rc, system);
  }
  return SceneStatus::FileError;
}

SceneStatus Database::write_copy(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::string error;
  // The copying code reports through its own string, which is moved into error_ only on failure,
  // so last_error() keeps its earlier text after a good copy.
  if (SceneStatus st = detail::copy_database(db_, shown_, path, error); st != SceneStatus::Done) {
    error_ = std::move(error);
    return st;
  }
  return SceneStatus::Done;
}

}  // namespace quillan::scene

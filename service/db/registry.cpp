// The handle registry shared by the router, the import and the viewport
// module, and the object walk over it.
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "quillan/scene_db.h"

namespace quillan::scene {

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<std::int32_t, std::shared_ptr<Database>> open;
  std::int32_t next = 1;
  // Instances handed out by DBLoadInstance_, so that an unload frees only
  // what was loaded, and only once.
  std::unordered_set<SceneInstance*> loaded;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

std::int32_t register_database(std::shared_ptr<Database> db) {
  if (!db) return 0;
  Registry& r = registry();
  std::lock_guard g(r.lock);
  // Handles are never reused, so a stale one cannot reach a newer database.
  while (r.next <= 0 || r.open.count(r.next)) {
    r.next = r.next == std::numeric_limits<std::int32_t>::max() || r.next <= 0 ? 1 : r.next + 1;
  }
  const std::int32_t h = r.next;
  r.next = h == std::numeric_limits<std::int32_t>::max() ? 1 : h + 1;
  r.open.emplace(h, std::move(db));
  return h;
}

std::shared_ptr<Database> find_database(std::int32_t handle) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  auto it = r.open.find(handle);
  return it == r.open.end() ? nullptr : it->second;
}

std::int32_t open_database(const std::string& path, OpenMode mode, SceneStatus& status, std::string& error) {
  std::shared_ptr<Database> db = Database::open(path, mode, status, error);
  return db ? register_database(std::move(db)) : 0;
}

SceneStatus close_database(std::int32_t handle, const char* copy_path, std::string& error) {
  std::shared_ptr<Database> db = find_database(handle);
  if (!db) {
    error = "Database handle " + std::to_string(handle) + " is not open.";
    return SceneStatus::UnknownDatabase;
  }
  // Until the copy and the write-back are done the handle stays open, so
  // that a failed close can be tried again.
  if (copy_path && *copy_path && !same_file(copy_path, db->path())) {
    if (SceneStatus st = db->write_copy(copy_path); st != SceneStatus::Done) {
      error = db->last_error();
      return st;
    }
  }
  if (SceneStatus st = db->write_back(); st != SceneStatus::Done) {
    error = db->last_error();
    return st;
  }
  return release_database(handle);
}

SceneStatus release_database(std::int32_t handle) {
  std::shared_ptr<Database> db;
  {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    auto it = r.open.find(handle);
    if (it == r.open.end()) return SceneStatus::UnknownDatabase;
    db = std::move(it->second);
    r.open.erase(it);
  }
  db.reset();  // closes the file unless a walk still holds it
  return SceneStatus::Done;
}

}  // namespace quillan::scene

using quillan::SceneStatus;
using quillan::scene::find_database;

namespace {
std::int32_t code(SceneStatus s) { return quillan::status_code(s); }
}  // namespace

extern "C" std::int32_t DBGotoFirst_(std::int32_t database, std::int32_t record_type, std::int32_t* id) {
  if (id == nullptr) return code(SceneStatus::BadMessage);
  *id = 0;
  try {
    auto db = find_database(database);
    if (!db) return code(SceneStatus::UnknownDatabase);
    std::int32_t n = 0;
    if (SceneStatus st = db->count(record_type, n); st != SceneStatus::Done) return code(st);
    *id = n > 0 ? 1 : 0;
    return code(SceneStatus::Done);
  } catch (...) {
    return code(quillan::scene::note_exception());
  }
}

extern "C" std::int32_t DBGotoNext_(std::int32_t database, std::int32_t record_type, std::int32_t* id) {
  if (id == nullptr) return code(SceneStatus::BadMessage);
  const std::int32_t current = *id;
  *id = 0;
  try {
    auto db = find_database(database);
    if (!db) return code(SceneStatus::UnknownDatabase);
    std::int32_t n = 0;
    if (SceneStatus st = db->count(record_type, n); st != SceneStatus::Done) return code(st);
    // An id of 0 or less ends the walk: it never starts it again.
    if (current >= 1 && current < n) *id = current + 1;
    return code(SceneStatus::Done);
  } catch (...) {
    return code(quillan::scene::note_exception());
  }
}

extern "C" std::int32_t DBLoadInstance_(std::int32_t database, std::int32_t id, quillan::SceneInstance** cell) {
  if (cell == nullptr) return code(SceneStatus::BadMessage);
  *cell = nullptr;
  try {
    auto db = find_database(database);
    if (!db) return code(SceneStatus::UnknownDatabase);
    auto instance = std::make_unique<quillan::SceneInstance>();
    if (SceneStatus st = db->load_instance(id, *instance); st != SceneStatus::Done) return code(st);
    auto& r = quillan::scene::registry();
    std::lock_guard g(r.lock);
    r.loaded.insert(instance.get());
    *cell = instance.release();
    return code(SceneStatus::Done);
  } catch (...) {
    return code(quillan::scene::note_exception());
  }
}

extern "C" std::int32_t DBUnloadInstance_(std::int32_t /*database*/, std::int32_t /*id*/, quillan::SceneInstance** cell) {
  // The instance is the caller's until this call, whatever became of the
  // database meanwhile: it is freed even when the handle was closed.
  if (cell == nullptr || *cell == nullptr) return code(SceneStatus::Done);
  auto& r = quillan::scene::registry();
  bool ours = false;
  {
    std::lock_guard g(r.lock);
    ours = r.loaded.erase(*cell) == 1;
  }
  if (ours) delete *cell;
  *cell = nullptr;
  return code(ours ? SceneStatus::Done : SceneStatus::BadMessage);
}

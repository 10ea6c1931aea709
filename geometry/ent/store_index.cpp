// The store's lookup index: entities by item and handle, table entries by name, and the walks.
#include "store_index.h"

#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "internal.h"
#include "quillan/store_checks.hpp"

namespace quillan::ent {

namespace {

// Speeds up searches in the store's linked lists with maps from entity, handle and name to list
// item, falling back to a plain walk when a map cannot answer. A rebuild fills the maps in list
// order and records the list's state. A find checks that the item it hits still holds what was
// asked for; if not, it marks the index invalid and walks. Removal drops the item's own keys, or
// invalidates the index when duplicates make that insufficient. The fault methods compare maps
// with lists and describe the first disagreement, or return an empty string.
bool checks_on = false;

std::string at_item(size_t n) { return "item " + std::to_string(n) + " of the list"; }

// The length is capped at TG_NAME_LEN, so a name that fills its field without a terminator is
// still read within bounds. The view refers to the entry's own characters and must not outlive
// them.
template <class T>
std::string_view name_of(const void* entry) noexcept {
  const char* name = static_cast<const T*>(entry)->name;
  return {name, strnlen(name, TG_NAME_LEN)};
}

}  // namespace

// The code alone decides which type the entry is cast to, so it must match the list the entry came
// from. An empty result stands for no entry, no name or an unlisted code, and callers skip it.
std::string_view entry_name(int32_t code, const void* entry) noexcept {
  if (entry == nullptr) return {};
  switch (code) {
    case TG_VPORT: return name_of<vport_tbl>(entry);
    case TG_LTYPE: return name_of<ltype_tbl>(entry);
    case TG_LAYER: return name_of<layer_tbl>(entry);
    case TG_STYLE: return name_of<style_tbl>(entry);
    case TG_VIEW: return name_of<view_tbl>(entry);
    case TG_UCS: return name_of<ucs_tbl>(entry);
    case TG_APPID: return name_of<appid_tbl>(entry);
    case TG_DIMSTYLE: return name_of<dimstyle_tbl>(entry);
    case TG_MLSTYLE: return name_of<mlstyle_tbl>(entry);
    case TG_MATERIAL: return name_of<material_tbl>(entry);
    case TG_BLOCK_TBL: return name_of<block_tbl>(entry);
    case TG_BLOCKS: return name_of<block_ent>(entry);
    default: return {};
  }
}

list_item* walk_for_name(const list_hdr& list, int32_t code, std::string_view name) noexcept {
  // Without this test an empty name would match the first entry that has no name.
  if (name.empty()) return nullptr;
  for (list_item* it = list.first; it; it = it->next)
    if (it->data && entry_name(code, it->data) == name) return it;
  return nullptr;
}

list_item* walk_for_data(const list_hdr& list, const void* data) noexcept {
  for (list_item* it = list.first; it; it = it->next)
    if (it->data == data) return it;
  return nullptr;
}

// A negative type accepts any entity. The walk goes on past an item with the right handle but the
// wrong type, which matters when two entities share a handle.
list_item* walk_for_handle(const list_hdr& list, uint32_t handle, int32_t type) noexcept {
  for (list_item* it = list.first; it; it = it->next) {
    const auto* ent = static_cast<const entity*>(it->data);
    if (ent && ent->handle == handle && (type < 0 || ent->entity_type == type)) return it;
  }
  return nullptr;
}

// ---- Entities --------------------------------------------------------------

void EntityIndex::insert(list_item* item) {
  const auto* ent = static_cast<const entity*>(item->data);
  if (ent == nullptr) return;
  by_entity_.emplace(ent, item);
  // The first item with a handle keeps it. If two entities carry handle 7, the second is found
  // only through by_entity_, and the flag sends lookups by handle to the list.
  if (!by_handle_.emplace(ent->handle, item).second) handles_repeat_ = true;
}

bool EntityIndex::rebuild(list_hdr& list) noexcept {
  by_entity_.clear();
  by_handle_.clear();
  handles_repeat_ = false;
  // Stays false until the pass is complete, so a build that breaks off cannot pass for a finished
  // one.
  state_.valid = false;
  const bool built = attempt("the store's entity index", [&] {
    by_entity_.reserve(static_cast<size_t>(list.count));
    by_handle_.reserve(static_cast<size_t>(list.count));
    for (list_item* it = list.first; it; it = it->next) insert(it);
  });
  // A half-filled map would report listed entities as absent, so both are emptied.
  if (!built) {
    by_entity_.clear();
    by_handle_.clear();
    return false;
  }
  state_.take(list);
  settled(list);
  return true;
}

// An index that does not match the list's state is not judged, and the result is then empty as
// well.
std::string EntityIndex::fault(const list_hdr& list) const {
  if (!state_.matches(list)) return {};
  std::unordered_set<const void*> entities;
  std::unordered_set<uint32_t> handles;
  size_t n = 0;
  for (const list_item* it = list.first; it; it = it->next, ++n) {
    const auto* ent = static_cast<const entity*>(it->data);
    // An entity listed twice is indexed at its first item, so later items are passed over. The
    // item number still advances, as it counts list positions from zero.
    if (ent == nullptr || !entities.insert(ent).second) continue;
    const auto hit = by_entity_.find(ent);
    if (hit == by_entity_.end()) return "the entity of " + at_item(n) + " is not indexed";
    if (hit->second != it) return "the entity of " + at_item(n) + " is indexed at another item";
    if (!handles.insert(ent->handle).second) {
      if (!handles_repeat_) return "handle " + std::to_string(ent->handle) + " repeats unnoticed";
      continue;
    }
    if (handles_repeat_) continue;  // lookups by handle walk
    const auto by_handle = by_handle_.find(ent->handle);
    if (by_handle == by_handle_.end() || by_handle->second != it)
      return "handle " + std::to_string(ent->handle) + " of " + at_item(n) + " is not indexed there";
  }
  // The loop proves that each listed entity is indexed; the sizes reveal leftovers. With 3 indexed
  // and 2 listed, one key belongs to an entity no longer in the list.
  if (by_entity_.size() != entities.size())
    return std::to_string(by_entity_.size()) + " entities indexed, " + std::to_string(entities.size()) + " listed";
  if (!handles_repeat_ && by_handle_.size() != handles.size())
    return std::to_string(by_handle_.size()) + " handles indexed, " + std::to_string(handles.size()) + " listed";
  return {};
}

list_item* EntityIndex::item_of(list_hdr& list, const entity* ent) noexcept {
  if (ready(list)) {
    auto it = by_entity_.find(ent);
    // A miss is final and no walk follows, so the index has to hold every entity of a list it is
    // ready for.
    if (it == by_entity_.end()) return nullptr;
    // The item may have been given other data since it was indexed; the walk then finds the true
    // answer.
    if (it->second->data == ent) return it->second;
    state_.valid = false;
  }
  return walk_for_data(list, ent);
}

list_item* EntityIndex::find(list_hdr& list, uint32_t handle, int32_t type) noexcept {
  // With repeated handles the map knows only the first item. If handle 7 belongs to entities of
  // two types and the second type is wanted, only the walk gets to it.
  if (ready(list) && !handles_repeat_) {
    auto it = by_handle_.find(handle);
    if (it == by_handle_.end()) return nullptr;
    const auto* ent = static_cast<const entity*>(it->second->data);
    // Once the handle is confirmed and known to be unique, a wrong type means that no item fits,
    // so null is returned without a walk.
    if (ent != nullptr && ent->handle == handle)
      return type < 0 || ent->entity_type == type ? it->second : nullptr;
    state_.valid = false;
  }
  return walk_for_handle(list, handle, type);
}

// Must be called while the item still points to a live entity, because the handle to erase is read
// from it.
void EntityIndex::removing(list_item* item) noexcept {
  if (!state_.valid) return;
  const auto* ent = static_cast<const entity*>(item->data);
  by_entity_.erase(ent);
  if (ent == nullptr) return;
  auto it = by_handle_.find(ent->handle);
  // The handle may be registered for another item, whose key must survive this removal.
  if (it != by_handle_.end() && it->second == item) by_handle_.erase(it);
  // Another item may carry the handle too; only a fresh pass finds it.
  if (handles_repeat_) state_.valid = false;
}

// ---- Table names -----------------------------------------------------------

// A second entry of one name: the first stays the answer.
void NameIndex::insert(list_item* item) {
  const std::string_view name = entry_name(code_, item->data);
  if (!name.empty() && !by_name_.emplace(name, item).second) names_repeat_ = true;
}

// Walking from the front makes the first entry of a name the one that is indexed, the same entry
// walk_for_name would return.
bool NameIndex::rebuild(list_hdr& list) noexcept {
  by_name_.clear();
  names_repeat_ = false;
  state_.valid = false;
  if (!attempt("the store's table index", [&] {
        for (list_item* it = list.first; it; it = it->next) insert(it);
      })) {
    by_name_.clear();
    return false;
  }
  state_.take(list);
  settled(list);
  return true;
}

std::string NameIndex::fault(const list_hdr& list) const {
  if (!state_.matches(list)) return {};
  std::unordered_set<std::string_view> names;
  size_t n = 0;
  for (const list_item* it = list.first; it; it = it->next, ++n) {
    const std::string_view name = entry_name(code_, it->data);
    if (name.empty()) continue;
    // Only the first entry of a name is expected in the map; a repeat is a fault only if
    // names_repeat_ was not set.
    if (!names.insert(name).second) {
      if (!names_repeat_) return "name \"" + std::string(name) + "\" repeats unnoticed";
      continue;
    }
    const auto hit = by_name_.find(name);
    if (hit == by_name_.end() || hit->second != it)
      return "name \"" + std::string(name) + "\" of " + at_item(n) + " is not indexed there";
  }
  if (by_name_.size() != names.size())
    return std::to_string(by_name_.size()) + " names indexed, " + std::to_string(names.size()) + " listed";
  return {};
}

// Repeated names do not force a walk here, unlike repeated handles: no type narrows the search, so
// the first entry is the right answer either way.
list_item* NameIndex::find(list_hdr& list, std::string_view name) noexcept {
  if (name.empty()) return nullptr;
  if (ready(list)) {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return nullptr;
    // Catches an entry renamed in place after indexing, whose old key would otherwise still lead
    // to it.
    if (entry_name(code_, it->second->data) == name) return it->second;
    state_.valid = false;
  }
  return walk_for_name(list, code_, name);
}

// Looks the key up by the entry's present name, so it must run before that name is cleared or the
// entry released.
void NameIndex::removing(list_item* item) noexcept {
  if (!state_.valid) return;
  auto it = by_name_.find(entry_name(code_, item->data));
  if (it != by_name_.end() && it->second == item) by_name_.erase(it);
  // Another entry may carry the name too; only a fresh pass finds it.
  if (names_repeat_) state_.valid = false;
}

bool index_checks_on() noexcept { return checks_on; }

#ifdef QUILLAN_TEST_HOOKS
// An area without an index gives an empty string, the same as an index without faults.
std::string store_index_fault(const data_area& area) {
  return area.index ? area.index->fault(area) : std::string();
}
void check_store_index_always(bool on) noexcept { checks_on = on; }
#endif

}  // namespace quillan::ent

// ---- The whole store ---------------------------------------------------------

std::string tg_store_index::fault(const data_area& area) const {
  auto* store = const_cast<data_area*>(&area);  // table_list only reads
  // Stops at the first fault, entities before tables, and prefixes the text with its source.
  if (area.entities) {
    if (std::string why = entities.fault(*area.entities); !why.empty()) return "entities: " + why;
  }
  for (const int32_t code : {TG_VPORT, TG_LTYPE, TG_LAYER, TG_STYLE, TG_VIEW, TG_UCS, TG_APPID, TG_DIMSTYLE}) {
    const list_hdr* list = quillan::ent::table_list(store, code);
    const quillan::ent::NameIndex* index = table(code);
    // A table that lacks a list or an index has nothing to compare and is passed over, not
    // reported.
    if (list == nullptr || index == nullptr) continue;
    if (std::string why = index->fault(*list); !why.empty()) return "table " + std::to_string(code) + ": " + why;
  }
  return {};
}

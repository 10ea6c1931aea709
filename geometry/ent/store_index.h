// The store's lookup index: entity to list item and handle to list item for
// the entity list, name to list item for each named table.  Lookups give the
// same answer as a walk from the first item; the index only saves the walk.
//
// Each list's index remembers the list's first and last item and count as
// the store's operations left them.  When they differ at the next lookup the
// list was changed through other means and is indexed again.  A hit is checked
// against the record it names, so a stale entry is never the answer; but a key
// written over in place (a stored entity's handle, a stored entry's name) is
// only found under its new value once the list changes: keys change by a
// remove and an add.  If the index cannot get memory it switches itself off
// and the lookups walk.
//
// Invariant, while the recorded shape matches the list: every entity (entry)
// of the list is indexed under its key at its first item and nothing else is,
// so no index entry names an item that has left the list.  Test builds check
// it after every change when asked (check_store_index_always).
#ifndef QUILLAN_GEOMETRY_ENT_STORE_INDEX_H
#define QUILLAN_GEOMETRY_ENT_STORE_INDEX_H

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quillan/ent.h"
#include "quillan/kern_alloc.h"

namespace quillan::ent {

struct ListState {
  const list_item* first = nullptr;
  const list_item* last = nullptr;
  int32_t count = 0;
  bool valid = false;

  bool matches(const list_hdr& list) const noexcept {
    return valid && list.first == first && list.last == last && list.count == count;
  }
  void take(const list_hdr& list) noexcept {
    first = list.first;
    last = list.last;
    count = list.count;
    valid = true;
  }
};

// Whether every change of an index is followed by its check (test builds).
bool index_checks_on() noexcept;

// What both indexes share: the shape of the list as the store left it, and
// the rule that a list of another shape is indexed again before use.
template <class Index>
class TrackedList {
 public:
  void removed(list_hdr& list) noexcept {
    if (!state_.valid) return;
    state_.take(list);
    settled(list);
  }

 protected:
  bool ready(list_hdr& list) noexcept {
    return state_.matches(list) || static_cast<Index*>(this)->rebuild(list);
  }
  // Runs insert for an item the store appended; without memory the index
  // switches itself off until the next rebuild.
  template <class Insert>
  void track_add(list_hdr& list, Insert insert) noexcept {
    if (!state_.valid) return;
    if (attempt("the store's index", insert)) {
      state_.take(list);
      settled(list);
    } else {
      state_.valid = false;
    }
  }
  // After a change: the check, when test builds ask for it; a broken
  // invariant is an internal error.
  void settled(const list_hdr& list) const noexcept {
    if (!index_checks_on()) return;
    std::string why;
    if (attempt("the store's index", [&] { why = static_cast<const Index*>(this)->fault(list); }) && !why.empty())
      tg_internal_error("the store's index", why.c_str());
  }

  ListState state_;
};

class EntityIndex : public TrackedList<EntityIndex> {
 public:
  // The item holding ent, or none.
  list_item* item_of(list_hdr& list, const entity* ent) noexcept;
  // The first item whose entity has the handle (and the type, when type >= 0).
  list_item* find(list_hdr& list, uint32_t handle, int32_t type) noexcept;
  // After the store appended item, and before it removes one.
  void added(list_hdr& list, list_item* item) noexcept {
    track_add(list, [&] { insert(item); });
  }
  void removing(list_item* item) noexcept;
  bool rebuild(list_hdr& list) noexcept;
  // Where the index breaks its invariant over list, or "" (an index that is
  // off, or was left by a list of another shape, breaks nothing).
  std::string fault(const list_hdr& list) const;

 private:
  void insert(list_item* item);

  std::unordered_map<const void*, list_item*> by_entity_;
  std::unordered_map<uint32_t, list_item*> by_handle_;
  bool handles_repeat_ = false;
};

class NameIndex : public TrackedList<NameIndex> {
 public:
  explicit NameIndex(int32_t code = 0) : code_(code) {}
  // The first item whose entry has the name (never for an empty name).
  list_item* find(list_hdr& list, std::string_view name) noexcept;
  void added(list_hdr& list, list_item* item) noexcept {
    track_add(list, [&] { insert(item); });
  }
  void removing(list_item* item) noexcept;
  bool rebuild(list_hdr& list) noexcept;
  std::string fault(const list_hdr& list) const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>{}(name);
    }
  };
  void insert(list_item* item);

  int32_t code_;
  std::unordered_map<std::string, list_item*, NameHash, std::equal_to<>> by_name_;
  bool names_repeat_ = false;
};

// The name of a table entry of the code, up to its terminator.
std::string_view entry_name(int32_t code, const void* entry) noexcept;

// The walks the indexes stand in for: the first item holding the data word, the
// first whose entity has the handle (and the type, when type >= 0), the first
// whose entry has the name (none for an empty name).
list_item* walk_for_data(const list_hdr& list, const void* data) noexcept;
list_item* walk_for_handle(const list_hdr& list, uint32_t handle, int32_t type) noexcept;
list_item* walk_for_name(const list_hdr& list, int32_t code, std::string_view name) noexcept;

}  // namespace quillan::ent

struct tg_store_index {
  quillan::ent::EntityIndex entities;
  // VPORT, LTYPE, LAYER, STYLE, VIEW, UCS, APPID, DIMSTYLE
  quillan::ent::NameIndex tables[8] = {
      quillan::ent::NameIndex(TG_VPORT),  quillan::ent::NameIndex(TG_LTYPE),
      quillan::ent::NameIndex(TG_LAYER),  quillan::ent::NameIndex(TG_STYLE),
      quillan::ent::NameIndex(TG_VIEW),   quillan::ent::NameIndex(TG_UCS),
      quillan::ent::NameIndex(TG_APPID),  quillan::ent::NameIndex(TG_DIMSTYLE)};

  // Where an index breaks its invariant over the store's lists, or "".
  std::string fault(const data_area& area) const;

  const quillan::ent::NameIndex* table(int32_t code) const noexcept {
    return const_cast<tg_store_index*>(this)->table(code);
  }
  // The index of a table code, or none for a code without one.
  quillan::ent::NameIndex* table(int32_t code) noexcept {
    switch (code) {
      case TG_VPORT: return &tables[0];
      case TG_LTYPE: return &tables[1];
      case TG_LAYER: return &tables[2];
      case TG_STYLE: return &tables[3];
      case TG_VIEW: return &tables[4];
      case TG_UCS: return &tables[5];
      case TG_APPID: return &tables[6];
      case TG_DIMSTYLE: return &tables[7];
      default: return nullptr;
    }
  }
};

#endif

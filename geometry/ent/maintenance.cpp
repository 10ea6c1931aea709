// Table maintenance: the only way entries enter and leave the table lists.
#include <type_traits>

#include "internal.h"
#include "store_index.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// The first entry of the name, as the walk from the first item finds it.
list_item* search(data_area& area, list_hdr& list, int32_t code, std::string_view name) noexcept {
  // An area without an index, or an index without a table for this code, falls back to walking the
  // list, so a search works whether or not an index is in place.
  NameIndex* index = area.index ? area.index->table(code) : nullptr;
  return index ? index->find(list, name) : walk_for_name(list, code, name);
}

// The search of add, modify and delete: it leaves the list's current item on
// the match, or on the first item when the walk came round without one.
list_item* search_and_stop(data_area& area, list_hdr& list, int32_t code,
                           std::string_view name) noexcept {
  // Done before the search, so a miss needs no further step: the current item already rests on the
  // first one.
  ll_set_list_currpntr(&list, LL_FIRST);
  list_item* found = search(area, list, code, name);
  if (found) list.current = found;
  return found;
}

// Layers and viewports may be stored under TG_NONAME itself; for the other tables add_entry
// replaces that name with a generated one.
bool auto_named(int32_t code) noexcept { return code != TG_LAYER && code != TG_VPORT; }

// The slot in the header's name_counter that add_entry must put back after a failed add. Codes
// without one give -1, so test for that before using the result as an index.
int32_t counter_of(int32_t code) noexcept {
  switch (code) {
    case TG_APPID: return TG_COUNT_APPID;
    case TG_DIMSTYLE: return TG_COUNT_DIMSTYLE;
    case TG_STYLE: return TG_COUNT_STYLE;
    case TG_LTYPE: return TG_COUNT_LTYPE;
    case TG_VIEW: return TG_COUNT_VIEW;
    case TG_UCS: return TG_COUNT_UCS;
    default: return -1;
  }
}

// Returns the list's count after the append, or 0 when the name is empty, already present, or the
// append fails. On success the caller's entry has changed too: it carries its new id and possibly
// a generated name.
template <class T>
int32_t add_entry(data_area& area, list_hdr& list, int32_t code, T& entry) noexcept {
  if (entry.name[0] == '\0') return 0;
  if (search_and_stop(area, list, code, name_view(entry.name))) return 0;
  // The snapshots must come before the handle and the name are drawn, because drawing them can
  // move the seed and the counter. An area without a header has nothing to save or restore.
  header* hdr = area.hdr;
  const int32_t counter = counter_of(code);
  const uint32_t saved_seed = hdr ? hdr->handseed : 0;
  const int32_t saved_count = hdr && counter >= 0 ? hdr->name_counter[counter] : 0;
  const T saved_entry = entry;
  entry.id = static_cast<int32_t>(tg_get_next_handle(&area));
  if (auto_named(code) && std::strcmp(entry.name, TG_NONAME) == 0) {
    // The automatic name must not be one the table holds already (say, one
    // read from a file): count on until it is free.
    const int32_t tries = list.count + 1;
    // The bound keeps the loop finite. With 2 entries in the list, tries is 3 and up to 4 names
    // are drawn, while at most 2 different names can be taken.
    for (int32_t i = 0; i <= tries; ++i) {
      tg_get_next_name(&area, code, entry.name);
      if (!search(area, list, code, name_view(entry.name))) break;
    }
  }
  if (!ll_add_list_item(&list, LL_LAST, &entry, code)) {
    // Not added: the entry, the seed and the counters stay as they were.
    entry = saved_entry;
    if (hdr) {
      hdr->handseed = saved_seed;
      if (counter >= 0) hdr->name_counter[counter] = saved_count;
    }
    return 0;
  }
  // The index hears of the entry after the append has succeeded; list.last is then the new item,
  // since it was added at LL_LAST.
  if (NameIndex* index = area.index ? area.index->table(code) : nullptr)
    index->added(list, list.last);
  return list.count;
}

// This is compiled for every table type, including those whose code is never TG_VPORT, so the
// branch needs reinterpret_cast: a static_cast between unrelated record types would not compile.
template <class T>
void release_entry(int32_t code, T* entry) noexcept {
  if (code == TG_VPORT)
    tg_purge_vport_tbl(reinterpret_cast<vport_tbl*>(entry));
  else
    plain_release(entry);
}

// Returns the count left in the list, whether or not an entry matched. Deleting the sole entry
// therefore gives 0, the same value as an empty name.
template <class T>
int32_t delete_entry(data_area& area, list_hdr& list, int32_t code, const T& entry) noexcept {
  list_item* found = nullptr;
  if constexpr (std::is_same_v<T, appid_tbl>) {
    // Matched by id, so an entry is found even when its name is empty.
    ll_set_list_currpntr(&list, LL_FIRST);
    for (list_item* it = list.first; it && !found; it = it->next)
      if (it->data && static_cast<const appid_tbl*>(it->data)->id == entry.id) found = it;
  } else {
    if (entry.name[0] == '\0') return 0;
    found = search_and_stop(area, list, code, name_view(entry.name));
  }
  if (found) {
    // The order matters: removing sees the item while it is still linked and its record still
    // exists, removed sees the list without it, and the record is released last.
    NameIndex* index = area.index ? area.index->table(code) : nullptr;
    if (index) index->removing(found);
    // LL_CURRENT deletes whatever the current item is. The search by id leaves that on the first
    // item, so the match has to be made current here.
    list.current = found;
    auto* stored = static_cast<T*>(ll_delete_list_item(&list, LL_CURRENT, LL_FIRST));
    if (index) index->removed(list);
    release_entry(code, stored);
  }
  return list.count;
}

// The stored layer is rewritten in place under the name just searched for, so the item keeps its
// position and the index is not told. The entry's id is not passed on. Returns the list's count,
// or 0 without a match.
int32_t modify_entry(data_area& area, list_hdr& list, const layer_tbl& entry) noexcept {
  list_item* found = search_and_stop(area, list, TG_LAYER, name_view(entry.name));
  if (found == nullptr) return 0;
  tg_set_layer_tbl(entry.name, entry.status, entry.color, entry.ltype,
                   static_cast<layer_tbl*>(found->data));
  return list.count;
}

int32_t modify_entry(data_area& area, list_hdr& list, const vport_tbl& v) noexcept {
  list_item* found = search_and_stop(area, list, TG_VPORT, name_view(v.name));
  if (found == nullptr) return 0;
  // The record keeps these pairs and triples as plain arrays while the setter takes points, so
  // they are repacked into locals that live until the call returns.
  const pnt_2d snap_base{v.snap_base[0], v.snap_base[1]};
  const pnt_2d snap_spacing{v.snap_spacing[0], v.snap_spacing[1]};
  const pnt_2d grid{v.grid_spacing[0], v.grid_spacing[1]};
  const pnt_3d direction{v.direction[0], v.direction[1], v.direction[2]};
  const pnt_3d target{v.target[0], v.target[1], v.target[2]};
  tg_set_vport_tbl(v.name, v.lower_left[0], v.lower_left[1], v.upper_right[0], v.upper_right[1],
                   &snap_base, &snap_spacing, &grid, &direction, &target, v.height, v.aspect,
                   v.lens, v.front_clip, v.back_clip, v.snap_angle, v.twist, v.active,
                   v.reserved1, v.view_mode, v.circle_zoom, v.reserved2, v.ucs_icon, v.snap_on,
                   v.grid_on, v.snap_style, v.snap_isopair, static_cast<vport_tbl*>(found->data));
  return list.count;
}

// The common entry of the update functions. A missing area, entry or list, an unknown operation
// and a refused one all give 0.
template <class T>
int32_t update(data_area* area, int32_t how, T* entry, int32_t code) noexcept {
  if (area == nullptr || entry == nullptr) return 0;
  list_hdr* list = table_list(area, code);
  if (list == nullptr) return 0;
  switch (how) {
    case TG_ADD: return add_entry(*area, *list, code, *entry);
    case TG_DELETE: return delete_entry(*area, *list, code, *entry);
    case TG_MODIFY:
      // modify_entry exists for layers and viewports alone; the compile-time test keeps the call
      // out of the other types, for which TG_MODIFY does nothing and returns 0.
      if constexpr (std::is_same_v<T, layer_tbl> || std::is_same_v<T, vport_tbl>)
        return modify_entry(*area, *list, *entry);
      return 0;
    default: return 0;
  }
}

}  // namespace

extern "C" {

// Each of these functions ties a record type to its table code. The pair must agree, because
// delete and modify cast the list's data to that type.
int32_t tg_update_appid_table(data_area* area, int32_t how, appid_tbl* entry) noexcept {
  return update(area, how, entry, TG_APPID);
}
int32_t tg_update_dimstyle_table(data_area* area, int32_t how, dimstyle_tbl* entry) noexcept {
  return update(area, how, entry, TG_DIMSTYLE);
}
int32_t tg_update_style_table(data_area* area, int32_t how, style_tbl* entry) noexcept {
  return update(area, how, entry, TG_STYLE);
}
int32_t tg_update_ltype_table(data_area* area, int32_t how, ltype_tbl* entry) noexcept {
  return update(area, how, entry, TG_LTYPE);
}
int32_t tg_update_layer_table(data_area* area, int32_t how, layer_tbl* entry) noexcept {
  return update(area, how, entry, TG_LAYER);
}
int32_t tg_update_view_table(data_area* area, int32_t how, view_tbl* entry) noexcept {
  return update(area, how, entry, TG_VIEW);
}
int32_t tg_update_ucs_table(data_area* area, int32_t how, ucs_tbl* entry) noexcept {
  return update(area, how, entry, TG_UCS);
}
int32_t tg_update_vport_table(data_area* area, int32_t how, vport_tbl* entry) noexcept {
  return update(area, how, entry, TG_VPORT);
}

// Each item's datatype chooses its release, which works because add_entry stores the table code as
// the datatype. The records go first, then the list itself; the result is 1 when ll_purge_list
// reports anything but 0.
int32_t tg_purge_tables(list_hdr* list) noexcept {
  if (list == nullptr) return 0;
  drain_list(list, [](void* data, int32_t datatype) {
    if (datatype == TG_VPORT)
      tg_purge_vport_tbl(static_cast<vport_tbl*>(data));
    else
      plain_release(data);
  });
  return ll_purge_list(list) == 0 ? 0 : 1;
}

// Hands out the stored record itself, not a copy, so the pointer is good until that entry is
// deleted or its table purged. It calls search directly, without the move of the current item that
// add, modify and delete make.
void* tg_find_table_entry(data_area* area, int32_t code, const char* name) noexcept {
  list_hdr* list = table_list(area, code);
  if (list == nullptr || name == nullptr) return nullptr;
  list_item* found = search(*area, *list, code, name_view(name));
  return found ? found->data : nullptr;
}

}  // extern "C"

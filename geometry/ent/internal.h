// Helpers shared by the entity store's sources.
#ifndef QUILLAN_GEOMETRY_ENT_INTERNAL_H
#define QUILLAN_GEOMETRY_ENT_INTERNAL_H

#include <cstring>
#include <string_view>

#include "quillan/blocks.h"
#include "quillan/ent.h"
#include "quillan/ent_fields.h"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"
#include "quillan/tables.h"

namespace quillan::ent {

// Zero-fills a record and gives every field its default from the layout.
void apply_defaults(const fields::Layout& layout, void* rec) noexcept;

// A new record with the layout's defaults, or none after the box `name`.
template <class T>
T* create(const fields::Layout& layout, const char* name) noexcept {
  T* rec = make_record<T>(name);
  if (rec) apply_defaults(layout, rec);
  return rec;
}

constexpr const fields::Layout& geometry(int32_t type) { return *fields::geometry_layout(type); }
constexpr const fields::Layout& table(int32_t code) { return *fields::table_layout(code); }

// The plain release of every record that owns nothing.
int32_t plain_release(void* rec) noexcept;

// A new char_array holding text; none for a missing text or when memory ran
// out (the box has then been shown).
char* duplicate_text(const char* text) noexcept;

// Releases a record held in a kernel list by its datatype: points, numbers,
// texts, faces and solids.  Other datatypes are left alone.
void release_kernel_record(void* data, int32_t datatype) noexcept;

// Releases the items of an embedded list by release_kernel_record and zeroes
// the header.
void clear_kernel_list(list_hdr& list) noexcept;

// The entities of an owned list, released with tg_purge_entity, then the header.
void release_entity_list(list_hdr* list) noexcept;

// Whether two list headers reach a common item.
bool chains_share(const list_hdr& a, const list_hdr& b) noexcept;

// Makes `slot` hold a header with the four words of `given` (no list for
// none).  The items slot held before are released with `release` (items and
// header) unless some of them are the given ones: a caller that hands back
// the list it read out keeps its items alive.
template <class Release>
void adopt_list(list_hdr*& slot, const list_hdr* given, Release release) noexcept {
  if (given != nullptr && given == slot) return;
  list_hdr* own = slot;
  if (own != nullptr && (given == nullptr || !chains_share(*own, *given))) {
    release(own);
    own = nullptr;
  }
  slot = nullptr;
  if (given == nullptr) return;
  if (own == nullptr && (own = ll_create_list()) == nullptr) return;
  own->first = given->first;
  own->last = given->last;
  own->current = given->current;
  own->count = given->count;
  slot = own;
}

// An out-cell written when the caller gave one.
template <class T>
void put(T* out, T value) noexcept {
  if (out) *out = value;
}

// A name field (or text) up to its terminator, at most a name's width.
inline std::string_view name_view(const char* name) noexcept {
  return name ? std::string_view{name, strnlen(name, TG_NAME_LEN)} : std::string_view{};
}

// The table list of a code (3-8, 11-14; 15 the block-table list), or none.
list_hdr* table_list(data_area* area, int32_t code) noexcept;

}  // namespace quillan::ent

#endif

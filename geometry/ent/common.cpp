// Defaults from the field tables, releases shared by the store's records.
#include <unordered_set>

#include "internal.h"
#include "quillan/solid.h"

namespace quillan::ent {

namespace {

// Fills records with the defaults of their field tables and frees the data that kernel lists hold.
// apply_defaults zeroes a record and then walks its layout, descending into nested records, while
// release_kernel_record picks the purge call from an item's datatype and serves clear_kernel_list
// as its callback. The remaining helpers copy text, detect lists with common items and map table
// codes to an area's lists.
void apply_field_defaults(const fields::Layout& layout, char* base) noexcept {
  using fields::Kind;
  for (const fields::Field& f : layout.fields) {
    char* p = base + f.offset;
    for (int i = 0; i < f.count; ++i) {
      // Elements from the fourth on share the last default: a field of six reads def 0, 1, 2, 3,
      // 3, 3.
      const double d = f.def[i < 3 ? i : 3];
      switch (f.kind) {
        case Kind::Int32: {
          const auto v = static_cast<int32_t>(d);
          std::memcpy(p + 4 * i, &v, sizeof v);
          break;
        }
        case Kind::UInt32:
        case Kind::Handle: {
          const auto v = static_cast<uint32_t>(d);
          std::memcpy(p + 4 * i, &v, sizeof v);
          break;
        }
        case Kind::Double: std::memcpy(p + 8 * i, &d, sizeof d); break;
        case Kind::Float: {
          const auto v = static_cast<float>(d);
          std::memcpy(p + 4 * i, &v, sizeof v);
          break;
        }
        case Kind::Text: tg_strcpy(p, f.width, f.text); break;
        // The width is the stride from one nested record to the next, and the offsets in the
        // sub-layout count from the start of each.
        case Kind::Records: apply_field_defaults(*f.sub, p + i * f.width); break;
        default: break;  // pointers and lists start empty
      }
    }
  }
}

}  // namespace

void apply_defaults(const fields::Layout& layout, void* rec) noexcept {
  // Must come first, as the kinds skipped above rely on it for their null pointers. Pointers the
  // record already held are overwritten, not released.
  std::memset(rec, 0, layout.size);
  apply_field_defaults(layout, static_cast<char*>(rec));
}

int32_t plain_release(void* rec) noexcept {
  kern_free(rec);
  return 0;
}

char* duplicate_text(const char* text) noexcept {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = tg_create_char_array(static_cast<int32_t>(n));
  // The extra byte is the terminator, so the array made for n characters must have room for it.
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

void release_kernel_record(void* data, int32_t datatype) noexcept {
  if (data == nullptr) return;
  switch (datatype) {
    case TG_DT_SOLID: tg_purge_solid(static_cast<solid*>(data)); break;
    case TG_DT_BEZIER_SURF:
    case TG_DT_BSPLINE_SURF:
    case TG_DT_CATROM_SURF:
    case TG_DT_POLY_3D:
    case TG_DT_BSPLINE_CURVE:
    case TG_DT_BEZIER_CURVE:
    // Items under the curve and surface codes above are released as poly_3d records, just like
    // plain points of that type.
    case TG_DT_CATROM_CURVE: tg_purge_poly_3d(static_cast<poly_3d*>(data)); break;
    case TG_DT_POLY_2D: tg_purge_poly_2d(static_cast<poly_2d*>(data)); break;
    case TG_DT_PNT_2D:
    case TG_DT_PNT_3D: kern_free(data); break;
    case TG_DT_RNUMBER: tg_purge_rnumber(static_cast<rnumber*>(data)); break;
    case TG_DT_INUMBER: tg_purge_inumber(static_cast<inumber*>(data)); break;
    case TG_DT_CHAR_ARRAY: tg_purge_char_array(static_cast<char*>(data)); break;
    case TG_DT_POLYFACE_3D: tg_purge_polyface_3d(static_cast<polyface_3d*>(data)); break;
    default: break;  // not a record of ours to release
  }
}

void clear_kernel_list(list_hdr& list) noexcept {
  drain_list(&list, release_kernel_record);
  // The header itself stays with the caller and is reset for use as an empty list.
  ll_init_list_hdr(&list);
}

void release_entity_list(list_hdr* list) noexcept {
  release_list(list, [](void* data, int32_t) { tg_purge_entity(static_cast<entity*>(data)); });
}

bool chains_share(const list_hdr& a, const list_hdr& b) noexcept {
  if (a.first == nullptr || b.first == nullptr) return false;
  if (a.first == b.first) return true;
  // Without memory for the check, keep the items: a leak beats a double free.
  bool shared = true;
  attempt("chains_share", [&] {
    std::unordered_set<const list_item*> seen;
    for (const list_item* it = a.first; it; it = it->next) seen.insert(it);
    // Cleared only once the set is complete, so an insertion that fails leaves the answer at true.
    // With chains 1, 2, 3 and 9, 3 the second loop stops at item 3.
    shared = false;
    for (const list_item* it = b.first; it && !shared; it = it->next) shared = seen.count(it) != 0;
  });
  return shared;
}

// Null means either an unknown code or a table the area does not have.
list_hdr* table_list(data_area* area, int32_t code) noexcept {
  if (area == nullptr) return nullptr;
  switch (code) {
    case TG_VPORT: return area->vport;
    case TG_LTYPE: return area->ltype;
    case TG_LAYER: return area->layer;
    case TG_STYLE: return area->style;
    case TG_VIEW: return area->view;
    case TG_UCS: return area->ucs;
    case TG_APPID: return area->appid;
    case TG_DIMSTYLE: return area->dimstyle;
    case TG_MLSTYLE: return area->mlstyle;
    case TG_MATERIAL: return area->material;
    case TG_BLOCK_TBL: return area->block_table;
    default: return nullptr;
  }
}

}  // namespace quillan::ent

// The drawing context: creation, release, and the assigned-layer services.
#include "quillan/drawctx.h"

#include "internal.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// Builds and releases the drawing context and finds or switches the layers assigned to it.
// Creation gives either a record with its work array or nothing. Release undoes the context from
// the outside in: draw state and palette first, then shape tables, drag entity and lists, and the
// record itself last. The layer services search the layers held in the record; switching accepts
// one name or TG_ALL_LAYERS, and lookup can also continue into the area's layer table.
constexpr int32_t kOffBits = 0x81;
// Clears both off bits and anything above the low byte. Status 0x40 switched off becomes 0xC1, and
// switched on again 0x40; but 0x01 goes to 0x81 and then 0x00, so off followed by on need not
// restore the former value.
constexpr int32_t kOnMask = 0x7E;

// A text field of blanks that still ends in a terminator.
void blank_fill(char* field, size_t width) noexcept {
  // The width must be at least 1, since width - 1 wraps for 0.
  std::memset(field, ' ', width - 1);
  field[width - 1] = '\0';
}

bool owned_shape_kind(int32_t kind) noexcept {
  switch (kind) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
    case 8: case 9: case 11: case 13: case 14:
      return true;
    default:
      return false;  // 10, 12, 15 point at records held elsewhere
  }
}

bool is_all(const char* name) noexcept { return name_view(name) == TG_ALL_LAYERS; }

// Empty slots may lie between used ones, so the search skips them instead of stopping. The result
// is the assigned layer itself, not a copy.
layer_tbl* assigned_layer(const scrn_glb& rec, const char* name) noexcept {
  const std::string_view wanted = name_view(name);
  for (layer_tbl* layer : rec.layers)
    if (layer && name_view(layer->name) == wanted) return layer;
  return nullptr;
}

template <class Switch>
int32_t switch_layers(scrn_glb* rec, const char* name, Switch change) noexcept {
  if (rec == nullptr || name == nullptr) return 0;
  // Tested before the lookup, so this name always means every assigned layer; the result is 1 even
  // when no slot is filled.
  if (is_all(name)) {
    for (layer_tbl* layer : rec->layers)
      if (layer) layer->status = change(layer->status);
    return 1;
  }
  layer_tbl* layer = assigned_layer(*rec, name);
  if (layer == nullptr) return 0;
  layer->status = change(layer->status);
  return 1;
}

}  // namespace

extern "C" {

scrn_glb* tg_create_scrn_glb(void) noexcept {
  // No box here: the drawing library reports a refused context itself.
  auto* rec = static_cast<scrn_glb*>(kern_alloc(sizeof(scrn_glb)));
  if (rec == nullptr) return nullptr;
  rec->work = static_cast<int32_t*>(kern_alloc(TG_SCRN_WORK_WORDS * sizeof(int32_t)));
  if (rec->work == nullptr) {
    // The record is not yet known to the caller, so it has to go here.
    kern_free(rec);
    return nullptr;
  }
  blank_fill(rec->font_path, sizeof rec->font_path);
  // The terminator of the path is left out of the copy, so blanks follow the path up to the
  // field's own terminator.
  std::memcpy(rec->font_path, TG_SCRN_FONT_PATH, sizeof TG_SCRN_FONT_PATH - 1);
  rec->view_size = {12.0, 9.0};
  // An inverted box: taking minimum and maximum with a first x of 5 gives 5 for both, whatever the
  // point.
  rec->extents = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
  for (int32_t& slot : rec->slots) slot = -1;
  blank_fill(rec->text, sizeof rec->text);
  blank_fill(rec->name, sizeof rec->name);
  return rec;
}

int32_t tg_purge_logpalette(scrn_glb* rec) noexcept {
  if (rec == nullptr) return 0;
  kern_free(rec->palette_buffer);
  rec->palette_buffer = nullptr;
  const tg_palette_ops* ops = rec->palette_ops;
  if (rec->palette != 0 && ops != nullptr) {
    // The previous palette is selected back first, so the one deleted below is no longer the
    // selected one.
    if (rec->previous_palette != 0 && ops->select_palette) {
      if (rec->dc != 0) {
        ops->select_palette(ops->context, rec->dc, rec->previous_palette);
      } else if (ops->get_dc) {
        // With no context at hand one is borrowed from the window, and must be given back after
        // the selection.
        const uint32_t dc = ops->get_dc(ops->context, rec->window);
        if (dc != 0) {
          ops->select_palette(ops->context, dc, rec->previous_palette);
          if (ops->release_dc) ops->release_dc(ops->context, rec->window, dc);
        }
      }
    }
    if (ops->delete_palette) ops->delete_palette(ops->context, rec->palette);
  }
  // With both handles cleared, a repeated call deletes nothing twice.
  rec->palette = 0;
  rec->previous_palette = 0;
  return 0;
}

// The kind decides for the whole list; the datatype of each item is ignored. The list header is
// left for the caller to release.
int32_t tg_purge_shape(int32_t kind, list_hdr* list) noexcept {
  const bool owned = owned_shape_kind(kind);
  drain_list(list, [owned](void* data, int32_t) {
    if (owned) kern_free(data);
  });
  return 0;
}

int32_t tg_purge_shape_tables(list_hdr** shapes, char** names) noexcept {
  for (int i = 0; i < TG_SCRN_SHAPES; ++i) {
    if (shapes && shapes[i]) {
      list_hdr* list = shapes[i];
      // Read before the list is drained. An empty list gives kind 0, which is harmless because no
      // item is there to free.
      const int32_t kind = list->current ? list->current->datatype
                                         : (list->first ? list->first->datatype : 0);
      tg_purge_shape(kind, list);
      ll_purge_list(list);
      shapes[i] = nullptr;
    }
    if (names && names[i]) {
      tg_purge_char_array(names[i]);
      names[i] = nullptr;
    }
  }
  return 0;
}

int32_t tg_purge_scrn_glb(scrn_glb* rec) noexcept {
  if (rec == nullptr) return 0;
  // The hook runs while the rest of the record is still intact, and it alone disposes of the draw
  // state.
  if (rec->draw_state_release != nullptr) rec->draw_state_release(rec->draw_state);
  rec->draw_state = nullptr;
  if (rec->palette_buffer != nullptr || rec->palette != 0) tg_purge_logpalette(rec);
  tg_purge_shape_tables(rec->shapes1, rec->names1);
  tg_purge_shape_tables(rec->shapes2, rec->names2);
  if (entity* drag = rec->drag) {
    // The type is not checked: a drag entity must carry INSERT geometry.
    tg_purge_insert_ent(static_cast<insert_ent*>(drag->geometry));
    tg_purge_extended_data(drag->extdata);
    tg_purge_base_entity(drag);
    rec->drag = nullptr;
  }
  kern_free(rec->work);
  // These list headers are part of the record, so they are emptied here and vanish with it. The
  // assigned layers and the area are left alone; the context does not own them.
  tg_clear_entity_list(&rec->entities1);
  tg_clear_entity_list(&rec->entities2);
  drain_list(&rec->mlverts, [](void* data, int32_t) { tg_purge_mlvert(static_cast<mlvert*>(data)); });
  ll_init_list_hdr(&rec->mlverts);
  kern_free(rec);
  return 0;
}

layer_tbl* tg_get_layer(scrn_glb* rec, int32_t mode, const char* name) noexcept {
  if (rec == nullptr || name == nullptr) return nullptr;
  if (layer_tbl* layer = assigned_layer(*rec, name)) return layer;
  // Only mode 1 looks beyond the assigned layers, so an assigned layer wins over one of the same
  // name in the table.
  if (mode != 1 || rec->area == nullptr || rec->area->layer == nullptr) return nullptr;
  // Walked by item, so the table's current pointer stays where it was.
  const std::string_view wanted = name_view(name);
  for (list_item* it = rec->area->layer->first; it; it = it->next) {
    auto* layer = static_cast<layer_tbl*>(it->data);
    if (layer && name_view(layer->name) == wanted) return layer;
  }
  return nullptr;
}

int32_t tg_set_layer_on(scrn_glb* rec, const char* name) noexcept {
  return switch_layers(rec, name, [](int32_t status) { return status & kOnMask; });
}

int32_t tg_set_layer_off(scrn_glb* rec, const char* name) noexcept {
  return switch_layers(rec, name, [](int32_t status) { return status | kOffBits; });
}

}  // extern "C"

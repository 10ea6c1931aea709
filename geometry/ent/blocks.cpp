// Blocks, the block list and the block-table entries that go with them.
#include "internal.h"
#include "store_index.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// Creates, fills, finds and releases block records, and keeps an area's block list in step with
// its block table. tg_update_block_list is where the two meet: an add lists the block and then
// makes its table entry, and a delete takes out both. The add draws the block's handle first and
// the entry's next, and that order lets a later delete find the entry by handle. A block's entity
// list is released together with the block.
int32_t copy_name(char* buffer, const char (&field)[TG_NAME_LEN]) noexcept {
  tg_strcpy(buffer, TG_NAME_LEN, field);
  return static_cast<int32_t>(std::strlen(buffer));
}

// A block's entry carries the handle after the block's own, which the add
// gives it; entries made otherwise are found by the block's name.
list_item* entry_of(const list_hdr& entries, const block_ent& block, bool by_handle) noexcept {
  if (by_handle) {
    // A block with handle 41 has its entry at 42. The sum is done unsigned, so the highest handle
    // wraps instead of overflowing a signed int.
    const int32_t handle = static_cast<int32_t>(static_cast<uint32_t>(block.handle) + 1u);
    for (list_item* it = entries.first; it; it = it->next)
      if (it->data && static_cast<const block_tbl*>(it->data)->handle == handle) return it;
  }
  // Also the second try when no entry carries the expected handle.
  return walk_for_name(entries, TG_BLOCK_TBL, name_view(block.name));
}

void add_entry(data_area& area, const block_ent& block) noexcept {
  block_tbl* entry = tg_create_block_tbl(block.name);
  if (entry == nullptr) return;
  entry->handle = static_cast<int32_t>(tg_get_next_handle(&area));
  // An entry that cannot be listed is freed and the add still stands; remove_entry accepts a block
  // without an entry.
  if (area.block_table == nullptr || !ll_add_list_item(area.block_table, LL_LAST, entry, TG_BLOCK_TBL))
    tg_purge_block_tbl(entry);
}

void remove_entry(data_area& area, const block_ent& block, bool by_handle) noexcept {
  list_hdr* entries = area.block_table;
  if (entries == nullptr) return;
  list_item* found = entry_of(*entries, block, by_handle);
  if (found == nullptr) return;
  // The delete call takes out the current item, so the found one is made current first.
  entries->current = found;
  tg_purge_block_tbl(static_cast<block_tbl*>(ll_delete_list_item(entries, LL_CURRENT, LL_FIRST)));
}

}  // namespace

extern "C" {

block_ent* tg_create_block_ent(void) noexcept {
  return create<block_ent>(fields::block_layout, "tg_create_block_ent");
}

void tg_init_block_ent(block_ent* block) noexcept {
  if (block) apply_defaults(fields::block_layout, block);
}

void tg_set_block_ent(const char* xref, const char* name, const char* name2, const char* layer,
                      int32_t flags, const pnt_3d* base, int32_t space, list_hdr* entities,
                      block_ent* block) noexcept {
  if (block == nullptr) return;
  tg_strcpy(block->xref, sizeof block->xref, xref);
  tg_strcpy(block->name, TG_NAME_LEN, name);
  tg_strcpy(block->name2, TG_NAME_LEN, name2);
  tg_strcpy(block->layer, TG_NAME_LEN, layer);
  block->flags = flags;
  // A null base leaves the block's base point as it was.
  if (base) block->base = *base;
  block->space = space;
  adopt_list(block->entities, entities, release_entity_list);
}

// Returns the length of the copied name, or 0 for a null argument. The buffer must hold
// TG_NAME_LEN bytes, as that is the limit given to the copy.
int32_t tg_get_block_name(char* buffer, const block_ent* block) noexcept {
  return block && buffer ? copy_name(buffer, block->name) : 0;
}

int32_t tg_get_block_layer(char* buffer, const block_ent* block) noexcept {
  return block && buffer ? copy_name(buffer, block->layer) : 0;
}

list_hdr* tg_get_block_entities(const block_ent* block) noexcept {
  return block ? block->entities : nullptr;
}

int32_t tg_set_block_basepnt(const pnt_3d* point, block_ent* block) noexcept {
  if (block == nullptr || point == nullptr) return 1;
  block->base = *point;
  return 0;
}

int32_t tg_add_block_entlist_item(block_ent* block, int32_t where, entity* ent,
                                  int32_t datatype) noexcept {
  if (block == nullptr || ent == nullptr) return 0;
  // Remembers whether the list was made here, so that a failed add puts the block back to having
  // no list. The entity then still belongs to the caller.
  const bool made = block->entities == nullptr;
  if (made && (block->entities = ll_create_list()) == nullptr) return 0;
  if (!ll_add_list_item(block->entities, where, ent, datatype)) {
    if (made) {
      ll_purge_list(block->entities);
      block->entities = nullptr;
    }
    return 0;
  }
  return block->entities->count;
}

block_ent* tg_find_block(data_area* area, const char* name) noexcept {
  if (area == nullptr || area->blocks == nullptr || name == nullptr) return nullptr;
  list_item* found = walk_for_name(*area->blocks, TG_BLOCKS, name_view(name));
  return found ? static_cast<block_ent*>(found->data) : nullptr;
}

// Returns -1 when the area has no block list, 0 for bad arguments or a failed add, and otherwise
// the number of blocks left in the list. A delete that finds nothing returns the unchanged count,
// and one that removes the last block returns 0 too.
int32_t tg_update_block_list(data_area* area, int32_t how, block_ent* block) noexcept {
  if (area == nullptr) return 0;
  list_hdr* blocks = area->blocks;
  if (blocks == nullptr) return -1;
  if (block == nullptr || (how != TG_ADD && how != TG_DELETE)) return 0;
  ll_set_list_currpntr(blocks, LL_FIRST);
  if (how == TG_ADD) {
    // A block listed twice would be released twice.
    if (walk_for_data(*blocks, block)) return 0;
    const int32_t former_handle = block->handle;
    block->handle = static_cast<int32_t>(tg_get_next_handle(area));
    if (!ll_add_list_item(blocks, LL_LAST, block, TG_DT_BLOCK)) {
      block->handle = former_handle;
      // Steps the seed back by one to undo the draw above, as the block gets its former handle
      // back.
      if (area->hdr) --area->hdr->handseed;
      return 0;
    }
    add_entry(*area, *block);
    return blocks->count;
  }
  // Handles tell blocks apart only while the header has handling on; otherwise the first block of
  // the same name is taken.
  const bool by_handle = area->hdr && area->hdr->handling == 1;
  list_item* found = nullptr;
  for (list_item* it = blocks->first; it && !found; it = it->next) {
    const auto* stored = static_cast<const block_ent*>(it->data);
    if (stored == nullptr) continue;
    if (by_handle ? stored->handle == block->handle
                  : name_view(stored->name) == name_view(block->name))
      found = it;
  }
  if (found == nullptr) return blocks->count;
  blocks->current = found;
  auto* stored = static_cast<block_ent*>(ll_delete_list_item(blocks, LL_CURRENT, LL_FIRST));
  // Has to come before the purge, because the search reads the handle and name of the stored
  // block. The block passed in may be that same record, so the caller must not use it after a
  // delete.
  remove_entry(*area, *stored, by_handle);
  tg_purge_block(stored);
  return blocks->count;
}

int32_t tg_purge_block(block_ent* block) noexcept {
  if (block == nullptr) return 0;
  // The entities go first, since plain_release frees the record alone.
  release_entity_list(block->entities);
  return plain_release(block);
}

int32_t tg_purge_block_list(list_hdr* list) noexcept {
  release_list(list, [](void* data, int32_t) { tg_purge_block(static_cast<block_ent*>(data)); });
  return 0;
}

}  // extern "C"

/* DIROR32: blocks.
 *
 * A block is a named collection of entities with a base point, placed in a
 * drawing by INSERT entities that name it.  The store keeps its blocks in the
 * block list (datatype 9) and one block_tbl entry per block in the
 * block-table list (datatype 15); the entry's handle is the one after its
 * block's.  A block owns its entity list; those entities are not in the
 * drawing's entity list.
 */
#ifndef QUILLAN_BLOCKS_H
#define QUILLAN_BLOCKS_H

#include <quillan/ent.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct block_ent {
  int32_t handle;               /* 5: given by the add to the store */
  char xref[128];               /* 1, written only when not empty */
  char name[TG_NAME_LEN];       /* 2 */
  char name2[TG_NAME_LEN];      /* 3, written only when not empty */
  char layer[TG_NAME_LEN];      /* 8 */
  int32_t flags;                /* 70 */
  pnt_3d base;                  /* 10 */
  list_hdr* entities;           /* whole entities, datatype = entity_type; owned */
  int32_t space;                /* 67 */
} block_ent;

QUILLAN_API block_ent* tg_create_block_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_block_ent(block_ent* block) QUILLAN_NOEXCEPT;
/* Texts copied with their field widths (none gives an empty field).  The
 * block's former entities are released unless the given list holds the same
 * items; a given list is shared as with tg_set_insert_ent. */
QUILLAN_API void tg_set_block_ent(const char* xref, const char* name, const char* name2,
                                  const char* layer, int32_t flags, const pnt_3d* base,
                                  int32_t space, list_hdr* entities,
                                  block_ent* block) QUILLAN_NOEXCEPT;
/* Into a 32-byte buffer; the length, 0 (buffer untouched) without a block. */
QUILLAN_API int32_t tg_get_block_name(char* buffer, const block_ent* block) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_block_layer(char* buffer, const block_ent* block) QUILLAN_NOEXCEPT;
QUILLAN_API list_hdr* tg_get_block_entities(const block_ent* block) QUILLAN_NOEXCEPT;
/* 0; 1 (nothing changed) without block or point. */
QUILLAN_API int32_t tg_set_block_basepnt(const pnt_3d* point, block_ent* block) QUILLAN_NOEXCEPT;
/* Adds at where (codes of ll_add_list_item), making the list on first use;
 * the count after the add, 0 when nothing was added. */
QUILLAN_API int32_t tg_add_block_entlist_item(block_ent* block, int32_t where, entity* ent,
                                              int32_t datatype) QUILLAN_NOEXCEPT;
/* The first block of that name (exact bytes), or none; the block list's
 * current item does not move. */
QUILLAN_API block_ent* tg_find_block(data_area* area, const char* name) QUILLAN_NOEXCEPT;
/* how 0 adds (handle, block_tbl entry), how 2 removes and releases the block
 * matched by handle ($HANDLING 1) or by name, with its entry.  The count
 * after the call; 0 for a block listed already, a missing store or block, or
 * another mode; -1 without block list. */
QUILLAN_API int32_t tg_update_block_list(data_area* area, int32_t how,
                                         block_ent* block) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_block(block_ent* block) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_block_list(list_hdr* list) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif

/* DIROR32: the drawing context.
 *
 * A scrn_glb is the record through which the drawing library draws one data
 * area into one window.  The drawing library creates it (with
 * tg_create_scrn_glb), binds it to a store and a window and keeps its own
 * state in it; the editor releases it with tg_purge_scrn_glb.  DIROR32 offers
 * lookup and on/off switching over the layers the drawing library assigned
 * to the record's slots; the DXF writer reads the store and the DXF release
 * from it.
 *
 * Window-system objects (device context, window, palettes) are 32-bit ids of
 * our drawing layer, 0 for none.  The palette objects go back to that layer
 * through the operations it leaves in the record with the palette.
 */
#ifndef QUILLAN_DRAWCTX_H
#define QUILLAN_DRAWCTX_H

#include <quillan/ent.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TG_SCRN_SHAPES 260      /* slots of each shape table and name table */
#define TG_SCRN_LAYERS 256      /* assigned-layer slots */
#define TG_SCRN_WORK_WORDS 1000 /* int32 words of the work buffer */
#define TG_SCRN_PATH_LEN 128
#define TG_SCRN_FONT_PATH "\\DIDUV60\\TGFONT\\DIDUV.INI"
/* The layer name that switches every assigned layer at once. */
#define TG_ALL_LAYERS "TG_ALL"
/* The DXF writer writes release 12 while |dxf_release| is below this. */
#define TG_DXF_R13 13

/* How the drawing layer takes back the palette objects it made.  Every
 * operation gets the context word first. */
typedef struct tg_palette_ops {
  void* context;
  /* A device context of the window, 0 when there is none. */
  uint32_t (*get_dc)(void* context, uint32_t window);
  void (*release_dc)(void* context, uint32_t window, uint32_t dc);
  /* Selects the palette into the device context; returns the former one. */
  uint32_t (*select_palette)(void* context, uint32_t dc, uint32_t palette);
  void (*delete_palette)(void* context, uint32_t palette);
} tg_palette_ops;

typedef struct scrn_glb {
  uint32_t dc;                  /* device context, 0 for none */
  uint32_t window;
  uint32_t palette;             /* logical palette, owned */
  uint32_t previous_palette;    /* selected before it; selected back on release */
  void* palette_buffer;         /* owned heap block (kern_free) */
  const tg_palette_ops* palette_ops; /* left by the drawing layer with the palette */
  data_area* area;              /* the store shown; not owned */
  int32_t dxf_release;          /* 0 */
  char* names2[TG_SCRN_SHAPES]; /* char_array texts, owned */
  char* names1[TG_SCRN_SHAPES];
  char font_path[TG_SCRN_PATH_LEN]; /* TG_SCRN_FONT_PATH, blank filled */
  layer_tbl* layers[TG_SCRN_LAYERS]; /* entries of the store's LAYER table; not owned */
  int32_t* work;                /* TG_SCRN_WORK_WORDS words, zeroed; owned */
  list_hdr* shapes1[TG_SCRN_SHAPES]; /* paired slot by slot with names1; owned */
  list_hdr* shapes2[TG_SCRN_SHAPES]; /* paired with names2 */
  list_hdr entities1;           /* entities, owned */
  list_hdr mlverts;             /* mlvert records, owned */
  list_hdr entities2;           /* entities, owned */
  entity* drag;                 /* an INSERT entity, owned */
  /* The drawing library's private state; tg_purge_scrn_glb hands it to
   * release first (the store shown may be gone by then). */
  void* draw_state;
  void (*draw_state_release)(void* state);
  /* The drawing library's own state: only it reads these initial values. */
  pnt_2d view_origin;           /* (0, 0) */
  pnt_2d view_size;             /* (12, 9) */
  rect_3d extents;              /* empty: 1e20 .. -1e20 */
  int32_t slots[16];            /* -1 */
  char text[TG_SCRN_PATH_LEN];  /* blanks */
  char name[TG_NAME_LEN];       /* blanks */
} scrn_glb;

/* A new record with the values above; none, without a message, when the
 * record or its work buffer cannot be allocated. */
QUILLAN_API scrn_glb* tg_create_scrn_glb(void) QUILLAN_NOEXCEPT;
/* Releases the record with everything it owns: the drawing library's state,
 * palette, shape and name tables, drag entity, work buffer, both entity
 * lists, the mlverts.  0. */
QUILLAN_API int32_t tg_purge_scrn_glb(scrn_glb* rec) QUILLAN_NOEXCEPT;
/* Releases the palette buffer; then, for a palette handle, selects the
 * previous palette back (into a device context borrowed from the window when
 * the record has none) and deletes the palette.  Each object once.  0. */
QUILLAN_API int32_t tg_purge_logpalette(scrn_glb* rec) QUILLAN_NOEXCEPT;
/* For each of the TG_SCRN_SHAPES slots: the shape list emptied with
 * tg_purge_shape (the kind read from its current item) and released, the name
 * text released, both slots set to none.  0. */
QUILLAN_API int32_t tg_purge_shape_tables(list_hdr** shapes, char** names) QUILLAN_NOEXCEPT;
/* Removes every item of the list; the records of kinds 0-6, 8, 9, 11, 13 and
 * 14 are released with it, those of other kinds (10, 12, 15) are not owned.
 * The header stays.  0. */
QUILLAN_API int32_t tg_purge_shape(int32_t kind, list_hdr* list) QUILLAN_NOEXCEPT;
/* The first assigned layer with that name; with mode 1 and no assigned match,
 * the store's LAYER table entry of that name; else none (also with no store
 * bound).  Names compare exactly. */
QUILLAN_API layer_tbl* tg_get_layer(scrn_glb* rec, int32_t mode, const char* name) QUILLAN_NOEXCEPT;
/* On keeps status bits 1-6 (AND 0x7E), off sets bits 0 and 7 (OR 0x81), for
 * the first assigned layer of that name or, for TG_ALL_LAYERS, every assigned
 * layer.  1 done (always for TG_ALL_LAYERS), 0 when no slot holds the name. */
QUILLAN_API int32_t tg_set_layer_on(scrn_glb* rec, const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_layer_off(scrn_glb* rec, const char* name) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif

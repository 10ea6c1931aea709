/* VUDIRA32: the drawing library.
 *
 * Draws, picks and measures the entities of one store (a data_area) through
 * a drawing context (drawctx.h).  tg_init_drawing makes the context and binds
 * the store; the library keeps its own state (palette, assigned viewports,
 * the target of the current pass) hanging off the context, and
 * tg_purge_scrn_glb releases it with the context.  The store is the caller's
 * and is never released here.
 *
 * Targets are device contexts of the platform layer (32-bit ids, pixel
 * buffers of our own).  A pass (tg_begin_draw, tg_set_window_DC, draws,
 * tg_end_draw) draws in the target's current raster mode, which the library
 * never changes: 13 writes the colour, 6 inverts, 7 xors the colour in.  In
 * modes 6 and 7 every entity goes to the target through one mask, so each
 * pixel it covers changes once, however many of its edges meet there, and
 * drawing the same entity twice restores the target bit for bit.  The
 * rasteriser is exact (no antialiasing): an entity covers the same pixels in
 * every mode.
 *
 * Visibility: an entity is drawn and picked when its layer is assigned to a
 * slot of the context (tg_assign_layer) and on there (status bits 0 and 7
 * clear); a layer in no slot counts as off.  Block members on layer "0" take
 * their INSERT's layer, members of colour 0 (BYBLOCK) its colour.
 *
 * Colours: 256 takes the layer's colour; a top-level colour 0 is black; the
 * palette holds the numbers 0..255 (the DXF colour index, with 7 as black on
 * the white page) and the kit's system colours 9000..9008.  RGB values are
 * packed R + 256 G + 65536 B.
 *
 * Viewports: VPORT entries of the store's table, filled with
 * tg_set_vport_bdry (window fractions, (0, 0) the lower left) and
 * tg_set_vport_view (direction towards the eye, target, view distance; the
 * distance is kept in the entry's lens field), then assigned by name.  A
 * viewport maps its world window (tg_set_vport_world) onto its share of the
 * target size last given to tg_resize_vports, x to the right and y upwards,
 * each axis scaled on its own.  A point is seen from target + distance * d:
 * relative to the target, its coordinates along the screen axes (right =
 * Z x d, or X when d is along Z; up = d x right) are scaled by distance /
 * depth and added to the centre of the world window; what lies behind the
 * eye is cut away.  In the top view (d = (0, 0, 1), target (6, 4.5, 0),
 * world (0, 0)-(12, 9)) a point (x, y, 0) lands on pixel
 * (x W / 12, H - y H / 9), rounded to the nearest pixel (floor(v + 0.5)).
 *
 * What is drawn: POINT (flag 0 one pixel, any other flag a 5 x 5 marker),
 * LINE and 3DLINE, CIRCLE and ARC (counter-clockwise, degrees, as chords
 * finer than half a pixel), every POLYLINE form (chains with bulges, closed
 * with flag 1; M x N meshes; polyface meshes by their visible edges, an edge
 * starting at a negative index hidden; compact vertices), 3DFACE (visible
 * edges), TRACE and SOLID outlines, ELLIPSE, the LEADER path and INSERT
 * (through its block: base point, scales, rotation, column and row arrays,
 * nesting up to TG_DRAW_MAX_NESTING deep).  A segment, arc or mesh edge of
 * no length draws nothing (an arc whose angles are equal has none), so the
 * rubber bands' first placeholders leave no trace.  Thickness extrudes lines,
 * circles, arcs and chains along the extrusion direction; circles, arcs and
 * two-dimensional polylines lie in their object coordinate system.  Other
 * kinds (text, dimensions, splines, images ...) are not drawn: they are
 * counted (tg_get_undrawn_count) and picked never.
 *
 * Results are 0 for done and 1 for refused (missing context, argument or
 * viewport) unless a function says otherwise.
 */
#ifndef QUILLAN_DRAW_H
#define QUILLAN_DRAW_H

#include <quillan/drawctx.h>
#include <quillan/ent.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raster modes of a target. */
#define TG_DRAW_INVERT 6
#define TG_DRAW_XORPEN 7
#define TG_DRAW_COPYPEN 13

/* A pick finds what passes within this many pixels. */
#define TG_PICK_APERTURE 3
/* Half the side of a POINT marker, in pixels. */
#define TG_MARKER_HALF 2
/* INSERTs deeper than this are not followed (block cycles end here). */
#define TG_DRAW_MAX_NESTING 16
/* The layer name that stands for every layer. */
#define TG_DRAW_ALL "TG_ALL"

/* A drawing context bound to the window (a device context id, kept in the
 * record's window field) and the store; the world window of new viewports.
 * The two modes and the box are accepted and not used.  None when the store
 * is missing or memory runs out. */
QUILLAN_API scrn_glb* tg_init_drawing(uint32_t window, data_area* area, int32_t mode,
                                      int32_t flags, const rect_2d* world,
                                      const rect_3d* box) QUILLAN_NOEXCEPT;
/* Text settings; nothing to set here.  0. */
QUILLAN_API int32_t tg_set_window_ansic(scrn_glb* ctx, int32_t flag) QUILLAN_NOEXCEPT;

/* One pass: begin, the target, draws, end.  A draw outside a pass, or in a
 * pass without a target, uses the record's device context field when it
 * names a target, else draws nothing (1). */
QUILLAN_API int32_t tg_begin_draw(scrn_glb* ctx) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_window_DC(scrn_glb* ctx, uint32_t dc) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_end_draw(scrn_glb* ctx) QUILLAN_NOEXCEPT;
/* Every entity of the store on a layer that is on, in list order, in every
 * shown viewport. */
QUILLAN_API int32_t tg_draw_it(scrn_glb* ctx) QUILLAN_NOEXCEPT;
/* One entity, in the store or not, when its layer is on. */
QUILLAN_API int32_t tg_draw_entity(scrn_glb* ctx, const entity* ent) QUILLAN_NOEXCEPT;
/* Entities that the last tg_draw_it or tg_draw_entity met and could not draw
 * (block members counted each time they are met). */
QUILLAN_API int32_t tg_get_undrawn_count(const scrn_glb* ctx) QUILLAN_NOEXCEPT;

/* The top-level store entity whose image, in a shown viewport holding the
 * pixel, passes within TG_PICK_APERTURE pixels of (x, y), on a layer that is
 * on; none when there is none.  A hit on a block member gives its INSERT.
 * The nearest wins, and of equally near ones the later in the list; a marker
 * counts from its centre less TG_MARKER_HALF, so a marker beats the line
 * under it.  What lies wholly beyond the aperture is passed over by its box:
 * a full draw and every pick keep the world box of each listed POLYLINE and
 * trust it while the entity's handle and its vertex list (the records, their
 * count, the first and last vertex and their points) stay the same.  A
 * program that moves a listed polyline's inner vertices in place takes the
 * entity out of the store and adds it again, as the editor does with every
 * change. */
QUILLAN_API entity* tg_find_pick_entity(scrn_glb* ctx, int32_t x, int32_t y) QUILLAN_NOEXCEPT;

/* Palette entries 0..255 and 9000..9008.  The set gives the colour number
 * back, -1 for another number; the get gives the RGB, -1 for another
 * number. */
QUILLAN_API int32_t tg_set_palette_rgb(scrn_glb* ctx, int32_t number, int32_t rgb) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_palette_rgb(const scrn_glb* ctx, int32_t number) QUILLAN_NOEXCEPT;

/* Puts the store's LAYER entry of that name (every entry for "TG_ALL") into
 * a free slot; entries already in a slot are skipped.  The number of layers
 * newly assigned; 0 also when the name is not in the table or no slot is
 * free.  A layer must leave the slots (tg_remove_layer) before its entry is
 * deleted from the table. */
QUILLAN_API int32_t tg_assign_layer(scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;
/* Empties the slot holding that name; 0, 1 when no slot holds it. */
QUILLAN_API int32_t tg_remove_layer(scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;
/* Line types are taken as they come: everything is drawn continuous.  The
 * number of LTYPE entries (one, or all for "TG_ALL") found. */
QUILLAN_API int32_t tg_assign_line_style(scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;

/* Fill a VPORT entry (before or after it joins the table). */
QUILLAN_API int32_t tg_set_vport_bdry(scrn_glb* ctx, double xmin, double ymin, double xmax,
                                      double ymax, vport_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_vport_view(scrn_glb* ctx, double dx, double dy, double dz,
                                      double tx, double ty, double tz, double distance,
                                      vport_tbl* entry) QUILLAN_NOEXCEPT;
/* The id of the store's VPORT entry of that name, assigning it when it is
 * not yet (the same id on every call); -1 when the table has no such entry. */
QUILLAN_API int32_t tg_assign_vport(scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_vport_id(const scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;
/* Unassigns (and hides) the viewport; its table entry stays. */
QUILLAN_API int32_t tg_remove_vport(scrn_glb* ctx, const char* name) QUILLAN_NOEXCEPT;
/* The world window of an assigned viewport; refused when it is empty. */
QUILLAN_API int32_t tg_set_vport_world(scrn_glb* ctx, int32_t id,
                                       const rect_2d* world) QUILLAN_NOEXCEPT;
/* Recomputes the viewport's pixel rectangle and scale from its entry. */
QUILLAN_API int32_t tg_reset_vport(scrn_glb* ctx, int32_t id) QUILLAN_NOEXCEPT;
/* Status 1 shows viewport id (after those shown already); status 0 hides it,
 * or every viewport for id -1. */
QUILLAN_API int32_t tg_set_vport_status(scrn_glb* ctx, int32_t status, int32_t id) QUILLAN_NOEXCEPT;
/* The target size every viewport's rectangle is taken from. */
QUILLAN_API int32_t tg_resize_vports(scrn_glb* ctx, int32_t width, int32_t height) QUILLAN_NOEXCEPT;
/* Where a world point lands in an assigned viewport, in pixels (before
 * rounding); refused when it lies behind the eye. */
QUILLAN_API int32_t tg_world_to_pixel(const scrn_glb* ctx, int32_t id, double x, double y,
                                      double z, double* px, double* py) QUILLAN_NOEXCEPT;

/* The world box of an entity (an INSERT through its block), thickness
 * included; 1 and an empty box for an entity without extent. */
QUILLAN_API int32_t tg_get_entity_bdry(scrn_glb* ctx, rect_3d* box,
                                       const entity* ent) QUILLAN_NOEXCEPT;
/* $EXTMIN and $EXTMAX of the store's header. */
QUILLAN_API int32_t tg_set_dwg_extents(scrn_glb* ctx, const pnt_3d* min,
                                       const pnt_3d* max) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif

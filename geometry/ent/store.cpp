// The data area: creation with a new drawing's contents, release, the header
// and the small services of the store (current values, handles, names).
#include <cstdio>
#include <new>

#include "internal.h"
#include "paper_frame.h"
#include "store_index.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// Builds a drawing's data area, gives it the entries a new drawing starts with, tears it down
// again and answers small queries against its header. Creation has two stages: the parts and six
// named entries are all allocated first, and only then are entries offered to their tables,
// followed by the standard views and a paper viewport. A failure in the first stage undoes
// everything, while a later one only leaves something out. The handle and name services draw on
// counters kept in the header, so a successful call changes what the next one returns.
struct NameRule {
  int32_t code;
  const char* prefix;
  // Position in the header's name_counter array, not a starting number; the running value lives in
  // the header and this row stays constant.
  int32_t counter;
};

// A code without a row here gets an empty name from tg_get_next_name. Prefix, digits and
// terminator share TG_NAME_LEN characters, so a new prefix must leave room for the number.
constexpr NameRule name_rules[] = {
    {TG_VPORT, "tgVPORT", TG_COUNT_VPORT},       {TG_LTYPE, "tgLTYPE", TG_COUNT_LTYPE},
    {TG_LAYER, "tgLAYER", TG_COUNT_LAYER},       {TG_STYLE, "tgSTYLE", TG_COUNT_STYLE},
    {TG_VIEW, "tgVIEW", TG_COUNT_VIEW},          {TG_UCS, "tgUCS", TG_COUNT_UCS},
    {TG_FILL, "tgFILL", TG_COUNT_FILL},          {TG_APPID, "tgAPPID", TG_COUNT_APPID},
    {TG_DIMSTYLE, "tgDIMSTYLE", TG_COUNT_DIMSTYLE}, {TG_MLSTYLE, "tgMLSTYLE", TG_COUNT_MLSTYLE},
    {TG_MATERIAL, "tgMATERIAL", TG_COUNT_MATERIAL},
};

struct StandardView {
  const char* name;
  // Passed on as written, without scaling to unit length: {1, -1, 1} is about 1.73 long, {0, 0, 1}
  // is 1.
  pnt_3d direction;
};

constexpr StandardView standard_views[] = {
    {"tgTopView", {0, 0, 1}},        {"tgBottomView", {0, 0, -1}},
    {"tgBackView", {0, 1, 0}},       {"tgFrontView", {0, -1, 0}},
    {"tgRightSideView", {1, 0, 0}},  {"tgLeftSideView", {-1, 0, 0}},
    {"tgRightFrontView", {1, -1, 1}}, {"tgLeftFrontView", {-1, -1, 1}},
};

// Step 2 of creation: every part in its order, stopping at the first failure.
bool create_parts(data_area& a) noexcept {
  // Returns the pointer it was given so that it fits inside the chain below; a null entry passes
  // through untouched and ends the chain like any other failed allocation.
  auto named = [](auto* entry) {
    if (entry) tg_strcpy(entry->name, TG_NAME_LEN, TG_NONAME);
    return entry;
  };
  // Each operand stores its pointer in the area before testing it, so at the first null the parts
  // already made are held by the area and tg_purge_data_area can release them. A new part needs a
  // matching release there.
  return (a.hdr = tg_create_header()) && (a.appid = ll_create_list()) &&
         (a.dimstyle = ll_create_list()) && (a.style = ll_create_list()) &&
         (a.ltype = ll_create_list()) && (a.layer = ll_create_list()) &&
         (a.view = ll_create_list()) && (a.ucs = ll_create_list()) &&
         (a.vport = ll_create_list()) && (a.blocks = ll_create_list()) &&
         (a.entities = ll_create_list()) && (a.material = ll_create_list()) &&
         (a.w_appid = tg_create_appid_tbl(nullptr)) &&
         (a.w_dimstyle = tg_create_dimstyle_tbl(nullptr)) &&
         (a.w_layer = tg_create_layer_tbl(TG_NONAME)) &&
         (a.w_ltype = tg_create_ltype_tbl(TG_NONAME)) &&
         (a.w_material = tg_create_material_tbl()) &&
         (a.w_mlstyle = tg_create_mlstyle_tbl(nullptr)) &&
         (a.w_style = named(tg_create_style_tbl(TG_NONAME))) &&
         (a.w_ucs = tg_create_ucs_tbl(TG_NONAME)) && (a.w_view = tg_create_view_tbl(TG_NONAME)) &&
         (a.w_vport = tg_create_vport_tbl(TG_NONAME)) && (a.w_3dface = tg_create_3dface_ent()) &&
         (a.w_arc = tg_create_arc_ent()) && (a.w_attdef = tg_create_attdef_ent()) &&
         (a.w_attrib = tg_create_attrib_ent()) && (a.w_block = tg_create_block_ent()) &&
         (a.w_circle = tg_create_circle_ent()) && (a.w_dim = tg_create_dim_ent()) &&
         (a.w_ellipse = tg_create_ellipse_ent()) && (a.w_entity = tg_create_entity()) &&
         (a.w_insert = tg_create_insert_ent()) && (a.w_leader = tg_create_leader_ent()) &&
         (a.w_line = tg_create_line_ent()) && (a.w_mline = tg_create_mline_ent()) &&
         (a.w_mtext = tg_create_mtext_ent()) && (a.w_point = tg_create_pnt_ent()) &&
         (a.w_polyline = tg_create_polyline_ent()) && (a.w_ray = tg_create_ray_ent()) &&
         (a.w_shape = tg_create_shape_ent()) && (a.w_solid = tg_create_solid_ent()) &&
         (a.w_text = tg_create_text_ent()) && (a.w_tolerance = tg_create_tolerance_ent()) &&
         (a.w_vertex = tg_create_vertex_ent()) && (a.w_trace = tg_create_trace_ent()) &&
         (a.w_xline = tg_create_xline_ent()) && (a.mlstyle = ll_create_list()) &&
         (a.block_table = ll_create_list()) && (a.w_block_tbl = tg_create_block_tbl(nullptr)) &&
         (a.undo = ll_create_list());
}

// Offers an entry to its table; an entry the table refuses is released.
template <class T, class Update, class Release>
void offer(data_area* area, T* entry, Update update, Release release) noexcept {
  // A result of 0 from update means refusal. After this call the entry is either in the table or
  // gone, so the caller must not use its pointer again.
  if (update(area, TG_ADD, entry) == 0) release(entry);
}

void add_standard_views(data_area* area) noexcept {
  // The center is the middle of a 12 by 9 region that starts at the origin: 12 / 2 = 6 and 9 / 2 =
  // 4.5, matching the sizes passed below.
  const pnt_2d center{6.0, 4.5};
  const pnt_3d target{0, 0, 0};
  for (const StandardView& v : standard_views) {
    view_tbl* view = tg_create_view_tbl(v.name);
    // Running out of memory here is not treated as a failed creation; the views added so far stay
    // and the rest are left out.
    if (view == nullptr) return;
    tg_set_view_tbl(v.name, 0, 9.0, 12.0, &center, &v.direction, &target, 1000000.0, 0, 0, 0, 0,
                    view);
    offer(area, view, tg_update_view_table, tg_purge_view_tbl);
  }
}

// Reads the header without a check, so it may run only after create_parts has succeeded.
void add_paper_viewport(data_area* area) noexcept {
  vport_tbl* vp = tg_create_vport_tbl("tgBasePaperVP");
  if (vp == nullptr) return;
  // Corners, center, size and aspect all come from this one frame, which keeps them consistent
  // with the header's paper limits.
  const PaperFrame f = paper_frame(area->hdr->plimmin, area->hdr->plimmax);
  vp->lower_left[0] = f.xmin;
  vp->lower_left[1] = f.ymin;
  vp->upper_right[0] = f.xmax;
  vp->upper_right[1] = f.ymax;
  // Target and extra center repeat the frame's center, so all three must change together if the
  // frame does.
  vp->center[0] = vp->target[0] = vp->extra_center[0] = f.cx;
  vp->center[1] = vp->target[1] = vp->extra_center[1] = f.cy;
  vp->target[2] = vp->extra_center[2] = 0.0;
  // The direction (0, 0, 1) has no sideways part, so the sheet is seen straight on.
  vp->direction[0] = vp->direction[1] = 0.0;
  vp->direction[2] = 1.0;
  vp->height = f.height;
  vp->aspect = f.aspect;
  vp->extra_width = f.width;
  vp->extra_height = f.height;
  vp->active = 0;
  vp->view_mode = 1;
  offer(area, vp, tg_update_vport_table, tg_purge_vport_tbl);
}

// Searches the rows in order and returns a pointer into the constant table, which stays valid for
// the whole run and must not be released. Null means that the code has no automatic names.
const NameRule* name_rule(int32_t code) noexcept {
  for (const NameRule& r : name_rules)
    if (r.code == code) return &r;
  return nullptr;
}

}  // namespace

extern "C" {

header* tg_create_header(void) noexcept {
  return create<header>(fields::header_layout, "tg_create_header");
}

int32_t tg_purge_header(header* hdr) noexcept { return plain_release(hdr); }

data_area* tg_create_data_area(void) noexcept {
  auto* area = static_cast<data_area*>(kern_alloc(sizeof(data_area)));
  if (area == nullptr) {
    tg_memerr("tg_create_data_area");
    return nullptr;
  }
  // These start as null because the chain below stops at the first failure; if vport0 fails,
  // continuous, standard and dimstyle are still null when the cleanup reads them.
  layer_tbl* layer0 = nullptr;
  layer_tbl* ucsicon = nullptr;
  vport_tbl* vport0 = nullptr;
  ltype_tbl* continuous = nullptr;
  style_tbl* standard = nullptr;
  dimstyle_tbl* dimstyle = nullptr;
  // All six entries exist before any is offered. Up to that point no table holds them, so the
  // failure branch can release each one without releasing it a second time through the area.
  const bool made = create_parts(*area) && (layer0 = tg_create_layer_tbl("0")) &&
                    (ucsicon = tg_create_layer_tbl("TGUCSICON")) &&
                    (vport0 = tg_create_vport_tbl("0")) &&
                    (continuous = tg_create_ltype_tbl("CONTINUOUS")) &&
                    (standard = tg_create_style_tbl("STANDARD")) &&
                    (dimstyle = tg_create_dimstyle_tbl("STANDARD"));
  // The area does not know the six local entries yet, so they are released one by one before the
  // area itself goes.
  if (!made) {
    tg_purge_layer_tbl(layer0);
    tg_purge_layer_tbl(ucsicon);
    tg_purge_vport_tbl(vport0);
    tg_purge_ltype_tbl(continuous);
    tg_purge_style_tbl(standard);
    tg_purge_dimstyle_tbl(dimstyle);
    tg_purge_data_area(area);
    tg_memerr("tg_create_data_area");
    return nullptr;
  }
  // Without its index the store still works, by walking its lists.
  area->index = new (std::nothrow) tg_store_index;

  // From here on offer settles who owns each entry, so the local pointers are finished with. The
  // viewport "0" goes in ahead of the paper viewport, and layer "0" ahead of "TGUCSICON".
  offer(area, vport0, tg_update_vport_table, tg_purge_vport_tbl);
  offer(area, standard, tg_update_style_table, tg_purge_style_tbl);
  offer(area, layer0, tg_update_layer_table, tg_purge_layer_tbl);
  offer(area, continuous, tg_update_ltype_table, tg_purge_ltype_tbl);
  offer(area, dimstyle, tg_update_dimstyle_table, tg_purge_dimstyle_tbl);
  offer(area, ucsicon, tg_update_layer_table, tg_purge_layer_tbl);
  add_standard_views(area);
  add_paper_viewport(area);
  return area;
}

// Also serves as the cleanup for a creation that stopped halfway, so it has to cope with an area
// whose later parts were not made. It returns 0 in every case, including for a null area.
int32_t tg_purge_data_area(data_area* a) noexcept {
  if (a == nullptr) return 0;
  tg_purge_header(a->hdr);
  for (list_hdr* table : {a->appid, a->dimstyle, a->style, a->ltype, a->layer, a->view, a->ucs,
                          a->vport, a->material, a->mlstyle, a->block_table})
    tg_purge_tables(table);
  tg_purge_block_list(a->blocks);
  tg_purge_entity_list(a->entities);
  // The undo entities are released first, while the list still leads to them; purging the list
  // header comes after.
  if (a->undo) {
    tg_clear_undo_list(a);
    ll_purge_list(a->undo);
  }
  tg_purge_appid_tbl(a->w_appid);
  tg_purge_block_tbl(a->w_block_tbl);
  tg_purge_dimstyle_tbl(a->w_dimstyle);
  tg_purge_layer_tbl(a->w_layer);
  tg_purge_ltype_tbl(a->w_ltype);
  tg_purge_material_tbl(a->w_material);
  tg_purge_mlstyle_tbl(a->w_mlstyle);
  tg_purge_style_tbl(a->w_style);
  tg_purge_ucs_tbl(a->w_ucs);
  tg_purge_view_tbl(a->w_view);
  tg_purge_vport_tbl(a->w_vport);
  tg_purge_3dface_ent(a->w_3dface);
  tg_purge_arc_ent(a->w_arc);
  tg_purge_attdef_ent(a->w_attdef);
  tg_purge_attrib_ent(a->w_attrib);
  tg_purge_block(a->w_block);
  tg_purge_circle_ent(a->w_circle);
  tg_purge_dim_ent(a->w_dim);
  tg_purge_ellipse_ent(a->w_ellipse);
  tg_purge_entity(a->w_entity);
  tg_purge_insert_ent(a->w_insert);
  tg_purge_leader_ent(a->w_leader);
  tg_purge_line_ent(a->w_line);
  tg_purge_mline_ent(a->w_mline);
  tg_purge_mtext_ent(a->w_mtext);
  tg_purge_pnt_ent(a->w_point);
  tg_purge_polyline_ent(a->w_polyline);
  tg_purge_ray_ent(a->w_ray);
  tg_purge_shape_ent(a->w_shape);
  tg_purge_solid_ent(a->w_solid);
  tg_purge_text_ent(a->w_text);
  tg_purge_trace_ent(a->w_trace);
  tg_purge_tolerance_ent(a->w_tolerance);
  tg_purge_vertex_ent(a->w_vertex);
  tg_purge_xline_ent(a->w_xline);
  // The index was made with new and the area with kern_alloc, so each goes back its own way. The
  // index must go first, since its pointer is stored in the area.
  delete a->index;
  kern_free(a);
  return 0;
}

// The list returned is the store's own, not a copy, so changes made through it change the drawing.
list_hdr* tg_get_data_list(data_area* area, int32_t code) noexcept {
  if (area == nullptr) return nullptr;
  switch (code) {
    case TG_BLOCKS: return area->blocks;
    case TG_ENTITIES: return area->entities;
    case TG_BLOCK_TBL: return nullptr;  // reached with the blocks, not by a code
    default: return table_list(area, code);
  }
}

// The fallback is -1 rather than 0, which lets a caller tell a missing header from color 0.
int32_t tg_get_sys_color(const data_area* area) noexcept {
  return area && area->hdr ? area->hdr->cecolor : -1;
}

// The buffer must have room for TG_NAME_LEN characters. The result is the length of the copied
// name; 0 can also mean a missing argument, in which case the buffer is left as it was.
int32_t tg_get_sys_layer(const data_area* area, char* buffer) noexcept {
  if (area == nullptr || area->hdr == nullptr || buffer == nullptr) return 0;
  tg_strcpy(buffer, TG_NAME_LEN, area->hdr->clayer);
  return static_cast<int32_t>(std::strlen(buffer));
}

int32_t tg_get_sys_ltype(const data_area* area, char* buffer) noexcept {
  if (area == nullptr || area->hdr == nullptr || buffer == nullptr) return 0;
  tg_strcpy(buffer, TG_NAME_LEN, area->hdr->celtype);
  return static_cast<int32_t>(std::strlen(buffer));
}

int32_t tg_get_sys_undosize(const data_area* area) noexcept {
  return area && area->hdr ? area->hdr->undo_size : 0;
}

int32_t tg_get_sys_undoflag(const data_area* area) noexcept {
  return area && area->hdr ? area->hdr->undo_flag : 0;
}

// Hands out the current seed and then raises it: with a seed of 100 the caller gets 100 and the
// header holds 101. A result of 0 reports a missing area or header.
uint32_t tg_get_next_handle(data_area* area) noexcept {
  if (area == nullptr || area->hdr == nullptr) return 0;
  return area->hdr->handseed++;
}

void tg_get_next_name(data_area* area, int32_t code, char* buffer) noexcept {
  if (buffer == nullptr) return;
  const NameRule* rule = name_rule(code);
  // The buffer is emptied on failure, so a caller detects an unknown code by an empty string and
  // never reads old contents.
  if (rule == nullptr || area == nullptr || area->hdr == nullptr) {
    buffer[0] = '\0';
    return;
  }
  int32_t& counter = area->hdr->name_counter[rule->counter];
  // With the prefix "tgLAYER" and a counter of 3 this writes "tgLAYER3" and leaves 4 for the next
  // call. The name is not compared with those already in the table.
  std::snprintf(buffer, TG_NAME_LEN, "%s%-d", rule->prefix, counter);
  ++counter;
}

// The buffer needs 9 characters: a 32-bit value takes at most 8 hex digits, plus the terminator.
// For example, 255 becomes "FF", with no leading zeros.
void tg_numhex(uint32_t number, char* buffer) noexcept {
  if (buffer) std::snprintf(buffer, 9, "%X", number);
}

// Takes either case: 'B' and 'b' both give 11. The result -1 marks a character that is not a hex
// digit, and tg_hex2uint relies on it.
int32_t tg_hexnum(int32_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Each digit shifts the value up by one hex place: "1F" gives 1, then 1 * 16 + 15 = 31.
uint32_t tg_hex2uint(const char* text) noexcept {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  // Eight digits fill 32 bits, so the value cannot overflow; characters after the eighth are not
  // looked at.
  for (int i = 0; i < 8 && text[i] != '\0'; ++i) {
    const int32_t digit = tg_hexnum(static_cast<unsigned char>(text[i]));
    // One bad character discards the whole number, so "1G" gives 0, the same result as "0" or an
    // empty text.
    if (digit < 0) return 0;
    value = value * 16u + static_cast<uint32_t>(digit);
  }
  return value;
}

// Empties the list but keeps its header, so the area can go on recording undo entities afterwards.
int32_t tg_clear_undo_list(data_area* area) noexcept {
  if (area == nullptr || area->undo == nullptr) return 0;
  // The callback casts every item's data to an entity, so nothing else may be put on the undo
  // list.
  drain_list(area->undo, [](void* data, int32_t) { tg_purge_entity(static_cast<entity*>(data)); });
  ll_init_list_hdr(area->undo);
  return 0;
}

}  // extern "C"

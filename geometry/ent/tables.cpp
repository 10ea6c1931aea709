// Symbol table entries: creators, inits, layer, view and viewport operations,
// and the standard line types.
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "internal.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// Creates, fills, reads and releases symbol table entries, and stocks a store with the standard
// line types. Creators take a fresh entry from create_entry, which picks the table by code, and
// then write the name; setters and getters work on an entry the caller already holds and do
// nothing without one. An entry stays the caller's to purge until a table add accepts it, the path
// tg_create_default_line_types follows for each of its rows. No state is kept here between calls;
// the row table is constant.
template <class T>
T* create_entry(int32_t code, const char* box) noexcept {
  return create<T>(table(code), box);
}

// The code must be the one whose table describes T, since the template cannot check the pair. A
// missing entry is ignored.
template <class T>
void init_entry(int32_t code, T* entry) noexcept {
  if (entry) apply_defaults(table(code), entry);
}

// A created entry named `name`, or `fallback` when no name is given.
template <class T>
T* create_named(int32_t code, const char* box, const char* name, const char* fallback) noexcept {
  T* entry = create_entry<T>(code, box);
  // Only a null name picks the fallback; an empty one is stored as given. The copy keeps at most
  // TG_NAME_LEN - 1 characters, so longer names are cut.
  if (entry) tg_strcpy(entry->name, TG_NAME_LEN, name ? name : fallback);
  return entry;
}

// The null test must come first, as text[0] may not be read through a null pointer.
bool empty(const char* text) noexcept { return text == nullptr || text[0] == '\0'; }

struct StandardLtype {
  const char* name;
  const char* description;
  // Signed lengths in pattern order, as in DXF line types: positive is a dash, negative a gap,
  // zero a dot, so {0.5, -0.25, 0.0, -0.25} draws dash, gap, dot, gap. The longest rows have six.
  // Rows are copied without a bounds check, so a longer one must still fit the dash array of
  // ltype_tbl.
  std::initializer_list<double> dashes;
};

// The line types a new drawing offers, in the order they are added.
const StandardLtype standard_ltypes[] = {
    {"CONTINUOUS", "Unknown", {}},
    {"BORDER", "Border", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
    {"BORDER2", "Border 2", {0.25, -0.125, 0.25, -0.125, 0.0, -0.125}},
    {"BORDERX2", "Border X2", {1.0, -0.5, 1.0, -0.5, 0.0, -0.5}},
    {"CENTER", "Center", {1.25, -0.25, 0.25, -0.25}},
    {"CENTER2", "Center 2", {0.75, -0.125, 0.125, -0.125}},
    {"CENTERX2", "Center X2", {2.5, -0.5, 0.5, -0.5}},
    {"DASHDOT", "DashDot", {0.5, -0.25, 0.0, -0.25}},
    {"DASHDOT2", "DashDot 2", {0.25, -0.125, 0.0, -0.125}},
    {"DASHDOTX2", "DashDot X2", {1.0, -0.5, 0.0, -0.5}},
    {"DASHED", "Dashed", {0.5, -0.25}},
    {"DASHED2", "Dashed 2", {0.25, -0.125}},
    {"DASHEDX2", "Dashed X2", {1.0, -0.5}},
    {"DOT", "Dot", {0.0, -0.25}},
    {"DOT2", "Dot 2", {0.0, -0.125}},
    {"DOTX2", "Dot X2", {0.0, -0.5}},
    {"HIDDEN", "Hidden", {0.25, -0.125}},
    {"HIDDEN2", "Hidden 2", {0.125, -0.0625}},
    {"HIDDENX2", "Hidden X2", {0.5, -0.25}},
    {"PHANTOM", "Phantom", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {"PHANTOM2", "Phantom 2", {0.625, -0.125, 0.125, -0.125, 0.125, -0.125}},
    {"PHANTOMX2", "Phantom X2", {2.5, -0.5, 0.5, -0.5, 0.5, -0.5}},
    {"BYLAYER", "Line defined by layer", {}},
    {"BYBLOCK", "Line defined by block", {}},
};

}  // namespace

extern "C" {

// ---- Creators and inits ----------------------------------------------------
layer_tbl* tg_create_layer_tbl(const char* name) noexcept {
  return create_named<layer_tbl>(TG_LAYER, "tg_create_layer_tbl", name, nullptr);
}

ltype_tbl* tg_create_ltype_tbl(const char* name) noexcept {
  ltype_tbl* entry = create_entry<ltype_tbl>(TG_LTYPE, "tg_create_ltype_tbl");
  if (entry == nullptr) return nullptr;
  tg_strcpy(entry->name, TG_NAME_LEN, name ? name : "CONTINUOUS");
  // The description depends on whether a name was passed, not on which: null gives CONTINUOUS with
  // "Solid Line", while an explicit "CONTINUOUS" gives "Unknown".
  tg_strcpy(entry->description, sizeof entry->description, name ? "Unknown" : "Solid Line");
  return entry;
}

// A missing name is taken as not yet chosen, so the table's add names it.
view_tbl* tg_create_view_tbl(const char* name) noexcept {
  return create_named<view_tbl>(TG_VIEW, "tg_create_view_tbl", name, TG_NONAME);
}

vport_tbl* tg_create_vport_tbl(const char* name) noexcept {
  return create_named<vport_tbl>(TG_VPORT, "tg_create_vport_tbl", name, TG_NONAME);
}

style_tbl* tg_create_style_tbl(const char* name) noexcept {
  // Unlike the creators that keep TG_NONAME for the add to replace, a style without a chosen name
  // becomes STANDARD at once. The name handed on is therefore never null, and the null fallback is
  // never used.
  const bool standard = name == nullptr || std::strcmp(name, TG_NONAME) == 0;
  return create_named<style_tbl>(TG_STYLE, "tg_create_style_tbl", standard ? "STANDARD" : name,
                                 nullptr);
}

dimstyle_tbl* tg_create_dimstyle_tbl(const char* name) noexcept {
  return create_named<dimstyle_tbl>(TG_DIMSTYLE, "tg_create_dimstyle_tbl", name, TG_NONAME);
}

appid_tbl* tg_create_appid_tbl(const char* name) noexcept {
  return create_named<appid_tbl>(TG_APPID, "tg_create_appid", name, TG_NONAME);
}

ucs_tbl* tg_create_ucs_tbl(const char* name) noexcept {
  return create_named<ucs_tbl>(TG_UCS, "tg_create_ucs_tbl", name, TG_NONAME);
}

block_tbl* tg_create_block_tbl(const char* name) noexcept {
  return create_named<block_tbl>(TG_BLOCK_TBL, "tg_create_block_tbl", name, TG_NONAME);
}

material_tbl* tg_create_material_tbl(void) noexcept {
  return create_entry<material_tbl>(TG_MATERIAL, "tg_create_material_tbl");
}

mlstyle_tbl* tg_create_mlstyle_tbl(const char* name) noexcept {
  return create_named<mlstyle_tbl>(TG_MLSTYLE, "tg_create_mlstyle_tbl", name, TG_NONAME);
}

void tg_init_appid_tbl(appid_tbl* entry) noexcept { init_entry(TG_APPID, entry); }
void tg_init_block_tbl(block_tbl* entry) noexcept { init_entry(TG_BLOCK_TBL, entry); }
void tg_init_dimstyle_tbl(dimstyle_tbl* entry) noexcept { init_entry(TG_DIMSTYLE, entry); }
void tg_init_material_tbl(material_tbl* entry) noexcept { init_entry(TG_MATERIAL, entry); }
void tg_init_mlstyle_tbl(mlstyle_tbl* entry) noexcept { init_entry(TG_MLSTYLE, entry); }

// ---- Layers ----------------------------------------------------------------
void tg_set_layer_tbl(const char* name, int32_t status, int32_t color, const char* ltype,
                      layer_tbl* layer) noexcept {
  if (layer == nullptr) return;
  layer->status = status;
  layer->color = color;
  // Null and empty both select the default, so a layer set here has neither a blank line type nor
  // a blank name; "0" is the layer every drawing has. Status and color are stored without a range
  // check.
  tg_strcpy(layer->ltype, TG_NAME_LEN, empty(ltype) ? "CONTINUOUS" : ltype);
  tg_strcpy(layer->name, TG_NAME_LEN, empty(name) ? "0" : name);
}

void tg_get_layer_tbl(char* name_out, int32_t* status, int32_t* color, char* ltype_out,
                      const layer_tbl* layer) noexcept {
  if (layer == nullptr) return;
  put(status, layer->status);
  put(color, layer->color);
  // Each text buffer must have room for TG_NAME_LEN bytes even when the name is short, because
  // tg_strcpy zeroes the whole width before copying.
  if (ltype_out) tg_strcpy(ltype_out, TG_NAME_LEN, layer->ltype);
  if (name_out) tg_strcpy(name_out, TG_NAME_LEN, layer->name);
}

// A missing layer reads as 0, which a caller cannot tell from a stored 0.
int32_t tg_get_layer_color(const layer_tbl* layer) noexcept { return layer ? layer->color : 0; }
int32_t tg_get_layer_status(const layer_tbl* layer) noexcept { return layer ? layer->status : 0; }

int32_t tg_set_layer_color(layer_tbl* layer, int32_t color) noexcept {
  // Returns the former color so that a caller can put it back: setting 3 on a layer of color 7
  // returns 7. Without a layer the color passed in comes back.
  if (layer == nullptr) return color;
  const int32_t former = layer->color;
  layer->color = color;
  return former;
}

// ---- Views and viewports ---------------------------------------------------
void tg_set_view_tbl(const char* name, int32_t flags, double height, double width,
                     const pnt_2d* center, const pnt_3d* direction, const pnt_3d* target,
                     double lens, double front_clip, double back_clip, double twist,
                     int32_t view_mode, view_tbl* view) noexcept {
  if (view == nullptr) return;
  tg_strcpy(view->name, TG_NAME_LEN, name);
  view->flags = flags;
  view->height = height;
  view->width = width;
  // A missing point leaves the field as it was, whereas the plain numbers are always overwritten,
  // so a reused view can keep old points.
  if (center) view->center = *center;
  if (direction) view->direction = *direction;
  if (target) view->target = *target;
  view->lens = lens;
  view->front_clip = front_clip;
  view->back_clip = back_clip;
  view->twist = twist;
  view->view_mode = view_mode;
}

void tg_set_vport_tbl(const char* name, double llx, double lly, double urx, double ury,
                      const pnt_2d* snap_base, const pnt_2d* snap_spacing,
                      const pnt_2d* grid_spacing, const pnt_3d* direction, const pnt_3d* target,
                      double height, double aspect, double d1, double d2, double d3, double d4,
                      double d5, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5,
                      int32_t i6, int32_t i7, int32_t i8, int32_t snap_style,
                      int32_t snap_isopair, vport_tbl* vport) noexcept {
  if (vport == nullptr) return;
  tg_strcpy(vport->name, TG_NAME_LEN, name);
  // No argument carries the flags, so every call clears those set earlier.
  vport->flags = 0;
  vport->lower_left[0] = llx;
  vport->lower_left[1] = lly;
  vport->upper_right[0] = urx;
  vport->upper_right[1] = ury;
  // The entry keeps its points as arrays of doubles, hence the copy by component; a missing point
  // leaves the array untouched.
  auto put2 = [](double* field, const pnt_2d* p) {
    if (p) {
      field[0] = p->x;
      field[1] = p->y;
    }
  };
  auto put3 = [](double* field, const pnt_3d* p) {
    if (p) {
      field[0] = p->x;
      field[1] = p->y;
      field[2] = p->z;
    }
  };
  put2(vport->snap_base, snap_base);
  put2(vport->snap_spacing, snap_spacing);
  put2(vport->grid_spacing, grid_spacing);
  put3(vport->direction, direction);
  put3(vport->target, target);
  vport->height = height;
  vport->aspect = aspect;
  // The center is derived, not passed: half the width (height times aspect) and half the height,
  // which puts the lower left of the view at the origin. Height 10 and aspect 1.5 give (7.5, 5).
  // The corner arguments play no part.
  vport->center[0] = height * aspect / 2.0;
  vport->center[1] = height / 2.0;
  // The numbered arguments are told apart by position only. The order matches tg_set_view_tbl
  // except that the snap angle sits between back clip and twist.
  vport->lens = d1;
  vport->front_clip = d2;
  vport->back_clip = d3;
  vport->snap_angle = d4;
  vport->twist = d5;
  vport->active = i1;
  vport->reserved1 = i2;
  vport->view_mode = i3;
  vport->circle_zoom = i4;
  vport->reserved2 = i5;
  vport->ucs_icon = i6;
  vport->snap_on = i7;
  vport->grid_on = i8;
  vport->snap_style = snap_style;
  vport->snap_isopair = snap_isopair;
  // Runs on every call, so custom drawing values must be set after this function, not before.
  apply_defaults(fields::vport_draw_layout, &vport->draw);
}

int32_t tg_purge_vport_tbl(vport_tbl* vport) noexcept {
  // The list must go before the entry, which holds the only pointer used to reach it. A list does
  // not own its records, hence the release function passed along.
  if (vport) release_list(vport->frozen_layers, release_kernel_record);
  return plain_release(vport);
}

// ---- Plain release of entries ----------------------------------------------
int32_t tg_purge_appid_tbl(appid_tbl* entry) noexcept { return plain_release(entry); }
// An entry type that gains a list of its own needs a purge like tg_purge_vport_tbl, which releases
// the list first.
int32_t tg_purge_block_tbl(block_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_dimstyle_tbl(dimstyle_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_layer_tbl(layer_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_ltype_tbl(ltype_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_material_tbl(material_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_mlstyle_tbl(mlstyle_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_style_tbl(style_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_ucs_tbl(ucs_tbl* entry) noexcept { return plain_release(entry); }
int32_t tg_purge_view_tbl(view_tbl* entry) noexcept { return plain_release(entry); }

// ---- Standard line types ---------------------------------------------------
int32_t tg_create_default_line_types(data_area* area) noexcept {
  if (area == nullptr) return 0;
  bool first = true;
  for (const StandardLtype& row : standard_ltypes) {
    ltype_tbl* entry = tg_create_ltype_tbl(row.name);
    if (entry == nullptr) {
      // Failure on the first row gives up with nothing added; a later failure only skips its row.
      if (first) return 0;
      continue;
    }
    // The first row must stay CONTINUOUS: it skips this block and keeps what the creator gave it,
    // "Unknown" and no dashes copied from the row.
    if (!first) {
      tg_strcpy(entry->description, sizeof entry->description, row.description);
      entry->dash_count = static_cast<int32_t>(row.dashes.size());
      int i = 0;
      for (double length : row.dashes) {
        entry->dash[i++].length = length;
        // Gaps count by their size, so the sum is the length of one repeat: BORDER gives 0.5 +
        // 0.25 + 0.5 + 0.25 + 0 + 0.25 = 1.75.
        entry->total_length += std::fabs(length);
      }
    }
    // Cleared once an entry exists, whether or not the table then takes it.
    first = false;
    ll_set_list_currpntr(area->ltype, LL_FIRST);
    // A result of 0 means the table did not take the entry, so it is released here; otherwise it
    // must not be touched again.
    if (tg_update_ltype_table(area, TG_ADD, entry) == 0) tg_purge_ltype_tbl(entry);
  }
  // Counts the rows, 24, not the entries added: skipped and refused rows are included.
  return static_cast<int32_t>(std::size(standard_ltypes));
}

}  // extern "C"

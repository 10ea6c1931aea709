// The drawing context's library state: palette, layer and line-type slots, viewports and extents.
#include <cstring>
#include <new>

#include "state.h"

namespace quillan::draw {
namespace {

// Keeps the drawing state that hangs off a scrn_glb: the palette, the target size, the viewport
// slots and the order in which viewports are shown. tg_init_drawing must come first, as the other
// calls reach the state through StateOf, and nearly all fail without it. A viewport id is a slot
// index, and the slot holds just a name; boundaries, view and world window live in the data area's
// table entry of that name. ViewOf combines entry and target size into a fresh View at each call,
// which ShownViews and tg_world_to_pixel use.
constexpr int kSystemColours = 9;
// The DXF colour numbers the kit's system colours are written as.
constexpr int kSystemColourIndex[kSystemColours] = {252, 14, 94, 54, 174, 214, 134, 253, 0};

// Red sits in the lowest byte, so pack(0, 0, 255) is 0xFF0000.
std::int32_t pack(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The DXF colour index: seven named colours, two greys, 24 hues in five
// shades each at full and half saturation, and six greys. 7 is drawn black,
// as the page is white.
std::int32_t IndexColour(int i) {
  static const std::int32_t named[10] = {pack(0, 0, 0),     pack(255, 0, 0),   pack(255, 255, 0),
                                         pack(0, 255, 0),   pack(0, 255, 255), pack(0, 0, 255),
                                         pack(255, 0, 255), pack(0, 0, 0),     pack(128, 128, 128),
                                         pack(192, 192, 192)};
  if (i < 10) return named[i];
  if (i >= 250) {
    static const int greys[6] = {51, 91, 132, 173, 214, 255};
    const int g = greys[i - 250];
    return pack(g, g, g);
  }
  // Index 43 gives hue 3 and shade 3: v is 204 and the hue 45 degrees, so sector 0 with f = 0.75
  // yields 204, 153, 0. The odd shade then makes it 204, 178, 102 after truncation.
  const int hue = (i - 10) / 10, shade = (i - 10) % 10;
  static const double values[5] = {255, 204, 153, 127, 76};
  const double v = values[shade / 2];
  // Hue in steps of 15 degrees, full saturation.
  const double h = hue * 15.0 / 60.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - static_cast<int>(h);
  double rgb[3];
  switch (sector) {
    case 0: rgb[0] = v, rgb[1] = v * f, rgb[2] = 0; break;
    case 1: rgb[0] = v * (1 - f), rgb[1] = v, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = v, rgb[2] = v * f; break;
    case 3: rgb[0] = 0, rgb[1] = v * (1 - f), rgb[2] = v; break;
    case 4: rgb[0] = v * f, rgb[1] = 0, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = 0, rgb[2] = v * (1 - f); break;
  }
  // Odd shades move each channel halfway toward v, which halves the saturation and keeps the
  // brightest channel.
  if (shade % 2) {
    for (double& c : rgb) c = v / 2 + c / 2;
  }
  return pack(static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
}

void ReleaseState(void* state) { delete static_cast<DrawState*>(state); }

// Reads at most TG_NAME_LEN characters, so a name filling its whole field needs no zero byte.
// Longer names from callers are cut to the same length before they are compared.
std::string_view field(const char* name) { return {name, strnlen(name, TG_NAME_LEN)}; }

bool is_all(const char* name) { return name && std::string_view(name) == TG_DRAW_ALL; }

AssignedViewport* Assigned(DrawState& s, int id) {
  // An empty name marks a free slot, so the id of a removed viewport is refused until the slot is
  // reused.
  if (id < 0 || id >= static_cast<int>(s.viewports.size()) || s.viewports[id].name.empty()) return nullptr;
  return &s.viewports[id];
}

// The entry is looked up by name at each use; the state keeps no pointer to it between calls.
vport_tbl* Entry(const scrn_glb* ctx, const std::string& name) {
  return ctx->area ? static_cast<vport_tbl*>(tg_find_table_entry(ctx->area, TG_VPORT, name.c_str())) : nullptr;
}

// The pixel rectangle of a viewport's window fractions in a target.
void Rectangle(const vport_tbl& e, int width, int height, int r[4]) {
  r[0] = RoundPixel(e.lower_left[0] * width);
  r[2] = RoundPixel(e.upper_right[0] * width);
  // Fractions run up from the bottom and pixel rows down from the top: at height 200, fractions
  // 0.5 to 1 give rows 0 to 100. Viewports sharing a fraction round to the same edge, which leaves
  // no gap.
  r[1] = height - RoundPixel(e.upper_right[1] * height);
  r[3] = height - RoundPixel(e.lower_left[1] * height);
}

// The strict comparisons also keep the scale divisions in ViewOf away from zero.
bool Usable(const rect_2d& w) {
  return std::isfinite(w.xmin) && std::isfinite(w.xmax) && std::isfinite(w.ymin) && std::isfinite(w.ymax) &&
         w.xmax > w.xmin && w.ymax > w.ymin;
}

// The rectangle and scale a viewport now has, kept in its entry for readers.
void Record(const DrawState& s, vport_tbl& e) {
  int r[4];
  Rectangle(e, s.width, s.height, r);
  std::memcpy(e.draw.screen, r, sizeof r);
  const double w = e.draw.world_max[0] - e.draw.world_min[0];
  // An entry whose world window has no positive width gets scale 0 instead of a division by zero.
  e.draw.pixels_per_unit = w > 0 ? (r[2] - r[0]) / w : 0;
  e.draw.valid = 1;
}

}  // namespace

DrawState* StateOf(const scrn_glb* ctx) {
  // The release function's address serves as the type tag: the cast happens only when it shows
  // that the state was attached here.
  return ctx && ctx->draw_state_release == &ReleaseState ? static_cast<DrawState*>(ctx->draw_state) : nullptr;
}

int PaletteIndex(std::int32_t number) {
  if (number >= 0 && number <= 255) return number;
  // System colours follow the 256 indexed ones, with TG_SYSCOLOR_FIRST in slot 256.
  if (number >= TG_SYSCOLOR_FIRST && number <= TG_SYSCOLOR_LAST) return 256 + (number - TG_SYSCOLOR_FIRST);
  return -1;
}

std::int32_t PaletteRgb(const DrawState& state, std::int32_t number) {
  const int i = PaletteIndex(number);
  // An unknown number reads as 0, which is black; tg_get_palette_rgb reports -1 for it instead.
  return i < 0 ? 0 : state.palette[i];
}

bool ViewOf(const scrn_glb* ctx, int id, View& v) {
  DrawState* s = StateOf(ctx);
  if (!s) return false;
  AssignedViewport* a = Assigned(*s, id);
  if (!a) return false;
  const vport_tbl* e = Entry(ctx, a->name);
  if (!e) return false;
  int r[4];
  Rectangle(*e, s->width, s->height, r);
  // A viewport that rounds to no pixels in either direction has no view.
  if (r[2] <= r[0] || r[3] <= r[1]) return false;
  rect_2d world{e->draw.world_min[0], e->draw.world_min[1], e->draw.world_max[0], e->draw.world_max[1]};
  // An entry without a usable world window borrows the drawing's default; the entry itself is not
  // changed.
  if (!Usable(world)) world = s->default_world;
  v.left = r[0], v.top = r[1], v.right = r[2], v.bottom = r[3];
  v.wx0 = world.xmin, v.wy0 = world.ymin;
  // Each axis has its own scale: 400 pixels across 20 units give sx = 20, whatever sy is.
  v.sx = (r[2] - r[0]) / (world.xmax - world.xmin);
  v.sy = (r[3] - r[1]) / (world.ymax - world.ymin);
  v.cx = (world.xmin + world.xmax) / 2, v.cy = (world.ymin + world.ymax) / 2;
  v.target = V3{e->target[0], e->target[1], e->target[2]};
  v.toward_eye = normalized(V3{e->direction[0], e->direction[1], e->direction[2]}, V3{0, 0, 1});
  const V3 d = v.toward_eye;
  // Looking along z, the cross product with the z axis vanishes, so +x is taken as the right axis.
  // For direction (0, -1, 0) the result is right (1, 0, 0) and up (0, 0, 1).
  v.right_axis = std::fabs(d.x) < 1e-12 && std::fabs(d.y) < 1e-12 ? V3{1, 0, 0} : normalized(cross({0, 0, 1}, d), {1, 0, 0});
  v.up_axis = cross(d, v.right_axis);
  // Zero stands for no view distance and switches off the near test in tg_world_to_pixel.
  v.distance = std::isfinite(e->lens) && e->lens > 0 ? e->lens : 0;
  v.near = v.distance * 1e-4;
  return true;
}

std::vector<View> ShownViews(const scrn_glb* ctx) {
  std::vector<View> views;
  DrawState* s = StateOf(ctx);
  if (!s) return views;
  // Views come out in the order the viewports were switched on; an id without a usable view is
  // skipped.
  for (int id : s->shown) {
    View v;
    if (ViewOf(ctx, id, v)) views.push_back(v);
  }
  return views;
}

}  // namespace quillan::draw

using namespace quillan::draw;

extern "C" {

scrn_glb* tg_init_drawing(uint32_t window, data_area* area, int32_t, int32_t, const rect_2d* world,
                          const rect_3d*) noexcept {
  if (!area) return nullptr;
  // The state is allocated before the context, so either failure can return with nothing left
  // behind.
  auto* state = new (std::nothrow) DrawState;
  if (!state) return nullptr;
  scrn_glb* ctx = tg_create_scrn_glb();
  if (!ctx) {
    delete state;
    return nullptr;
  }
  for (int i = 0; i < 256; ++i) state->palette[i] = IndexColour(i);
  for (int k = 0; k < kSystemColours; ++k) state->palette[256 + k] = IndexColour(kSystemColourIndex[k]);
  if (world && Usable(*world)) state->default_world = *world;
  ctx->draw_state = state;
  // StateOf accepts the context only once this pointer is set.
  ctx->draw_state_release = &ReleaseState;
  ctx->window = window;
  ctx->area = area;
  return ctx;
}

int32_t tg_set_window_ansic(scrn_glb*, int32_t) noexcept { return 0; }

int32_t tg_set_palette_rgb(scrn_glb* ctx, int32_t number, int32_t rgb) noexcept {
  DrawState* s = StateOf(ctx);
  const int i = PaletteIndex(number);
  if (!s || i < 0) return -1;
  // Keeping 24 bits means a stored colour is never negative, so -1 from tg_get_palette_rgb can
  // only mean failure.
  s->palette[i] = rgb & 0xFFFFFF;
  return number;
}

int32_t tg_get_palette_rgb(const scrn_glb* ctx, int32_t number) noexcept {
  const DrawState* s = StateOf(ctx);
  const int i = PaletteIndex(number);
  return !s || i < 0 ? -1 : s->palette[i];
}

int32_t tg_assign_layer(scrn_glb* ctx, const char* name) noexcept {
  if (!StateOf(ctx) || !name || !ctx->area || !ctx->area->layer) return 0;
  // All slots are searched for the layer before a free one is taken, since removal leaves holes
  // and a duplicate may sit behind one.
  auto in_slot = [&](const layer_tbl* layer) {
    for (const layer_tbl* slot : ctx->layers)
      if (slot == layer || (slot && field(slot->name) == field(layer->name))) return true;
    return false;
  };
  auto put = [&](layer_tbl* layer) {
    if (in_slot(layer)) return 0;
    for (layer_tbl*& slot : ctx->layers)
      if (!slot) {
        slot = layer;
        return 1;
      }
    return 0;
  };
  if (!is_all(name)) {
    auto* layer = static_cast<layer_tbl*>(tg_find_table_entry(ctx->area, TG_LAYER, name));
    return layer ? put(layer) : 0;
  }
  // Counts only layers newly placed: with five in the table, two already assigned and enough free
  // slots, the result is 3.
  int32_t assigned = 0;
  for (list_item* it = ctx->area->layer->first; it; it = it->next)
    if (it->data) assigned += put(static_cast<layer_tbl*>(it->data));
  return assigned;
}

int32_t tg_remove_layer(scrn_glb* ctx, const char* name) noexcept {
  if (!StateOf(ctx) || !name) return 1;
  for (layer_tbl*& slot : ctx->layers)
    if (slot && field(slot->name) == field(name)) {
      // The slot is emptied in place and the others do not move; the next assignment fills the
      // first hole.
      slot = nullptr;
      return 0;
    }
  return 1;
}

int32_t tg_assign_line_style(scrn_glb* ctx, const char* name) noexcept {
  if (!StateOf(ctx) || !name || !ctx->area || !ctx->area->ltype) return 0;
  // Nothing is stored for line types: the answer only tells whether the name exists, or how many
  // there are for TG_DRAW_ALL.
  if (!is_all(name)) return tg_find_table_entry(ctx->area, TG_LTYPE, name) ? 1 : 0;
  return ctx->area->ltype->count;
}

int32_t tg_set_vport_bdry(scrn_glb* ctx, double xmin, double ymin, double xmax, double ymax,
                          vport_tbl* entry) noexcept {
  if (!StateOf(ctx) || !entry) return 1;
  // ViewOf sees the new fractions at once, but the pixel rectangle kept in the entry changes only
  // with tg_reset_vport or tg_resize_vports.
  entry->lower_left[0] = xmin, entry->lower_left[1] = ymin;
  entry->upper_right[0] = xmax, entry->upper_right[1] = ymax;
  return 0;
}

int32_t tg_set_vport_view(scrn_glb* ctx, double dx, double dy, double dz, double tx, double ty, double tz,
                          double distance, vport_tbl* entry) noexcept {
  if (!StateOf(ctx) || !entry) return 1;
  entry->direction[0] = dx, entry->direction[1] = dy, entry->direction[2] = dz;
  entry->target[0] = tx, entry->target[1] = ty, entry->target[2] = tz;
  // The view distance lives in the entry's lens field, which files never carry.
  entry->lens = distance;
  return 0;
}

int32_t tg_get_vport_id(const scrn_glb* ctx, const char* name) noexcept {
  const DrawState* s = StateOf(ctx);
  // An empty name must be refused here, as it would match a free slot.
  if (!s || !name || !*name) return -1;
  for (size_t i = 0; i < s->viewports.size(); ++i)
    if (s->viewports[i].name == field(name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t tg_assign_vport(scrn_glb* ctx, const char* name) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s || !name || !*name) return -1;
  // Assigning a name twice returns the same id and leaves its shown state alone.
  const int32_t known = tg_get_vport_id(ctx, name);
  if (known >= 0) return known;
  const std::string key(field(name));
  if (!Entry(ctx, key)) return -1;
  try {
    // Free slots are reused before the list grows; a new viewport starts hidden.
    for (size_t i = 0; i < s->viewports.size(); ++i)
      if (s->viewports[i].name.empty()) {
        s->viewports[i] = {key, false};
        return static_cast<int32_t>(i);
      }
    s->viewports.push_back({key, false});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(s->viewports.size() - 1);
}

int32_t tg_remove_vport(scrn_glb* ctx, const char* name) noexcept {
  DrawState* s = StateOf(ctx);
  const int32_t id = tg_get_vport_id(ctx, name);
  if (!s || id < 0) return 1;
  // The id must leave the shown list too, or a viewport later placed in this slot would be drawn
  // while marked hidden.
  std::erase(s->shown, id);
  // Clearing the slot rather than erasing it keeps the ids of the later viewports valid.
  s->viewports[id] = {};
  return 0;
}

int32_t tg_set_vport_world(scrn_glb* ctx, int32_t id, const rect_2d* world) noexcept {
  DrawState* s = StateOf(ctx);
  AssignedViewport* a = s ? Assigned(*s, id) : nullptr;
  vport_tbl* e = a ? Entry(ctx, a->name) : nullptr;
  // An unusable window is refused and the entry keeps its old one. The recorded scale is not
  // updated here; tg_reset_vport does that.
  if (!e || !world || !Usable(*world)) return 1;
  e->draw.world_min[0] = world->xmin, e->draw.world_min[1] = world->ymin;
  e->draw.world_max[0] = world->xmax, e->draw.world_max[1] = world->ymax;
  return 0;
}

int32_t tg_reset_vport(scrn_glb* ctx, int32_t id) noexcept {
  DrawState* s = StateOf(ctx);
  AssignedViewport* a = s ? Assigned(*s, id) : nullptr;
  vport_tbl* e = a ? Entry(ctx, a->name) : nullptr;
  if (!e) return 1;
  Record(*s, *e);
  return 0;
}

int32_t tg_set_vport_status(scrn_glb* ctx, int32_t status, int32_t id) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s) return 1;
  // Id -1 with status 0 hides every viewport; this is handled before Assigned, which refuses
  // negative ids.
  if (status == 0 && id == -1) {
    for (AssignedViewport& a : s->viewports) a.shown = false;
    s->shown.clear();
    return 0;
  }
  AssignedViewport* a = Assigned(*s, id);
  if (!a || (status != 0 && status != 1)) return 1;
  // Showing a viewport again succeeds without listing it twice, and it keeps its place in the
  // order.
  if (status == 1 && !a->shown) {
    try {
      s->shown.push_back(id);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    // Set only after the id is in the list, so running out of memory leaves flag and list in
    // agreement.
    a->shown = true;
  } else if (status == 0) {
    std::erase(s->shown, id);
    a->shown = false;
  }
  return 0;
}

int32_t tg_resize_vports(scrn_glb* ctx, int32_t width, int32_t height) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s || width <= 0 || height <= 0) return 1;
  // The size is stored first because Record reads it from the state.
  s->width = width;
  s->height = height;
  for (const AssignedViewport& a : s->viewports)
    if (!a.name.empty())
      if (vport_tbl* e = Entry(ctx, a.name)) Record(*s, *e);
  return 0;
}

int32_t tg_world_to_pixel(const scrn_glb* ctx, int32_t id, double x, double y, double z, double* px,
                          double* py) noexcept {
  View v;
  if (!px || !py || !ViewOf(ctx, id, v)) return 1;
  const V3 p{x, y, z};
  const double depth = v.depth(p);
  // With a view distance set, points closer than the near depth, or behind the eye, are refused
  // and px and py stay unwritten. A distance of 50 puts that limit at 0.005.
  if (v.distance > 0 && depth < v.near) return 1;
  v.pixel(p, depth, *px, *py);
  return 0;
}

int32_t tg_set_dwg_extents(scrn_glb* ctx, const pnt_3d* min, const pnt_3d* max) noexcept {
  if (!StateOf(ctx) || !min || !max || !ctx->area || !ctx->area->hdr) return 1;
  header& h = *ctx->area->hdr;
  h.extmin[0] = min->x, h.extmin[1] = min->y, h.extmin[2] = min->z;
  h.extmax[0] = max->x, h.extmax[1] = max->y, h.extmax[2] = max->z;
  return 0;
}

}  // extern "C"

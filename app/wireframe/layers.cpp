// Layers and the colour pool: the system layers, user layers, the Layers dialog's list, boxes and colour sample.
#include <algorithm>
#include <cstring>
#include <set>

#include "editor.h"
#include "quillan/draw.h"

namespace quillan::wireframe {
namespace {

constexpr int kBackspace = 8, kLineFeed = 10, kEnter = 13;
// A layer counts as on only when both bits of this mask, 0x80 and 0x01, are clear in its status.
constexpr std::int32_t kOffBits = 0x81;

// Red sits in the low byte, then green, then blue: Rgb(255, 128, 0) gives 0x0080FF. Nothing is
// masked here, so each component must already lie in 0..255 or it spills into the next one.
std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

std::string NameOf(const layer_tbl* layer) { return {layer->name, strnlen(layer->name, TG_NAME_LEN)}; }

// The pointer returned is the table's own entry, so it must not be used after TG_DELETE has
// released that layer. Null without a data area.
layer_tbl* TableLayer(data_area* area, const std::string& name) {
  return area ? static_cast<layer_tbl*>(tg_find_table_entry(area, TG_LAYER, name.c_str())) : nullptr;
}

}  // namespace

// A layer that cannot be found, or a missing drawing context, reads as off.
bool EditorController::IsLayerOn(const std::string& name) const {
  const layer_tbl* layer = s_.DrawingHandle ? tg_get_layer(s_.DrawingHandle, 0, name.c_str()) : nullptr;
  return layer && (layer->status & kOffBits) == 0;
}

void EditorController::SetLayerOn(const std::string& name, bool on) {
  if (!s_.DrawingHandle) return;
  if (on)
    tg_set_layer_on(s_.DrawingHandle, name.c_str());
  else
    tg_set_layer_off(s_.DrawingHandle, name.c_str());
}

void EditorController::RefillColourPool() {
  // Numbers the store's layers already use stay out of the pool, so that no
  // two layers share a palette entry.
  std::set<std::int32_t> used;
  if (s_.AreaHandle && s_.AreaHandle->layer)
    for (list_item* it = s_.AreaHandle->layer->first; it; it = it->next)
      if (it->data) used.insert(std::abs(static_cast<layer_tbl*>(it->data)->color));
  // Filled in ascending order, so the lowest free number is handed out first. Numbers that
  // DeleteSelectedLayers gives back go to the front and are reused before the others, until the
  // next refill sorts the pool again.
  s_.FreeColourList.clear();
  for (std::int32_t n = kFirstPoolColour; n <= kLastPoolColour; ++n)
    if (!used.count(n)) s_.FreeColourList.push_back(n);
}

void EditorController::InitLayers() {
  RefillColourPool();
  s_.SystemLayerName = "DRAWAREA";
  // A user layer that is still there stays the active one (a save keeps it).
  if (IsSystemLayerName(s_.ActiveLayerName) || !TableLayer(s_.AreaHandle, s_.ActiveLayerName))
    s_.ActiveLayerName = "DRAWAREA";
  // The pool and the layer names above are set even without a store or drawing context; only the
  // table and the visibility need both.
  if (!s_.AreaHandle || !s_.DrawingHandle) return;
  for (const SystemLayer& system : kSystemLayers) {
    layer_tbl* layer = tg_create_layer_tbl("NONAME");
    if (!layer) continue;
    tg_set_layer_tbl(system.name, 128, system.colour, "CONTINUOUS", layer);
    // Refused when the table has it already; the spare entry goes.
    if (tg_update_layer_table(s_.AreaHandle, TG_ADD, layer) == 0) tg_purge_layer_tbl(layer);
  }
  // The order matters: every layer is assigned, then all are switched off, and only then are the
  // active layer and CROSS switched on. Switching all off last would hide those two as well.
  tg_assign_layer(s_.DrawingHandle, TG_DRAW_ALL);
  SetLayerOn(TG_DRAW_ALL, false);
  SetLayerOn(s_.ActiveLayerName, true);
  SetLayerOn("CROSS", true);
}

// Adds a user layer with a palette entry of its own, taken from the front of the pool. False means
// that no layer was added, and callers must then leave their lists as they are.
bool EditorController::AddLayer(const std::string& name, std::int32_t rgb) {
  if (!s_.AreaHandle || !s_.DrawingHandle || name.empty()) return false;
  if (s_.FreeColourList.empty()) {
    ui_.Message("MAXIMUM OF 235 LAYERS");
    return false;
  }
  if (TableLayer(s_.AreaHandle, name.substr(0, TG_NAME_LEN - 1))) {
    ui_.Message("A layer named " + name + " exists already. Choose another name.");
    return false;
  }
  const std::int32_t n = s_.FreeColourList.front();
  s_.FreeColourList.pop_front();
  const std::int32_t colour = tg_set_palette_rgb(s_.DrawingHandle, n, rgb);
  layer_tbl* layer = tg_create_layer_tbl("NONAME");
  if (layer) tg_set_layer_tbl(name.c_str(), 128, colour, "CONTINUOUS", layer);
  if (!layer || tg_update_layer_table(s_.AreaHandle, TG_ADD, layer) == 0) {
    tg_purge_layer_tbl(layer);
    // The number goes back where it came from, so a failed attempt does not shrink the pool.
    s_.FreeColourList.push_front(n);
    return false;
  }
  tg_assign_layer(s_.DrawingHandle, TG_DRAW_ALL);
  return true;
}

// Two passes, so that a name listed twice ends up on if either of its rows is selected. Layers
// that are not in the list, such as CROSS, keep their state.
void EditorController::ListedLayersBySelection() {
  for (const std::string& name : layers_.items) SetLayerOn(name, false);
  for (size_t i = 0; i < layers_.items.size(); ++i)
    if (layers_.selected[i]) SetLayerOn(layers_.items[i], true);
}

void EditorController::ApplyLayerSelection() {
  ListedLayersBySelection();
  const layer_tbl* active = s_.DrawingHandle ? tg_get_layer(s_.DrawingHandle, 1, s_.ActiveLayerName.c_str()) : nullptr;
  // Only the sample follows the active layer; the three component values and their texts stay as
  // they were.
  if (active) layers_.sample = tg_get_palette_rgb(s_.DrawingHandle, tg_get_layer_color(active));
  ui_.LayersDialogChanged();
  Refresh();
}

void EditorController::SelectAllLayers() {
  std::fill(layers_.selected.begin(), layers_.selected.end(), true);
  // The selection is the visibility: every listed layer shows.
  ApplyLayerSelection();
}

// Recolours the palette entry and leaves the layer's number alone, so any layer with the same
// number would change too. The pool keeps the numbers of user layers apart for this reason.
void EditorController::SetLayerColour(const std::string& name, std::int32_t rgb) {
  const layer_tbl* layer = s_.DrawingHandle ? tg_get_layer(s_.DrawingHandle, 1, name.c_str()) : nullptr;
  if (layer) tg_set_palette_rgb(s_.DrawingHandle, tg_get_layer_color(layer), rgb);
  Refresh();
}

// Works in two passes: the first takes the layers out of the store while the rows stay put, so
// that indices and the name reference remain valid; the second removes the rows.
void EditorController::DeleteSelectedLayers() {
  bool activeGone = false;
  for (size_t i = 0; i < layers_.items.size(); ++i) {
    if (!layers_.selected[i]) continue;
    const std::string& name = layers_.items[i];
    if (name == s_.SystemLayerName) {
      ui_.Message("Cannot delete system layer " + s_.SystemLayerName);
      continue;
    }
    layer_tbl* layer = TableLayer(s_.AreaHandle, name);
    // A selected row whose layer is not in the table is passed over here, but its row still goes
    // in the second pass.
    if (!layer) continue;
    // Read before the table releases the entry. The search below keeps a number from entering the
    // pool twice, which would let two layers share it.
    const std::int32_t colour = layer->color;
    if (colour >= kFirstPoolColour && colour <= kLastPoolColour &&
        std::find(s_.FreeColourList.begin(), s_.FreeColourList.end(), colour) == s_.FreeColourList.end())
      s_.FreeColourList.push_front(colour);
    // Out of the drawing context's slots before the table releases the entry.
    tg_remove_layer(s_.DrawingHandle, name.c_str());
    tg_update_layer_table(s_.AreaHandle, TG_DELETE, layer);
    if (name == s_.ActiveLayerName) activeGone = true;
  }
  // Runs from the last row to the first, because an erase shifts only the rows behind it, and
  // those are done. The two vectors are erased together, since they are matched by index.
  for (size_t i = layers_.items.size(); i-- > 0;) {
    if (!layers_.selected[i] || layers_.items[i] == s_.SystemLayerName) continue;
    if (layers_.activeBox == layers_.items[i]) layers_.activeBox.clear();
    layers_.items.erase(layers_.items.begin() + static_cast<std::ptrdiff_t>(i));
    layers_.selected.erase(layers_.selected.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (activeGone) {
    // New entities need a layer that exists: the system layer takes over.
    s_.ActiveLayerName = s_.SystemLayerName;
    layers_.activeBox = kSystemActiveText;
    SetLayerOn(s_.ActiveLayerName, true);
  }
  ui_.LayersDialogChanged();
  Refresh();
}

// Returns the colour number to write and the exact RGB to put beside it, or -1 where the number
// alone is enough.
std::pair<std::int32_t, std::int32_t> EditorController::LayerColourToSave(const layer_tbl& layer) const {
  const std::int32_t n = layer.color;
  const std::int32_t rgb = n >= 1 && n <= 255 && s_.DrawingHandle ? tg_get_palette_rgb(s_.DrawingHandle, n) : -1;
  // The colour the number has before anyone changes it. A layer still showing it, or one whose
  // number lies outside 1..255, is saved with its number as it is.
  const std::int32_t start = n == kDrawAreaColour ? kDrawAreaRgb : (n >= 1 && n <= 255 ? s_.StandardPalette[n] : -1);
  if (rgb < 0 || rgb == start) return {n, -1};
  // The closest of 1..255 (0 is "by block"), by squared distance in RGB;
  // the lowest number of equals.
  auto distance = [rgb](std::int32_t other) {
    // Differences of 10 in red, -3 in green and 0 in blue give 100 + 9 + 0 = 109.
    std::int64_t d = 0;
    for (int shift : {0, 8, 16}) {
      const std::int64_t c = ((rgb >> shift) & 0xFF) - ((other >> shift) & 0xFF);
      d += c * c;
    }
    return d;
  };
  std::int32_t best = 1;
  for (std::int32_t k = 2; k <= 255; ++k)
    if (distance(s_.StandardPalette[k]) < distance(s_.StandardPalette[best])) best = k;
  return {best, s_.StandardPalette[best] == rgb ? -1 : rgb};
}

// Moves each layer that has an exact RGB to a pool number of its own, so that setting its palette
// entry cannot recolour another layer. It runs before RestoreLayerList, which takes the final
// numbers out of the pool.
void EditorController::RestoreLayerColours(const std::map<std::string, std::int32_t>& rgb) {
  if (rgb.empty() || !s_.AreaHandle || !s_.AreaHandle->layer || !s_.DrawingHandle) return;
  // The store now holds the loaded layers, so this keeps their present numbers from being handed
  // out in the loop.
  RefillColourPool();
  for (list_item* it = s_.AreaHandle->layer->first; it; it = it->next) {
    auto* layer = static_cast<layer_tbl*>(it->data);
    if (!layer) continue;
    const auto found = rgb.find(NameOf(layer));
    // With the pool empty the layer keeps its number's standard colour.
    if (found == rgb.end() || IsSystemLayerName(found->first) || s_.FreeColourList.empty()) continue;
    const std::int32_t n = s_.FreeColourList.front();
    s_.FreeColourList.pop_front();
    tg_set_palette_rgb(s_.DrawingHandle, n, found->second & 0xFFFFFF);
    tg_set_layer_color(layer, n);
  }
  // The numbers the file gave these layers go back to the pool.
  RefillColourPool();
}

// Only appends, so a second call on the same store would list each layer twice. The loaded rows
// start unselected.
void EditorController::RestoreLayerList() {
  if (!s_.AreaHandle || !s_.AreaHandle->layer) return;
  for (list_item* it = s_.AreaHandle->layer->first; it; it = it->next) {
    const auto* layer = static_cast<const layer_tbl*>(it->data);
    if (!layer) continue;
    const std::string name = NameOf(layer);
    if (name == "DRAWAREA" || IsSystemLayerName(name)) continue;
    layers_.items.push_back(name);
    layers_.selected.push_back(false);
    tg_assign_layer(s_.DrawingHandle, name.c_str());
    // A loaded layer's colour number is taken: no new layer may share it.
    std::erase(s_.FreeColourList, std::abs(layer->color));
  }
  ui_.LayersDialogChanged();
}

// ---- The Layers dialog ----------------------------------------------------

void EditorController::LayersDialogLoad() {
  // Later calls change nothing, which keeps the rows and selection built up since the first one.
  if (layers_.loaded) return;
  layers_.loaded = true;
  layers_.items = {s_.ActiveLayerName};
  layers_.selected = {true};
  ui_.LayersDialogChanged();
}

void EditorController::LayerListClick(int index, const std::vector<bool>& selection) {
  if (index < 0 || index >= static_cast<int>(layers_.items.size())) return;
  // A selection shorter than the list counts as unselected for the rest: {true, false} on three
  // rows gives true, false, false.
  for (size_t i = 0; i < layers_.selected.size(); ++i) layers_.selected[i] = i < selection.size() && selection[i];
  layers_.activeBox = layers_.items[index];
  // Set before ApplyLayerSelection, which takes the sample colour from the active layer.
  s_.ActiveLayerName = layers_.items[index];
  ApplyLayerSelection();
}

void EditorController::LayerNameEnter() {
  // Enter makes the layer typed: the active-layer box only ever shows the
  // layer that is active.
  LayersNew();
}

void EditorController::LayersNew() {
  if (layers_.nameBox.empty() || layers_.items.size() > 254) return;
  // Cut to the length AddLayer checks for duplicates, so that the row and the table entry carry
  // the same name.
  const std::string name = layers_.nameBox.substr(0, TG_NAME_LEN - 1);
  // When the layer is refused, the typed name stays in its box to be corrected.
  if (!AddLayer(name, layers_.sample)) return;
  layers_.items.push_back(name);
  layers_.selected.push_back(false);
  layers_.nameBox.clear();
  layers_.activeBox.clear();
  // Only the texts are emptied; the component values and the sample remain, so the next new layer
  // starts with the same colour.
  layers_.componentText = {"", "", ""};
  ui_.LayersDialogChanged();
}

void EditorController::LayersAll() { SelectAllLayers(); }

void EditorController::LayersDelete() { DeleteSelectedLayers(); }

void EditorController::ComponentChanged() {
  layers_.sample = Rgb(layers_.rgb[0], layers_.rgb[1], layers_.rgb[2]);
  ui_.LayersDialogChanged();
  SetLayerColour(s_.ActiveLayerName, layers_.sample);
}

void EditorController::ComponentSpin(int i, bool up) {
  if (i < 0 || i > 2) return;
  layers_.rgb[i] = std::clamp(layers_.rgb[i] + (up ? 1 : -1), 0, 255);
  layers_.componentText[i] = std::to_string(layers_.rgb[i]);
  ComponentChanged();
}

void EditorController::ComponentApply(int i, const std::string& text) {
  if (text.empty()) return;
  // ComponentKey passes the very string that is overwritten below, so the value has to be read
  // first.
  const double value = NumericValue(text);
  // A value out of range leaves the component alone, and the old number is written back: with 30
  // in the box, typing 0 makes "300", which is refused, and the box shows 30 again. Fractions are
  // cut off.
  if (value >= 0 && value < 256) layers_.rgb[i] = static_cast<int>(value);
  layers_.componentText[i] = std::to_string(layers_.rgb[i]);
  ComponentChanged();
}

void EditorController::ComponentKey(int i, int key) {
  if (i < 0 || i > 2) return;
  std::string& text = layers_.componentText[i];
  if (key == kBackspace) {
    if (!text.empty()) text.pop_back();
    // ComponentApply ignores an empty text, so without the "0" erasing the last digit would leave
    // the old colour in force.
    if (text.empty()) text = "0";
    ComponentApply(i, text);
  } else if (key == kEnter || key == kLineFeed) {
    ComponentApply(i, text);
    // The next digit then starts a new number instead of extending this one.
    layers_.replaceArmed[i] = true;
  } else if (key >= '0' && key <= '9') {
    const int digit = key - '0';
    if (layers_.replaceArmed[i]) {
      text = std::to_string(digit);
      layers_.replaceArmed[i] = false;
    } else if (text.size() < 3) {
      // Going through the number drops a leading zero: "0" and then 5 gives "5", while "25" and
      // then 5 gives "255". A fourth digit starts over, so "255" and then 7 gives "7".
      text = std::to_string(static_cast<int>(NumericValue(text)) * 10 + digit);
    } else {
      text = std::to_string(digit);
    }
    ComponentApply(i, text);
  }
}

void EditorController::ComponentMouseDown(int i) {
  // The box clicked is the one armed.
  if (i >= 0 && i <= 2) layers_.replaceArmed[i] = true;
}

void EditorController::ColourSampleDoubleClick() {
  const std::optional<std::int32_t> chosen =
      ui_.ChooseColour(Rgb(layers_.rgb[0], layers_.rgb[1], layers_.rgb[2]));
  // A cancelled choice leaves the components, the sample and the layers untouched.
  if (!chosen) return;
  layers_.rgb = {*chosen & 0xFF, (*chosen >> 8) & 0xFF, (*chosen >> 16) & 0xFF};
  for (int i = 0; i < 3; ++i) layers_.componentText[i] = std::to_string(layers_.rgb[i]);
  layers_.sample = *chosen & 0xFFFFFF;
  ui_.LayersDialogChanged();
  // Recolours every selected layer, whereas ComponentChanged recolours only the active one.
  for (size_t i = 0; i < layers_.items.size(); ++i)
    if (layers_.selected[i]) SetLayerColour(layers_.items[i], layers_.sample);
}

}  // namespace quillan::wireframe

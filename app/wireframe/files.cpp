// Wireframe files: loading a DXF file into a cleared editor, saving the drawing without the editor's own furniture, Save As for the renderer's import, and the check for unsaved work.
#include <algorithm>
#include <cstring>

#include "commands.h"
#include "quillan/blocks.h"
#include "quillan/draw.h"
#include "quillan/dxf.h"

namespace quillan::wireframe {
namespace {

std::string NameOf(const char* text) { return {text, strnlen(text, TG_NAME_LEN)}; }

std::string FileTitle(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether an entity of the store is the user's: not on a system layer, not
// a crosshair line, not a control-point marker.
bool IsUserEntity(const EditorState& s, const entity& e) {
  if (IsSystemLayerName(NameOf(e.layer))) return false;
  if (&e == s.CrossLineH || &e == s.CrossLineV) return false;
  for (const list_item* it = s.MarkerList ? s.MarkerList->first : nullptr; it; it = it->next)
    if (it->data == &e) return false;
  return true;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

class EditorFiles : public WireframeFiles {
 public:
  void LoadWireframeCommand(EditorController& e) override { wireframe::LoadWireframeCommand(e); }
  void SaveWireframe(EditorController& e, const std::string& path) override {
    e.ui().SetCursor(EditorCursor::Wait);
    wireframe::SaveWireframe(e, path);
    e.ui().SetCursor(EditorCursor::Custom);
    e.ui().ShowWireframePath();
  }
  void SaveWireframeAs(EditorController& e) override { wireframe::SaveWireframeAs(e); }
};

}  // namespace

std::uint64_t DrawingFingerprint(const EditorController& editor) {
  const EditorState& s = editor.state();
  const data_area* area = s.AreaHandle;
  if (!area) return 0;
  // Every change to the store gives the entity it makes a fresh handle, so
  // the handles of the user's entities and blocks tell one drawing from
  // another.
  std::uint64_t h = 0;
  std::uint64_t n = 0;
  for (const list_item* it = area->entities ? area->entities->first : nullptr; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (!e || !IsUserEntity(s, *e)) continue;
    h = Mix(h, e->handle);
    ++n;
  }
  h = Mix(h, n);
  for (const list_item* it = area->blocks ? area->blocks->first : nullptr; it; it = it->next) {
    const auto* b = static_cast<const block_ent*>(it->data);
    if (!b || IsSystemLayerName(NameOf(b->layer))) continue;
    h = Mix(h, static_cast<std::uint64_t>(b->handle));
    h = Mix(h, static_cast<std::uint64_t>(b->entities ? b->entities->count : 0));
  }
  for (const list_item* it = area->layer ? area->layer->first : nullptr; it; it = it->next)
    if (const auto* l = static_cast<const layer_tbl*>(it->data); l && !IsSystemLayerName(NameOf(l->name)))
      h = Mix(h, std::hash<std::string>{}(NameOf(l->name)));
  return h;
}

bool DrawingChanged(const EditorController& editor) {
  return DrawingFingerprint(editor) != editor.state().SavedFingerprint;
}

void MarkDrawingUnchanged(EditorController& editor) { editor.state().SavedFingerprint = DrawingFingerprint(editor); }

int UserEntityCount(const EditorController& editor) {
  const EditorState& s = editor.state();
  int n = 0;
  for (const list_item* it = s.AreaHandle && s.AreaHandle->entities ? s.AreaHandle->entities->first : nullptr; it;
       it = it->next)
    if (it->data && IsUserEntity(s, *static_cast<const entity*>(it->data))) ++n;
  return n;
}

bool LoadWireframe(EditorController& editor, const std::string& path) {
  EditorUi& ui = editor.ui();
  // The file is read whole once before the drawing goes: a file that cannot
  // be read leaves the editor as it was, and is not taken as the current file.
  {
    data_area* trial = tg_create_data_area();
    if (!trial) {
      ui.Message("The wireframe " + path + " could not be loaded: there is not enough memory. Close other programs and try again.");
      return false;
    }
    const dxf::Result r = dxf::load_file(path.c_str(), *trial);
    tg_purge_data_area(trial);
    if (!r) {
      std::string why = r.message.empty() ? tg_dxf_status_text(r.status) : r.message;
      if (r.line > 0) why += " (line " + std::to_string(r.line) + ")";
      ui.Message("The wireframe " + path + " could not be loaded: " + why +
                 ". The drawing is as it was; choose a DXF file that can be read.");
      return false;
    }
  }
  editor.ClearEditor();
  EditorState& s = editor.state();
  dxf::Result r;
  if (s.AreaHandle)
    r = dxf::load_file(path.c_str(), *s.AreaHandle);
  else
    r.status = TG_DXF_NO_MEMORY;
  if (!r) {
    // The file changed between the two reads: the editor stays cleared.
    MarkDrawingUnchanged(editor);
    ui.Message("The wireframe " + path + " could not be loaded: " + tg_dxf_status_text(r.status) +
               ". Choose a DXF file that can be read.");
    return false;
  }
  const std::string& warning = r.warning;
  editor.RestoreLayerColours(r.layer_rgb);
  editor.RestoreLayerList();
  RestoreGroupMenu(editor);
  editor.SwitchView(s.CurrentViewName);
  s.WireframeFileName = path;
  ++s.WireframeLoadCount;
  MarkDrawingUnchanged(editor);
  editor.Refresh();
  if (!warning.empty()) ui.Message("The wireframe " + path + " was loaded, but not all of it: " + warning);
  return true;
}

bool SaveWireframe(EditorController& editor, const std::string& path) {
  EditorState& s = editor.state();
  EditorUi& ui = editor.ui();
  if (!s.AreaHandle || !s.DrawingHandle) return false;
  // The header's extents hold the origin and every entity of the user's.
  pnt_3d lo{0, 0, 0}, hi{0, 0, 0};
  for (const list_item* it = s.AreaHandle->entities ? s.AreaHandle->entities->first : nullptr; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (!e || !IsUserEntity(s, *e)) continue;
    rect_3d box{};
    if (tg_get_entity_bdry(s.DrawingHandle, &box, e) != 0) continue;
    lo = {std::min(lo.x, box.xmin), std::min(lo.y, box.ymin), std::min(lo.z, box.zmin)};
    hi = {std::max(hi.x, box.xmax), std::max(hi.y, box.ymax), std::max(hi.z, box.zmax)};
  }
  tg_set_dwg_extents(s.DrawingHandle, &lo, &hi);
  // The furniture stays in the store and is left out of the file.
  dxf::WriteOptions options;
  options.write_layer = [](const layer_tbl& l) { return !IsSystemLayerName(NameOf(l.name)); };
  // A colour chosen by RGB goes out as the closest colour number, with the
  // exact RGB beside it for this editor's next load.
  options.layer_colour = [&editor](const layer_tbl& l) {
    const auto [number, rgb] = editor.LayerColourToSave(l);
    return dxf::LayerColour{number, rgb};
  };
  options.write_entity = [&s](const entity& e) { return IsUserEntity(s, e); };
  options.write_block = [](const block_ent& b) { return !IsSystemLayerName(NameOf(b.layer)); };
  const dxf::Result r = dxf::write_file(*s.AreaHandle, options, path.c_str());
  if (!r) {
    const std::string why = r.message.empty() ? tg_dxf_status_text(r.status) : r.message;
    ui.Message("The wireframe could not be saved to " + path + ": " + why +
               ". The drawing is still in the editor; choose another folder or free some space and save again.");
    return false;
  }
  s.WireframeFileName = path;
  MarkDrawingUnchanged(editor);
  if (!r.warning.empty()) ui.Message("The wireframe was saved to " + path + ", but not all of it as it is: " + r.warning);
  return true;
}

void SaveWireframeAs(EditorController& editor) {
  EditorState& s = editor.state();
  EditorUi& ui = editor.ui();
  s.AutoImportPending = false;
  // Nothing of the user's: no file, no import.
  if (UserEntityCount(editor) == 0) return;
  const std::string path = ui.ChooseWireframeToSave();
  if (path.empty()) return;
  ui.SetCursor(EditorCursor::Wait);
  const bool saved = SaveWireframe(editor, path);
  ui.SetCursor(EditorCursor::Custom);
  if (saved) {
    s.AutoImportPending = true;
    s.AutoImportTitle = FileTitle(path);
  }
  ui.ShowWireframePath();
}

void LoadWireframeCommand(EditorController& editor) {
  EditorUi& ui = editor.ui();
  if (DrawingChanged(editor) && !ui.Ask("Exit current project?")) return;
  const std::string path = ui.ChooseWireframeToOpen();
  if (path.empty()) return;
  ui.SetCursor(EditorCursor::Wait);
  LoadWireframe(editor, path);
  ui.SetCursor(EditorCursor::Custom);
  ui.ShowWireframePath();
}

std::unique_ptr<WireframeFiles> MakeWireframeFiles() { return std::make_unique<EditorFiles>(); }

}  // namespace quillan::wireframe

// The boolean dialog's controller over a real editor and a recording view,
// with the solids the tests pick.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boolean_dialog.h"
#include "editor.h"
#include "quillan/boolean.h"
#include "quillan/convert.hpp"
#include "quillan/primitives.h"

namespace quillan::boolean::testing {

class RecordingView : public BooleanView {
 public:
  void ShowDialog() override {
    shown = true;
    ++raised;
  }
  void HideDialog() override { shown = false; }
  void ShowProgress(int value) override { progress.push_back(value); }
  void SetWaitCursor(bool on) override { waitCursor.push_back(on); }
  void Message(const std::string& text) override { messages.push_back(text); }
  void ShowHelp(int context) override { help.push_back(context); }

  bool shown = false;
  int raised = 0;
  std::vector<int> progress, help;
  std::vector<bool> waitCursor;
  std::vector<std::string> messages;
};

// A 480 x 360 editor (40 pixels per unit) with the dialog on it.
struct Bench {
  Bench() : editor(ui, 480, 360), dialog(view, [this] { return &editor; }) {}

  wireframe::EditorState& s() { return editor.state(); }
  data_area* area() { return editor.state().AreaHandle; }
  double px(double x) const { return x * 40; }
  double py(double y) const { return 360 - y * 40; }
  // A left click of the editor window at a world point of the top view.
  void click(double x, double y) { editor.EditorMouseDown(1, px(x), py(y)); }

  // A block volume between two corners on the active layer, in the store
  // and drawn, as the volume command leaves it.
  entity* block(double x1, double y1, double z1, double x2, double y2, double z2) {
    const pnt_3d centre{(x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2};
    entity* ent = make_polyface_entity(area(), tg_block_pnts(&centre, y2 - y1, z2 - z1, x2 - x1));
    EXPECT_NE(ent, nullptr);
    tg_set_entity_layer(ent, s().ActiveLayerName.c_str());
    editor.AddToStore(ent);
    editor.Refresh();
    return ent;
  }

  // The polyface entities of the drawing (not the view cube's).
  std::vector<entity*> polyfaces() {
    std::vector<entity*> found;
    for (list_item* it = area()->entities->first; it; it = it->next) {
      auto* ent = static_cast<entity*>(it->data);
      if (ent->entity_type == TG_POLYLINE && !wireframe::IsSystemLayerName(ent->layer) &&
          static_cast<const polyline_ent*>(ent->geometry)->flags == TG_PLINE_POLYFACE)
        found.push_back(ent);
    }
    return found;
  }

  wireframe::EditorUi ui;
  wireframe::EditorController editor;
  RecordingView view;
  BooleanDialog dialog;
};

// The volume a polyface entity encloses, read as the engine reads it.
inline double EntityVolume(const entity* ent) {
  BooleanSolid body;
  if (!ReadBooleanSolid(ent, body)) return -1;
  return SolidVolume(body);
}

inline double KitVolume(const solid* rec) {
  BooleanSolid body;
  if (!ReadKitSolid(rec, body)) return -1;
  return SolidVolume(body);
}

}  // namespace quillan::boolean::testing

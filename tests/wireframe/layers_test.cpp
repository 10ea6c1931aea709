// Layers and the colour pool: the Layers dialog's New, Delete, All, the list's selection and the colour boxes.
#include "wireframe_testing.h"

namespace quillan::wireframe::testing {
namespace {

// Gives -1 when the table has no layer of that name, so a missing layer cannot be taken for one
// with a colour from the pool.
int32_t ColourOf(Editor& e, const std::string& name) {
  const auto* layer = static_cast<const layer_tbl*>(tg_find_table_entry(e.s().AreaHandle, TG_LAYER, name.c_str()));
  return layer ? layer->color : -1;
}

// Types the name and presses New. Success is read from the dialog's list growing by one item, so a
// refusal shows as false whatever its reason.
bool NewLayer(Editor& e, const std::string& name) {
  const size_t before = e.controller.layersDialog().items.size();
  e.controller.layersDialog().nameBox = name;
  e.controller.LayersNew();
  return e.controller.layersDialog().items.size() == before + 1;
}

// Sets the whole selection, as a list box reports it: items not in names become unselected. A
// clicked name that is not in the list leaves the index at -1, and unknown names are ignored, so
// layers must be made before they are selected.
void Select(Editor& e, const std::vector<std::string>& names, const std::string& clicked) {
  LayerDialogModel& d = e.controller.layersDialog();
  std::vector<bool> selection(d.items.size());
  int index = -1;
  for (size_t i = 0; i < d.items.size(); ++i) {
    selection[i] = std::find(names.begin(), names.end(), d.items[i]) != names.end();
    if (d.items[i] == clicked) index = static_cast<int>(i);
  }
  e.controller.LayerListClick(index, selection);
}

TEST(Layers, TheSystemLayersAndTheDialogsFirstItem) {
  Editor e;
  for (const SystemLayer& l : kSystemLayers) EXPECT_EQ(ColourOf(e, l.name), l.colour) << l.name;
  EXPECT_EQ(e.controller.layersDialog().items, std::vector<std::string>{"DRAWAREA"});
  EXPECT_EQ(e.controller.layersDialog().activeBox, "DRAWAREA (System)");
  // The pool holds the colours 11 to 245, both included, which makes 245 - 11 + 1 = 235.
  EXPECT_EQ(e.s().FreeColourList.size(), 235u);
  EXPECT_EQ(e.s().FreeColourList.front(), 11);
  EXPECT_EQ(e.s().FreeColourList.back(), 245);
  EXPECT_EQ(tg_get_palette_rgb(e.s().DrawingHandle, 10), 0) << "DRAWAREA draws black";
}

// Uses up the pool with 235 layers. The next New must give a message and leave neither a table
// entry nor a list item behind.
TEST(Layers, The236thNewFindsThePoolEmpty) {
  Editor e;
  for (int i = 0; i < 235; ++i) ASSERT_TRUE(NewLayer(e, "L" + std::to_string(i))) << i;
  EXPECT_TRUE(e.ui.messages.empty());
  EXPECT_FALSE(NewLayer(e, "ONE MORE"));
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{"MAXIMUM OF 235 LAYERS"});
  EXPECT_EQ(tg_find_table_entry(e.s().AreaHandle, TG_LAYER, "ONE MORE"), nullptr);
  // The 235 new layers and DRAWAREA.
  EXPECT_EQ(e.controller.layersDialog().items.size(), 236u);
}

TEST(Layers, AFreedColourIsTheNextOneTaken) {
  Editor e;
  NewLayer(e, "A");
  NewLayer(e, "B");
  NewLayer(e, "C");
  // Colours are taken from the front of the pool: A has 11, B has 12 and C has 13.
  EXPECT_EQ(ColourOf(e, "B"), 12);
  // Delete works on the selection, so B has to be selected first.
  Select(e, {"B"}, "B");
  e.controller.LayersDelete();
  EXPECT_EQ(tg_find_table_entry(e.s().AreaHandle, TG_LAYER, "B"), nullptr);
  NewLayer(e, "D");
  // The freed 12 goes back ahead of the unused colours; otherwise D would get 14.
  EXPECT_EQ(ColourOf(e, "D"), 12);
}

TEST(Layers, DeletingASelectionWithDrawareaRefusesOnlyDrawarea) {
  Editor e;
  NewLayer(e, "A");
  NewLayer(e, "B");
  entity* on_a = AddLine(e.controller, 1, 1, 5, 5, "A");
  // DRAWAREA is first in the list, so this also shows that its refusal does not stop the deletion
  // of the layers after it.
  Select(e, {"DRAWAREA", "A", "B"}, "A");
  EXPECT_EQ(e.s().ActiveLayerName, "A");
  e.controller.LayersDelete();
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{"Cannot delete system layer DRAWAREA"});
  EXPECT_EQ(e.controller.layersDialog().items, std::vector<std::string>{"DRAWAREA"});
  // The deleted active layer gives way to the system layer.
  EXPECT_EQ(e.s().ActiveLayerName, "DRAWAREA");
  EXPECT_EQ(e.controller.layersDialog().activeBox, "DRAWAREA (System)");
  EXPECT_TRUE(e.controller.IsLayerOn("DRAWAREA"));
  // The entity stays in the store, on a layer that no longer shows.
  EXPECT_TRUE(e.controller.InStore(on_a));
  e.controller.Refresh();
  // The drawing's one entity is on the deleted layer, so not a single pixel may be inked.
  EXPECT_EQ(Inked(e.buffer()), 0);
}

TEST(Layers, TheSelectionIsWhatShowsAndTheClickedItemIsActive) {
  Editor e;
  NewLayer(e, "A");
  AddLine(e.controller, 1, 1, 1, 8, "A");
  AddLine(e.controller, 3, 1, 3, 8, "DRAWAREA");
  e.controller.Refresh();
  EXPECT_EQ(e.at_world(1, 4) & kWhite, kWhite) << "a new layer is off until selected";
  EXPECT_NE(e.at_world(3, 4) & kWhite, kWhite);
  // Selecting A alone does two things: it makes A active and, as DRAWAREA is left out, switches
  // DRAWAREA off.
  Select(e, {"A"}, "A");
  EXPECT_EQ(e.s().ActiveLayerName, "A");
  EXPECT_EQ(e.controller.layersDialog().activeBox, "A");
  EXPECT_NE(e.at_world(1, 4) & kWhite, kWhite);
  EXPECT_EQ(e.at_world(3, 4) & kWhite, kWhite) << "DRAWAREA is not selected";
  e.controller.LayersAll();
  EXPECT_NE(e.at_world(3, 4) & kWhite, kWhite);
}

TEST(Layers, ANameTakenAlreadyIsRefusedWithoutUsingAColour) {
  Editor e;
  ASSERT_TRUE(NewLayer(e, "A"));
  // Read after the first layer has taken its colour, so that only the two refused calls can change
  // it.
  const size_t pool = e.s().FreeColourList.size();
  EXPECT_FALSE(NewLayer(e, "A"));
  // GRID_LINE is a system layer that the dialog does not list, so the name has to be looked up in
  // the layer table and not just among the items.
  EXPECT_FALSE(NewLayer(e, "GRID_LINE"));
  EXPECT_EQ(e.s().FreeColourList.size(), pool);
  EXPECT_EQ(e.ui.messages.size(), 2u);
  EXPECT_EQ(e.controller.layersDialog().items, (std::vector<std::string>{"DRAWAREA", "A"}));
}

// Enter in the name box makes the layer as New does, but does not make it active, so the active
// box must not show the typed name.
TEST(Layers, EnterMakesTheLayerTypedAndLeavesTheActiveBoxTrue) {
  Editor e;
  e.controller.layersDialog().nameBox = "ROOF";
  e.controller.LayerNameEnter();
  EXPECT_NE(tg_find_table_entry(e.s().AreaHandle, TG_LAYER, "ROOF"), nullptr);
  EXPECT_EQ(e.s().ActiveLayerName, "DRAWAREA");
  EXPECT_NE(e.controller.layersDialog().activeBox, "ROOF");
}

TEST(Layers, ReenteringTheEditorKeepsColoursApartAndTheActiveLayer) {
  Editor e;
  NewLayer(e, "A");
  Select(e, {"DRAWAREA", "A"}, "A");
  // The refilled pool must leave out colours in use: A still holds 11, the pool's first, and B
  // would otherwise be given it too.
  e.controller.EnterEditorMode();  // refills the pool
  EXPECT_EQ(e.s().ActiveLayerName, "A");
  NewLayer(e, "B");
  EXPECT_NE(ColourOf(e, "B"), ColourOf(e, "A"));
}

TEST(Layers, ComponentTypingAndSpinning) {
  struct Case {
    const char* keys;
    int want;
  };
  // A digit that would take the number past 255 is dropped, so 300 stays 30. Backspace removes one
  // digit, and other characters such as x are ignored. After Enter, or after three digits, the
  // next digit starts a new number, so 1234 ends as 4.
  for (const Case c : {Case{"255", 255}, Case{"300", 30}, Case{"12\b", 1}, Case{"7\r4", 4}, Case{"9x1", 91},
                       Case{"1234", 4}}) {
    Editor e;
    // Starts from an empty box so that the value comes from the typed keys alone.
    e.controller.layersDialog().componentText[0] = "";
    for (const char* k = c.keys; *k; ++k) e.controller.ComponentKey(0, *k);
    EXPECT_EQ(e.controller.layersDialog().rgb[0], c.want) << "keys \"" << c.keys << "\"";
  }
  Editor e;
  e.controller.ComponentSpin(1, false);
  EXPECT_EQ(e.controller.layersDialog().rgb[1], 0) << "not below 0";
  // More steps than the range has, so the value has to stop at 255. Component 2 is blue, which is
  // the high byte of a palette colour, hence the shift by 16 below.
  for (int i = 0; i < 300; ++i) e.controller.ComponentSpin(2, true);
  EXPECT_EQ(e.controller.layersDialog().rgb[2], 255) << "not above 255";
  // Every change colours the active layer.
  EXPECT_EQ(tg_get_palette_rgb(e.s().DrawingHandle, 10), 255 << 16);
  // The click also starts a new entry: the two digits replace the 0 in the box and give 50.
  e.controller.ComponentMouseDown(1);
  e.controller.ComponentKey(1, '5');
  e.controller.ComponentKey(1, '0');
  EXPECT_EQ(e.controller.layersDialog().rgb[1], 50) << "a click arms the box clicked";
}

TEST(Layers, TheColourDialogColoursEverySelectedLayer) {
  Editor e;
  NewLayer(e, "A");
  NewLayer(e, "B");
  Select(e, {"A", "B"}, "A");
  // Red is the low byte of the colour, so 0x102030 is red 0x30, green 0x20 and blue 0x10, the
  // order in which the boxes show it.
  e.ui.colour = 0x102030;
  e.controller.ColourSampleDoubleClick();
  EXPECT_EQ(e.controller.layersDialog().rgb, (std::array<int, 3>{0x30, 0x20, 0x10}));
  EXPECT_EQ(tg_get_palette_rgb(e.s().DrawingHandle, ColourOf(e, "A")), 0x102030);
  EXPECT_EQ(tg_get_palette_rgb(e.s().DrawingHandle, ColourOf(e, "B")), 0x102030);
  // An empty optional is a cancelled dialog, which must leave the boxes as they were.
  e.ui.colour = std::nullopt;  // cancelled
  e.controller.ColourSampleDoubleClick();
  EXPECT_EQ(e.controller.layersDialog().rgb, (std::array<int, 3>{0x30, 0x20, 0x10}));
}

TEST(Layers, LayersOfALoadedDrawingAreListedOffAndTheirColoursTaken) {
  Editor e;
  // WALLS has colour 11, the first one in the pool, to provoke a clash. DRAWAREA and GRID_LINE
  // exist already, as in a file saved by the editor.
  for (auto [name, colour] : {std::pair{"WALLS", 11}, std::pair{"DRAWAREA", 10}, std::pair{"GRID_LINE", 5}}) {
    layer_tbl* layer = tg_create_layer_tbl(name);
    tg_set_layer_tbl(name, 0, colour, "CONTINUOUS", layer);
    // An entry the table does not accept still belongs to the caller and has to be purged here.
    if (!tg_update_layer_table(e.s().AreaHandle, TG_ADD, layer)) tg_purge_layer_tbl(layer);
  }
  AddLine(e.controller, 1, 1, 1, 8, "WALLS");
  // Rebuilds the dialog's items from the layer table, leaving out system layers other than
  // DRAWAREA, and takes the colours found there out of the pool.
  e.controller.RestoreLayerList();
  e.controller.SwitchView(e.s().CurrentViewName);
  // Layer "0" of every drawing is the file's too.
  EXPECT_EQ(e.controller.layersDialog().items, (std::vector<std::string>{"DRAWAREA", "0", "WALLS"}));
  EXPECT_FALSE(e.controller.IsLayerOn("WALLS"));
  EXPECT_EQ(e.at_world(1, 4) & kWhite, kWhite);
  NewLayer(e, "NEW");
  EXPECT_EQ(ColourOf(e, "NEW"), 12) << "colour 11 belongs to WALLS";
}

}  // namespace
}  // namespace quillan::wireframe::testing

// Wireframe files: a drawing of every kind saved without the editor's furniture, audited by ezdxf and loaded back field by field; extents; layer colours chosen by RGB; unreadable files, failed writes and a cancelled Save As; questions before unsaved work goes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "drawing_testing.h"
#include "files_testing.h"
#include "temp_folder.h"

namespace quillan::wireframe::testing {
namespace {


// A drawing of every kind the editor makes: lines, a circle on a layer
// whose name holds a system layer's, an arc, a block volume, a curve with
// its control points, a surface patch, and a group of two lines.
void DrawEveryKind(Drawing& d) {
  EditorController& c = d.controller;
  AddLine(c, 2, 1, 4, 1, "DRAWAREA");
  // CROSSING begins with the system layer name CROSS, so a save that compared only part of the
  // name would lose this circle. A failed ASSERT here leaves this helper but not the test that
  // called it.
  ASSERT_TRUE(c.AddLayer("CROSSING", 0x0000FF));
  d.controller.AddToStore(RubberCircle::Circle(5, 2, 1, "CROSSING"));
  c.AddToStore(MakeArc(8, 2, 0, 1, 0, 90, 0, TG_BYLAYER, "DRAWAREA"));
  c.AddToStore(MakeBlockVolume(c, 1, 5, 0, 2, 6, 1, TG_BYLAYER, "DRAWAREA"));
  // The control points zigzag through (3, 6), (4, 7), (5, 6) and (6, 7), numbered 1 to 4.
  list_hdr* points = ll_create_list();
  for (int k = 0; k < 4; ++k) {
    poly_3d* p = tg_create_poly_3d();
    tg_set_poly_3d(3 + k, 6 + (k % 2), 0, k + 1, p);
    ll_add_list_item(points, LL_LAST, p, TG_DT_POLY_3D);
  }
  c.AddToStore(MakeBezierCurve(c, points, TG_BYLAYER, "DRAWAREA"));
  // The list still belongs to this function after the curve is made, so it is disposed of here.
  tg_clear_polygon(points);
  ll_purge_list(points);
  ControlGrid x{}, y{}, z{};
  // The 4 by 4 grid covers x from 8 to 9.5 and y from 5 to 6.5. One inner point is raised to z =
  // 1, so the patch is not flat and a lost z would show in the comparison.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) x[i][j] = 8 + i * 0.5, y[i][j] = 5 + j * 0.5, z[i][j] = (i == 1 && j == 1) ? 1 : 0;
  c.AddToStore(MakeBezierSurface(c, x, y, z, TG_BYLAYER, "DRAWAREA"));
  NewGroup(c);
  AddLine(c, 9, 8, 11, 8, "DRAWAREA");
  AddLine(c, 9, 8.5, 11, 8.5, "DRAWAREA");
  // Lines join the group by being picked: each pixel position is the middle of one of the two
  // lines.
  AddToGroup(c, d.px(10), d.py(8));
  AddToGroup(c, d.px(10), d.py(8.5));
  d.move(6, 6);  // a crosshair in the store
}

// Describes the user's entities as text, saves, has ezdxf read the file, then clears the editor
// and loads the file, expecting the same text again.
TEST(Files, EveryKindSavesWithoutFurniturePassesTheAuditAndLoadsBackTheSame) {
  TempFolder dir;
  Drawing d;
  DrawEveryKind(d);
  const std::vector<std::string> before = UserEntities(d.s().AreaHandle);
  // This count includes the furniture, while the descriptions above leave it out; the two together
  // show that saving removes nothing from the store.
  const int stored = d.entities();
  d.ui.savePath = dir.file("every kind.dxf");
  SaveWireframeAs(d.controller);
  ASSERT_TRUE(d.s().AutoImportPending) << (d.ui.messages.empty() ? "" : d.ui.messages.front());
  EXPECT_EQ(d.s().AutoImportTitle, "every kind.dxf");
  EXPECT_EQ(d.s().WireframeFileName, d.ui.savePath);
  EXPECT_EQ(d.entities(), stored) << "the furniture stays in the editor";
  EXPECT_FALSE(DrawingChanged(d.controller));

  const std::vector<std::string> audit = Lines(Audit(d.ui.savePath));
  // The script prints four lines. Its error output is mixed in, so a Python failure changes the
  // number of lines and its text appears in the message.
  ASSERT_EQ(audit.size(), 4u) << Audit(d.ui.savePath);
  EXPECT_EQ(audit[0], "0") << "ezdxf's audit errors";
  EXPECT_EQ(audit[1], Counts(CountByDxfType(d.s().AreaHandle)));
  // Spaces around both the list and the name make this a whole-word search: " CROSS " is not found
  // in " CROSSING DRAWAREA ".
  for (const char* system : {"CROSS", "GRID_LINE", "GRID_POINT", "GRID_CROSS", "VIEWSWITCH", "TGUCSICON"})
    EXPECT_EQ((" " + audit[2] + " ").find(std::string(" ") + system + " "), std::string::npos) << system;
  EXPECT_NE(audit[2].find("CROSSING"), std::string::npos);
  EXPECT_NE(audit[2].find("DRAWAREA"), std::string::npos);

  // The store and the recorded group items are emptied, so what is compared next can only come
  // from the file.
  d.controller.ClearEditor();
  d.ui.groupItems.clear();
  ASSERT_TRUE(LoadWireframe(d.controller, d.ui.savePath));
  EXPECT_EQ(UserEntities(d.s().AreaHandle), before);
  EXPECT_EQ(d.s().WireframeLoadCount, 1);
  EXPECT_EQ(d.ui.groupItems, (std::map<std::int64_t, std::string>{{1, "GROUP_1"}}));
  // The file holds GROUP_1, and the counter stands one past it.
  EXPECT_EQ(d.s().GroupCounter, 2);
  EXPECT_FALSE(DrawingChanged(d.controller));
  // The loaded curve is still edited by its four control points.
  d.controller.EditButton(0);
  // (3, 6) is the first control point, and a Bezier curve passes through its first point, so the
  // click hits the curve.
  d.click(3, 6);
  EXPECT_EQ(d.markers(), 4);
}

TEST(Files, TheExtentsHoldTheOriginAndEveryEntity) {
  TempFolder dir;
  Drawing d;
  AddLine(d.controller, 2, 3, 5, 3, "DRAWAREA");
  AddLine(d.controller, 3, 4, 4, 7, "DRAWAREA");
  ASSERT_TRUE(SaveWireframe(d.controller, dir.file("x.dxf")));
  const std::vector<std::string> audit = Lines(Audit(dir.file("x.dxf")));
  ASSERT_EQ(audit.size(), 4u);
  // EXTMIN comes first, then EXTMAX. The lines alone reach from (2, 3) to (5, 7); the origin pulls
  // the minimum down to (0, 0).
  EXPECT_EQ(audit[3], "0 0 0 5 7 0");
}

// Each case gets a new drawing with a line, a crosshair and an earlier file name, runs one failing
// command and expects all of it unchanged.
TEST(Files, NothingToSaveUnreadableFilesFailedWritesAndCancelChangeNothing) {
  TempFolder dir;
  // Group code 10 needs a number, and the file also breaks off inside its section.
  const std::string garbage = dir.write("garbage.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nnot a number\n");
  struct Case {
    const char* what;
    std::function<void(Drawing&)> run;
    // How many times the case must open the Save As dialog: 0 for the loads and 1 for the saves.
    int saveDialogs;
  };
  const Case cases[] = {
      {"a missing file", [&](Drawing& d) { EXPECT_FALSE(LoadWireframe(d.controller, dir.file("none.dxf"))); }, 0},
      {"a file that is not DXF", [&](Drawing& d) { EXPECT_FALSE(LoadWireframe(d.controller, garbage)); }, 0},
      {"a write into a missing folder",
       [&](Drawing& d) {
         d.ui.savePath = dir.file("no folder/x.dxf");
         SaveWireframeAs(d.controller);
       },
       1},
      {"a cancelled Save As",
       [&](Drawing& d) {
         // An empty path stands for the user cancelling the dialog.
         d.ui.savePath.clear();
         SaveWireframeAs(d.controller);
       },
       1},
  };
  for (const Case& c : cases) {
    Drawing d;
    d.s().WireframeFileName = dir.file("earlier.dxf");
    AddLine(d.controller, 2, 3, 5, 3, "DRAWAREA");
    // Puts a crosshair in the store, so the entity count also covers the furniture.
    d.move(3, 3);
    const std::vector<std::string> before = UserEntities(d.s().AreaHandle);
    const int stored = d.entities();
    const std::uint64_t fingerprint = DrawingFingerprint(d.controller);
    c.run(d);
    EXPECT_EQ(UserEntities(d.s().AreaHandle), before) << c.what;
    EXPECT_EQ(d.entities(), stored) << c.what;
    EXPECT_EQ(DrawingFingerprint(d.controller), fingerprint) << c.what;
    EXPECT_EQ(d.s().WireframeFileName, dir.file("earlier.dxf")) << c.what;
    EXPECT_FALSE(d.s().AutoImportPending) << c.what;
    EXPECT_EQ(d.ui.saveDialogs, c.saveDialogs) << c.what;
    // Cancelling is the user's own choice and gives no message; each of the other three cases
    // gives one. The dialog count is part of the test because a load case may have an empty
    // savePath too.
    const bool cancelled = c.saveDialogs == 1 && d.ui.savePath.empty();
    EXPECT_EQ(d.ui.messages.size(), cancelled ? 0u : 1u) << c.what;
    if (!d.ui.messages.empty()) {
      // The message must name the file, told here by the temporary folder's path.
      EXPECT_NE(d.ui.messages[0].find(dir.path()), std::string::npos) << d.ui.messages[0];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("no folder")));

  // Only the editor's furniture: no file is asked for and no import armed.
  Drawing empty;
  empty.move(3, 3);
  // Set beforehand, so the check below shows that the command clears it, not just that it was
  // never set.
  empty.s().AutoImportPending = true;
  empty.ui.savePath = dir.file("empty.dxf");
  SaveWireframeAs(empty.controller);
  EXPECT_EQ(empty.ui.saveDialogs, 0);
  EXPECT_FALSE(empty.s().AutoImportPending);
  EXPECT_FALSE(std::filesystem::exists(dir.file("empty.dxf")));
}

// ezdxf's audit error count, then "NAME COLOUR XDATA" per LAYER entry, the
// extended data of "QUILLAN" as (code, value) pairs or "none"; ezdxf's own
// "Defpoints" left out.
std::vector<std::string> LayerColours(const TempFolder& dir, const std::string& path) {
  // get_xdata raises an error when the layer has no data under that name, so the script asks
  // has_xdata first.
  const std::string script = dir.write("layers.py",
                                       "import sys, ezdxf\n"
                                       "d = ezdxf.readfile(sys.argv[1])\n"
                                       "print(len(d.audit().errors))\n"
                                       "for l in (l for l in d.layers if l.dxf.name != 'Defpoints'):\n"
                                       "    x = l.get_xdata('QUILLAN') if l.has_xdata('QUILLAN') else None\n"
                                       "    print(l.dxf.name, l.dxf.color, [(t.code, t.value) for t in x] if x else 'none')\n");
  return Lines(quillan::testing::command_output(std::string(quillan::testing::kSystemPython) + " " + script + " '" +
                                                path + "' 2>&1"));
}

// DXF gives a layer a colour number, so an RGB colour also needs its exact value stored beside it.
// The test checks both in the file, then saves again, reads drawn pixels and loads a file without
// the extra value.
TEST(Files, ALayerColouredByRgbKeepsItsExactColourThroughTheFile) {
  TempFolder dir;
  Drawing d;
  EditorController& c = d.controller;
  ASSERT_TRUE(c.AddLayer("LEAF", gdi::rgb(12, 200, 77)));
  ASSERT_TRUE(c.AddLayer("RED", gdi::rgb(255, 0, 0)));  // a standard colour, exactly
  AddLine(c, 1, 2, 11, 2, "LEAF");
  AddLine(c, 1, 4, 11, 4, "RED");
  AddLine(c, 1, 6, 11, 6, "DRAWAREA");
  const std::string path = dir.file("colours.dxf");
  ASSERT_TRUE(SaveWireframe(c, path));

  const std::vector<std::string> out = LayerColours(dir, path);
  // The error count and four layers: 0, DRAWAREA, LEAF and RED.
  ASSERT_EQ(out.size(), 5u) << ::testing::PrintToString(out);
  EXPECT_EQ(out[0], "0") << "ezdxf's audit errors";
  EXPECT_EQ(out[1], "0 0 none");
  EXPECT_EQ(out[2], "DRAWAREA 10 none") << "a colour the editor never changed keeps its number";
  EXPECT_EQ(out[4], "RED -1 none") << "a new layer is off until chosen";
  // Red is in the high byte, then green, then blue: (12, 200, 77) is written as 786432 + 51200 +
  // 77 = 837709.
  const std::string leafXdata = " [(1071, " + std::to_string((12 << 16) | (200 << 8) | 77) + ")]";
  ASSERT_EQ(out[3].rfind("LEAF ", 0), 0u) << out[3];
  ASSERT_GT(out[3].size(), leafXdata.size());
  EXPECT_EQ(out[3].substr(out[3].size() - leafXdata.size()), leafXdata) << out[3];
  // The number written is a standard colour none nearer to (12, 200, 77).
  const int number = -std::stoi(out[3].substr(5));
  ASSERT_GE(number, 1);
  ASSERT_LE(number, 255);
  // A copy taken before the reload, so the later checks compare with these colours even if the
  // editor's own palette changes.
  const std::array<std::int32_t, 256> standard = d.s().StandardPalette;
  // The sum of the squared differences of the three colour bytes; their order does not matter as
  // long as both values use the same one.
  auto distance = [](std::int32_t a, std::int32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) sum += ((a >> shift & 0xFF) - (b >> shift & 0xFF)) * ((a >> shift & 0xFF) - (b >> shift & 0xFF));
    return sum;
  };
  // Ties are allowed: another number may be equally near, but none nearer.
  for (int k = 1; k < 256; ++k)
    EXPECT_LE(distance(standard[number], gdi::rgb(12, 200, 77)), distance(standard[k], gdi::rgb(12, 200, 77))) << k;

  c.ClearEditor();
  ASSERT_TRUE(LoadWireframe(c, path));
  // Saved again, each layer goes out as it came in.
  ASSERT_TRUE(SaveWireframe(c, dir.file("again.dxf")));
  EXPECT_EQ(LayerColours(dir, dir.file("again.dxf")), out);
  // The layers are turned on only after the second save, because the expected output holds the
  // negative numbers of layers that are off.
  for (const char* name : {"LEAF", "RED", "DRAWAREA"}) c.SetLayerOn(name, true);
  c.Refresh();
  EXPECT_EQ(d.at_world(6, 2), gdi::rgb(12, 200, 77));
  EXPECT_EQ(d.at_world(6, 4), gdi::rgb(255, 0, 0));
  EXPECT_EQ(d.at_world(6, 6), gdi::rgb(0, 0, 0));
  // The layer has a palette entry of its own: the number keeps its colour.
  EXPECT_EQ(tg_get_palette_rgb(d.s().DrawingHandle, number), standard[number]);
  const std::vector<std::string>& items = c.layersDialog().items;
  const auto leaf = std::find(items.begin(), items.end(), "LEAF");
  ASSERT_NE(leaf, items.end());
  // Clicks LEAF with every item selected; the sample must show the clicked layer's colour, not
  // that of another selected one.
  c.LayerListClick(static_cast<int>(leaf - items.begin()), std::vector<bool>(items.size(), true));
  EXPECT_EQ(c.layersDialog().sample, static_cast<std::int32_t>(gdi::rgb(12, 200, 77))) << "the dialog's sample";

  // A file of another program: the number's own colour, whatever the drawing
  // before gave that palette entry.
  const std::string foreign = dir.write(
      "foreign.dxf", "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nLEAF\n 70\n0\n 62\n11\n"
                     "  6\nCONTINUOUS\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nLEAF\n"
                     " 10\n1\n 20\n2\n 11\n11\n 21\n2\n  0\nENDSEC\n  0\nEOF\n");
  c.ClearEditor();
  ASSERT_TRUE(LoadWireframe(c, foreign));
  c.SetLayerOn("LEAF", true);
  c.Refresh();
  EXPECT_EQ(d.at_world(6, 2), static_cast<std::uint32_t>(standard[11]));
}

TEST(Files, LoadAndClearAskOnlyWhenDrawnWorkWouldGo) {
  TempFolder dir;
  Drawing d;
  // The file does not exist, so the load fails after the dialog; its message is cleared and only
  // the question and dialog counts matter.
  d.ui.openPath = dir.file("none.dxf");
  // Nothing drawn: no question.
  LoadWireframeCommand(d.controller);
  EXPECT_TRUE(d.ui.questions.empty());
  EXPECT_EQ(d.ui.openDialogs, 1);
  d.ui.messages.clear();

  AddLine(d.controller, 2, 3, 5, 3, "DRAWAREA");
  d.ui.answer = false;
  LoadWireframeCommand(d.controller);
  d.controller.MainToolButton(2);  // Clear
  EXPECT_EQ(d.ui.questions, (std::vector<std::string>{"Exit current project?", "Exit current project?"}));
  // The question comes before the file dialog, so No leaves the count at the one from the first
  // load.
  EXPECT_EQ(d.ui.openDialogs, 1) << "No ends the command";
  EXPECT_EQ(d.drawn(TG_LINE).size(), 1u) << "No keeps the drawing";

  // Saved, the drawing may go unasked; a change after the save asks again.
  ASSERT_TRUE(SaveWireframe(d.controller, dir.file("saved.dxf")));
  d.controller.MainToolButton(2);
  EXPECT_EQ(d.ui.questions.size(), 2u);
  EXPECT_TRUE(d.drawn(TG_LINE).empty());
  ASSERT_TRUE(LoadWireframe(d.controller, dir.file("saved.dxf")));
  // Erasing the only line leaves nothing drawn, yet it is a change since the load, so Clear must
  // ask a third time.
  d.controller.EditButton(1);  // erase
  d.click(3, 3);
  EXPECT_TRUE(DrawingChanged(d.controller));
  d.ui.answer = true;
  d.controller.MainToolButton(2);
  EXPECT_EQ(d.ui.questions.size(), 3u);
}

TEST(Files, TheSampleWireframesLoadAndSaveBackClean) {
  TempFolder dir;
  // QUILLAN_SOURCE_DIR must be set for the test run; the samples are read from the data/dxf folder
  // below it.
  const std::string folder = std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/data/dxf/";
  for (const char* name : {"HOUSE.DXF", "SOLIDS.DXF", "TABLE.DXF"}) {
    Drawing d;
    ASSERT_TRUE(LoadWireframe(d.controller, folder + name)) << name << ": " << d.ui.messages.front();
    const std::vector<std::string> loaded = UserEntities(d.s().AreaHandle);
    EXPECT_FALSE(loaded.empty()) << name;
    const std::string saved = dir.file(name);
    ASSERT_TRUE(SaveWireframe(d.controller, saved)) << name;
    const std::vector<std::string> audit = Lines(Audit(saved));
    ASSERT_EQ(audit.size(), 4u) << name << ": " << Audit(saved);
    EXPECT_EQ(audit[0], "0") << name << ": ezdxf's audit errors";
    EXPECT_EQ(audit[1], Counts(CountByDxfType(d.s().AreaHandle))) << name;
    // A second drawing, so nothing left from the first load can make the comparison pass.
    Drawing again;
    ASSERT_TRUE(LoadWireframe(again.controller, saved)) << name;
    EXPECT_EQ(UserEntities(again.s().AreaHandle), loaded) << name;
  }
}

}  // namespace
}  // namespace quillan::wireframe::testing

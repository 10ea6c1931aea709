// An independent reader checks what the writer writes: ezdxf reads and
// audits a drawing with every entity kind the writer knows, and finds the
// counts and coordinates as written.  Our own reader then reads the same file
// back field for field.
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "quillan/convert.h"
#include "quillan/primitives.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Splits at runs of white space; an empty line gives no words. A name with a space in it would
// come out as two, so the names that the checker prints must have none.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The order of these additions is the order of the entities in the file, and the test picks them
// out by position: the line is 0, the insert 8 and the sphere 16. A new kind belongs at the end,
// with the expected counts raised.
void drawing(data_area* a) {
  add_layer(a, "WALLS", 3);
  add_layer(a, "SOLIDS", 200);
  // 1/3 has no finite decimal form, so it comes back equal only if the file gives enough digits.
  tg_update_entity_list(a, TG_ADD, make_line(0.5, 1.0 / 3, 0, 10, 20, 1e-3, "WALLS"));
  arc_ent* arc = tg_create_arc_ent();
  tg_set_arc_ent(1, 2, 0, 3, 10, 200, arc);
  tg_update_entity_list(a, TG_ADD, entity_of(TG_ARC, arc));
  circle_ent* circle = tg_create_circle_ent();
  tg_set_circle_ent(4, 5, 6, 0.25, circle);
  tg_update_entity_list(a, TG_ADD, entity_of(TG_CIRCLE, circle));
  tg_update_entity_list(a, TG_ADD, make_polyline(TG_PLINE_CLOSED, {make_vertex(0, 0, 0, 0), make_vertex(1, 0, 0, 0),
                                                                   make_vertex(2, 1, 0, 0)}));
  tg_update_entity_list(a, TG_ADD, make_polyline(TG_PLINE_3D, {make_vertex(0, 0, 0, 32), make_vertex(1, 2, 3, 32)}));
  entity* curve = make_polyline(0, {make_vertex(0, 0, 0.5, 32), make_vertex(1, 1, 1.5, 32), make_vertex(2, 0, 2.5, 32)});
  add_control_points(curve, TG_DT_BEZIER_CURVE, 4);
  tg_update_entity_list(a, TG_ADD, curve);
  std::vector<entity*> grid;
  // The integer division gives the row: vertex 5 is (2, 1, 0.625), the one the test looks for.
  for (int i = 0; i < 6; ++i) grid.push_back(make_vertex(i % 3, i / 3, 0.125 * i, TG_VERTEX_MESH));
  entity* mesh = make_polyline(TG_PLINE_MESH, grid, 3, 2);
  add_control_points(mesh, TG_DT_BSPLINE_SURF, 16);
  tg_update_entity_list(a, TG_ADD, mesh);
  entity* tetra = make_polyface();
  tg_strcpy(tetra->layer, TG_NAME_LEN, "SOLIDS");
  tg_update_entity_list(a, TG_ADD, tetra);
  tg_update_entity_list(a, TG_ADD, make_insert("PART", 7, 8, 9, {make_attrib("NAME", "bracket"), make_attrib("NO", "42")}));
  pnt_ent* point = tg_create_pnt_ent();
  tg_set_pnt_ent(3, 3, 3, 0, 0, point);
  tg_update_entity_list(a, TG_ADD, entity_of(TG_POINT, point));
  text_ent* text = tg_create_text_ent();
  text->insert = {1, 1, 0};
  text->height = 0.5;
  text->text = text_copy("Quillan");
  tg_update_entity_list(a, TG_ADD, entity_of(TG_TEXT, text));
  for (int32_t type : {TG_SOLID, TG_TRACE, TG_3DFACE}) {
    void* g = type == TG_SOLID ? static_cast<void*>(tg_create_solid_ent())
                               : type == TG_TRACE ? static_cast<void*>(tg_create_trace_ent())
                                                  : static_cast<void*>(tg_create_3dface_ent());
    auto* corners = static_cast<pnt_3d*>(g);  // four corners first in all three
    // The corners are (0,0), (1,1), (2,4) and (3,9), all different, so that two of them swapped
    // would show when the file is read back.
    for (int i = 0; i < 4; ++i) corners[i] = {double(i), double(i * i), 0};
    tg_update_entity_list(a, TG_ADD, entity_of(type, g));
  }
  shape_ent* shape = tg_create_shape_ent();
  tg_strcpy(shape->name, TG_NAME_LEN, "BOX");
  shape->size = 2;
  tg_update_entity_list(a, TG_ADD, entity_of(TG_SHAPE, shape));
  dim_ent* dim = tg_create_dim_ent();
  tg_strcpy(dim->block, TG_NAME_LEN, "*D1");
  tg_strcpy(dim->style, TG_NAME_LEN, "STANDARD");
  dim->text = text_copy("");
  dim->point[0] = {5, 0, 0};
  tg_update_entity_list(a, TG_ADD, entity_of(TG_DIMENSION, dim));
  add_block(a, "*D1", {make_line(0, 0, 0, 5, 0, 0)})->flags = 1;  // the dimension's picture
  // A sphere as the editor draws it: the kit's solid converted, and kept in
  // the extended data (datatype 6), which the file leaves out.
  const pnt_3d centre{20, 0, 5};
  solid* ball = tg_sphere_pnts(&centre, 2.5, 8, 6);
  entity* sphere = entity_of(TG_POLYLINE, tg_convert_solid_to_polyline(a, ball), "SOLIDS");
  sphere->extdata = ll_create_list();
  ll_add_list_item(sphere->extdata, LL_LAST, ball, TG_DT_SOLID);
  tg_update_entity_list(a, TG_ADD, sphere);
  attdef_ent* def = tg_create_attdef_ent();
  def->tag = text_copy("NAME");
  def->prompt = text_copy("Name?");
  def->value = text_copy("part");
  def->height = 0.25;
  add_block(a, "PART", {make_line(0, 0, 0, 1, 0, 0), entity_of(TG_ATTDEF, def), entity_of(TG_CIRCLE, tg_create_circle_ent())});
  // The circle was made without setting its size. It is reached as the last entity of PART, so it
  // must stay last in the list above.
  static_cast<circle_ent*>(static_cast<entity*>(tg_find_block(a, "PART")->entities->last->data)->geometry)->radius = 0.5;
}

}  // namespace

TEST(Ezdxf, ReadsAndAuditsEveryEntityKindTheWriterKnows) {
  // Asked first, so that a missing module fails with its own message; 2>&1 brings Python's error
  // into the output.
  ASSERT_EQ(command_output(std::string(kSystemPython) + " -c 'import ezdxf; print(1)' 2>&1"), "1\n")
      << "ezdxf is missing: scripts/setup installs python3-ezdxf";
  Store a;
  drawing(a.area);
  TempDir dir;
  const std::string path = dir.file("every kind.dxf");
  ASSERT_EQ(dxf::write_file(*a.area, {}, path.c_str()).status, TG_DXF_OK);
  const std::string script = std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/tests/dxf/ezdxf_check.py";
  const std::string out = command_output(std::string(kSystemPython) + " '" + script + "' '" + path + "' 2>&1");

  std::map<std::string, std::string> counts;
  std::vector<std::vector<std::string>> entities;
  std::map<std::string, std::string> blocks;
  std::string audit;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    const std::vector<std::string> w = words(l);
    if (w.empty()) continue;
    if (w[0] == "audit") audit = l;
    if (w[0] == "problem") ADD_FAILURE() << "ezdxf: " << l;
    if (w[0] == "count" && w.size() == 4) counts[w[2]] = w[3];
    // The first two words are dropped, which puts the type at 0 and the layer at 1 in the
    // expectations below.
    if (w[0] == "entity") entities.emplace_back(w.begin() + 2, w.end());
    // What follows the name is kept as it stands, leading blank included, hence " LINE" for *D1.
    if (w[0] == "block" && w.size() > 1) blocks[w[1]] = l.substr(l.find(w[1]) + w[1].size());
  }
  ASSERT_EQ(audit, "audit 0 0") << out;
  // What lies inside blocks is not counted, neither the circle in PART nor the line in *D1. The
  // six polylines are the closed one, the 3-D one, the curve, the mesh, the small polyface and the
  // sphere.
  EXPECT_EQ(counts, (std::map<std::string, std::string>{{"3DFACE", "1"}, {"ARC", "1"}, {"CIRCLE", "1"},
                                                        {"DIMENSION", "1"}, {"INSERT", "1"}, {"LINE", "1"}, {"POINT", "1"},
                                                        {"POLYLINE", "6"}, {"SHAPE", "1"}, {"SOLID", "1"}, {"TEXT", "1"},
                                                        {"TRACE", "1"}}))
      << out;
  EXPECT_EQ(blocks["PART"], " LINE ATTDEF CIRCLE");
  EXPECT_EQ(blocks["*D1"], " LINE");
  // Eleven kinds that occur once and six polylines; the fixed positions up to 16 used below need
  // all 17.
  ASSERT_EQ(entities.size(), 17u) << out;
  // Numbers as ezdxf read them, against what was written.
  auto number = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
  const std::vector<std::string>& line = entities[0];
  ASSERT_EQ(line.size(), 8u);
  EXPECT_EQ(line[1], "WALLS");
  const std::array<double, 6> ends{0.5, 1.0 / 3, 0, 10, 20, 1e-3};
  // Compared for equality and not within a tolerance: the text has to give back the very same
  // double.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(number(line[2 + i]), ends[i]) << i;
  EXPECT_EQ(entities[1], (std::vector<std::string>{"ARC", "0", "1.0", "2.0", "0.0", "3.0", "10.0", "200.0"}));
  // After the class come the flags, the number of vertices and the last vertex. Flag 1 is a closed
  // polyline, and 8 in the next one is a 3-D polyline.
  EXPECT_EQ(entities[3], (std::vector<std::string>{"POLYLINE", "0", "AcDb2dPolyline", "1", "3", "2.0", "1.0", "0.0"}));
  EXPECT_EQ(entities[4], (std::vector<std::string>{"POLYLINE", "0", "AcDb3dPolyline", "8", "2", "1.0", "2.0", "3.0"}));
  // The curve is a 3-D polyline to others; its control points ride along.
  EXPECT_EQ(entities[5], (std::vector<std::string>{"POLYLINE", "0", "AcDb3dPolyline", "8", "3", "2.0", "0.0", "2.5",
                                                   "xdata", "4"}));
  // Flag 16 is a polygon mesh: six vertices, laid out 3 by 2, then the last vertex and the 16
  // control points.
  EXPECT_EQ(entities[6], (std::vector<std::string>{"POLYLINE", "0", "AcDbPolygonMesh", "16", "6", "3", "2", "2.0",
                                                   "1.0", "0.625", "xdata", "16"}));
  // The faces of a polyface are vertex records too, so 8 is four points and four faces. The point
  // shown here is the first, not the last.
  EXPECT_EQ(entities[7], (std::vector<std::string>{"POLYLINE", "SOLIDS", "AcDbPolyFaceMesh", "64", "8", "4", "0.0",
                                                   "0.0", "0.0"}));
  EXPECT_EQ(entities[8], (std::vector<std::string>{"INSERT", "0", "PART", "2", "NAME=bracket", "NO=42"}));
  // 8 x 6 sphere: 8 * 5 + 2 points and 48 faces; its first point is a pole.
  EXPECT_EQ(entities[16], (std::vector<std::string>{"POLYLINE", "SOLIDS", "AcDbPolyFaceMesh", "64", "90", "48", "20.0",
                                                    "0.0", "7.5"}));

  // Our own reader: every field as it was.
  Store b;
  const dxf::Result r = dxf::load_file(path.c_str(), *b.area);
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(joined(list_differences(a.area->entities, b.area->entities, "entity")), "");
  // The entity list holds just the insert and the dimension that name these blocks, so their
  // contents are compared on their own.
  for (const char* name : {"PART", "*D1"})
    EXPECT_EQ(joined(list_differences(tg_find_block(a.area, name)->entities, tg_find_block(b.area, name)->entities,
                                      name)),
              "");
}

// A layer's colour goes out twice, as an index that other readers understand and as the exact
// colour in group 1071 under QUILLAN. The store's number has red in its lowest byte, the file's in
// its highest: 0x4DC80C, which is (12, 200, 77), becomes 0x0CC84D, or 837709.
TEST(Ezdxf, ALayersExactColourIsExtendedDataThatAuditsCleanAndReadsBack) {
  Store a;
  // The layers' own colours 11 and 12 differ from the 94 and 40 chosen below, so the output shows
  // which of them was written.
  add_layer(a.area, "LEAF", 11);
  add_layer(a.area, "SHADE", 12, 0x81);  // off: the written number is negative
  // 0x123456 packs R 0x56, G 0x34, B 0x12: the file holds 0x563412.
  add_layer(a.area, "PLAIN", 5);
  tg_update_entity_list(a.area, TG_ADD, make_line(0, 0, 0, 1, 1, 0, "LEAF"));
  dxf::WriteOptions options;
  options.layer_colour = [](const layer_tbl& l) {
    const std::string name = l.name;
    if (name == "LEAF") return dxf::LayerColour{94, 0x4DC80C};  // (12, 200, 77)
    if (name == "SHADE") return dxf::LayerColour{40, 0x123456};
    // Without an exact colour the layer gets no extended data: PLAIN, 0 and TGUCSICON all print
    // none.
    return dxf::LayerColour{l.color};
  };
  TempDir dir;
  const std::string path = dir.file("colours.dxf");
  ASSERT_EQ(dxf::write_file(*a.area, options, path.c_str()).status, TG_DXF_OK);
  // get_xdata raises an error for a layer that lacks the data, so has_xdata is asked first.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit', len(a.errors), len(a.fixes))\n"
      "for l in (l for l in d.layers if l.dxf.name != 'Defpoints'):  # ezdxf's own\n"
      "    x = [(t.code, t.value) for t in l.get_xdata('QUILLAN')] if l.has_xdata('QUILLAN') else 'none'\n"
      "    print(l.dxf.name, l.dxf.color, x)\n";
  // A file and not -c, since the single quotes in the script would end the shell's own quoting.
  const std::string file = dir.file("layers.py");
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  const std::string out = command_output(std::string(kSystemPython) + " '" + file + "' '" + path + "' 2>&1");
  EXPECT_EQ(out,
            "audit 0 0\n"
            "0 0 none\n"
            "TGUCSICON 0 none\n"
            "LEAF 94 [(1071, 837709)]\n"
            "SHADE -40 [(1071, 5649426)]\n"
            "PLAIN 5 none\n");

  Store b;
  const dxf::Result r = dxf::load_file(path.c_str(), *b.area);
  ASSERT_TRUE(r) << r.message;
  // The bytes are back in the store's order, and PLAIN has no entry at all.
  EXPECT_EQ(r.layer_rgb, (std::map<std::string, int32_t>{{"LEAF", 0x4DC80C}, {"SHADE", 0x123456}}));
  const auto* shade = static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "SHADE"));
  ASSERT_NE(shade, nullptr);
  // The index comes back without its minus sign, the off state being kept in status. It is the 40
  // that was written, not the 12 the layer had in the first store.
  EXPECT_EQ(shade->color, 40);
  EXPECT_EQ(shade->status, 0x81);
}

// Store -> DXF -> store: every field the writer writes comes back as it was.
// Each row adds records whose every written field holds a value of its own;
// the comparison walks the same field tables the reader and writer use.
#include <array>
#include <string>
#include <vector>

#include "dxf_testing.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// A named step that puts its own kind of record into the one store they all share. The counter k
// is handed on by reference from row to row, so the filler values can go on differing across the
// whole drawing. The rows run in table order and their records end up in one file, which is why a
// row may name a layer or block that a later row defines.
struct Row {
  const char* what;
  std::function<void(data_area*, int&)> add;
};

// An entity whose header and geometry fields are all filled, then put right
// where the store or the reader has rules.
entity* filled(int32_t type, void* geometry, int& k) {
  // The blanket fill comes first and the special values after it, since the fill would overwrite
  // them. The layer has to be one the drawing really defines. The colour stays within 1 to 255: k
  // = 254 gives 255 and k = 255 gives 1, so neither BYBLOCK (0) nor BYLAYER (256) turns up by
  // chance.
  entity* e = entity_of(type, geometry);
  fill_fields(fields::entity_layout, e, k);
  tg_strcpy(e->layer, TG_NAME_LEN, k % 2 ? "EDGES" : "0");
  e->color = 1 + k % 255;
  fill_fields(*fields::geometry_layout(type), geometry, k);
  return e;
}

entity* filled_vertex(double x, double y, double z, int32_t flags, int& k,
                      std::array<int32_t, 4> index = {0, 0, 0, 0}) {
  // Position, flags and face indices replace the filler, because the polyline around the vertex
  // gives them a meaning; the other geometry fields and the header keep their filler values.
  entity* v = filled(TG_VERTEX, tg_create_vertex_ent(), k);
  auto* g = static_cast<vertex_ent*>(v->geometry);
  g->point = {x, y, z};
  g->flags = flags;
  for (int i = 0; i < 4; ++i) g->index[i] = index[i];
  return v;
}

entity* filled_polyline(int32_t flags, std::vector<entity*> vertices, int& k) {
  // The polyline's own fields are filled after its vertices were made, as the caller builds those
  // as arguments. Flags and vertex list are then set by hand so that they agree with each other.
  entity* e = filled(TG_POLYLINE, tg_create_polyline_ent(), k);
  auto* p = static_cast<polyline_ent*>(e->geometry);
  p->flags = flags;
  p->vertices_follow = 1;
  p->vertices = ll_create_list();
  for (entity* v : vertices) ll_add_list_item(p->vertices, LL_LAST, v, TG_DT_VERTEX);
  return e;
}

// ASSERT_GT leaves only this function when it fails: the failure is recorded, but the calling row
// goes on with its next record.
void add(data_area* a, entity* e) { ASSERT_GT(tg_update_entity_list(a, TG_ADD, e), 0); }

template <class T>
T* filled_entry(int32_t code, T* entry, int& k) {
  // T must be the struct that the layout of this code describes: the field tables reach their
  // fields by byte offset, so the compiler can't catch a code that doesn't match the entry.
  fill_fields(*fields::table_layout(code), entry, k);
  return entry;
}

const std::vector<Row>& rows() {
  // The table is built once, but the records are made inside the lambdas, so nothing is allocated
  // until a row is run.
  static const std::vector<Row> table = {
      {"simple entities", [](data_area* a, int& k) {
         const std::pair<int32_t, void*> kinds[] = {
             {TG_POINT, tg_create_pnt_ent()},   {TG_LINE, tg_create_line_ent()},
             {TG_CIRCLE, tg_create_circle_ent()}, {TG_ARC, tg_create_arc_ent()},
             {TG_TRACE, tg_create_trace_ent()}, {TG_SOLID, tg_create_solid_ent()},
             {TG_TEXT, tg_create_text_ent()},   {TG_SHAPE, tg_create_shape_ent()},
             {TG_3DFACE, tg_create_3dface_ent()}, {TG_DIMENSION, tg_create_dim_ent()}};
         for (const auto& [type, geometry] : kinds) add(a, filled(type, geometry, k));
       }},
      {"2-D and closed polylines", [](data_area* a, int& k) {
         for (int32_t flags : {0, TG_PLINE_CLOSED})
           add(a, filled_polyline(flags, {filled_vertex(0, 0, 0, 0, k), filled_vertex(1.5, 2, 0, 0, k),
                                          filled_vertex(3, -1, 0, 0, k)}, k));
       }},
      {"3-D polyline", [](data_area* a, int& k) {
         add(a, filled_polyline(TG_PLINE_3D | TG_PLINE_CLOSED,
                                {filled_vertex(0, 0, 1, 32, k), filled_vertex(1, 2, 3, 32, k)}, k));
       }},
      {"curves: flags 0 over 3-D vertices, with control points", [](data_area* a, int& k) {
         // Each kind gets a polyline of its own. The flags are 0 although the vertices carry 32
         // and a z other than zero, so nothing in the polyline's flags tells that it has depth.
         for (int32_t kind : {TG_DT_BEZIER_CURVE, TG_DT_BSPLINE_CURVE, TG_DT_CATROM_CURVE}) {
           entity* e = filled_polyline(0, {filled_vertex(0, 0, 0.5, 32, k), filled_vertex(1, 1, 1.5, 32, k),
                                           filled_vertex(2, 0, 2.5, 32, k)}, k);
           add_control_points(e, kind, 4, kind);
           add(a, e);
         }
       }},
      {"polygon mesh with surface control points", [](data_area* a, int& k) {
         std::vector<entity*> v;
         // Six vertices in two runs of three: i = 4 gives x = 1, y = 1, z = 0.4. The count has to
         // equal m_count times n_count as set below, 3 * 2.
         for (int i = 0; i < 6; ++i) v.push_back(filled_vertex(i % 3, i / 3, i * 0.1, 64, k));
         entity* e = filled_polyline(TG_PLINE_MESH, v, k);
         auto* p = static_cast<polyline_ent*>(e->geometry);
         p->m_count = 3;
         p->n_count = 2;
         // All three surface kinds hang on the same mesh, so their control points must be kept
         // apart by kind when they are read back.
         for (int32_t kind : {TG_DT_BEZIER_SURF, TG_DT_BSPLINE_SURF, TG_DT_CATROM_SURF})
           add_control_points(e, kind, 16, kind);
         add(a, e);
       }},
      {"polyface mesh", [](data_area* a, int& k) {
         std::vector<entity*> v;
         // The comparisons turn into 0 or 1 and give the corners of a tetrahedron: the origin,
         // then one unit along x, y and z.
         for (int i = 0; i < 4; ++i) v.push_back(filled_vertex(i == 1, i == 2, i == 3, 192, k));
         // Face records index the four positions above, counting from 1. A negative index hides
         // the edge that starts there, and 0 means no fourth corner; the last face uses all four
         // places.
         v.push_back(filled_vertex(0, 0, 0, 128, k, {1, 2, -3, 0}));
         v.push_back(filled_vertex(0, 0, 0, 128, k, {1, -2, 4, 0}));
         v.push_back(filled_vertex(0, 0, 0, 128, k, {2, 3, 4, 0}));
         v.push_back(filled_vertex(0, 0, 0, 128, k, {1, 3, 4, 2}));
         entity* e = filled_polyline(TG_PLINE_POLYFACE, v, k);
         auto* p = static_cast<polyline_ent*>(e->geometry);
         p->m_count = p->n_count = 0;  // the store's form: its list counts them
         add(a, e);
       }},
      {"compact vertices", [](data_area* a, int& k) {
         entity* e = filled(TG_POLYLINE, tg_create_polyline_ent(), k);
         auto* p = static_cast<polyline_ent*>(e->geometry);
         // Set after the fill, which would otherwise leave flags that don't fit the list built
         // below.
         p->flags = TG_PLINE_COMPACT | TG_PLINE_CLOSED;
         p->vertices_follow = 1;
         p->vertices = ll_create_list();
         // The compact form keeps all its points in a single list item, so the list has one entry
         // for three vertices. The thirds have no finite decimal form and come back equal only if
         // enough digits are written.
         pvertex_ent* pv = tg_create_pvertex_ent(3);
         pv->points[0] = {0, 0, 1.0 / 3};
         pv->points[1] = {1, 0, 2.0 / 3};
         pv->points[2] = {1, 1, 1};
         ll_add_list_item(p->vertices, LL_LAST, pv, TG_DT_VERTEX);
         add(a, e);
       }},
      {"control points after a transform (63) on a line", [](data_area* a, int& k) {
         entity* e = filled(TG_LINE, tg_create_line_ent(), k);
         add_control_points(e, TG_DT_POLY_3D, 4);
         add(a, e);
       }},
      {"inserts, one with attributes, one as an array", [](data_area* a, int& k) {
         std::vector<entity*> attribs;
         for (int i = 0; i < 2; ++i) attribs.push_back(filled(TG_ATTRIB, tg_create_attrib_ent(), k));
         entity* e = filled(TG_INSERT, tg_create_insert_ent(), k);
         auto* ins = static_cast<insert_ent*>(e->geometry);
         // PART and SUB are defined by the blocks row further down; here the insert only carries
         // the name.
         tg_strcpy(ins->block, TG_NAME_LEN, "PART");
         ins->attribs = ll_create_list();
         for (entity* at : attribs) ll_add_list_item(ins->attribs, LL_LAST, at, TG_ATTRIB);
         // The flag has to match the list: 1 here where attributes hang on the insert, 0 for the
         // second insert, which has none. The filler value could say either.
         ins->attribs_follow = 1;
         add(a, e);
         entity* grid = filled(TG_INSERT, tg_create_insert_ent(), k);
         auto* g = static_cast<insert_ent*>(grid->geometry);
         tg_strcpy(g->block, TG_NAME_LEN, "SUB");
         g->attribs_follow = 0;
         add(a, grid);
       }},
      {"blocks: members, attribute definitions, a nested insert", [](data_area* a, int& k) {
         // SUB goes in before PART, whose nested insert refers to it.
         block_ent* sub = tg_create_block_ent();
         fill_fields(fields::block_layout, sub, k);
         tg_strcpy(sub->name, TG_NAME_LEN, "SUB");
         tg_strcpy(sub->layer, TG_NAME_LEN, "EDGES");
         tg_add_block_entlist_item(sub, LL_LAST, filled(TG_CIRCLE, tg_create_circle_ent(), k), TG_CIRCLE);
         // A failure here leaves the lambda, so PART would not be added and the inserts naming it
         // would have no block.
         ASSERT_GT(tg_update_block_list(a, TG_ADD, sub), 0);
         block_ent* part = tg_create_block_ent();
         fill_fields(fields::block_layout, part, k);
         tg_strcpy(part->name, TG_NAME_LEN, "PART");
         tg_strcpy(part->layer, TG_NAME_LEN, "0");
         part->name2[0] = part->xref[0] = '\0';  // groups 3 and 1 left out when empty
         tg_add_block_entlist_item(part, LL_LAST, filled(TG_ATTDEF, tg_create_attdef_ent(), k), TG_ATTDEF);
         entity* nested = filled(TG_INSERT, tg_create_insert_ent(), k);
         tg_strcpy(static_cast<insert_ent*>(nested->geometry)->block, TG_NAME_LEN, "SUB");
         static_cast<insert_ent*>(nested->geometry)->attribs_follow = 0;
         tg_add_block_entlist_item(part, LL_LAST, nested, TG_INSERT);
         // This member comes from the shared helper and not from the filler, which puts a polyline
         // with vertices of its own inside a block.
         tg_add_block_entlist_item(part, LL_LAST, make_polyface(), TG_POLYLINE);
         ASSERT_GT(tg_update_block_list(a, TG_ADD, part), 0);
       }},
      {"table entries of every table", [](data_area* a, int& k) {
         // The layer that entities with an odd k, the block SUB and the header's current layer all
         // name.
         add_layer(a, "EDGES", 3);
         layer_tbl* off = filled_entry(TG_LAYER, tg_create_layer_tbl("x"), k);
         tg_strcpy(off->name, TG_NAME_LEN, "HIDDEN PARTS");
         // 0x81 is the off bit 128 together with the frozen bit 1. Off travels as a negative
         // colour, so 40 is written as -40 and has to come back as 40 with the layer off.
         off->status = 0x81;
         off->color = 40;
         ASSERT_GT(tg_update_layer_table(a, TG_ADD, off), 0);
         ltype_tbl* lt = filled_entry(TG_LTYPE, tg_create_ltype_tbl("x"), k);
         // A dash, a gap and a dot: the sign of a length is what tells them apart. The count also
         // bounds the separate comparison of lengths in the test.
         lt->dash_count = 3;
         lt->dash[0].length = 0.5;
         lt->dash[1].length = -1.0 / 3;
         lt->dash[2].length = 0.0;
         ASSERT_GT(tg_update_ltype_table(a, TG_ADD, lt), 0);
         ltype_tbl* plain = tg_create_ltype_tbl("PLAIN");
         plain->description[0] = '\0';  // written as one blank
         ASSERT_GT(tg_update_ltype_table(a, TG_ADD, plain), 0);
         ASSERT_GT(tg_update_style_table(a, TG_ADD, filled_entry(TG_STYLE, tg_create_style_tbl("x"), k)), 0);
         ASSERT_GT(tg_update_view_table(a, TG_ADD, filled_entry(TG_VIEW, tg_create_view_tbl("x"), k)), 0);
         ASSERT_GT(tg_update_ucs_table(a, TG_ADD, filled_entry(TG_UCS, tg_create_ucs_tbl("x"), k)), 0);
         ASSERT_GT(tg_update_appid_table(a, TG_ADD, filled_entry(TG_APPID, tg_create_appid_tbl("x"), k)), 0);
         // The written file registers this application name for the extended data, so the store
         // needs the entry too if both name lists are to match.
         ASSERT_GT(tg_update_appid_table(a, TG_ADD, tg_create_appid_tbl("QUILLAN")), 0);
         dimstyle_tbl* ds = filled_entry(TG_DIMSTYLE, tg_create_dimstyle_tbl("x"), k);
         // Colours are set by hand to stay in the valid range. Together with the header row they
         // cover plain indexes as well as 0 and 256.
         ds->dimclrd = 1;
         ds->dimclre = 2;
         ds->dimclrt = 256;
         ASSERT_GT(tg_update_dimstyle_table(a, TG_ADD, ds), 0);
         vport_tbl* vp = filled_entry(TG_VPORT, tg_create_vport_tbl("x"), k);
         // Only an active viewport is written, and under this name; any other name would not be
         // found again after loading.
         tg_strcpy(vp->name, TG_NAME_LEN, "*ACTIVE");
         vp->active = 1;
         ASSERT_GT(tg_update_vport_table(a, TG_ADD, vp), 0);
       }},
      {"header variables", [](data_area* a, int& k) {
         header& h = *a->hdr;
         // The fill overwrites the header's fields, so the seed is saved and put back: it must
         // stay above the handles the store has already given out.
         const uint32_t seed = h.handseed;
         fill_fields(fields::header_layout, &h, k);
         h.handseed = seed;
         h.handling = 1;
         h.cecolor = 7;
         h.dimstyle.dimclrd = 3;
         h.dimstyle.dimclre = 0;
         h.dimstyle.dimclrt = 256;
         tg_strcpy(h.clayer, 32, "EDGES");
       }},
  };
  return table;
}

// Names of a table's entries in list order.
std::vector<std::string> names(data_area* area, int32_t code) {
  std::vector<std::string> out;
  for_each_item(tg_get_data_list(area, code), [&](void* e, int32_t) {
    const Layout& l = *fields::table_layout(code);
    // An entry's name is its text field of group 2, found through the layout, so one loop serves
    // every table whatever its struct.
    for (const Field& f : l.fields)
      if (f.kind == Kind::Text && f.group == 2) out.emplace_back(static_cast<const char*>(e) + f.offset);
  });
  return out;
}

// What release 12 does not carry of a table entry.
bool entry_not_written(int32_t code, const Field& f, int) {
  // True means the field is skipped in the comparison. Handles may be given anew on loading,
  // dimension style groups from 270 up came after release 12, and group 0 marks a field that has
  // no group of its own.
  if (f.kind == Kind::Handle) return true;
  if (code == TG_DIMSTYLE && f.group >= 270) return true;
  return f.group == 0;
}

// The file with the values of its handle groups (5, 105) blanked.
std::string without_handles(const std::string& text) {
  std::string out;
  size_t pos = 0;
  bool handle = false;
  // Lines come in pairs, the group code on even lines and its value on odd ones. Counting them
  // keeps a value that happens to read "  5" from being taken for a code.
  for (int line = 0; pos < text.size(); ++line) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(pos, end - pos);
    if (line % 2 == 0) {
      // Codes are matched as padded to three places. The pair "  5", "2F" becomes "  5", "*", and
      // the header's seed, also a group 5, is blanked the same way.
      handle = l == "  5" || l == "105";
      out += l;
    } else {
      out += handle ? "*" : l;
    }
    out += '\n';
    // With no newline at the end of the text this goes one past its size, which ends the loop.
    pos = end + 1;
  }
  return out;
}

}  // namespace

TEST(RoundTrip, EveryWrittenFieldTableEntryAndControlPointComesBack) {
  Store a;
  int k = 0;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    // An ASSERT that fails inside a row returns from that row only; the rows after it still run
    // and the comparisons are still made.
    row.add(a.area, k);
  }
  const std::string text = dxf_text(*a.area);
  Store b;
  const dxf::Result r = load_text(text, *b.area);
  ASSERT_TRUE(r) << r.message << " at line " << r.line;

  // The differences are joined into one string and compared with "", so a failure prints the
  // fields that differ instead of a bare false.
  EXPECT_EQ(joined(list_differences(a.area->entities, b.area->entities, "entity")), "");

  // Blocks are looked up by name, so their order is not tested. The two counts after the loop
  // catch a block that only the second store has.
  for_each_item(a.area->blocks, [&](void* data, int32_t) {
    const auto* ba = static_cast<const block_ent*>(data);
    const block_ent* bb = tg_find_block(b.area, ba->name);
    ASSERT_NE(bb, nullptr) << ba->name;
    EXPECT_EQ(joined(field_differences(fields::block_layout, ba, bb,
                                       [](const Field& f, int) { return f.kind == Kind::Handle; })),
              "");
    EXPECT_EQ(joined(list_differences(ba->entities, bb->entities, std::string("block ") + ba->name)), "");
  });
  EXPECT_EQ(ll_get_list_count(b.area->blocks), ll_get_list_count(a.area->blocks));
  EXPECT_EQ(ll_get_list_count(b.area->block_table), ll_get_list_count(a.area->block_table));

  for (int32_t code : {TG_VPORT, TG_LTYPE, TG_LAYER, TG_STYLE, TG_VIEW, TG_UCS, TG_APPID, TG_DIMSTYLE}) {
    // The names are compared as a list first, which covers order, missing entries and extra ones;
    // the loop below then goes into the fields of each entry.
    SCOPED_TRACE(fields::table_layout(code)->name);
    // The new store holds the same defaults, then the file's new entries in order.
    EXPECT_EQ(names(b.area, code), names(a.area, code));
    for_each_item(tg_get_data_list(a.area, code), [&](void* ea, int32_t) {
      const Layout& l = *fields::table_layout(code);
      const char* n = nullptr;
      for (const Field& f : l.fields)
        if (f.kind == Kind::Text && f.group == 2) n = static_cast<const char*>(ea) + f.offset;
      void* eb = tg_find_table_entry(b.area, code, n);
      ASSERT_NE(eb, nullptr) << n;
      EXPECT_EQ(joined(field_differences(l, ea, eb, [&](const Field& f, int i) {
                  return entry_not_written(code, f, i);
                })),
                "")
          << n;
      // Dash lengths get their own loop up to the entry's dash count. They are compared exactly,
      // so -1.0 / 3 must come back to the last bit.
      if (code == TG_LTYPE) {
        const auto* la = static_cast<const ltype_tbl*>(ea);
        const auto* lb = static_cast<const ltype_tbl*>(eb);
        for (int i = 0; i < la->dash_count; ++i) EXPECT_EQ(la->dash[i].length, lb->dash[i].length) << n;
      }
    });
  }
  EXPECT_EQ(static_cast<const vport_tbl*>(tg_find_table_entry(b.area, TG_VPORT, "*ACTIVE"))->active, 1);

  EXPECT_EQ(joined(field_differences(fields::header_layout, a.area->hdr, b.area->hdr,
                                     [](const Field& f, int) {
                                       // True again means skipped: names without a "$" are not
                                       // header variables, and the three named ones belong to the
                                       // file or to the store that loads it. The version is
                                       // checked on its own just below.
                                       const std::string_view n = f.name;
                                       return n[0] != '$' || n == "$HANDSEED" || n == "$ACADVER" || n == "$DWGCODEPAGE";
                                     })),
            "");
  EXPECT_STREQ(b.area->hdr->acadver, "AC1009");

  // And once more: what was read writes the same file, handles apart.
  EXPECT_EQ(without_handles(dxf_text(*b.area)), without_handles(text));
}

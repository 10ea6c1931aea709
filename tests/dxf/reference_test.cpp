// The reader's and writer's output held against committed references: the
// bytes written for a varied drawing, and every field of the store a load
// leaves (the fields no file carries too) for that file and for each seed
// drawing, with what the store then writes.  A change to the reader or the
// writer that is meant to be faster must leave all of it as it is.
//
// QUILLAN_DXF_REFERENCE_OUT=FOLDER also writes what this run made there (after
// comparing), for a change that is meant to change the output.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_testing.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
  const char* src = std::getenv("QUILLAN_SOURCE_DIR");
  return src ? fs::path(src) / "tests/dxf" : fs::path();
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What this run made, beside the references, when asked for.
void keep(const std::string& name, const std::string& bytes) {
  const char* out = std::getenv("QUILLAN_DXF_REFERENCE_OUT");
  if (out == nullptr || *out == '\0') return;
  std::ofstream(fs::path(out) / name, std::ios::binary) << bytes;
}

// The first line where two texts differ, to say where a reference broke.
std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "the same lines (line ends differ)";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(n) + ": want \"" + (ha ? la : "(end)") + "\", got \"" + (hb ? lb : "(end)") + "\"";
  }
}

// ---- The store as text --------------------------------------------------------

// Every field of every record the store holds, walked through the field
// tables: reals with all their digits, texts byte for byte, each list's
// items with their datatypes and where its current item is.
class StoreText {
 public:
  std::string of(data_area& a) {
    record("HEADER", fields::header_layout, reinterpret_cast<const char*>(a.hdr), 0);
    for (int32_t code : {TG_VPORT, TG_LTYPE, TG_LAYER, TG_STYLE, TG_VIEW, TG_UCS, TG_APPID, TG_DIMSTYLE, TG_MLSTYLE,
                         TG_MATERIAL}) {
      const Layout& l = *fields::table_layout(code);
      items(std::string("TABLE ") + l.name, tg_get_data_list(&a, code), 0, [&](void* d, int32_t, int depth) {
        record(l.name, l, static_cast<const char*>(d), depth);
      });
    }
    const Layout& bt = *fields::table_layout(TG_BLOCK_TBL);
    items("BLOCK TABLE", a.block_table, 0,
          [&](void* d, int32_t, int depth) { record(bt.name, bt, static_cast<const char*>(d), depth); });
    items("BLOCKS", a.blocks, 0, [&](void* d, int32_t, int depth) {
      record("BLOCK", fields::block_layout, static_cast<const char*>(d), depth);
    });
    items("ENTITIES", a.entities, 0,
          [&](void* d, int32_t, int depth) { entity_of(static_cast<const entity*>(d), depth); });
    items("UNDO", a.undo, 0, [&](void*, int32_t, int depth) { put(depth, "(an item)"); });
    return out_;
  }

 private:
  void put(int depth, const std::string& s) {
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += s;
    out_ += '\n';
  }

  static std::string real(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }

  static std::string quoted(const char* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", c);
        s += b;
      } else {
        s += static_cast<char>(c);
      }
    }
    return s + "\"";
  }

  template <class Visit>
  void items(const std::string& what, const list_hdr* l, int depth, Visit&& visit) {
    if (l == nullptr) {
      put(depth, what + ": (no list)");
      return;
    }
    int current = -1, n = 0;
    for (const list_item* it = l->first; it; it = it->next, ++n)
      if (it == l->current) current = n;
    put(depth, what + ": " + std::to_string(l->count) + " items, current " + std::to_string(current));
    n = 0;
    for (const list_item* it = l->first; it; it = it->next, ++n) {
      put(depth + 1, "[" + std::to_string(n) + "] datatype " + std::to_string(it->datatype));
      if (it->data) visit(it->data, it->datatype, depth + 2);
    }
  }

  void entity_of(const entity* e, int depth) {
    record("ENTITY", fields::entity_layout, reinterpret_cast<const char*>(e), depth);
    if (e->geometry == nullptr) return;
    const Layout* g = fields::geometry_layout(e->entity_type);
    if (g == nullptr) {
      put(depth + 1, "geometry of an unknown type");
      return;
    }
    owner_flags_ = e->entity_type == TG_POLYLINE ? static_cast<const polyline_ent*>(e->geometry)->flags : 0;
    record(g->name, *g, static_cast<const char*>(e->geometry), depth + 1);
  }

  // An item of a list, told apart by its datatype and the list it is in.
  void item(const Field& list, void* d, int32_t dt, int depth) {
    if (list.sub) {
      record(list.sub->name, *list.sub, static_cast<const char*>(d), depth);
      return;
    }
    switch (dt) {
      case TG_DT_POLY_3D:
      case TG_DT_BEZIER_SURF:
      case TG_DT_BSPLINE_SURF:
      case TG_DT_CATROM_SURF:
      case TG_DT_BSPLINE_CURVE:
      case TG_DT_BEZIER_CURVE:
      case TG_DT_CATROM_CURVE: {
        const auto* p = static_cast<const poly_3d*>(d);
        put(depth, "point " + std::to_string(p->seq) + " " + real(p->x) + " " + real(p->y) + " " + real(p->z));
        return;
      }
      case TG_DT_RNUMBER: put(depth, "number " + real(static_cast<const rnumber*>(d)->value)); return;
      case TG_DT_CHAR_ARRAY: {
        const char* t = static_cast<const char*>(d);
        put(depth, "text " + quoted(t, std::strlen(t)));
        return;
      }
      default: break;
    }
    if (std::string_view(list.name) == "vertices" && (owner_flags_ & TG_PLINE_COMPACT)) {
      const auto* pv = static_cast<const pvertex_ent*>(d);
      put(depth, "compact vertices " + std::to_string(pv->count));
      for (int32_t i = 0; i < pv->count; ++i)
        put(depth + 1, real(pv->points[i].x) + " " + real(pv->points[i].y) + " " + real(pv->points[i].z));
      return;
    }
    const std::string_view n = list.name;
    if (n == "vertices" || n == "attribs" || n == "entities") {
      const int32_t flags = owner_flags_;
      entity_of(static_cast<const entity*>(d), depth);
      owner_flags_ = flags;
      return;
    }
    put(depth, "(a record of datatype " + std::to_string(dt) + ")");
  }

  void record(const char* what, const Layout& l, const char* base, int depth) {
    put(depth, what);
    ++depth;
    for (const Field& f : l.fields) {
      const std::string name = f.name ? f.name : "(reserved)";
      const char* p = base + f.offset;
      std::string v;
      switch (f.kind) {
        case Kind::Int32:
        case Kind::UInt32:
        case Kind::Handle:
          for (int i = 0; i < f.count; ++i) {
            int32_t x;
            std::memcpy(&x, p + 4 * i, 4);
            v += (i ? " " : "") + std::to_string(x);
          }
          break;
        case Kind::Double:
          for (int i = 0; i < f.count; ++i) {
            double x;
            std::memcpy(&x, p + 8 * i, 8);
            v += (i ? " " : "") + real(x);
          }
          break;
        case Kind::Float: {
          float x;
          std::memcpy(&x, p, 4);
          v = real(x);
          break;
        }
        case Kind::Text: {
          // The text, and whatever lies past its end when that is not zeros.
          const size_t n = strnlen(p, f.width);
          v = quoted(p, n);
          bool zeros = true;
          for (size_t i = n; i < f.width; ++i) zeros = zeros && p[i] == '\0';
          if (!zeros) v += " then " + quoted(p + n, f.width - n);
          break;
        }
        case Kind::String: {
          const char* s;
          std::memcpy(&s, p, sizeof s);
          v = s ? quoted(s, std::strlen(s)) : "(none)";
          break;
        }
        case Kind::Bytes:
          for (int i = 0; i < f.width; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(p[i]));
            v += b;
          }
          break;
        case Kind::List:
        case Kind::Inline: {
          const list_hdr* list = nullptr;
          if (f.kind == Kind::List)
            std::memcpy(&list, p, sizeof list);
          else
            list = reinterpret_cast<const list_hdr*>(p);
          if (f.kind == Kind::List && list == nullptr) {
            put(depth, name + ": (none)");
            continue;
          }
          items(name, list, depth, [&](void* d, int32_t dt, int at) { item(f, d, dt, at); });
          continue;
        }
        case Kind::Record: {
          const void* r;
          std::memcpy(&r, p, sizeof r);
          if (r == nullptr || f.sub == nullptr || std::string_view(f.name) == "geometry") {
            put(depth, name + ": " + (r ? "(a record)" : "(none)"));
            continue;
          }
          record(name.c_str(), *f.sub, static_cast<const char*>(r), depth);
          continue;
        }
        case Kind::Records:
          for (int i = 0; i < f.count; ++i)
            record((name + "[" + std::to_string(i) + "]").c_str(), *f.sub, p + i * f.width, depth);
          continue;
      }
      put(depth, name + " = " + v);
    }
  }

  std::string out_;
  int32_t owner_flags_ = 0;
};

// ---- A varied drawing --------------------------------------------------------

// Values a DXF writer can get wrong: signed zero, the ends of the double
// range, thirds, and what has no DXF form at all.
constexpr double kOddReals[] = {-0.0, 1e20, 1e-300, 5e-324, 1.0 / 3, 123456789012.0, 0.1, -2.5e-7,
                                std::numeric_limits<double>::infinity(), std::nan("")};

entity* filled(int32_t type, void* geometry, int& k, const char* layer = "0") {
  entity* e = entity_of(type, geometry);
  fill_fields(fields::entity_layout, e, k);
  tg_strcpy(e->layer, TG_NAME_LEN, layer);
  fill_fields(*fields::geometry_layout(type), geometry, k);
  return e;
}

void add(data_area* a, entity* e) { ASSERT_GT(tg_update_entity_list(a, TG_ADD, e), 0); }

void varied(data_area* a) {
  int k = 0;
  header& h = *a->hdr;
  const uint32_t seed = h.handseed;
  fill_fields(fields::header_layout, &h, k);
  h.handseed = seed;
  h.cecolor = TG_SYSCOLOR_FIRST + 2;
  tg_strcpy(h.clayer, 32, "EDGES");
  tg_strcpy(h.menu, sizeof h.menu, "");  // an empty text variable is left out

  add_layer(a, "EDGES", 3);
  add_layer(a, "OFF", 30, 0x81);
  add_layer(a, "SYSTEM", TG_SYSCOLOR_LAST);
  ltype_tbl* lt = tg_create_ltype_tbl("DASHED");
  lt->dash_count = 3;
  lt->dash[0].length = 0.5;
  lt->dash[1].length = -1.0 / 3;
  ASSERT_GT(tg_update_ltype_table(a, TG_ADD, lt), 0);
  ltype_tbl* plain = tg_create_ltype_tbl("PLAIN");
  plain->description[0] = '\0';
  ASSERT_GT(tg_update_ltype_table(a, TG_ADD, plain), 0);
  style_tbl* st = tg_create_style_tbl("x");
  fill_fields(*fields::table_layout(TG_STYLE), st, k);
  ASSERT_GT(tg_update_style_table(a, TG_ADD, st), 0);
  view_tbl* vw = tg_create_view_tbl("x");
  fill_fields(*fields::table_layout(TG_VIEW), vw, k);
  ASSERT_GT(tg_update_view_table(a, TG_ADD, vw), 0);
  ucs_tbl* ucs = tg_create_ucs_tbl("x");
  fill_fields(*fields::table_layout(TG_UCS), ucs, k);
  ASSERT_GT(tg_update_ucs_table(a, TG_ADD, ucs), 0);
  dimstyle_tbl* ds = tg_create_dimstyle_tbl("x");
  fill_fields(*fields::table_layout(TG_DIMSTYLE), ds, k);
  ds->dimclrd = TG_SYSCOLOR_FIRST;
  ds->dimclrt = 256;
  ASSERT_GT(tg_update_dimstyle_table(a, TG_ADD, ds), 0);
  vport_tbl* active = tg_create_vport_tbl("x");
  fill_fields(*fields::table_layout(TG_VPORT), active, k);
  active->active = 1;
  ASSERT_GT(tg_update_vport_table(a, TG_ADD, active), 0);
  ASSERT_GT(tg_update_vport_table(a, TG_ADD, tg_create_vport_tbl("NOT ACTIVE")), 0);

  // Every release-12 kind with each written field a value of its own, on
  // layers and in colours of each sort.
  const std::pair<int32_t, void*> kinds[] = {
      {TG_POINT, tg_create_pnt_ent()},     {TG_LINE, tg_create_line_ent()},   {TG_3DLINE, tg_create_line_ent()},
      {TG_CIRCLE, tg_create_circle_ent()}, {TG_ARC, tg_create_arc_ent()},     {TG_TRACE, tg_create_trace_ent()},
      {TG_SOLID, tg_create_solid_ent()},   {TG_TEXT, tg_create_text_ent()},   {TG_SHAPE, tg_create_shape_ent()},
      {TG_3DFACE, tg_create_3dface_ent()}, {TG_DIMENSION, tg_create_dim_ent()}};
  int n = 0;
  for (const auto& [type, geometry] : kinds) {
    entity* e = filled(type, geometry, k, n % 2 ? "EDGES" : "0");
    const int32_t colours[] = {TG_BYLAYER, 0, 5, TG_SYSCOLOR_FIRST + n % 9, -3, 300};
    e->color = colours[n % 6];
    if (n % 3 == 0) e->extrusion[0] = e->extrusion[1] = 0, e->extrusion[2] = 1;
    if (n % 4 == 0) tg_strcpy(e->ltype, TG_NAME_LEN, "BYLAYER");
    e->handle = n % 3 == 0 ? 0 : 0x40 + static_cast<uint32_t>(n / 2);  // none, and some stored twice
    add(a, e);
    ++n;
  }
  // Odd reals, and texts of Latin-1, controls and line ends.
  for (double v : kOddReals) add(a, make_line(v, -v, v * 2, 1, 2, 3));
  text_ent* t = tg_create_text_ent();
  tg_purge_char_array(t->text);
  t->text = text_copy("Gr\xF6\xDF" "e \x85 two\nlines\rand \xA0\xFF " + std::string(300, 'x'));
  add(a, entity_of(TG_TEXT, t, "EDGES"));

  // Polylines of every form: 2-D, 3-D, a curve over 3-D vertices with its
  // control points, a mesh with surface points, a polyface, compact vertices.
  add(a, make_polyline(TG_PLINE_CLOSED, {make_vertex(0, 0, 0, 0), make_vertex(1.5, 2, 0, 0), make_vertex(3, -1, 0, 0)}));
  add(a, make_polyline(TG_PLINE_3D, {make_vertex(0, 0, 1, 32), make_vertex(1, 2, 3, 32)}));
  entity* curve = make_polyline(0, {make_vertex(0, 0, 0.5, 32), make_vertex(1, 1, 1.5, 32), make_vertex(2, 0, 2.5, 32)});
  add_control_points(curve, TG_DT_BSPLINE_CURVE, 4, 0.25);
  add(a, curve);
  std::vector<entity*> mesh;
  for (int i = 0; i < 6; ++i) mesh.push_back(make_vertex(i % 3, i / 3, i * 0.1, 64));
  entity* surface = make_polyline(TG_PLINE_MESH, mesh, 3, 2);
  add_control_points(surface, TG_DT_BEZIER_SURF, 16);
  add_control_points(surface, TG_DT_CATROM_SURF, 4, 9);
  add(a, surface);
  add(a, make_polyface());
  entity* compact = entity_of(TG_POLYLINE, tg_create_polyline_ent(), "EDGES");
  auto* pl = static_cast<polyline_ent*>(compact->geometry);
  pl->flags = TG_PLINE_COMPACT | TG_PLINE_CLOSED;
  pl->vertices_follow = 1;
  pl->vertices = ll_create_list();
  pvertex_ent* pv = tg_create_pvertex_ent(3);
  pv->points[0] = {0, 0, 1.0 / 3};
  pv->points[1] = {1, 0, 2.0 / 3};
  pv->points[2] = {1, 1, 1};
  ll_add_list_item(pl->vertices, LL_LAST, pv, TG_DT_VERTEX);
  add(a, compact);

  // Blocks, one nested in the other, inserts with attributes and as arrays,
  // and a layout block, which release 12 has no place for.
  block_ent* sub = add_block(a, "SUB", {filled(TG_CIRCLE, tg_create_circle_ent(), k)}, "EDGES");
  sub->base = {1, 2, 3};
  tg_strcpy(sub->name2, TG_NAME_LEN, "SUB SECOND");
  tg_strcpy(sub->xref, 128, "/drawings/sub.dxf");
  add_block(a, "PART", {filled(TG_ATTDEF, tg_create_attdef_ent(), k), make_insert("SUB", 1, 1, 0), make_polyface()});
  add_block(a, "*Paper_Space0", {make_line(0, 0, 0, 1, 1, 1)});
  add(a, make_insert("PART", 5, 6, 7, {make_attrib("T1", "v\xE9"), make_attrib("T2", "")}));
  entity* grid = make_insert("SUB", -1, -2, -3);
  auto* ins = static_cast<insert_ent*>(grid->geometry);
  ins->columns = 3;
  ins->rows = 2;
  ins->column_spacing = 2.5;
  ins->row_spacing = 1.0 / 7;
  ins->rotation = 30;
  add(a, grid);
}

// The fuzzer's seed drawings (tests/dxf/seeds): every section, later
// releases' kinds, code pages, long names, extended data.
constexpr const char* kSeeds[] = {"blocks.dxf",      "drawing.dxf", "entities.dxf", "later-r2000.dxf",
                                  "later-r2018.dxf", "tables.dxf",  "xdata.dxf"};

// A file read into a new store: the store as text, what the load said, and
// what the store then writes.
std::string read_and_written(const std::string& bytes) {
  Store s;
  const dxf::Result r = load_text(bytes, *s.area);
  std::string out = "load: status " + std::to_string(r.status) + " line " + std::to_string(r.line) + " \"" +
                    r.message + "\"\nwarning: \"" + r.warning + "\"\n";
  for (const auto& [kind, count] : r.skipped) out += "skipped " + kind + " " + std::to_string(count) + "\n";
  out += StoreText().of(*s.area);
  dxf::Result w;
  const std::string written = dxf_text(*s.area, w);
  out += "write: status " + std::to_string(w.status) + " warning \"" + w.warning + "\"\n" + written;
  return out;
}

}  // namespace

TEST(Reference, AVariedDrawingIsWrittenByteForByteAsBefore) {
  Store s;
  varied(s.area);
  dxf::Result w;
  const std::string written = dxf_text(*s.area, w);
  ASSERT_TRUE(w) << w.message;
  const std::string want = file_bytes(source_dir() / "reference/varied.dxf");
  keep("varied.dxf", written);
  ASSERT_FALSE(want.empty()) << "no reference in " << source_dir();
  EXPECT_EQ(written.size(), want.size());
  EXPECT_TRUE(written == want) << first_difference(want, written);
  // The drawing has what it is meant to have: each of the writer's forms.
  for (const char* kind : {"POINT", "3DFACE", "DIMENSION", "ATTRIB", "SEQEND", "1001", "FLAGS"})
    EXPECT_NE(written.find(kind), std::string::npos) << kind;
  EXPECT_EQ(w.warning, "The layout *Paper_Space0 (1 entity) was left out: release 12 has one model and one paper space.");
}

TEST(Reference, WhatEachFileLoadsAndWritesIsAsBefore) {
  std::vector<std::pair<std::string, fs::path>> inputs = {{"varied", source_dir() / "reference/varied.dxf"}};
  for (const char* seed : kSeeds) inputs.emplace_back(seed, source_dir() / "seeds" / seed);
  for (const auto& [name, path] : inputs) {
    SCOPED_TRACE(name);
    const std::string bytes = file_bytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const std::string got = read_and_written(bytes);
    const std::string stem = fs::path(name).stem().string();
    const std::string want = file_bytes(source_dir() / "reference" / (stem + ".store"));
    keep(stem + ".store", got);
    ASSERT_FALSE(want.empty()) << "no reference for " << name;
    EXPECT_TRUE(got == want) << first_difference(want, got);
    EXPECT_NE(got.find("load: status 0 "), std::string::npos) << got.substr(0, 200);
  }
}

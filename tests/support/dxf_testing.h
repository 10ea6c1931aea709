// Fixtures of the DXF tests: stores, entity builders, DXF text in memory,
// and the field-table walk that fills and compares records.
#ifndef QUILLAN_TESTS_DXF_TESTING_H
#define QUILLAN_TESTS_DXF_TESTING_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quillan/blocks.h"
#include "quillan/dxf.h"
#include "quillan/ent_fields.h"
#include "ent_testing.h"
#include "quillan/kern_testing.hpp"
#include "temp_folder.h"

namespace quillan::testing {

using fields::Field;
using fields::Kind;
using fields::Layout;

// The tests' temporary folders.
using TempDir = TempFolder;

// The length passed leaves out the terminator while the copy includes it, so this relies on
// tg_create_char_array making room for one more byte. The caller owns the result;
// tg_purge_char_array releases it.
inline char* text_copy(const std::string& s) {
  char* t = tg_create_char_array(static_cast<int32_t>(s.size()));
  std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// An entity of the type holding geometry, on the layer.
inline entity* entity_of(int32_t type, void* geometry, const char* layer = "0") {
  // The type must match the record behind geometry, because code such as entity_differences picks
  // its cast by type alone.
  entity* e = tg_create_entity();
  e->entity_type = type;
  e->geometry = geometry;
  tg_strcpy(e->layer, TG_NAME_LEN, layer);
  return e;
}

inline entity* make_line(double x1, double y1, double z1, double x2, double y2, double z2,
                         const char* layer = "0") {
  line_ent* l = tg_create_line_ent();
  tg_set_line_ent(x1, y1, z1, x2, y2, z2, l);
  return entity_of(TG_LINE, l, layer);
}

// The four indices are one-based numbers of points in the same polyface; 0 means no such corner,
// and a negative number hides the edge that starts there.
inline entity* make_vertex(double x, double y, double z, int32_t flags, int32_t i1 = 0,
                           int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0) {
  vertex_ent* v = tg_create_vertex_ent();
  v->point = {x, y, z};
  v->flags = flags;
  v->index[0] = i1;
  v->index[1] = i2;
  v->index[2] = i3;
  v->index[3] = i4;
  return entity_of(TG_VERTEX, v);
}

// A polyline of the flags over the given vertex entities (owned from then on).
inline entity* make_polyline(int32_t flags, const std::vector<entity*>& vertices,
                             int32_t m = 0, int32_t n = 0) {
  polyline_ent* p = tg_create_polyline_ent();
  p->flags = flags;
  p->m_count = m;
  p->n_count = n;
  p->vertices = ll_create_list();
  // The list takes the entity pointers themselves, so a vertex must not be put into a second
  // polyline.
  for (entity* v : vertices) ll_add_list_item(p->vertices, LL_LAST, v, TG_DT_VERTEX);
  // The flag has to agree with the list; the list exists even when it is empty.
  p->vertices_follow = vertices.empty() ? 0 : 1;
  return entity_of(TG_POLYLINE, p);
}

// A tetrahedron as a polyface mesh: 4 points (192), 4 faces (128), one
// edge invisible.
inline entity* make_polyface() {
  // Points come before faces, and faces name them by position from 1. In the first face, -3 hides
  // the edge from point 3 back to point 1.
  return make_polyline(TG_PLINE_POLYFACE,
                       {make_vertex(0, 0, 0, 192), make_vertex(1, 0, 0, 192),
                        make_vertex(0, 1, 0, 192), make_vertex(0, 0, 1, 192),
                        make_vertex(0, 0, 0, 128, 1, 2, -3), make_vertex(0, 0, 0, 128, 1, 2, 4),
                        make_vertex(0, 0, 0, 128, 2, 3, 4), make_vertex(0, 0, 0, 128, 1, 3, 4)});
}

inline entity* make_insert(const char* block, double x, double y, double z,
                           const std::vector<entity*>& attribs = {}) {
  insert_ent* ins = tg_create_insert_ent();
  tg_strcpy(ins->block, TG_NAME_LEN, block);
  ins->insert = {x, y, z};
  // Without attributes no list is made and the follow flag is left as tg_create_insert_ent set it.
  if (!attribs.empty()) {
    ins->attribs = ll_create_list();
    for (entity* a : attribs) ll_add_list_item(ins->attribs, LL_LAST, a, TG_ATTRIB);
    ins->attribs_follow = 1;
  }
  return entity_of(TG_INSERT, ins);
}

// A block of the members, added to the store.
inline block_ent* add_block(data_area* area, const char* name, const std::vector<entity*>& members,
                            const char* layer = "0") {
  block_ent* b = tg_create_block_ent();
  tg_strcpy(b->name, TG_NAME_LEN, name);
  tg_strcpy(b->layer, TG_NAME_LEN, layer);
  // Each item's datatype is the type of its entity, so the two agree inside a block.
  for (entity* e : members) tg_add_block_entlist_item(b, LL_LAST, e, e->entity_type);
  tg_update_block_list(area, TG_ADD, b);
  return b;
}

inline void add_layer(data_area* area, const char* name, int32_t color, int32_t status = 0) {
  layer_tbl* l = tg_create_layer_tbl(name);
  tg_set_layer_tbl(name, status, color, "CONTINUOUS", l);
  // A result of 0 means the table did not take the record, which is then still owned here and must
  // be purged.
  if (tg_update_layer_table(area, TG_ADD, l) == 0) tg_purge_layer_tbl(l);
}

// Control points of a datatype on an entity's extended data.
inline void add_control_points(entity* e, int32_t datatype, int n, double offset = 0.0) {
  // An existing list is extended, so several calls can put points of different datatypes on one
  // entity.
  if (e->extdata == nullptr) e->extdata = ll_create_list();
  for (int i = 0; i < n; ++i) {
    poly_3d* p = tg_create_poly_3d();
    // Thirds and sevenths have no short decimal form, so they survive a round trip only if all
    // digits are written. i / 4 is an integer division: 0 for the first four points, then 1.
    tg_set_poly_3d(offset + i / 3.0, i * 2.5, -i / 7.0, i / 4, p);
    ll_add_list_item(e->extdata, LL_LAST, p, datatype);
  }
}

// ---- ezdxf, the independent reader ------------------------------------------

// ezdxf lives in the system's Python, which scripts/setup provides.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// What a shell command writes to its standard output.
inline std::string command_output(const std::string& command) {
  // The result is empty when the shell cannot be started. Standard error and the exit status are
  // not part of it.
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// ---- DXF text in memory ----------------------------------------------------

// The store written to memory, with what the writer says of it.
inline std::string dxf_text(const data_area& area, dxf::Result& result, const dxf::WriteOptions& options = {}) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  result = dxf::write(area, options, out);
  // The stream sets buffer and size for good only when it is closed, so this must come before the
  // string is built. The buffer then belongs to the caller and is freed after the copy.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// For tests that expect the write to succeed: a failure is reported with the writer's message, and
// whatever text was produced is still returned.
inline std::string dxf_text(const data_area& area, const dxf::WriteOptions& options = {}) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  const dxf::Result r = dxf::write(area, options, out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  EXPECT_TRUE(r) << r.message;
  return text;
}

inline dxf::Result load_text(const std::string& text, data_area& area) {
  // The const_cast is harmless because the stream is opened for reading only. The text must
  // outlive the load, since the stream reads it in place.
  std::FILE* in = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (in == nullptr) {  // fmemopen refuses an empty buffer
    static char none[1];
    in = ::fmemopen(none, 0, "rb");
  }
  dxf::Result r;
  if (in) {
    r = dxf::load(in, area);
  } else {
    // Without a stream the load is reported as a read error, so the caller sees an ordinary failed
    // result and the area is not touched.
    r.status = TG_DXF_READ_ERROR;
    r.message = "fmemopen";
  }
  if (in) std::fclose(in);
  return r;
}

// The group pairs of a DXF text, codes as numbers.
inline std::vector<std::pair<int, std::string>> pairs_of(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  size_t pos = 0;
  // A final newline adds no empty line: after "0\nEOF\n" pos equals the size and reading stops
  // with the one pair (0, "EOF"). A last line without a newline is still returned.
  auto next_line = [&](std::string& l) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    l = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string code, value;
  while (next_line(code) && next_line(value)) out.emplace_back(std::stoi(code), value);
  // A last code without a value has been dropped, and a code line that does not start with a
  // number makes std::stoi throw.
  return out;
}

// Everything a load may change, as text: the store written out, with the
// counts of every list and the header's seed and name counters.
inline std::string snapshot(const data_area& area) {
  std::string s = dxf_text(area);
  // tg_get_data_list wants a non-const area; the lists are only counted here.
  data_area& a = const_cast<data_area&>(area);
  for (int32_t code : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 25})
    s += " list" + std::to_string(code) + "=" + std::to_string(ll_get_list_count(tg_get_data_list(&a, code)));
  s += " blocktable=" + std::to_string(ll_get_list_count(area.block_table));
  // Counters are included because a load could move them without adding an entity.
  s += " seed=" + std::to_string(area.hdr->handseed);
  for (int32_t c : area.hdr->name_counter) s += " " + std::to_string(c);
  return s;
}

// ---- The field-table walk --------------------------------------------------

// Gives every plain field with a DXF group a value of its own: reals with
// all their digits, small integers, texts and free texts; `k` counts on.
inline void fill_fields(const Layout& layout, void* rec, int& k) {
  char* base = static_cast<char*>(rec);
  for (const Field& f : layout.fields) {
    // Fields without a name or a DXF group are left as they are, since no value of theirs would
    // come back from a file.
    if (f.name == nullptr || f.group == 0) continue;
    char* p = base + f.offset;
    for (int i = 0; i < f.count; ++i) {
      // k is the caller's and moves on for each value, so neighbouring fields, and records filled
      // one after another, get different values and a mix-up shows.
      ++k;
      switch (f.kind) {
        case Kind::Int32: {
          // The values stay within 2 to 91, clear of 0 and 1: k = 1 gives 3 and k = 90 gives 2.
          const int32_t v = 2 + k % 90;
          std::memcpy(p + 4 * i, &v, 4);
          break;
        }
        case Kind::Double: {
          // Odd k is negative: k = 1 gives -(1/7 + 1e-9). Sevenths need all the digits a double
          // has.
          const double v = (k % 2 ? -1.0 : 1.0) * (k / 7.0 + 1e-9 * k);
          std::memcpy(p + 8 * i, &v, 8);
          break;
        }
        case Kind::Text: {
          // Wide fields also get blanks inside, to show that a text is not cut at the first one.
          const std::string t = "T" + std::to_string(k) + (f.width > 40 ? " with blanks" : "");
          tg_strcpy(p, f.width, t.c_str());
          break;
        }
        case Kind::String: {
          // The field holds an owned pointer, so the old text is released before it is replaced.
          // The record must therefore come in with a valid or null pointer here, not with raw
          // memory.
          char* old = nullptr;
          std::memcpy(&old, p, sizeof old);
          tg_purge_char_array(old);
          char* t = text_copy("free text " + std::to_string(k));
          std::memcpy(p, &t, sizeof t);
          break;
        }
        default: break;
      }
    }
  }
}

// The values of the record that differ, one line each; `skip(field, i)`
// leaves a value out of the comparison.
using Skip = std::function<bool(const Field&, int)>;

inline std::vector<std::string> field_differences(const Layout& layout, const void* a,
                                                  const void* b, const Skip& skip = nullptr) {
  std::vector<std::string> out;
  const char* pa = static_cast<const char*>(a);
  const char* pb = static_cast<const char*>(b);
  for (const Field& f : layout.fields) {
    // Unlike fill_fields, this keeps fields without a DXF group; leaving those out is up to skip.
    if (f.name == nullptr) continue;
    for (int i = 0; i < f.count; ++i) {
      if (skip && skip(f, i)) continue;
      std::string va, vb;
      switch (f.kind) {
        case Kind::Int32:
        case Kind::UInt32:
        case Kind::Handle: {
          // Unsigned values and handles are read as signed too; large ones print as negative, but
          // equality is not affected.
          int32_t x, y;
          std::memcpy(&x, pa + f.offset + 4 * i, 4);
          std::memcpy(&y, pb + f.offset + 4 * i, 4);
          va = std::to_string(x);
          vb = std::to_string(y);
          break;
        }
        case Kind::Double: {
          double x, y;
          std::memcpy(&x, pa + f.offset + 8 * i, 8);
          std::memcpy(&y, pb + f.offset + 8 * i, 8);
          // Comparing the numbers first lets 0.0 and -0.0 pass as equal, which their printed forms
          // would not.
          if (x == y) continue;
          char bx[40], by[40];
          // Seventeen significant digits tell any two different doubles apart, so the text
          // comparison below loses nothing.
          std::snprintf(bx, sizeof bx, "%.17g", x);
          std::snprintf(by, sizeof by, "%.17g", y);
          va = bx;
          vb = by;
          break;
        }
        case Kind::Text:
          // strnlen stops at the field's width, for a text that fills it without a terminator.
          // Bytes after a terminator do not count.
          va = std::string(pa + f.offset, strnlen(pa + f.offset, f.width));
          vb = std::string(pb + f.offset, strnlen(pb + f.offset, f.width));
          break;
        case Kind::String: {
          const char *x, *y;
          std::memcpy(&x, pa + f.offset, sizeof x);
          std::memcpy(&y, pb + f.offset, sizeof y);
          // A missing text is shown as (none) and so differs from an empty one.
          va = x ? x : "(none)";
          vb = y ? y : "(none)";
          break;
        }
        default: continue;
      }
      if (va != vb)
        out.push_back(std::string(layout.name) + "." + f.name + (f.count > 1 ? "[" + std::to_string(i) + "]" : "") +
                      ": " + va + " -> " + vb);
    }
  }
  return out;
}

// What the release-12 writer does not carry of an entity header.
inline bool header_not_written(const Field& f, int) {
  // The names must match those in the entity layout exactly; a field renamed there would be
  // compared again. A null name cannot arrive here, as field_differences drops those before it
  // calls skip.
  const std::string_view n = f.name;
  return n == "handle" || n == "type" || n == "bbox min" || n == "bbox max" || n == "spare" ||
         n == "ltype scale" || n == "visibility";
}

// Whole entities: header, geometry, sub-entities and control points.
inline void entity_differences(const entity* a, const entity* b, const std::string& where,
                               std::vector<std::string>& out) {
  // Two missing entities count as equal.
  if (a == nullptr || b == nullptr) {
    if (a != b) out.push_back(where + ": an entity is missing");
    return;
  }
  if (a->entity_type != b->entity_type) {
    out.push_back(where + ": type " + std::to_string(a->entity_type) + " -> " +
                  std::to_string(b->entity_type));
    // Records of different types have different layouts, so nothing further can be compared.
    return;
  }
  for (const std::string& d : field_differences(fields::entity_layout, a, b, header_not_written))
    out.push_back(where + " " + d);
  const Layout* g = fields::geometry_layout(a->entity_type);
  if (g && a->geometry && b->geometry)
    for (const std::string& d : field_differences(*g, a->geometry, b->geometry))
      out.push_back(where + " " + d);
  // Lists of sub-entities go back through entity_differences, and the path grows with each level,
  // as in "x[2] vertex[0]".
  auto sublist = [&](const list_hdr* la, const list_hdr* lb, const char* what) {
    const int32_t na = ll_get_list_count(la), nb = ll_get_list_count(lb);
    if (na != nb) {
      // With unequal counts the items would be paired with the wrong partners, so the count is the
      // only thing reported.
      out.push_back(where + " " + what + " count " + std::to_string(na) + " -> " + std::to_string(nb));
      return;
    }
    const list_item* ia = la ? la->first : nullptr;
    const list_item* ib = lb ? lb->first : nullptr;
    for (int i = 0; ia && ib; ++i, ia = ia->next, ib = ib->next) {
      if (ia->datatype != ib->datatype)
        out.push_back(where + " " + what + "[" + std::to_string(i) + "] datatype");
      entity_differences(static_cast<const entity*>(ia->data), static_cast<const entity*>(ib->data),
                         where + " " + what + "[" + std::to_string(i) + "]", out);
    }
  };
  if (a->entity_type == TG_POLYLINE && a->geometry && b->geometry) {
    const auto* pa = static_cast<const polyline_ent*>(a->geometry);
    const auto* pb = static_cast<const polyline_ent*>(b->geometry);
    // The flag decides what the items are: entities without it, pvertex_ent records with it. Only
    // lists of the same kind may be walked together, since the items are cast unchecked.
    if ((pa->flags & TG_PLINE_COMPACT) == 0 && (pb->flags & TG_PLINE_COMPACT) == 0) {
      sublist(pa->vertices, pb->vertices, "vertex");
    } else if ((pa->flags & TG_PLINE_COMPACT) && (pb->flags & TG_PLINE_COMPACT)) {
      // Compact vertices: the same points in order, however the records split them.
      auto flat = [](const list_hdr* l) {
        // Points are gathered across records, so records of 2 and 3 points equal a single one of 5
        // if the order agrees.
        std::vector<std::string> v;
        for_each_item(l, [&](void* data, int32_t) {
          const auto* pv = static_cast<const pvertex_ent*>(data);
          for (int32_t i = 0; i < pv->count; ++i) {
            char buf[100];
            std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g", pv->points[i].x, pv->points[i].y,
                          pv->points[i].z);
            v.emplace_back(buf);
          }
        });
        return v;
      };
      if (flat(pa->vertices) != flat(pb->vertices)) out.push_back(where + " compact vertices differ");
    }
  }
  if (a->entity_type == TG_INSERT && a->geometry && b->geometry)
    sublist(static_cast<const insert_ent*>(a->geometry)->attribs,
            static_cast<const insert_ent*>(b->geometry)->attribs, "attrib");
  // Control points: every item, in order, with its datatype and sequence number.
  std::vector<std::string> pa, pb;
  auto points = [](const list_hdr* l, std::vector<std::string>& v) {
    for_each_item(l, [&](void* data, int32_t dt) {
      // Only items of these datatypes are read as poly_3d; other extended data may have another
      // shape and must not reach the cast.
      if (dt != 30 && dt != 32 && dt != 34 && dt != 63 && dt != 84 && dt != 86 && dt != 88) return;
      const auto* p = static_cast<const poly_3d*>(data);
      char buf[160];
      std::snprintf(buf, sizeof buf, "%d:%d(%.17g %.17g %.17g)", dt, p->seq, p->x, p->y, p->z);
      v.emplace_back(buf);
    });
  };
  points(a->extdata, pa);
  points(b->extdata, pb);
  // One line stands for the whole list, without saying which point differs.
  if (pa != pb) out.push_back(where + " control points differ");
}

inline std::vector<std::string> list_differences(const list_hdr* a, const list_hdr* b,
                                                 const std::string& what) {
  std::vector<std::string> out;
  const int32_t na = ll_get_list_count(a), nb = ll_get_list_count(b);
  // Unlike the lists inside an entity, a different count does not stop the comparison: the pairs
  // up to the shorter end are still compared.
  if (na != nb) out.push_back(what + " count " + std::to_string(na) + " -> " + std::to_string(nb));
  const list_item* ia = a ? a->first : nullptr;
  const list_item* ib = b ? b->first : nullptr;
  for (int i = 0; ia && ib; ++i, ia = ia->next, ib = ib->next)
    entity_differences(static_cast<const entity*>(ia->data), static_cast<const entity*>(ib->data),
                       what + "[" + std::to_string(i) + "]", out);
  return out;
}

// Puts the differences into one string for a test's failure message; no differences give an empty
// string.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace quillan::testing

#endif

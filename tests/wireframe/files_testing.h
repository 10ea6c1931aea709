// What the wireframe files' tests check a saved file and a store with:
// ezdxf's audit and counts, and each of the user's entities field by field.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_testing.h"
#include "dxf_testing.h"
#include "quillan/blocks.h"
#include "temp_folder.h"

namespace quillan::wireframe::testing {

using quillan::testing::TempFolder;

// ezdxf's audit of a file: its error count, then "TYPE=n" for each kind in
// model space, then the LAYER table's names.
inline std::string Audit(const std::string& path) {
  // The fourth line printed is the header's extents, minimum then maximum, as six numbers in %g
  // form, so 5.0 comes out as 5.
  const std::string script =
      "import sys, collections, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print(len(a.errors))\n"
      "c = collections.Counter(e.dxftype() for e in d.modelspace())\n"
      "print(' '.join(k + '=' + str(v) for k, v in sorted(c.items())))\n"
      "print(' '.join(sorted(l.dxf.name for l in d.layers)))\n"
      "print(' '.join('%g' % v for v in tuple(d.header['$EXTMIN']) + tuple(d.header['$EXTMAX'])))\n";
  // The folder lives until the function returns, so the script is still there while Python runs.
  TempFolder dir;
  const std::string file = dir.write("audit.py", script);
  // The quotes keep a path with spaces, such as "every kind.dxf", one argument.
  return quillan::testing::command_output(std::string(quillan::testing::kSystemPython) + " " + file + " '" + path + "' 2>&1");
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // An empty line inside the text is kept, so a file with no entities still has its layers at
  // index 2; a newline at the end adds no extra entry.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// What an entity is, field by field (handles left out), with a block's
// members after an INSERT.
inline void Describe(const data_area* area, const entity* e, std::ostringstream& o, int depth = 0) {
  auto d = [&o](double v) { o << ' ' << v; };
  // 17 significant digits tell any two different doubles apart, so equal texts mean equal
  // coordinates, with no tolerance.
  o.precision(17);
  o << e->entity_type << ' ' << e->layer << ' ' << e->color << ' ' << e->thickness << ':';
  // entity_type decides which record geometry points to, so each cast is valid only under its own
  // case.
  switch (e->entity_type) {
    case TG_LINE: {
      const auto& l = *static_cast<const line_ent*>(e->geometry);
      for (double v : {l.x1, l.y1, l.z1, l.x2, l.y2, l.z2}) d(v);
      break;
    }
    case TG_CIRCLE: {
      const auto& c = *static_cast<const circle_ent*>(e->geometry);
      for (double v : {c.cx, c.cy, c.cz, c.radius}) d(v);
      break;
    }
    case TG_ARC: {
      const auto& a = *static_cast<const arc_ent*>(e->geometry);
      for (double v : {a.cx, a.cy, a.cz, a.radius, a.start_angle, a.end_angle}) d(v);
      break;
    }
    case TG_POLYLINE: {
      const auto& p = *static_cast<const polyline_ent*>(e->geometry);
      o << " flags " << p.flags << " m " << p.m_count << " n " << p.n_count;
      for (const list_item* it = p.vertices ? p.vertices->first : nullptr; it; it = it->next) {
        // Each vertex is an entity of its own, with the vertex record as its geometry.
        const auto& v = *static_cast<const vertex_ent*>(static_cast<const entity*>(it->data)->geometry);
        o << " [" << v.flags;
        for (double c : {v.point.x, v.point.y, v.point.z}) d(c);
        for (int k = 0; k < 4; ++k) o << ' ' << v.index[k];
        o << ']';
      }
      break;
    }
    case TG_INSERT: {
      const auto& ins = *static_cast<const insert_ent*>(e->geometry);
      o << ' ' << ins.block;
      for (double v : {ins.insert.x, ins.insert.y, ins.insert.z, ins.x_scale, ins.rotation}) d(v);
      const block_ent* b = tg_find_block(const_cast<data_area*>(area), ins.block);
      // An unknown block is described by its name and placement alone. The depth limit ends the
      // recursion if a block contains itself: an INSERT at depth 4 is still opened, one at depth 5
      // is not.
      if (!b || depth > 4) break;
      for (double v : {b->base.x, b->base.y, b->base.z}) d(v);
      for (const list_item* it = b->entities ? b->entities->first : nullptr; it; it = it->next) {
        o << " {";
        Describe(area, static_cast<const entity*>(it->data), o, depth + 1);
        o << '}';
      }
      break;
    }
    default: break;
  }
  // Written for every kind, after the switch, so extra points attached to an entity are compared
  // even when its geometry is the same.
  for (const ExtPoint& p : ExtPoints(e)) o << " <" << p.type << ' ' << p.seq << ' ' << p.x << ' ' << p.y << ' ' << p.z << '>';
}

// Keeps the store's order, so two lists are equal only if the entities also come in the same
// sequence.
inline std::vector<std::string> UserEntities(const data_area* area) {
  std::vector<std::string> out;
  for (const list_item* it = area->entities->first; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (IsSystemLayerName(e->layer)) continue;
    std::ostringstream o;
    Describe(area, e, o);
    out.push_back(o.str());
  }
  return out;
}

// Counts the store's own entries without opening blocks, as ezdxf does for model space: a block
// volume adds one INSERT and its members add nothing.
inline std::map<std::string, int> CountByDxfType(const data_area* area) {
  std::map<std::string, int> n;
  const std::map<std::int32_t, std::string> names = {{TG_POINT, "POINT"}, {TG_LINE, "LINE"}, {TG_CIRCLE, "CIRCLE"},
                                                      {TG_ARC, "ARC"}, {TG_POLYLINE, "POLYLINE"}, {TG_INSERT, "INSERT"}};
  for (const list_item* it = area->entities->first; it; it = it->next) {
    const auto* e = static_cast<const entity*>(it->data);
    if (IsSystemLayerName(e->layer)) continue;
    const auto name = names.find(e->entity_type);
    // A kind missing from the table is counted under "?", which matches no DXF type name, so the
    // comparison with ezdxf fails instead of passing over it.
    ++n[name == names.end() ? "?" : name->second];
  }
  return n;
}

inline std::string Counts(const std::map<std::string, int>& n) {
  std::string s;
  // The map is sorted by name, as the script's output is, so the texts can be compared directly:
  // one arc and three lines give "ARC=1 LINE=3".
  for (const auto& [k, v] : n) s += (s.empty() ? "" : " ") + k + "=" + std::to_string(v);
  return s;
}

}  // namespace quillan::wireframe::testing

// The DXF writer, release 12: the store's records field by field through
// the field tables, with the few rules release 12 and its readers need.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <string>
#include <unordered_set>
#include <vector>

#include "field_map.h"
#include "groups.h"
#include "r12_forms.h"
#include "text_codec.h"  // kWrittenCodepage
#include "quillan/blocks.h"
#include "quillan/dxf.h"
#include "quillan/platform/files.h"
#include "quillan/kern_list.hpp"

namespace quillan::dxf {

namespace {

// The entity's name in the file; VERTEX and ATTRIB only below their owners.
const char* dxf_name(int32_t type, bool owned) {
  if (type == TG_3DLINE) return "LINE";  // release 12 has no 3DLINE
  if (owned && type == TG_VERTEX) return "VERTEX";
  for (const EntityKind& k : kR12Kinds)
    if (k.type == type) return k.name;
  return nullptr;
}

bool is_face(int32_t vertex_flags) {
  return (vertex_flags & TG_VERTEX_FACE) && !(vertex_flags & TG_VERTEX_MESH);
}

// The blocks of a drawing's layouts (model space, paper spaces): release 12
// has one model and one paper space, held by the entities themselves.
bool is_layout_block(const block_ent& b) {
  return strncasecmp(b.name, "*Model_Space", 12) == 0 || strncasecmp(b.name, "*Paper_Space", 12) == 0;
}

const entity* as_entity(void* data, int32_t type) {
  const auto* e = static_cast<const entity*>(data);
  return e && e->entity_type == type && e->geometry ? e : nullptr;
}

// A store's records lie scattered over the heap and its lists are chains of
// them: walked one item after another, every step waits for memory.  The
// first walk of a list (Members::Heads, which fetches only the first bytes
// of each vertex) goes in runs: the records of a run's entities, and of the
// vertices and attributes they hold, are fetched first, stepping along all
// their chains side by side so that the loads overlap, then the run is
// visited in order, from the cache.  It keeps every item it passes, with
// the vertices or attributes of its record.  A later walk of the same list,
// and the writing of each record's vertices and attributes, go by what was
// kept: no load waits for another, and records are fetched a fixed distance
// ahead of the visit.  The store is not changed between the walks (the
// writer only reads it), so the kept items are the list's, in its order;
// a list whose kept items are not as many as it holds is walked again.
class Runs {
 public:
  enum class Members { Whole, Heads };

  template <class Visit>
  void for_each(const list_hdr* list, Members members, Visit&& visit) {
    if (list == nullptr) return;
    whole_ = members == Members::Whole;
    const auto kept = walked_.find(list);
    if (kept != walked_.end() && kept->second.size() == static_cast<size_t>(std::max(0, list->count))) {
      visit_kept(kept->second, visit);
      return;
    }
    std::vector<Kept>& keep = walked_[list];
    keep.clear();
    for (const list_item* it = list->first; it;) {
      const list_item* end = fetch_run(it, keep);
      for (; it != end; it = it->next) visit(it->data, it->datatype);
    }
  }

 private:
  static constexpr size_t kRunEntities = 256;
  static constexpr int64_t kRunVertices = 2048;
  static constexpr int64_t kAhead = 1024;

  // An item passed (its data and datatype), and what is kept of the
  // vertices or attributes of its record (none for those themselves).
  struct Kept {
    void* data;
    int32_t datatype;
    const std::vector<Kept>* members;
    const entity* record() const { return static_cast<const entity*>(data); }
  };

 public:
  // Visits the items of a list of vertices or attributes, the list's chain
  // unwalked where a walk before kept them all.
  template <class Visit>
  void for_each_member(const list_hdr* list, Visit&& visit) const {
    if (list == nullptr) return;
    const auto kept = members_.find(list);
    if (kept != members_.end() && kept->second.size() == static_cast<size_t>(std::max(0, list->count))) {
      for (const Kept& k : kept->second) visit(k.data, k.datatype);
      return;
    }
    for (const list_item* it = list->first; it; it = it->next) visit(it->data, it->datatype);
  }

 private:
  // Every cache line the bytes touch: a record need not start on a line.
  static void fetch(const void* p, size_t bytes) {
    if (p == nullptr) return;
    const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (uintptr_t at = first; at < end; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(at));
  }

  // The vertices or attributes of an entity, or none.
  static const list_hdr* members_of(const entity* e) {
    if (e == nullptr || e->geometry == nullptr) return nullptr;
    if (e->entity_type == TG_POLYLINE) {
      const auto* pl = static_cast<const polyline_ent*>(e->geometry);
      return pl->flags & TG_PLINE_COMPACT ? nullptr : pl->vertices;
    }
    if (e->entity_type == TG_INSERT) return static_cast<const insert_ent*>(e->geometry)->attribs;
    return nullptr;
  }

  // Fetches the records of the run that starts at `it`, keeping its items
  // and those of the chains it steps along; where the run ends.
  const list_item* fetch_run(const list_item* it, std::vector<Kept>& keep) {
    items_.clear();
    chains_.clear();
    for (; it && items_.size() < kRunEntities; it = it->next) {
      items_.push_back(it);
      fetch(it->data, sizeof(entity));
    }
    for (const list_item* x : items_)
      if (const auto* e = static_cast<const entity*>(x->data)) fetch(e->geometry, 128);
    int64_t vertices = 0;
    size_t taken = items_.size();
    for (size_t i = 0; i < items_.size(); ++i) {
      const auto* e = static_cast<const entity*>(items_[i]->data);
      const list_hdr* subs = members_of(e);
      std::vector<Kept>* members = nullptr;
      if (subs != nullptr && subs->first != nullptr) {
        members = &members_[subs];
        members->clear();
        chains_.push_back({subs->first, nullptr, members});
        vertices += subs->count;
      }
      keep.push_back({items_[i]->data, items_[i]->datatype, members});
      if (vertices >= kRunVertices) {
        taken = i + 1;
        break;
      }
    }
    fetch_chains();
    return taken < items_.size() ? items_[taken] : it;
  }

  // One step along every chain in turn: an item's entity is fetched, and on
  // the next round, when it has come, the entity's geometry.
  void fetch_chains() {
    for (bool more = true; more;) {
      more = false;
      for (Chain& c : chains_) {
        if (c.last) fetch(c.last->geometry, 128);
        c.last = nullptr;
        if (c.at == nullptr) continue;
        more = true;
        const auto* e = static_cast<const entity*>(c.at->data);
        c.keep->push_back({c.at->data, c.at->datatype, nullptr});
        if (e) {
          fetch(e, whole_ ? sizeof(entity) : 64);
          if (whole_) c.last = e;
        }
        c.at = c.at->next;
      }
    }
  }

  // The same for items kept by a walk before, fetched ahead of the visit
  // as it goes, so that loads and writing overlap: the records (entity and
  // those of its vertices or attributes) of items up to kAhead records on,
  // and the geometry of those half as far on, whose records have come.
  template <class Visit>
  void visit_kept(const std::vector<Kept>& items, Visit&& visit) {
    const size_t n = items.size();
    auto weight = [&](size_t i) {
      return 1 + static_cast<int64_t>(items[i].members ? items[i].members->size() : 0);
    };
    size_t records = 0, geometry = 0;  // the next item to fetch either of
    int64_t records_ahead = 0;         // the weight of [at, records)
    int64_t geometry_behind = 0;       // the weight of [geometry, records)
    for (size_t at = 0; at < n; ++at) {
      while (records < n && (records <= at || records_ahead < kAhead)) {
        fetch(items[records].data, sizeof(entity));
        if (const std::vector<Kept>* members = items[records].members)
          for (const Kept& v : *members) fetch(v.data, sizeof(entity));
        const int64_t w = weight(records++);
        records_ahead += w;
        geometry_behind += w;
      }
      while (geometry < records && (geometry <= at || geometry_behind > kAhead / 2)) {
        if (items[geometry].data) fetch(items[geometry].record()->geometry, 128);
        if (const std::vector<Kept>* members = items[geometry].members)
          for (const Kept& v : *members)
            if (v.data) fetch(v.record()->geometry, 128);
        geometry_behind -= weight(geometry++);
      }
      visit(items[at].data, items[at].datatype);
      records_ahead -= weight(at);
    }
  }

  struct Chain {
    const list_item* at;
    const entity* last;
    std::vector<Kept>* keep;
  };
  bool whole_ = true;
  std::vector<const list_item*> items_;
  std::vector<Chain> chains_;
  // The items of each list a walk went through: those it visited (walked_;
  // a later walk visits these, while they are as many as the list has) and
  // those of the vertices and attributes it only fetched (members_).
  std::unordered_map<const list_hdr*, std::vector<Kept>> walked_, members_;
};

// Handles of the file: the store's own where they are unique and not 0,
// fresh ones from past every stored handle for the rest.
class Handles {
 public:
  void plan(uint32_t seed, uint32_t max_stored, uint64_t objects) {
    const uint64_t start = std::max<uint64_t>(seed, static_cast<uint64_t>(max_stored) + 1);
    if (start + objects + 1 > 0xFFFFFFFFull) {
      renumber_ = true;  // no room past the stored handles: number everything afresh
      fresh_start_ = next_ = 1;
    } else {
      fresh_start_ = next_ = static_cast<uint32_t>(start);
    }
    seed_ = static_cast<uint32_t>(next_ + objects);
    // Handles given so far, one bit each while the stored ones are dense
    // (the common case: a store numbers its records from its seed up).
    if (!renumber_ && fresh_start_ <= 64 * objects + (uint64_t{1} << 20)) given_.assign(fresh_start_ / 64 + 1, 0);
  }
  uint32_t take(uint32_t stored) {
    if (renumber_ || stored == 0 || stored >= fresh_start_) return next_++;
    if (!given_.empty()) {
      uint64_t& word = given_[stored / 64];
      const uint64_t bit = uint64_t{1} << (stored % 64);
      if (word & bit) return next_++;
      word |= bit;
      return stored;
    }
    return used_.insert(stored).second ? stored : next_++;
  }
  // Past every handle the file holds.
  uint32_t seed() const { return seed_; }

 private:
  bool renumber_ = false;
  uint32_t fresh_start_ = 1;
  uint32_t next_ = 1;
  uint32_t seed_ = 1;
  std::vector<uint64_t> given_;
  std::unordered_set<uint32_t> used_;
};

class Writer {
 public:
  Writer(const data_area& area, const WriteOptions& options, std::FILE* out)
      : a_(area), opt_(options), out_(out) {}

  void run() {
    plan_handles();
    header_section();
    tables_section();
    blocks_section();
    entities_section();
    out_.text(0, "EOF");
    out_.flush();
  }

  // What the file could not carry as the store holds it, for the user.
  Result outcome() const {
    Result r;
    r.skipped = not_written_;
    std::string& w = r.warning;
    if (!converted_.empty()) {
      w += "Release 12 has no form of its own for";
      bool first = true;
      for (const auto& [kind, n] : converted_) {
        w += (first ? " " : ", ") + std::to_string(n) + " " + kind + " (written as " + converted_kinds_.at(kind) + ")";
        first = false;
      }
      w += ".";
    }
    uint64_t left = 0;
    for (const auto& [kind, n] : not_written_) left += n;
    if (left > 0) {
      if (!w.empty()) w += " ";
      w += std::to_string(left) + (left == 1 ? " entity was" : " entities were") + " left out, having no form in release 12:";
      bool first = true;
      for (const auto& [kind, n] : not_written_) {
        w += (first ? " " : ", ") + std::to_string(n) + " " + kind;
        first = false;
      }
      w += ".";
    }
    for (const auto& [name, n] : layouts_left_out_) {
      if (!w.empty()) w += " ";
      w += "The layout " + name + " (" + std::to_string(n) + (n == 1 ? " entity" : " entities") +
           ") was left out: release 12 has one model and one paper space.";
    }
    return r;
  }

 private:
  // What the release-12 file will carry of an entity of a drawing or block:
  // a later kind in its stand-ins, what has no form left out, counted
  // either way.
  void choose_form(const entity& e) {
    std::vector<EntityPtr> stand_ins;
    switch (r12_form(e, stand_ins)) {
      case R12Form::AsIs: return;
      case R12Form::Converted: {
        std::string& as = converted_kinds_[kind_name(e.entity_type)];
        as = kind_name(stand_ins.front()->entity_type);
        ++converted_[kind_name(e.entity_type)];
        stand_ins_.emplace(&e, std::move(stand_ins));
        return;
      }
      case R12Form::None: ++not_written_[kind_name(e.entity_type)]; return;
    }
  }

  // The stand-ins of an entity written in another form, or none.
  const std::vector<EntityPtr>* stand_ins_of(const entity& e) const {
    if (stand_ins_.empty()) return nullptr;
    auto it = stand_ins_.find(&e);
    return it == stand_ins_.end() ? nullptr : &it->second;
  }

  // ---- Handles ----
  // Counts what the file will hold and the highest handle stored, choosing
  // on the way the form of each entity (choose_form).
  void plan_handles() {
    uint64_t objects = 1;  // the APPID this writer may add
    uint32_t top = 0;
    auto stored = [&](uint32_t h) { top = std::max(top, h); };
    auto count_entity = [&](const entity* e) {
      ++objects;
      stored(e->handle);
      if (e->entity_type == TG_POLYLINE && e->geometry) {
        const auto* pl = static_cast<const polyline_ent*>(e->geometry);
        ++objects;  // SEQEND
        for_each_item(pl->vertices, [&](void* data, int32_t) {
          if (pl->flags & TG_PLINE_COMPACT) {
            if (data) objects += static_cast<uint64_t>(std::max(0, static_cast<const pvertex_ent*>(data)->count));
          } else if (data) {
            ++objects;
            stored(static_cast<const entity*>(data)->handle);
          }
        });
      } else if (e->entity_type == TG_INSERT && e->geometry) {
        ++objects;  // SEQEND
        for_each_item(static_cast<const insert_ent*>(e->geometry)->attribs, [&](void* data, int32_t) {
          if (data) {
            ++objects;
            stored(static_cast<const entity*>(data)->handle);
          }
        });
      }
    };
    for (int32_t code : kTableOrder) {
      for_each_item(tg_get_data_list(const_cast<data_area*>(&a_), code), [&](void* data, int32_t) {
        if (!data) return;
        ++objects;
        stored(static_cast<uint32_t>(entry_id(code, data)));
      });
    }
    auto count = [&](void* data, int32_t) {
      if (data == nullptr) return;
      const auto* e = static_cast<const entity*>(data);
      choose_form(*e);
      if (const std::vector<EntityPtr>* s = stand_ins_of(*e)) {
        for (const EntityPtr& x : *s) count_entity(x.get());
        return;
      }
      count_entity(e);
    };
    for_each_item(a_.blocks, [&](void* data, int32_t) {
      if (!data) return;
      const auto* b = static_cast<const block_ent*>(data);
      if (!block_written(*b)) return;
      if (is_layout_block(*b)) {
        const int32_t n = ll_get_list_count(b->entities);
        if (n > 0) layouts_left_out_.emplace_back(std::string(b->name, strnlen(b->name, TG_NAME_LEN)), n);
        return;
      }
      objects += 2;
      stored(static_cast<uint32_t>(b->handle));
      runs_.for_each(b->entities, Runs::Members::Heads, count);
    });
    runs_.for_each(a_.entities, Runs::Members::Heads, [&](void* data, int32_t type) {
      if (data && entity_written(*static_cast<const entity*>(data))) count(data, type);
    });
    handles_.plan(a_.hdr->handseed, top, objects);
  }

  static int32_t entry_id(int32_t code, const void* e) {
    const Layout& layout = *fields::table_layout(code);
    for (const Field& f : layout.fields)
      if (f.kind == Kind::Handle) return read_as<int32_t>(static_cast<const char*>(e), f);
    return 0;
  }

  // ---- Plain fields ----
  // Writes the fields of a layout that carry a DXF group, in table order.
  // `hook(field, code)` may write a value itself or leave it out (true), or
  // let the plain rule write it (false).
  template <class Hook>
  void fields_of(const Layout& layout, const char* base, Hook&& hook) {
    for (const Field& f : layout.fields) {
      if (f.name == nullptr) continue;
      if (f.kind == Kind::Records) {
        hook(f, 0);
        continue;
      }
      if (f.group == 0) continue;
      for (int i = 0; i < f.count; ++i) {
        const int code = f.group + i * f.step;
        if (hook(f, code)) continue;
        switch (f.kind) {
          case Kind::Int32: out_.integer(code, read_as<int32_t>(base, f, i)); break;
          case Kind::UInt32: out_.integer(code, read_as<uint32_t>(base, f, i)); break;
          case Kind::Double: out_.real(code, read_as<double>(base, f, i)); break;
          case Kind::Float: out_.real(code, read_as<float>(base, f, i)); break;
          case Kind::Text: {
            // An empty text whose default is empty too says nothing.
            const std::string_view t = text_of(base, f);
            if (!t.empty() || (f.text && f.text[0])) out_.text(code, t);
            break;
          }
          case Kind::String: {
            const char* s = nullptr;
            std::memcpy(&s, base + f.offset, sizeof s);
            out_.text(code, s ? s : "");
            break;
          }
          default: break;  // handles are given by the writer, lists by their owners
        }
      }
    }
  }

  // ---- HEADER ----
  void header_section() {
    section("HEADER");
    out_.text(9, "$ACADVER");
    out_.text(1, "AC1009");
    const char* base = reinterpret_cast<const char*>(a_.hdr);
    for (const Field& f : fields::header_fields) {
      if (f.name == nullptr || f.name[0] != '$' || f.group == 0) continue;
      const std::string_view name(f.name);
      if (name == "$ACADVER") continue;
      if (name == "$HANDSEED") {
        out_.text(9, name);
        out_.hex(5, handles_.seed());
        continue;
      }
      if (name == "$HANDLING") {  // every object of the file has a handle
        out_.text(9, name);
        out_.integer(70, 1);
        continue;
      }
      if (name == "$DWGCODEPAGE") {  // the store's Latin-1, whatever the file read was in
        out_.text(9, name);
        out_.text(f.group, kWrittenCodepage);
        continue;
      }
      if (f.kind == Kind::Text && text_of(base, f).empty()) continue;
      out_.text(9, name);
      const bool color = name == "$CECOLOR" || name == "$DIMCLRD" || name == "$DIMCLRE" ||
                         name == "$DIMCLRT";
      fields_of_one(f, base, color);
    }
    out_.text(0, "ENDSEC");
  }

  void fields_of_one(const Field& f, const char* base, bool color) {
    for (int i = 0; i < f.count; ++i) {
      const int code = f.group + i * f.step;
      switch (f.kind) {
        case Kind::Int32: {
          const int32_t v = read_as<int32_t>(base, f, i);
          out_.integer(code, color ? dxf_color(v) : v);
          break;
        }
        case Kind::Double: out_.real(code, read_as<double>(base, f, i)); break;
        case Kind::Text: out_.text(code, text_of(base, f)); break;
        default: break;
      }
    }
  }

  void section(const char* name) {
    out_.text(0, "SECTION");
    out_.text(2, name);
  }

  bool entity_written(const entity& e) const { return !opt_.write_entity || opt_.write_entity(e); }
  bool block_written(const block_ent& b) const { return !opt_.write_block || opt_.write_block(b); }

  // ---- TABLES ----
  bool written(int32_t code, const void* e) const {
    if (code == TG_VPORT) return static_cast<const vport_tbl*>(e)->active == 1;
    if (code == TG_LAYER && opt_.write_layer) return opt_.write_layer(*static_cast<const layer_tbl*>(e));
    return true;
  }

  void tables_section() {
    section("TABLES");
    for (int32_t code : kTableOrder) {
      std::vector<const void*> entries;
      bool have_app = false;
      for_each_item(tg_get_data_list(const_cast<data_area*>(&a_), code), [&](void* data, int32_t) {
        if (data == nullptr || !written(code, data)) return;
        entries.push_back(data);
        if (code == TG_APPID && std::string_view(static_cast<const appid_tbl*>(data)->name) == kAppName)
          have_app = true;
      });
      appid_tbl app{};
      if (code == TG_APPID && !have_app) {
        tg_strcpy(app.name, TG_NAME_LEN, std::string(kAppName).c_str());
        entries.push_back(&app);
      }
      out_.text(0, "TABLE");
      out_.text(2, fields::table_layout(code)->name);
      out_.integer(70, static_cast<int64_t>(entries.size()));
      for (const void* e : entries) entry(code, e);
      out_.text(0, "ENDTAB");
    }
    out_.text(0, "ENDSEC");
  }

  void entry(int32_t code, const void* e) {
    const Layout& layout = *fields::table_layout(code);
    const char* base = static_cast<const char*>(e);
    out_.text(0, layout.name);
    out_.hex(code == TG_DIMSTYLE ? 105 : 5, handles_.take(static_cast<uint32_t>(entry_id(code, e))));
    LayerColour colour;
    if (code == TG_LAYER) {
      const auto* layer = static_cast<const layer_tbl*>(e);
      colour = opt_.layer_colour ? opt_.layer_colour(*layer) : LayerColour{layer->color};
    }
    fields_of(layout, base, [&](const Field& f, int g) {
      switch (code) {
        case TG_VPORT:
          if (g == 2) {
            out_.text(2, "*ACTIVE");
            return true;
          }
          if (g == 41) {  // then the lens and, after 72, the fast zoom, as release 12 has them
            out_.real(41, read_as<double>(base, f));
            out_.real(42, 50.0);
            return true;
          }
          if (g == 72) {
            out_.integer(72, read_as<int32_t>(base, f));
            out_.integer(73, 0);
            return true;
          }
          return false;
        case TG_LTYPE: {
          const auto* lt = static_cast<const ltype_tbl*>(e);
          if (g == 3) {
            out_.text(3, lt->description[0] ? text_of(base, f) : std::string_view(" "));
            return true;
          }
          if (g == 73) {
            out_.integer(73, std::clamp(lt->dash_count, 0, static_cast<int32_t>(TG_LTYPE_DASHES)));
            return true;
          }
          if (f.kind == Kind::Records) {
            const int n = std::clamp(lt->dash_count, 0, static_cast<int32_t>(TG_LTYPE_DASHES));
            for (int i = 0; i < n; ++i) out_.real(49, lt->dash[i].length);
            return true;
          }
          return false;
        }
        case TG_LAYER: {
          const auto* layer = static_cast<const layer_tbl*>(e);
          if (g == 70) {  // the editor's on and off is the colour's sign, never "frozen"
            out_.integer(70, 0);
            return true;
          }
          if (g == 62) {
            const int32_t c = dxf_color(colour.number);
            out_.integer(62, layer->status != 0 ? -c : c);
            return true;
          }
          if (g == 6) {
            out_.text(6, layer->ltype[0] ? text_of(base, f) : std::string_view("CONTINUOUS"));
            return true;
          }
          return false;
        }
        case TG_DIMSTYLE:
          if (g >= 270) return true;  // not in release 12
          if (g >= 176 && g <= 178) {
            out_.integer(g, dxf_color(read_as<int32_t>(base, f)));
            return true;
          }
          return false;
        default: return false;
      }
    });
    if (code == TG_LAYER && colour.rgb >= 0) {
      out_.text(1001, kAppName);
      out_.integer(1071, swap_red_blue(colour.rgb & 0xFFFFFF));
    }
  }

  // ---- BLOCKS ----
  void blocks_section() {
    section("BLOCKS");
    for_each_item(a_.blocks, [&](void* data, int32_t) {
      const auto* b = static_cast<const block_ent*>(data);
      if (b == nullptr || is_layout_block(*b) || !block_written(*b)) return;
      const std::string_view layer = b->layer[0] ? std::string_view(b->layer, strnlen(b->layer, TG_NAME_LEN))
                                                 : std::string_view("0");
      out_.text(0, "BLOCK");
      out_.hex(5, handles_.take(static_cast<uint32_t>(b->handle)));
      out_.text(8, layer);
      out_.text(2, std::string_view(b->name, strnlen(b->name, TG_NAME_LEN)));
      out_.integer(70, b->flags);
      out_.real(10, b->base.x);
      out_.real(20, b->base.y);
      out_.real(30, b->base.z);
      if (b->name2[0]) out_.text(3, std::string_view(b->name2, strnlen(b->name2, TG_NAME_LEN)));
      if (b->xref[0]) out_.text(1, std::string_view(b->xref, strnlen(b->xref, sizeof b->xref)));
      if (b->space != 0) out_.integer(67, b->space);
      runs_.for_each(b->entities, Runs::Members::Whole, [&](void* d, int32_t) {
        if (d) entity_out(*static_cast<const entity*>(d));
      });
      out_.text(0, "ENDBLK");
      out_.hex(5, handles_.take(0));
      out_.text(8, layer);
    });
    out_.text(0, "ENDSEC");
  }

  // ---- ENTITIES ----
  void entities_section() {
    section("ENTITIES");
    runs_.for_each(a_.entities, Runs::Members::Whole, [&](void* data, int32_t) {
      if (data && entity_written(*static_cast<const entity*>(data))) entity_out(*static_cast<const entity*>(data));
    });
    out_.text(0, "ENDSEC");
  }

  static std::string_view layer_of(const entity& e) {
    return e.layer[0] ? std::string_view(e.layer, strnlen(e.layer, TG_NAME_LEN)) : std::string_view("0");
  }

  void common(const entity& e, const char* name) {
    out_.text(0, name);
    out_.hex(5, handles_.take(e.handle));
    out_.text(8, layer_of(e));
    const std::string_view ltype(e.ltype, strnlen(e.ltype, TG_NAME_LEN));
    if (!ltype.empty() && ltype != "BYLAYER") out_.text(6, ltype);
    const int32_t c = dxf_color(e.color);
    if (c != TG_BYLAYER) out_.integer(62, c);
    if (e.elevation != 0.0) out_.real(38, e.elevation);
    if (e.thickness != 0.0) out_.real(39, e.thickness);
    if (e.paper_space != 0) out_.integer(67, e.paper_space);
  }

  void extrusion(const entity& e) {
    if (e.extrusion[0] == 0.0 && e.extrusion[1] == 0.0 && e.extrusion[2] == 1.0) return;
    out_.real(210, e.extrusion[0]);
    out_.real(220, e.extrusion[1]);
    out_.real(230, e.extrusion[2]);
  }

  // The control points of the extended data, and the store's POLYLINE flags
  // when the file's differ.
  void ext_data(const entity& e, bool with_flags, int32_t flags) {
    bool started = false;
    auto start = [&] {
      if (!started) out_.text(1001, kAppName);
      started = true;
    };
    if (with_flags) {
      start();
      out_.text(1000, kFlagsKey);
      out_.integer(1071, flags);
    }
    int32_t list = 0;
    for_each_item(e.extdata, [&](void* data, int32_t datatype) {
      if (data == nullptr || !is_control_point_list(datatype)) return;
      start();
      if (datatype != list) {
        out_.integer(1070, datatype);
        list = datatype;
      }
      const auto* p = static_cast<const poly_3d*>(data);
      out_.real(1010, p->x);
      out_.real(1020, p->y);
      out_.real(1030, p->z);
      out_.integer(1071, p->seq);
    });
  }

  void entity_out(const entity& e, bool owned = false) {
    if (const std::vector<EntityPtr>* s = stand_ins_of(e)) {
      for (const EntityPtr& x : *s) entity_out(*x);
      return;
    }
    const char* name = dxf_name(e.entity_type, owned);
    if (name == nullptr || e.geometry == nullptr) return;  // no release-12 form
    switch (e.entity_type) {
      case TG_POLYLINE: polyline(e); return;
      case TG_INSERT: insert(e); return;
      default: break;
    }
    common(e, name);
    const Layout& layout = *geometry_layout(e.entity_type == TG_3DLINE ? TG_LINE : e.entity_type);
    const char* g = static_cast<const char*>(e.geometry);
    if (e.entity_type == TG_VERTEX) {
      const int32_t flags = static_cast<const vertex_ent*>(e.geometry)->flags;
      fields_of(layout, g, [&](const Field& f, int code) {
        // Zero widths, bulge and tangent are what a reader assumes; face
        // indices belong to face records.
        if (code == 40 || code == 41 || code == 42 || code == 50) return read_as<double>(g, f) == 0.0;
        if (code >= 71 && code <= 74)
          return !is_face(flags) && read_as<int32_t>(g, f, code - 71) == 0;
        return false;
      });
    } else {
      fields_of(layout, g, [](const Field&, int) { return false; });
    }
    extrusion(e);
    ext_data(e, false, 0);
  }

  void seqend(std::string_view layer) {
    out_.text(0, "SEQEND");
    out_.hex(5, handles_.take(0));
    out_.text(8, layer);
  }

  void polyline(const entity& e) {
    const auto* pl = static_cast<const polyline_ent*>(e.geometry);
    const bool compact = (pl->flags & TG_PLINE_COMPACT) != 0;
    int32_t flags = pl->flags & ~TG_PLINE_COMPACT;
    int64_t points = 0, faces = 0;
    bool three_d = false;
    runs_.for_each_member(pl->vertices, [&](void* data, int32_t) {
      if (data == nullptr) return;
      if (compact) {
        const auto* pv = static_cast<const pvertex_ent*>(data);
        for (int32_t i = 0; i < pv->count; ++i) three_d = three_d || pv->points[i].z != 0.0;
        return;
      }
      const entity* v = as_entity(data, TG_VERTEX);
      if (v == nullptr) return;
      const int32_t vf = static_cast<const vertex_ent*>(v->geometry)->flags;
      if (is_face(vf))
        ++faces;
      else
        ++points;
      three_d = three_d || (vf & TG_VERTEX_3D);
    });
    // A curve of 3-D vertices is a 3-D polyline to every other reader; the
    // store's own flags travel in the extended data.
    if (!(flags & (TG_PLINE_3D | TG_PLINE_MESH | TG_PLINE_POLYFACE)) && three_d) flags |= TG_PLINE_3D;
    // A polyface's 71 and 72 count its points and faces; a polyline that
    // claims to be a polygon mesh too keeps its own M and N, which readers
    // check against its vertices.
    const bool polyface = (flags & TG_PLINE_POLYFACE) && !(flags & TG_PLINE_MESH);
    common(e, "POLYLINE");
    const char* g = static_cast<const char*>(e.geometry);
    fields_of(*geometry_layout(TG_POLYLINE), g, [&](const Field&, int code) {
      switch (code) {
        case 66: out_.integer(66, 1); return true;
        case 70: out_.integer(70, flags); return true;
        case 71:
          if (!polyface) return false;
          out_.integer(71, points);
          return true;
        case 72:
          if (!polyface) return false;
          out_.integer(72, faces);
          return true;
        default: return false;
      }
    });
    extrusion(e);
    ext_data(e, flags != pl->flags, pl->flags);
    const std::string_view layer = layer_of(e);
    runs_.for_each_member(pl->vertices, [&](void* data, int32_t) {
      if (data == nullptr) return;
      if (!compact) {
        if (const entity* v = as_entity(data, TG_VERTEX)) entity_out(*v, true);
        return;
      }
      const auto* pv = static_cast<const pvertex_ent*>(data);
      for (int32_t i = 0; i < pv->count; ++i) {
        out_.text(0, "VERTEX");
        out_.hex(5, handles_.take(0));
        out_.text(8, layer);
        out_.real(10, pv->points[i].x);
        out_.real(20, pv->points[i].y);
        out_.real(30, pv->points[i].z);
        if (flags & TG_PLINE_3D) out_.integer(70, TG_VERTEX_3D);
      }
    });
    seqend(layer);
  }

  void insert(const entity& e) {
    const auto* ins = static_cast<const insert_ent*>(e.geometry);
    const bool attribs = ll_get_list_count(ins->attribs) > 0;
    common(e, "INSERT");
    const char* g = static_cast<const char*>(e.geometry);
    fields_of(*geometry_layout(TG_INSERT), g, [&](const Field& f, int code) {
      switch (code) {
        case 66:
          if (attribs) out_.integer(66, 1);
          return true;
        case 70:
        case 71: return read_as<int32_t>(g, f) == 1;   // one column, one row
        case 44:
        case 45: return read_as<double>(g, f) == 0.0;  // no spacing
        default: return false;
      }
    });
    extrusion(e);
    ext_data(e, false, 0);
    if (!attribs) return;
    runs_.for_each_member(ins->attribs, [&](void* data, int32_t) {
      if (const entity* a = as_entity(data, TG_ATTRIB)) {
        common(*a, "ATTRIB");
        fields_of(*geometry_layout(TG_ATTRIB), static_cast<const char*>(a->geometry),
                  [](const Field&, int) { return false; });
        extrusion(*a);
        ext_data(*a, false, 0);
      }
    });
    seqend(layer_of(e));
  }

  const data_area& a_;
  const WriteOptions& opt_;
  GroupWriter out_;
  Runs runs_;
  Handles handles_;
  std::unordered_map<const entity*, std::vector<EntityPtr>> stand_ins_;
  std::map<std::string, uint64_t> converted_, not_written_;
  std::map<std::string, std::string> converted_kinds_;
  std::vector<std::pair<std::string, int32_t>> layouts_left_out_;
};

Result failed(int32_t status, const std::string& message) {
  Result r;
  r.status = status;
  r.message = message;
  return r;
}

}  // namespace

Result write(const data_area& area, const WriteOptions& options, std::FILE* out) noexcept {
  if (out == nullptr || area.hdr == nullptr) return failed(TG_DXF_BAD_ARGUMENT, "no file or no store");
  if (options.release >= 13 || options.release <= -13)
    return failed(TG_DXF_UNSUPPORTED, "only release 12 is written");
  try {
    Writer writer(area, options, out);
    writer.run();
    return writer.outcome();
  } catch (const Failure& f) {
    return failed(f.status(), f.what());
  } catch (const std::bad_alloc&) {
    return failed(TG_DXF_NO_MEMORY, "no memory");
  } catch (const std::exception& e) {
    return internal_error("the DXF writer", e);
  }
}

Result write_file(const data_area& area, const WriteOptions& options, const char* path) noexcept {
  if (path == nullptr || path[0] == '\0') return failed(TG_DXF_BAD_ARGUMENT, "no path");
  if (options.release >= 13 || options.release <= -13)
    return failed(TG_DXF_UNSUPPORTED, "only release 12 is written");
  namespace files = quillan::platform::files;
  try {
    const auto cannot = [path](const std::string& reason) {
      return failed(TG_DXF_WRITE_ERROR, std::string("cannot write ") + path + ": " + reason);
    };
    files::WriteAside file(path);
    if (!file.status()) return cannot(file.status().reason);
    std::FILE* out = ::fdopen(::dup(file.fd()), "wb");
    if (out == nullptr) return cannot(files::describe(errno));
    Result r = write(area, options, out);
    const int error = std::ferror(out) ? errno : 0;
    if (std::fclose(out) != 0 && r) return cannot(files::describe(errno));
    // A block the file refused says, as any other failure to write, which
    // file and why.
    if (error != 0 && (r || r.status == TG_DXF_WRITE_ERROR)) return cannot(files::describe(error));
    if (!r) return r;
    if (const files::Status committed = file.commit(); !committed) return cannot(committed.reason);
    return r;
  } catch (const std::bad_alloc&) {
    return failed(TG_DXF_NO_MEMORY, "no memory");
  }
}

}  // namespace quillan::dxf

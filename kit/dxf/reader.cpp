// The DXF reader: parses the whole file into records of its own (the
// staging), checks what the store's users rely on (face indices, mesh sizes,
// block nesting), and only then hands the records to the store.  A failure
// before the hand-over leaves the store untouched; a failure during it is
// undone, so the store is always either as before or holds the whole file.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "field_map.h"
#include "groups.h"
#include "quillan/blocks.h"
#include "quillan/dxf.h"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"

namespace quillan::dxf {

namespace {

// Blocks may insert blocks that insert blocks; beyond this depth a drawing
// is refused, since whoever expands it recursively would run out of stack.
constexpr int kMaxBlockDepth = 256;
// Mesh sizes, insert rows and columns, dash counts: 16-bit counts in DXF.
constexpr int32_t kMaxCount = 32767;
// A file's $HANDSEED above this is not taken: the seed would soon wrap round
// and hand out handles the store has given already.
constexpr uint32_t kMaxFileSeed = 0x7FFFFFFFu;
// The longest piece of an MTEXT's text, as DXF splits it.
constexpr size_t kMtextPiece = 250;

[[noreturn]] void no_memory() { throw Failure(TG_DXF_NO_MEMORY, 0, "no memory"); }

template <class T>
T* made(T* rec) {
  if (rec == nullptr) no_memory();
  return rec;
}

struct BlockDeleter {
  void operator()(block_ent* b) const noexcept { tg_purge_block(b); }
};
using BlockPtr = std::unique_ptr<block_ent, BlockDeleter>;

void release_entry(int32_t code, void* entry) noexcept {
  if (code == TG_VPORT)
    tg_purge_vport_tbl(static_cast<vport_tbl*>(entry));
  else
    tg_purge_layer_tbl(static_cast<layer_tbl*>(entry));  // the plain release of every entry
}

// A table entry being read, with its table code; released unless taken.
struct Entry {
  int32_t code = 0;
  void* rec = nullptr;
  Entry() = default;
  Entry(int32_t c, void* r) : code(c), rec(r) {}
  Entry(Entry&& o) noexcept : code(o.code), rec(o.rec) { o.rec = nullptr; }
  Entry& operator=(Entry&& o) noexcept {
    std::swap(code, o.code);
    std::swap(rec, o.rec);
    return *this;
  }
  ~Entry() {
    if (rec) release_entry(code, rec);
  }
  void* release() {
    void* r = rec;
    rec = nullptr;
    return r;
  }
};

void* create_geometry(int32_t type) {
  switch (type) {
    case TG_POINT: return tg_create_pnt_ent();
    case TG_LINE: return tg_create_line_ent();
    case TG_CIRCLE: return tg_create_circle_ent();
    case TG_ARC: return tg_create_arc_ent();
    case TG_TRACE: return tg_create_trace_ent();
    case TG_SOLID: return tg_create_solid_ent();
    case TG_TEXT: return tg_create_text_ent();
    case TG_SHAPE: return tg_create_shape_ent();
    case TG_ATTDEF: return tg_create_attdef_ent();
    case TG_ATTRIB: return tg_create_attrib_ent();
    case TG_POLYLINE: return tg_create_polyline_ent();
    case TG_VERTEX: return tg_create_vertex_ent();
    case TG_3DFACE: return tg_create_3dface_ent();
    case TG_DIMENSION: return tg_create_dim_ent();
    case TG_INSERT: return tg_create_insert_ent();
    case TG_VIEWPORT: return tg_create_viewport_ent();
    case TG_IMAGE: return tg_create_image_ent(0);  // a picture of a file, no raster of its own
    case TG_LEADER: return tg_create_leader_ent();
    case TG_MLINE: return tg_create_mline_ent();
    case TG_MTEXT: return tg_create_mtext_ent();
    case TG_RAY: return tg_create_ray_ent();
    case TG_XLINE: return tg_create_xline_ent();
    case TG_ELLIPSE: return tg_create_ellipse_ent();
    case TG_SPLINE: return tg_create_spline_ent();
    case TG_TOLERANCE: return tg_create_tolerance_ent();
    default: return nullptr;
  }
}

// What the reader needs of each entity kind, looked up once: its field
// table and group map, the offsets of its free-length texts, and whether a
// new record of it is a copy of the one its creator makes (the kinds whose
// creators do nothing but fill the field table's defaults).
struct KindInfo {
  const Layout* layout = nullptr;
  const GroupMap* groups = nullptr;
  std::vector<uint32_t> strings;
  bool copied = false;
};

constexpr int32_t kTypes = kEntityTypes;
static_assert(TG_TOLERANCE < kTypes, "every entity type has its place in the kind table");

// Indexed by entity type, kTypes of them.
const std::vector<KindInfo>& kind_table() {
  static const std::vector<KindInfo> kinds = [] {
    std::vector<KindInfo> all(kTypes);
    for (int32_t t = 0; t < kTypes; ++t) {
      KindInfo& k = all[static_cast<size_t>(t)];
      k.layout = fields::geometry_layout(t);
      if (k.layout == nullptr) continue;
      k.groups = &group_map(*k.layout);
      for (const Field& f : k.layout->fields)
        if (f.kind == Kind::String) k.strings.push_back(f.offset);
      switch (t) {
        case TG_POINT:
        case TG_LINE:
        case TG_CIRCLE:
        case TG_ARC:
        case TG_TRACE:
        case TG_SOLID:
        case TG_TEXT:
        case TG_SHAPE:
        case TG_ATTDEF:
        case TG_ATTRIB:
        case TG_POLYLINE:
        case TG_VERTEX:
        case TG_3DFACE:
        case TG_DIMENSION:
        case TG_INSERT: k.copied = true; break;
        default: break;
      }
    }
    return all;
  }();
  return kinds;
}

// New entities as the store's creators make them: a kind KindInfo::copied
// is copied from the record its creator made first, the same bytes without
// walking the field table each time; the others are made by their creators.
class Blanks {
 public:
  Blanks() = default;
  Blanks(const Blanks&) = delete;
  Blanks& operator=(const Blanks&) = delete;

  entity* entity_of(int32_t type, const KindInfo& kind) {
    EntityPtr e(copy<entity>(header_, sizeof(entity), [] { return tg_create_entity(); }));
    e->entity_type = type;
    if (kind.copied)
      e->geometry = copy<char>(geometry_[type], kind.layout->size,
                               [type] { return static_cast<char*>(create_geometry(type)); });
    else
      e->geometry = made(create_geometry(type));
    return e.release();
  }

 private:
  // A record of size bytes like the one create() makes; the first is made by
  // create() itself and kept as the pattern.
  template <class T, class Create>
  static T* copy(std::unique_ptr<char[]>& pattern, size_t size, Create&& create) {
    if (!pattern) {
      T* first = made(create());
      pattern.reset(new (std::nothrow) char[size]);
      if (!pattern) {
        kern_free(first);
        no_memory();
      }
      std::memcpy(pattern.get(), first, size);
      return first;
    }
    void* rec = kern_alloc(size);
    if (rec == nullptr) {
      tg_memerr("the DXF reader");
      no_memory();
    }
    std::memcpy(rec, pattern.get(), size);
    return static_cast<T*>(rec);
  }

  std::unique_ptr<char[]> header_;
  std::unique_ptr<char[]> geometry_[kTypes];
};

void* create_entry(int32_t code) {
  switch (code) {
    case TG_VPORT: return tg_create_vport_tbl(nullptr);
    case TG_LTYPE: return tg_create_ltype_tbl(TG_NONAME);
    case TG_LAYER: return tg_create_layer_tbl(nullptr);
    case TG_STYLE: return tg_create_style_tbl(nullptr);
    case TG_VIEW: return tg_create_view_tbl(nullptr);
    case TG_UCS: return tg_create_ucs_tbl(nullptr);
    case TG_APPID: return tg_create_appid_tbl(nullptr);
    case TG_DIMSTYLE: return tg_create_dimstyle_tbl(nullptr);
    default: return nullptr;
  }
}

int32_t table_code(std::string_view name) {
  for (int32_t code : kTableOrder)
    if (name == fields::table_layout(code)->name) return code;
  return 0;
}

int32_t entity_type(std::string_view name) {
  for (const EntityKind& k : kReadKinds)
    if (name == k.name) return k.type;
  return 0;
}

int32_t update_table(data_area* area, int32_t how, int32_t code, void* e) {
  switch (code) {
    case TG_VPORT: return tg_update_vport_table(area, how, static_cast<vport_tbl*>(e));
    case TG_LTYPE: return tg_update_ltype_table(area, how, static_cast<ltype_tbl*>(e));
    case TG_LAYER: return tg_update_layer_table(area, how, static_cast<layer_tbl*>(e));
    case TG_STYLE: return tg_update_style_table(area, how, static_cast<style_tbl*>(e));
    case TG_VIEW: return tg_update_view_table(area, how, static_cast<view_tbl*>(e));
    case TG_UCS: return tg_update_ucs_table(area, how, static_cast<ucs_tbl*>(e));
    case TG_APPID: return tg_update_appid_table(area, how, static_cast<appid_tbl*>(e));
    case TG_DIMSTYLE: return tg_update_dimstyle_table(area, how, static_cast<dimstyle_tbl*>(e));
    default: return 0;
  }
}

const char* entry_name(int32_t code, const void* e) {
  // Every entry kind the reader makes keeps its name in a field named "name"
  // or "$DIMSTYLE" (the dimension style's, shared with the header).
  const Layout& layout = *fields::table_layout(code);
  for (const Field& f : layout.fields)
    if (f.kind == Kind::Text && f.group == 2) return static_cast<const char*>(e) + f.offset;
  return "";
}

// The names a block's members insert (INSERT and DIMENSION blocks).
template <class F>
void for_each_inserted(const list_hdr* members, F&& visit) {
  for_each_item(members, [&](void* data, int32_t) {
    const auto* e = static_cast<const entity*>(data);
    if (e == nullptr || e->geometry == nullptr) return;
    if (e->entity_type == TG_INSERT)
      visit(std::string_view(static_cast<const insert_ent*>(e->geometry)->block,
                             strnlen(static_cast<const insert_ent*>(e->geometry)->block,
                                     TG_NAME_LEN)));
    else if (e->entity_type == TG_DIMENSION)
      visit(std::string_view(static_cast<const dim_ent*>(e->geometry)->block,
                             strnlen(static_cast<const dim_ent*>(e->geometry)->block,
                                     TG_NAME_LEN)));
  });
}

std::string_view name_of(const char (&field)[TG_NAME_LEN]) {
  return {field, strnlen(field, TG_NAME_LEN)};
}

// ---- The staged drawing ----------------------------------------------------

// The layers the staged entities name, in the order a walk of the drawing
// meets them (each block's layer, then its members'; then the entities';
// an entity's own, then its vertices' or attributes'), a run of one name
// kept once: what add_missing_layers looks at, gathered while each entity
// is at hand rather than by a walk over them all at the end.
struct LayerUses {
  std::vector<std::vector<std::string>> blocks;  // one a block, as Staging::blocks
  std::vector<std::string> entities;

  static void add(std::vector<std::string>& to, const char (&field)[TG_NAME_LEN]) {
    const std::string_view name = name_of(field);
    if (to.empty() || to.back() != name) to.emplace_back(name);
  }
  static void add_entity(std::vector<std::string>& to, const entity& e) {
    add(to, e.layer);
    const list_hdr* subs = nullptr;
    if (e.entity_type == TG_POLYLINE && e.geometry &&
        !(static_cast<const polyline_ent*>(e.geometry)->flags & TG_PLINE_COMPACT))
      subs = static_cast<const polyline_ent*>(e.geometry)->vertices;
    else if (e.entity_type == TG_INSERT && e.geometry)
      subs = static_cast<const insert_ent*>(e.geometry)->attribs;
    for_each_item(subs, [&](void* data, int32_t) {
      if (data) add_entity(to, *static_cast<const entity*>(data));
    });
  }
};

struct Staging {
  header hdr{};                 // the store's header with the file's variables
  bool have_seed = false;
  uint32_t file_seed = 0;
  std::vector<Entry> entries;   // in file order, tables one after the other
  std::vector<block_ent*> blocks;
  std::vector<entity*> entities;
  TextContext texts;
  std::map<std::string, uint64_t> skipped;  // entities left out, by kind
  std::vector<std::string> notes;           // what was read with leniency
  std::unordered_map<const void*, int32_t> layer_rgb;  // LAYER entries' exact colours, by record
  LayerUses layer_uses;

  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    for (block_ent* b : blocks) tg_purge_block(b);
    for (entity* e : entities) tg_purge_entity(e);
  }
};

// ---- Parsing ---------------------------------------------------------------

class Parser {
 public:
  Parser(GroupReader& in, Staging& st) : in_(in), st_(st) {}

  void run() {
    bool eof = false;
    while (in_.next()) {
      expect_zero("SECTION");
      if (in_.value() == "EOF") {
        eof = true;
        break;
      }
      if (in_.value() == "ENDSEC") {  // one too many: it closes nothing
        note("a stray ENDSEC between sections (line " + std::to_string(in_.line() - 1) + ") was passed over");
        continue;
      }
      if (in_.value() != "SECTION")
        in_.fail(TG_DXF_SYNTAX, "\"" + std::string(in_.value().substr(0, 40)) +
                                    "\" where a SECTION belongs");
      if (!in_.next()) truncated("a SECTION");
      if (in_.code() != 2) in_.fail(TG_DXF_SYNTAX, "a SECTION without its name (group 2)");
      const std::string name(in_.value());
      if (name == "HEADER")
        header_section();
      else if (name == "TABLES")
        tables_section();
      else if (name == "BLOCKS")
        blocks_section();
      else if (name == "ENTITIES")
        entities_section();
      else
        skip_section();
    }
    if (!eof) truncated("the drawing");
  }

 private:
  [[noreturn]] void truncated(const char* where) {
    throw Failure(TG_DXF_TRUNCATED, in_.line(),
                  std::string("the file ends inside ") + where + " (no EOF)");
  }

  void expect_zero(const char* what) {
    if (in_.code() != 0)
      in_.fail(TG_DXF_SYNTAX, "group " + std::to_string(in_.code()) + " where a " + what +
                                  " belongs (group 0)");
  }

  // Passes over groups up to the next group 0, which is read again next.
  void skip_to_zero(const char* where) {
    while (in_.next()) {
      if (in_.code() == 0) {
        in_.push_back();
        return;
      }
    }
    truncated(where);
  }

  void skip_section() {
    while (in_.next())
      if (in_.code() == 0 && in_.value() == "ENDSEC") return;
    truncated("a section");
  }

  // ---- HEADER ----
  // Texts wait for the header's end: how they are encoded ($ACADVER,
  // $DWGCODEPAGE) may come after them.
  void header_section() {
    const Field* var = nullptr;
    bool seed = false;
    std::vector<std::pair<Slot, std::string>> texts;
    std::string acadver, codepage;
    while (in_.next()) {
      const int code = in_.code();
      if (code == 0) {
        if (in_.value() != "ENDSEC")
          in_.fail(TG_DXF_SYNTAX, "\"" + std::string(in_.value().substr(0, 40)) + "\" inside the HEADER");
        // A stray ENDSEC among the variables: the header goes on after it.
        if (in_.next()) {
          in_.push_back();
          if (in_.code() == 9) {
            note("a stray ENDSEC inside the HEADER (line " + std::to_string(in_.line() - 3) + ") was passed over");
            continue;
          }
        }
        if (!st_.texts.codec.choose(acadver, codepage))
          note("the code page " + codepage + " is not known; its texts were read as " + std::string(kWrittenCodepage));
        for (const auto& [slot, raw] : texts) store_text(slot, reinterpret_cast<char*>(&st_.hdr), raw, st_.texts);
        return;
      }
      if (code == 9) {
        const std::string name(in_.value());
        var = fields::header_variable(name);
        seed = name == "$HANDSEED";
        continue;
      }
      if (var == nullptr) continue;
      if (seed) {
        if (code == 5) take_seed();
        continue;
      }
      for (int i = 0; i < var->count; ++i) {
        if (var->group + i * var->step != code) continue;
        const Slot slot{var, i, name_kind(fields::header_layout, *var)};
        if (var->kind == Kind::Text) {
          texts.emplace_back(slot, std::string(in_.value()));
          if (std::string_view(var->name) == "$ACADVER") acadver = in_.value();
          if (std::string_view(var->name) == "$DWGCODEPAGE") codepage = in_.value();
        } else {
          store_value(slot, reinterpret_cast<char*>(&st_.hdr), in_, st_.texts);
        }
        break;
      }
    }
    truncated("the HEADER");
  }

  void note(std::string text) { st_.notes.push_back(std::move(text)); }

  void take_seed() {
    const std::string_view v = in_.value();
    if (v.empty() || v.size() > 8) return;
    for (char c : v)
      if (tg_hexnum(static_cast<unsigned char>(c)) < 0) return;
    const uint32_t seed = tg_hex2uint(std::string(v).c_str());
    if (seed <= kMaxFileSeed) {
      st_.have_seed = true;
      st_.file_seed = seed;
    }
  }

  // ---- TABLES ----
  // The next "0 <kind>" of a section; false at the section's ENDSEC.
  bool next_of(const char* kind, const char* where) {
    if (!in_.next()) truncated(where);
    expect_zero(kind);
    if (in_.value() == "ENDSEC") return false;
    if (in_.value() != kind)
      in_.fail(TG_DXF_SYNTAX, "\"" + std::string(in_.value().substr(0, 40)) + "\" where a " + kind +
                                  " belongs");
    return true;
  }

  void tables_section() {
    while (next_of("TABLE", "the TABLES")) {
      if (!in_.next()) truncated("a TABLE");
      if (in_.code() != 2) in_.fail(TG_DXF_SYNTAX, "a TABLE without its name (group 2)");
      const std::string name(in_.value());
      const int32_t code = table_code(name);
      skip_to_zero("a TABLE");
      for (;;) {
        if (!in_.next()) truncated("a TABLE");
        if (in_.value() == "ENDTAB") break;
        if (in_.value() == "ENDSEC" || in_.value() == "EOF" || in_.value() == "TABLE")
          in_.fail(TG_DXF_SYNTAX, "the table " + name + " has no ENDTAB");
        if (code != 0 && in_.value() == name)
          table_entry(code);
        else
          skip_to_zero("a TABLE");
      }
    }
  }

  void table_entry(int32_t code) {
    Entry entry(code, made(create_entry(code)));
    char* base = static_cast<char*>(entry.rec);
    const GroupMap& map = group_map(*fields::table_layout(code));
    const GroupMap& dash_map = group_map(fields::ltype_dash_layout);
    bool named = false;
    std::string handle;
    int dash = -1;
    int32_t layer_color = 7;
    bool layer_off = false;
    bool layer_ours = false;  // inside extended data of "QUILLAN"
    int32_t layer_rgb = -1;
    if (code == TG_LTYPE) static_cast<ltype_tbl*>(entry.rec)->description[0] = '\0';
    while (in_.next()) {
      const int g = in_.code();
      if (g == 0) {
        in_.push_back();
        break;
      }
      // The file's handle (105 for a dimension style, whose 5 is $DIMBLK): the
      // table gives its own.  A layer's is kept for viewports that name it.
      if (code == TG_DIMSTYLE ? g == 105 : (g == 5 && code != TG_LAYER)) continue;
      if (code == TG_LTYPE) {
        auto* lt = static_cast<ltype_tbl*>(entry.rec);
        if (g == 49) {
          if (++dash < TG_LTYPE_DASHES) lt->dash[dash].length = in_.real();
          continue;
        }
        if (g == 73) {
          lt->dash_count = std::min(in_.integer_in(0, kMaxCount, "dash count"),
                                    static_cast<int32_t>(TG_LTYPE_DASHES));
          continue;
        }
        if (dash >= 0 && dash < TG_LTYPE_DASHES) {
          if (const Slot* s = dash_map.find(g)) {
            store_value(*s, reinterpret_cast<char*>(&lt->dash[dash]), in_, st_.texts);
            continue;
          }
        }
      } else if (code == TG_LAYER) {
        if (g == 62) {
          const int32_t c = in_.integer();
          layer_off = c < 0;
          const int32_t m = c < 0 ? (c == INT32_MIN ? 0 : -c) : c;
          layer_color = (m <= TG_BYLAYER || (m >= TG_SYSCOLOR_FIRST && m <= TG_SYSCOLOR_LAST)) ? m : 7;
          continue;
        }
        if (g == 70) {
          if (in_.integer() & 1) layer_off = true;  // frozen: off for the editor
          continue;
        }
        if (g == 1001) {
          layer_ours = in_.value() == kAppName;
          continue;
        }
        if (g == 1071 && layer_ours && layer_rgb < 0) {
          const int32_t v = in_.integer();
          if (v >= 0 && v <= 0xFFFFFF)
            layer_rgb = swap_red_blue(v);
          else
            note("a layer colour of " + std::to_string(v) + " (line " + std::to_string(in_.line()) +
                 ") was passed over: the layer keeps its colour number");
          continue;
        }
      } else if (code == TG_VPORT && (g == 42 || g == 73)) {
        continue;  // lens and fast zoom: not kept
      }
      if (code == TG_LAYER && g == 5) {
        handle.assign(in_.value());
        continue;
      }
      const Slot* s = map.find(g);
      if (s == nullptr) continue;
      store_value(*s, base, in_, st_.texts);
      if (g == 2) named = true;
    }
    if (!named || entry_name(code, entry.rec)[0] == '\0') return;  // an entry without a name
    switch (code) {
      case TG_LAYER: {
        auto* layer = static_cast<layer_tbl*>(entry.rec);
        layer->status = layer_off ? 0x81 : 0;
        tg_set_layer_color(layer, layer_color);
        if (layer->ltype[0] == '\0') tg_strcpy(layer->ltype, TG_NAME_LEN, "CONTINUOUS");
        if (!handle.empty()) layer_names_[handle] = layer->name;
        if (layer_rgb >= 0) st_.layer_rgb[layer] = layer_rgb;
        break;
      }
      case TG_LTYPE: {
        auto* lt = static_cast<ltype_tbl*>(entry.rec);
        if (std::string_view(lt->description) == " ") lt->description[0] = '\0';
        break;
      }
      case TG_VPORT: {
        auto* vp = static_cast<vport_tbl*>(entry.rec);
        vp->active = strcasecmp(vp->name, "*ACTIVE") == 0 ? 1 : 0;
        break;
      }
      default: break;
    }
    st_.entries.push_back(std::move(entry));
  }

  // ---- BLOCKS ----
  void blocks_section() {
    while (next_of("BLOCK", "the BLOCKS")) block();
  }

  void block() {
    const uint64_t at = in_.line();
    BlockPtr b(made(tg_create_block_ent()));
    const GroupMap& map = group_map(fields::block_layout);
    while (in_.next()) {
      if (in_.code() == 0) {
        in_.push_back();
        break;
      }
      if (in_.code() == 5) continue;
      if (const Slot* s = map.find(in_.code())) store_value(*s, reinterpret_cast<char*>(b.get()), in_, st_.texts);
    }
    if (b->name[0] == '\0') throw Failure(TG_DXF_SYNTAX, at, "a BLOCK without a name");
    if (b->layer[0] == '\0') tg_strcpy(b->layer, TG_NAME_LEN, "0");
    std::vector<std::string> layers;
    LayerUses::add(layers, b->layer);
    for (;;) {
      if (!in_.next()) truncated("a BLOCK");
      const std::string_view v = in_.value();
      if (v == "ENDBLK") {
        skip_to_zero("a BLOCK");
        break;
      }
      if (v == "ENDSEC" || v == "EOF" || v == "BLOCK")
        in_.fail(TG_DXF_SYNTAX, "the block " + std::string(b->name) + " has no ENDBLK");
      EntityPtr e = entity_or_skip();
      if (!e) continue;
      LayerUses::add_entity(layers, *e);
      const int32_t type = e->entity_type;
      if (tg_add_block_entlist_item(b.get(), LL_LAST, e.get(), type) == 0) no_memory();
      e.release();
    }
    st_.layer_uses.blocks.reserve(st_.blocks.size() + 1);
    st_.blocks.push_back(b.get());
    b.release();
    st_.layer_uses.blocks.push_back(std::move(layers));
  }

  // The control points and flags kept in the extended data of "QUILLAN".
  struct ExtData {
    bool ours = false;
    int32_t list = 0;          // the datatype of the list being read, 0 for none
    int32_t index = 0;
    poly_3d* last = nullptr;
    bool flags_next = false;
    bool have_flags = false;
    int32_t flags = 0;
  };

  // ---- ENTITIES ----
  void entities_section() {
    while (in_.next()) {
      expect_zero("entity");
      if (in_.value() == "ENDSEC") {
        return;
      }
      if (in_.value() == "EOF" || in_.value() == "SECTION")
        in_.fail(TG_DXF_SYNTAX, "the ENTITIES section has no ENDSEC");
      EntityPtr e = entity_or_skip();
      if (!e) continue;
      LayerUses::add_entity(st_.layer_uses.entities, *e);
      st_.entities.push_back(e.get());
      e.release();
    }
    truncated("the ENTITIES");
  }

  // The entity whose "0 <name>" was just read, or none (its groups passed
  // over, and counted) for a kind the store has no record of.
  EntityPtr entity_or_skip() {
    if (in_.value() == "LWPOLYLINE") return lwpolyline();
    const int32_t type = entity_type(in_.value());
    if (type == 0) {
      ++st_.skipped[std::string(in_.value().substr(0, 64))];
      skip_to_zero("an entity");
      return nullptr;
    }
    ExtData x;
    EntityPtr e = entity_groups(type, x);
    if (type == TG_POLYLINE) polyline_tail(*e, x);
    if (type == TG_INSERT) insert_tail(*e);
    return e;
  }

  // The lists of the later releases' entities, as their groups come: the
  // point or record the next groups of a list add to.
  struct Lists {
    poly_3d* point = nullptr;    // the last control, fit or leader point
    int point_list = 0;          // its group (10 or 11)
    mlvert* vertex = nullptr;    // the multiline vertex being read
    int element = -1;            // its element being read
    std::string text;            // the text of an MTEXT, all its pieces
  };

  poly_3d* new_point(list_hdr& list, double x) {
    poly_3d* p = made(tg_create_poly_3d());
    tg_set_poly_3d(x, 0, 0, ll_get_list_count(&list), p);
    if (!ll_add_list_item(&list, LL_LAST, p, TG_DT_POLY_3D)) {
      tg_purge_poly_3d(p);
      no_memory();
    }
    return p;
  }

  void new_number(list_hdr& list, double v) {
    rnumber* r = made(tg_create_rnumber());
    r->value = v;
    if (!ll_add_list_item(&list, LL_LAST, r, TG_DT_RNUMBER)) {
      tg_purge_rnumber(r);
      no_memory();
    }
  }

  // A point of a list: group `first` starts it, +10 and +20 give y and z.
  bool list_point(list_hdr& list, int first, int g, Lists& l) {
    if (g == first) {
      l.point = new_point(list, in_.real());
      l.point_list = first;
      return true;
    }
    if ((g == first + 10 || g == first + 20) && l.point && l.point_list == first) {
      (g == first + 10 ? l.point->y : l.point->z) = in_.real();
      return true;
    }
    return false;
  }

  // The groups of an entity's lists; true when the group was one of them.
  bool list_group(entity& e, int g, Lists& l) {
    switch (e.entity_type) {
      case TG_SPLINE: {
        auto* sp = static_cast<spline_ent*>(e.geometry);
        if (g == 40) {
          new_number(sp->knots, in_.real());
          return true;
        }
        if (g == 41) {
          new_number(sp->weights, in_.real());
          return true;
        }
        return list_point(sp->control, 10, g, l) || list_point(sp->fit, 11, g, l);
      }
      case TG_LEADER: return list_point(static_cast<leader_ent*>(e.geometry)->vertices, 10, g, l);
      case TG_MTEXT:
        if (g == 1 || g == 3) {
          l.text += in_.value();
          return true;
        }
        return false;
      case TG_MLINE: return mline_group(*static_cast<mline_ent*>(e.geometry), g, l);
      case TG_VIEWPORT:
        if (g == 331) {  // a frozen layer, by the handle of its LAYER entry
          auto it = layer_names_.find(std::string(in_.value()));
          if (it != layer_names_.end()) {
            auto* vp = static_cast<viewport_ent*>(e.geometry);
            if (vp->frozen_layers == nullptr) vp->frozen_layers = made(ll_create_list());
            char* name = made(tg_create_char_array(static_cast<int32_t>(it->second.size())));
            std::memcpy(name, it->second.c_str(), it->second.size() + 1);
            if (!ll_add_list_item(vp->frozen_layers, LL_LAST, name, TG_DT_CHAR_ARRAY)) {
              tg_purge_char_array(name);
              no_memory();
            }
          }
          return true;
        }
        return false;
      default: return false;
    }
  }

  // MLINE vertices: 11 starts one (12 its direction, 13 its miter), 74
  // starts an element of it with its parameters (41), 75 its fill (42).
  bool mline_group(mline_ent& ml, int g, Lists& l) {
    auto axis = [&](pnt_3d& p, int base) {
      const double v = in_.real();
      (g == base ? p.x : g == base + 10 ? p.y : p.z) = v;
    };
    const int family = g % 10 == 1 || g % 10 == 2 || g % 10 == 3 ? g % 10 : 0;
    if (g == 11) {
      l.vertex = made(tg_create_mlvert());
      if (!ll_add_list_item(&ml.vertices, LL_LAST, l.vertex, TG_DT_MLVERT)) {
        tg_purge_mlvert(l.vertex);
        l.vertex = nullptr;
        no_memory();
      }
      l.element = -1;
      l.vertex->point.x = in_.real();
      return true;
    }
    if (l.vertex == nullptr) return false;
    if (family != 0 && g >= 11 && g <= 33) {
      pnt_3d& p = family == 1 ? l.vertex->point : family == 2 ? l.vertex->direction : l.vertex->miter;
      axis(p, 10 + family);
      return true;
    }
    if (g == 74) {
      const int32_t n = in_.integer_in(0, kMaxCount, "multiline parameter count");
      params_kept_ = fills_kept_ = 0;
      if (++l.element < TG_MLINE_ELEMENTS) {
        l.vertex->element_count = l.element + 1;
        l.vertex->element[l.element].param_count = std::min(n, static_cast<int32_t>(TG_MLVERT_PARAMS));
        l.vertex->element[l.element].fill_count = 0;
      }
      return true;
    }
    if (l.element < 0 || l.element >= TG_MLINE_ELEMENTS) return g == 41 || g == 42 || g == 75;
    mlvert_element& el = l.vertex->element[l.element];
    if (g == 41 || g == 42) {
      // Parameters past what the record holds are read and not kept.
      const double v = in_.real();
      int32_t& kept = g == 41 ? params_kept_ : fills_kept_;
      double* to = g == 41 ? el.param : el.fill;
      if (kept < TG_MLVERT_PARAMS) to[kept] = v;
      ++kept;
      return true;
    }
    if (g == 75) {
      el.fill_count = std::min(in_.integer_in(0, kMaxCount, "multiline fill count"),
                               static_cast<int32_t>(TG_MLVERT_PARAMS));
      fills_kept_ = 0;
      return true;
    }
    return false;
  }

  // What the lists and texts read make of a record's counts and pieces.
  void finish_lists(entity& e, Lists& l) {
    switch (e.entity_type) {
      case TG_SPLINE: {
        auto* sp = static_cast<spline_ent*>(e.geometry);
        sp->knot_count = ll_get_list_count(&sp->knots);
        sp->control_count = ll_get_list_count(&sp->control);
        sp->fit_count = ll_get_list_count(&sp->fit);
        break;
      }
      case TG_LEADER: {
        auto* ld = static_cast<leader_ent*>(e.geometry);
        ld->vertex_count = ll_get_list_count(&ld->vertices);
        break;
      }
      case TG_MLINE: {
        auto* ml = static_cast<mline_ent*>(e.geometry);
        ml->vertex_count = ll_get_list_count(&ml->vertices);
        break;
      }
      case TG_MTEXT: {
        // Decoded as one text, then in pieces of at most 250 bytes as DXF
        // holds them; the last piece is the group 1 of the file.
        const std::string_view text = st_.texts.decode(l.text);
        auto* mt = static_cast<mtext_ent*>(e.geometry);
        size_t at = 0;
        do {
          const size_t n = std::min<size_t>(kMtextPiece, text.size() - at);
          char* piece = made(tg_create_char_array(static_cast<int32_t>(n)));
          std::memcpy(piece, text.data() + at, n);
          piece[n] = '\0';
          if (!ll_add_list_item(&mt->pieces, LL_LAST, piece, TG_DT_CHAR_ARRAY)) {
            tg_purge_char_array(piece);
            no_memory();
          }
          at += n;
        } while (at < text.size());
        break;
      }
      default: break;
    }
  }

  // An LWPOLYLINE as release 12 has it: a POLYLINE of VERTEX entities, the
  // elevation in its point, one width for all (43) as its default widths,
  // each vertex with its widths and bulge.
  EntityPtr lwpolyline() {
    const uint64_t at = in_.line();
    EntityPtr e(made(tg_create_entity()));
    e->entity_type = TG_POLYLINE;
    auto* pl = made(tg_create_polyline_ent());
    e->geometry = pl;
    const GroupMap& common = group_map(fields::entity_layout);
    ExtData x;
    vertex_ent* v = nullptr;
    int32_t color = TG_BYLAYER;
    for (;;) {
      if (!in_.next()) truncated("an entity");
      const int g = in_.code();
      if (g == 0) {
        in_.push_back();
        break;
      }
      if (g >= 1000) {
        ext_data(*e, x);
        continue;
      }
      switch (g) {
        case 5:
        case 90:
        case 91: continue;  // handle, vertex count and vertex ids: the list says it
        case 10: {
          EntityPtr ve(made(tg_create_entity()));
          ve->entity_type = TG_VERTEX;
          v = made(tg_create_vertex_ent());
          ve->geometry = v;
          v->point.x = in_.real();
          if (pl->vertices == nullptr) pl->vertices = made(ll_create_list());
          if (!ll_add_list_item(pl->vertices, LL_LAST, ve.get(), TG_DT_VERTEX)) no_memory();
          ve.release();
          continue;
        }
        case 20:
        case 40:
        case 41:
        case 42:
          if (v != nullptr) (g == 20 ? v->point.y : g == 40 ? v->start_width : g == 41 ? v->end_width : v->bulge) = in_.real();
          continue;
        case 43: pl->start_width = pl->end_width = in_.real(); continue;
        case 38: pl->point.z = in_.real(); continue;
        case 70: pl->flags = in_.integer() & (TG_PLINE_CLOSED | 128); continue;  // closed, linetype generation
        case 62: color = in_.integer(); continue;
        default:
          if (const Slot* c = common.find(g)) store_value(*c, reinterpret_cast<char*>(e.get()), in_, st_.texts);
          continue;
      }
    }
    if (e->layer[0] == '\0') tg_strcpy(e->layer, TG_NAME_LEN, "0");
    if (e->ltype[0] == '\0') tg_strcpy(e->ltype, TG_NAME_LEN, "BYLAYER");
    tg_set_entity_color(e.get(), color);
    // Each vertex on the polyline's layer, as release 12 writes them.
    for_each_item(pl->vertices, [&](void* data, int32_t) {
      entity* ve = static_cast<entity*>(data);
      std::memcpy(ve->layer, e->layer, TG_NAME_LEN);
    });
    pl->vertices_follow = ll_get_list_count(pl->vertices) > 0 ? 1 : 0;
    check_polyline(*pl, at);
    return e;
  }

  void ext_data(entity& e, ExtData& x) {
    const int g = in_.code();
    if (g == 1001) {
      x = ExtData{};
      x.ours = in_.value() == kAppName;
      return;
    }
    if (!x.ours) return;
    switch (g) {
      case 1000: x.flags_next = in_.value() == kFlagsKey; return;
      case 1070: {
        const int32_t dt = in_.integer();
        x.list = is_control_point_list(dt) ? dt : 0;  // an unknown list is passed over
        x.index = 0;
        x.last = nullptr;
        return;
      }
      case 1071: {
        const int32_t v = in_.integer();
        if (x.flags_next) {
          x.flags = v;
          x.have_flags = true;
          x.flags_next = false;
        } else if (x.last) {
          x.last->seq = v;
        }
        return;
      }
      case 1010: {
        if (x.list == 0) return;
        const double px = in_.real();
        if (e.extdata == nullptr) e.extdata = made(ll_create_list());
        poly_3d* p = made(tg_create_poly_3d());
        tg_set_poly_3d(px, 0, 0, x.index++, p);
        if (!ll_add_list_item(e.extdata, LL_LAST, p, x.list)) {
          tg_purge_poly_3d(p);
          no_memory();
        }
        x.last = p;
        return;
      }
      case 1020:
        if (x.last) x.last->y = in_.real();
        return;
      case 1030:
        if (x.last) x.last->z = in_.real();
        return;
      default: return;
    }
  }

  EntityPtr entity_groups(int32_t type, ExtData& x) {
    const uint64_t at = in_.line();
    // The kinds read are those of kReadKinds, every one of them with a field table.
    const KindInfo& kind = kinds_[static_cast<size_t>(type)];
    EntityPtr e(blanks_.entity_of(type, kind));
    char* geometry = static_cast<char*>(e->geometry);
    const GroupMap& own = *kind.groups;
    const GroupMap& common = common_groups_;
    int32_t color = TG_BYLAYER;
    bool ended = false;
    bool embedded = false;
    Lists lists;
    params_kept_ = fills_kept_ = 0;
    while (in_.next()) {
      const int g = in_.code();
      if (g == 0) {
        in_.push_back();
        ended = true;
        break;
      }
      if (g >= 1000) {
        ext_data(*e, x);
        continue;
      }
      if (g == 5) continue;  // the store gives every entity its own handle
      // An object inside the entity (the MTEXT of an attribute, the columns
      // of an MTEXT) repeats the entity's groups: it is not kept.
      if (g == 101) embedded = true;
      if (embedded) continue;
      if (list_group(*e, g, lists)) continue;
      if (const Slot* s = own.find(g)) {
        store_value(*s, geometry, in_, st_.texts);
      } else if (g == 8) {
        layer(*e);
      } else if (g == 62) {
        color = in_.integer();
      } else if (const Slot* c = common.find(g)) {
        store_value(*c, reinterpret_cast<char*>(e.get()), in_, st_.texts);
      }
    }
    if (!ended) truncated("an entity");
    finish_lists(*e, lists);
    // The store's rules for every header: a named layer and line type, a
    // colour its setter takes (else BYLAYER).
    if (e->layer[0] == '\0') tg_strcpy(e->layer, TG_NAME_LEN, "0");
    if (e->ltype[0] == '\0') tg_strcpy(e->ltype, TG_NAME_LEN, "BYLAYER");
    tg_set_entity_color(e.get(), color);
    // Free-length texts are never missing: their users take them as given.
    for (const uint32_t offset : kind.strings) {
      char* text = nullptr;
      std::memcpy(&text, geometry + offset, sizeof text);
      if (text == nullptr) {
        text = made(tg_create_char_array(0));
        std::memcpy(geometry + offset, &text, sizeof text);
      }
    }
    if (type == TG_POLYLINE) {
      auto* pl = static_cast<polyline_ent*>(e->geometry);
      pl->flags &= ~TG_PLINE_COMPACT;  // the file's vertices are VERTEX entities
      // A polyface's 71 and 72 count its vertices and faces: the store counts
      // its list instead.
      if (!(pl->flags & TG_PLINE_POLYFACE)) {
        check_count(pl->m_count, at, "mesh M count");
        check_count(pl->n_count, at, "mesh N count");
      }
    } else if (type == TG_INSERT) {
      auto* ins = static_cast<insert_ent*>(e->geometry);
      if (ins->columns == 0) ins->columns = 1;
      if (ins->rows == 0) ins->rows = 1;
      check_count(ins->columns, at, "insert column count");
      check_count(ins->rows, at, "insert row count");
    }
    return e;
  }

  // The entity's layer; entities come in runs on one, which is stored once.
  void layer(entity& e) {
    if (!have_last_layer_ || in_.value() != last_layer_text_) {
      store_value(*common_groups_.find(8), reinterpret_cast<char*>(&e), in_, st_.texts);
      last_layer_text_.assign(in_.value());
      have_last_layer_ = true;
      std::memcpy(last_layer_, e.layer, sizeof last_layer_);
      return;
    }
    std::memcpy(e.layer, last_layer_, sizeof last_layer_);
  }

  void check_count(int32_t v, uint64_t at, const char* what) {
    if (v < 0 || v > kMaxCount)
      throw Failure(TG_DXF_LIMIT, at, std::string(what) + " " + std::to_string(v) + " outside 0.." +
                                          std::to_string(kMaxCount));
  }

  // Reads sub-entities of `kind` up to SEQEND into list (made on first use,
  // datatype `datatype`).  A missing SEQEND ends the list at the next entity.
  void sub_entities(const char* kind, int32_t type, list_hdr*& list, int32_t datatype) {
    while (in_.next()) {
      if (in_.value() == kind) {
        ExtData x;
        EntityPtr v = entity_groups(type, x);
        if (list == nullptr) list = made(ll_create_list());
        if (!ll_add_list_item(list, LL_LAST, v.get(), datatype)) no_memory();
        v.release();
        continue;
      }
      if (in_.value() == "SEQEND") {
        skip_to_zero("a SEQEND");
      } else {
        in_.push_back();
      }
      return;
    }
    truncated("an entity");
  }

  void polyline_tail(entity& e, const ExtData& x) {
    const uint64_t at = in_.line();
    auto* pl = static_cast<polyline_ent*>(e.geometry);
    const bool store_flags = x.have_flags;
    const int32_t marked = x.flags;
    sub_entities("VERTEX", TG_VERTEX, pl->vertices, TG_DT_VERTEX);
    pl->vertices_follow = ll_get_list_count(pl->vertices) > 0 ? 1 : 0;
    check_polyline(*pl, at);
    if (pl->flags & TG_PLINE_POLYFACE) pl->m_count = pl->n_count = 0;  // the store counts its list
    if (!store_flags) return;
    // The store's own flags may only drop the 3-D bit a curve was written
    // with, or ask for compact vertices on a plain polyline.
    const int32_t file = pl->flags;
    const int32_t diff = marked ^ file;
    const bool fits = (diff & ~(TG_PLINE_3D | TG_PLINE_COMPACT)) == 0 &&
                      !((marked & TG_PLINE_3D) && !(file & TG_PLINE_3D)) &&
                      !((marked & TG_PLINE_COMPACT) &&
                        (file & (TG_PLINE_MESH | TG_PLINE_POLYFACE)));
    if (!fits) return;
    if (marked & TG_PLINE_COMPACT) make_compact(*pl);
    pl->flags = marked;
  }

  // The vertices as one compact-vertex record; the VERTEX entities go.
  static void make_compact(polyline_ent& pl) {
    const int32_t n = ll_get_list_count(pl.vertices);
    pvertex_ent* pv = made(tg_create_pvertex_ent(n));
    int32_t i = 0;
    for_each_item(pl.vertices, [&](void* data, int32_t) {
      const auto* v = static_cast<const entity*>(data);
      if (v && v->geometry && i < n) pv->points[i++] = static_cast<const vertex_ent*>(v->geometry)->point;
    });
    pv->count = i;
    list_hdr* list = ll_create_list();
    if (list == nullptr || !ll_add_list_item(list, LL_LAST, pv, TG_DT_VERTEX)) {
      if (list) ll_purge_list(list);
      tg_purge_pvertex_ent(pv);
      no_memory();
    }
    release_list(pl.vertices, [](void* data, int32_t) { tg_purge_entity(static_cast<entity*>(data)); });
    pl.vertices = list;
  }

  // What readers of polylines index with: face numbers and mesh sizes.
  void check_polyline(const polyline_ent& pl, uint64_t at) {
    int64_t points = 0;     // the vertices a polyface's faces count (flags 192, 64, 32)
    int64_t mesh = 0;       // the vertices of a polygon mesh
    bool faces_begun = false;
    std::vector<const vertex_ent*> faces;
    bool order_ok = true;
    for_each_item(pl.vertices, [&](void* data, int32_t) {
      const auto* v = static_cast<const vertex_ent*>(static_cast<const entity*>(data)->geometry);
      const int32_t f = v->flags;
      const bool face = (f & TG_VERTEX_FACE) && !(f & TG_VERTEX_MESH);
      if (face) {
        faces_begun = true;
        if (f != TG_VERTEX_FACE) order_ok = false;
        faces.push_back(v);
        return;
      }
      if (faces_begun) order_ok = false;
      if (f == TG_VERTEX_POLYFACE || f == TG_VERTEX_MESH || f == TG_VERTEX_3D) ++points;
      if (f & TG_VERTEX_MESH) ++mesh;
    });
    if (!order_ok)
      throw Failure(TG_DXF_BAD_INDEX, at,
                    "a polyline whose face records are not its last vertices, or carry other flags");
    for (const vertex_ent* v : faces) {
      for (int k = 0; k < 4; ++k) {
        const int64_t i = std::llabs(static_cast<int64_t>(v->index[k]));
        if (i > points || (k < 3 && i == 0))
          throw Failure(TG_DXF_BAD_INDEX, at,
                        "a face names vertex " + std::to_string(v->index[k]) + " of " +
                            std::to_string(points));
      }
    }
    if ((pl.flags & TG_PLINE_MESH) &&
        static_cast<int64_t>(pl.m_count) * static_cast<int64_t>(pl.n_count) > mesh)
      throw Failure(TG_DXF_BAD_INDEX, at,
                    "a " + std::to_string(pl.m_count) + " x " + std::to_string(pl.n_count) +
                        " mesh of " + std::to_string(mesh) + " vertices");
  }

  void insert_tail(entity& e) {
    auto* ins = static_cast<insert_ent*>(e.geometry);
    if (ins->attribs_follow == 1) sub_entities("ATTRIB", TG_ATTRIB, ins->attribs, TG_ATTRIB);
    ins->attribs_follow = ll_get_list_count(ins->attribs) > 0 ? 1 : 0;
  }

  GroupReader& in_;
  Staging& st_;
  Blanks blanks_;
  const std::vector<KindInfo>& kinds_ = kind_table();
  const GroupMap& common_groups_ = group_map(fields::entity_layout);
  bool have_last_layer_ = false;
  std::string last_layer_text_;
  char last_layer_[TG_NAME_LEN] = {};
  // LAYER entries by the file's handle, for the viewports that name them.
  std::unordered_map<std::string, std::string> layer_names_;
  // Parameters and fill values of the multiline element being read.
  int32_t params_kept_ = 0, fills_kept_ = 0;
};

// ---- Checks over the staged drawing ----------------------------------------

// Refuses a staged block that inserts itself, directly or through other
// blocks (the store's own included), and nesting deeper than kMaxBlockDepth.
void check_blocks(const Staging& st, data_area& area) {
  std::unordered_map<std::string, std::vector<std::string>> inserts;
  auto add_block = [&](const block_ent* b) {
    auto& out = inserts[std::string(name_of(b->name))];
    for_each_inserted(b->entities, [&](std::string_view n) { out.emplace_back(n); });
  };
  for (const block_ent* b : st.blocks) add_block(b);
  for_each_item(area.blocks, [&](void* data, int32_t) {
    if (data) add_block(static_cast<const block_ent*>(data));
  });

  // Depth-first, without recursion: a hostile chain must not use up the stack.
  enum : uint8_t { kNew, kOpen, kDone };
  std::unordered_map<std::string_view, uint8_t> state;
  std::unordered_map<std::string_view, int> depth;
  struct Frame {
    std::string_view name;
    size_t next;
  };
  for (const block_ent* root : st.blocks) {
    const std::string_view start = name_of(root->name);
    if (state[start] == kDone) continue;
    std::vector<Frame> stack{{inserts.find(std::string(start))->first, 0}};
    state[stack.back().name] = kOpen;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::vector<std::string>& children = inserts.find(std::string(top.name))->second;
      if (top.next < children.size()) {
        auto child = inserts.find(children[top.next++]);
        if (child == inserts.end()) continue;  // an insert of no block draws nothing
        const std::string_view c = child->first;
        uint8_t& s = state[c];
        if (s == kOpen)
          throw Failure(TG_DXF_BLOCK_CYCLE, 0, "the block " + std::string(c) + " inserts itself");
        if (s == kNew) {
          s = kOpen;
          stack.push_back({c, 0});
          if (stack.size() > static_cast<size_t>(kMaxBlockDepth))
            throw Failure(TG_DXF_LIMIT, 0,
                          "blocks nested deeper than " + std::to_string(kMaxBlockDepth));
        } else if (depth[c] + static_cast<int>(stack.size()) > kMaxBlockDepth) {
          throw Failure(TG_DXF_LIMIT, 0, "blocks nested deeper than " + std::to_string(kMaxBlockDepth));
        }
        continue;
      }
      int d = 1;
      for (const std::string& n : children) {
        auto child = inserts.find(n);
        if (child != inserts.end()) d = std::max(d, depth[child->first] + 1);
      }
      depth[top.name] = d;
      state[top.name] = kDone;
      stack.pop_back();
    }
  }
}

// ---- Long names --------------------------------------------------------------

// Calls visit(kind, field, width) for every name field of a record of the
// layout, and of the records it holds (an entity's geometry, its vertices
// and attributes, a leader's text, a viewport's frozen layers as texts).
template <class Visit>
void name_fields(const Layout& layout, char* base, Visit&& visit) {
  for (const Field& f : layout.fields) {
    const NameKind kind = name_kind(layout, f);
    if (kind != NameKind::None) visit(kind, base + f.offset, static_cast<size_t>(f.width));
  }
}

template <class Visit>
void entity_name_fields(entity& e, Visit&& visit) {
  name_fields(fields::entity_layout, reinterpret_cast<char*>(&e), visit);
  if (e.geometry == nullptr) return;
  if (const Layout* g = geometry_layout(e.entity_type)) name_fields(*g, static_cast<char*>(e.geometry), visit);
  const list_hdr* subs = nullptr;
  switch (e.entity_type) {
    case TG_POLYLINE: {
      const auto* pl = static_cast<const polyline_ent*>(e.geometry);
      if (!(pl->flags & TG_PLINE_COMPACT)) subs = pl->vertices;
      break;
    }
    case TG_INSERT: subs = static_cast<const insert_ent*>(e.geometry)->attribs; break;
    default: break;
  }
  for_each_item(subs, [&](void* data, int32_t) {
    if (data) entity_name_fields(*static_cast<entity*>(data), visit);
  });
}

// Every name of the staged drawing, and the store's own names: the kinds
// whose names a long name's form must not take.
template <class Visit>
void staged_names(Staging& st, Visit&& visit) {
  name_fields(fields::header_layout, reinterpret_cast<char*>(&st.hdr), visit);
  for (Entry& e : st.entries) name_fields(*fields::table_layout(e.code), static_cast<char*>(e.rec), visit);
  for (block_ent* b : st.blocks) {
    name_fields(fields::block_layout, reinterpret_cast<char*>(b), visit);
    for_each_item(b->entities, [&](void* data, int32_t) {
      if (data) entity_name_fields(*static_cast<entity*>(data), visit);
    });
  }
  for (entity* e : st.entities) entity_name_fields(*e, visit);
}

// Frozen-layer names of the staged viewports: free texts that hold layer names.
template <class Visit>
void frozen_layer_names(Staging& st, Visit&& visit) {
  auto of = [&](entity* e) {
    if (e->entity_type != TG_VIEWPORT || e->geometry == nullptr) return;
    list_hdr* names = static_cast<viewport_ent*>(e->geometry)->frozen_layers;
    for (list_item* it = names ? names->first : nullptr; it; it = it->next) visit(it);
  };
  for (block_ent* b : st.blocks)
    for_each_item(b->entities, [&](void* data, int32_t) {
      if (data) of(static_cast<entity*>(data));
    });
  for (entity* e : st.entities) of(e);
}

// Gives the file's long names their forms, unique among the names of their
// kind in the file and in the store, and writes them into their fields.
void resolve_long_names(Staging& st, data_area& area) {
  LongNames& names = st.texts.names;
  if (names.empty()) return;
  staged_names(st, [&](NameKind kind, char* field, size_t width) {
    names.take(kind, std::string_view(field, strnlen(field, width)));
  });
  constexpr std::pair<int32_t, NameKind> kTables[] = {
      {TG_LAYER, NameKind::Layer}, {TG_LTYPE, NameKind::Ltype},    {TG_STYLE, NameKind::Style},
      {TG_VIEW, NameKind::View},   {TG_UCS, NameKind::Ucs},        {TG_VPORT, NameKind::Vport},
      {TG_APPID, NameKind::AppId}, {TG_DIMSTYLE, NameKind::DimStyle}};
  for (const auto& [code, kind] : kTables) {
    for_each_item(tg_get_data_list(&area, code), [&, kind = kind, code = code](void* data, int32_t) {
      if (data) names.take(kind, entry_name(code, data));
    });
  }
  for_each_item(area.blocks, [&](void* data, int32_t) {
    if (data) names.take(NameKind::Block, name_of(static_cast<block_ent*>(data)->name));
  });
  names.resolve();
  staged_names(st, [&](NameKind, char* field, size_t width) {
    if (const std::string* form = names.form_of(std::string_view(field, strnlen(field, width))))
      tg_strcpy(field, static_cast<int32_t>(width), form->c_str());
  });
  frozen_layer_names(st, [&](list_item* it) {
    const std::string* form = names.form_of(static_cast<const char*>(it->data));
    if (form == nullptr) return;
    char* text = made(tg_create_char_array(static_cast<int32_t>(form->size())));
    std::memcpy(text, form->c_str(), form->size() + 1);
    tg_purge_char_array(static_cast<char*>(it->data));
    it->data = text;
  });
}

// What the load left out or read with leniency, for the user; empty when
// the file was read whole and as it is.
std::string warning_of(const Staging& st) {
  std::string w;
  uint64_t left_out = 0;
  for (const auto& [kind, n] : st.skipped) left_out += n;
  if (left_out > 0) {
    w += std::to_string(left_out) + (left_out == 1 ? " entity was" : " entities were") +
         " left out, of kinds the drawing cannot hold:";
    bool first = true;
    for (const auto& [kind, n] : st.skipped) {
      w += (first ? " " : ", ") + std::to_string(n) + " " + kind;
      first = false;
    }
    w += ".";
  }
  const auto& cut = st.texts.names.entries();
  if (!cut.empty()) {
    if (!w.empty()) w += " ";
    w += cut.size() == 1 ? "1 name longer than 31 characters took a shorter form:"
                         : std::to_string(cut.size()) + " names longer than 31 characters took shorter forms:";
    for (size_t i = 0; i < cut.size() && i < 5; ++i) w += (i ? ", \"" : " \"") + cut[i].name + "\" is \"" + cut[i].form + "\"";
    if (cut.size() > 5) w += ", ...";
    w += ".";
  }
  for (const std::string& n : st.notes) {
    if (!w.empty()) w += " ";
    w += std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])))) + n.substr(1) + ".";
  }
  return w;
}

// Layers that entities, blocks or $CLAYER name without the file or the store
// defining them: staged as new layers after the file's own.
void add_missing_layers(Staging& st, data_area& area) {
  std::unordered_set<std::string> known;
  for (const Entry& e : st.entries)
    if (e.code == TG_LAYER) known.emplace(name_of(static_cast<const layer_tbl*>(e.rec)->name));
  std::vector<std::string> missing;
  auto use = [&](std::string_view name) {
    if (name.empty() || known.count(std::string(name))) return;
    known.emplace(name);
    if (tg_find_table_entry(&area, TG_LAYER, std::string(name).c_str()) == nullptr)
      missing.emplace_back(name);
  };
  // The names as they were read: a long one took its form since.
  auto used = [&](const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      const std::string* form = st.texts.names.form_of(n);
      use(form ? std::string_view(*form) : std::string_view(n));
    }
  };
  use(std::string_view(st.hdr.clayer, strnlen(st.hdr.clayer, sizeof st.hdr.clayer)));
  for (const std::vector<std::string>& names : st.layer_uses.blocks) used(names);
  used(st.layer_uses.entities);
  for (const std::string& name : missing) {
    layer_tbl* layer = made(tg_create_layer_tbl(name.c_str()));
    Entry entry(TG_LAYER, layer);
    tg_set_layer_tbl(name.c_str(), 0, 7, "CONTINUOUS", layer);
    st.entries.push_back(std::move(entry));
  }
}

// ---- Hand-over to the store, undone on failure -----------------------------

class Commit {
 public:
  Commit(Staging& st, data_area& area) : st_(st), area_(area), saved_(*area.hdr) {}

  void run() {
    log_.reserve(st_.entries.size() + st_.blocks.size() + st_.entities.size());
    header& hdr = *area_.hdr;
    hdr = st_.hdr;
    hdr.handseed = saved_.handseed;
    std::memcpy(hdr.name_counter, saved_.name_counter, sizeof hdr.name_counter);
    for (Entry& e : st_.entries) {
      if (update_table(&area_, TG_ADD, e.code, e.rec) > 0) {
        log_.push_back({Step::Entry, e.code, e.release(), 0});
        continue;
      }
      void* stored = tg_find_table_entry(&area_, e.code, entry_name(e.code, e.rec));
      if (stored == nullptr) fail();  // not a duplicate: the table had no memory
      if (e.code == TG_LAYER) {
        // The file's colour for a layer the store has already.
        auto* layer = static_cast<layer_tbl*>(stored);
        const int32_t former = tg_set_layer_color(layer, static_cast<layer_tbl*>(e.rec)->color);
        log_.push_back({Step::Color, TG_LAYER, layer, former});
      }
      // The entry the table refused is released with `e`.
    }
    for (block_ent*& b : st_.blocks) {
      if (tg_update_block_list(&area_, TG_ADD, b) <= 0) fail();
      log_.push_back({Step::Block, 0, b, 0});
      b = nullptr;
    }
    for (entity*& e : st_.entities) {
      if (tg_update_entity_list(&area_, TG_ADD, e) <= 0) fail();
      log_.push_back({Step::Entity, 0, e, 0});
      e = nullptr;
    }
    if (st_.have_seed && st_.file_seed > hdr.handseed) hdr.handseed = st_.file_seed;
  }

 private:
  enum class Step { Entry, Color, Block, Entity };
  struct Done {
    Step step;
    int32_t code;
    void* rec;
    int32_t value;
  };

  // Takes back every step in reverse order; what was handed over is released
  // by the store's own deletes, which allocate nothing.
  [[noreturn]] void fail() {
    header& hdr = *area_.hdr;
    hdr.handling = 1;  // blocks go by their handles, never by a name the store had before
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
      switch (it->step) {
        case Step::Entity: tg_update_entity_list(&area_, TG_DELETE, static_cast<entity*>(it->rec)); break;
        case Step::Block: tg_update_block_list(&area_, TG_DELETE, static_cast<block_ent*>(it->rec)); break;
        case Step::Color: tg_set_layer_color(static_cast<layer_tbl*>(it->rec), it->value); break;
        case Step::Entry: {
          // Delete finds by name (an APPID by its id): the name was new to the table.
          update_table(&area_, TG_DELETE, it->code, it->rec);
          break;
        }
      }
    }
    hdr = saved_;
    no_memory();
  }

  Staging& st_;
  data_area& area_;
  header saved_;
  std::vector<Done> log_;
};

// The whole load behind both entries: parse, check, hand over.
Result load_from(GroupReader& in, data_area& area) {
  Result r;
  bool tables = true;
  for (int32_t code : kTableOrder) tables = tables && fields::table_layout(code) && tg_get_data_list(&area, code);
  if (area.hdr == nullptr || area.entities == nullptr || area.blocks == nullptr || area.block_table == nullptr ||
      !tables) {
    r.status = TG_DXF_BAD_ARGUMENT;
    r.message = "no file or no store";
    return r;
  }
  try {
    Staging st;
    st.hdr = *area.hdr;
    Parser(in, st).run();
    resolve_long_names(st, area);
    check_blocks(st, area);
    add_missing_layers(st, area);
    // By the final names, before the store takes or releases the records; a
    // later entry of the same name wins, as its colour does.
    std::map<std::string, int32_t> layer_rgb;
    for (const Entry& e : st.entries) {
      if (e.code != TG_LAYER) continue;
      const std::string name(name_of(static_cast<const layer_tbl*>(e.rec)->name));
      if (const auto it = st.layer_rgb.find(e.rec); it != st.layer_rgb.end())
        layer_rgb[name] = it->second;
      else
        layer_rgb.erase(name);
    }
    Commit(st, area).run();
    r.layer_rgb = std::move(layer_rgb);
    r.skipped = st.skipped;
    r.warning = warning_of(st);
  } catch (const Failure& f) {
    r.status = f.status();
    r.line = f.line();
    r.message = f.what();
  } catch (const std::bad_alloc&) {
    r.status = TG_DXF_NO_MEMORY;
    r.message = "no memory";
  } catch (const std::exception& e) {
    r = internal_error("the DXF reader", e);
  }
  return r;
}

template <class Source>
Result load_source(Source& in, data_area& area) noexcept {
  try {
    GroupReader groups(in);
    return load_from(groups, area);
  } catch (const std::bad_alloc&) {
    Result r;
    r.status = TG_DXF_NO_MEMORY;
    r.message = "no memory";
    return r;
  }
}

}  // namespace

Result load(std::FILE* in, data_area& area) noexcept {
  if (in == nullptr) {
    Result r;
    r.status = TG_DXF_BAD_ARGUMENT;
    r.message = "no file or no store";
    return r;
  }
  return load_source(in, area);
}

Result load(ByteSource& in, data_area& area) noexcept { return load_source(in, area); }

}  // namespace quillan::dxf

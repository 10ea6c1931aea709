// The store's field tables seen from the DXF side: which field and which of
// its values a group code fills, and the value rules reader and writer
// share (colours, names, the control-point datatypes).
#ifndef QUILLAN_KIT_DXF_FIELD_MAP_H
#define QUILLAN_KIT_DXF_FIELD_MAP_H

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "groups.h"
#include "long_names.h"
#include "quillan/ent_fields.h"
#include "text_codec.h"

namespace quillan::dxf {

using fields::Field;
using fields::Kind;
using fields::Layout;

// What the name in a text field of a layout names; None for a text that is
// no name (a description, a font file, a path).
NameKind name_kind(const Layout& layout, const Field& field);

// A field and the index of the value a group code carries.
struct Slot {
  const Field* field = nullptr;
  int component = 0;
  NameKind names = NameKind::None;
};

// Group code to slot for one layout: the plain fields (numbers and texts)
// with a DXF group; lists and nested records are each reader's own business.
class GroupMap {
 public:
  explicit GroupMap(const Layout& layout);
  const Slot* find(int code) const {
    if (code < 0 || code > kMaxGroup) return nullptr;
    const Slot& s = slots_[static_cast<size_t>(code)];
    return s.field ? &s : nullptr;
  }

 private:
  std::vector<Slot> slots_;
};

// The field table of an entity type's geometry, or none: looked up in a
// table rather than by a search of the field tables for every entity.
inline constexpr int32_t kEntityTypes = 64;
inline constexpr auto kGeometryLayouts = [] {
  std::array<const Layout*, kEntityTypes> by_type{};
  for (const Layout& l : fields::geometry_layouts)
    if (l.code >= 0 && l.code < kEntityTypes) by_type[static_cast<size_t>(l.code)] = &l;
  return by_type;
}();
inline const Layout* geometry_layout(int32_t type) {
  return type >= 0 && type < kEntityTypes ? kGeometryLayouts[static_cast<size_t>(type)] : nullptr;
}

// The map of a layout of the store's field tables (geometry, tables, entity
// header, block, line-type dash).
const GroupMap& group_map(const Layout& layout);

// What storing a text takes beyond its pair: the file's encoding and the
// long names met so far.
struct TextContext {
  TextCodec codec;
  LongNames names;
  std::string scratch;
  std::string_view decode(std::string_view raw) { return codec.decode(raw, scratch); }
};

// Stores the current pair's value (store_value) or a text given by itself,
// a value read earlier (store_text), into the slot's field of the record at
// base.  Texts are decoded into Latin-1; a free-length text replaces the one
// the field held; a name too long for its field is kept aside (LongNames).
// Throws Failure for a value that is no number where one is needed, and for
// no memory.
void store_text(const Slot& slot, char* base, std::string_view raw, TextContext& texts);
inline void store_value(const Slot& slot, char* base, const GroupReader& in, TextContext& texts) {
  const Field& f = *slot.field;
  char* p = base + f.offset;
  switch (f.kind) {
    case Kind::Int32: {
      const int32_t v = in.integer();
      std::memcpy(p + 4 * slot.component, &v, sizeof v);
      break;
    }
    case Kind::UInt32: {
      const auto v = static_cast<uint32_t>(in.integer());
      std::memcpy(p + 4 * slot.component, &v, sizeof v);
      break;
    }
    case Kind::Double: {
      const double v = in.real();
      std::memcpy(p + 8 * slot.component, &v, sizeof v);
      break;
    }
    case Kind::Float: {
      const auto v = static_cast<float>(in.real());
      std::memcpy(p + 4 * slot.component, &v, sizeof v);
      break;
    }
    case Kind::Text:
    case Kind::String: store_text(slot, base, in.value(), texts); break;
    default: break;  // handles: the store gives its own
  }
}

template <class T>
T read_as(const char* base, const Field& f, int component = 0) {
  T v;
  std::memcpy(&v, base + f.offset + component * sizeof(T), sizeof v);
  return v;
}

// A fixed text field up to its terminator (never beyond its width).
inline std::string_view text_of(const char* base, const Field& f) {
  const char* p = base + f.offset;
  return {p, strnlen(p, f.width)};
}

// Whether a field's value equals the default its creator gives it.
bool is_default(const char* base, const Field& f);

// Colours: the store's numbers as DXF writes them (9000..9008 mapped to the
// index colours, anything outside 0..256 written as BYLAYER).
int32_t dxf_color(int32_t store_color);

// Extended-data datatypes that hold control points (poly_3d): of surface
// patches, of a transformed curve or patch, of curves.
inline constexpr int32_t kControlPointLists[] = {TG_DT_BEZIER_SURF,   TG_DT_BSPLINE_SURF,
                                                 TG_DT_CATROM_SURF,   TG_DT_POLY_3D,
                                                 TG_DT_BSPLINE_CURVE, TG_DT_BEZIER_CURVE,
                                                 TG_DT_CATROM_CURVE};
inline bool is_control_point_list(int32_t datatype) {
  for (int32_t d : kControlPointLists)
    if (d == datatype) return true;
  return false;
}

// Whole entities of the store, released with their owner.
struct EntityDeleter {
  void operator()(entity* e) const noexcept { tg_purge_entity(e); }
};
using EntityPtr = std::unique_ptr<entity, EntityDeleter>;

// The application name of the extended data this system writes and reads.
inline constexpr std::string_view kAppName = "QUILLAN";
// The keyword of the store's own POLYLINE flags inside that extended data.
inline constexpr std::string_view kFlagsKey = "FLAGS";
// A LAYER entry's exact colour in that extended data is one 1071 of
// 0xRRGGBB; the store and the drawing kit pack R + 256 G + 65536 B.
inline constexpr int32_t swap_red_blue(int32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// DXF entity names with their type codes: those release 12 has, which the
// writer writes as they are, and those of later releases the reader keeps
// too.  LWPOLYLINE, read as a POLYLINE, is the reader's own business.
struct EntityKind {
  const char* name;
  int32_t type;
};
inline constexpr EntityKind kR12Kinds[] = {
    {"LINE", TG_LINE},     {"POLYLINE", TG_POLYLINE}, {"INSERT", TG_INSERT},
    {"POINT", TG_POINT},   {"CIRCLE", TG_CIRCLE},     {"ARC", TG_ARC},
    {"TRACE", TG_TRACE},   {"SOLID", TG_SOLID},       {"TEXT", TG_TEXT},
    {"SHAPE", TG_SHAPE},   {"ATTDEF", TG_ATTDEF},     {"3DFACE", TG_3DFACE},
    {"DIMENSION", TG_DIMENSION},
};
inline constexpr EntityKind kReadKinds[] = {
    {"LINE", TG_LINE},           {"POLYLINE", TG_POLYLINE},   {"INSERT", TG_INSERT},
    {"POINT", TG_POINT},         {"CIRCLE", TG_CIRCLE},       {"ARC", TG_ARC},
    {"TEXT", TG_TEXT},           {"MTEXT", TG_MTEXT},         {"3DFACE", TG_3DFACE},
    {"SOLID", TG_SOLID},         {"TRACE", TG_TRACE},         {"ELLIPSE", TG_ELLIPSE},
    {"SPLINE", TG_SPLINE},       {"DIMENSION", TG_DIMENSION}, {"ATTDEF", TG_ATTDEF},
    {"SHAPE", TG_SHAPE},         {"LEADER", TG_LEADER},       {"MLINE", TG_MLINE},
    {"RAY", TG_RAY},             {"XLINE", TG_XLINE},         {"TOLERANCE", TG_TOLERANCE},
    {"VIEWPORT", TG_VIEWPORT},   {"IMAGE", TG_IMAGE},
};

// The tables of release 12 in the order they are written.
inline constexpr int32_t kTableOrder[] = {TG_VPORT, TG_LTYPE, TG_LAYER,  TG_STYLE,
                                          TG_VIEW,  TG_UCS,   TG_APPID,  TG_DIMSTYLE};

}  // namespace quillan::dxf

#endif

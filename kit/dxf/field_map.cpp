// Group codes to store fields for every layout, stored values, defaults and DXF colours.
#include "field_map.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "quillan/kern.h"

namespace quillan::dxf {

namespace {

// The text fields that hold names, by layout and field name.
struct NameField {
  // Both strings are compared with strcmp against the names in the store's layout and field
  // tables, so a spelling that differs in case or in the "$" finds nothing.
  const char* layout;
  const char* field;
  NameKind kind;
};
// A text field missing from this list counts as plain text: store_text then cuts it to the field's
// width instead of handing the whole value to LongNames.
constexpr NameField kNameFields[] = {
    {"ENTITY", "layer", NameKind::Layer},      {"ENTITY", "ltype", NameKind::Ltype},
    {"LAYER", "name", NameKind::Layer},        {"LAYER", "ltype", NameKind::Ltype},
    {"LTYPE", "name", NameKind::Ltype},        {"STYLE", "name", NameKind::Style},
    {"VIEW", "name", NameKind::View},          {"UCS", "name", NameKind::Ucs},
    {"VPORT", "name", NameKind::Vport},        {"APPID", "name", NameKind::AppId},
    {"DIMSTYLE", "$DIMSTYLE", NameKind::DimStyle}, {"DIMSTYLE", "$DIMBLK", NameKind::Block},
    {"DIMSTYLE", "$DIMBLK1", NameKind::Block}, {"DIMSTYLE", "$DIMBLK2", NameKind::Block},
    {"MLINESTYLE", "name", NameKind::MlStyle}, {"BLOCK", "name", NameKind::Block},
    {"BLOCK", "layer", NameKind::Layer},       {"INSERT", "block", NameKind::Block},
    {"DIMENSION", "block", NameKind::Block},   {"DIMENSION", "style", NameKind::DimStyle},
    {"TEXT", "style", NameKind::Style},        {"ATTDEF", "style", NameKind::Style},
    {"ATTRIB", "style", NameKind::Style},      {"MTEXT", "style", NameKind::Style},
    {"LEADER", "style", NameKind::DimStyle},   {"TOLERANCE", "style", NameKind::DimStyle},
    {"MLINE", "style", NameKind::MlStyle},     {"SHAPE", "name", NameKind::Shape},
    {"HEADER", "$CLAYER", NameKind::Layer},    {"HEADER", "$CELTYPE", NameKind::Ltype},
    {"HEADER", "$TEXTSTYLE", NameKind::Style}, {"HEADER", "$DIMSTYLE", NameKind::DimStyle},
    {"HEADER", "$DIMTXSTY", NameKind::Style},  {"HEADER", "$UCSNAME", NameKind::Ucs},
    {"HEADER", "$PUCSNAME", NameKind::Ucs},    {"HEADER", "$DIMBLK", NameKind::Block},
    {"HEADER", "$DIMBLK1", NameKind::Block},   {"HEADER", "$DIMBLK2", NameKind::Block},
};

}  // namespace

// Scans the list from the front. GroupMap keeps the answer in the slot, so storing a value needs
// no string comparisons.
NameKind name_kind(const Layout& layout, const Field& field) {
  // Free-length texts (Kind::String) are turned away here, so they would not count as names even
  // if listed.
  if (field.kind != Kind::Text || field.name == nullptr) return NameKind::None;
  for (const NameField& n : kNameFields)
    if (std::strcmp(n.layout, layout.name) == 0 && std::strcmp(n.field, field.name) == 0) return n.kind;
  return NameKind::None;
}

// The group code itself is the index, hence one slot more than kMaxGroup. Slots point into the
// layout's fields, so the layout must outlive the map.
GroupMap::GroupMap(const Layout& layout) : slots_(kMaxGroup + 1) {
  for (const Field& f : layout.fields) {
    // Group 0 in a field table stands for no group, so such a field is not reachable by code.
    if (f.name == nullptr || f.group == 0) continue;
    // The continue under default moves on to the next field. A handle does take its slot, though
    // store_value leaves its value alone.
    switch (f.kind) {
      case Kind::Int32:
      case Kind::UInt32:
      case Kind::Handle:
      case Kind::Double:
      case Kind::Float:
      case Kind::Text:
      case Kind::String: break;
      default: continue;
    }
    for (int i = 0; i < f.count; ++i) {
      // With group 10, step 10 and count 3, codes 10, 20 and 30 carry components 0, 1 and 2.
      const int code = f.group + i * f.step;
      if (code < 0 || code > kMaxGroup) continue;
      Slot& s = slots_[static_cast<size_t>(code)];
      if (s.field == nullptr) s = Slot{&f, i, name_kind(layout, f)};  // the first field of a group holds it
    }
  }
}

namespace {

// Every layout the reader and writer use, mapped once (a thread-safe static)
// and never changed after.
class Maps {
 public:
  // A layout passed to group_map must be added here, or the lookup throws.
  Maps() {
    for (const Layout& l : fields::geometry_layouts) add(l);
    for (const Layout& l : fields::table_layouts) add(l);
    add(fields::entity_layout);
    add(fields::block_layout);
    add(fields::ltype_dash_layout);
  }
  // Looks up by address, not by name: a copy of a layout is not found.
  const GroupMap& of(const Layout& layout) const {
    auto it = maps_.find(&layout);
    if (it == maps_.end()) throw std::logic_error("a layout without a group map");
    return *it->second;
  }

 private:
  void add(const Layout& l) { maps_.emplace(&l, std::make_unique<GroupMap>(l)); }
  std::unordered_map<const Layout*, std::unique_ptr<GroupMap>> maps_;
};

}  // namespace

// The first call builds all the maps; the reference returned stays good until the program ends.
const GroupMap& group_map(const Layout& layout) {
  static const Maps maps;
  return maps.of(layout);
}

// The slot must belong to a Text or String field, since any other kind would be taken for a
// pointer below. Decoding comes first, so the width and length used afterwards count decoded
// bytes.
void store_text(const Slot& slot, char* base, std::string_view raw, TextContext& texts) {
  const Field& f = *slot.field;
  char* p = base + f.offset;
  const std::string_view value = texts.decode(raw);
  if (f.kind == Kind::Text) {
    if (slot.names != NameKind::None) {
      texts.names.store(slot.names, value, p, f.width);
      return;
    }
    // Cut to the field's width; the store's own copy zero-fills the rest.
    const std::string cut(value.substr(0, f.width));
    tg_strcpy(p, f.width, cut.c_str());
    return;
  }
  // The new array is obtained and filled before the former one is released, so a failed allocation
  // leaves the record with its old text.
  char* text = tg_create_char_array(static_cast<int32_t>(value.size()));
  if (text == nullptr) throw Failure(TG_DXF_NO_MEMORY, 0, "no memory for a text");
  std::memcpy(text, value.data(), value.size());
  text[value.size()] = '\0';
  char* former = nullptr;
  std::memcpy(&former, p, sizeof former);
  tg_purge_char_array(former);
  std::memcpy(p, &text, sizeof text);
}

// One component that differs is enough to make the whole field non-default.
bool is_default(const char* base, const Field& f) {
  for (int i = 0; i < f.count; ++i) {
    // The first three components have defaults of their own and the rest share the fourth: a count
    // of 5 uses def[0], def[1], def[2], def[3], def[3].
    const double d = f.def[i < 3 ? i : 3];
    switch (f.kind) {
      case Kind::Int32:
        if (read_as<int32_t>(base, f, i) != static_cast<int32_t>(d)) return false;
        break;
      case Kind::Double:
        // Compared exactly, with no tolerance: a double one bit away from its default is not the
        // default.
        if (read_as<double>(base, f, i) != d) return false;
        break;
      case Kind::Text:
        if (text_of(base, f) != std::string_view(f.text ? f.text : "")) return false;
        break;
      // Kinds without a comparison here, such as Float and String, are reported as not default.
      default: return false;
    }
  }
  return true;
}

// System colours are tested first, because the range check after them would turn them into
// BYLAYER. So 9001 gives 14, 7 stays 7, and both -5 and 300 give BYLAYER.
int32_t dxf_color(int32_t c) {
  // Indexed by distance from TG_SYSCOLOR_FIRST, so the entries must keep the order of the system
  // colours and cover the range up to TG_SYSCOLOR_LAST.
  static constexpr int32_t system[] = {252, 14, 94, 54, 174, 214, 134, 253, 0};
  if (c >= TG_SYSCOLOR_FIRST && c <= TG_SYSCOLOR_LAST) return system[c - TG_SYSCOLOR_FIRST];
  if (c < 0 || c > TG_BYLAYER) return TG_BYLAYER;
  return c;
}

}  // namespace quillan::dxf

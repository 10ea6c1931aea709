// Group codes to store fields for every layout, stored values, defaults and DXF colours.
#include "field_map.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "quillan/kern.h"

namespace quillan::dxf {

GroupMap::GroupMap(const Layout& layout) : slots_(kMaxGroup + 1) {
  for (const Field& f : layout.fields) {
    if (f.name == nullptr || f.group == 0) continue;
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
      const int code = f.group + i * f.step;
      if (code < 0 || code > kMaxGroup) continue;
      Slot& s = slots_[static_cast<size_t>(code)];
      if (s.field == nullptr) s = Slot{&f, i};  // the first field of a group holds it
    }
  }
}

namespace {

// Every layout the reader and writer use, mapped once (a thread-safe static)
// and never changed after.
class Maps {
 public:
  Maps() {
    for (const Layout& l : fields::geometry_layouts) add(l);
    for (const Layout& l : fields::table_layouts) add(l);
    add(fields::entity_layout);
    add(fields::block_layout);
    add(fields::ltype_dash_layout);
  }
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

const GroupMap& group_map(const Layout& layout) {
  static const Maps maps;
  return maps.of(layout);
}

void store_value(const Slot& slot, char* base, const GroupReader& in) {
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
    case Kind::Text: {
      // Cut to the field's width; the store's own copy zero-fills the rest.
      const std::string value(in.value().substr(0, f.width));
      tg_strcpy(p, f.width, value.c_str());
      break;
    }
    case Kind::String: {
      const std::string_view value = in.value();
      char* text = tg_create_char_array(static_cast<int32_t>(value.size()));
      if (text == nullptr) in.fail(TG_DXF_NO_MEMORY, "no memory for a text");
      std::memcpy(text, value.data(), value.size());
      text[value.size()] = '\0';
      char* former = nullptr;
      std::memcpy(&former, p, sizeof former);
      tg_purge_char_array(former);
      std::memcpy(p, &text, sizeof text);
      break;
    }
    default: break;  // handles: the store gives its own
  }
}

bool is_default(const char* base, const Field& f) {
  for (int i = 0; i < f.count; ++i) {
    const double d = f.def[i < 3 ? i : 3];
    switch (f.kind) {
      case Kind::Int32:
        if (read_as<int32_t>(base, f, i) != static_cast<int32_t>(d)) return false;
        break;
      case Kind::Double:
        if (read_as<double>(base, f, i) != d) return false;
        break;
      case Kind::Text:
        if (text_of(base, f) != std::string_view(f.text ? f.text : "")) return false;
        break;
      default: return false;
    }
  }
  return true;
}

int32_t dxf_color(int32_t c) {
  static constexpr int32_t system[] = {252, 14, 94, 54, 174, 214, 134, 253, 0};
  if (c >= TG_SYSCOLOR_FIRST && c <= TG_SYSCOLOR_LAST) return system[c - TG_SYSCOLOR_FIRST];
  if (c < 0 || c > TG_BYLAYER) return TG_BYLAYER;
  return c;
}

}  // namespace quillan::dxf

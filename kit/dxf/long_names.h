// Names longer than the store's 32-byte fields hold (31 characters).  Cut
// plainly, two different names could become one, merging two blocks or two
// layers; so each long name is cut to a form of its own (the first
// characters, "~" and a number) that no other name of its kind has, and
// every reference to it takes the same form.
//
// While a file is parsed, a long name goes into its field as a placeholder
// ("\x01" and a number) and the name itself is kept here.  Once everything
// is parsed, and every short name of each kind is known, resolve() gives
// each long name its form and the fields are rewritten.
#ifndef QUILLAN_KIT_DXF_LONG_NAMES_H
#define QUILLAN_KIT_DXF_LONG_NAMES_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillan::dxf {

// What a name names: names are unique within one kind only.
enum class NameKind : uint8_t {
  None,
  Layer,
  Ltype,
  Block,
  Style,
  DimStyle,
  MlStyle,
  View,
  Ucs,
  Vport,
  AppId,
  Shape,
  Count
};

class LongNames {
 public:
  // The longest name a field holds.
  static constexpr size_t kFits = 31;

  // Writes the name into a field of width bytes: itself when it fits (and
  // does not look like a placeholder), else a placeholder for it.
  void store(NameKind kind, std::string_view name, char* field, size_t width);
  bool empty() const { return names_.empty(); }

  // A name a field holds that is no placeholder: taken for its kind.
  void take(NameKind kind, std::string_view name);
  // Gives every long name its unique form among the names taken.
  void resolve();
  // The form of the placeholder text, or nothing when text is none.
  const std::string* form_of(std::string_view text) const;
  static bool is_placeholder(std::string_view text) { return !text.empty() && text[0] == '\x01'; }

  // Each long name and its form, in the order met (for the warning).
  struct Entry {
    NameKind kind;
    std::string name, form;
  };
  const std::vector<Entry>& entries() const { return names_; }

 private:
  std::vector<Entry> names_;
  std::map<std::pair<NameKind, std::string>, size_t, std::less<>> index_;
  std::array<std::unordered_set<std::string>, static_cast<size_t>(NameKind::Count)> taken_;
};

}  // namespace quillan::dxf

#endif

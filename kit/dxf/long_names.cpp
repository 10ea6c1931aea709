// Long names of a DXF file cut to unique forms that fit the store's 32-byte fields.
#include "long_names.h"

#include <cstring>

#include "quillan/kern.h"

namespace quillan::dxf {

void LongNames::store(NameKind kind, std::string_view name, char* field, size_t width) {
  // A name that itself begins with \x01 takes the placeholder path even when short, so form_of()
  // cannot mistake it for a reference to another entry.
  if (name.size() <= kFits && name.size() < width && !is_placeholder(name)) {
    std::memcpy(field, name.data(), name.size());
    std::memset(field + name.size(), 0, width - name.size());
    return;
  }
  auto key = std::make_pair(kind, std::string(name));
  auto it = index_.find(key);
  size_t id = 0;
  if (it == index_.end()) {
    id = names_.size();
    names_.push_back({kind, key.second, {}});
    index_.emplace(std::move(key), id);
  } else {
    id = it->second;
  }
  // The id is the entry's index in names_, so repeated uses of one name within a kind share a
  // placeholder and later receive the same form.
  const std::string placeholder = "\x01" + std::to_string(id);
  tg_strcpy(field, static_cast<int32_t>(width), placeholder.c_str());
}

void LongNames::take(NameKind kind, std::string_view name) {
  if (kind == NameKind::None || is_placeholder(name)) return;
  auto& set = taken_[static_cast<size_t>(kind)];
  if (!set.empty() && set.count(std::string(name))) return;
  set.emplace(name);
}

void LongNames::resolve() {
  for (Entry& e : names_) {
    auto& set = taken_[static_cast<size_t>(e.kind)];
    for (unsigned n = 1;; ++n) {
      const std::string tail = "~" + std::to_string(n);
      // The tail's length comes off the prefix: "~1" leaves 29 characters and "~10" leaves 28,
      // never exceeding 31 in total.
      std::string form = e.name.substr(0, kFits - tail.size()) + tail;
      // Inserting both tests and claims the form, so a later entry with the same prefix moves on
      // to the next number.
      if (set.emplace(form).second) {
        e.form = std::move(form);
        break;
      }
    }
  }
}

const std::string* LongNames::form_of(std::string_view text) const {
  if (!is_placeholder(text)) return nullptr;
  size_t id = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return nullptr;
    id = id * 10 + static_cast<size_t>(c - '0');
    // Checking after each digit stops a long digit run before id can overflow.
    if (id >= names_.size()) return nullptr;
  }
  return &names_[id].form;
}

}  // namespace quillan::dxf

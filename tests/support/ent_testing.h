// Fixtures shared by the entity store's tests.
#ifndef QUILLAN_TESTS_ENT_TESTING_H
#define QUILLAN_TESTS_ENT_TESTING_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillan/blocks.h"
#include "quillan/ent.h"
#include "quillan/kern_testing.hpp"
#include "quillan/tables.h"

namespace quillan::testing {

// A new store, released with the test.
struct Store {
  data_area* area = tg_create_data_area();
  Store() { EXPECT_NE(area, nullptr); }
  ~Store() { tg_purge_data_area(area); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  header& hdr() const { return *area->hdr; }
};

// An entity header of the type holding geometry (owned from then on).
inline entity* make_entity(int32_t type, void* geometry, list_hdr* extdata = nullptr) {
  entity* ent = tg_create_entity();
  const double box[6] = {0, 0, 0, 1, 1, 1};
  tg_set_entity(type, 0, "0", "BYLAYER", 0, 0, 256, 0, 0, 0, 1, box, -1, 1, 0, extdata,
                geometry, ent);
  return ent;
}

inline entity* make_line(double x1, double y1, double x2, double y2) {
  line_ent* line = tg_create_line_ent();
  tg_set_line_ent(x1, y1, 0, x2, y2, 0, line);
  return make_entity(TG_LINE, line);
}

// An ATTRIB entity with its value and tag texts.
inline entity* make_attrib(const char* tag, const char* value) {
  attrib_ent* a = tg_create_attrib_ent();
  a->tag = tg_create_char_array(static_cast<int32_t>(std::strlen(tag)));
  std::strcpy(a->tag, tag);
  a->value = tg_create_char_array(static_cast<int32_t>(std::strlen(value)));
  std::strcpy(a->value, value);
  return make_entity(TG_ATTRIB, a);
}

// The data words of a list in order.
inline std::vector<void*> items(const list_hdr* list) {
  std::vector<void*> out;
  for_each_item(list, [&](void* data, int32_t) { out.push_back(data); });
  return out;
}

inline std::vector<int32_t> datatypes(const list_hdr* list) {
  std::vector<int32_t> out;
  for_each_item(list, [&](void*, int32_t dt) { out.push_back(dt); });
  return out;
}

}  // namespace quillan::testing

#endif

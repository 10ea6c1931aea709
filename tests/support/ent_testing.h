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
#include "quillan/store_checks.hpp"
#include "quillan/tables.h"

namespace quillan::testing {

// A new store, released with the test.  In test builds its lookup index is
// checked against its lists after every change, and once more at the end.
struct Store {
  data_area* area = tg_create_data_area();
  Store() {
    EXPECT_NE(area, nullptr);
#ifdef QUILLAN_TEST_HOOKS
    ent::check_store_index_always(true);
#endif
  }
  ~Store() {
#ifdef QUILLAN_TEST_HOOKS
    ent::check_store_index_always(false);
    if (area) {
      EXPECT_EQ(ent::store_index_fault(*area), "");
    }
    EXPECT_EQ(index_faults.texts(), std::vector<std::string>{});
#endif
    tg_purge_data_area(area);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  header& hdr() const { return *area->hdr; }

  InternalErrorRecorder index_faults;
};

#ifdef QUILLAN_TEST_HOOKS
// Runs make again with each of its allocations failing in turn: every run
// must give none after exactly one memory box (a partial result fails the
// test and is purged).  after(nth) follows each run, for what must not change.
template <class Make, class Purge, class After>
void expect_none_whenever_memory_runs_out(Make make, Purge purge, After after) {
  const uint64_t total = count_allocations([&] { purge(make()); });
  ASSERT_GT(total, 0u);
  for (uint64_t nth = 1; nth <= total; ++nth) {
    MemerrRecorder boxes;
    decltype(make()) made;
    {
      AllocationFault fault(static_cast<int64_t>(nth));
      made = make();
    }
    EXPECT_EQ(made, nullptr) << "allocation " << nth << " of " << total;
    EXPECT_EQ(boxes.texts().size(), 1u) << "allocation " << nth << " of " << total;
    purge(made);
    after(nth);
  }
}
#endif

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

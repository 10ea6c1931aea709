// Test helpers: capture the memory and internal-error boxes, fail a chosen allocation (test builds).
#ifndef QUILLAN_KERN_TESTING_HPP
#define QUILLAN_KERN_TESTING_HPP

#include <string>
#include <vector>

#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"

namespace quillan {

// Records every box shown through one of the kernel's handlers while it
// lives; a recorder made inside another's life takes the boxes until it goes.
template <auto SetHandler>
class BoxRecorder {
 public:
  BoxRecorder() : previous_(SetHandler(&BoxRecorder::record)), outer_(active()) { active() = this; }
  ~BoxRecorder() {
    SetHandler(previous_);
    active() = outer_;
  }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::string>& captions() const { return captions_; }
  void clear() {
    texts_.clear();
    captions_.clear();
  }

 private:
  static BoxRecorder*& active() {
    static BoxRecorder* recorder = nullptr;
    return recorder;
  }
  static void record(const char* text, const char* caption) {
    if (BoxRecorder* r = active()) {
      r->texts_.emplace_back(text ? text : "");
      r->captions_.emplace_back(caption ? caption : "");
    }
  }
  tg_memerr_handler previous_;
  BoxRecorder* outer_;
  std::vector<std::string> texts_, captions_;
};

// The memory-error box and the internal-error box.
using MemerrRecorder = BoxRecorder<&tg_set_memerr_handler>;
using InternalErrorRecorder = BoxRecorder<&tg_set_internal_error_handler>;

#ifdef QUILLAN_TEST_HOOKS
// Fails the nth allocation from its construction; switched off when it goes.
class AllocationFault {
 public:
  explicit AllocationFault(int64_t nth) { kern_fail_allocation(nth); }
  ~AllocationFault() { kern_fail_allocation(0); }
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;
};

// Allocations that `work` asks for.
template <class F>
uint64_t count_allocations(F&& work) {
  const uint64_t before = kern_allocation_count();
  work();
  return kern_allocation_count() - before;
}
#endif

// Appends a poly_3d to list; none when memory ran out.
inline poly_3d* append_poly_3d(list_hdr* list, int32_t seq, double x, double y, double z) {
  poly_3d* p = tg_create_poly_3d();
  if (!p) return nullptr;
  tg_set_poly_3d(x, y, z, seq, p);
  if (!ll_add_list_item(list, LL_LAST, p, TG_DT_POLY_3D)) {
    tg_purge_poly_3d(p);
    return nullptr;
  }
  return p;
}

// Releases a list of records that own nothing, and its header.
inline void release_plain_list(list_hdr* list) {
  release_list(list, [](void* data, int32_t) { kern_free(data); });
}

}  // namespace quillan

#endif

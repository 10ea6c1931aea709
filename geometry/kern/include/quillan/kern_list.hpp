// C++ helpers over the flat list, for the geometry libraries and tests.
#ifndef QUILLAN_KERN_LIST_HPP
#define QUILLAN_KERN_LIST_HPP

#include "quillan/kern.h"

namespace quillan {

// Visits every item in order without moving the current pointer.
template <class F>
void for_each_item(const list_hdr* list, F&& visit) {
  if (!list) return;
  for (list_item* it = list->first; it; it = it->next) visit(it->data, it->datatype);
}

// Removes every item from the front and hands each data word to release
// (also the words that are 0).  Driven by the count, so an index item holding
// 0 does not end the loop early.
template <class F>
void drain_list(list_hdr* list, F&& release) {
  if (!list) return;
  while (list->first) {
    const int32_t datatype = list->first->datatype;
    void* data = ll_delete_list_item(list, LL_FIRST, LL_FIRST);
    release(data, datatype);
  }
}

// drain_list, then the header itself.
template <class F>
void release_list(list_hdr* list, F&& release) {
  if (!list) return;
  drain_list(list, release);
  ll_purge_list(list);
}

}  // namespace quillan

#endif

// Remembers where a list ended, so that an operation that fails half-way can
// take back exactly the records it appended, and nothing the list held before.
#ifndef QUILLAN_LIST_MARK_HPP
#define QUILLAN_LIST_MARK_HPP

#include "quillan/kern_alloc.h"

namespace quillan {

class ListMark {
 public:
  explicit ListMark(list_hdr* list) : list_(list), last_(list->last), current_(list->current) {}
  // Releases (as plain records) every item appended since the mark.
  void rollback() {
    while (list_->last != last_) kern_free(ll_delete_list_item(list_, LL_LAST, LL_LAST));
    list_->current = current_;
  }

 private:
  list_hdr* list_;
  list_item* last_;
  list_item* current_;
};

}  // namespace quillan

#endif

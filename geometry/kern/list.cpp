// The universal doubly linked list with a current pointer.
#include <utility>

#include "quillan/kern_alloc.h"

namespace {

// Links item in ahead of at, which must already be in the list; when at was the first item, the
// header's first moves to the new one.
void link_before(list_hdr& l, list_item* at, list_item* item) {
  item->next = at;
  item->previous = at->previous;
  if (at->previous)
    at->previous->next = item;
  else
    l.first = item;
  at->previous = item;
}

void link_after(list_hdr& l, list_item* at, list_item* item) {
  item->previous = at;
  item->next = at->next;
  if (at->next)
    at->next->previous = item;
  else
    l.last = item;
  at->next = item;
}

// The new item always becomes the current one, so repeated LL_NEXT adds keep their order while
// repeated LL_PREVIOUS adds come out reversed. An empty list ignores where, and a relative add
// without a current item goes to the end.
void add(list_hdr& l, int32_t where, list_item* item) {
  if (!l.first) {
    l.first = l.last = item;
  } else if (where == LL_FIRST) {
    link_before(l, l.first, item);
  } else if (where == LL_NEXT && l.current) {
    link_after(l, l.current, item);
  } else if (where == LL_PREVIOUS && l.current) {
    link_before(l, l.current, item);
  } else {
    link_after(l, l.last, item);
  }
  l.current = item;
  ++l.count;
}

// Returns where the pointer landed: 0 first, 1 last or empty list, 2 stepped forward, 3 stepped
// back. Stepping past an end wraps, so an LL_NEXT loop has gone round once it gets 0. An unknown
// code is handed back and moves nothing.
int32_t move(list_hdr& l, int32_t where) {
  if (!l.first) return 1;
  switch (where) {
    case LL_FIRST:
      l.current = l.first;
      return 0;
    case LL_LAST:
      l.current = l.last;
      return 1;
    case LL_NEXT:
      if (l.current && l.current->next) {
        l.current = l.current->next;
        return 2;
      }
      l.current = l.first;
      return 0;
    case LL_PREVIOUS:
      if (l.current && l.current->previous) {
        l.current = l.current->previous;
        return 3;
      }
      l.current = l.last;
      return 1;
    default:
      return where;
  }
}

// Unlike move, this does not wrap: past either end, or without a current item, there is nothing to
// pick. Any other code means the current item.
list_item* pick(const list_hdr& l, int32_t which) {
  switch (which) {
    case LL_FIRST: return l.first;
    case LL_LAST: return l.last;
    case LL_NEXT: return l.current ? l.current->next : nullptr;
    case LL_PREVIOUS: return l.current ? l.current->previous : nullptr;
    default: return l.current;
  }
}

// Unlinks and frees one item; false when there was nothing to remove.
bool remove(list_hdr& l, int32_t which, int32_t newcur, void*& data) {
  list_item* victim = pick(l, which);
  if (!victim) return false;
  list_item* const before = victim->previous;
  list_item* const after = victim->next;
  if (before)
    before->next = after;
  else
    l.first = after;
  if (after)
    after->previous = before;
  else
    l.last = before;

  // Neighbours of the old current item as they stand now.
  list_item* follower = nullptr;
  list_item* predecessor = nullptr;
  // The victim's own links were saved before unlinking. Otherwise the links are read afterwards,
  // so they skip the victim: in A B C with A current, deleting B leaves C as the follower.
  if (victim == l.current) {
    follower = after;
    predecessor = before;
  } else if (l.current) {
    follower = l.current->next;
    predecessor = l.current->previous;
  }
  switch (newcur) {
    case LL_FIRST: l.current = l.first; break;
    case LL_LAST: l.current = l.last; break;
    case LL_NEXT: l.current = follower ? follower : l.first; break;
    case LL_PREVIOUS: l.current = predecessor ? predecessor : l.last; break;
    default:
      if (l.current == victim) l.current = nullptr;  // never left on a freed item
      break;
  }

  // Only the item is freed; the data word goes back to the caller, who must release whatever it
  // refers to.
  data = victim->data;
  kern_free(victim);
  if (l.count > 0) --l.count;
  if (l.count == 0 || !l.first) l = list_hdr{};
  return true;
}

// Closes the list into a ring and cuts it just before the current item: A B C D with C current
// becomes C D A B.
void rotate_to_current(list_hdr& l) {
  list_item* cur = l.current;
  if (cur == l.first) return;
  l.last->next = l.first;
  l.first->previous = l.last;
  l.last = cur->previous;
  l.last->next = nullptr;
  cur->previous = nullptr;
  l.first = cur;
}

void reverse(list_hdr& l) {
  // After the swap previous holds the old next, so stepping through previous walks forward.
  for (list_item* it = l.first; it; it = it->previous) std::swap(it->previous, it->next);
  std::swap(l.first, l.last);
  l.current = l.first;
}

}  // namespace

extern "C" {

list_hdr* ll_create_list(void) noexcept { return quillan::make_record<list_hdr>("ll_create_list"); }

// Overwrites the header without freeing items, so a list that still holds some must be drained
// first.
list_hdr* ll_init_list_hdr(list_hdr* list) noexcept {
  if (list) *list = list_hdr{};
  return list;
}

// On 0 the list is unchanged and data still belongs to the caller, who has to release it.
int32_t ll_add_list_item(list_hdr* list, int32_t where, void* data, int32_t datatype) noexcept {
  if (!list) return 0;
  auto* item = quillan::make_record<list_item>("ll_add_list_item");
  if (!item) return 0;
  item->data = data;
  item->datatype = datatype;
  add(*list, where, item);
  return 1;
}

int32_t ll_set_list_currpntr(list_hdr* list, int32_t where) noexcept {
  return list ? move(*list, where) : 1;
}

void* ll_get_list_data(const list_hdr* list) noexcept {
  return list && list->current ? list->current->data : nullptr;
}

int32_t ll_get_datatype(const list_hdr* list) noexcept {
  return list && list->current ? list->current->datatype : 0;
}

int32_t ll_get_list_count(const list_hdr* list) noexcept { return list ? list->count : 0; }

// A null result may mean nothing was removed or that the item held 0; drain_list tests first for
// that reason.
void* ll_delete_list_item(list_hdr* list, int32_t which, int32_t newcur) noexcept {
  void* data = nullptr;
  if (list) remove(*list, which, newcur, data);
  return data;
}

// With flag 1 the old current item ends up last and the new first item becomes current: A B C D at
// C gives B A D C.
int32_t ll_rearrange_list(list_hdr* list, int32_t flag) noexcept {
  if (!list || !list->first || !list->current) return 1;
  rotate_to_current(*list);
  if (flag == 1) reverse(*list);
  return 0;
}

// Refuses with 8 while items remain, since freeing the header would lose them.
int32_t ll_purge_list(list_hdr* list) noexcept {
  if (!list || list->first || list->count != 0) return 8;
  kern_free(list);
  return 0;
}

}  // extern "C"

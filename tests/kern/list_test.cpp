// The linked list: placement, moves, removal, rearrangement, release.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quillan/kern_testing.hpp"

namespace {

// These tests run list calls on short lists of integers and compare the resulting order, current
// item and return code with expected values, mostly from tables. The integers travel in the data
// pointers themselves, so there are no records to release. IndexList builds and releases the list
// under test, and its order() checks the links and the count whenever it reads the values. Each
// table row builds a list of its own, so one row cannot disturb the next.
void* word(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t value(void* data) { return reinterpret_cast<intptr_t>(data); }

// An index list 1..n (or the given values); current set to the item at
// position `current` counted from 1 (0: leave it on the last added).
class IndexList {
 public:
  // Each appended item becomes current, which is why 0 leaves the last one current. Position 3 is
  // reached by going to the first item and stepping twice. A step past the end wraps to the front,
  // so keep current within the number of values.
  explicit IndexList(std::vector<intptr_t> values, int current = 0) : list_(ll_create_list()) {
    for (intptr_t v : values) ll_add_list_item(list_, LL_LAST, word(v), TG_DT_INUMBER);
    if (current > 0) {
      ll_set_list_currpntr(list_, LL_FIRST);
      for (int i = 1; i < current; ++i) ll_set_list_currpntr(list_, LL_NEXT);
    }
  }
  ~IndexList() {
    // The callback does nothing because the data are integers, not memory. The object owns its
    // list, and a copy would release the same list again.
    quillan::release_list(list_, [](void*, int32_t) {});
  }
  list_hdr* operator->() const { return list_; }
  operator list_hdr*() const { return list_; }

  // The values front to back, after checking the links both ways and the count.
  std::vector<intptr_t> order() const {
    std::vector<intptr_t> forward, backward;
    for (list_item* it = list_->first; it; it = it->next) {
      forward.push_back(value(it->data));
      if (it->next) {
        EXPECT_EQ(it->next->previous, it);
      }
    }
    // Inserting at the front turns the backward walk into front-to-back order, so an item
    // reachable in one direction only makes the vectors differ.
    for (list_item* it = list_->last; it; it = it->previous) backward.insert(backward.begin(), value(it->data));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(list_->count, static_cast<int32_t>(forward.size()));
    if (list_->first) {
      EXPECT_EQ(list_->first->previous, nullptr);
      EXPECT_EQ(list_->last->next, nullptr);
    }
    if (forward.empty()) {
      EXPECT_EQ(list_->first, nullptr);
      EXPECT_EQ(list_->last, nullptr);
      EXPECT_EQ(list_->current, nullptr);
    }
    return forward;
  }
  // The current item's value, -1 when none is current.
  intptr_t current() const { return list_->current ? value(list_->current->data) : -1; }

 private:
  list_hdr* list_;
};

struct AddCase {
  std::vector<intptr_t> items;
  int current;
  int32_t where;
  std::vector<intptr_t> expected;
};

// LL_NEXT and LL_PREVIOUS are relative to the current item: with 2 current in 1 2 3 they give 1 2
// 9 3 and 1 9 2 3. An unknown code such as 7 appends.
TEST(ListAdd, PlacesTheNewItemAndMakesItCurrent) {
  const AddCase cases[] = {
      {{}, 0, LL_NEXT, {9}},
      {{}, 0, LL_PREVIOUS, {9}},
      {{}, 0, LL_FIRST, {9}},
      {{1, 2, 3}, 2, LL_FIRST, {9, 1, 2, 3}},
      {{1, 2, 3}, 2, LL_LAST, {1, 2, 3, 9}},
      {{1, 2, 3}, 2, LL_NEXT, {1, 2, 9, 3}},
      {{1, 2, 3}, 2, LL_PREVIOUS, {1, 9, 2, 3}},
      {{1, 2, 3}, 3, LL_NEXT, {1, 2, 3, 9}},
      {{1, 2, 3}, 1, LL_PREVIOUS, {9, 1, 2, 3}},
      {{1, 2, 3}, 1, 7, {1, 2, 3, 9}},
      {{1, 2, 3}, 1, -1, {1, 2, 3, 9}},
  };
  for (const AddCase& c : cases) {
    IndexList list(c.items, c.current);
    SCOPED_TRACE(testing::Message() << "where " << c.where << " current " << c.current);
    EXPECT_EQ(ll_add_list_item(list, c.where, word(9), TG_DT_INUMBER), 1);
    EXPECT_EQ(list.order(), c.expected);
    EXPECT_EQ(list.current(), 9);
    EXPECT_EQ(ll_get_datatype(list), TG_DT_INUMBER);
  }
  EXPECT_EQ(ll_add_list_item(nullptr, LL_LAST, word(1), 1), 0);
}

struct MoveCase {
  std::vector<intptr_t> items;
  int current;
  int32_t where;
  int32_t result;
  intptr_t lands_on;  // -1: no current item
};

// The result is 0 after going to the first item, 1 after going to the last or in an empty list,
// and 2 or 3 after a plain step forward or back. A step over an end wraps and reports the end it
// reached: LL_NEXT from 3 in 1 2 3 gives 0 and lands on 1. In a list with items, the unknown code
// 5 comes back unchanged and the pointer stays.
TEST(ListMove, ReportsWhereTheCurrentPointerWent) {
  const MoveCase cases[] = {
      {{}, 0, LL_FIRST, 1, -1},
      {{}, 0, LL_NEXT, 1, -1},
      {{}, 0, 5, 1, -1},
      {{1, 2, 3}, 2, LL_FIRST, 0, 1},
      {{1, 2, 3}, 2, LL_LAST, 1, 3},
      {{1, 2, 3}, 2, LL_NEXT, 2, 3},
      {{1, 2, 3}, 2, LL_PREVIOUS, 3, 1},
      {{1, 2, 3}, 3, LL_NEXT, 0, 1},
      {{1, 2, 3}, 1, LL_PREVIOUS, 1, 3},
      {{1, 2, 3}, 2, 5, 5, 2},
      {{1}, 1, LL_NEXT, 0, 1},
      {{1}, 1, LL_PREVIOUS, 1, 1},
  };
  for (const MoveCase& c : cases) {
    IndexList list(c.items, c.current);
    SCOPED_TRACE(testing::Message() << "where " << c.where << " from " << c.current
                                    << " of " << c.items.size());
    EXPECT_EQ(ll_set_list_currpntr(list, c.where), c.result);
    EXPECT_EQ(list.current(), c.lands_on);
  }
  EXPECT_EQ(ll_set_list_currpntr(nullptr, LL_FIRST), 1);
}

TEST(ListMove, StandardWalkVisitsEveryItemOnce) {
  IndexList list({4, 5, 6, 7});
  std::vector<intptr_t> seen;
  if (ll_set_list_currpntr(list, LL_FIRST) == 0) {
    // A step that reports 2 has a new item to read. The step from 7 wraps to 4 and reports 0,
    // which ends the loop before 4 is read twice.
    do seen.push_back(value(ll_get_list_data(list)));
    while (ll_set_list_currpntr(list, LL_NEXT) == 2);
  }
  EXPECT_EQ(seen, (std::vector<intptr_t>{4, 5, 6, 7}));

  IndexList empty({});
  EXPECT_NE(ll_set_list_currpntr(empty, LL_FIRST), 0) << "the walk must not enter an empty list";
}

// For which, 4 selects the current item; for newcur, 4 leaves the pointer where it is. A returned
// value of 0 means that nothing was removed.
struct DeleteCase {
  int current;
  int32_t which;
  int32_t newcur;
  intptr_t returned;
  std::vector<intptr_t> expected;
  intptr_t current_after;  // -1: none
};

// The pointer moves after the removal: from 4, deleting the next item with newcur LL_NEXT makes 4
// the last item, so the step wraps to 1. If the current item itself goes, the step leads to its
// old neighbour, as from 3 to 4. A missing neighbour, as with LL_NEXT from 5, removes nothing and
// newcur is ignored. The unknown newcur 9 leaves no current item.
TEST(ListDelete, RemovesTheChosenItemAndPlacesTheCurrentPointer) {
  const DeleteCase cases[] = {
      {3, LL_FIRST, LL_FIRST, 1, {2, 3, 4, 5}, 2},
      {3, LL_LAST, LL_LAST, 5, {1, 2, 3, 4}, 4},
      {3, LL_NEXT, 4, 4, {1, 2, 3, 5}, 3},
      {3, LL_PREVIOUS, 4, 2, {1, 3, 4, 5}, 3},
      {3, 4, LL_NEXT, 3, {1, 2, 4, 5}, 4},
      {3, 4, LL_PREVIOUS, 3, {1, 2, 4, 5}, 2},
      {3, 4, 9, 3, {1, 2, 4, 5}, -1},
      {3, LL_FIRST, LL_NEXT, 1, {2, 3, 4, 5}, 4},
      {3, LL_LAST, LL_PREVIOUS, 5, {1, 2, 3, 4}, 2},
      {5, LL_NEXT, LL_FIRST, 0, {1, 2, 3, 4, 5}, 5},
      {1, LL_PREVIOUS, LL_FIRST, 0, {1, 2, 3, 4, 5}, 1},
      {4, LL_NEXT, 4, 5, {1, 2, 3, 4}, 4},
      {2, LL_PREVIOUS, 4, 1, {2, 3, 4, 5}, 2},
      {5, 4, LL_NEXT, 5, {1, 2, 3, 4}, 1},
      {1, 4, LL_PREVIOUS, 1, {2, 3, 4, 5}, 5},
      {4, LL_NEXT, LL_NEXT, 5, {1, 2, 3, 4}, 1},
  };
  for (const DeleteCase& c : cases) {
    IndexList list({1, 2, 3, 4, 5}, c.current);
    SCOPED_TRACE(testing::Message() << "which " << c.which << " newcur " << c.newcur
                                    << " current " << c.current);
    EXPECT_EQ(value(ll_delete_list_item(list, c.which, c.newcur)), c.returned);
    EXPECT_EQ(list.order(), c.expected);
    EXPECT_EQ(list.current(), c.current_after);
  }
}

TEST(ListDelete, RemovingTheLastItemZeroesTheHeader) {
  IndexList list({7}, 1);
  EXPECT_EQ(value(ll_delete_list_item(list, 4, LL_NEXT)), 7);
  EXPECT_TRUE(list.order().empty());
  EXPECT_EQ(ll_delete_list_item(list, LL_FIRST, LL_FIRST), nullptr);
  EXPECT_EQ(ll_delete_list_item(nullptr, LL_FIRST, LL_FIRST), nullptr);
}

TEST(ListDelete, StepsAndReadsAreSafeAfterTheCurrentItemWent) {
  IndexList list({1, 2, 3}, 2);
  ll_delete_list_item(list, 4, 9);
  EXPECT_EQ(list.current(), -1);
  EXPECT_EQ(ll_get_list_data(list), nullptr);
  EXPECT_EQ(ll_get_datatype(list), 0);
  EXPECT_EQ(ll_delete_list_item(list, LL_NEXT, LL_FIRST), nullptr);
  // With no current item, a step forward enters the list at the front and reports 0.
  EXPECT_EQ(ll_set_list_currpntr(list, LL_NEXT), 0);
  EXPECT_EQ(list.current(), 1);
}

TEST(ListDelete, CountDrivenDrainReleasesIndexItemsHoldingZero) {
  // Removing an index item that holds 0 returns 0 like "nothing removed";
  // a drain driven by the list itself must still take every item.
  IndexList list({5, 0, 7, 0});
  std::vector<intptr_t> drained;
  quillan::drain_list(list, [&](void* data, int32_t) { drained.push_back(value(data)); });
  EXPECT_EQ(drained, (std::vector<intptr_t>{5, 0, 7, 0}));
  EXPECT_TRUE(list.order().empty());
}

struct RearrangeCase {
  int current;
  int32_t flag;
  std::vector<intptr_t> expected;
  intptr_t current_after;
};

// Flag 0 only rotates: with 3 current, 1 2 3 4 5 becomes 3 4 5 1 2. Flag 1 also reverses that into
// 2 1 5 4 3. The current pointer ends on the new first item, here 2 instead of 3.
TEST(ListRearrange, RotatesTheCurrentItemToTheFrontAndReverses) {
  const RearrangeCase cases[] = {
      {3, 0, {3, 4, 5, 1, 2}, 3},
      {3, 1, {2, 1, 5, 4, 3}, 2},
      {1, 0, {1, 2, 3, 4, 5}, 1},
      {1, 1, {5, 4, 3, 2, 1}, 5},
      {5, 0, {5, 1, 2, 3, 4}, 5},
  };
  for (const RearrangeCase& c : cases) {
    IndexList list({1, 2, 3, 4, 5}, c.current);
    SCOPED_TRACE(testing::Message() << "current " << c.current << " flag " << c.flag);
    EXPECT_EQ(ll_rearrange_list(list, c.flag), 0);
    EXPECT_EQ(list.order(), c.expected);
    EXPECT_EQ(list.current(), c.current_after);
  }
}

TEST(ListRearrange, IsANoOpWithoutACurrentItem) {
  IndexList empty({});
  EXPECT_EQ(ll_rearrange_list(empty, 1), 1);
  EXPECT_TRUE(empty.order().empty());
  EXPECT_EQ(ll_rearrange_list(nullptr, 0), 1);

  IndexList list({1, 2, 3}, 2);
  ll_delete_list_item(list, 4, 9);
  EXPECT_EQ(ll_rearrange_list(list, 1), 1);
  EXPECT_EQ(list.order(), (std::vector<intptr_t>{1, 3}));
}

TEST(ListPurge, FreesOnlyAnEmptyHeader) {
  IndexList list({1});
  // 8 is the refusal, for a list with items as for null; the add that follows shows that the
  // refused header still works.
  EXPECT_EQ(ll_purge_list(list), 8);
  EXPECT_EQ(ll_add_list_item(list, LL_LAST, word(2), TG_DT_INUMBER), 1);
  EXPECT_EQ(list.order(), (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(ll_purge_list(nullptr), 8);
  EXPECT_EQ(ll_purge_list(ll_create_list()), 0);
}

TEST(ListInit, ForgetsTheItemsOfAnEmbeddedHeader) {
  list_hdr embedded{};
  ll_add_list_item(&embedded, LL_LAST, word(1), TG_DT_INUMBER);
  // Initialising clears the header without freeing the items, so this pointer is the only way left
  // to free the item at the end.
  list_item* item = embedded.first;
  EXPECT_EQ(ll_init_list_hdr(&embedded), &embedded);
  EXPECT_EQ(embedded.first, nullptr);
  EXPECT_EQ(embedded.count, 0);
  EXPECT_EQ(ll_get_list_count(&embedded), 0);
  EXPECT_EQ(ll_init_list_hdr(nullptr), nullptr);
  kern_free(item);
}

TEST(ListMemory, FailedAllocationsShowTheBoxAndChangeNothing) {
  quillan::MemerrRecorder box;
  {
    quillan::AllocationFault fault(1);
    EXPECT_EQ(ll_create_list(), nullptr);
  }
  // Built between the two fault scopes, because the header and both items need allocations that
  // succeed.
  IndexList list({1, 2}, 1);
  {
    quillan::AllocationFault fault(1);
    EXPECT_EQ(ll_add_list_item(list, LL_NEXT, word(3), TG_DT_INUMBER), 0);
  }
  EXPECT_EQ(list.order(), (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(list.current(), 1);
  EXPECT_EQ(box.texts(), (std::vector<std::string>{"Memory Error: ll_create_list",
                                                    "Memory Error: ll_add_list_item"}));
  EXPECT_EQ(box.captions().front(), "DI-DUV Message");
}

}  // namespace

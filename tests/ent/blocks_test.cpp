// Blocks in the store, their table entries, and inserts placing them.
#include <string>

#include "ent_testing.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// The block belongs to the caller until a store takes it. Line i runs from (0, 0) to (i, i), and
// the base point (1, 2, 0) is what later tests compare against.
block_ent* block(const char* name, int lines = 0) {
  block_ent* b = tg_create_block_ent();
  const pnt_3d base{1, 2, 0};
  tg_set_block_ent(nullptr, name, nullptr, "0", 0, &base, 0, nullptr, b);
  for (int i = 0; i < lines; ++i) tg_add_block_entlist_item(b, LL_LAST, make_line(0, 0, i, i), TG_LINE);
  return b;
}

std::vector<std::string> entry_names(const data_area* a) {
  // Names come out in list order, so comparing the result also checks the order of the table
  // entries.
  std::vector<std::string> out;
  for (void* e : items(a->block_table)) out.push_back(static_cast<block_tbl*>(e)->name);
  return out;
}

}  // namespace

TEST(Blocks, AddGivesHandlesAndOneEntryEach) {
  Store s;
  block_ent* b[3] = {block("GROUP_1"), block("GROUP_2"), block("GROUP_3")};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tg_update_block_list(s.area, TG_ADD, b[i]), i + 1);
  // Each add takes two handles, one for the block and the next one for its table entry: 15 and 16,
  // then 17 and 18, then 19 for the third block.
  EXPECT_EQ(b[0]->handle, 15);
  EXPECT_EQ(b[1]->handle, 17);
  EXPECT_EQ(b[2]->handle, 19);
  EXPECT_EQ(entry_names(s.area), (std::vector<std::string>{"GROUP_1", "GROUP_2", "GROUP_3"}));
  EXPECT_EQ(datatypes(s.area->blocks), (std::vector<int32_t>{TG_DT_BLOCK, TG_DT_BLOCK, TG_DT_BLOCK}));
  EXPECT_EQ(static_cast<block_tbl*>(s.area->block_table->first->data)->handle, 16);
  // A block listed already is refused: it would be released twice.
  EXPECT_EQ(tg_update_block_list(s.area, TG_ADD, b[1]), 0);
  // The refused add must change nothing: the list keeps its three blocks and the block keeps the
  // handle of its first add.
  EXPECT_EQ(ll_get_list_count(s.area->blocks), 3);
  EXPECT_EQ(b[1]->handle, 17);
}

// Removal by a copy of the stored block (same handle and name) releases the
// stored block with its entities and its table entry; the copy stays.
TEST(Blocks, RemovalTakesTheBlockAndItsEntry) {
  Store s;
  for (const char* name : {"GROUP_1", "GROUP_2", "GROUP_3"})
    tg_update_block_list(s.area, TG_ADD, block(name, 2));
  // The second block, so that the removal happens in the middle of the list and both neighbours
  // have to stay.
  auto* stored = static_cast<block_ent*>(s.area->blocks->first->next->data);
  block_ent* key = block("GROUP_2");
  // With handles kept, a match needs the stored handle, which a block made outside the store does
  // not have by itself.
  key->handle = stored->handle;
  // The result is the number of blocks left, here 3 - 1 = 2.
  EXPECT_EQ(tg_update_block_list(s.area, TG_DELETE, key), 2);
  EXPECT_EQ(entry_names(s.area), (std::vector<std::string>{"GROUP_1", "GROUP_3"}));
  // A removal puts the current item back on the first one, so a caller in the middle of a walk
  // loses its place.
  EXPECT_EQ(s.area->blocks->current, s.area->blocks->first);
  EXPECT_STREQ(key->name, "GROUP_2");
  // No stored block has handle 999, so nothing is removed although the key is otherwise unchanged,
  // and the count stays 2.
  key->handle = 999;
  EXPECT_EQ(tg_update_block_list(s.area, TG_DELETE, key), 2);
  // By name when handles are not kept.
  s.hdr().handling = 0;
  // The key still carries handle 999, so this removal can succeed only if the handle is left out
  // of the comparison.
  tg_strcpy(key->name, 32, "GROUP_3");
  EXPECT_EQ(tg_update_block_list(s.area, TG_DELETE, key), 1);
  EXPECT_EQ(entry_names(s.area), std::vector<std::string>{"GROUP_1"});
  tg_purge_block(key);
  EXPECT_EQ(tg_update_block_list(s.area, 1, key), 0);
  EXPECT_EQ(tg_update_block_list(nullptr, TG_ADD, key), 0);
  // The list is set aside to get the -1 of a store without a block list, then put back so that
  // GROUP_1 is still released with the store.
  list_hdr* blocks = s.area->blocks;
  s.area->blocks = nullptr;
  EXPECT_EQ(tg_update_block_list(s.area, TG_DELETE, key), -1);
  s.area->blocks = blocks;
}

TEST(Blocks, FindIsExactAndLeavesTheCurrentItem) {
  Store s;
  for (const char* name : {"GROUP_1", "GROUP_2", "GROUP_3"})
    tg_update_block_list(s.area, TG_ADD, block(name));
  // The current item is put at the far end from GROUP_1, so a search that moved it would be seen
  // below.
  ll_set_list_currpntr(s.area->blocks, LL_LAST);
  list_item* current = s.area->blocks->current;
  block_ent* found = tg_find_block(s.area, "GROUP_1");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "GROUP_1");
  EXPECT_EQ(s.area->blocks->current, current);
  // Neither a name in other case nor a mere prefix counts as a match.
  EXPECT_EQ(tg_find_block(s.area, "group_1"), nullptr);
  EXPECT_EQ(tg_find_block(s.area, "GROUP_"), nullptr);
  EXPECT_EQ(tg_find_block(nullptr, "GROUP_1"), nullptr);
}

TEST(Blocks, EntityListGrowsAtThePlaceAsked) {
  block_ent* b = tg_create_block_ent();
  entity* first = make_line(0, 0, 1, 1);
  entity* second = make_line(0, 0, 2, 2);
  entity* front = make_line(0, 0, 3, 3);
  // Each add returns the new number of entities, and the first one works on a block fresh from its
  // creator.
  EXPECT_EQ(tg_add_block_entlist_item(b, LL_LAST, first, TG_LINE), 1);
  EXPECT_EQ(tg_add_block_entlist_item(b, LL_LAST, second, TG_LINE), 2);
  EXPECT_EQ(b->entities->last->data, second);
  // The current item follows the entity just added.
  EXPECT_EQ(b->entities->current->data, second);
  EXPECT_EQ(tg_add_block_entlist_item(b, LL_FIRST, front, TG_LINE), 3);
  EXPECT_EQ(items(tg_get_block_entities(b)), (std::vector<void*>{front, first, second}));
  // Without a block the entity is not taken: it still belongs to b alone and is released once, by
  // the purge below.
  EXPECT_EQ(tg_add_block_entlist_item(nullptr, LL_LAST, first, TG_LINE), 0);
  EXPECT_EQ(tg_get_block_entities(nullptr), nullptr);
  tg_purge_block(b);
}

TEST(Blocks, SetReleasesFormerEntitiesUnlessTheyAreHandedBack) {
  block_ent* b = block("B", 3);
  // A copy of the header only: view and the block point to the same three items, so releasing "the
  // former list" here would free the ones being set.
  list_hdr view = *tg_get_block_entities(b);
  tg_set_block_ent("", "B", "", "0", 0, nullptr, 0, &view, b);  // the same items again
  EXPECT_EQ(ll_get_list_count(b->entities), 3);
  list_hdr* fresh = ll_create_list();
  ll_add_list_item(fresh, LL_LAST, make_line(5, 5, 6, 6), TG_LINE);
  tg_set_block_ent("", "B", "", "0", 0, nullptr, 0, fresh, b);  // the three are released
  // The line is the block's by now. The header is emptied first so that the purge frees the header
  // alone and not the item.
  ll_purge_list(ll_init_list_hdr(fresh));
  EXPECT_EQ(ll_get_list_count(b->entities), 1);
  // Both calls above passed no base point, which leaves the one from the helper, (1, 2, 0), in
  // place.
  EXPECT_EQ(b->base.y, 2.0);
  // Unlike a missing base point, a missing list or name is taken as empty: the last line is
  // released and the name is cleared.
  tg_set_block_ent(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, b);
  EXPECT_EQ(b->entities, nullptr);
  EXPECT_STREQ(b->name, "");
  tg_purge_block(b);
}

TEST(Blocks, NameLayerAndBasePoint) {
  block_ent* b = block("GROUP_7");
  tg_strcpy(b->layer, 32, "DRAWAREA");
  char name[32] = "untouched";
  // The getters return the length of the text they wrote: 7 for "GROUP_7", 8 for "DRAWAREA".
  EXPECT_EQ(tg_get_block_name(name, b), 7);
  EXPECT_STREQ(name, "GROUP_7");
  EXPECT_EQ(tg_get_block_layer(name, b), 8);
  EXPECT_STREQ(name, "DRAWAREA");
  std::strcpy(name, "untouched");
  EXPECT_EQ(tg_get_block_name(name, nullptr), 0);
  EXPECT_STREQ(name, "untouched");
  const pnt_3d p{4, 5, 6};
  // This setter reports 0 for success and 1 for a missing block, the reverse of the getters, where
  // 0 means nothing was written.
  EXPECT_EQ(tg_set_block_basepnt(&p, b), 0);
  EXPECT_EQ(b->base.z, 6.0);
  EXPECT_EQ(tg_set_block_basepnt(&p, nullptr), 1);
  tg_purge_block(b);
}

// A group as the editor builds it: a block of entities placed by one INSERT
// carrying attributes; the insert is copied, the block removed, the store
// released.
TEST(Blocks, GroupBlockWithAnInsertAndAttributes) {
  Store s;
  block_ent* group = block("GROUP_1", 3);
  ASSERT_EQ(tg_update_block_list(s.area, TG_ADD, group), 1);
  insert_ent* ins = tg_create_insert_ent();
  list_hdr* attribs = ll_create_list();
  ll_add_list_item(attribs, LL_LAST, make_attrib("NAME", "bracket"), TG_ATTRIB);
  ll_add_list_item(attribs, LL_LAST, make_attrib("PART", "17"), TG_ATTRIB);
  tg_set_insert_ent(1, 1, 1, "GROUP_1", &group->base, 1, 1, 1, 0, 0, 0, attribs, ins);
  // The attributes now belong to the insert, so only the emptied header may go.
  ll_purge_list(ll_init_list_hdr(attribs));
  entity* placed = make_entity(TG_INSERT, ins);
  ASSERT_EQ(tg_update_entity_list(s.area, TG_ADD, placed), 1);
  // The insert refers to its block by name, not by pointer, so the block is looked up in the
  // store.
  EXPECT_EQ(tg_find_block(s.area, ins->block), group);
  entity* copy = tg_copy_ent(placed);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(tg_update_entity_list(s.area, TG_ADD, copy), 2);
  EXPECT_EQ(ll_get_list_count(static_cast<insert_ent*>(copy->geometry)->attribs), 2);
  // The inserts naming the block do not hold back its removal. The 0 is the count left, the same
  // value a refused call gives.
  EXPECT_EQ(tg_update_block_list(s.area, TG_DELETE, group), 0);
  EXPECT_EQ(ll_get_list_count(s.area->block_table), 0);
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, placed), 1);
  // The copied insert and this new block are left for the store to release.
  tg_update_block_list(s.area, TG_ADD, block("GROUP_2", 1));
}

TEST(Blocks, PurgeOfABlockList) {
  list_hdr* list = ll_create_list();
  ll_add_list_item(list, LL_LAST, block("A", 2), TG_DT_BLOCK);
  // This block has no entities, so the purge meets a filled block and an empty one.
  ll_add_list_item(list, LL_LAST, block("B"), TG_DT_BLOCK);
  EXPECT_EQ(tg_purge_block_list(list), 0);
  EXPECT_EQ(tg_purge_block_list(nullptr), 0);
  EXPECT_EQ(tg_purge_block(nullptr), 0);
}

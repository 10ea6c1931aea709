// The memory and internal-error boxes, the guard of code that may throw, and
// the allocation-fault injector.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "quillan/kern_testing.hpp"

namespace {

// These tests check the texts and captions that memory and internal errors show, and which
// failures lead to which box. Recorders collect the boxes while they are in scope; two tests
// install the default handler instead and read stderr. AllocationFault makes one numbered
// allocation fail, so each creator can be driven into its error path without real memory pressure.
TEST(MemoryBox, NamesTheOperationUnderTheKitCaption) {
  quillan::MemerrRecorder box;
  tg_memerr("tg_create_solid");
  tg_memerr(nullptr);
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(box.texts().size(), 2u);
  EXPECT_EQ(box.texts()[0], "Memory Error: tg_create_solid");
  EXPECT_EQ(box.texts()[1], "Memory Error: ");
  EXPECT_EQ(box.captions()[0], "DI-DUV Message");
}

TEST(MemoryBox, ALongNameIsCutNotOverflowed) {
  quillan::MemerrRecorder box;
  const std::string name(400, 'q');
  tg_memerr(name.c_str());
  ASSERT_EQ(box.texts().size(), 1u);
  const std::string& text = box.texts()[0];
  EXPECT_EQ(text.rfind("Memory Error: qqqq", 0), 0u);
  EXPECT_LT(text.size(), name.size());
  // The prefix "Memory Error: " is 14 characters long, so the search starts right after it.
  // Finding nothing but q to the end shows that the cut leaves no stray characters behind.
  EXPECT_EQ(text.find_first_not_of('q', 14), std::string::npos);
}

TEST(MemoryBox, DefaultHandlerWritesToStderr) {
  // Passing null selects the default handler and returns the one in place, which must be put back
  // before the test ends so that later tests are not affected.
  tg_memerr_handler mine = tg_set_memerr_handler(nullptr);
  testing::internal::CaptureStderr();
  tg_memerr("ll_create_list");
  const std::string out = testing::internal::GetCapturedStderr();
  tg_set_memerr_handler(mine);
  EXPECT_NE(out.find("Memory Error: ll_create_list"), std::string::npos);
  EXPECT_NE(out.find("DI-DUV Message"), std::string::npos);
}

TEST(InternalErrorBox, SaysWhereAndWhatUnderTheKitCaption) {
  {
    quillan::InternalErrorRecorder box;
    quillan::MemerrRecorder memory;
    tg_internal_error("the store's index", "handle 3 repeats");
    // A null place leaves its part empty but keeps both colons, and the 600 characters of detail
    // are cut like a long name in the memory box.
    tg_internal_error(nullptr, std::string(600, 'w').c_str());
    ASSERT_EQ(box.texts().size(), 2u);
    EXPECT_EQ(box.texts()[0], "Internal Error: the store's index: handle 3 repeats");
    EXPECT_EQ(box.captions()[0], "DI-DUV Message");
    EXPECT_EQ(box.texts()[1].rfind("Internal Error: : www", 0), 0u);
    EXPECT_LT(box.texts()[1].size(), 600u);
    EXPECT_TRUE(memory.texts().empty());
  }
  tg_internal_error_handler mine = tg_set_internal_error_handler(nullptr);
  testing::internal::CaptureStderr();
  tg_internal_error("chains_share", "bad hash");
  const std::string out = testing::internal::GetCapturedStderr();
  tg_set_internal_error_handler(mine);
  EXPECT_NE(out.find("Internal Error: chains_share: bad hash"), std::string::npos) << out;
}

// attempt leaves running out of memory to its caller (no box) and shows any
// other exception as an internal error; both are a failure.
TEST(Attempt, TellsMemoryFromOtherFaults) {
  const struct {
    const char* what;
    std::function<void()> work;
    bool done;
    std::vector<std::string> internal;
  } cases[] = {
      {"returns", [] {}, true, {}},
      {"no memory", [] { throw std::bad_alloc(); }, false, {}},
      {"a fault", [] { throw std::out_of_range("key 7"); }, false, {"Internal Error: the index: key 7"}},
  };
  for (const auto& c : cases) {
    // Both recorders are made anew for each row, so a box from an earlier row cannot satisfy or
    // spoil this one.
    quillan::InternalErrorRecorder internal;
    quillan::MemerrRecorder memory;
    EXPECT_EQ(quillan::attempt("the index", c.work), c.done) << c.what;
    EXPECT_EQ(internal.texts(), c.internal) << c.what;
    EXPECT_TRUE(memory.texts().empty()) << c.what;
  }
}

// The box text is kept apart from the call because the two can differ: tg_create_poly_3d reports
// itself as tg_create_poly_3D.
struct CreatorCase {
  const char* box;
  std::function<void*()> create;
};

TEST(MemoryBox, EveryCreatorShowsItsNameAndReturnsNone) {
  const CreatorCase cases[] = {
      {"tg_create_pnt_2d", [] { return static_cast<void*>(tg_create_pnt_2d()); }},
      {"tg_create_pnt_3d", [] { return static_cast<void*>(tg_create_pnt_3d()); }},
      {"tg_create_poly_2d", [] { return static_cast<void*>(tg_create_poly_2d()); }},
      {"tg_create_poly_3D", [] { return static_cast<void*>(tg_create_poly_3d()); }},
      {"tg_create_polyface_3d", [] { return static_cast<void*>(tg_create_polyface_3d()); }},
      {"tg_create_line_3d", [] { return static_cast<void*>(tg_create_line_3d()); }},
      {"tg_create_triag_2d", [] { return static_cast<void*>(tg_create_triag_2d()); }},
      {"tg_create_inumber", [] { return static_cast<void*>(tg_create_inumber()); }},
      {"tg_create_rnumber", [] { return static_cast<void*>(tg_create_rnumber()); }},
      {"tg_create_char_array", [] { return static_cast<void*>(tg_create_char_array(8)); }},
      {"tg_create_pnt_3d_array", [] { return static_cast<void*>(tg_create_pnt_3d_array(8)); }},
      {"ll_create_list", [] { return static_cast<void*>(ll_create_list()); }},
  };
  quillan::MemerrRecorder box;
  for (const CreatorCase& c : cases) {
    // One recorder serves all rows, so it is emptied first. The fault is armed anew in each row
    // and fails the creator's first allocation.
    box.clear();
    quillan::AllocationFault fault(1);
    EXPECT_EQ(c.create(), nullptr) << c.box;
    EXPECT_EQ(box.texts(), std::vector<std::string>{std::string("Memory Error: ") + c.box});
  }
}

TEST(FaultInjector, FailsOnlyTheChosenAllocationOnce) {
  quillan::AllocationFault fault(2);
  rnumber* first = tg_create_rnumber();
  {
    quillan::MemerrRecorder box;
    EXPECT_EQ(tg_create_rnumber(), nullptr);
  }
  // The fault is still in scope here, so this success shows that it strikes once and not from the
  // second allocation onwards.
  rnumber* third = tg_create_rnumber();
  EXPECT_NE(first, nullptr);
  EXPECT_NE(third, nullptr);
  tg_purge_rnumber(first);
  tg_purge_rnumber(third);
  // Creating and purging a number counts as one allocation; the release adds none.
  EXPECT_EQ(quillan::count_allocations([] { tg_purge_rnumber(tg_create_rnumber()); }), 1u);
}

}  // namespace

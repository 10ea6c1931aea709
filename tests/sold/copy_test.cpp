// Solid copy, face records from integer lists, and the optional trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "solid_profiles.h"
#include "quillan/primitives.h"
#include "solid_check.hpp"

namespace {

namespace fs = std::filesystem;

// Off the origin and different on each axis, so that swapped or dropped coordinates would show.
const pnt_3d kAt{1, -2, 3};

// Every field of two solids' vertex and face records agrees.
void expect_same_mesh(const solid* a, const solid* b) {
  EXPECT_EQ(a->solid_type, b->solid_type);
  EXPECT_EQ(a->face_count, b->face_count);
  EXPECT_EQ(a->vertex_count, b->vertex_count);
  // Compares the bounds in one go, which relies on the six doubles from xmin on lying next to each
  // other in the struct.
  EXPECT_EQ(std::memcmp(&a->xmin, &b->xmin, 6 * sizeof(double)), 0);
  const solidcheck::Mesh ma = solidcheck::read(a), mb = solidcheck::read(b);
  ASSERT_EQ(ma.v.size(), mb.v.size());
  // Compared byte by byte, so even a rounding difference in a coordinate counts.
  for (size_t i = 0; i < ma.v.size(); ++i) EXPECT_EQ(std::memcmp(&ma.v[i], &mb.v[i], sizeof ma.v[i]), 0);
  ASSERT_EQ(ma.f.size(), mb.f.size());
  for (size_t i = 0; i < ma.f.size(); ++i) {
    polyface_3d x = ma.f[i], y = mb.f[i];
    // A deep copy has its own lists at other addresses, so these pointers are taken out before the
    // bytes are compared.
    x.more_index = y.more_index = nullptr;
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "face " << i;
  }
}

// Size of the parameter record to compare for a kind. Revolutions get 0 here, because their record
// points to a profile and has to be followed by hand.
size_t param_size(int32_t kind) {
  switch (kind) {
    case TG_SOLID_SPHERE: return sizeof(sphere_param);
    case TG_SOLID_CYLINDER: return sizeof(cylinder_param);
    case TG_SOLID_BLOCK: return sizeof(block_param);
    case TG_SOLID_CONE: return sizeof(cone_param);
    case TG_SOLID_PYRAMID: return sizeof(pyramid_param);
    case TG_SOLID_TORUS: return sizeof(torus_param);
    default: return 0;
  }
}

// Builders and not finished solids: each call makes a new solid, which the caller has to purge.
std::vector<std::function<solid*()>> every_kind() {
  return {
      [] { return tg_block_pnts(&kAt, 1, 2, 3); },
      [] { return tg_cone_pnts(&kAt, 2, 3, 1, 5); },
      [] { int32_t n = 5; return tg_cylinder_pnts(&kAt, 2, 2, 1, &n); },
      [] { return tg_sphere_pnts(&kAt, 2, 5, 4); },
      [] { return tg_toruspnts(&kAt, 3, 1, 4, 3); },
      [] { return tg_pyramidpnts(&kAt, 1, 2); },
      [] { return profiles::revolve({{0, 0}, {1, 1}, {0, 2}}, 4, 90); },
  };
}

TEST(CopySolid, IsDeepAndOutlivesItsSource) {
  for (const auto& build : every_kind()) {
    solid* src = build();
    ASSERT_NE(src, nullptr);
    solid* copy = tg_copy_solid(src);
    ASSERT_NE(copy, nullptr);
    expect_same_mesh(src, copy);
    // Equal contents are not enough: the list, the vertex data and the parameter record must each
    // be a separate block, or purging one solid would pull them from under the other.
    EXPECT_NE(copy->vertex_list, src->vertex_list);
    EXPECT_NE(copy->vertex_list->first->data, src->vertex_list->first->data);
    ASSERT_NE(copy->param, nullptr);
    EXPECT_NE(copy->param, src->param);
    if (src->solid_type == TG_SOLID_REVOLUTION) {
      const auto* a = static_cast<const bodyrev*>(src->param);
      const auto* b = static_cast<const bodyrev*>(copy->param);
      EXPECT_EQ(b->steps, a->steps);
      EXPECT_EQ(b->angle, a->angle);
      // The profile is a list of its own, so its address must differ while its length and last
      // point agree.
      ASSERT_NE(b->profile, a->profile);
      ASSERT_EQ(b->profile->count, a->profile->count);
      EXPECT_EQ(std::memcmp(b->profile->last->data, a->profile->last->data, sizeof(poly_2d)), 0);
    } else {
      EXPECT_EQ(std::memcmp(copy->param, src->param, param_size(src->solid_type)), 0);
    }
    // Taken while the source still exists, as a reference to hold the first copy against once the
    // source has been purged.
    solid* again = tg_copy_solid(copy);
    tg_purge_solid(src);
    expect_same_mesh(copy, again);
    tg_purge_solid(copy);
    tg_purge_solid(again);
  }
}

// A boolean result: faces and points only.
solid* kind99() {
  // Starts as a small sphere. Its parameter record is freed and the pointer cleared before the
  // type changes, so that a later purge finds nothing left to free there.
  solid* src = tg_sphere_pnts(&kAt, 1, 3, 2);
  kern_free(src->param);
  src->param = nullptr;
  src->solid_type = TG_SOLID_BOOLEAN;
  return src;
}

// Without a parameter record the copy has none either, and a null source gives a null copy.
TEST(CopySolid, GivesKindsWithoutARecordNone) {
  solid* src = kind99();
  solid* copy = tg_copy_solid(src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->param, nullptr);
  expect_same_mesh(src, copy);
  tg_purge_solid(src);
  tg_purge_solid(copy);
  EXPECT_EQ(tg_copy_solid(nullptr), nullptr);
}

TEST(CopySolid, LeavesFurtherIndicesBehind) {
  solid* src = kind99();
  auto* face = static_cast<polyface_3d*>(src->face_list->first->data);
  // Only the first face gets a list of further indices. Its copy has to hold a new, empty list,
  // while the last face, which had none, keeps a null pointer.
  face->more_index = ll_create_list();
  ll_add_list_item(face->more_index, LL_LAST, tg_create_inumber(), TG_DT_INUMBER);
  solid* copy = tg_copy_solid(src);
  ASSERT_NE(copy, nullptr);
  const auto* copied = static_cast<const polyface_3d*>(copy->face_list->first->data);
  ASSERT_NE(copied->more_index, nullptr);
  EXPECT_EQ(copied->more_index->count, 0);
  EXPECT_EQ(static_cast<const polyface_3d*>(copy->face_list->last->data)->more_index, nullptr);
  tg_purge_solid(src);
  tg_purge_solid(copy);
}

TEST(CopySolid, FailsAtEveryAllocationWithoutLeaks) {
  for (const auto& build : every_kind()) {
    solid* src = build();
    // Runs one good copy to learn how many allocations it needs. The loop then lets each of them
    // fail in turn, from 1 to total.
    const uint64_t total = quillan::count_allocations([&] { tg_purge_solid(tg_copy_solid(src)); });
    quillan::MemerrRecorder box;
    for (uint64_t nth = 1; nth <= total; ++nth) {
      box.clear();
      // Active until the end of this pass, so the next pass starts counting afresh.
      quillan::AllocationFault fault(static_cast<int64_t>(nth));
      EXPECT_EQ(tg_copy_solid(src), nullptr) << nth;
      // The failure has to be reported once, where it happened, and not again by the callers it
      // passes through on the way out.
      ASSERT_EQ(box.texts().size(), 1u) << "one box, from what failed";
      if (nth == 1) {
        EXPECT_EQ(box.texts()[0], "Memory Error: tg_create_solid");
      }
    }
    tg_purge_solid(src);
  }
}

// Builds a list whose items hold the number itself in the data pointer and not an address. Such a
// list must be freed with release_words.
list_hdr* words(std::initializer_list<int32_t> values) {
  list_hdr* l = ll_create_list();
  for (int32_t v : values) ll_add_list_item(l, LL_LAST, reinterpret_cast<void*>(static_cast<intptr_t>(v)), TG_DT_INUMBER);
  return l;
}

// The callback does nothing, because the item data are plain numbers: freeing the 4 of words({4,
// 5, 6}) would treat it as an address.
void release_words(list_hdr* l) { quillan::release_list(l, [](void*, int32_t) {}); }

// The corner count is held between 3 and 4: a count of 6 gives 4 corners and a count of 1 gives 3.
// Both lists must be long enough, so a count of 4 with three indices is refused, as is a count of
// 3 with two flags.
TEST(FaceRecord, TakesItsCornersAndFlagsFromTheLists) {
  const struct {
    int32_t count;
    std::vector<int32_t> index, flags;
    int32_t nverts;  // 0: refused
  } cases[] = {
      {3, {4, 5, 6}, {0, 1, 0}, 3},
      {4, {-1, 2, -3, 4}, {1, 0, 1, 0}, 4},   // the signed form read from a polyface mesh
      {6, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, 4},
      {1, {1, 2, 3}, {0, 0, 0}, 3},
      {4, {1, 2, 3}, {0, 0, 0, 0}, 0},
      {3, {1, 2, 3}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    list_hdr* index = ll_create_list();
    list_hdr* flags = ll_create_list();
    for (int32_t v : c.index) ll_add_list_item(index, LL_LAST, reinterpret_cast<void*>(static_cast<intptr_t>(v)), 82);
    for (int32_t v : c.flags) ll_add_list_item(flags, LL_LAST, reinterpret_cast<void*>(static_cast<intptr_t>(v)), 82);
    polyface_3d* f = tg_create_set_polyface_3d(c.count, 7, index, flags);
    if (c.nverts == 0) {
      EXPECT_EQ(f, nullptr) << "a list shorter than the count";
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->nverts, c.nverts);
      EXPECT_EQ(f->face_num, 7);
      for (int k = 0; k < c.nverts; ++k) {
        EXPECT_EQ(f->index[k], c.index[static_cast<size_t>(k)]);
        EXPECT_EQ(f->edge[k], c.flags[static_cast<size_t>(k)]);
      }
      // The lists carry vertex numbers and no coordinates, so there is nothing to work a normal
      // out from and it stays zero.
      EXPECT_EQ(f->normal.x + f->normal.y + f->normal.z + f->normal.length, 0);
      EXPECT_EQ(f->more_index, nullptr);
      tg_purge_polyface_3d(f);
    }
    // The lists still belong to the caller, whether a record was made from them or not.
    release_words(index);
    release_words(flags);
  }
  list_hdr* l = words({1, 2, 3});
  // A missing flag list is refused like one that is too short.
  EXPECT_EQ(tg_create_set_polyface_3d(3, 0, l, nullptr), nullptr);
  release_words(l);
}

// Runs in a scratch folder, so that a stray trace would show.
class Trace : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    // The process id keeps test runs that go on at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("solid-trace-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The trace setting outlasts the test, so it is switched off first. The old working folder is
    // then restored before the scratch folder is deleted.
    tg_set_solid_trace(nullptr, 0);
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  // Reads the whole file; one that cannot be opened gives an empty string.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Makes and drops one face with the corners 4, 5, 6 and the flags 0, 1, 0. With the trace on,
  // this leaves the lines "4 0", "5 1" and "6 0".
  static void make_face() {
    list_hdr* index = words({4, 5, 6});
    list_hdr* flags = words({0, 1, 0});
    tg_purge_polyface_3d(tg_create_set_polyface_3d(3, 7, index, flags));
    release_words(index);
    release_words(flags);
  }
  fs::path home_, dir_;
};

TEST_F(Trace, IsOffUnlessTurnedOn) {
  solid* s = tg_block_pnts(&kAt, 1, 1, 1);
  tg_purge_solid(tg_copy_solid(s));
  make_face();
  tg_purge_solid(s);
  EXPECT_TRUE(fs::is_empty(dir_)) << "no error.out, nor any other file";
}

TEST_F(Trace, CopyStartsItAndFacesAppend) {
  const fs::path file = dir_ / "trace.txt";
  ASSERT_EQ(tg_set_solid_trace(file.c_str(), 0), 0);
  // Written before the copy, so that there is something for the copy to throw away. Its "4 0" must
  // be gone afterwards.
  make_face();
  solid* s = tg_pyramidpnts(&kAt, 1, 1);
  tg_purge_solid(tg_copy_solid(s));  // empties the file first
  std::string text = read(file);
  EXPECT_EQ(text.find("4 0"), std::string::npos);
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    // Each copied face writes three lines, two list counts and then the normal, so the remainder
    // by 3 tells which one is due.
    const char* expected = n % 3 == 2 ? "nvect.d = " : "list count vlist = 0";
    // rfind with position 0 can match only at the start of the line, which makes this a test for a
    // prefix.
    EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
    ++n;
  }
  // Three lines for each of the pyramid's five faces, four sides and a base.
  EXPECT_EQ(n, 3 * 5);
  make_face();
  text = read(file);
  // The face added after the copy stands at the end: three lines of 4 characters and an empty line
  // make 13.
  EXPECT_EQ(text.substr(text.size() - 13), "4 0\n5 1\n6 0\n\n");
  tg_purge_solid(s);
}

TEST_F(Trace, StopsAtItsBound) {
  const fs::path file = dir_ / "trace.txt";
  ASSERT_EQ(tg_set_solid_trace(file.c_str(), 100), 0);
  solid* s = tg_sphere_pnts(&kAt, 1, 8, 8);
  tg_purge_solid(tg_copy_solid(s));
  // At 13 characters or more a face, fifty of them would come to at least 650 bytes, far past the
  // bound of 100.
  for (int i = 0; i < 50; ++i) make_face();
  EXPECT_LE(fs::file_size(file), 100u);
  // The lower limit shows that the trace did write before it stopped, as an empty file would also
  // meet the bound.
  EXPECT_GT(fs::file_size(file), 50u);
  tg_purge_solid(s);
}

}  // namespace

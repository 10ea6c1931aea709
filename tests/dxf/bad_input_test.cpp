// Files that are not what they claim: each gives its error and leaves the
// store exactly as it was, and so does a load that runs out of memory at any
// of its allocations.  The fuzzer's finds are kept in corpus/ and read here.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "dxf_text.h"
#include "quillan/dxf_groups.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// A store with something in every list, so that a change anywhere shows.
void furnished(data_area* a) {
  tg_create_default_line_types(a);
  add_layer(a, "WALLS", 3);
  tg_update_entity_list(a, TG_ADD, make_line(0, 0, 0, 1, 1, 1, "WALLS"));
  tg_update_entity_list(a, TG_ADD, make_polyface());
  // The case that makes a cycle through the store's own block redefines STORED, and the
  // out-of-memory test inserts it, so a new name here must go into both.
  add_block(a, "STORED", {make_line(0, 0, 0, 2, 2, 2)});
}

// Blocks N0 to N(depth-1), each holding one insert of the next. The last inserts a name that no
// block has: nested(2) is N0 inserting N1 and N1 inserting N2. The chain ends without a cycle, so
// only its depth can be refused.
std::string nested(int depth) {
  std::string blocks;
  for (int i = 0; i < depth; ++i) blocks += block("N" + std::to_string(i), insert("N" + std::to_string(i + 1)));
  return file_of(section("BLOCKS", blocks));
}

struct Case {
  const char* what;
  std::string text;
  int32_t status;
  uint64_t line = 0;  // checked when not 0
};

std::vector<Case> cases() {
  // The polyface between the lines gives the cuts a polyline to fall into. The cut at VERTEX also
  // drops the line break before the word, so that text ends right behind the digits of a code that
  // has no value.
  const std::string good = entities_file(line("0", 1) + polyface({{1, 2, 3, 0}}) + line("0", 2));
  // Below, its last group is swapped for EOF: that file does reach its end, so the fault is one of
  // syntax and not a truncation.
  const std::string header = section("HEADER", g(9, "$ACADVER") + g(1, "AC1009"));
  // A face counts its vertices from 1, and a minus sign hides an edge, so -5 of 4 has to be judged
  // by its size. The lowest integer has no positive counterpart in 32 bits; it is spelt as a
  // subtraction because 2147483648 does not fit an int literal. The large mesh claims a million
  // vertices and brings 4, and 40000 is beyond the 32767 of a signed 16-bit count.
  return {
      {"an empty file", "", TG_DXF_TRUNCATED},
      {"cut inside an entity", good.substr(0, good.size() / 2), TG_DXF_TRUNCATED},
      {"cut after a group code", good.substr(0, good.find("VERTEX") - 1), TG_DXF_TRUNCATED},
      {"no EOF", good.substr(0, good.size() - g(0, "EOF").size()), TG_DXF_TRUNCATED},
      {"a section never closed", header.substr(0, header.size() - g(0, "ENDSEC").size()) + g(0, "EOF"),
       TG_DXF_SYNTAX},
      {"a group code that is no number", "  0\nSECTION\nxyz\nHEADER\n", TG_DXF_SYNTAX, 3},
      {"a negative group code", g(-5, "x") + g(0, "EOF"), TG_DXF_SYNTAX, 1},
      {"a group code beyond 1071", g(0, "SECTION") + g(2000, "x"), TG_DXF_SYNTAX, 3},
      {"a section without its name", g(0, "SECTION") + g(3, "HEADER") + g(0, "ENDSEC") + g(0, "EOF"),
       TG_DXF_SYNTAX, 4},
      {"an entity outside any section", line() + g(0, "EOF"), TG_DXF_SYNTAX, 2},
      {"a real with two points", entities_file(g(0, "LINE") + g(10, "1.2.3")), TG_DXF_SYNTAX, 8},
      {"a real with a decimal comma", entities_file(g(0, "LINE") + g(10, "1,5")), TG_DXF_SYNTAX, 8},
      {"a real that is not finite", entities_file(g(0, "CIRCLE") + g(40, "nan")), TG_DXF_SYNTAX},
      {"a real beyond a double", entities_file(g(0, "CIRCLE") + g(40, "1e999")), TG_DXF_SYNTAX},
      {"an integer with letters", entities_file(g(0, "INSERT") + g(70, "12x")), TG_DXF_SYNTAX},
      {"an integer beyond 32 bits", entities_file(g(0, "INSERT") + g(70, "99999999999")), TG_DXF_LIMIT},
      {"a table without ENDTAB",
       file_of(section("TABLES", g(0, "TABLE") + g(2, "LAYER") + g(0, "LAYER") + g(2, "A"))), TG_DXF_SYNTAX},
      {"a block without ENDBLK", file_of(section("BLOCKS", g(0, "BLOCK") + g(2, "B") + line())), TG_DXF_SYNTAX},
      {"a block without a name", file_of(section("BLOCKS", block("", line()))), TG_DXF_SYNTAX},
      {"a line of 100 000 bytes", entities_file(g(0, "TEXT") + g(1, std::string(100000, 'x'))), TG_DXF_LIMIT, 8},
      {"a binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a", 21) + std::string(1, '\0') + "junk",
       TG_DXF_UNSUPPORTED},
      {"a face naming vertex 5 of 4", entities_file(polyface({{1, 2, 5, 0}})), TG_DXF_BAD_INDEX},
      {"a face naming vertex -5 of 4", entities_file(polyface({{1, -5, 2, 0}})), TG_DXF_BAD_INDEX},
      {"a face with a corner 0", entities_file(polyface({{1, 0, 2, 0}})), TG_DXF_BAD_INDEX},
      {"a face at the lowest integer", entities_file(polyface({{1, 2, -2147483647 - 1, 0}})), TG_DXF_BAD_INDEX},
      {"a face before the vertices",
       entities_file(g(0, "POLYLINE") + g(70, "64") + vertex(0, 0, 0, 128, 1, 2, 3) + vertex(0, 0, 0, 192) +
                     vertex(1, 0, 0, 192) + vertex(0, 1, 0, 192) + g(0, "SEQEND")),
       TG_DXF_BAD_INDEX},
      {"face flags mixed with others",
       entities_file(g(0, "POLYLINE") + g(70, "64") + vertex(0, 0, 0, 192) + vertex(1, 0, 0, 192) +
                     vertex(0, 1, 0, 192) + vertex(0, 0, 0, 129, 1, 2, 3) + g(0, "SEQEND")),
       TG_DXF_BAD_INDEX},
      {"a 1000 x 1000 mesh of 4 vertices",
       entities_file(g(0, "POLYLINE") + g(70, "16") + g(71, "1000") + g(72, "1000") + vertex(0, 0, 0, 64) +
                     vertex(1, 0, 0, 64) + vertex(0, 1, 0, 64) + vertex(1, 1, 0, 64) + g(0, "SEQEND")),
       TG_DXF_BAD_INDEX},
      {"a mesh M count beyond 16 bits", entities_file(g(0, "POLYLINE") + g(70, "16") + g(71, "40000")),
       TG_DXF_LIMIT},
      {"an insert of 100 000 columns", entities_file(insert("X") + g(70, "100000")), TG_DXF_LIMIT},
      {"an insert of -1 rows", entities_file(insert("X") + g(71, "-1")), TG_DXF_LIMIT},
      {"a dash count of a million",
       file_of(section("TABLES", table("LTYPE", g(0, "LTYPE") + g(2, "L") + g(73, "1000000")))), TG_DXF_LIMIT},
      {"a block that inserts itself", file_of(section("BLOCKS", block("A", insert("A")))), TG_DXF_BLOCK_CYCLE},
      {"two blocks inserting each other",
       file_of(section("BLOCKS", block("A", line() + insert("B")) + block("B", insert("C") + insert("A")) +
                                     block("C", line()))),
       TG_DXF_BLOCK_CYCLE},
      {"a cycle through a block dimension",
       file_of(section("BLOCKS", block("A", g(0, "DIMENSION") + g(2, "A")))), TG_DXF_BLOCK_CYCLE},
      {"a cycle through the store's own block",
       file_of(section("BLOCKS", block("STORED", insert("NEW")) + block("NEW", insert("STORED")))),
       TG_DXF_BLOCK_CYCLE},
      {"blocks nested 300 deep", nested(300), TG_DXF_LIMIT},
  };
}

}  // namespace

TEST(BadInput, EachFileGivesItsErrorAndTheStoreStaysAsItWas) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Store s;
    furnished(s.area);
    const std::string before = snapshot(*s.area);
    const dxf::Result r = load_text(c.text, *s.area);
    // EXPECT and not ASSERT, so that a wrong status does not hide a changed store and the
    // remaining cases still run.
    EXPECT_EQ(r.status, c.status) << r.message << " (line " << r.line << ")";
    EXPECT_FALSE(r.message.empty());
    if (c.line) {
      EXPECT_EQ(r.line, c.line) << r.message;
    }
    EXPECT_EQ(snapshot(*s.area), before);
  }
}

TEST(BadInput, LongNamesAreCutAndDeepButFiniteNestingIsRead) {
  Store s;
  const std::string name(300, 'N');
  // The block, the layer of its line and the insert share one name of 300 letters. It is cut to 29
  // letters and "~1", which makes 31 characters, the most a release 12 name may have. Block and
  // layer both get "~1", so the number taken in one list does not count in the other.
  ASSERT_TRUE(load_text(file_of(section("BLOCKS", block(name, line(name))) + section("ENTITIES", insert(name))),
                        *s.area));
  EXPECT_EQ(std::string(static_cast<block_ent*>(s.area->blocks->first->data)->name), std::string(29, 'N') + "~1");
  EXPECT_NE(tg_find_table_entry(s.area, TG_LAYER, (std::string(29, 'N') + "~1").c_str()), nullptr);
  Store deep;
  // The same chain 300 deep is refused in cases(), so the limit lies between the two.
  const dxf::Result r = load_text(nested(200), *deep.area);
  EXPECT_TRUE(r) << r.message;
  // N200 is inserted but defined nowhere, and adds no block.
  EXPECT_EQ(ll_get_list_count(deep.area->blocks), 200);
}

// A source that gives its first bytes and then fails: a read error is that,
// any other fault an internal error with its own words, never "no memory";
// the store stays as it was in both.
TEST(BadInput, ASourceThatFailsHalfWayIsReportedForWhatItIs) {
  struct Failing : dxf::ByteSource {
    std::string text;
    std::function<void()> fail;
    size_t at = 0;
    size_t read(char* to, size_t n) override {
      // Reached only once the whole text is given. Both faults throw, so the reader meets no
      // orderly end here; a fail that returned would give it 0 bytes.
      if (at == text.size()) fail();
      // At most 100 bytes a call, and never more than are left, so that the copy stays inside the
      // text.
      n = std::min({n, text.size() - at, size_t{100}});
      std::memcpy(to, text.data() + at, n);
      at += n;
      return n;
    }
  };
  // Hides the Case of the tests above. The words in says need only occur somewhere in the message.
  struct Case {
    const char* what;
    std::function<void()> fail;
    int32_t status;
    const char* says;
  } cases[] = {
      {"a read error", [] { throw dxf::Failure(TG_DXF_READ_ERROR, 0, "the disk is gone"); }, TG_DXF_READ_ERROR,
       "the disk is gone"},
      {"a fault of its own", [] { throw std::logic_error("a broken promise"); }, TG_DXF_INTERNAL, "a broken promise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store s;
    furnished(s.area);
    const std::string before = snapshot(*s.area);
    InternalErrorRecorder boxes;
    Failing in;
    in.text = entities_file(line("0", 1) + line("0", 2)).substr(0, 100);
    in.fail = c.fail;
    const dxf::Result r = dxf::load(in, *s.area);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    EXPECT_EQ(snapshot(*s.area), before);
    // The program shows its own faults in the internal-error box; a read error is the file's.
    EXPECT_EQ(boxes.texts().size(), c.status == TG_DXF_INTERNAL ? 1u : 0u);
    if (!boxes.texts().empty()) {
      EXPECT_NE(boxes.texts()[0].find("a broken promise"), std::string::npos) << boxes.texts()[0];
    }
  }
}

// Every allocation of a load failing in turn: the load says so, and neither
// the store nor the heap keeps anything of it (the leak check sees the heap).
TEST(BadInput, RunningOutOfMemoryAnywhereInALoadLeavesTheStoreAsItWas) {
  // The written file goes into stores furnished the same way, so its WALLS and STORED meet a layer
  // and a block of the same name, while NEW LAYER is new to them.
  Store source;
  furnished(source.area);
  entity* curve = make_polyline(0, {make_vertex(0, 0, 1, 32), make_vertex(1, 1, 2, 32)});
  add_control_points(curve, TG_DT_BEZIER_CURVE, 4);
  tg_update_entity_list(source.area, TG_ADD, curve);
  tg_update_entity_list(source.area, TG_ADD,
                        make_insert("STORED", 1, 2, 3, {make_attrib("T1", "v1"), make_attrib("T2", "v2")}));
  add_layer(source.area, "NEW LAYER", 5);
  const std::string text = dxf_text(*source.area);

  MemerrRecorder boxes;
  int failures = 0;
  // The sweep has no upper bound. If a load makes 200 allocations, n = 1 to 200 each fail one of
  // them and n = 201 ends the loop, leaving failures at 200.
  for (int64_t n = 1;; ++n) {
    Store s;
    furnished(s.area);
    const std::string before = snapshot(*s.area);
    dxf::Result r;
    {
      // The fault lives only for the load. Furnishing a store and taking a snapshot allocate as
      // well, and would use up the count or fail themselves.
      AllocationFault fault(n);
      r = load_text(text, *s.area);
    }
    if (r) break;  // the nth allocation came after the load's last
    ++failures;
    // ASSERT, because a wrong result could otherwise repeat for every n that follows.
    ASSERT_EQ(r.status, TG_DXF_NO_MEMORY) << "allocation " << n << ": " << r.message;
    ASSERT_EQ(snapshot(*s.area), before) << "allocation " << n;
  }
  EXPECT_GT(failures, 50);  // the sweep reached the hand-over to the store too
}

// Inputs the fuzzer made: one that once gave a store whose file did not
// read back (a polyline both mesh and polyface), and others that reach the
// reader's checks one by one.  A store read from any of them writes a file
// that reads back.
TEST(BadInput, TheFuzzersInputsKeepTheirResults) {
  // Checked both ways: a corpus file without an entry stops the test, and an entry without a file
  // leaves the count at the end too small. A new find needs its file and its line here.
  const std::map<std::string, int32_t> expected = {
      {"fuzz-loads.dxf", TG_DXF_OK},
      {"fuzz-mesh-and-polyface.dxf", TG_DXF_OK},
      {"fuzz-ends-in-block.dxf", TG_DXF_TRUNCATED},
      {"fuzz-not-an-integer.dxf", TG_DXF_SYNTAX},
      {"fuzz-block-without-endblk.dxf", TG_DXF_SYNTAX},
      {"fuzz-table-without-endtab.dxf", TG_DXF_SYNTAX},
      {"fuzz-dash-count.dxf", TG_DXF_LIMIT},
      {"fuzz-insert-columns.dxf", TG_DXF_LIMIT},
      {"fuzz-mesh-count.dxf", TG_DXF_LIMIT},
      {"fuzz-mesh-size.dxf", TG_DXF_BAD_INDEX},
      {"fuzz-face-index.dxf", TG_DXF_BAD_INDEX},
      {"fuzz-face-order.dxf", TG_DXF_BAD_INDEX},
      {"fuzz-block-cycle.dxf", TG_DXF_BLOCK_CYCLE},
      {"fuzz-binary.dxf", TG_DXF_UNSUPPORTED},
  };
  const char* src = std::getenv("QUILLAN_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const std::filesystem::path dir = std::filesystem::path(src) / "tests/dxf/corpus";
  size_t files = 0;
  // The order of directory entries is unspecified, so each result is looked up by name.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto want = expected.find(name);
    ASSERT_NE(want, expected.end()) << "a corpus file without its expected result";
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Store s;
    // Furnished for the loads that succeed too: what is written and read back below is the file's
    // content joined to the store's own.
    furnished(s.area);
    const std::string before = snapshot(*s.area);
    const dxf::Result r = load_text(bytes.str(), *s.area);
    EXPECT_EQ(r.status, want->second) << r.message;
    if (!r) {
      EXPECT_EQ(snapshot(*s.area), before);
      continue;
    }
    // Starts bare, so that its entities come from the written file alone and the counts can be
    // compared.
    Store again;
    const dxf::Result back = load_text(dxf_text(*s.area), *again.area);
    EXPECT_TRUE(back) << back.message << " at line " << back.line;
    EXPECT_EQ(ll_get_list_count(again.area->entities), ll_get_list_count(s.area->entities));
  }
  EXPECT_EQ(files, expected.size());
}

// The DXF header repair on files: which files get a new header, what the
// header holds, that the rest of the file is kept byte for byte, and that a
// file is either repaired completely or left untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include <cstdio>

#include "dxf_header.h"
#include "quillan/dxf.h"
#include "temp_folder.h"

using namespace quillan::shell;
using quillan::testing::TempFolder;

namespace {

// x: 1.5, 8.25, -3 (with and without a point); y: 2.5, 4, 3.0; z: 0.0, 0.0, 1.
// The radius (40) and the extrusion (210) are no coordinates.
const std::string kEntities =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n1.5\n20\n2.5\n30\n0.0\n11\n8.25\n21\n4\n31\n0.0\n"
    "0\nCIRCLE\n8\n0\n10\n-3\n20\n3.0\n30\n1\n40\n99.0\n210\n500\n"
    "0\nENDSEC\n0\nEOF\n";
// A LAYER table without a coordinate. Where it precedes the entities, the repair must keep it
// behind the new header while the extents stay those of the entities.
const std::string kTables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nENDTAB\n0\nENDSEC\n";
// The block's 1000s would push every maximum to 1000 if they were counted, so the case that uses
// this section still expects kEntityExtents.
const std::string kBlocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n10\n1000.0\n20\n1000\n30\n1000\n0\nENDBLK\n0\nENDSEC\n";

// Marks all three axes as counted, for expectations where each axis has at least one coordinate.
// The case without coordinates uses a plain DxfExtents{} instead.
DxfExtents extents(std::array<double, 3> min, std::array<double, 3> max) {
  DxfExtents e;
  e.min = min;
  e.max = max;
  e.counted = {true, true, true};
  return e;
}
// Lowest and highest value per axis over both ends of the LINE and the centre of the CIRCLE: x
// runs from the centre's -3 to the line's second end at 8.25, and z reaches 1 through the centre.
const DxfExtents kEntityExtents = extents({-3, 2.5, 0}, {8.25, 4, 1});

// The variables must be empty or end in a newline, because the closing "0" follows them directly
// and would otherwise join the last value.
std::string header(const std::string& variables) { return "0\nSECTION\n2\nHEADER\n" + variables + "0\nENDSEC\n"; }
// Both arguments are whole runs of group lines such as "10\n0\n20\n0\n30\n0\n", each ending in a
// newline, so that the next "9" or "0" starts its own line.
std::string extentsVariables(const char* min, const char* max) {
  return std::string("9\n$EXTMIN\n") + min + "9\n$EXTMAX\n" + max;
}
// Expects bare LF line ends. A CR already in the text stays, so converting twice would give CR CR
// LF.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Writes a repair's progress down as text: each Begin and End adds a log entry, while steps just
// move the last position. A test can so check where a pass ended without depending on how many
// steps it took.
class Recording : public DxfRepairProgress {
 public:
  void Begin(const std::string& status, std::uint64_t total) override { log.push_back(status + " " + std::to_string(total)); }
  void Step(std::uint64_t position) override { last = position; }
  void End() override { log.push_back("end at " + std::to_string(last)); }
  std::vector<std::string> log;
  std::uint64_t last = 0;
};

// Each case is written to disk, repaired and read back. A repaired file must equal the expected
// header plus the kept part exactly; with any other result the bytes must be those of the input.
TEST(DxfHeaderRepair, FilesAndWhatBecomesOfThem) {
  struct Case {
    const char* what;
    std::string input;
    DxfRepairResult result;
    DxfExtents extents;        // of the new header
    std::string kept;          // the part of the input kept after it
    std::string lineEnd = "\n";
  };
  // A variable that is not an extent. The kept part of the cases that use it begins after the old
  // header, so the repair replaces that header as a whole and $ACADVER does not survive.
  const std::string acadver = "9\n$ACADVER\n1\nAC1009\n";
  // The choice between the first header cases: extents of 0 to 0 on all axes count as missing and
  // are computed anew, while 0 to 10 in x and y is usable even though z is flat, and the file
  // stays Intact.
  const Case cases[] = {
      {"no header", kTables + kEntities, DxfRepairResult::Repaired, kEntityExtents, kTables + kEntities},
      {"all-zero extents", header(acadver + extentsVariables("10\n0\n20\n0\n30\n0\n", "10\n0.0\n20\n0\n30\n0\n")) + kEntities,
       DxfRepairResult::Repaired, kEntityExtents, kEntities},
      {"usable extents", header(extentsVariables("10\n0\n20\n0\n30\n0\n", "10\n10\n20\n10\n30\n0\n")) + kEntities,
       DxfRepairResult::Intact, {}, ""},
      {"a header without extents", header(acadver) + kTables + kEntities, DxfRepairResult::Repaired, kEntityExtents,
       kTables + kEntities},
      {"$EXTMIN is the header's last variable", header(acadver + "9\n$EXTMIN\n10\n1\n20\n1\n30\n1\n") + kEntities,
       DxfRepairResult::Repaired, kEntityExtents, kEntities},
      {"starts with its entities", kEntities, DxfRepairResult::Repaired, kEntityExtents, kEntities},
      {"block coordinates do not count", kBlocks + kEntities, DxfRepairResult::Repaired, kEntityExtents, kBlocks + kEntities},
      {"line ends CR LF", crlf(kTables + kEntities), DxfRepairResult::Repaired, kEntityExtents, crlf(kTables + kEntities), "\r\n"},
      {"right-aligned group codes", "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n-7\n 20\n7.5\n 30\n0\n  0\nENDSEC\n",
       DxfRepairResult::Repaired, extents({-7, 7.5, 0}, {-7, 7.5, 0}),
       "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n-7\n 20\n7.5\n 30\n0\n  0\nENDSEC\n"},
      // After the files above, an axis without coordinates is 0: nothing of
      // an earlier repair carries over.
      {"no coordinates", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nhello\n0\nENDSEC\n", DxfRepairResult::Repaired,
       DxfExtents{}, "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nhello\n0\nENDSEC\n"},
      {"none of the sections", "0\nSECTION\n2\nCLASSES\n0\nENDSEC\n0\nEOF\n", DxfRepairResult::NoSections, {}, ""},
      // What the DXF reader refuses is left for the import to refuse.
      {"a coordinate that is no number", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n10\nnot a number\n0\nENDSEC\n",
       DxfRepairResult::Unreadable, {}, ""},
      {"an extent that is no number", header(extentsVariables("10\n0\n20\n0\n30\n0\n", "10\nten\n20\n0\n30\n0\n")) + kEntities,
       DxfRepairResult::Unreadable, {}, ""},
      {"not a DXF file", "\x01\x02 hello\nworld", DxfRepairResult::Unreadable, {}, ""},
      {"one long line", std::string(300000, 'x'), DxfRepairResult::Unreadable, {}, ""},
      {"an empty file", "", DxfRepairResult::Empty, {}, ""},
  };
  for (const Case& c : cases) {
    // A new folder per case, so the check for a leftover temporary file cannot be met by an
    // earlier case.
    TempFolder dir;
    const std::string path = dir.write("HOUSE.DXF", c.input);
    Recording progress;
    const DxfRepairOutcome outcome = RepairDxfFile(path, &progress);
    EXPECT_EQ(outcome.result, c.result) << c.what << ": " << outcome.error;
    const std::string after = TempFolder::read(path);
    if (c.result == DxfRepairResult::Repaired) {
      // The header takes the file's own line end, so a CR LF file does not end up with mixed ones.
      EXPECT_EQ(after, DxfHeaderText(c.extents, c.lineEnd) + c.kept) << c.what;
      // Both passes report the input's full size as total and end there, even where the old header
      // is dropped and fewer bytes are copied.
      const std::string size = std::to_string(c.input.size());
      EXPECT_EQ(progress.log, (std::vector<std::string>{"Building Header Information... " + size, "end at " + size,
                                                        "Writing New Header Information... " + size, "end at " + size}))
          << c.what;
    } else {
      EXPECT_EQ(after, c.input) << c.what << ": left untouched";
      if (c.result != DxfRepairResult::Unreadable) EXPECT_TRUE(progress.log.empty()) << c.what;
      else EXPECT_NE(outcome.error.find(path), std::string::npos) << outcome.error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(kDxfRepairFileName))) << c.what;
  }
}

TEST(DxfHeaderRepair, TheNewHeader) {
  EXPECT_EQ(DxfHeaderText(kEntityExtents),
            "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n-3.0\n20\n2.5\n30\n0.0\n"
            "9\n$EXTMAX\n10\n8.25\n20\n4.0\n30\n1.0\n0\nENDSEC\n");
  std::istringstream in(kEntities);
  EXPECT_EQ(ComputeDxfExtents(in), kEntityExtents);
}

// The repair must have its temporary file before it touches the original. A folder of that name
// cannot be opened for writing, and being non-empty it cannot simply be removed either.
TEST(DxfHeaderRepair, AFileThatCannotBeWrittenIsLeftUntouched) {
  TempFolder dir;
  const std::string path = dir.write("HOUSE.DXF", kEntities);
  // The temporary file's name is taken by a folder with something in it.
  dir.write(std::string(kDxfRepairFileName) + "/keep", "x");
  const DxfRepairOutcome outcome = RepairDxfFile(path);
  EXPECT_EQ(outcome.result, DxfRepairResult::Failed);
  EXPECT_NE(outcome.error.find(kDxfRepairFileName), std::string::npos) << outcome.error;
  EXPECT_EQ(TempFolder::read(path), kEntities);

  EXPECT_EQ(RepairDxfFile(dir.file("MISSING.DXF")).result, DxfRepairResult::Failed);
}

// The repair reads lines, group codes and numbers by the DXF reader's rule:
// where the reader takes a coordinate the repair counts the same number, and
// where the reader refuses the file the repair leaves it alone.
TEST(DxfHeaderRepair, TakesWhatTheDxfReaderTakes) {
  // With "7.25" behind it this makes a line of 5000 characters, and with "10" one of 4998, so long
  // padding is tried on numbers and on group codes.
  const std::string wide(4996, ' ');
  const std::vector<std::string> numbers = {"1.5", "  2.5  ", "+3", "-4", "7", "1e3", "1E-2", ".5", "5.", "-0.0",
                                            "\t8\t", wide + "7.25", "1,5", "0x10", "nan", "inf", "-inf", "1e400",
                                            "", " ", "1.5abc", "abc", "1.2.3", "++1", std::string(70000, '1')};
  const std::vector<std::string> codes = {"10", " 10", "10 ", "010", "+10", wide + "10", "1 0", "10.0", "-10", ""};
  struct Input {
    std::string code, number;
  };
  std::vector<Input> inputs;
  // One thing varies at a time: each number under the plain code 10, then each code with the plain
  // number 2.5.
  for (const std::string& n : numbers) inputs.push_back({"10", n});
  for (const std::string& c : codes) inputs.push_back({c, "2.5"});
  TempFolder dir;
  for (const Input& in : inputs) {
    // The number stands under the tested code and again under 11, so both ends of the line share
    // one x, and the smallest and largest x must both equal the reader's x1.
    const std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n" + in.code + "\n" + in.number +
                             "\n20\n0\n30\n0\n11\n" + in.number + "\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
    const std::string what = "code \"" + in.code.substr(0, 12) + "\" number \"" + in.number.substr(0, 12) + "\"";
    data_area* area = tg_create_data_area();
    // fmemopen takes a non-const buffer, but mode "rb" does not write to it, so the cast leaves
    // the text unchanged.
    std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    const quillan::dxf::Result read = quillan::dxf::load(f, *area);
    std::fclose(f);
    double x = 0;
    // The x is copied out before the purge below, which frees the area that holds the entity. The
    // LINE is the file's one entity, hence the first in the list.
    if (read) x = static_cast<const line_ent*>(static_cast<entity*>(area->entities->first->data)->geometry)->x1;
    tg_purge_data_area(area);

    const DxfRepairOutcome outcome = RepairDxfFile(dir.write("LINE.DXF", text));
    if (read) {
      EXPECT_EQ(outcome.result, DxfRepairResult::Repaired) << what << ": " << outcome.error;
      std::istringstream again(text);
      const DxfExtents e = ComputeDxfExtents(again);
      // An exact comparison, so both sides must convert the digits to the same double. A NaN that
      // got through would fail here too, since it equals nothing.
      EXPECT_EQ(e.min[0], x) << what;
      EXPECT_EQ(e.max[0], x) << what;
    } else {
      EXPECT_EQ(outcome.result, DxfRepairResult::Unreadable) << what << ", which the reader refuses: " << read.message;
      EXPECT_EQ(TempFolder::read(dir.file("LINE.DXF")), text) << what;
    }
  }
}

// Files made of the tokens that matter: each is repaired to a file whose
// header is found and whose rest is the original's, or left as it was.
TEST(DxfHeaderRepair, RandomFilesAreRepairedOrLeftAlone) {
  const std::vector<std::string> tokens = {"0", "2", "9", "10", "20", "30", "11", " 10", "SECTION", "ENDSEC", "HEADER",
                                           "TABLES", "BLOCKS", "ENTITIES", "$EXTMIN", "$EXTMAX", "0.0", "1.5", "-2",
                                           "abc", "", "EOF", "1e400", "nan"};
  // The fixed seed makes the same 400 files on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  TempFolder dir;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // From 0 to 39 lines, so empty files occur as well. Line ends are drawn per line, which mixes
    // LF and CR LF within one file.
    const int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) text += tokens[random() % tokens.size()] + (random() % 7 == 0 ? "\r\n" : "\n");
    const std::string path = dir.write("R.DXF", text);
    std::istringstream scanIn(text);
    // Scans the original text before the repair, since copyFrom is an offset into that text and
    // not into the repaired file.
    const DxfHeaderScan scan = ScanDxfHeader(scanIn);
    const DxfRepairOutcome outcome = RepairDxfFile(path);
    ASSERT_NE(outcome.result, DxfRepairResult::Failed) << outcome.error << "\n" << text;
    const std::string after = TempFolder::read(path);
    if (outcome.result != DxfRepairResult::Repaired) {
      ASSERT_EQ(after, text);
      continue;
    }
    // Checked first because substr throws when its start lies beyond the end.
    ASSERT_LE(scan.copyFrom, text.size());
    const std::string rest = text.substr(scan.copyFrom);
    // Keeps the unsigned subtraction below from wrapping around when the repaired file is shorter
    // than the kept part.
    ASSERT_GE(after.size(), rest.size());
    ASSERT_EQ(after.substr(after.size() - rest.size()), rest) << text;
    std::istringstream again(after);
    ASSERT_TRUE(ScanDxfHeader(again).headerFound) << after;
  }
}

}  // namespace

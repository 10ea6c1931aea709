// DXF header repair, done before a wireframe is imported: a file without a
// HEADER section, or whose header lacks usable drawing extents ($EXTMIN and
// $EXTMAX), gets a fresh header with the extents of its entities, followed
// by everything of the file from its first TABLES, BLOCKS or ENTITIES
// section on.
//
// The file is read as group-code/value pairs through the DXF reader's own
// tokenizer (quillan/dxf_groups.h): a file the reader would refuse for its
// lines, group codes or numbers is left as it is, for the import to say why.
// The new file is written next
// to the source as tmp_hdr.dxf and renamed over it only once it is
// complete, so the source is either repaired or untouched. No Qt here.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace quillan::shell {

// The temporary file of a repair, in the folder of the source.
inline constexpr const char* kDxfRepairFileName = "tmp_hdr.dxf";

enum class DxfHeaderState {
  Empty,        // no bytes: nothing to repair
  Intact,       // a header with extents that are not all zero
  NeedsRepair,  // no header, no extents, or all-zero extents; a section to copy exists
  NoSections,   // needs a header, but holds no TABLES, BLOCKS or ENTITIES section to keep
  Unreadable,   // a line, group code or number the DXF reader refuses (error, errorLine)
};

struct DxfHeaderScan {
  DxfHeaderState state = DxfHeaderState::Empty;
  bool headerFound = false;
  bool headerEnded = false;     // its ENDSEC was reached before both extents
  bool extentsPresent = false;  // both extents, not both all zero
  bool extentsZero = false;     // both extents all zero
  std::uint64_t copyFrom = 0;   // offset of the "0" line that opens the first section kept
  std::string lineEnd = "\n";   // the file's own line end, kept in the new header
  std::string error;            // Unreadable: the reader's words
  std::uint64_t errorLine = 0;  // and the line they refer to
};

// Decides whether the file needs a new header.
DxfHeaderScan ScanDxfHeader(std::istream& in);

struct DxfExtents {
  std::array<double, 3> min{};  // x, y, z
  std::array<double, 3> max{};
  std::array<bool, 3> counted{};  // an axis without any coordinate stays 0
  bool operator==(const DxfExtents&) const = default;
};

// Progress of the two long passes over the file.
class DxfRepairProgress {
 public:
  virtual ~DxfRepairProgress() = default;
  virtual void Begin(const std::string& status, std::uint64_t total) = 0;
  virtual void Step(std::uint64_t position) = 0;
  virtual void End() = 0;
};

// The extents of every coordinate (group codes 10-13, 20-23, 30-33, with or
// without a decimal point) of the ENTITIES section. Throws dxf::Failure for
// what the DXF reader refuses, a coordinate that is no number among it.
DxfExtents ComputeDxfExtents(std::istream& in, DxfRepairProgress* progress = nullptr, std::uint64_t total = 0);

// The new HEADER section: $EXTMIN and $EXTMAX, each line ended by lineEnd.
std::string DxfHeaderText(const DxfExtents& extents, const std::string& lineEnd = "\n");

// Unreadable: the file was left as it is; the import that follows refuses it
// with the same reason.
enum class DxfRepairResult { Intact, Repaired, Empty, NoSections, Unreadable, Failed };

struct DxfRepairOutcome {
  DxfRepairResult result = DxfRepairResult::Failed;
  std::string error;  // Failed and Unreadable: why, for the user
};

// Repairs the file at path when it needs it, completely or not at all.
DxfRepairOutcome RepairDxfFile(const std::string& path, DxfRepairProgress* progress = nullptr);

}  // namespace quillan::shell

// libFuzzer target for the DXF header scan and the extents pass: any bytes
// must scan without a crash or a hang, and a repaired header must read back
// as found.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dxf_header.h"
#include "quillan/dxf_groups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillan::shell;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream scanIn(bytes);
  const DxfHeaderScan scan = ScanDxfHeader(scanIn);
  if (scan.copyFrom > size) std::abort();
  std::istringstream extentsIn(bytes);
  DxfExtents extents;
  try {
    extents = ComputeDxfExtents(extentsIn);
  } catch (const quillan::dxf::Failure&) {
    return 0;  // the reader refuses the file too: it is left as it is
  }
  if (scan.state != DxfHeaderState::NeedsRepair) return 0;
  std::istringstream repaired(DxfHeaderText(extents, scan.lineEnd) + bytes.substr(scan.copyFrom));
  if (!ScanDxfHeader(repaired).headerFound) std::abort();
  return 0;
}

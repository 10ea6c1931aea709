// The shipped sample wireframes are exactly what the generator writes, and
// each reads back with the kit's reader as polyface solids.
#include <gtest/gtest.h>

#include "dxf_samples.h"
#include "quillan/dxf.h"
#include "temp_folder.h"

namespace {

TEST(SampleDrawings, AreTheGeneratorsOwnAndReadBack) {
  quillan::testing::TempFolder dir;
  std::string error;
  // Stops the test on failure, since every later step reads the files written here.
  ASSERT_TRUE(quillan::samples::WriteSamples(dir.path(), error)) << error;
  const std::string shipped = std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/data/dxf/";
  for (const std::string& name : quillan::samples::SampleNames()) {
    const std::string written = quillan::testing::TempFolder::read(dir.file(name));
    EXPECT_EQ(quillan::testing::TempFolder::read(shipped + name), written)
        << name << " differs from the generator's: build/tools/quillan-dxf-samples data/dxf";
    // Each pass owns its area until the purge at the end; the checks between are EXPECT, not
    // ASSERT, so a failing one still reaches it.
    data_area* area = tg_create_data_area();
    const quillan::dxf::Result r = quillan::dxf::load_file(dir.file(name).c_str(), *area);
    EXPECT_TRUE(r) << name << ": " << r.message;
    int polyfaces = 0;
    // A null entity list leaves the count at 0, which fails the minimum below.
    for (list_item* i = area->entities ? area->entities->first : nullptr; i; i = i->next) {
      const auto* e = static_cast<const entity*>(i->data);
      // The type is tested first because geometry is cast to a polyline. Bit 64 marks a polyface
      // mesh in DXF, so flags of 64 or 65 count and 1 does not.
      if (e->entity_type == TG_POLYLINE && (static_cast<const polyline_ent*>(e->geometry)->flags & 64)) ++polyfaces;
    }
    EXPECT_GE(polyfaces, 6) << name;
    EXPECT_GT(area->hdr->extmax[0], area->hdr->extmin[0]) << name;
    tg_purge_data_area(area);
  }
}

}  // namespace

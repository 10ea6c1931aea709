// Copying material trees between two real scene databases.
#include <gtest/gtest.h>

#include <optional>

#include "temp_folder.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "record_values.h"

using namespace quillan;
using quillan::testing::TempFolder;
using namespace quillan::shell;

namespace {

// Stores a record and returns the index the database gave it. The record type is deduced from the
// access function, so a mismatched pair does not compile. A failure is reported without stopping
// the test.
template <class Record>
std::int32_t add(SceneStatus (*access)(std::int16_t, std::int32_t, std::int32_t&, Record&), std::int32_t db, Record r) {
  std::int32_t index = 0;
  // Texture transforms are added with a command number of their own; the other record kinds used
  // here share 299.
  const std::int16_t cmd = Record::kKind == record_kind::TextureTransform ? 301 : 299;
  EXPECT_EQ(access(cmd, db, index, r), SceneStatus::Done) << RouteLastError();
  return index;
}

// Reads one record by value. The index is a local copy, so whatever the access function writes to
// it never reaches the caller. A failed read is reported, but the caller carries on with the
// returned record.
template <class Record>
Record get(SceneStatus (*access)(std::int16_t, std::int32_t, std::int32_t&, Record&), std::int32_t db, std::int32_t index) {
  Record r{};
  const std::int16_t cmd = Record::kKind == record_kind::TextureTransform ? 281 : 279;
  EXPECT_EQ(access(cmd, db, index, r), SceneStatus::Done) << "record " << index << ": " << RouteLastError();
  return r;
}

// What a layer of the source material holds.
struct LayerShape {
  // A part switched off is stored as index 0 in its parent. anomaly_transform has no effect when
  // anomaly is off, because there is then no record to hold its index.
  bool colour_map = true, pigment_transform = true, anomaly = true, anomaly_transform = true;
};

// A whole material tree read back with its index fields cleared, so that the
// trees of two databases compare by their values alone.
struct LayerTree {
  // Blanked by read_tree once its indices have been followed, so it never makes two trees differ.
  MaterialLayerRecord layer;
  PigmentRecord pigment;
  // Empty when the parent's index is 0, so a part present in one tree and absent in the other
  // makes them unequal.
  std::optional<ColourMapRecord> colour_map;
  std::optional<TextureTransformRecord> pigment_transform, anomaly_transform;
  std::optional<AnomalyRecord> anomaly;
  FinishRecord finish;
  bool operator==(const LayerTree&) const = default;
};
struct MaterialTree {
  MaterialHeader header;
  LayerListRecord list;
  std::vector<LayerTree> layers;
  bool operator==(const MaterialTree&) const = default;
};

// Follows each index before clearing it. The layer count must fit the list, so this is not meant
// for trees with a damaged count. List entries past the count keep their stored values and are
// compared as well.
MaterialTree read_tree(std::int32_t db, std::int32_t index) {
  MaterialTree t;
  t.header = get(AccessMaterialHeader, db, index);
  t.list = get(AccessLayerList, db, t.header.LayerListIndex);
  t.header.LayerListIndex = 0;
  for (int k = 0; k < t.list.LayerCount; ++k) {
    LayerTree l;
    l.layer = get(AccessMaterialLayer, db, t.list.LayerIndices[static_cast<std::size_t>(k)]);
    t.list.LayerIndices[static_cast<std::size_t>(k)] = 0;
    l.pigment = get(AccessPigmentRecord, db, l.layer.PigmentIndex);
    if (l.pigment.ColourMapIndex) l.colour_map = get(AccessColourMap, db, l.pigment.ColourMapIndex);
    if (l.pigment.TransformIndex) l.pigment_transform = get(AccessTextureTransform, db, l.pigment.TransformIndex);
    // Index 0 means no anomaly, and the optional stays empty; asking for record 0 would report a
    // failure.
    if (l.layer.AnomalyIndex) {
      l.anomaly = get(AccessAnomalyRecord, db, l.layer.AnomalyIndex);
      if (l.anomaly->TransformIndex) l.anomaly_transform = get(AccessTextureTransform, db, l.anomaly->TransformIndex);
      l.anomaly->TransformIndex = 0;
    }
    l.finish = get(AccessFinishRecord, db, l.layer.FinishIndex);
    // Cleared only now, after the colour map and transform have been read through them.
    l.pigment.ColourMapIndex = l.pigment.TransformIndex = 0;
    l.layer = {};
    t.layers.push_back(std::move(l));
  }
  return t;
}

std::int32_t counting_sends = 0;
// Counts each message, then hands it to the real router so that the databases keep working.
std::int32_t counting_router(std::uint8_t* m, std::size_t length, const char* path) {
  ++counting_sends;
  return route::route_message(m, length, path);
}

class MaterialCopy : public ::testing::Test {
 protected:
  // The seeded records shift the numbering per record type: in the project the first copied
  // transform becomes 3, and the first copied colour map, list and header each become 2. An index
  // carried over unchanged from the library would then point to the wrong record.
  void SetUp() override {
    ASSERT_EQ(OpenDatabase(dir.file("MATERIAL.LIB"), library), SceneStatus::Done);
    ASSERT_EQ(OpenDatabase(dir.file("project.QN"), project), SceneStatus::Done);
    // The project already holds records, so copied indices differ from the library's.
    for (int k = 0; k < 3; ++k) add(AccessFinishRecord, project, filled<FinishRecord>(50 + k));
    for (int k = 0; k < 2; ++k) add(AccessTextureTransform, project, filled<TextureTransformRecord>(60 + k));
    add(AccessColourMap, project, filled<ColourMapRecord>(70));
    add(AccessLayerList, project, filled<LayerListRecord>(71));
    add(AccessMaterialHeader, project, filled<MaterialHeader>(72));
  }
  // Runs before dir is destroyed, so both files are closed while their folder still exists.
  void TearDown() override {
    CloseDatabase("", library);
    CloseDatabase("", project);
  }

  // A material in the library, its layers shaped as given.
  std::int32_t library_material(const std::vector<LayerShape>& shapes, std::int16_t layer_count) {
    LayerListRecord list = filled<LayerListRecord>(1);
    // Raised before each record so that no two parts hold the same fill. The first full layer uses
    // 11 for the pigment, 12 and 13 for its colour map and transform, 14 and 15 for the anomaly
    // and its transform, and 16 for the finish.
    int seed = 10;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      const LayerShape& s = shapes[k];
      PigmentRecord p = filled<PigmentRecord>(++seed);
      // Children are stored before their parent because the parent record has to contain the index
      // they were given.
      p.ColourMapIndex = s.colour_map ? add(AccessColourMap, library, filled<ColourMapRecord>(++seed)) : 0;
      p.TransformIndex = s.pigment_transform ? add(AccessTextureTransform, library, filled<TextureTransformRecord>(++seed)) : 0;
      MaterialLayerRecord layer;
      layer.PigmentIndex = add(AccessPigmentRecord, library, p);
      if (s.anomaly) {
        AnomalyRecord a = filled<AnomalyRecord>(++seed);
        a.TransformIndex = s.anomaly_transform ? add(AccessTextureTransform, library, filled<TextureTransformRecord>(++seed)) : 0;
        layer.AnomalyIndex = add(AccessAnomalyRecord, library, a);
      }
      layer.FinishIndex = add(AccessFinishRecord, library, filled<FinishRecord>(++seed));
      list.LayerIndices[k] = add(AccessMaterialLayer, library, layer);
    }
    // Taken from the caller and not from shapes.size(), so a test can store a count such as 9 or
    // -1 over a single real layer.
    list.LayerCount = layer_count;
    MaterialHeader h = filled<MaterialHeader>(2);
    h.LayerListIndex = add(AccessLayerList, library, list);
    return add(AccessMaterialHeader, library, h);
  }
  // The record type travels in the header's third field, and the total comes back in RecordIndex.
  std::int32_t count(std::int32_t db, std::int32_t type) {
    std::uint8_t m[28] = {};
    SceneHeader{command::Count, db, type}.encode(m);
    EXPECT_EQ(SendSceneMessage(m, sizeof m), SceneStatus::Done);
    return SceneHeader::decode(m).RecordIndex;
  }

  TempFolder dir;
  std::int32_t library = 0, project = 0;
};

TEST_F(MaterialCopy, MaterialZeroSendsNothing) {
  // The swap comes after SetUp has opened the databases, so only messages sent by the copies are
  // counted.
  SceneRouter before = SetSceneRouter(counting_router);
  counting_sends = 0;
  // Starts at 5 so that the zero expected below proves the output was written.
  std::int32_t n = 5;
  EXPECT_EQ(CopyMaterial(library, project, 0, n), SceneStatus::Done);
  EXPECT_EQ(n, 0);
  // The copiers for the parts of a tree follow the same rule: source index 0 means none, which
  // gives Done and index 0 without a message.
  for (auto copy : {CopyLayerList, CopyMaterialLayer, CopyPigment, CopyAnomaly, CopyFinish, CopyColourMap, CopyTextureTransform}) {
    n = 5;
    EXPECT_EQ(copy(library, project, 0, n), SceneStatus::Done);
    EXPECT_EQ(n, 0);
  }
  EXPECT_EQ(counting_sends, 0);
  // The checks above are EXPECTs, so this line is reached even when one fails. An ASSERT there
  // could leave the counting router in place for later tests.
  SetSceneRouter(before);
}

TEST_F(MaterialCopy, ChildrenComeFirstAndTheirIndicesAreRewritten) {
  // Layer 2 has no anomaly and no pigment transform: "none" stays 0.
  const std::int32_t source = library_material({LayerShape{}, LayerShape{true, false, false, false}}, 2);
  std::int32_t n = 0;
  ASSERT_EQ(CopyMaterial(library, project, source, n), SceneStatus::Done) << RouteLastError();

  // The project held 3 type-12 records, 2 transforms, 1 colour map, list and header.
  EXPECT_EQ(n, 2);
  const MaterialHeader h = get(AccessMaterialHeader, project, n);
  EXPECT_EQ(h.LayerListIndex, 2);
  const LayerListRecord list = get(AccessLayerList, project, 2);
  // Pigments, anomalies, finishes and layers share one numbering. After the 3 seeded finishes the
  // first layer's parts take 4, 5 and 6 and the layer itself 7; the second has no anomaly, so its
  // parts take 8 and 9 and the layer 10.
  EXPECT_EQ(list.LayerIndices[0], 7);
  EXPECT_EQ(list.LayerIndices[1], 10);
  struct Expect {
    std::int32_t layer, pigment, anomaly, finish, colour_map, pigment_transform, anomaly_transform;
  } layers[] = {{7, 4, 5, 6, 2, 3, 4}, {10, 8, 0, 9, 3, 0, 0}};
  for (const Expect& e : layers) {
    const MaterialLayerRecord layer = get(AccessMaterialLayer, project, e.layer);
    EXPECT_EQ(layer.PigmentIndex, e.pigment);
    EXPECT_EQ(layer.AnomalyIndex, e.anomaly);
    EXPECT_EQ(layer.FinishIndex, e.finish);
    const PigmentRecord p = get(AccessPigmentRecord, project, e.pigment);
    EXPECT_EQ(p.ColourMapIndex, e.colour_map);
    EXPECT_EQ(p.TransformIndex, e.pigment_transform);
    // An anomaly index of 0 names no record, so there is nothing to read.
    if (e.anomaly) {
      EXPECT_EQ(get(AccessAnomalyRecord, project, e.anomaly).TransformIndex, e.anomaly_transform);
    }
  }
  EXPECT_EQ(read_tree(project, n), read_tree(library, source)) << "every value but the indices is the source's";
}

TEST_F(MaterialCopy, AnEmptyLayerListIsCopiedAsItStands) {
  const std::int32_t source = library_material({}, 0);
  std::int32_t n = 0;
  ASSERT_EQ(CopyMaterial(library, project, source, n), SceneStatus::Done);
  const LayerListRecord copied = get(AccessLayerList, project, get(AccessMaterialHeader, project, n).LayerListIndex);
  // Compared without clearing any field, so the unused layer entries must be carried over as well.
  EXPECT_EQ(copied, get(AccessLayerList, library, get(AccessMaterialHeader, library, source).LayerListIndex));
  EXPECT_EQ(copied.LayerCount, 0);
  // The 3 are the finishes seeded in SetUp.
  EXPECT_EQ(count(project, 12), 3) << "no layer was copied";
}

TEST_F(MaterialCopy, TwoCopiesAreIndependentTrees) {
  const std::int32_t source = library_material({LayerShape{}}, 1);
  std::int32_t first = 0, second = 0;
  ASSERT_EQ(CopyMaterial(library, project, source, first), SceneStatus::Done);
  ASSERT_EQ(CopyMaterial(library, project, source, second), SceneStatus::Done);
  EXPECT_NE(first, second);

  // Walks from the header through the list and its first layer to the pigment index.
  auto pigment_of = [&](std::int32_t material) {
    const MaterialHeader h = get(AccessMaterialHeader, project, material);
    const LayerListRecord list = get(AccessLayerList, project, h.LayerListIndex);
    return get(AccessMaterialLayer, project, list.LayerIndices[0]).PigmentIndex;
  };
  const std::int32_t p1 = pigment_of(first), p2 = pigment_of(second);
  EXPECT_NE(p1, p2);
  PigmentRecord changed = get(AccessPigmentRecord, project, p1);
  changed.Red = 0.125;
  // The access function takes the index by reference, so the const p1 cannot be passed directly.
  std::int32_t index = p1;
  // Writes over the existing record at p1, so only the first copy's pigment is touched.
  ASSERT_EQ(AccessPigmentRecord(289, project, index, changed), SceneStatus::Done);
  EXPECT_EQ(read_tree(project, second), read_tree(library, source)) << "the second copy did not change";
  // Shows that the edit did reach the first copy; without it the check above could pass because
  // nothing had changed.
  EXPECT_NE(read_tree(project, first), read_tree(library, source));
}

TEST_F(MaterialCopy, ADamagedTreeStopsTheCopy) {
  struct Case {
    const char* what;
    std::int16_t layer_count;
    bool break_colour_map;
    SceneStatus status;
  } cases[] = {
      {"more layers than the list holds", 9, false, SceneStatus::BadRecord},
      {"a negative layer count", -1, false, SceneStatus::BadRecord},
      {"a pigment whose colour map is missing", 1, true, SceneStatus::NotFound},
  };
  for (const Case& c : cases) {
    // Each case gets its own material with one sound layer, so the damage is limited to the stored
    // count or the pigment changed below.
    std::int32_t source = library_material({LayerShape{}}, c.layer_count);
    if (c.break_colour_map) {
      const MaterialHeader h = get(AccessMaterialHeader, library, source);
      const MaterialLayerRecord layer = get(AccessMaterialLayer, library, get(AccessLayerList, library, h.LayerListIndex).LayerIndices[0]);
      PigmentRecord p = get(AccessPigmentRecord, library, layer.PigmentIndex);
      // 500 is far beyond the few colour maps in the library. A 0 would not do, since it means no
      // colour map and would copy without error.
      p.ColourMapIndex = 500;
      std::int32_t index = layer.PigmentIndex;
      ASSERT_EQ(AccessPigmentRecord(289, library, index, p), SceneStatus::Done);
    }
    // Counted anew for each case, just before the copy. Headers and lists are stored after their
    // children, so a failure further down must leave both totals as they were. Parts that were
    // copied before the failure are not counted here.
    const std::int32_t headers = count(project, 15), lists = count(project, 11);
    // A non-zero start shows that a failed copy resets the index, leaving the caller no stale
    // value to use.
    std::int32_t n = 7;
    EXPECT_EQ(CopyMaterial(library, project, source, n), c.status) << c.what;
    EXPECT_EQ(n, 0) << c.what;
    EXPECT_EQ(count(project, 15), headers) << c.what << ": no header points into a partial tree";
    EXPECT_EQ(count(project, 11), lists) << c.what;
    EXPECT_STRNE(RouteLastError(), "");
  }
}

}  // namespace

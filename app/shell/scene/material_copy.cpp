// Deep copy of a material tree between two databases. Children are copied
// before the record that points to them, so every index the target holds
// names a record that exists there.
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"

namespace quillan::shell {

namespace {

// The shape shared by the typed record functions. The index is passed by reference because it
// works both ways: a get reads it as the record wanted, an add writes the new record's number into
// it.
template <class Record>
using Access = SceneStatus (*)(std::int16_t, std::int32_t, std::int32_t&, Record&);

// Gets record index from source, lets children() copy what it points to and
// rewrite its indices, then adds it to target.
template <class Record, class Children>
SceneStatus copy_node(Access<Record> access, std::int16_t get, std::int16_t add, std::int32_t source,
                      std::int32_t target, std::int32_t index, std::int32_t& new_index, Children children) {
  // Clearing the result first means every early return below reports 0. It is harmless when the
  // caller passes one field as both index and new_index, because index is a copy taken before the
  // field is cleared.
  new_index = 0;
  if (index == 0) return SceneStatus::Done;
  Record r;
  std::int32_t i = index;
  // The get must come before children(), which reads the source's indices out of r and overwrites
  // them there. Only this local copy changes; the source record is never written.
  if (SceneStatus s = access(get, source, i, r); s != SceneStatus::Done) return s;
  if (SceneStatus s = children(r); s != SceneStatus::Done) return s;
  std::int32_t n = 0;
  // The add comes last, when r holds only indices that children() has already turned into the
  // target's. new_index is set after it succeeds, so a failed add still gives 0.
  if (SceneStatus s = access(add, target, n, r); s != SceneStatus::Done) return s;
  new_index = n;
  return SceneStatus::Done;
}

// For records that point to no others: the children step does nothing, and the record goes over as
// it was read.
template <class Record>
SceneStatus copy_leaf(Access<Record> access, std::int32_t source, std::int32_t target, std::int32_t index,
                      std::int32_t& new_index) {
  return copy_node<Record>(access, command::Get, command::Add, source, target, index, new_index,
                           [](Record&) { return SceneStatus::Done; });
}

}  // namespace

SceneStatus CopyMaterial(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<MaterialHeader>(AccessMaterialHeader, command::Get, command::Add, source, target, index, new_index,
                                   [&](MaterialHeader& h) { return CopyLayerList(source, target, h.LayerListIndex, h.LayerListIndex); });
}

SceneStatus CopyLayerList(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<LayerListRecord>(AccessLayerList, command::Get, command::Add, source, target, index, new_index,
                                    [&](LayerListRecord& list) {
    // The list has room for eight layers: a larger count is a damaged record.
    if (list.LayerCount < 0 || list.LayerCount > LayerListRecord::kMaxLayers) {
      // The get itself succeeded, so the reason has to be set here for the user to see one.
      // Returning before the loop keeps it from running past the end of LayerIndices, and nothing
      // of this list reaches the target.
      scene::set_last_message_error("Layer list " + std::to_string(index) + " claims " + std::to_string(list.LayerCount) +
                                    " layers; at most 8 fit.");
      return SceneStatus::BadRecord;
    }
    // A count of 0 is valid and adds a list without layers. Copies are not remembered: if slots 0
    // and 1 both name layer 3, layer 3 is copied twice and the slots get different numbers.
    for (std::int16_t k = 0; k < list.LayerCount; ++k) {
      std::int32_t& layer = list.LayerIndices[static_cast<std::size_t>(k)];
      if (SceneStatus s = CopyMaterialLayer(source, target, layer, layer); s != SceneStatus::Done) return s;
    }
    return SceneStatus::Done;
  });
}

// For a layer with all three parts, the target receives the pigment's colour map and transform,
// the pigment, the anomaly's transform, the anomaly, the finish, and last the layer. A part whose
// index is 0 is skipped and stays 0.
SceneStatus CopyMaterialLayer(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<MaterialLayerRecord>(AccessMaterialLayer, command::Get, command::Add, source, target, index, new_index,
                                        [&](MaterialLayerRecord& layer) {
    SceneStatus s = CopyPigment(source, target, layer.PigmentIndex, layer.PigmentIndex);
    if (s == SceneStatus::Done) s = CopyAnomaly(source, target, layer.AnomalyIndex, layer.AnomalyIndex);
    if (s == SceneStatus::Done) s = CopyFinish(source, target, layer.FinishIndex, layer.FinishIndex);
    return s;
  });
}

SceneStatus CopyPigment(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<PigmentRecord>(AccessPigmentRecord, command::Get, command::Add, source, target, index, new_index,
                                  [&](PigmentRecord& p) {
    SceneStatus s = CopyColourMap(source, target, p.ColourMapIndex, p.ColourMapIndex);
    // Runs only if the colour map was copied, so the first failure is the status returned and no
    // further records are added after it.
    if (s == SceneStatus::Done) s = CopyTextureTransform(source, target, p.TransformIndex, p.TransformIndex);
    return s;
  });
}

SceneStatus CopyAnomaly(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<AnomalyRecord>(AccessAnomalyRecord, command::Get, command::Add, source, target, index, new_index,
                                  [&](AnomalyRecord& a) { return CopyTextureTransform(source, target, a.TransformIndex, a.TransformIndex); });
}

SceneStatus CopyFinish(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_leaf<FinishRecord>(AccessFinishRecord, source, target, index, new_index);
}

SceneStatus CopyColourMap(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_leaf<ColourMapRecord>(AccessColourMap, source, target, index, new_index);
}

// Also a record without children, but it calls copy_node directly: transforms have their own get
// and add commands, while copy_leaf always sends the general ones.
SceneStatus CopyTextureTransform(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index) {
  return copy_node<TextureTransformRecord>(AccessTextureTransform, command::GetTransform, command::AddTransform, source,
                                           target, index, new_index, [](TextureTransformRecord&) { return SceneStatus::Done; });
}

}  // namespace quillan::shell

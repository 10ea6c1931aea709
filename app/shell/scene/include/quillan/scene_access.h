// The program's side of the scene messages: typed record access, names,
// object materials and the copy of a material tree between databases.
//
// Every operation builds its message afresh, sends it through the scene
// router and returns the reply's status (SceneStatus::Done = 0). On any
// other status the caller's record and index are left as they were, so a
// failed get is never used as data; the text for the user is in
// RouteLastError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "quillan/scene_message.h"
#include "quillan/scene_records.h"

namespace quillan::shell {

// The function that carries messages; tests install a recording one.
using SceneRouter = std::int32_t (*)(std::uint8_t* message, std::size_t length, const char* path);
// Installs a router (nullptr: the real one) and returns the one before.
SceneRouter SetSceneRouter(SceneRouter router);

// Sends a message through the installed router and gives the router's own
// result: what the import (513), the render (769) and the viewport messages
// (1025-1032) answer, whose replies carry no status field.
std::int32_t RouteSceneMessage(std::uint8_t* message, std::size_t length, const char* path = nullptr);
// Sends a message and gives the reply's status.
SceneStatus SendSceneMessage(std::uint8_t* message, std::size_t length, const char* path = nullptr);
// The status a reply carries.
SceneStatus CheckSceneStatus(const std::uint8_t* message);

// 259: handle := the new handle; 0 (and a failure status) when it did not open.
SceneStatus OpenDatabase(const std::string& path, std::int32_t& handle);
// 260: writes and closes; handle := the reply's Database (0).
SceneStatus CloseDatabase(const std::string& path, std::int32_t& handle);

// Typed records: command 269 (count into index), 279 get, 289 put, 299 add
// (new index into index); the texture transform with 281, 291 and 301.
SceneStatus AccessRenderSettings(std::int16_t command, std::int32_t database, std::int32_t& index, RenderSettingsRecord& record);
SceneStatus AccessCameraRecord(std::int16_t command, std::int32_t database, std::int32_t& index, CameraRecord& record);
SceneStatus AccessLightRecord(std::int16_t command, std::int32_t database, std::int32_t& index, LightRecord& record);
SceneStatus AccessLayerList(std::int16_t command, std::int32_t database, std::int32_t& index, LayerListRecord& record);
SceneStatus AccessMaterialLayer(std::int16_t command, std::int32_t database, std::int32_t& index, MaterialLayerRecord& record);
SceneStatus AccessPigmentRecord(std::int16_t command, std::int32_t database, std::int32_t& index, PigmentRecord& record);
SceneStatus AccessAnomalyRecord(std::int16_t command, std::int32_t database, std::int32_t& index, AnomalyRecord& record);
SceneStatus AccessFinishRecord(std::int16_t command, std::int32_t database, std::int32_t& index, FinishRecord& record);
SceneStatus AccessTextureTransform(std::int16_t command, std::int32_t database, std::int32_t& index, TextureTransformRecord& record);
SceneStatus AccessColourMap(std::int16_t command, std::int32_t database, std::int32_t& index, ColourMapRecord& record);
SceneStatus AccessMaterialHeader(std::int16_t command, std::int32_t database, std::int32_t& index, MaterialHeader& record);

// The records of one type in index order: the count (269), then each index
// 1..count read (279) and handed to each(index, record); a record that
// cannot be read is left out. Gives the count's status: nothing is visited
// when the database cannot count its records. Record is any typed record
// above, or ObjectRecord.
template <class Record>
SceneStatus ForEachRecord(std::int32_t database, const std::function<void(std::int32_t index, const Record& record)>& each);

// 280 reads the 32-character name (padding kept); 290 and 300 write it
// (blank padded, cut at 32) for the record (type, index).
SceneStatus AccessRecordName(std::int16_t command, std::int32_t database, std::int32_t record_type,
                             std::int32_t& index, std::string& name);

// 279 reads an object's material index, 289 writes it (the other 28 bytes
// of the object record go back as they were read).
SceneStatus AccessObjectMaterial(std::int16_t command, std::int32_t database, std::int32_t object_index,
                                 std::int32_t& material_index);
// 269 on the object records: count := how many objects the database holds.
SceneStatus CountObjects(std::int32_t database, std::int32_t& count);
// Gives every object the material, from the last object to the first;
// stops at the first failure.
SceneStatus TagAllObjects(std::int32_t database, std::int32_t material_index);

// Deep copies from source to target, children first, each record's indices
// rewritten to the copies'. Index 0 copies nothing and gives 0. A failure
// stops the copy with new_index 0; records added before it stay unreferenced.
SceneStatus CopyMaterial(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyLayerList(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyMaterialLayer(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyPigment(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyAnomaly(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyFinish(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyColourMap(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);
SceneStatus CopyTextureTransform(std::int32_t source, std::int32_t target, std::int32_t index, std::int32_t& new_index);

}  // namespace quillan::shell

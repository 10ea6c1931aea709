// The 28 bytes of an object record that belong to the service (all but
// MaterialIndex): where the object came from in the drawing.
//   ServiceLead  0 u32 handle of the entity drawn
//                4 u32 handle of the drawing's entity it came from (the
//                  outermost INSERT, or the entity itself)
//                8 u32 FNV-1a hash of its layer name (an insert's layer for
//                  block members on layer "0")
//               12 i32 its entity type
//               16 u32 0
//   ServiceTail  0 zeros
#pragma once

#include <cstdint>

#include "quillan/byte_codec.h"
#include "quillan/scene_records.h"

namespace quillan::dxfconv {

struct ObjectSource {
  std::uint32_t handle = 0, top_handle = 0, layer_hash = 0;
  std::int32_t entity_type = 0;
};

inline std::uint32_t layer_hash(const char* name) {
  std::uint32_t h = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) h = (h ^ static_cast<std::uint8_t>(*c)) * 16777619u;
  return h;
}

inline ObjectRecord object_record(const ObjectSource& s) {
  ObjectRecord r;
  std::uint8_t* lead = r.ServiceLead.data();
  bytes::put_u32(lead, 0, s.handle);
  bytes::put_u32(lead, 4, s.top_handle);
  bytes::put_u32(lead, 8, s.layer_hash);
  bytes::put_i32(lead, 12, s.entity_type);
  return r;
}

inline ObjectSource object_source(const ObjectRecord& r) {
  const std::uint8_t* lead = r.ServiceLead.data();
  return {bytes::get_u32(lead, 0), bytes::get_u32(lead, 4), bytes::get_u32(lead, 8), bytes::get_i32(lead, 12)};
}

}  // namespace quillan::dxfconv

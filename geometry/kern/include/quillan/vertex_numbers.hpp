// The three ways a face names its corners, kept apart by type so that a
// number of one form is never read as another.
//
//   SolidCorner       a builder solid's face record: index[k] is the 0-based
//                     sequence number of a vertex of the solid's vertex list,
//                     edge[k] = 1 hides the edge that starts at that corner.
//   PolyfaceCorner    a face VERTEX of a polyface POLYLINE: 1-based in VERTEX
//                     order, negative when the edge that starts there is
//                     invisible, 0 for no corner (the fourth of a triangle).
//   MeshRecordCorner  a face record built from a polyface mesh read back:
//                     the entity's signed number kept as it is, with edge
//                     flag 1 for a negative number.
#ifndef QUILLAN_VERTEX_NUMBERS_HPP
#define QUILLAN_VERTEX_NUMBERS_HPP

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "quillan/kern.h"

namespace quillan {

struct SolidCorner {
  int32_t vertex;
  bool hidden;
  friend constexpr bool operator==(SolidCorner, SolidCorner) = default;
};

struct PolyfaceCorner {
  int32_t number;
  friend constexpr bool operator==(PolyfaceCorner, PolyfaceCorner) = default;
};

struct MeshRecordCorner {
  int32_t number;
  bool hidden;
  friend constexpr bool operator==(MeshRecordCorner, MeshRecordCorner) = default;
};

// None for a vertex number that has no 1-based form.
constexpr std::optional<PolyfaceCorner> to_polyface(SolidCorner c) {
  if (c.vertex < 0 || c.vertex == std::numeric_limits<int32_t>::max()) return std::nullopt;
  const int32_t number = c.vertex + 1;
  return PolyfaceCorner{c.hidden ? -number : number};
}

// None for 0 (no corner) and for the one number without a positive form.
constexpr std::optional<SolidCorner> to_solid(PolyfaceCorner c) {
  if (c.number == 0 || c.number == std::numeric_limits<int32_t>::min()) return std::nullopt;
  return SolidCorner{(c.number < 0 ? -c.number : c.number) - 1, c.number < 0};
}

constexpr MeshRecordCorner to_mesh_record(PolyfaceCorner c) { return {c.number, c.number < 0}; }

// The flag decides the sign, as it does in the entity that was read.
constexpr std::optional<PolyfaceCorner> to_polyface(MeshRecordCorner c) {
  if (c.number == std::numeric_limits<int32_t>::min()) return std::nullopt;
  const int32_t magnitude = c.number < 0 ? -c.number : c.number;
  if (magnitude == 0) return PolyfaceCorner{0};
  return PolyfaceCorner{c.hidden ? -magnitude : magnitude};
}

constexpr std::optional<SolidCorner> to_solid(MeshRecordCorner c) {
  const std::optional<PolyfaceCorner> p = to_polyface(c);
  if (!p) return std::nullopt;
  return to_solid(*p);
}

// The four numbers of a builder solid's face as a face VERTEX carries them
// (the fourth 0 for a triangle); none when a corner has no 1-based form or
// the count is not 3 or 4.
inline std::optional<std::array<PolyfaceCorner, 4>> polyface_corners(const polyface_3d& face) {
  if (face.nverts < 3 || face.nverts > 4) return std::nullopt;
  std::array<PolyfaceCorner, 4> out{};
  for (int32_t k = 0; k < face.nverts; ++k) {
    const std::optional<PolyfaceCorner> p = to_polyface(SolidCorner{face.index[k], face.edge[k] != 0});
    if (!p) return std::nullopt;
    out[static_cast<size_t>(k)] = *p;
  }
  return out;
}

}  // namespace quillan

#endif

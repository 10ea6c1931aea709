// The instance of a scene object: its type code, its object matrix and its
// geometry. The import writes it, the viewport module draws it, the ray
// tracer renders it. In memory it holds ordinary values and vectors; in the
// scene database it is a versioned blob (encode_instance / decode_instance,
// implemented by the db library).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillan {

// 12 doubles: three rows of a 3 x 3 part, then the translation row. Points
// are row vectors: p' = p x M + t.
struct AffineMatrix {
  std::array<double, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // identity
  bool operator==(const AffineMatrix&) const = default;
};

struct Point3 {
  double x = 0, y = 0, z = 0;
  bool operator==(const Point3&) const = default;
};

namespace instance_type {
inline constexpr std::uint16_t Triangle = 158;
inline constexpr std::uint16_t TriangleAlt = 181;  // drawn like 158
inline constexpr std::uint16_t PointMesh = 207;
inline constexpr std::uint16_t Path = 216;
inline constexpr std::uint16_t FaceMesh = 230;     // vertices and faces of 3 or 4 corners
}  // namespace instance_type

inline constexpr std::uint8_t kMeshClosed = 0x01;  // MeshFlags: closed along rows and columns
inline constexpr std::uint8_t kPathClosed = 0x80;  // PathFlags: last node joins the first

// Types 158 and 181.
struct TriangleGeometry {
  std::array<Point3, 3> Points{};
  bool operator==(const TriangleGeometry&) const = default;
};

// Type 207: Rows x Columns points, row by row.
struct MeshGeometry {
  std::int32_t Rows = 0;
  std::int32_t Columns = 0;
  std::vector<Point3> Points;
  bool operator==(const MeshGeometry&) const = default;
};

// PathNode Flags bits.
namespace path_flag {
inline constexpr std::uint32_t BandKind = 0xC00;  // mask
inline constexpr std::uint32_t FlatStraight = 0x000;
inline constexpr std::uint32_t FlatArc = 0x400;
inline constexpr std::uint32_t ExtrudedStraight = 0x800;
inline constexpr std::uint32_t ExtrudedArc = 0xC00;
inline constexpr std::uint32_t StartCollapsed = 0x1000;      // straight band
inline constexpr std::uint32_t EndCollapsed = 0x2000;        // straight band
inline constexpr std::uint32_t ArcStartCollapsed = 0x10000;
inline constexpr std::uint32_t ArcEndCollapsed = 0x20000;
inline constexpr std::uint32_t NoStartSection = 0x100000;    // bit 20
}  // namespace path_flag

// One node of a path: its point (at height 0) and the band parameters of the
// segment that starts here.
struct PathNode {
  std::uint32_t Flags = 0;
  double X = 0, Y = 0;
  double HalfWidth = 0, WidthChange = 0;          // arc bands
  double Dx = 0, Dy = 0, A = 0, B1 = 0, B2 = 0;   // straight bands, start
  double Ex = 0, Ey = 0, E = 0, F2 = 0, F1 = 0;   // straight bands, end
  double CentreX = 0, CentreY = 0, Radius = 0;    // arc bands
  double StartAngle = 0, EndAngle = 0, Sweep = 0; // radians
  std::int16_t Complement = 0;                    // extruded arc: sweep the other way round
  bool operator==(const PathNode&) const = default;
};

// Type 216. FirstNode is Nodes.front(), LastNode Nodes.back(), each node's
// Next the one after it (the last has none).
struct PathGeometry {
  std::vector<PathNode> Nodes;
  bool operator==(const PathGeometry&) const = default;
};

// One face of a face mesh; edge k runs from Vertices[k] to Vertices[(k+1) % VertexCount].
struct MeshFace {
  std::uint8_t VertexCount = 3;               // 3 or 4
  std::array<std::uint32_t, 4> Vertices{};    // 0-based into FaceMeshGeometry::Vertices
  std::uint8_t VisibleEdges = 0x0F;           // bit k: edge k is drawn
  bool edge_visible(int k) const { return (VisibleEdges >> k) & 1u; }
  bool operator==(const MeshFace&) const = default;
};

// Type 230: a polyface solid as one object.
struct FaceMeshGeometry {
  std::vector<Point3> Vertices;
  std::vector<MeshFace> Faces;
  bool operator==(const FaceMeshGeometry&) const = default;
};

using InstanceGeometry =
    std::variant<std::monostate, TriangleGeometry, MeshGeometry, PathGeometry, FaceMeshGeometry>;

struct SceneInstance {
  std::uint16_t TypeCode = 0;
  std::uint8_t MeshFlags = 0;
  std::uint8_t PathFlags = 0;
  AffineMatrix ObjectMatrix;  // object to world
  InstanceGeometry Geometry;  // must match TypeCode; other codes carry none
  bool operator==(const SceneInstance&) const = default;
};

// The stored form. Layout version 1, little-endian:
//   0 u16 layout version   2 u16 TypeCode   4 u8 MeshFlags   5 u8 PathFlags
//   6 u16 0                8 f64[12] ObjectMatrix            104 geometry:
//   triangle   9 f64 (three points)
//   point mesh i32 Rows, i32 Columns, Rows x Columns x 3 f64
//   path       u32 node count, per node 168 bytes: u32 Flags, i16 Complement,
//              u16 0, then 20 f64: X Y HalfWidth WidthChange Dx Dy A B1 B2
//              Ex Ey E F2 F1 CentreX CentreY Radius StartAngle EndAngle Sweep
//   face mesh  u32 vertex count, u32 face count, vertices 3 f64 each, faces
//              20 bytes each: u8 VertexCount, u8 VisibleEdges, u16 0, u32[4]
//   other type codes: nothing
inline constexpr std::uint16_t kInstanceLayoutVersion = 1;

// Empty text when the instance is sound, else what is wrong with it.
std::string check_instance(const SceneInstance& instance);
// The stored form; none (with the reason in error) for an unsound instance.
std::optional<std::vector<std::uint8_t>> encode_instance(const SceneInstance& instance, std::string& error);
// A blob that is short, long, of a newer layout or inconsistent is refused.
std::optional<SceneInstance> decode_instance(const std::uint8_t* data, std::size_t size, std::string& error);

}  // namespace quillan

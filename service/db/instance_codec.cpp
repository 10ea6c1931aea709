// The stored form of a scene instance (layout in scene_instance.h). The
// decoder trusts nothing: sizes are checked in 64-bit arithmetic before any
// read, so a damaged blob is refused instead of read past its end.
#include <array>
#include <cstdint>

#include "quillan/byte_codec.h"
#include "quillan/scene_instance.h"

namespace quillan {

namespace {

// The blob's fixed parts as layouts, at the offsets of scene_instance.h.
struct Head {
  // Version, the type code, two flag bytes and a zero word fill the first 8 bytes; the 12 doubles
  // of the matrix follow, so 8 + 12 x 8 = 104. The geometry starts right behind, which makes this
  // also the smallest blob there can be.
  static constexpr std::size_t kBytes = 104;
  std::uint16_t Version = 0, TypeCode = 0;
  std::uint8_t MeshFlags = 0, PathFlags = 0;
  std::uint16_t Zero = 0;
  std::array<double, 12> Matrix{};
  // One list of offsets serves both directions: write_fields and read_fields are each given only
  // the struct, so an offset changed here moves for the encoder and the decoder together. Self is
  // a template parameter so that a const object fits as well. Blobs already stored keep the old
  // offsets, so a move needs a new layout version.
  template <class Self, class V>
  static constexpr void fields(Self& h, V& v) {
    v(0, h.Version);
    v(2, h.TypeCode);
    v(4, h.MeshFlags);
    v(5, h.PathFlags);
    v(6, h.Zero);
    v(8, h.Matrix);
  }
};

struct StoredPoint {
  static constexpr std::size_t kBytes = 24;
  double X = 0, Y = 0, Z = 0;
  template <class Self, class V>
  static constexpr void fields(Self& p, V& v) {
    v(0, p.X);
    v(8, p.Y);
    v(16, p.Z);
  }
};

// Every double of a PathNode is counted here. A new one needs this number, both tables below,
// kBytes and the layout version changed together.
constexpr int kNodeDoubles = 20;
struct StoredNode {
  static constexpr std::size_t kBytes = 168;
  std::uint32_t Flags = 0;
  std::int16_t Complement = 0;
  std::uint16_t Zero = 0;
  // Starts at byte 8, behind the flags, Complement and the zero word, so value i lies at 8 + 8 x i
  // of the node and the last one ends at 168.
  std::array<double, kNodeDoubles> Values{};  // in node_doubles order
  template <class Self, class V>
  static constexpr void fields(Self& n, V& v) {
    v(0, n.Flags);
    v(4, n.Complement);
    v(6, n.Zero);
    v(8, n.Values);
  }
};

// All four corner slots are stored even for a triangle, which keeps the faces at a fixed stride of
// 20 bytes; VertexCount says how many of them count.
struct StoredFace {
  static constexpr std::size_t kBytes = 20;
  std::uint8_t VertexCount = 0, VisibleEdges = 0;
  std::uint16_t Zero = 0;
  std::array<std::uint32_t, 4> Vertices{};
  template <class Self, class V>
  static constexpr void fields(Self& f, V& v) {
    v(0, f.VertexCount);
    v(1, f.VisibleEdges);
    v(2, f.Zero);
    v(4, f.Vertices);
  }
};

// The sizes and strides below rest on kBytes, while the bytes moved follow fields(). These checks
// stop the build when the two disagree, before a blob with shifted geometry can be written.
static_assert(bytes::field_extent<Head>() == Head::kBytes);
static_assert(bytes::field_extent<StoredPoint>() == StoredPoint::kBytes);
static_assert(bytes::field_extent<StoredNode>() == StoredNode::kBytes);
static_assert(bytes::field_extent<StoredFace>() == StoredFace::kBytes);

constexpr std::size_t kHead = Head::kBytes;
constexpr std::size_t kPointBytes = StoredPoint::kBytes;
constexpr std::size_t kNodeBytes = StoredNode::kBytes;
constexpr std::size_t kFaceBytes = StoredFace::kBytes;
constexpr std::size_t kTriangleBytes = 3 * kPointBytes;

// Whether rest is exactly head bytes and n items of size bytes. Counts come
// from the blob (a mesh's Rows x Columns reaches 2^62): the sizes are
// compared by division, never by a product that could wrap.
bool holds(std::uint64_t rest, std::uint64_t head, std::uint64_t n, std::uint64_t size) {
  // The order matters: rest >= head comes first because the unsigned subtraction would wrap
  // otherwise. A 2 x 3 mesh has rest 152 and head 8: 144 leaves no remainder by 24 and gives 6
  // points, as counted. With rest 150 the remainder is 22 and the blob is refused.
  return rest >= head && (rest - head) % size == 0 && (rest - head) / size == n;
}

bool is_triangle(std::uint16_t t) { return t == instance_type::Triangle || t == instance_type::TriangleAlt; }

void put_point(std::uint8_t* b, std::size_t off, const Point3& p) {
  bytes::write_fields(StoredPoint{p.x, p.y, p.z}, b + off);
}
Point3 get_point(const std::uint8_t* b, std::size_t off) {
  const auto p = bytes::read_fields<StoredPoint>(b + off);
  return {p.X, p.Y, p.Z};
}

// The node's doubles in their stored order.
void node_doubles(const PathNode& n, double* v) {
  // This order is the file format, and set_node_doubles must list the same fields in the same
  // places. All are doubles, so a swap compiles and silently exchanges values. Note that F2 (place
  // 12) stands before F1 (place 13).
  const double d[kNodeDoubles] = {n.X,  n.Y,  n.HalfWidth, n.WidthChange, n.Dx,      n.Dy,      n.A,
                                  n.B1, n.B2, n.Ex,        n.Ey,          n.E,       n.F2,      n.F1,
                                  n.CentreX, n.CentreY, n.Radius, n.StartAngle, n.EndAngle, n.Sweep};
  for (int i = 0; i < kNodeDoubles; ++i) v[i] = d[i];
}
void set_node_doubles(PathNode& n, const double* v) {
  // Pointers to the fields in the order of node_doubles, so that value i goes back to the field it
  // came from.
  double* d[kNodeDoubles] = {&n.X,  &n.Y,  &n.HalfWidth, &n.WidthChange, &n.Dx,      &n.Dy,      &n.A,
                             &n.B1, &n.B2, &n.Ex,        &n.Ey,          &n.E,       &n.F2,      &n.F1,
                             &n.CentreX, &n.CentreY, &n.Radius, &n.StartAngle, &n.EndAngle, &n.Sweep};
  for (int i = 0; i < kNodeDoubles; ++i) *d[i] = v[i];
}

// Shared by both directions: the encoder reaches it through check_instance, the decoder calls it
// once the faces are read. Returns the first fault found, or empty text.
std::string check_faces(const FaceMeshGeometry& g) {
  for (std::size_t f = 0; f < g.Faces.size(); ++f) {
    const MeshFace& face = g.Faces[f];
    if (face.VertexCount != 3 && face.VertexCount != 4) {
      return "face " + std::to_string(f) + " has " + std::to_string(face.VertexCount) + " corners";
    }
    // Only the corners in use are checked. The fourth slot of a triangle may hold any number and
    // is stored and read back as it is.
    for (int k = 0; k < face.VertexCount; ++k) {
      if (face.Vertices[static_cast<std::size_t>(k)] >= g.Vertices.size()) {
        return "face " + std::to_string(f) + " names vertex " + std::to_string(face.Vertices[static_cast<std::size_t>(k)]) +
               " of " + std::to_string(g.Vertices.size());
      }
    }
  }
  return {};
}

}  // namespace

// Ties the type code to the geometry held by the variant. encode_instance depends on this: once it
// passes, picking a branch by code or by variant gives the same answer.
std::string check_instance(const SceneInstance& in) {
  const std::uint16_t t = in.TypeCode;
  if (is_triangle(t)) {
    return std::holds_alternative<TriangleGeometry>(in.Geometry) ? "" : "a triangle instance needs triangle geometry";
  }
  if (t == instance_type::PointMesh) {
    const auto* g = std::get_if<MeshGeometry>(&in.Geometry);
    if (!g) return "a point-mesh instance needs mesh geometry";
    if (g->Rows < 0 || g->Columns < 0) return "a mesh has a negative size";
    // Negative sizes are gone by now, since a cast would turn them into huge counts. Widening
    // before the product matters too: 65536 x 65536 is 2^32, more than 32 bits hold. A mesh of 0
    // rows is sound when it has no points.
    if (static_cast<std::uint64_t>(g->Rows) * static_cast<std::uint64_t>(g->Columns) != g->Points.size()) {
      return "a mesh of " + std::to_string(g->Rows) + " x " + std::to_string(g->Columns) + " holds " +
             std::to_string(g->Points.size()) + " points";
    }
    return {};
  }
  if (t == instance_type::Path) {
    const auto* g = std::get_if<PathGeometry>(&in.Geometry);
    if (!g) return "a path instance needs path geometry";
    // The count is stored in 32 bits, so this limit is what makes the narrowing cast in
    // encode_instance lossless.
    return g->Nodes.size() > UINT32_MAX ? "too many path nodes" : "";
  }
  if (t == instance_type::FaceMesh) {
    const auto* g = std::get_if<FaceMeshGeometry>(&in.Geometry);
    if (!g) return "a face-mesh instance needs face-mesh geometry";
    if (g->Vertices.size() > UINT32_MAX || g->Faces.size() > UINT32_MAX) return "too many vertices or faces";
    return check_faces(*g);
  }
  // Any other code is accepted as long as it holds no geometry; its blob is the 104-byte header
  // alone.
  return std::holds_alternative<std::monostate>(in.Geometry)
             ? ""
             : "type " + std::to_string(t) + " carries no geometry";
}

std::optional<std::vector<std::uint8_t>> encode_instance(const SceneInstance& in, std::string& error) {
  error = check_instance(in);
  if (!error.empty()) return std::nullopt;

  // The exact size is added up first, then the same branches write at a running offset. The two
  // passes must agree byte for byte, since the writes below do not test against the end. A 2 x 3
  // mesh takes 104 + 8 + 144 = 256 bytes.
  std::size_t size = kHead;
  if (is_triangle(in.TypeCode)) {
    size += kTriangleBytes;
  } else if (const auto* m = std::get_if<MeshGeometry>(&in.Geometry)) {
    size += 8 + kPointBytes * m->Points.size();
  } else if (const auto* p = std::get_if<PathGeometry>(&in.Geometry)) {
    size += 4 + kNodeBytes * p->Nodes.size();
  } else if (const auto* f = std::get_if<FaceMeshGeometry>(&in.Geometry)) {
    size += 8 + kPointBytes * f->Vertices.size() + kFaceBytes * f->Faces.size();
  }
  std::vector<std::uint8_t> out(size, 0);
  std::uint8_t* b = out.data();
  bytes::write_fields(Head{kInstanceLayoutVersion, in.TypeCode, in.MeshFlags, in.PathFlags, 0, in.ObjectMatrix.m}, b);

  std::size_t off = kHead;
  if (const auto* t = std::get_if<TriangleGeometry>(&in.Geometry)) {
    for (const Point3& p : t->Points) {
      put_point(b, off, p);
      off += kPointBytes;
    }
  } else if (const auto* m = std::get_if<MeshGeometry>(&in.Geometry)) {
    bytes::put_i32(b, off, m->Rows);
    bytes::put_i32(b, off + 4, m->Columns);
    off += 8;
    for (const Point3& p : m->Points) {
      put_point(b, off, p);
      off += kPointBytes;
    }
  } else if (const auto* p = std::get_if<PathGeometry>(&in.Geometry)) {
    bytes::put_u32(b, off, static_cast<std::uint32_t>(p->Nodes.size()));
    off += 4;
    for (const PathNode& n : p->Nodes) {
      StoredNode stored{n.Flags, n.Complement, 0, {}};
      node_doubles(n, stored.Values.data());
      bytes::write_fields(stored, b + off);
      off += kNodeBytes;
    }
  } else if (const auto* f = std::get_if<FaceMeshGeometry>(&in.Geometry)) {
    bytes::put_u32(b, off, static_cast<std::uint32_t>(f->Vertices.size()));
    bytes::put_u32(b, off + 4, static_cast<std::uint32_t>(f->Faces.size()));
    off += 8;
    for (const Point3& p : f->Vertices) {
      put_point(b, off, p);
      off += kPointBytes;
    }
    for (const MeshFace& face : f->Faces) {
      bytes::write_fields(StoredFace{face.VertexCount, face.VisibleEdges, 0, face.Vertices}, b + off);
      off += kFaceBytes;
    }
  }
  return out;
}

// Decodes in the order header, version, size of the geometry, content. Each step relies on the one
// before, and no partly filled instance is returned: a refusal gives none and sets error.
std::optional<SceneInstance> decode_instance(const std::uint8_t* b, std::size_t size, std::string& error) {
  auto refuse = [&](std::string why) -> std::optional<SceneInstance> {
    error = std::move(why);
    return std::nullopt;
  };
  if (b == nullptr || size < kHead) return refuse("the instance is shorter than its header");
  // Read only after the size test, as the whole header is taken at once.
  const Head head = bytes::read_fields<Head>(b);
  if (head.Version == 0 || head.Version > kInstanceLayoutVersion) {
    return refuse("instance layout " + std::to_string(head.Version) + " is not known to this version");
  }
  SceneInstance in;
  in.TypeCode = head.TypeCode;
  in.MeshFlags = head.MeshFlags;
  in.PathFlags = head.PathFlags;
  in.ObjectMatrix.m = head.Matrix;

  // Cannot wrap, as size is at least kHead here. The sizes in the messages below count from this
  // point, without the header.
  const std::uint64_t rest = size - kHead;
  std::size_t off = kHead;
  auto wrong_size = [&](std::uint64_t expected) {
    return refuse("the geometry has " + std::to_string(rest) + " bytes where " + std::to_string(expected) + " belong");
  };
  const std::uint16_t t = in.TypeCode;
  if (is_triangle(t)) {
    if (rest != kTriangleBytes) return wrong_size(kTriangleBytes);
    TriangleGeometry g;
    for (Point3& p : g.Points) {
      p = get_point(b, off);
      off += kPointBytes;
    }
    in.Geometry = g;
  } else if (t == instance_type::PointMesh) {
    if (rest < 8) return wrong_size(8);
    MeshGeometry g;
    g.Rows = bytes::get_i32(b, off);
    g.Columns = bytes::get_i32(b, off + 4);
    // Must come before the casts: -1 would become 2^64 - 1 and the product would mean nothing.
    if (g.Rows < 0 || g.Columns < 0) return refuse("a mesh has a negative size");
    const std::uint64_t n = static_cast<std::uint64_t>(g.Rows) * static_cast<std::uint64_t>(g.Columns);
    if (!holds(rest, 8, n, kPointBytes)) {
      return refuse("the geometry has " + std::to_string(rest) + " bytes, which do not hold a mesh of " +
                    std::to_string(g.Rows) + " x " + std::to_string(g.Columns) + " points");
    }
    off += 8;
    // Comes after holds(), so the memory asked for is bounded by the bytes really present,
    // whatever Rows and Columns claim.
    g.Points.resize(n);
    for (Point3& p : g.Points) {
      p = get_point(b, off);
      off += kPointBytes;
    }
    in.Geometry = std::move(g);
  } else if (t == instance_type::Path) {
    if (rest < 4) return wrong_size(4);
    const std::uint64_t n = bytes::get_u32(b, off);
    // Two nodes need 4 + 2 x 168 = 340 bytes; a path without nodes is just its count of 0.
    if (!holds(rest, 4, n, kNodeBytes)) return wrong_size(4 + kNodeBytes * n);  // < 2^40: no wrap
    off += 4;
    PathGeometry g;
    g.Nodes.resize(n);
    for (PathNode& node : g.Nodes) {
      const auto stored = bytes::read_fields<StoredNode>(b + off);
      node.Flags = stored.Flags;
      node.Complement = stored.Complement;
      set_node_doubles(node, stored.Values.data());
      off += kNodeBytes;
    }
    in.Geometry = std::move(g);
  } else if (t == instance_type::FaceMesh) {
    if (rest < 8) return wrong_size(8);
    const std::uint64_t nv = bytes::get_u32(b, off);
    const std::uint64_t nf = bytes::get_u32(b, off + 4);
    // Two counts share the rest, so holds() does not fit, and the plain sum is compared instead.
    // For 8 vertices and 6 faces it is 8 + 192 + 120 = 320.
    const std::uint64_t need = 8 + kPointBytes * nv + kFaceBytes * nf;  // two 32-bit counts: < 2^38
    if (rest != need) return wrong_size(need);
    off += 8;
    FaceMeshGeometry g;
    g.Vertices.resize(nv);
    for (Point3& p : g.Vertices) {
      p = get_point(b, off);
      off += kPointBytes;
    }
    g.Faces.resize(nf);
    for (MeshFace& face : g.Faces) {
      const auto stored = bytes::read_fields<StoredFace>(b + off);
      face.VertexCount = stored.VertexCount;
      face.VisibleEdges = stored.VisibleEdges;
      face.Vertices = stored.Vertices;
      off += kFaceBytes;
    }
    // The right size says nothing about the content: a face may still name a vertex beyond the
    // list or claim 7 corners. Those are refused here, so users of a decoded mesh can index
    // Vertices by the corners in use.
    if (std::string why = check_faces(g); !why.empty()) return refuse(why);
    in.Geometry = std::move(g);
  } else if (rest != 0) {
    return wrong_size(0);
  }
  // Drops any text the caller's string held before, so an empty error goes with every success.
  error.clear();
  return in;
}

}  // namespace quillan

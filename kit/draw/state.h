// The drawing library's own state and the pieces its passes share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillan/draw.h"
#include "quillan/platform/gdi.h"

namespace quillan::draw {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalized(V3 a, V3 fallback) {
  const double l = length(a);
  return l > 0 && std::isfinite(l) ? (1.0 / l) * a : fallback;
}

// An affine map of row vectors: p' = x * row[0] + y * row[1] + z * row[2] + row[3].
struct Affine {
  std::array<V3, 4> row{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}, V3{0, 0, 0}};
  V3 point(V3 p) const { return p.x * row[0] + p.y * row[1] + p.z * row[2] + row[3]; }
  V3 vector(V3 v) const { return v.x * row[0] + v.y * row[1] + v.z * row[2]; }
  // This map applied after `first`.
  Affine after(const Affine& first) const {
    Affine r;
    for (int i = 0; i < 3; ++i) r.row[i] = vector(first.row[i]);
    r.row[3] = point(first.row[3]);
    return r;
  }
};

// The object coordinate system of an extrusion direction (the arbitrary
// axis rule of DXF files).
Affine ObjectAxes(const double extrusion[3]);

// One shown viewport, ready to project.
struct View {
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels, right and bottom excluded
  double wx0 = 0, wy0 = 0, sx = 1, sy = 1;       // world window origin, pixels per unit
  double cx = 6, cy = 4.5;                       // centre of the world window
  V3 target, toward_eye{0, 0, 1}, right_axis{1, 0, 0}, up_axis{0, 1, 0};
  double distance = 0;  // 0: parallel
  double near = 0;

  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  double scale() const { return std::max(sx, sy); }
  // Depth of a point in front of the eye (larger is farther); parallel views
  // have every point in front.
  double depth(V3 p) const { return distance > 0 ? distance - dot(p - target, toward_eye) : 1.0; }
  // Pixel position (not rounded) of a point in front of the eye.
  void pixel(V3 p, double depth_value, double& px, double& py) const {
    const V3 q = p - target;
    const double s = distance > 0 ? distance / depth_value : 1.0;
    const double vx = cx + dot(q, right_axis) * s;
    const double vy = cy + dot(q, up_axis) * s;
    px = left + (vx - wx0) * sx;
    py = bottom - (vy - wy0) * sy;
  }
};

inline int RoundPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

struct Edge {
  int a = 0, b = 0;  // indices into a point list
};

// What the tessellation hands on: world-space segments, points, meshes
// (edges between shared points) and conics (centre + a cos t + b sin t for t
// from t0 to t1, radians).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void colour(std::int32_t rgb) = 0;
  virtual void segment(V3 a, V3 b) = 0;
  virtual void point(V3 p, bool marker) = 0;
  virtual void mesh(const std::vector<V3>& points, const std::vector<Edge>& edges) {
    for (const Edge& e : edges) segment(points[e.a], points[e.b]);
  }
  // A sink that measures takes conics whole and hidden edges too; the
  // others get chords and only what shows.
  virtual bool measuring() const { return false; }
  virtual void conic(V3, V3, V3, double, double) {}
  // Pixels per world unit, for the chord count.
  virtual double scale() const { return 1.0; }
  // True when nothing spanned by these world points can matter to the sink,
  // so that a mesh need not be taken edge by edge (a pick far from it).
  virtual bool cull(const std::vector<V3>& /*points*/) { return false; }
};

// A world box grown point by point; points that are not finite are left out.
struct Bounds {
  V3 min{kNone, kNone, kNone}, max{-kNone, -kNone, -kNone};
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  bool empty() const { return !(min.x <= max.x); }
  void add(V3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
};

// What the box of a listed POLYLINE was found from.  A store gives every
// entity it lists a handle of its own, so the same handle at the same
// address with the same vertex list is the same polyline.
struct BoxKey {
  std::uint32_t handle = 0;
  const void* geometry = nullptr;
  const void* first = nullptr;
  const void* last = nullptr;
  std::int32_t count = 0, flags = 0, m = 0, n = 0;
  double elevation = 0, thickness = 0;
  V3 extrusion, first_point, last_point;
  bool operator==(const BoxKey& o) const {
    auto same = [](V3 a, V3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return handle == o.handle && geometry == o.geometry && first == o.first && last == o.last && count == o.count &&
           flags == o.flags && m == o.m && n == o.n && elevation == o.elevation && thickness == o.thickness &&
           same(extrusion, o.extrusion) && same(first_point, o.first_point) && same(last_point, o.last_point);
  }
};
// The key of a listed POLYLINE; false for anything else (other kinds cost
// little to measure again, and a block's members change in place).
bool BoxKeyOf(const entity* ent, BoxKey& key);

struct KeptBox {
  BoxKey key;
  Bounds bounds;
};

struct AssignedViewport {
  std::string name;  // empty: a free id
  bool shown = false;
};

struct DrawState {
  static constexpr int kPaletteSize = 256 + 9;
  std::array<std::int32_t, kPaletteSize> palette{};
  rect_2d default_world{0, 0, 12, 9};
  std::vector<AssignedViewport> viewports;  // index = id
  std::vector<int> shown;                   // ids in the order shown
  int width = 0, height = 0;                // target size of the viewports
  bool in_pass = false;
  std::uint32_t pass_dc = 0;
  std::int32_t undrawn = 0;
  // The mask of the invert and xor modes: a pixel belongs to the entity being
  // drawn when its word holds the entity's stamp.
  std::vector<std::uint32_t> mask;
  std::uint32_t stamp = 0;
  // World boxes of the polylines the last full draw and the picks since met,
  // so that a pick passes over a far mesh without reading its vertices.
  std::unordered_map<const entity*, KeptBox> boxes;
};

DrawState* StateOf(const scrn_glb* ctx);
// The palette index of a colour number, -1 for none.
int PaletteIndex(std::int32_t number);
// The RGB of a resolved colour number (black for unknown numbers).
std::int32_t PaletteRgb(const DrawState& state, std::int32_t number);

// The viewports shown, in order, projected for the current target size.
std::vector<View> ShownViews(const scrn_glb* ctx);
// One assigned viewport, shown or not; false when it cannot be projected.
bool ViewOf(const scrn_glb* ctx, int id, View& out);

// A vertex of a POLYLINE as the walk reads it.
struct PolyVertex {
  V3 p;
  double bulge = 0;
  std::int32_t flags = 0;
  const std::int32_t* index = nullptr;
};

struct LayerInfo {
  bool on = false;
  std::int32_t colour = 7;
};

// Layers of the slots by name, for one pass.
class LayerTable {
 public:
  explicit LayerTable(const scrn_glb* ctx);
  // The layer of that name; a layer in no slot counts as off.
  LayerInfo find(std::string_view name) const;
  // The same for a 32-byte name field.
  LayerInfo find(const char* field) const;
  // The name the last find matched (empty when it matched none).
  std::string_view last_name() const { return has_last_ ? last_name_ : std::string_view{}; }

 private:
  std::unordered_map<std::string_view, LayerInfo> layers_;
  mutable std::string_view last_name_;
  mutable LayerInfo last_{};
  mutable bool has_last_ = false;
};

// Walks entities into a sink: resolves layers and colours, follows INSERTs
// through their blocks, and counts what it cannot draw.
class Walker {
 public:
  Walker(const scrn_glb* ctx, const DrawState& state, bool check_layers);
  // Draws one top-level entity; false when it is on a layer that is off (or
  // of a kind not drawn).
  bool visit(const entity* ent, Sink& sink);
  std::int32_t undrawn() const { return undrawn_; }
  // The world box of everything the last visit handed on (conics as the
  // sink takes them: whole, or as chords within half a pixel of the curve).
  const Bounds& bounds() const { return bounds_; }
  // Whether the entity's layer is on (a top-level check).
  bool visible(const entity* ent) const;

 private:
  struct Inherit {
    std::string_view layer;  // for members on layer "0"
    std::int32_t colour = 0; // for members of colour 0
    bool top = true;
  };
  bool walk(const entity* ent, const Affine& m, const Inherit& parent, int depth, Sink& sink);
  std::int32_t resolve_colour(const entity* ent, std::string_view layer, const Inherit& parent) const;
  const struct block_ent* block(const char* name);

  const scrn_glb* ctx_;
  const DrawState& state_;
  bool check_layers_;
  LayerTable layers_;
  std::unordered_map<std::string, const struct block_ent*> blocks_;
  std::int32_t undrawn_ = 0;
  long budget_ = 0;
  Bounds bounds_;
  // Reused from one polyline to the next (a polyline holds no INSERT).
  std::vector<PolyVertex> vertices_;
  std::vector<V3> points_;
  std::vector<Edge> edges_;
};

// Chord count of a full turn for a conic of the given size in pixels.
int FullTurnChords(double radius_pixels);

}  // namespace quillan::draw

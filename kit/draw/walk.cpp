// Entities into segments, points and conics: layers, colours, object axes, thickness and blocks.
#include <cstring>
#include <numbers>

#include "quillan/blocks.h"
#include "state.h"

namespace quillan::draw {
namespace {

// Draws one entity at a time onto a sink and gathers the box of what it drew. Walker::visit resets
// the budget and the bounds, then walk settles layer and colour and hands the geometry to an Emit,
// which maps points, adds them to the shared bounds and passes them to the sink. An INSERT calls
// walk again for its block's members, with a composed map and the layer and colour it resolved.
// The vertex, point and edge vectors are scratch space kept between polylines, and layer and block
// lookups are remembered for as long as the Walker lives.
constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180.0;
// Member visits one top-level entity may take: a hostile nest of arrayed
// INSERTs ends here instead of running for hours.
constexpr long kVisitBudget = 2'000'000;
// Limits the copies drawn for one INSERT. Copies run along the columns first, so an array of 100
// columns by 100 rows draws 40 full rows and 96 copies of the next.
constexpr long kMaxArrayCopies = 4096;

// A name may fill all TG_NAME_LEN bytes with no terminator, so the length is measured with a
// bound. The view borrows the record's bytes and is good only while that record lives.
std::string_view field(const char* name) { return {name, strnlen(name, TG_NAME_LEN)}; }

V3 v3(const pnt_3d& p) { return {p.x, p.y, p.z}; }
V3 v3(const double* p) { return {p[0], p[1], p[2]}; }

// Emits primitives under an affine map, extruded by a thickness vector.
class Emit {
 public:
  // The thickness vector is mapped once here, so e_ can be added straight to points that are
  // already mapped. The map is kept by reference and must outlive the Emit.
  Emit(Sink& sink, Bounds& bounds, const Affine& m, V3 extrusion)
      : sink_(sink), bounds_(bounds), m_(m), e_(m.vector(extrusion)) {
    extruded_ = length(e_) > 0;
  }

  // A segment of no length draws nothing (a rubber band's first placeholder).
  void segment(V3 a, V3 b) const {
    if (a.x == b.x && a.y == b.y && a.z == b.z) return;
    const V3 wa = m_.point(a), wb = m_.point(b);
    bounds_.add(wa), bounds_.add(wb);
    sink_.segment(wa, wb);
    // Thickness turns a segment into the outline of a wall: the base, its shifted copy and two
    // risers. A line from (0,0,0) to (4,0,0) with extrusion (0,0,3) gives a rectangle 4 long and 3
    // high.
    if (extruded_) {
      bounds_.add(wa + e_), bounds_.add(wb + e_);
      sink_.segment(wa + e_, wb + e_);
      sink_.segment(wa, wa + e_);
      sink_.segment(wb, wb + e_);
    }
  }
  // A segment that takes no thickness (mesh and face edges).
  void edge(V3 a, V3 b) const {
    if (a.x == b.x && a.y == b.y && a.z == b.z) return;
    const V3 wa = m_.point(a), wb = m_.point(b);
    bounds_.add(wa), bounds_.add(wb);
    sink_.segment(wa, wb);
  }
  void point(V3 p, bool marker) const {
    const V3 w = m_.point(p);
    bounds_.add(w);
    sink_.point(w, marker);
  }
  bool measuring() const { return sink_.measuring(); }
  // Maps a mesh's points in place; true when the sink has no use for them.
  bool map_and_cull(std::vector<V3>& points) const {
    // The bounds take every mapped point before the sink may cull, so a culled mesh still counts
    // in the box. The points are overwritten, so they must pass through here once and no more
    // before mesh() draws them.
    for (V3& p : points) {
      p = m_.point(p);
      bounds_.add(p);
    }
    return sink_.cull(points);
  }
  // Edges between shared points already mapped (no thickness).
  void mesh(const std::vector<V3>& points, std::vector<Edge>& edges) const {
    // Compares coordinates, not indices, because two different vertices may lie on the same spot.
    // The caller's edge list shrinks in place, and its indices must already be within points.
    std::erase_if(edges, [&](const Edge& e) {
      const V3 &a = points[e.a], &b = points[e.b];
      return a.x == b.x && a.y == b.y && a.z == b.z;
    });
    sink_.mesh(points, edges);
  }

  // centre + a cos t + b sin t for t from t0 to t1; the ends are extruded
  // when the conic is open.
  void conic(V3 c, V3 a, V3 b, double t0, double t1) const {
    // A clockwise arc arrives with its end below its start; swapping the two draws the same points
    // with a rising parameter.
    if (t1 < t0) std::swap(t0, t1);
    const V3 wc = m_.point(c), wa = m_.vector(a), wb = m_.vector(b);
    draw_conic(wc, wa, wb, t0, t1);
    if (extruded_) {
      draw_conic(wc + e_, wa, wb, t0, t1);
      // A full turn has no open ends, so it gets two rings and no risers. An open arc gets one
      // riser at each end.
      if (t1 - t0 < kTurn) {
        for (double t : {t0, t1}) {
          const V3 p = wc + std::cos(t) * wa + std::sin(t) * wb;
          bounds_.add(p + e_);
          sink_.segment(p, p + e_);
        }
      }
    }
  }

 private:
  void draw_conic(V3 c, V3 a, V3 b, double t0, double t1) const {
    if (length(a) == 0 && length(b) == 0) return;
    // A measuring sink receives the conic whole, with no chords. On each axis a cos t + b sin t
    // peaks at hypot(a, b): a = (3,0,0) and b = (0,2,0) reach 3 in x and 2 in y.
    if (sink_.measuring()) {
      sink_.conic(c, a, b, t0, t1);
      // Its box: the bounding box of the whole ellipse holds the arc.
      const V3 reach{std::hypot(a.x, b.x), std::hypot(a.y, b.y), std::hypot(a.z, b.z)};
      bounds_.add(c - reach), bounds_.add(c + reach);
      return;
    }
    // The longer axis times the sink's scale serves as the radius for the chord count. The arc
    // then takes its share of a full turn: with 32 chords per turn, a quarter gets 8. Taking off
    // 1e-9 before the ceiling keeps rounding noise from adding a ninth.
    const double size = std::max(length(a), length(b)) * sink_.scale();
    const int full = FullTurnChords(size);
    const int chords = std::max(1, static_cast<int>(std::ceil(full * (t1 - t0) / kTurn - 1e-9)));
    V3 previous = c + std::cos(t0) * a + std::sin(t0) * b;
    for (int i = 1; i <= chords; ++i) {
      // The last chord uses t1 itself and not a computed fraction, so the chain ends exactly where
      // conic() starts the riser.
      const double t = i == chords ? t1 : t0 + (t1 - t0) * i / chords;
      const V3 next = c + std::cos(t) * a + std::sin(t) * b;
      bounds_.add(previous), bounds_.add(next);
      sink_.segment(previous, next);
      previous = next;
    }
  }

  Sink& sink_;
  Bounds& bounds_;
  const Affine& m_;
  V3 e_;
  bool extruded_ = false;
};

// Gives the thickness along the entity's normal, with Z as the fallback direction. Zero thickness
// returns a zero vector, which leaves Emit's extrusion switched off.
V3 ExtrusionOf(const entity* ent) {
  if (ent->thickness == 0) return {};
  const V3 n = normalized(v3(ent->extrusion), V3{0, 0, 1});
  return ent->thickness * n;
}

// The vertices of a POLYLINE: VERTEX entities, or the points of compact vertices.
void ReadVertices(const polyline_ent& pl, std::vector<PolyVertex>& out) {
  out.clear();
  if (!pl.vertices) return;
  for (const list_item* it = pl.vertices->first; it; it = it->next) {
    if (!it->data) continue;
    // The polyline's flag alone decides how the item pointers are cast, so a list must hold one
    // kind of record. Compact points get bulge 0 and the 3-D flag, so they are joined by straight
    // segments.
    if (pl.flags & TG_PLINE_COMPACT) {
      const auto* pv = static_cast<const pvertex_ent*>(it->data);
      for (int32_t i = 0; pv->points && i < pv->count; ++i) out.push_back({v3(pv->points[i]), 0, TG_VERTEX_3D, nullptr});
      continue;
    }
    const auto* ent = static_cast<const entity*>(it->data);
    if (ent->entity_type != TG_VERTEX || !ent->geometry) continue;
    const auto* v = static_cast<const vertex_ent*>(ent->geometry);
    out.push_back({v3(v->point), v->bulge, v->flags, v->index});
  }
}

// One chain segment with its bulge, in a plane's two coordinates.
void BulgeSegment(const Emit& emit, V3 a, V3 b, double bulge) {
  const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
  // A zero bulge or chord would divide by zero below, so these cases are passed on as a plain
  // segment.
  if (bulge == 0 || !std::isfinite(bulge) || chord == 0) {
    emit.segment(a, b);
    return;
  }
  // The bulge is the tangent of a quarter of the sweep. From (0,0) to (2,0) with bulge 1 the sweep
  // is pi, the radius 1, h is 0 and the centre (1,0); the arc starts at angle pi and passes
  // through (1,-1). A negative bulge makes the sweep negative, and conic() swaps the ends.
  const double sweep = 4.0 * std::atan(bulge);
  const double radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  const double h = chord * (1 - bulge * bulge) / (4 * bulge);
  const V3 centre{(a.x + b.x) / 2 - h * dy / chord, (a.y + b.y) / 2 + h * dx / chord, a.z};
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  emit.conic(centre, V3{radius, 0, 0}, V3{0, radius, 0}, start, start + sweep);
}

// Works in two passes over the same list: vertices with the mesh flag become the shared points,
// then those with the face flag alone supply corner indices, counted from 1 in the order the
// points were collected.
void DrawPolyface(const Emit& emit, const std::vector<PolyVertex>& vs, std::vector<V3>& points,
                  std::vector<Edge>& edges) {
  points.clear();
  edges.clear();
  for (const PolyVertex& v : vs)
    if (v.flags & TG_VERTEX_MESH) points.push_back(v.p);
  // A pick far from the mesh ends here, before any edge is made.
  if (emit.map_and_cull(points)) return;
  const long n = static_cast<long>(points.size());
  if (!emit.measuring()) {
    for (const PolyVertex& v : vs) {
      if (!(v.flags & TG_VERTEX_FACE) || (v.flags & TG_VERTEX_MESH) || !v.index) continue;
      int32_t corners[4];
      int count = 0;
      for (int k = 0; k < 4; ++k)
        if (v.index[k] != 0) corners[count++] = v.index[k];
      // Edge k runs from corner k to the next and wraps at the end; a negative index hides the
      // edge that starts there. Corners 1, 2, -3, 4 draw 1-2, 2-3 and 4-1. A face left with one
      // corner makes an edge from a point to itself, which Emit::mesh drops.
      for (int k = 0; k < count; ++k) {
        const long from = std::labs(corners[k]), to = std::labs(corners[(k + 1) % count]);
        // Indices come from files too: only those naming a vertex draw.
        if (corners[k] < 0 || from > n || to > n) continue;
        edges.push_back({static_cast<int>(from - 1), static_cast<int>(to - 1)});
      }
    }
  }
  // A measuring sink takes every vertex: hidden edges bound the solid too.
  emit.mesh(points, edges);
}

bool DrawMesh(const Emit& emit, const polyline_ent& pl, const std::vector<PolyVertex>& vs, std::vector<V3>& points,
              std::vector<Edge>& edges) {
  const long m = pl.m_count, n = pl.n_count;
  // The grid needs at least m * n vertices, and any beyond that are ignored. False is returned
  // here alone, and walk then counts the entity as undrawn; a culled mesh returns true.
  if (m < 1 || n < 1 || static_cast<long>(vs.size()) < m * n) return false;
  points.clear();
  edges.clear();
  for (long i = 0; i < m * n; ++i) points.push_back(vs[static_cast<size_t>(i)].p);
  if (emit.map_and_cull(points)) return true;
  // Vertices are stored with n running fastest: with n = 4, vertex (1, 2) is number 6.
  auto at = [&](long i, long j) { return static_cast<int>(i * n + j); };
  const bool closed_m = pl.flags & TG_PLINE_CLOSED, closed_n = pl.flags & 32;
  // An open grid of 3 by 4 makes 9 edges here and 8 in the next loop. A closing edge needs more
  // than two vertices in its direction, since with two it would repeat the edge already there.
  for (long i = 0; i < m; ++i) {
    for (long j = 0; j + 1 < n; ++j) edges.push_back({at(i, j), at(i, j + 1)});
    if (closed_n && n > 2) edges.push_back({at(i, n - 1), at(i, 0)});
  }
  for (long j = 0; j < n; ++j) {
    for (long i = 0; i + 1 < m; ++i) edges.push_back({at(i, j), at(i + 1, j)});
    if (closed_m && m > 2) edges.push_back({at(m - 1, j), at(0, j)});
  }
  emit.mesh(points, edges);
  return true;
}

void DrawChain(const Emit& emit, const polyline_ent& pl, std::vector<PolyVertex>& vs) {
  // Spline frames: the fitted vertices are drawn, the frame's control points not.
  if (pl.flags & 4) std::erase_if(vs, [](const PolyVertex& v) { return v.flags & 16; });
  if (vs.empty()) return;
  const bool three_d = (pl.flags & (TG_PLINE_3D | TG_PLINE_COMPACT)) || (vs.front().flags & TG_VERTEX_3D);
  if (!three_d)
    for (PolyVertex& v : vs) v.p.z = pl.point.z;  // a 2-D polyline lies at its elevation
  if (vs.size() == 1) {
    emit.point(vs.front().p, false);
    return;
  }
  // A closed chain has one more segment, from the last vertex back to the first, and each segment
  // takes the bulge of the vertex it starts from. Two vertices with bulge 1 in a closed flat chain
  // therefore draw a full circle.
  const size_t count = vs.size(), segments = (pl.flags & TG_PLINE_CLOSED) ? count : count - 1;
  for (size_t i = 0; i < segments; ++i) {
    const PolyVertex& a = vs[i];
    const PolyVertex& b = vs[(i + 1) % count];
    if (three_d)
      emit.segment(a.p, b.p);
    else
      BulgeSegment(emit, a.p, b.p, a.bulge);
  }
}

}  // namespace

// Builds a key for a polyline from its header and its two end records, so the cost does not grow
// with the number of vertices. The tests come before the first write, so a false return leaves the
// key untouched.
bool BoxKeyOf(const entity* ent, BoxKey& key) {
  if (!ent || ent->handle == 0 || ent->entity_type != TG_POLYLINE || !ent->geometry) return false;
  const auto* pl = static_cast<const polyline_ent*>(ent->geometry);
  if (!pl->vertices || !pl->vertices->first || !pl->vertices->last) return false;
  key.handle = ent->handle;
  key.geometry = pl;
  key.first = pl->vertices->first->data;
  key.last = pl->vertices->last->data;
  key.count = pl->vertices->count;
  key.flags = pl->flags, key.m = pl->m_count, key.n = pl->n_count;
  key.elevation = pl->point.z;
  key.thickness = ent->thickness;
  key.extrusion = v3(ent->extrusion);
  // For a compact record the z slot carries its point count, so points added inside the first or
  // last record alter the key although the list's own count stays the same.
  auto at = [&](const void* data) -> V3 {
    if (!data) return {};
    if (pl->flags & TG_PLINE_COMPACT) {
      const auto* pv = static_cast<const pvertex_ent*>(data);
      return pv->points && pv->count > 0 ? V3{pv->points[0].x, pv->points[0].y, static_cast<double>(pv->count)} : V3{};
    }
    const auto* v = static_cast<const entity*>(data);
    if (v->entity_type != TG_VERTEX || !v->geometry) return {};
    return v3(static_cast<const vertex_ent*>(v->geometry)->point);
  };
  key.first_point = at(key.first);
  key.last_point = at(key.last);
  return true;
}

int FullTurnChords(double radius_pixels) {
  // A chord of a circle of radius r in n pieces stands off the arc by about
  // r (pi / n)^2 / 2: below half a pixel from n = pi sqrt(r).
  double n = std::ceil(std::numbers::pi * std::sqrt(std::max(0.0, radius_pixels)));
  if (!std::isfinite(n)) n = 1024;
  const int chords = static_cast<int>(std::clamp(n, 16.0, 1024.0));
  // Rounds up to a multiple of four, so 33 becomes 36. Both limits are such multiples already, so
  // the result stays between 16 and 1024.
  return (chords + 3) / 4 * 4;  // through the quarter points
}

// Derives a full set of axes from the normal alone. Near the Z axis, X comes from a cross product
// with Y, because crossing with Z would give a vector of almost no length. A normal of (0,0,1)
// gives the identity, and (0,0,-1) gives X = (-1,0,0) and Y = (0,1,0). ocs_axes in curves.cpp uses
// the same 1/64 limit, and the two must stay in step.
Affine ObjectAxes(const double extrusion[3]) {
  const V3 n = normalized(v3(extrusion), V3{0, 0, 1});
  const double limit = 1.0 / 64.0;
  const V3 ax = std::fabs(n.x) < limit && std::fabs(n.y) < limit ? normalized(cross({0, 1, 0}, n), {1, 0, 0})
                                                                   : normalized(cross({0, 0, 1}, n), {1, 0, 0});
  const V3 ay = normalized(cross(n, ax), {0, 1, 0});
  Affine a;
  a.row = {ax, ay, n, V3{0, 0, 0}};
  return a;
}

LayerTable::LayerTable(const scrn_glb* ctx) {
  if (!ctx) return;
  // Either bit of 0x81 in the status switches the layer off, and the colour is kept without its
  // sign.
  for (const layer_tbl* layer : ctx->layers) {
    if (!layer) continue;
    // The first slot of a name counts, as the layer switches find it.
    layers_.try_emplace(field(layer->name), LayerInfo{(layer->status & 0x81) == 0, std::abs(layer->color)});
  }
}

LayerInfo LayerTable::find(const char* field_text) const {
  // Neighbours in a store mostly share a layer: compare with the last one
  // before measuring the name.
  if (has_last_ && std::memcmp(field_text, last_name_.data(), last_name_.size()) == 0 &&
      (last_name_.size() == TG_NAME_LEN || field_text[last_name_.size()] == '\0'))
    return last_;
  return find(field(field_text));
}

LayerInfo LayerTable::find(std::string_view name) const {
  // A hit keeps the table's own key as the remembered name, so it does not depend on the caller's
  // text. A miss empties the name, and walk relies on that to fall back to the entity's field.
  if (has_last_ && name == last_name_) return last_;
  const auto it = layers_.find(name);
  last_ = it == layers_.end() ? LayerInfo{} : it->second;
  last_name_ = it == layers_.end() ? std::string_view{} : it->first;
  has_last_ = it != layers_.end();
  return last_;
}

Walker::Walker(const scrn_glb* ctx, const DrawState& state, bool check_layers)
    : ctx_(ctx), state_(state), check_layers_(check_layers), layers_(ctx) {}

bool Walker::visible(const entity* ent) const { return ent && layers_.find(ent->layer).on; }

// Remembers misses as well as hits, so a missing block used by many INSERTs is searched for once.
// An answer is kept for the life of the Walker.
const block_ent* Walker::block(const char* name) {
  const std::string key(field(name));
  const auto it = blocks_.find(key);
  if (it != blocks_.end()) return it->second;
  const block_ent* found = ctx_->area ? tg_find_block(ctx_->area, key.c_str()) : nullptr;
  blocks_.emplace(key, found);
  return found;
}

// The layer passed in is the effective one, so a BYLAYER member on layer "0" takes the colour of
// its INSERT's layer. A BYBLOCK member takes the INSERT's resolved colour, and a nested INSERT
// that is itself BYBLOCK hands the same colour further down.
std::int32_t Walker::resolve_colour(const entity* ent, std::string_view layer, const Inherit& parent) const {
  const std::int32_t c = ent->color;
  if (c == TG_BYLAYER) return layers_.find(layer).colour;
  if (c == TG_BYBLOCK) return parent.top ? -1 : parent.colour;
  return c;
}

// The bounds afterwards belong to this one visit, whereas the count of undrawn items is not reset
// and adds up over visits.
bool Walker::visit(const entity* ent, Sink& sink) {
  if (!ent) return false;
  budget_ = kVisitBudget;
  bounds_ = {};
  return walk(ent, Affine{}, Inherit{}, 0, sink);
}

bool Walker::walk(const entity* ent, const Affine& m, const Inherit& parent, int depth, Sink& sink) {
  if (--budget_ < 0) return false;
  std::string_view layer;
  if (parent.top) {
    if (check_layers_ && !layers_.find(ent->layer).on) return false;
    // The name must be read straight after the lookup, while it still belongs to this entity.
    // Without layer checks no lookup was made and the remembered name may be another entity's,
    // hence the fallback.
    layer = layers_.last_name();
    if (layer.empty() || !check_layers_) layer = field(ent->layer);
  } else {
    layer = field(ent->layer);
    // The parent's layer was itself resolved this way, so layer "0" passes through several levels
    // of nesting to the nearest INSERT on a named layer.
    if (layer == "0") layer = parent.layer;
    if (check_layers_ && !layers_.find(layer).on) return false;
  }
  const std::int32_t colour = resolve_colour(ent, layer, parent);
  const void* g = ent->geometry;
  if (!g) return false;
  sink.colour(PaletteRgb(state_, colour));
  const Emit emit(sink, bounds_, m, ExtrusionOf(ent));

  switch (ent->entity_type) {
    case TG_POINT: {
      const auto* p = static_cast<const pnt_ent*>(g);
      emit.point({p->x, p->y, p->z}, p->flags != 0);
      return true;
    }
    case TG_LINE:
    case TG_3DLINE: {
      const auto* l = static_cast<const line_ent*>(g);
      emit.segment({l->x1, l->y1, l->z1}, {l->x2, l->y2, l->z2});
      return true;
    }
    case TG_CIRCLE:
    case TG_ARC: {
      double cx, cy, cz, r, start = 0, end = 360;
      if (ent->entity_type == TG_CIRCLE) {
        const auto* c = static_cast<const circle_ent*>(g);
        cx = c->cx, cy = c->cy, cz = c->cz, r = c->radius;
      } else {
        const auto* a = static_cast<const arc_ent*>(g);
        cx = a->cx, cy = a->cy, cz = a->cz, r = a->radius, start = a->start_angle, end = a->end_angle;
      }
      if (!std::isfinite(start) || !std::isfinite(end)) return false;
      // An arc from 350 to 10 degrees has its end below its start, so a turn is added and it runs
      // from 350 to 370. A circle's 0 to 360 would reduce to 0 to 0 and vanish, so its range is
      // set again afterwards.
      double t0 = std::fmod(start, 360.0) * kDegree, t1 = std::fmod(end, 360.0) * kDegree;
      if (t1 < t0) t1 += kTurn;  // counter-clockwise; equal angles make no arc
      if (ent->entity_type == TG_CIRCLE) t0 = 0, t1 = kTurn;
      if (t1 == t0 || r == 0) return true;
      const Affine ocs = ObjectAxes(ent->extrusion);
      // The object axes apply first and the parent's map second. In that plane the thickness lies
      // along local z.
      const Affine local = m.after(ocs);
      const Emit in_plane(sink, bounds_, local, V3{0, 0, ent->thickness});
      in_plane.conic({cx, cy, cz}, {r, 0, 0}, {0, r, 0}, t0, t1);
      return true;
    }
    case TG_ELLIPSE: {
      const auto* e = static_cast<const ellipse_ent*>(g);
      const V3 n = normalized(v3(ent->extrusion), V3{0, 0, 1});
      const V3 major = v3(e->major_end);
      // The centre and major axis are used as they stand, without object axes; the normal serves
      // to turn the major axis a quarter. A major axis of (4,0,0) with ratio 0.5 and normal Z
      // gives a minor axis of (0,2,0).
      const V3 minor = e->ratio * cross(n, major);
      double t0 = e->start_param, t1 = e->end_param;
      if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
      // Equal parameters mean a whole ellipse here, unlike an arc with equal angles.
      if (t1 <= t0) t1 += kTurn;
      if (t1 - t0 > kTurn) t1 = t0 + kTurn;
      emit.conic(v3(e->center), major, minor, t0, t1);
      return true;
    }
    case TG_TRACE:
    case TG_SOLID: {
      const pnt_3d* c = ent->entity_type == TG_TRACE ? static_cast<const trace_ent*>(g)->corner
                                                      : static_cast<const solid_ent*>(g)->corner;
      const Affine local = m.after(ObjectAxes(ent->extrusion));
      const Emit in_plane(sink, bounds_, local, V3{0, 0, 0});
      // The third and fourth corners run the other way round.
      const int order[5] = {0, 1, 3, 2, 0};
      for (int k = 0; k < 4; ++k) in_plane.edge(v3(c[order[k]]), v3(c[order[k + 1]]));
      return true;
    }
    case TG_3DFACE: {
      const auto* f = static_cast<const face3d_ent*>(g);
      for (int k = 0; k < 4; ++k)
        if (!((f->invisible >> k) & 1) || emit.measuring()) emit.edge(v3(f->corner[k]), v3(f->corner[(k + 1) % 4]));
      return true;
    }
    case TG_POLYLINE: {
      const auto* pl = static_cast<const polyline_ent*>(g);
      // The scratch vectors can be shared because this case does not call walk again while they
      // are in use.
      std::vector<PolyVertex>& vs = vertices_;
      ReadVertices(*pl, vs);
      if (pl->flags & TG_PLINE_POLYFACE) {
        DrawPolyface(emit, vs, points_, edges_);
        return true;
      }
      if (pl->flags & TG_PLINE_MESH) {
        if (DrawMesh(emit, *pl, vs, points_, edges_)) return true;
        ++undrawn_;
        return false;
      }
      const bool three_d = (pl->flags & (TG_PLINE_3D | TG_PLINE_COMPACT)) || (!vs.empty() && (vs.front().flags & TG_VERTEX_3D));
      if (three_d) {
        DrawChain(emit, *pl, vs);
      } else {
        // A flat polyline's points lie in its object axes, so the map and the thickness are both
        // expressed there. The 3-D branch above uses the parent's map directly.
        const Affine local = m.after(ObjectAxes(ent->extrusion));
        DrawChain(Emit(sink, bounds_, local, V3{0, 0, ent->thickness}), *pl, vs);
      }
      return true;
    }
    case TG_LEADER: {
      const auto* l = static_cast<const leader_ent*>(g);
      const list_item* it = l->vertices.first;
      if (!it || !it->data) return true;
      V3 previous = v3(&static_cast<const poly_3d*>(it->data)->x);
      for (it = it->next; it; it = it->next) {
        if (!it->data) continue;
        const V3 next = v3(&static_cast<const poly_3d*>(it->data)->x);
        emit.edge(previous, next);
        previous = next;
      }
      return true;
    }
    case TG_INSERT: {
      const auto* ins = static_cast<const insert_ent*>(g);
      if (ins->attribs) undrawn_ += ins->attribs->count;
      // This limit also ends a block that inserts itself.
      if (depth >= TG_DRAW_MAX_NESTING) return false;
      const block_ent* blk = block(ins->block);
      if (!blk || !blk->entities) return true;
      const double rot = ins->rotation * kDegree, c = std::cos(rot), s = std::sin(rot);
      const V3 ex{c, s, 0}, ey{-s, c, 0};
      const long columns = std::max(1, ins->columns), rows = std::max(1, ins->rows);
      const long copies = std::min(columns * rows, kMaxArrayCopies);
      const Affine ocs = ObjectAxes(ent->extrusion);
      const Inherit inherit{layer, colour, false};
      for (long k = 0; k < copies; ++k) {
        // With 3 columns, copy 4 stands in column 1 of row 1. The spacing follows the turned axes
        // and is not multiplied by the insert's scale.
        const double dc = static_cast<double>(k % columns) * ins->column_spacing;
        const double dr = static_cast<double>(k / columns) * ins->row_spacing;
        // Block space: less the base point, scaled, turned, placed; then the
        // insert's object axes and the parent's map.
        Affine local;
        local.row[0] = ins->x_scale * ex;
        local.row[1] = ins->y_scale * ey;
        local.row[2] = V3{0, 0, ins->z_scale};
        const V3 base = v3(blk->base);
        // Set last, since the base point has to go through the scale and rotation in the rows
        // above before it is taken off. With base (1,0,0), scale 2 and insertion (10,0,0) the
        // offset is 8, so the base lands at 2 + 8 = 10.
        local.row[3] = v3(ins->insert) + dc * ex + dr * ey - local.vector(base);
        const Affine full = m.after(ocs.after(local));
        for (const list_item* it = blk->entities->first; it; it = it->next)
          if (it->data) walk(static_cast<const entity*>(it->data), full, inherit, depth + 1, sink);
        if (budget_ < 0) break;
      }
      return true;
    }
    default:
      ++undrawn_;
      return false;
  }
}

}  // namespace quillan::draw

// The boolean engine: operand preparation, exact face intersection, cutting
// every face along the intersection curve, inside/outside classification
// and assembly of the four results.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine.hpp"
#include "flat_map.hpp"

namespace quillan::boolean {

namespace {

// Computes the union, the intersection and both differences of two closed solids in a single run.
// RunBooleanOperations turns each solid into an Operand of outward-wound triangles. A Run then
// finds where the triangles of the two operands meet, cuts the triangles along those lines,
// classifies each piece against the other operand and composes the results from the classes. Both
// operands share one table of point ids, so a crossing seen from several triangles stays one
// point. The steps must run as intersect, cut, classify, prepare_compose, compose, since each
// reads what the one before stored. A check that does not hold throws a Failure, which ends up as
// the status of the result.
uint64_t pair_key(uint32_t a, uint32_t b) { return (uint64_t{a} << 32) | b; }
// Undirected: the lower index goes into the upper half, so both faces at an edge reach the same
// entry. edge_key(7, 3) and edge_key(3, 7) both give 3 in the upper 32 bits and 7 in the lower.
// sort_edges takes the key apart again and relies on this order.
uint64_t edge_key(int a, int b) {
  return a < b ? pair_key(static_cast<uint32_t>(a), static_cast<uint32_t>(b))
               : pair_key(static_cast<uint32_t>(b), static_cast<uint32_t>(a));
}

// Three points are on one line exactly when all three axis projections have zero orientation. One
// projection is not enough: an upright triangle projects to a line in xy and still has area.
bool degenerate(Vec3 a, Vec3 b, Vec3 c) {
  return orient2d(a, b, c, 0, 1) == 0 && orient2d(a, b, c, 1, 2) == 0 && orient2d(a, b, c, 2, 0) == 0;
}

}  // namespace

// ---- Operand preparation -------------------------------------------------------

bool PrepareSolidFaces(const BooleanSolid& in, Operand& op) {
  // Starts from an empty operand. When the function returns false, op holds a partial build, so a
  // caller must not use it; snap_onto therefore prepares into a separate Operand and moves it over
  // on success.
  op = Operand{};
  // Equal positions are one vertex, numbered in the order they first occur.
  std::vector<int> remap(in.Vertices.size());
  {
    std::vector<int> order(in.Vertices.size());
    std::iota(order.begin(), order.end(), 0);
    auto at = [&](int i) {
      const BooleanVertex& v = in.Vertices[static_cast<size_t>(i)];
      return Vec3{v.x + 0.0, v.y + 0.0, v.z + 0.0};  // -0 and +0 alike
    };
    // Runs before the sort because a NaN compares false with everything and would break the strict
    // ordering that std::sort requires.
    for (size_t i = 0; i < in.Vertices.size(); ++i) {
      const Vec3 p = at(static_cast<int>(i));
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    // Equal positions end up next to each other, and the tie on the index puts the lowest input
    // index first in each run.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      const Vec3 p = at(a), q = at(b);
      if (p.x != q.x) return p.x < q.x;
      if (p.y != q.y) return p.y < q.y;
      if (p.z != q.z) return p.z < q.z;
      return a < b;
    });
    // The lowest input index at the same position, handed on along each run of equal positions.
    // For positions P, Q, P this gives 0, 1, 0.
    std::vector<int> first(in.Vertices.size());
    for (size_t k = 0; k < order.size(); ++k)
      first[static_cast<size_t>(order[k])] = k > 0 && at(order[k]) == at(order[k - 1]) ? first[static_cast<size_t>(order[k - 1])] : order[k];
    std::vector<int> number(in.Vertices.size(), -1);
    // Walks the vertices in input order, so new numbers follow first occurrence rather than the
    // sorted order. With first = 0, 1, 0 the positions become P, Q and remap becomes 0, 1, 0.
    for (size_t i = 0; i < in.Vertices.size(); ++i) {
      int& n = number[static_cast<size_t>(first[i])];
      if (n < 0) {
        n = static_cast<int>(op.pos.size());
        op.pos.push_back(at(first[i]));
      }
      remap[i] = n;
    }
  }
  // The slots of a face index the input vertices, so they are checked against the input count and
  // not against the smaller count of merged positions.
  const int n = static_cast<int>(in.Vertices.size());
  // The index of the input face is kept as the group of each triangle made from it. same_plane
  // treats triangles of one group as one plane, which keeps the diagonal of a quad from showing up
  // as an edge.
  auto add = [&](int a, int b, int c, int group) {
    op.tri.push_back({a, b, c});
    op.group.push_back(group);
  };
  for (size_t f = 0; f < in.Faces.size(); ++f) {
    const BooleanFace& face = in.Faces[f];
    // A triangle is stored as a quad whose last slot repeats the third; assemble writes its faces
    // in the same form.
    const int count = face.Slot[3] == face.Slot[2] ? 3 : 4;
    int ring[4];
    int m = 0;
    for (int k = 0; k < count; ++k) {
      if (face.Slot[k] < 0 || face.Slot[k] >= n) return false;
      const int v = remap[static_cast<size_t>(face.Slot[k])];
      // Neighbouring corners that merged into one vertex count once. Corners 5, 5, 7, 9 leave the
      // ring 5, 7, 9, a triangle; the test after the loop does the same for the last corner
      // against the first.
      if (m > 0 && ring[m - 1] == v) continue;
      ring[m++] = v;
    }
    if (m > 1 && ring[m - 1] == ring[0]) --m;
    if (m == 4 && (ring[0] == ring[2] || ring[1] == ring[3])) return false;  // a bow of two triangles
    if (m < 3) continue;  // no area: its edges cancel out
    const int g = static_cast<int>(f);
    if (m == 3) {
      // Three distinct corners on one line make the whole solid unusable. Skipping the face
      // instead would take away directed edges that its neighbours need in the closedness check
      // below.
      if (degenerate(op.pos[ring[0]], op.pos[ring[1]], op.pos[ring[2]])) return false;
      add(ring[0], ring[1], ring[2], g);
      continue;
    }
    // A quad: the diagonal whose two triangles are proper and agree best.
    const Vec3 p0 = op.pos[ring[0]], p1 = op.pos[ring[1]], p2 = op.pos[ring[2]], p3 = op.pos[ring[3]];
    // Each flag says that the two triangles made by that diagonal both have area. Where only one
    // diagonal qualifies it is taken whatever the products below say.
    const bool ok02 = !degenerate(p0, p1, p2) && !degenerate(p0, p2, p3);
    const bool ok13 = !degenerate(p0, p1, p3) && !degenerate(p1, p2, p3);
    // The dot product of the two triangle normals: large when they face the same way, negative
    // when the quad folds over along this diagonal, as it does beside a reflex corner. A unit
    // square gives 1 for both diagonals, and the tie goes to 0-2.
    const double d02 = dot(cross(p1 - p0, p2 - p0), cross(p2 - p0, p3 - p0));
    const double d13 = dot(cross(p1 - p0, p3 - p0), cross(p2 - p1, p3 - p1));
    bool use02 = ok02 && (!ok13 || d02 >= d13);
    if (!ok02 && !ok13) return false;
    if (use02) {
      add(ring[0], ring[1], ring[2], g);
      add(ring[0], ring[2], ring[3], g);
    } else {
      add(ring[0], ring[1], ring[3], g);
      add(ring[1], ring[2], ring[3], g);
    }
  }
  if (op.tri.empty()) return false;
  // Closed and consistently wound: every directed edge once, with its reverse.
  struct Corners {
    int v[3];
  };
  std::vector<Corners> corners(op.tri.size());
  for (size_t f = 0; f < op.tri.size(); ++f) corners[f] = {{op.tri[f][0], op.tri[f][1], op.tri[f][2]}};
  // Maps a directed edge to the triangles that hold it. Requiring exactly one triangle each way
  // refuses open borders, edges with more than two faces and neighbours wound against each other.
  // Later steps count on this: every edge has a neighbour to look up.
  EdgeIndex directed;
  directed.build(corners, op.pos.size());
  for (const auto& t : op.tri)
    for (int k = 0; k < 3; ++k)
      if (directed.count(t[k], t[(k + 1) % 3]) != 1 || directed.count(t[(k + 1) % 3], t[k]) != 1) return false;
  // Outwards: an inside-out operand is turned.
  Vec3 lo = op.pos[0], hi = op.pos[0];
  for (const Vec3& p : op.pos) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Volumes are summed about the middle of the box instead of the origin, so a small solid far
  // from the origin does not lose its volume in cancelling large terms.
  const Vec3 mid = 0.5 * (lo + hi);
  // Holds six times the signed volume; the division is left out because the sign and a relative
  // size are all that is needed.
  double volume = 0;
  for (const auto& t : op.tri)
    volume += dot(op.pos[t[0]] - mid, cross(op.pos[t[1]] - mid, op.pos[t[2]] - mid));
  const Vec3 span = hi - lo;
  const double size = std::max({span.x, span.y, span.z});
  // Relative to the cube of the largest extent: at size 100 the sum must exceed 1e-6. Written as a
  // negated comparison so that a NaN is refused too.
  if (!(std::fabs(volume) > 1e-12 * size * size * size)) return false;  // flat: no inside
  // The sign is that of the whole operand, so all triangles are turned together and their
  // consistent winding is kept.
  if (volume < 0)
    for (auto& t : op.tri) std::swap(t[1], t[2]);
  // Neighbours in one plane (the halves of a quad, the fan of a cap).
  for (size_t f = 0; f < op.tri.size(); ++f) corners[f] = {{op.tri[f][0], op.tri[f][1], op.tri[f][2]}};
  // Built again because turning the triangles reverses every directed edge, and the neighbour
  // lookups below go by direction.
  directed.build(corners, op.pos.size());
  op.flat_next.assign(op.tri.size(), {-1, -1, -1});
  for (size_t f = 0; f < op.tri.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      const auto& t = op.tri[f];
      // The closedness check has shown that the reverse edge exists, so g is a valid triangle
      // index and is used without a test.
      const int g = directed.face(t[(k + 1) % 3], t[k]);
      const auto& u = op.tri[static_cast<size_t>(g)];
      // The corner of the neighbour that is not on the shared edge. The other two are in the plane
      // of t already, so this one alone decides whether the neighbour is coplanar.
      const int apex = u[0] != t[k] && u[0] != t[(k + 1) % 3] ? u[0] : (u[1] != t[k] && u[1] != t[(k + 1) % 3] ? u[1] : u[2]);
      if (orient3d(op.pos[static_cast<size_t>(t[0])], op.pos[static_cast<size_t>(t[1])], op.pos[static_cast<size_t>(t[2])],
                   op.pos[static_cast<size_t>(apex)]) == 0)
        op.flat_next[f][static_cast<size_t>(k)] = g;
    }
  // Planes, projections and boxes.
  op.frame.resize(op.tri.size());
  op.box.resize(op.tri.size());
  for (size_t f = 0; f < op.tri.size(); ++f) {
    const Vec3 a = op.pos[op.tri[f][0]], b = op.pos[op.tri[f][1]], c = op.pos[op.tri[f][2]];
    const Vec3 nrm = cross(b - a, c - a);
    int order[3] = {0, 1, 2};
    // Tries first to drop the axis along which the normal is longest, since that projection keeps
    // the most area. The rounded normal just sets the order; the orientation test below decides.
    std::sort(order, order + 3, [&](int x, int y) { return std::fabs(nrm[x]) > std::fabs(nrm[y]); });
    Frame fr{};
    // Finds a projection in which the triangle has a nonzero orientation; one exists because
    // triangles without area were refused above. Its sign is stored, and multiplying later
    // orient2d results by it makes counter-clockwise positive in the face's own winding. A normal
    // of (0, 0, -5) drops z and gives i = 0, j = 1 and sign -1.
    for (int drop : order) {
      const int i = (drop + 1) % 3, j = (drop + 2) % 3;
      const int s = orient2d(a, b, c, i, j);
      if (s != 0) {
        fr = {i, j, s};
        break;
      }
    }
    // Set after the loop because the assignment inside it replaces the whole frame. The normal is
    // not of unit length; pair uses its direction and assemble scales it.
    fr.normal = nrm;
    op.frame[f] = fr;
    Box bx{{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
           {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
    op.box[f] = bx;
  }
  op.lo = lo;
  op.hi = hi;
  return true;
}

// ---- Box tree over one operand's triangles ---------------------------------------

void BoxTree::build(const std::vector<Box>& boxes) {
  // items is a permutation of the box indices, and each node covers a contiguous range of it. A
  // leaf has a count above zero and an offset into items; an inner node has count 0 and the index
  // of its left child, with the right child directly after it.
  items.resize(boxes.size());
  std::iota(items.begin(), items.end(), 0);
  nodes.clear();
  if (boxes.empty()) return;
  nodes.reserve(2 * boxes.size() / 4 + 2);
  struct Job {
    int node, first, last;
  };
  std::vector<Job> stack;
  nodes.push_back({});
  stack.push_back({0, 0, static_cast<int>(items.size())});
  while (!stack.empty()) {
    const Job job = stack.back();
    stack.pop_back();
    // The range of a job is never empty: the first holds all boxes and a range is halved only when
    // it has more than four, so reading its first item is valid.
    Box b = boxes[items[job.first]];
    for (int i = job.first + 1; i < job.last; ++i) b.grow(boxes[items[i]]);
    nodes[job.node].box = b;
    if (job.last - job.first <= 4) {
      nodes[job.node].first = job.first;
      nodes[job.node].count = job.last - job.first;
      continue;
    }
    const Vec3 span = b.hi - b.lo;
    const int axis = span.x >= span.y && span.x >= span.z ? 0 : (span.y >= span.z ? 1 : 2);
    // Splits at the middle of the range, not at a coordinate, so both halves are filled even when
    // all centres coincide and the build must end. Nine boxes become 4 and 5, and the 5 become 2
    // and 3. Comparing lo + hi orders by centre without the halving.
    const int mid = (job.first + job.last) / 2;
    std::nth_element(items.begin() + job.first, items.begin() + mid, items.begin() + job.last,
                     [&](int x, int y) {
                       return boxes[x].lo[axis] + boxes[x].hi[axis] < boxes[y].lo[axis] + boxes[y].hi[axis];
                     });
    // The child index is taken before the two nodes are added. Nodes are reached by index
    // throughout, because adding to the vector may move them.
    const int left = static_cast<int>(nodes.size());
    nodes.push_back({});
    nodes.push_back({});
    nodes[job.node].first = left;
    nodes[job.node].count = 0;
    stack.push_back({left, job.first, mid});
    stack.push_back({left + 1, mid, job.last});
  }
}

// ---- The run ----------------------------------------------------------------------

namespace {

// Where a piece lies relative to the other operand. The two On values are for pieces within a face
// of it, facing the same way or the opposite way; compose picks pieces by these values alone.
enum PieceClass : uint8_t { Unknown = 0, Inside = 1, Outside = 2, OnSame = 3, OnOpposite = 4 };

// Thrown while cutting and classifying, carried between threads as an exception pointer and turned
// into a status in RunBooleanOperations. Each throw has its own number, 1 to 12, so the traced
// number leads to a single place.
struct Failure {
  int solid;  // 0 or 1: the operand that cannot be processed
  int where;  // which check failed, for tracing
};

// Names the part of a triangle a point lies in. locate returns dim -1 for a point outside, and the
// face itself has idx -1.
struct Feat {
  int dim;  // 0 vertex, 1 edge (k, k+1), 2 the face
  int idx;
};

// Tests for edge k including its two ends. For k = 2 the ends are corners 2 and 0.
bool in_edge_closure(Feat f, int k) {
  return (f.dim == 1 && f.idx == k) || (f.dim == 0 && (f.idx == k || f.idx == (k + 1) % 3));
}

// One point common to two triangles. f is indexed by operand, not by which triangle was being
// examined, so f[0] is the place in the triangle of the first operand whichever loop found it.
struct Hit {
  int pid;
  Feat f[2];
};

// The few points one pair of faces has in common, without allocating.
template <class T>
struct Few {
  // Large enough for one pair of triangles. Ids are distinct there, and at most 6 corners, 6
  // edge-through-face points and 9 edge-edge crossings exist, 21 in all.
  T item[32];
  size_t n = 0;
  void push_back(const T& t) {
    if (n < 32) item[n++] = t;
  }
  size_t size() const { return n; }
  bool empty() const { return n == 0; }
  T& operator[](size_t i) { return item[i]; }
  const T& operator[](size_t i) const { return item[i]; }
  const T* begin() const { return item; }
  const T* end() const { return item + n; }
};

// Identifies a computed point by the features that meet in it, not by its coordinates. Kind 1 is
// an edge of operand 0 with a face of operand 1, kind 2 a face of operand 0 with an edge of
// operand 1, and kind 3 two edges. a belongs to operand 0 in each kind, so both loops in pair
// build the same key.
struct ImplicitKey {
  uint64_t a, b;
  int kind;
  bool operator==(const ImplicitKey& o) const { return a == o.a && b == o.b && kind == o.kind; }
};
// The kind goes into the top bits and the final shift folds the upper half into the lower, so
// tables that use the low bits still see it. Equality is decided by the key, never by the hash.
struct ImplicitKeyHash {
  size_t operator()(const ImplicitKey& k) const {
    uint64_t h = k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull + (h_shift(k.b)));
    h ^= static_cast<uint64_t>(k.kind) << 61;
    return static_cast<size_t>(h ^ (h >> 31));
  }
  // A rotation by 17 bits: nothing of x is lost, unlike with a plain shift.
  static uint64_t h_shift(uint64_t x) { return (x << 17) | (x >> 47); }
};

// One entry of a support set. A segment along an edge of the other operand gets an entry for each
// of the two faces there, and local_class needs both to tell a convex edge from a reflex one.
struct Sup {
  int face;  // a triangle of the other operand holding the piece
  bool operator==(const Sup& o) const { return face == o.face; }
};

// The two point ids may come in either order along the edge; sort_edges sorts them out.
struct Interval {
  int p, q;
  Sup sup;
};

// Stored once per undirected edge and read by both triangles that share it. This is what keeps the
// surface closed after cutting: both sides are split at the same points. Until sort_edges has run,
// pids is unordered and may hold duplicates. Afterwards piece_sup has one entry more than pids:
// two points make three pieces.
struct EdgeData {
  std::vector<int> pids;          // points inside the edge, sorted from the lower vertex
  std::vector<Interval> on;       // parts lying on the other operand
  std::vector<int> piece_sup;     // support set of each piece between the sorted points
};

// A segment that runs through a face rather than along its border. The same one may be listed
// several times with different supports; cut merges them by their end points.
struct Constraint {
  int p, q;
  Sup sup;
};

// What one triangle must be cut by: points strictly within it and segments across it. Points on
// its border are not here but in the EdgeData of the edge.
struct FaceData {
  std::vector<int> interior;
  std::vector<Constraint> cons;
  bool touched = false;
};

// A triangle of the cut surface, wound like the operand triangle it came from. v holds ids of the
// shared point table, so pieces of both operands can be joined directly.
struct Piece {
  int v[3];
  int tri;     // the operand triangle it lies in
  int sup[3];  // support set of edge (v[k], v[k+1]); -1 when it does not lie on the other operand
};

// A piece on its way into a result. v starts as point ids and becomes vertex numbers of the result
// in assemble. solid and tri lead back to the input triangle, whose exact corners give the normal
// and the coplanarity tests.
struct OutTri {
  int v[3];
  int solid, tri;
  bool flipped;
};

void remove_flat(const BooleanSolid& body, std::vector<OutTri>& tris);
bool separate_sheets(BooleanSolid& body, std::vector<OutTri>& tris, const EdgeIndex& directed);
bool drop_ghosts(const BooleanSolid& body, std::vector<OutTri>& tris, const EdgeIndex& directed, double eps);
double model_tolerance(const Operand& a, const Operand& b);
void bounds_of(BooleanSolid& body);

// All the working data of one operand. cut(s) and classify(s) write to side s and nothing else of
// the run, so the two sides can be worked on by two threads at once. op is not owned and must
// outlive the run.
struct Side {
  const Operand* op = nullptr;
  std::vector<std::vector<Sup>> sups;  // support sets of its edge pieces and cuts
  int64_t piece_total = 0;
  std::vector<int> pid;  // vertex -> point id
  std::unordered_map<uint64_t, EdgeData> edges;
  std::vector<FaceData> faces;
  std::vector<Piece> pieces;
  std::vector<uint8_t> cls;
};

// Ids are handed out during intersect alone; later steps read the point table and never add to it.
// That is why a reference to the table can be held while cutting, and why sides and results can be
// worked on in parallel.
class Run {
 public:
  Run(const Operand& a, const Operand& b, const BooleanLimits& limits) : limits_(limits) {
    side_[0].op = &a;
    side_[1].op = &b;
  }

  void intersect();
  void cut(int s);
  void classify(int s);
  BooleanSolid compose(int which) const;
  // Fills the cached cluster table. It has to be called before compose runs on several threads,
  // because compose reads the cache through a const method that would otherwise fill it from all
  // of them.
  void prepare_compose() const { representatives(); }
  size_t piece_count() const { return side_[0].pieces.size() + side_[1].pieces.size(); }

 private:
  BooleanSolid assemble(std::vector<OutTri>& out) const;
  const std::vector<int>& representatives() const;
  mutable std::vector<int> rep_;  // each point's cluster representative
  bool same_plane(const OutTri& a, const OutTri& b) const;
  bool coplanar(int s, int tri, int other, int face) const;
  template <class Make>
  int implicit_id(const ImplicitKey& key, Make make) {
    // Returns the id already given to this crossing, or makes the point; make is not called for a
    // known key. An edge shared by two triangles therefore yields the same id in both.
    auto it = implicit_.find(key);
    if (it != implicit_.end()) return it->second;
    const int id = static_cast<int>(pts_.size());
    pts_.push_back(make());
    // Grows in step with the point table, so one id indexes both. A computed point is a corner of
    // neither operand, and classify will not start an inside test from it.
    vertex_of_.push_back({false, false});
    implicit_.emplace(key, id);
    return id;
  }
  Vec3 pos(int s, int tri, int corner) const {
    const Operand& o = *side_[s].op;
    return o.pos[static_cast<size_t>(o.tri[static_cast<size_t>(tri)][static_cast<size_t>(corner)])];
  }
  // Built from vertex numbers, not from the triangle, so both triangles at an edge give the same
  // key although k differs between them.
  uint64_t tri_edge_key(int s, int tri, int k) const {
    const auto& t = side_[s].op->tri[static_cast<size_t>(tri)];
    return edge_key(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)]);
  }
  Feat locate(int s, int tri, Vec3 p) const;
  void pair(int ta, int tb);
  void add_segment(int s, int tri, const Hit& p, const Hit& q, Sup sup);
  int extreme_pair(const Few<Hit>& hits, const Few<int>& idx, Vec3 dir, int& lo, int& hi) const;
  void sort_edges(int s);
  int local_class(int s, const Piece& pc, int k) const;
  int point_in_solid(Vec3 p, int other) const;

  BooleanLimits limits_;
  Side side_[2];
  // Corners of both operands come first, in x, y, z order, and computed points follow.
  // cluster_points picks the lowest id, so a corner wins over a computed point near it.
  std::vector<HomPoint> pts_;
  // Per point id, whether it is a corner of operand 0 and of operand 1. Both are true where the
  // operands share a position.
  std::vector<std::array<bool, 2>> vertex_of_;
  std::unordered_map<ImplicitKey, int, ImplicitKeyHash> implicit_;
};

// Expects p in the plane of the triangle; pair asks only after a zero orient3d. Each orientation
// is corrected by the sign of the frame, so a negative value means outside whatever the
// projection. The count of zeros then tells face, edge or corner.
Feat Run::locate(int s, int tri, Vec3 p) const {
  const Frame& fr = side_[s].op->frame[static_cast<size_t>(tri)];
  int zero[3], z = 0;
  for (int m = 0; m < 3; ++m) {
    const int o = fr.sigma * orient2d(pos(s, tri, m), pos(s, tri, (m + 1) % 3), p, fr.i, fr.j);
    if (o < 0) return {-1, 0};
    if (o == 0) zero[z++] = m;
  }
  if (z == 0) return {2, -1};
  if (z == 1) return {1, zero[0]};
  // Two edges through p: the corner they share.
  const int m0 = zero[0], m1 = zero[1];
  // Edges 0 and 1 meet in corner 1, the end of the first. Edges 0 and 2 meet in corner 0, where
  // the wrap-around makes the first test fail.
  if ((m0 + 1) % 3 == m1) return {0, m1};
  return {0, m0};
}

// Finds every point two triangles have in common, files each under the edge or face it lies in,
// and records the segment between them as a cut or as part of an edge. All decisions come from
// orientation signs; coordinates are computed just for new points.
void Run::pair(int ta, int tb) {
  const int tri[2] = {ta, tb};
  int o[2][3];
  for (int s = 0; s < 2; ++s) {
    const int other = 1 - s;
    const Vec3 q0 = pos(other, tri[other], 0), q1 = pos(other, tri[other], 1), q2 = pos(other, tri[other], 2);
    int pos_n = 0, neg_n = 0;
    for (int k = 0; k < 3; ++k) {
      // The side of each corner relative to the plane of the other triangle. These six signs drive
      // everything below: zero means the corner is in that plane, and two opposite signs mean the
      // edge between them passes through it.
      o[s][k] = orient3d(q0, q1, q2, pos(s, tri[s], k));
      pos_n += o[s][k] > 0;
      neg_n += o[s][k] < 0;
    }
    if (pos_n == 3 || neg_n == 3) return;
  }
  // If all corners of one triangle are in the plane of the other, the planes are the same, so
  // testing one direction is enough.
  const bool flat = o[0][0] == 0 && o[0][1] == 0 && o[0][2] == 0;
  Few<Hit> hits;
  // The same point may turn up from both operands, as when two corners coincide and share an id.
  // It is recorded once, with the place it has in each triangle.
  auto push = [&](int pid, int s, Feat fs, Feat fo) {
    for (const Hit& h : hits)
      if (h.pid == pid) return;
    Hit h{pid, {}};
    h.f[s] = fs;
    h.f[1 - s] = fo;
    hits.push_back(h);
  };
  for (int s = 0; s < 2; ++s) {
    const int other = 1 - s;
    const int x = tri[s], y = tri[other];
    const auto& xt = side_[s].op->tri[static_cast<size_t>(x)];
    for (int k = 0; k < 3; ++k) {
      if (o[s][k] != 0) continue;
      const Feat f = locate(other, y, pos(s, x, k));
      if (f.dim >= 0) push(side_[s].pid[static_cast<size_t>(xt[static_cast<size_t>(k)])], s, Feat{0, k}, f);
    }
    for (int k = 0; k < 3; ++k) {
      const int k1 = (k + 1) % 3;
      const Vec3 a = pos(s, x, k), b = pos(s, x, k1);
      // Strictly opposite signs: the edge passes through the plane between its ends. An end that
      // lies in the plane was dealt with as a corner above.
      if (o[s][k] * o[s][k1] < 0) {
        int sg[3], zeros = 0, pos_n = 0, neg_n = 0, zm = -1;
        for (int m = 0; m < 3; ++m) {
          // On which side the line of the edge passes each edge of the other triangle. Signs that
          // all agree mean it goes through the middle, one zero means it meets edge zm, and mixed
          // signs mean it misses.
          sg[m] = orient3d(a, b, pos(other, y, m), pos(other, y, (m + 1) % 3));
          if (sg[m] == 0) {
            ++zeros;
            zm = m;
          }
          pos_n += sg[m] > 0;
          neg_n += sg[m] < 0;
        }
        // Two zeros mean that the edge goes through a corner of the other triangle. That corner is
        // in the plane of this one, so the corner loop reports it when the roles are exchanged,
        // and no new point may be made for it here.
        if (zeros >= 2 || (pos_n > 0 && neg_n > 0)) continue;
        const Vec3 q0 = pos(other, y, 0), q1 = pos(other, y, 1), q2 = pos(other, y, 2);
        auto make = [&] { return plane_crossing(a, b, q0, q1, q2); };
        if (zeros == 0) {
          const ImplicitKey key = s == 0 ? ImplicitKey{tri_edge_key(0, x, k), static_cast<uint64_t>(y), 1}
                                         : ImplicitKey{static_cast<uint64_t>(y), tri_edge_key(1, x, k), 2};
          push(implicit_id(key, make), s, Feat{1, k}, Feat{2, -1});
        } else {
          // Where two edges meet, the edge of operand 0 always comes first in the key. The
          // crossing is met once from each operand and again from neighbouring triangles, and all
          // of them must arrive at one id.
          const uint64_t ex = tri_edge_key(s, x, k), ey = tri_edge_key(other, y, zm);
          const ImplicitKey key = s == 0 ? ImplicitKey{ex, ey, 3} : ImplicitKey{ey, ex, 3};
          push(implicit_id(key, make), s, Feat{1, k}, Feat{1, zm});
        }
      } else if (o[s][k] == 0 && o[s][k1] == 0) {
        // The edge lies in the other face's plane: proper crossings with its edges.
        const Frame& fr = side_[other].op->frame[static_cast<size_t>(y)];
        // Both tests must be strict: each edge has its ends on opposite sides of the other. An
        // edge that merely touches an end of another is already covered by the corner loop, and
        // counting it here would put a second id at one place.
        for (int m = 0; m < 3; ++m) {
          const Vec3 c = pos(other, y, m), d = pos(other, y, (m + 1) % 3);
          const int s1 = orient2d(a, b, c, fr.i, fr.j), s2 = orient2d(a, b, d, fr.i, fr.j);
          if (s1 * s2 >= 0) continue;
          const int s3 = orient2d(c, d, a, fr.i, fr.j), s4 = orient2d(c, d, b, fr.i, fr.j);
          if (s3 * s4 >= 0) continue;
          const uint64_t ex = tri_edge_key(s, x, k), ey = tri_edge_key(other, y, m);
          const ImplicitKey key = s == 0 ? ImplicitKey{ex, ey, 3} : ImplicitKey{ey, ex, 3};
          const int fi = fr.i, fj = fr.j;
          push(implicit_id(key, [&] { return line_crossing(a, b, c, d, fi, fj); }), s, Feat{1, k},
               Feat{1, m});
        }
      }
    }
  }
  if (hits.empty()) return;
  // Every point joins the features it lies in.
  for (const Hit& h : hits)
    for (int s = 0; s < 2; ++s) {
      Side& sd = side_[s];
      // An edge point goes to the shared edge record, so the neighbour across that edge is split
      // there too even if it never meets this triangle of the other operand. A corner needs no
      // entry, as it is a vertex already.
      if (h.f[s].dim == 1) sd.edges[tri_edge_key(s, tri[s], h.f[s].idx)].pids.push_back(h.pid);
      if (h.f[s].dim == 2) sd.faces[static_cast<size_t>(tri[s])].interior.push_back(h.pid);
      if (h.f[s].dim >= 1) sd.faces[static_cast<size_t>(tri[s])].touched = true;
    }
  // A single common point is a touch: it is inserted as a vertex but there is no segment to cut
  // along.
  if (hits.size() < 2) return;
  Few<int> all;
  for (size_t h = 0; h < hits.size(); ++h) all.push_back(static_cast<int>(h));
  // The planes differ, so all common points are on the line where they meet, whose direction is
  // the cross product of the normals. The outermost two bound the shared segment.
  if (!flat) {
    const Frame& fa = side_[0].op->frame[static_cast<size_t>(ta)];
    const Frame& fb = side_[1].op->frame[static_cast<size_t>(tb)];
    int lo, hi;
    if (!extreme_pair(hits, all, cross(fa.normal, fb.normal), lo, hi)) return;
    // The same segment goes into both triangles, each time with the other triangle as its support.
    // The curve is thus present on both surfaces with the same end points.
    for (int s = 0; s < 2; ++s) add_segment(s, tri[s], hits[lo], hits[hi], Sup{tri[1 - s]});
    return;
  }
  // Coplanar faces: each edge clipped to the other face.
  for (int s = 0; s < 2; ++s) {
    const int other = 1 - s;
    for (int k = 0; k < 3; ++k) {
      // The common points on edge k, its ends included. Fewer than two mean that the edge has no
      // length within the other triangle.
      Few<int> on;
      for (size_t h = 0; h < hits.size(); ++h)
        if (in_edge_closure(hits[h].f[s], k)) on.push_back(static_cast<int>(h));
      if (on.size() < 2) continue;
      int lo, hi;
      if (!extreme_pair(hits, on, pos(s, tri[s], (k + 1) % 3) - pos(s, tri[s], k), lo, hi)) continue;
      // On this operand the part is an edge piece; on the other a cut.
      side_[s].edges[tri_edge_key(s, tri[s], k)].on.push_back({hits[lo].pid, hits[hi].pid, Sup{tri[other]}});
      add_segment(other, tri[other], hits[lo], hits[hi], Sup{tri[s]});
    }
  }
}

// The two hits farthest apart along dir (all hits lie on one line); false
// when they cannot be told apart.
int Run::extreme_pair(const Few<Hit>& hits, const Few<int>& idx, Vec3 dir, int& lo, int& hi) const {
  // The rounded direction merely chooses which axis to try first; the points themselves are
  // compared by compare_coord. For (0, -3, 1) the order is y, z, x. The next axis is tried when
  // the outermost points agree on this one. idx must not be empty, since its first entry is read
  // at once.
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int x, int y) { return std::fabs(dir[x]) > std::fabs(dir[y]); });
  for (int axis : order) {
    int l = idx[0], h = idx[0];
    for (size_t n = 1; n < idx.size(); ++n) {
      const HomPoint& p = pts_[static_cast<size_t>(hits[static_cast<size_t>(idx[n])].pid)];
      if (compare_coord(p, pts_[static_cast<size_t>(hits[static_cast<size_t>(l)].pid)], axis) < 0) l = idx[n];
      if (compare_coord(p, pts_[static_cast<size_t>(hits[static_cast<size_t>(h)].pid)], axis) > 0) h = idx[n];
    }
    if (l != h && compare_coord(pts_[static_cast<size_t>(hits[static_cast<size_t>(l)].pid)],
                                pts_[static_cast<size_t>(hits[static_cast<size_t>(h)].pid)], axis) != 0) {
      lo = l;
      hi = h;
      return 1;
    }
  }
  return 0;
}

// A segment of the intersection in face tri of operand s: a piece of one of
// its edges when both ends lie on that edge, else a cut through the face.
void Run::add_segment(int s, int tri, const Hit& p, const Hit& q, Sup sup) {
  // A segment along the border must not become a cut, because the border is split separately. It
  // goes to the shared edge record, from which both faces at the edge learn their support.
  for (int k = 0; k < 3; ++k)
    if (in_edge_closure(p.f[s], k) && in_edge_closure(q.f[s], k)) {
      side_[s].edges[tri_edge_key(s, tri, k)].on.push_back({p.pid, q.pid, sup});
      side_[s].faces[static_cast<size_t>(tri)].touched = true;
      return;
    }
  FaceData& fd = side_[s].faces[static_cast<size_t>(tri)];
  fd.cons.push_back({p.pid, q.pid, sup});
  fd.touched = true;
}

// Fills the point table, meets every triangle of operand 0 with the triangles of operand 1 whose
// boxes it reaches, and finishes the edge records. Corner ids must exist before pair is called,
// because pair looks them up.
void Run::intersect() {
  // Corners of both operands, one point per position.
  {
    struct Corner {
      Vec3 p;
      int s, v;
    };
    std::vector<Corner> all;
    all.reserve(side_[0].op->pos.size() + side_[1].op->pos.size());
    for (int s = 0; s < 2; ++s) {
      Side& sd = side_[s];
      sd.pid.resize(sd.op->pos.size());
      sd.faces.assign(sd.op->tri.size(), FaceData{});
      for (size_t v = 0; v < sd.op->pos.size(); ++v) all.push_back({sd.op->pos[v], s, static_cast<int>(v)});
    }
    auto less = [](const Vec3& a, const Vec3& b) {
      return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
    };
    // After sorting, equal positions are neighbours, so comparing with the previous entry is
    // enough to give them one id. A corner of each operand at the same place gets one id with both
    // flags set.
    std::sort(all.begin(), all.end(), [&](const Corner& a, const Corner& b) { return less(a.p, b.p); });
    pts_.reserve(all.size() * 2);
    vertex_of_.reserve(all.size() * 2);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i == 0 || !(all[i].p == all[i - 1].p)) {
        pts_.push_back(explicit_point(all[i].p));
        vertex_of_.push_back({false, false});
      }
      const int id = static_cast<int>(pts_.size()) - 1;
      side_[all[i].s].pid[static_cast<size_t>(all[i].v)] = id;
      vertex_of_[static_cast<size_t>(id)][all[i].s] = true;
    }
  }
  // The tree is built over the second operand and queried once for each triangle of the first,
  // which avoids testing every triangle against every other.
  BoxTree tree;
  tree.build(side_[1].op->box);
  std::vector<int> found;
  for (size_t ta = 0; ta < side_[0].op->tri.size(); ++ta) {
    found.clear();
    tree.query(side_[0].op->box[ta], side_[1].op->box, found);
    for (int tb : found) pair(static_cast<int>(ta), tb);
  }
  // Must wait until all pairs are done: one edge collects points and intervals from several
  // triangles on either side of it.
  sort_edges(0);
  sort_edges(1);
}

void Run::sort_edges(int s) {
  Side& sd = side_[s];
  for (auto& [key, ed] : sd.edges) {
    const int va = static_cast<int>(key >> 32), vb = static_cast<int>(key & 0xffffffffu);
    const Vec3 a = sd.op->pos[static_cast<size_t>(va)], b = sd.op->pos[static_cast<size_t>(vb)];
    const Vec3 d = b - a;
    // The axis along which the edge is longest. Its extent there is not zero, so comparing that
    // one coordinate orders all points of the edge.
    const int axis = std::fabs(d.x) >= std::fabs(d.y) && std::fabs(d.x) >= std::fabs(d.z)
                         ? 0
                         : (std::fabs(d.y) >= std::fabs(d.z) ? 1 : 2);
    // Makes the order run from the lower vertex to the higher one. If the edge goes from x = 5 to
    // x = 1, dir is -1 and points with larger x come first.
    const int dir = d[axis] > 0 ? 1 : -1;
    // First by id to drop duplicates, since both triangles at the edge and several of the other
    // operand may report a point, then by position along the edge.
    std::sort(ed.pids.begin(), ed.pids.end());
    ed.pids.erase(std::unique(ed.pids.begin(), ed.pids.end()), ed.pids.end());
    std::sort(ed.pids.begin(), ed.pids.end(), [&](int x, int y) {
      return dir * compare_coord(pts_[static_cast<size_t>(x)], pts_[static_cast<size_t>(y)], axis) < 0;
    });
    // Pieces of the edge that lie on the other operand, and on which faces.
    std::vector<int> chain;
    // The whole edge as point ids, ends included. Piece m runs from entry m to entry m + 1, so
    // there is one piece fewer than entries.
    chain.push_back(sd.pid[static_cast<size_t>(va)]);
    chain.insert(chain.end(), ed.pids.begin(), ed.pids.end());
    chain.push_back(sd.pid[static_cast<size_t>(vb)]);
    ed.piece_sup.assign(chain.size() - 1, -1);
    for (const Interval& iv : ed.on) {
      const auto ip = std::find(chain.begin(), chain.end(), iv.p) - chain.begin();
      const auto iq = std::find(chain.begin(), chain.end(), iv.q) - chain.begin();
      if (ip == static_cast<long>(chain.size()) || iq == static_cast<long>(chain.size())) continue;
      // An interval supports every piece between its ends. In the chain 10, 21, 22, 11 the
      // interval from 22 to 10 has positions 2 and 0 and so covers pieces 0 and 1.
      for (auto m = std::min(ip, iq); m < std::max(ip, iq); ++m) {
        int& set = ed.piece_sup[static_cast<size_t>(m)];
        if (set < 0) {
          set = static_cast<int>(sd.sups.size());
          sd.sups.emplace_back();
        }
        // Taken after a possible emplace_back, which may move the sets and would leave an earlier
        // reference dangling.
        auto& list = sd.sups[static_cast<size_t>(set)];
        if (std::find(list.begin(), list.end(), iv.sup) == list.end()) list.push_back(iv.sup);
      }
    }
  }
}

// ---- Cutting one face along its constraints ------------------------------------------

class FaceCut {
 public:
  // Triangulates one face. Vertices have small local numbers, and edges are stored by direction,
  // so a directed edge without its reverse is on the border. Removed triangles keep their place in
  // the list and are marked dead. pts is held by reference and must not change meanwhile.
  FaceCut(const std::vector<HomPoint>& pts, const Frame& fr) : pts_(pts), fr_(fr) {}

  // Gives a point its local number on first use. The three arrays indexed by that number grow
  // together, and no triangle holds the vertex until it is inserted.
  int vertex(int pid) {
    auto [it, added] = local_.emplace(static_cast<uint64_t>(pid), static_cast<int>(vid_.size()));
    if (added) {
      vid_.push_back(pid);
      vtri_.push_back(-1);
      line_.push_back(0);
    }
    return it->second;
  }
  void start(int a, int b, int c) { add(a, b, c); }
  // Splits the boundary edge (a, b) at p.
  bool split_boundary(int a, int b, int p) {
    // The order in which points arrive replaces a geometric test: p is taken to lie between a and
    // b. The triangle (a, b, c) becomes (a, p, c) and (p, b, c). If (a, b) is not a current edge
    // the call changes nothing and returns false.
    const auto it = edge_.find(pair_key(a, b));
    if (it == edge_.end()) return false;
    const int t = it->second;
    const int c = third(t, a, b);
    remove(t);
    add(a, p, c);
    add(p, b, c);
    return true;
  }
  bool insert_point(int p);
  bool insert_segment(int a, int b, int sup, std::vector<std::vector<Sup>>& sups);
  // Flips edges that are no cuts towards the Delaunay triangulation, which
  // takes away the slivers a kinked cut leaves.
  void improve();

  template <class F>
  void for_each(F f) const {
    for (size_t t = 0; t < tris_.size(); ++t)
      if (alive_[t]) f(tris_[t]);
  }
  int constraint(int a, int b) const {
    const auto it = cons_.find(edge_key(a, b));
    return it == cons_.end() ? -1 : it->second;
  }
  int global(int v) const { return vid_[static_cast<size_t>(v)]; }
  // Points known to lie on one edge of the face: their orientation is 0.
  void on_line(int v, unsigned line) { line_[static_cast<size_t>(v)] |= line; }

 private:
  // Positive means counter-clockwise in the face's own winding. A corner carries the bits of both
  // edges it ends, so corner 1 has 1 | 2 = 3; together with two points of edge 0 the common bits
  // are 3 & 1 & 1 = 1, and the three count as collinear without any arithmetic.
  int orient(int a, int b, int c) const {
    if (line_[static_cast<size_t>(a)] & line_[static_cast<size_t>(b)] & line_[static_cast<size_t>(c)]) return 0;
    return fr_.sigma * orient2d(pts_[static_cast<size_t>(vid_[static_cast<size_t>(a)])],
                                pts_[static_cast<size_t>(vid_[static_cast<size_t>(b)])],
                                pts_[static_cast<size_t>(vid_[static_cast<size_t>(c)])], fr_.i, fr_.j);
  }
  // As orient, but through the filtered predicate. improve flips on a strictly positive answer and
  // treats anything else as a no.
  int sure_orient(int a, int b, int c) const {
    if (line_[static_cast<size_t>(a)] & line_[static_cast<size_t>(b)] & line_[static_cast<size_t>(c)]) return 0;
    return fr_.sigma * orient2d_filtered(pts_[static_cast<size_t>(vid_[static_cast<size_t>(a)])],
                                         pts_[static_cast<size_t>(vid_[static_cast<size_t>(b)])],
                                         pts_[static_cast<size_t>(vid_[static_cast<size_t>(c)])], fr_.i, fr_.j);
  }
  // Enters the three directed edges, replacing an earlier owner. Callers therefore remove the old
  // triangles first. The newest triangle is remembered as the start of the next walk.
  int add(int a, int b, int c) {
    const int t = static_cast<int>(tris_.size());
    tris_.push_back({a, b, c});
    alive_.push_back(1);
    edge_[pair_key(a, b)] = t;
    edge_[pair_key(b, c)] = t;
    edge_[pair_key(c, a)] = t;
    vtri_[static_cast<size_t>(a)] = vtri_[static_cast<size_t>(b)] = vtri_[static_cast<size_t>(c)] = t;
    last_ = t;
    return t;
  }
  void remove(int t) {
    alive_[static_cast<size_t>(t)] = 0;
    const auto& v = tris_[static_cast<size_t>(t)];
    for (int k = 0; k < 3; ++k) {
      // An edge is erased only while it still belongs to t, so that removing a triangle cannot
      // take away an entry that a newer one has claimed.
      const auto it = edge_.find(pair_key(v[k], v[(k + 1) % 3]));
      if (it != edge_.end() && it->second == t) edge_.erase(it);
    }
  }
  int third(int t, int a, int b) const {
    for (int v : tris_[static_cast<size_t>(t)])
      if (v != a && v != b) return v;
    return -1;
  }
  int across(int a, int b) const {  // the triangle holding the directed edge (b, a)
    const auto it = edge_.find(pair_key(b, a));
    return it == edge_.end() ? -1 : it->second;
  }
  bool has_edge(int a, int b) const { return edge_.count(pair_key(a, b)) || edge_.count(pair_key(b, a)); }
  // vtri_ is a hint that remove does not update. It is verified here, and if it is out of date the
  // live triangles are scanned from the newest back. Returns -1 for a vertex not yet in the
  // triangulation.
  int tri_at(int v) const {
    const int t = vtri_[static_cast<size_t>(v)];
    if (t >= 0 && alive_[static_cast<size_t>(t)]) {
      const auto& tv = tris_[static_cast<size_t>(t)];
      if (tv[0] == v || tv[1] == v || tv[2] == v) return t;
    }
    for (size_t i = tris_.size(); i-- > 0;)
      if (alive_[i] && (tris_[i][0] == v || tris_[i][1] == v || tris_[i][2] == v)) return static_cast<int>(i);
    return -1;
  }
  // Marks an edge as a cut. If it is one already, the new supports are merged into the set it has,
  // since an edge can carry a single set number.
  void mark(int a, int b, int sup, std::vector<std::vector<Sup>>& sups) {
    auto [it, added] = cons_.emplace(edge_key(a, b), sup);
    if (added || it->second == sup) return;
    auto& into = sups[static_cast<size_t>(it->second)];
    for (const Sup& s : sups[static_cast<size_t>(sup)])
      if (std::find(into.begin(), into.end(), s) == into.end()) into.push_back(s);
  }
  bool fill(std::vector<int> poly);

  const std::vector<HomPoint>& pts_;
  Frame fr_;
  std::vector<int> vid_, vtri_;
  std::vector<unsigned> line_;
  FlatMap local_;
  std::vector<std::array<int, 3>> tris_;
  std::vector<uint8_t> alive_;
  // Directed edge to the live triangle holding it. cons_ below is undirected instead, because a
  // cut is the same seen from both sides.
  FlatMap edge_;
  FlatMap cons_;
  int last_ = 0;
  // A fixed start value, so the walks and with them the triangulation come out the same on every
  // run.
  unsigned walk_seed_ = 12345;
};

// The circle test uses rounded coordinates, as it judges the shape and not the validity of a
// triangulation; a wrong answer costs a less even triangle. Validity is guarded by the orientation
// tests before each flip.
void FaceCut::improve() {
  auto xy = [&](int v, double& x, double& y) {
    const Vec3& p = pts_[static_cast<size_t>(vid_[static_cast<size_t>(v)])].p;
    x = p[fr_.i];
    y = p[fr_.j];
  };
  // d inside the circle through a, b, c (counter-clockwise), by a margin.
  auto incircle = [&](int a, int b, int c, int d) {
    double ax, ay, bx, by, cx, cy, dx, dy;
    xy(a, ax, ay);
    xy(b, bx, by);
    xy(c, cx, cy);
    xy(d, dx, dy);
    ax -= dx, ay -= dy, bx -= dx, by -= dy, cx -= dx, cy -= dy;
    const double la = ax * ax + ay * ay, lb = bx * bx + by * by, lc = cx * cx + cy * cy;
    // The usual determinant with d moved to the origin. mag is the same sum with absolute values,
    // so the margin scales with the face. The four corners of a unit square give 0 and are left
    // alone; without the margin, rounding could flip such a diagonal back and forth.
    const double det = la * (bx * cy - by * cx) - lb * (ax * cy - ay * cx) + lc * (ax * by - ay * bx);
    const double mag = la * (std::fabs(bx * cy) + std::fabs(by * cx)) + lb * (std::fabs(ax * cy) + std::fabs(ay * cx)) +
                       lc * (std::fabs(ax * by) + std::fabs(ay * bx));
    return fr_.sigma * det > 1e-10 * mag;
  };
  std::vector<uint64_t> stack;
  for (size_t t = 0; t < tris_.size(); ++t)
    if (alive_[t])
      for (int k = 0; k < 3; ++k) stack.push_back(pair_key(tris_[t][k], tris_[t][(k + 1) % 3]));
  // An upper limit on the work in case flips keep causing each other: a face of two triangles has
  // 6 directed edges and gets 184 steps. Stopping early still leaves a valid triangulation.
  size_t budget = 20 * stack.size() + 64;
  while (!stack.empty() && budget-- > 0) {
    const uint64_t e = stack.back();
    stack.pop_back();
    const int a = static_cast<int>(e >> 32), b = static_cast<int>(e & 0xffffffffu);
    // An edge on the stack may have vanished in an earlier flip, so it is looked up again. Border
    // edges have no triangle across them and are skipped, as are cuts, which later separate the
    // classes.
    const auto it = edge_.find(e);
    const int t = it == edge_.end() ? -1 : it->second;
    const int n = across(a, b);
    if (t < 0 || n < 0 || constraint(a, b) >= 0) continue;
    const int c = third(t, a, b), d = third(n, a, b);
    if (!incircle(a, b, c, d)) continue;
    // The flip must leave two proper triangles; a flip that only exact
    // arithmetic could allow is not worth it.
    if (sure_orient(c, d, b) <= 0 || sure_orient(d, c, a) <= 0) continue;
    remove(t);
    remove(n);
    add(c, a, d);
    add(d, b, c);
    // The four outer edges of the flipped pair have a new triangle beside them, so their circle
    // test may now turn out differently.
    stack.push_back(pair_key(a, d));
    stack.push_back(pair_key(d, b));
    stack.push_back(pair_key(b, c));
    stack.push_back(pair_key(c, a));
  }
}

// Walks from the last triangle towards p, crossing any edge that has p on its outer side, then
// splits the triangle or the edge that holds p. Fails when p is outside the face or falls on an
// existing vertex.
bool FaceCut::insert_point(int p) {
  int t = last_;
  if (!alive_[static_cast<size_t>(t)]) t = tri_at(tris_[static_cast<size_t>(t)][0]);
  // Steps allowed before the walk gives way to a full scan. With 4 triangles in the list, dead
  // ones included, that is 32.
  const size_t limit = 4 * tris_.size() + 16;
  for (size_t step = 0; t >= 0; ++step) {
    if (step > limit) {
      // A walk that does not settle: look at every triangle.
      t = -1;
      for (size_t i = 0; i < tris_.size() && t < 0; ++i) {
        if (!alive_[i]) continue;
        const auto& v = tris_[i];
        if (orient(v[0], v[1], p) >= 0 && orient(v[1], v[2], p) >= 0 && orient(v[2], v[0], p) >= 0)
          t = static_cast<int>(i);
      }
      if (t < 0) return false;
    }
    // A copy, not a reference: the add calls below grow the list and may move it.
    const auto v = tris_[static_cast<size_t>(t)];
    // Starting at a varying edge keeps the walk from circling through the same triangles when two
    // edges both lead towards p.
    walk_seed_ = walk_seed_ * 1103515245u + 12345u;
    const int start = static_cast<int>((walk_seed_ >> 16) % 3);
    int next = -1, zeros = 0, zero_edge = -1;
    for (int n = 0; n < 3; ++n) {
      const int k = (start + n) % 3;
      const int o = orient(v[k], v[(k + 1) % 3], p);
      if (o < 0) {
        next = across(v[k], v[(k + 1) % 3]);
        if (next < 0) return false;
        break;
      }
      if (o == 0) {
        ++zeros;
        zero_edge = k;
      }
    }
    if (next >= 0) {
      t = next;
      continue;
    }
    if (zeros == 0) {
      remove(t);
      add(v[0], v[1], p);
      add(v[1], v[2], p);
      add(v[2], v[0], p);
      return true;
    }
    if (zeros > 1) return false;  // on a vertex: two points in one place
    const int a = v[zero_edge], b = v[(zero_edge + 1) % 3], c = v[(zero_edge + 2) % 3];
    // p is on the edge (a, b), so the triangles on both sides must be split together. Splitting
    // one alone would leave p in the middle of its neighbour's edge.
    const int n = across(a, b);
    if (n < 0) return false;  // an inner point on the face's boundary
    const int d = third(n, a, b);
    remove(t);
    remove(n);
    add(a, p, c);
    add(p, b, c);
    add(b, p, d);
    add(p, a, d);
    return true;
  }
  return false;
}

// Triangulates a simple counter-clockwise polygon by cutting ears.
bool FaceCut::fill(std::vector<int> poly) {
  // An ear is a corner that turns strictly left and whose triangle holds no other vertex of the
  // polygon, not even on its border. Each cut removes one vertex, so a polygon of n corners gives
  // n - 2 triangles. A polygon of two vertices adds nothing and succeeds; false means that no ear
  // was found.
  while (poly.size() > 3) {
    bool cut = false;
    for (size_t i = 0; i < poly.size() && !cut; ++i) {
      const int a = poly[(i + poly.size() - 1) % poly.size()], b = poly[i], c = poly[(i + 1) % poly.size()];
      if (orient(a, b, c) <= 0) continue;
      bool empty = true;
      for (int v : poly) {
        if (v == a || v == b || v == c) continue;
        if (orient(a, b, v) >= 0 && orient(b, c, v) >= 0 && orient(c, a, v) >= 0) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      add(a, b, c);
      poly.erase(poly.begin() + static_cast<long>(i));
      cut = true;
    }
    if (!cut) return false;
  }
  if (poly.size() == 3) {
    if (orient(poly[0], poly[1], poly[2]) <= 0) return false;
    add(poly[0], poly[1], poly[2]);
  }
  return true;
}

// Makes the segment from a to b an edge of the triangulation. It proceeds in parts: whenever a
// vertex lies on the way, the part up to it is marked and the loop goes on from there with a moved
// forward.
bool FaceCut::insert_segment(int a, int b, int sup, std::vector<std::vector<Sup>>& sups) {
  for (int guard = 0; a != b; ++guard) {
    // Each round ends at another vertex, so more rounds than vertices mean that the segment makes
    // no progress.
    if (guard > static_cast<int>(vid_.size()) + 4) return false;
    if (has_edge(a, b)) {
      mark(a, b, sup, sups);
      return true;
    }
    // The triangle at a whose corner holds the direction to b.
    const int t0 = tri_at(a);
    if (t0 < 0) return false;
    // All triangles around a. Turning one way is enough when a is inside the face; when a is on
    // the border that turn stops at an open edge, and the second loop collects the rest from the
    // other side.
    std::vector<int> around;
    for (int t = t0;;) {  // counter-clockwise
      around.push_back(t);
      const auto& v = tris_[static_cast<size_t>(t)];
      const int k = v[0] == a ? 0 : (v[1] == a ? 1 : 2);
      const int s = v[(k + 2) % 3];
      t = across(s, a);
      if (t < 0 || t == t0) break;
    }
    for (int t = t0;;) {  // clockwise
      const auto& v = tris_[static_cast<size_t>(t)];
      const int k = v[0] == a ? 0 : (v[1] == a ? 1 : 2);
      const int r = v[(k + 1) % 3];
      t = across(a, r);
      if (t < 0 || t == t0 || std::find(around.begin(), around.end(), t) != around.end()) break;
      around.push_back(t);
    }
    int r = -1, s = -1, start = -1, along = -1;
    for (int t : around) {
      const auto& v = tris_[static_cast<size_t>(t)];
      const int k = v[0] == a ? 0 : (v[1] == a ? 1 : 2);
      const int vr = v[(k + 1) % 3], vs = v[(k + 2) % 3];
      // b is within the corner of this triangle when it is not right of (a, vr) and not left of
      // (a, vs). A zero then means that b lies straight along that edge: were it behind a, the
      // other sign would have ruled the triangle out.
      const int o1 = orient(a, vr, b), o2 = orient(a, vs, b);
      if (o1 < 0 || o2 > 0) continue;
      if (o1 == 0) {
        along = vr;
        break;
      }
      if (o2 == 0) {
        along = vs;
        break;
      }
      r = vr;
      s = vs;
      start = t;
      break;
    }
    if (along >= 0) {  // a vertex lies on the segment: the first part is an edge
      mark(a, along, sup, sups);
      a = along;
      continue;
    }
    if (start < 0) return false;
    // Walk through the triangles the segment crosses.
    std::vector<int> cavity{start}, left{s}, right{r};
    int rr = r, ll = s, end = -1;
    for (size_t step = 0;; ++step) {
      if (step > tris_.size()) return false;
      if (constraint(rr, ll) >= 0) return false;  // crossing a cut: the other operand meets itself
      const int n = across(rr, ll);
      if (n < 0) return false;
      cavity.push_back(n);
      const int w = third(n, ll, rr);
      if (w == b) {
        end = b;
        break;
      }
      // The new vertex replaces ll or rr according to its side, which selects the next edge to
      // cross. If it is on the segment itself, this part ends there and the outer loop takes the
      // rest.
      const int o = orient(a, b, w);
      if (o == 0) {
        end = w;
        break;
      }
      if (o > 0) {
        left.push_back(w);
        ll = w;
      } else {
        right.push_back(w);
        rr = w;
      }
    }
    for (int t : cavity) remove(t);
    // The hole left by the removed triangles is divided by the segment into two polygons, both
    // counter-clockwise as fill expects. With left = s, w and right = r they are a, end, w, s and
    // a, r, end.
    std::vector<int> upper{a, end};
    upper.insert(upper.end(), left.rbegin(), left.rend());
    std::vector<int> lower{a};
    lower.insert(lower.end(), right.begin(), right.end());
    lower.push_back(end);
    if (!fill(upper) || !fill(lower)) return false;
    mark(a, end, sup, sups);
    a = end;
  }
  return true;
}

}  // namespace

// Replaces each triangle of operand s by pieces that do not cross the other surface. It needs the
// sorted edge records and leaves in every piece edge the support set it belongs to, or -1.
void Run::cut(int s) {
  Side& sd = side_[s];
  const Operand& op = *sd.op;
  sd.pieces.clear();
  sd.pieces.reserve(op.tri.size());
  for (size_t f = 0; f < op.tri.size(); ++f) {
    const auto& t = op.tri[f];
    const EdgeData* ed[3];
    bool split = false;
    for (int k = 0; k < 3; ++k) {
      const auto it = sd.edges.find(edge_key(t[k], t[(k + 1) % 3]));
      ed[k] = it == sd.edges.end() ? nullptr : &it->second;
      // An edge that lies on the other operand but has no points inside needs no cutting; its
      // support reaches the piece through the chain.
      if (ed[k] && !ed[k]->pids.empty()) split = true;
    }
    const FaceData& fd = sd.faces[f];
    if (!fd.interior.empty() || !fd.cons.empty()) split = true;
    // The chain of each edge from corner k to corner k + 1, with the
    // support of each piece.
    auto chain = [&](int k, std::vector<int>& pids, std::vector<int>& sup) {
      const int va = t[k], vb = t[(k + 1) % 3];
      pids.assign(1, sd.pid[static_cast<size_t>(va)]);
      sup.clear();
      if (ed[k]) {
        pids.insert(pids.end(), ed[k]->pids.begin(), ed[k]->pids.end());
        sup = ed[k]->piece_sup;
      } else {
        sup.assign(1, -1);
      }
      pids.push_back(sd.pid[static_cast<size_t>(vb)]);
      if (va > vb) {  // stored from the lower vertex
        // Only the inner points are reversed, as the ends were already put in face order. Stored
        // points 21, 22 with supports 5, -1, -1 are read from the other side as 22, 21 with -1,
        // -1, 5.
        std::reverse(pids.begin() + 1, pids.end() - 1);
        std::reverse(sup.begin(), sup.end());
      }
    };
    std::vector<int> cp[3], cs[3];
    for (int k = 0; k < 3; ++k) chain(k, cp[k], cs[k]);
    // No points and no cuts: each chain is a single piece, so the triangle passes through whole
    // with the first support of each edge.
    if (!split) {
      Piece pc{{cp[0][0], cp[1][0], cp[2][0]}, static_cast<int>(f), {cs[0][0], cs[1][0], cs[2][0]}};
      sd.pieces.push_back(pc);
      continue;
    }
    const size_t before = sd.pieces.size();
    FaceCut fc(pts_, op.frame[f]);
    const int c0 = fc.vertex(cp[0][0]), c1 = fc.vertex(cp[1][0]), c2 = fc.vertex(cp[2][0]);
    fc.start(c0, c1, c2);
    FlatMap rim;  // boundary piece -> support set
    // The border is split before anything else, in chain order, so that the rest of the edge is
    // always (prev, last). For the chain A, P, Q, B first (A, B) is split at P and then (P, B) at
    // Q, and the rim records the supports of AP, PQ and QB.
    for (int k = 0; k < 3; ++k) {
      int prev = fc.vertex(cp[k][0]);
      const int last = fc.vertex(cp[k].back());
      fc.on_line(prev, 1u << k);
      fc.on_line(last, 1u << k);
      for (size_t m = 1; m + 1 < cp[k].size(); ++m) {
        const int p = fc.vertex(cp[k][m]);
        fc.on_line(p, 1u << k);
        if (!fc.split_boundary(prev, last, p)) throw Failure{1 - s, 1};
        rim[edge_key(prev, p)] = cs[k][m - 1];
        prev = p;
      }
      rim[edge_key(prev, last)] = cs[k].back();
    }
    std::vector<int> inner = fd.interior;
    // Several triangles of the other operand report the same inner point when it is one of their
    // shared vertices or on a shared edge. Inserting it twice would fail as two points in one
    // place.
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    for (int pid : inner)
      if (!fc.insert_point(fc.vertex(pid))) throw Failure{1 - s, 2};
    // Cuts: one support set per segment.
    FlatMap seg;
    // Keeps the segments in the order they were found, so the cuts are made in an order that does
    // not depend on the hash map.
    std::vector<std::pair<uint64_t, int>> segments;
    for (const Constraint& c : fd.cons) {
      if (c.p == c.q) continue;
      // A segment along an edge of the other operand arrives from both faces there. It is cut
      // once, and its set lists both faces, which local_class later takes apart.
      auto [it, added] = seg.emplace(edge_key(c.p, c.q), static_cast<int>(sd.sups.size()));
      if (added) {
        sd.sups.emplace_back();
        segments.push_back({edge_key(c.p, c.q), it->second});
      }
      auto& list = sd.sups[static_cast<size_t>(it->second)];
      if (std::find(list.begin(), list.end(), c.sup) == list.end()) list.push_back(c.sup);
    }
    // Every end point is in the triangulation by now, as corner, border point or inner point;
    // insert_segment depends on finding triangles at both.
    for (const auto& [key, set] : segments) {
      const int p = fc.vertex(static_cast<int>(key >> 32)), q = fc.vertex(static_cast<int>(key & 0xffffffffu));
      if (!fc.insert_segment(p, q, set, sd.sups)) throw Failure{1 - s, 3};
    }
    fc.improve();
    fc.for_each([&](const std::array<int, 3>& v) {
      Piece pc{{fc.global(v[0]), fc.global(v[1]), fc.global(v[2])}, static_cast<int>(f), {-1, -1, -1}};
      for (int k = 0; k < 3; ++k) {
        const int a = v[k], b = v[(k + 1) % 3];
        // A cut is looked up first, then the border. An edge found in neither is an ordinary inner
        // edge and keeps -1, which lets the classification spread across it.
        const int c = fc.constraint(a, b);
        if (c >= 0) {
          pc.sup[k] = c;
          continue;
        }
        const auto it = rim.find(edge_key(a, b));
        if (it != rim.end()) pc.sup[k] = it->second;
      }
      sd.pieces.push_back(pc);
    });
    // Counts the pieces of divided triangles only, as whole ones left the loop earlier. Each
    // operand may use half of the limit: with MaxPieces at 1000 the run stops once one side passes
    // 500.
    sd.piece_total += static_cast<int64_t>(sd.pieces.size() - before);
    if (sd.piece_total > limits_.MaxPieces / 2) throw Failure{s, 4};
  }
}

// ---- Classification -------------------------------------------------------------------

// The class of piece pc near its edge k from the faces of the other operand
// that hold that edge: the piece lies on the left of the edge in its own
// face, and its third corner tells on which side of each plane it lies.
int Run::local_class(int s, const Piece& pc, int k) const {
  const int other = 1 - s;
  const Operand& oo = *side_[other].op;
  const Frame& fr = side_[s].op->frame[static_cast<size_t>(pc.tri)];
  // The corner opposite edge k. The piece does not cross the other surface, so this one point can
  // speak for the whole piece.
  const HomPoint& w = pts_[static_cast<size_t>(pc.v[(k + 2) % 3])];
  const auto& set = side_[s].sups[static_cast<size_t>(pc.sup[k])];
  int faces[4], sides[4], n = 0;
  for (const Sup& sp : set) {
    const Vec3 u0 = pos(other, sp.face, 0), u1 = pos(other, sp.face, 1), u2 = pos(other, sp.face, 2);
    // A supporting face in the plane of the piece decides at once if it contains the third corner,
    // its border included: the piece is then part of that face, and the two windings in one
    // projection tell same from opposite. Otherwise the face lies beyond the edge and has no say.
    if (coplanar(s, pc.tri, other, sp.face)) {
      const int su = orient2d(u0, u1, u2, fr.i, fr.j);
      const HomPoint q[3] = {explicit_point(u0), explicit_point(u1), explicit_point(u2)};
      bool inside = true;
      for (int m = 0; m < 3 && inside; ++m)
        if (su * orient2d(q[m], q[(m + 1) % 3], w, fr.i, fr.j) < 0) inside = false;
      if (inside) return su == fr.sigma ? OnSame : OnOpposite;
      continue;
    }
    if (n == 4) throw Failure{other, 5};
    faces[n] = sp.face;
    sides[n] = orient3d(u0, u1, u2, w);
    if (sides[n] == 0) throw Failure{other, 6};
    ++n;
  }
  // A negative side means behind the outward-facing triangle. With a single face this is the whole
  // answer.
  if (n == 1) return sides[0] < 0 ? Inside : Outside;
  if (n != 2) throw Failure{other, 7};
  // Two faces along an edge of the other operand: convex or reflex.
  const auto& t1 = oo.tri[static_cast<size_t>(faces[0])];
  const auto& t2 = oo.tri[static_cast<size_t>(faces[1])];
  // The corner of the second face that the first does not have. Its side of the first face's plane
  // shows how the two faces bend at their common edge.
  int apex = -1;
  for (int v : t2)
    if (v != t1[0] && v != t1[1] && v != t1[2]) apex = v;
  if (apex < 0) throw Failure{other, 8};
  const int c = orient3d(pos(other, faces[0], 0), pos(other, faces[0], 1), pos(other, faces[0], 2),
                         oo.pos[static_cast<size_t>(apex)]);
  // At a convex or flat edge the inside is behind both faces, at a reflex edge it is behind
  // either. With sides -1 and +1 a convex edge gives Outside and a reflex one Inside.
  const bool in = c <= 0 ? (sides[0] < 0 && sides[1] < 0) : (sides[0] < 0 || sides[1] < 0);
  return in ? Inside : Outside;
}

// Exact inside test of an input point against the other operand: a ray
// along +x, the point moved symbolically by (0, e, e^2) so that the ray
// meets no edge.  Inside, Outside, or OnSame when the point lies on it.
int Run::point_in_solid(Vec3 p, int other) const {
  const Operand& o = *side_[other].op;
  int winding = 0;
  // On a zero the tiny shift decides: the orientation changes by -dz * e + dy * e^2, so dz counts
  // first and dy only if dz is 0. With dz = 2 the result is -1. Both cannot be 0 here, because
  // faces seen edge-on along x are skipped before this is called.
  auto side2 = [&](Vec3 a, Vec3 b) {  // orientation of (a, b, p + (0, e, e^2)) in (y, z)
    const int s = orient2d(a, b, p, 1, 2);
    if (s != 0) return s;
    const double dz = b.z - a.z, dy = b.y - a.y;
    if (dz != 0) return dz > 0 ? -1 : 1;
    return dy > 0 ? 1 : -1;
  };
  for (size_t f = 0; f < o.tri.size(); ++f) {
    const Box& bx = o.box[f];
    // Faces wholly behind p, or beside the ray, cannot be hit. The comparisons keep faces that
    // just touch, since the shifted ray may still meet them.
    if (bx.hi.x < p.x || bx.lo.y > p.y || bx.hi.y < p.y || bx.lo.z > p.z || bx.hi.z < p.z) continue;
    const Vec3 a = o.pos[static_cast<size_t>(o.tri[f][0])], b = o.pos[static_cast<size_t>(o.tri[f][1])],
               c = o.pos[static_cast<size_t>(o.tri[f][2])];
    const int proj = orient2d(a, b, c, 1, 2);
    if (proj == 0) continue;
    const int s1 = side2(a, b), s2 = side2(b, c), s3 = side2(c, a);
    if (s1 != proj || s2 != proj || s3 != proj) continue;
    const int h = orient3d(a, b, c, p);
    if (h == 0) return OnSame;
    // The plane lies ahead of p when p is behind it along +x.
    if (h * proj < 0) winding += proj;
  }
  return winding > 0 ? Inside : Outside;
}

// Pieces with an edge on the other surface are classified from the faces there; the class then
// spreads to neighbours, and parts that never meet the other surface get one ray test each. A
// contradiction anywhere ends the run instead of yielding a wrong solid.
void Run::classify(int s) {
  Side& sd = side_[s];
  const size_t n = sd.pieces.size();
  sd.cls.assign(n, Unknown);
  EdgeIndex directed;
  directed.build(sd.pieces, pts_.size());
  std::vector<int> queue;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      if (sd.pieces[i].sup[k] >= 0) {
        const int c = local_class(s, sd.pieces[i], k);
        // A piece with several supported edges must get the same answer from each of them.
        if (sd.cls[i] == Unknown) {
          sd.cls[i] = static_cast<uint8_t>(c);
          queue.push_back(static_cast<int>(i));
        } else if (sd.cls[i] != c) {
          throw Failure{1 - s, 9};
        }
      }
  // Spreads classes across edges that are not on the other operand. Supported edges are where a
  // class may change, so it stops there. Meeting a piece that already has a different class is an
  // error.
  auto flood = [&](std::vector<int>& q) {
    while (!q.empty()) {
      const int i = q.back();
      q.pop_back();
      const Piece& pc = sd.pieces[static_cast<size_t>(i)];
      for (int k = 0; k < 3; ++k) {
        if (pc.sup[k] >= 0) continue;
        const int j = directed.face(pc.v[(k + 1) % 3], pc.v[k]);
        if (j < 0) throw Failure{s, 10};
        if (sd.cls[static_cast<size_t>(j)] == Unknown) {
          sd.cls[static_cast<size_t>(j)] = sd.cls[static_cast<size_t>(i)];
          q.push_back(j);
        } else if (sd.cls[static_cast<size_t>(j)] != sd.cls[static_cast<size_t>(i)]) {
          throw Failure{1 - s, 11};
        }
      }
    }
  };
  flood(queue);
  // Parts that do not meet the other operand: one inside test each.
  for (size_t i = 0; i < n; ++i) {
    if (sd.cls[i] != Unknown) continue;
    int c = Unknown;
    for (int k = 0; k < 3 && c == Unknown; ++k) {
      const int pid = sd.pieces[i].v[k];
      // The test needs a true corner of this operand: computed points have rounded coordinates,
      // and a corner shared with the other operand is on its surface and says nothing about inside
      // or outside.
      if (!vertex_of_[static_cast<size_t>(pid)][s] || vertex_of_[static_cast<size_t>(pid)][1 - s]) continue;
      const int r = point_in_solid(pts_[static_cast<size_t>(pid)].p, 1 - s);
      if (r != OnSame) c = r;
    }
    if (c == Unknown) continue;  // reached from a neighbour later
    sd.cls[i] = static_cast<uint8_t>(c);
    queue.push_back(static_cast<int>(i));
    // Spreads at once and leaves the queue empty again, so the remaining pieces of this part are
    // skipped and each part costs one ray test.
    flood(queue);
  }
  for (size_t i = 0; i < n; ++i)
    if (sd.cls[i] == Unknown) throw Failure{1 - s, 12};
}

// ---- Results ------------------------------------------------------------------------

BooleanSolid Run::compose(int which) const {
  // union: A out + B out + A same; intersection: A in + B in + A same;
  // difference: A out + B in (turned) + A opposite; difference 2: B out +
  // A in (turned) + B opposite.
  std::vector<OutTri> out;
  // Copies all pieces of one class of operand s. A turned piece has two corners exchanged, because
  // the wall of a removed solid faces the other way in the result.
  auto take = [&](int s, uint8_t cls, bool flip) {
    const Side& sd = side_[s];
    for (size_t i = 0; i < sd.pieces.size(); ++i) {
      if (sd.cls[i] != cls) continue;
      const Piece& pc = sd.pieces[i];
      OutTri t{{pc.v[0], pc.v[1], pc.v[2]}, s, pc.tri, flip};
      if (flip) std::swap(t.v[1], t.v[2]);
      out.push_back(t);
    }
  };
  // A face common to both operands exists as pieces on each side. It is taken from one of them, so
  // it does not appear twice in the result.
  switch (which) {
    case 0: take(0, Outside, false); take(1, Outside, false); take(0, OnSame, false); break;
    case 1: take(0, Inside, false); take(1, Inside, false); take(0, OnSame, false); break;
    case 2: take(0, Outside, false); take(1, Inside, true); take(0, OnOpposite, false); break;
    default: take(1, Outside, false); take(0, Inside, true); take(1, OnOpposite, false); break;
  }
  return assemble(out);
}

// The steps build on each other: merge near points, cancel faces back to back, fold away flat
// ones, split touching parts and drop thin shells, then write the faces. The edge index refers to
// tris by position and vertex number, so it is rebuilt whenever a step reports a change.
BooleanSolid Run::assemble(std::vector<OutTri>& out) const {
  BooleanSolid body;
  // Points closer than the model's tolerance become one vertex (the first
  // made, which is an input corner where there is one): the rounding of
  // exact points leaves no clusters of vertices a few units of the last
  // place apart.  Faces left without area go, and so do pairs of faces back
  // to back, which enclose nothing.
  const std::vector<int>& rep = representatives();
  // Result vertices are made on first use, in the order of the pieces, so points outside this
  // result leave no unused vertices. The coordinates are those of the representative.
  std::vector<int> of_pid(pts_.size(), -1);
  bool merged = false;
  std::vector<OutTri> tris;
  tris.reserve(out.size());
  for (OutTri t : out) {
    for (int& v : t.v) {
      const int r = rep[static_cast<size_t>(v)];
      merged = merged || r != v;
      int& id = of_pid[static_cast<size_t>(r)];
      if (id < 0) {
        id = body.VertexCount();
        const Vec3 p = pts_[static_cast<size_t>(r)].p;
        body.Vertices.push_back({p.x, p.y, p.z});
      }
      v = id;
    }
    if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[2] == t.v[0]) continue;
    tris.push_back(t);
  }
  // Without merging no two points have become one, so the search for coinciding faces is skipped.
  if (merged) {
    // Faces with the same three corners, found by sorting.
    struct Corners {
      int v[3];
      int face;
      bool rising;  // the corners run in rising order, up to a turn
    };
    std::vector<Corners> keyed(tris.size());
    for (size_t i = 0; i < tris.size(); ++i) {
      const OutTri& t = tris[i];
      // Starting from the smallest corner makes the winding comparable between faces that begin at
      // different corners. (2, 7, 5) is falling and (5, 7, 2), read from 2 as 2, 5, 7, is rising:
      // the same triangle facing the other way.
      const int m = static_cast<int>(std::min_element(t.v, t.v + 3) - t.v);
      Corners& c = keyed[i];
      c.v[0] = t.v[0];
      c.v[1] = t.v[1];
      c.v[2] = t.v[2];
      std::sort(c.v, c.v + 3);
      c.face = static_cast<int>(i);
      c.rising = t.v[(m + 1) % 3] < t.v[(m + 2) % 3];
    }
    std::sort(keyed.begin(), keyed.end(), [](const Corners& x, const Corners& y) {
      return std::lexicographical_compare(x.v, x.v + 3, y.v, y.v + 3);
    });
    std::vector<uint8_t> gone(tris.size(), 0);
    bool any = false;
    for (size_t i = 0; i < keyed.size();) {
      size_t j = i + 1;
      while (j < keyed.size() && std::equal(keyed[i].v, keyed[i].v + 3, keyed[j].v)) ++j;
      for (size_t x = i; x < j; ++x)
        for (size_t y = x + 1; y < j; ++y) {
          const size_t fx = static_cast<size_t>(keyed[x].face), fy = static_cast<size_t>(keyed[y].face);
          // Faces cancel in pairs of opposite winding, and each takes part once. Of two faces one
          // way and one the other, one remains.
          if (gone[fx] || gone[fy] || keyed[x].rising == keyed[y].rising) continue;
          gone[fx] = gone[fy] = 1;
          any = true;
        }
      i = j;
    }
    if (any) {
      std::vector<OutTri> kept;
      kept.reserve(tris.size());
      for (size_t i = 0; i < tris.size(); ++i)
        if (!gone[i]) kept.push_back(tris[i]);
      tris.swap(kept);
    }
  }
  // Comes before the edge index is built, as it replaces triangles and changes which face holds an
  // edge.
  remove_flat(body, tris);
  EdgeIndex directed;
  auto index_edges = [&] { directed.build(tris, body.Vertices.size()); };
  index_edges();
  if (separate_sheets(body, tris, directed)) index_edges();
  if (drop_ghosts(body, tris, directed, model_tolerance(*side_[0].op, *side_[1].op))) index_edges();
  // Faces, their normals and the edges between faces of one plane.
  body.Faces.resize(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    const OutTri& t = tris[i];
    BooleanFace& f = body.Faces[i];
    f.Slot[0] = t.v[0];
    f.Slot[1] = t.v[1];
    f.Slot[2] = f.Slot[3] = t.v[2];
    // Taken from the input triangle and not from the rounded corners, so all pieces of one face
    // have the same normal and thin pieces do not get a skewed one.
    Vec3 nrm = side_[t.solid].op->frame[static_cast<size_t>(t.tri)].normal;
    if (t.flipped) nrm = -1.0 * nrm;
    const double len = std::sqrt(dot(nrm, nrm));
    if (len > 0) nrm = (1.0 / len) * nrm;
    f.Normal[0] = nrm.x;
    f.Normal[1] = nrm.y;
    f.Normal[2] = nrm.z;
    const BooleanVertex& p = body.Vertices[static_cast<size_t>(t.v[0])];
    f.PlaneD = nrm.x * p.x + nrm.y * p.y + nrm.z * p.z;
    for (int k = 0; k < 3; ++k) {
      const int j = directed.face(t.v[(k + 1) % 3], t.v[k]);
      // Marks an edge between two faces of one plane. The neighbour is found through the reversed
      // edge; where there is none, the flag is left as it is.
      if (j >= 0 && same_plane(t, tris[static_cast<size_t>(j)])) f.EdgeFlags[k] = 1;
    }
  }
  bounds_of(body);
  return body;
}


// Tests the corners of the second triangle against the plane of the first, using input positions,
// so the answer is not affected by rounded crossings.
bool Run::coplanar(int s, int tri, int other, int face) const {
  const Vec3 a = pos(s, tri, 0), b = pos(s, tri, 1), c = pos(s, tri, 2);
  for (int k = 0; k < 3; ++k) {
    const Vec3 p = pos(other, face, k);
    if (p == a || p == b || p == c) continue;  // a shared corner lies in the plane
    if (orient3d(a, b, c, p) != 0) return false;
  }
  return true;
}

// Two faces of a result lie in one plane and face the same way.
bool Run::same_plane(const OutTri& a, const OutTri& b) const {
  // Shortcuts for two pieces of one operand, from data prepared beforehand: the same input face or
  // a coplanar neighbour means yes, and neighbours not listed as coplanar mean no. Two triangles
  // of one quad count as one plane even when the quad is slightly bent.
  if (a.solid == b.solid && a.flipped == b.flipped) {
    const Operand& op = *side_[a.solid].op;
    if (a.tri == b.tri || op.group[static_cast<size_t>(a.tri)] == op.group[static_cast<size_t>(b.tri)]) return true;
    const auto& next = op.flat_next[static_cast<size_t>(a.tri)];
    if (next[0] == b.tri || next[1] == b.tri || next[2] == b.tri) return true;
    // Neighbours in the operand that are not in one plane.
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < 3; ++m)
        if (op.tri[static_cast<size_t>(a.tri)][static_cast<size_t>(k)] == op.tri[static_cast<size_t>(b.tri)][static_cast<size_t>((m + 1) % 3)] &&
            op.tri[static_cast<size_t>(a.tri)][static_cast<size_t>((k + 1) % 3)] == op.tri[static_cast<size_t>(b.tri)][static_cast<size_t>(m)])
          return false;
  }
  if (!coplanar(a.solid, a.tri, b.solid, b.tri)) return false;
  const Frame& fa = side_[a.solid].op->frame[static_cast<size_t>(a.tri)];
  // Both windings are measured in the projection of a, so their signs can be compared. A turned
  // face has its sign reversed, which keeps two faces of one plane that look opposite ways apart.
  const int sb = orient2d(pos(b.solid, b.tri, 0), pos(b.solid, b.tri, 1), pos(b.solid, b.tri, 2), fa.i, fa.j);
  const int wa = a.flipped ? -fa.sigma : fa.sigma;
  const int wb = b.flipped ? -sb : sb;
  return wa == wb;
}

namespace {

// Scales with the extent of both operands and with their distance from the origin, because the
// rounding of coordinates grows with their size. For a largest value of 1000 it is about 1.5e-8.
double model_tolerance(const Operand& a, const Operand& b) {
  const Vec3 lo{std::min(a.lo.x, b.lo.x), std::min(a.lo.y, b.lo.y), std::min(a.lo.z, b.lo.z)};
  const Vec3 hi{std::max(a.hi.x, b.hi.x), std::max(a.hi.y, b.hi.y), std::max(a.hi.z, b.hi.z)};
  const double size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, std::fabs(lo.x), std::fabs(lo.y),
                                std::fabs(lo.z), std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
  return size * 0x1p-36;
}

// For each point the index of the first point joined to it by a chain of
// neighbours within eps (in every coordinate).
std::vector<int> cluster_points(const std::vector<Vec3>& p, double eps) {
  // A forest in which each link goes to a lower index, so the root of a cluster is its lowest
  // point. Closeness carries over: points at 0, 0.8 and 1.6 times eps form one cluster though the
  // outer two are farther apart than eps.
  std::vector<int> parent(p.size());
  std::iota(parent.begin(), parent.end(), 0);
  if (!(eps > 0)) return parent;
  auto find = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x)
      x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    return x;
  };
  std::vector<int> order(p.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return p[static_cast<size_t>(a)].x < p[static_cast<size_t>(b)].x; });
  for (size_t i = 0; i < order.size(); ++i) {
    const Vec3 q = p[static_cast<size_t>(order[i])];
    // Sorted by x, the candidates of a point are a short run after it, and the loop ends at the
    // first one farther than eps in x.
    for (size_t j = i + 1; j < order.size() && p[static_cast<size_t>(order[j])].x - q.x <= eps; ++j) {
      const Vec3 r = p[static_cast<size_t>(order[j])];
      if (std::fabs(r.y - q.y) > eps || std::fabs(r.z - q.z) > eps) continue;
      const int ra = find(order[i]), rb = find(order[j]);
      if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
  }
  for (size_t i = 0; i < p.size(); ++i) parent[i] = find(static_cast<int>(i));
  return parent;
}

}  // namespace

const std::vector<int>& Run::representatives() const {
  // The size serves as the sign that the table is filled. Points are added in intersect alone, so
  // after it the clusters are computed once and shared by all four results.
  if (rep_.size() != pts_.size()) {
    std::vector<Vec3> p;
    p.reserve(pts_.size());
    for (const HomPoint& h : pts_) p.push_back(h.p);
    rep_ = cluster_points(p, model_tolerance(*side_[0].op, *side_[1].op));
  }
  return rep_;
}

namespace {

// Faces whose rounded corners fall on one line: each is folded into the
// face across its longest edge, which keeps the surface closed.
void remove_flat(const BooleanSolid& body, std::vector<OutTri>& tris) {
  auto at = [&](int v) {
    const BooleanVertex& p = body.Vertices[static_cast<size_t>(v)];
    return Vec3{p.x, p.y, p.z};
  };
  // No area, or a cap whose height is lost in the rounding of its corners.
  auto flat = [&](const OutTri& t) {
    // Compares twice the area with the square of the longest side: with a longest side of 1, a
    // height up to 1e-14 counts as flat. An equality is included, so a face with no extent at all
    // is flat too.
    const Vec3 p = at(t.v[0]), q = at(t.v[1]), w = at(t.v[2]);
    const Vec3 c = cross(q - p, w - p);
    const double l = std::max({dot(q - p, q - p), dot(w - q, w - q), dot(p - w, p - w)});
    return dot(c, c) <= 1e-28 * l * l;
  };
  bool any = false;
  for (const OutTri& t : tris) any = any || flat(t);
  if (!any) return;
  std::vector<uint8_t> gone(tris.size(), 0);
  // Folding one face may make its neighbour flat, so the work is repeated until no flat face is
  // left or 64 rounds have passed.
  for (int round = 0; round < 64 && any; ++round) {
    any = false;
    FlatMap directed;
    for (size_t i = 0; i < tris.size(); ++i)
      if (!gone[i])
        for (int k = 0; k < 3; ++k)
          directed[pair_key(static_cast<uint32_t>(tris[i].v[k]), static_cast<uint32_t>(tris[i].v[(k + 1) % 3]))] =
              static_cast<int>(i);
    // Faces added during the round are left for the next one.
    const size_t n = tris.size();
    for (size_t i = 0; i < n; ++i) {
      if (gone[i] || !flat(tris[i])) continue;
      // A copy, because adding a face below may move the list.
      OutTri d = tris[i];
      // The middle corner is the one across the longest edge.
      int mid = 0;
      double longest = -1;
      for (int k = 0; k < 3; ++k) {
        const Vec3 e = at(d.v[(k + 2) % 3]) - at(d.v[(k + 1) % 3]);
        if (dot(e, e) > longest) {
          longest = dot(e, e);
          mid = k;
        }
      }
      // Names the corners so that the flat face is (a, b, c) with b between a and c. Its longest
      // edge runs from c to a, and the neighbour across it holds the edge from a to c.
      const int a = d.v[(mid + 2) % 3], b = d.v[mid], c = d.v[(mid + 1) % 3];
      const auto it = directed.find(pair_key(static_cast<uint32_t>(a), static_cast<uint32_t>(c)));
      if (it == directed.end() || gone[static_cast<size_t>(it->second)] || static_cast<size_t>(it->second) == i)
        continue;
      const size_t j = static_cast<size_t>(it->second);
      OutTri& nb = tris[j];
      int x = -1;
      for (int v : nb.v)
        if (v != a && v != c) x = v;
      gone[i] = 1;
      if (x == b) {  // two flat faces back to back
        gone[j] = 1;
        continue;
      }
      // The neighbour (a, c, x) is divided at b into (a, b, x) and (b, c, x). These take over the
      // edges a-b and b-c of the removed face, so no edge loses its partner. Both keep the origin
      // of the neighbour, and with it the normal.
      OutTri t1 = nb, t2 = nb;
      t1.v[0] = a;
      t1.v[1] = b;
      t1.v[2] = x;
      t2.v[0] = b;
      t2.v[1] = c;
      t2.v[2] = x;
      // Written back before the push_back, which may move the list and invalidate nb.
      nb = t1;
      tris.push_back(t2);
      gone.push_back(0);
      any = true;
      for (const OutTri* t : {&tris[j], &tris.back()})
        for (int k = 0; k < 3; ++k)
          directed[pair_key(static_cast<uint32_t>(t->v[k]), static_cast<uint32_t>(t->v[(k + 1) % 3]))] =
              t == &tris.back() ? static_cast<int>(tris.size() - 1) : static_cast<int>(j);
    }
    for (size_t i = 0; i < tris.size(); ++i) any = any || (!gone[i] && flat(tris[i]));
  }
  std::vector<OutTri> kept;
  kept.reserve(tris.size());
  for (size_t i = 0; i < tris.size(); ++i)
    if (!gone[i]) kept.push_back(tris[i]);
  tris.swap(kept);
}

// Smallest x, y, z go to entries 0 to 2 and largest to 3 to 5; a result without vertices gets six
// zeros.
void bounds_of(BooleanSolid& body) {
  if (body.Vertices.empty()) {
    std::fill(body.Bounds, body.Bounds + 6, 0.0);
    return;
  }
  double* b = body.Bounds;
  b[0] = b[3] = body.Vertices[0].x;
  b[1] = b[4] = body.Vertices[0].y;
  b[2] = b[5] = body.Vertices[0].z;
  for (const BooleanVertex& v : body.Vertices) {
    b[0] = std::min(b[0], v.x);
    b[1] = std::min(b[1], v.y);
    b[2] = std::min(b[2], v.z);
    b[3] = std::max(b[3], v.x);
    b[4] = std::max(b[4], v.y);
    b[5] = std::max(b[5], v.z);
  }
}

}  // namespace


namespace {

// Where two parts of a result only touch, along an edge or at a corner, each
// keeps vertices of its own, so that every edge has exactly two faces.  The
// faces around an edge with more than two are paired across the solid
// between them.
bool separate_sheets(BooleanSolid& body, std::vector<OutTri>& tris, const EdgeIndex& faces_at) {
  // Works in two stages. At edges with more than two faces, each face is given a partner; then
  // face corners are joined across edges, and the groups around a vertex that remain separate each
  // get a vertex of their own. Two cubes meeting in one corner have two groups there, so one copy
  // is added.
  const size_t n = tris.size();
  // Corner slots by directed edge; an edge already taken is crowded.
  std::vector<uint64_t> crowded;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      if (faces_at.count(tris[i].v[k], tris[i].v[(k + 1) % 3]) > 1)
        crowded.push_back(edge_key(tris[i].v[k], tris[i].v[(k + 1) % 3]));
    }
  std::unordered_map<int, int> partner;  // corner slot (tri * 3 + k) -> the slot across its edge
  if (!crowded.empty()) {
    std::sort(crowded.begin(), crowded.end());
    crowded.erase(std::unique(crowded.begin(), crowded.end()), crowded.end());
    std::unordered_set<uint64_t> wanted(crowded.begin(), crowded.end());
    std::unordered_map<uint64_t, std::vector<int>> around;
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const uint64_t e = edge_key(tris[i].v[k], tris[i].v[(k + 1) % 3]);
        if (wanted.count(e)) around[e].push_back(static_cast<int>(i * 3 + k));
      }
    auto at = [&](int v) {
      const BooleanVertex& p = body.Vertices[static_cast<size_t>(v)];
      return Vec3{p.x, p.y, p.z};
    };
    for (auto& [e, slots] : around) {
      const int a = static_cast<int>(e >> 32), b = static_cast<int>(e & 0xffffffffu);
      const Vec3 d = at(b) - at(a);
      // The axis to which the edge is least parallel, so the cross product with it cannot come out
      // near zero.
      const Vec3 ref = std::fabs(d.x) <= std::fabs(d.y) && std::fabs(d.x) <= std::fabs(d.z) ? Vec3{1, 0, 0}
                       : std::fabs(d.y) <= std::fabs(d.z)                                 ? Vec3{0, 1, 0}
                                                                                          : Vec3{0, 0, 1};
      // Two directions at right angles to the edge. v is longer than u by the length of d, which
      // distorts the angles but not their order around the edge.
      const Vec3 u = cross(d, ref), v = cross(d, u);
      std::vector<std::pair<double, int>> order;
      for (int slot : slots) {
        const OutTri& t = tris[static_cast<size_t>(slot / 3)];
        const Vec3 w = at(t.v[(slot % 3 + 2) % 3]) - at(a);
        order.push_back({std::atan2(dot(w, v), dot(w, u)), slot});
      }
      std::sort(order.begin(), order.end());
      auto forward = [&](int slot) { return tris[static_cast<size_t>(slot / 3)].v[slot % 3] == a; };
      const size_t m = order.size();
      for (size_t i = 0; i < m; ++i) {
        const int f = order[i].second, g = order[(i + m - 1) % m].second;
        // A face that holds the edge as a to b has the solid on the side of smaller angles, so its
        // partner is the face before it, provided that one runs the other way. With the order g1,
        // f1, g2, f2 the pairs are f1 with g1 and f2 with g2. The first face wraps round to the
        // last.
        if (forward(f) && !forward(g)) {
          partner[f] = g;
          partner[g] = f;
        }
      }
      // A pattern that does not alternate: pair what is left in any order.
      std::vector<int> fw, bw;
      for (int slot : slots)
        if (!partner.count(slot)) (forward(slot) ? fw : bw).push_back(slot);
      for (size_t i = 0; i < std::min(fw.size(), bw.size()); ++i) {
        partner[fw[i]] = bw[i];
        partner[bw[i]] = fw[i];
      }
    }
  }
  // Corners joined across shared edges form the sheets around each vertex.
  std::vector<int> parent(n * 3);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x) x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    return x;
  };
  auto join = [&](int x, int y) { parent[static_cast<size_t>(find(x))] = find(y); };
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const int slot = static_cast<int>(i * 3 + k);
      int across = -1;
      const auto pt = partner.empty() ? partner.end() : partner.find(slot);
      // At a crowded edge the partner found above is used, because the index cannot tell which of
      // several faces is the right one.
      if (pt != partner.end()) {
        across = pt->second;
      } else {
        const int j = faces_at.face(tris[i].v[(k + 1) % 3], tris[i].v[k]);
        if (j < 0) continue;
        const OutTri& o = tris[static_cast<size_t>(j)];
        // The corner of the neighbour at which the shared edge starts. The edge runs the opposite
        // way there, so its start is our corner k + 1 and the corner after it is our corner k.
        const int m = o.v[0] == tris[i].v[(k + 1) % 3] ? 0 : (o.v[1] == tris[i].v[(k + 1) % 3] ? 1 : 2);
        across = j * 3 + m;
      }
      const int j = across / 3, m = across % 3;
      join(slot, j * 3 + (m + 1) % 3);                       // corner v[k]
      join(static_cast<int>(i * 3 + (k + 1) % 3), j * 3 + m);  // corner v[k + 1]
    }
  std::vector<int> first_root(body.Vertices.size(), -1);  // the sheet that keeps each vertex
  std::unordered_map<int, int> copy_of_root;               // other sheets -> their new vertex
  bool changed = false;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const int slot = static_cast<int>(i * 3 + k), root = find(slot), v = tris[i].v[k];
      // The first sheet met keeps the vertex, and any other gets a copy. A group contains corners
      // of a single vertex, so its root is enough to name the copy.
      int& keep = first_root[static_cast<size_t>(v)];
      if (keep < 0) keep = root;
      if (keep == root) continue;
      auto [ct, fresh] = copy_of_root.emplace(root, body.VertexCount());
      if (fresh) body.Vertices.push_back(body.Vertices[static_cast<size_t>(v)]);
      tris[i].v[k] = ct->second;
      changed = true;
    }
  return changed;
}

}  // namespace


namespace {

// A closed part of a result thinner than the model's tolerance encloses
// nothing: it is a flat ghost left by faces that nearly coincide, and goes.
bool drop_ghosts(const BooleanSolid& body, std::vector<OutTri>& tris, const EdgeIndex& directed, double eps) {
  // Collects connected shells through shared edges and weighs the volume of each against its area.
  // It runs after separate_sheets, so parts that merely touch are judged one by one.
  const size_t n = tris.size();
  if (n == 0) return false;
  std::vector<int> shell(n, -1);
  std::vector<double> volume, area;
  auto at = [&](int v) {
    const BooleanVertex& p = body.Vertices[static_cast<size_t>(v)];
    return Vec3{p.x, p.y, p.z};
  };
  for (size_t s = 0; s < n; ++s) {
    if (shell[s] >= 0) continue;
    const int id = static_cast<int>(volume.size());
    volume.push_back(0);
    area.push_back(0);
    std::vector<int> stack{static_cast<int>(s)};
    shell[s] = id;
    // Volumes are summed about a point of the shell itself, which keeps the terms small for a thin
    // shell far from the origin.
    const Vec3 origin = at(tris[s].v[0]);
    while (!stack.empty()) {
      const OutTri& t = tris[static_cast<size_t>(stack.back())];
      stack.pop_back();
      const Vec3 p = at(t.v[0]) - origin, q = at(t.v[1]) - origin, w = at(t.v[2]) - origin;
      const Vec3 c = cross(q - p, w - p);
      volume[static_cast<size_t>(id)] += dot(p, cross(q, w)) / 6;
      area[static_cast<size_t>(id)] += std::sqrt(dot(c, c)) / 2;
      for (int k = 0; k < 3; ++k) {
        const int j = directed.face(t.v[(k + 1) % 3], t.v[k]);
        if (j >= 0 && shell[static_cast<size_t>(j)] < 0) {
          shell[static_cast<size_t>(j)] = id;
          stack.push_back(j);
        }
      }
    }
  }
  bool any = false;
  // Volume over area is a measure of thickness: a wide slab of thickness h has a ratio of about h
  // / 2, so it goes when h is below about 2 * eps. The absolute value lets inner cavities, whose
  // volume is negative, be judged in the same way.
  for (size_t k = 0; k < volume.size(); ++k) any = any || std::fabs(volume[k]) <= eps * area[k];
  if (!any) return false;
  std::vector<OutTri> kept;
  kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(shell[i]);
    if (std::fabs(volume[k]) > eps * area[k]) kept.push_back(tris[i]);
  }
  tris.swap(kept);
  return true;
}

}  // namespace

void HideCoplanarEdges(BooleanSolid& body) {
  // All slots are checked before anything is written, so a body with an index out of range is
  // returned unchanged.
  for (size_t i = 0; i < body.Faces.size(); ++i) {
    const BooleanFace& f = body.Faces[i];
    const int n = f.Slot[3] == f.Slot[2] ? 3 : 4;
    for (int k = 0; k < n; ++k)
      if (f.Slot[k] < 0 || f.Slot[k] >= body.VertexCount()) return;
  }
  auto at = [&](int v) {
    const BooleanVertex& p = body.Vertices[static_cast<size_t>(v)];
    return Vec3{p.x, p.y, p.z};
  };
  // Every edge of every face, with the face it belongs to.
  FlatMap owner;
  for (size_t i = 0; i < body.Faces.size(); ++i) {
    const BooleanFace& f = body.Faces[i];
    const int n = f.Slot[3] == f.Slot[2] ? 3 : 4;
    for (int k = 0; k < n; ++k)
      owner[pair_key(static_cast<uint32_t>(f.Slot[k]), static_cast<uint32_t>(f.Slot[(k + 1) % n]))] = static_cast<int>(i);
  }
  for (size_t i = 0; i < body.Faces.size(); ++i) {
    BooleanFace& f = body.Faces[i];
    const int n = f.Slot[3] == f.Slot[2] ? 3 : 4;
    const Vec3 a = at(f.Slot[0]), b = at(f.Slot[1]), c = at(f.Slot[2]);
    for (int k = 0; k < n; ++k) {
      // The neighbour holds the edge in the opposite direction. An edge without one is left alone.
      const auto it = owner.find(pair_key(static_cast<uint32_t>(f.Slot[(k + 1) % n]), static_cast<uint32_t>(f.Slot[k])));
      if (it == owner.end()) continue;
      const BooleanFace& g = body.Faces[static_cast<size_t>(it->second)];
      const int m = g.Slot[3] == g.Slot[2] ? 3 : 4;
      bool flat = true;
      // All corners of the neighbour must lie exactly in the plane of the first three corners of
      // this face, and the normals must agree in direction. The second condition keeps the edge of
      // a face folded back onto its neighbour. Flags are set here but never cleared.
      for (int j = 0; j < m && flat; ++j) flat = orient3d(a, b, c, at(g.Slot[j])) == 0;
      const double d = f.Normal[0] * g.Normal[0] + f.Normal[1] * g.Normal[1] + f.Normal[2] * g.Normal[2];
      if (flat && d > 0) f.EdgeFlags[k] = 1;
    }
  }
}

double SolidVolume(const BooleanSolid& body) {
  // Adds the signed tetrahedra between the origin and each face, a quad being split into (0, 1, 2)
  // and (0, 2, 3). Faces wound outwards give a positive volume. Slots are used unchecked, so they
  // must be valid.
  double v = 0;
  for (const BooleanFace& f : body.Faces) {
    const int n = f.Slot[3] == f.Slot[2] ? 3 : 4;
    auto at = [&](int k) {
      const BooleanVertex& p = body.Vertices[static_cast<size_t>(f.Slot[k])];
      return Vec3{p.x, p.y, p.z};
    };
    for (int k = 1; k + 1 < n; ++k) v += dot(at(0), cross(at(k), at(k + 1)));
  }
  return v / 6;
}


namespace {

// Corners of solid 2 within a rounding distance of a corner of solid 1 take
// that corner's position exactly, so that copies a few rounding steps apart
// (a DXF round trip, a turn by rounded radians) meet exactly.  The tolerance
// is relative to the size of the model; nothing moves when the snapped
// solid would no longer be closed.
void snap_onto(const Operand& a, const BooleanSolid& in, Operand& b) {
  Vec3 lo = a.lo, hi = a.hi;
  lo = {std::min(lo.x, b.lo.x), std::min(lo.y, b.lo.y), std::min(lo.z, b.lo.z)};
  hi = {std::max(hi.x, b.hi.x), std::max(hi.y, b.hi.y), std::max(hi.z, b.hi.z)};
  // The same measure as in model_tolerance, so corners that are moved here are those that would
  // otherwise be merged only after cutting.
  const double size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z,
                                std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z),
                                std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
  const double eps = size * 0x1p-36;
  if (!(eps > 0)) return;
  std::vector<Vec3> sorted = a.pos;
  std::sort(sorted.begin(), sorted.end(), [](Vec3 p, Vec3 q) { return p.x < q.x; });
  BooleanSolid moved = in;
  bool any = false;
  for (auto& v : moved.Vertices) {
    const Vec3 p{v.x, v.y, v.z};
    // With the corners sorted by x, just the stretch from p.x - eps to p.x + eps has to be
    // searched. The first corner within eps in y and z is taken, in order of x, which need not be
    // the nearest.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), p.x - eps, [](Vec3 q, double x) { return q.x < x; });
    for (; it != sorted.end() && it->x <= p.x + eps; ++it)
      if (std::fabs(it->y - p.y) <= eps && std::fabs(it->z - p.z) <= eps) {
        if (!(*it == p)) {
          v = {it->x, it->y, it->z};
          any = true;
        }
        break;
      }
  }
  if (!any) return;
  // The moved solid is prepared from scratch, since moving corners may merge vertices or leave
  // faces without area. If it no longer passes the checks, b keeps its unmoved corners.
  Operand snapped;
  if (PrepareSolidFaces(moved, snapped)) b = std::move(snapped);
}

}  // namespace

namespace {

// Runs work(0) and work(1), on a second thread when asked; a failure of
// either is thrown here.
template <class Work>
void both(bool threaded, Work work) {
  // An exception that leaves a thread's function ends the program, so failures are stored and
  // thrown again here once both parts are done.
  std::exception_ptr failed[2];
  auto one = [&](int s) {
    try {
      work(s);
    } catch (const Failure&) {
      failed[s] = std::current_exception();
    } catch (const std::bad_alloc&) {
      failed[s] = std::current_exception();
    }
  };
  if (threaded) {
    std::thread second(one, 1);
    one(0);
    second.join();
  } else {
    one(0);
    one(1);
  }
  // Looked at in operand order, so if both parts fail the same one is reported with or without the
  // second thread.
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace

BooleanResults RunBooleanOperations(const BooleanSolid& solid1, const BooleanSolid& solid2,
                                    const BooleanProgress& progress, const BooleanLimits& limits) {
  BooleanResults r;
  // Clears whatever results exist already, so a failed run never hands out some of the four
  // solids.
  auto fail = [&](int solid) {
    r = BooleanResults{};
    r.Status = solid == 0 ? BooleanStatus::CannotProcessSolid1 : BooleanStatus::CannotProcessSolid2;
    r.Message = solid == 0 ? "cannot process Solid 1" : "cannot process Solid 2";
    return r;
  };
  // A missing callback counts as consent; a callback that returns false stops the run at the next
  // check.
  auto step = [&](int n) { return !progress || progress(n); };
  auto cancelled = [&] {
    r = BooleanResults{};
    r.Status = BooleanStatus::Cancelled;
    return r;
  };
  Operand a, b;
  if (!PrepareSolidFaces(solid1, a)) return fail(0);
  if (!PrepareSolidFaces(solid2, b)) return fail(1);
  // Done before any intersection, because nearly coinciding corners would otherwise produce tiny
  // crossings all along the shared faces. Operand a stays as it is; only b is replaced.
  snap_onto(a, solid2, b);
  if (!step(1)) return cancelled();
  try {
    // The run keeps pointers to a and b, which live until the function returns.
    Run run(a, b, limits);
    run.intersect();
    if (!step(2)) return cancelled();
    // Each operand is cut and classified on its own; large ones side by side.
    const bool big = a.tri.size() + b.tri.size() > 30000;
    both(big, [&](int s) { run.cut(s); });
    both(big, [&](int s) { run.classify(s); });
    if (!step(3) || !step(4) || !step(5)) return cancelled();
    // The four results are independent: each on a thread of its own.
    run.prepare_compose();
    // The order must match the cases of compose: 0 union, 1 intersection, 2 first minus second, 3
    // second minus first.
    BooleanSolid* into[4] = {&r.Union, &r.Intersection, &r.Difference, &r.Difference2};
    std::exception_ptr failed[4];
    auto make = [&](int k) {  // a failure is carried over to this thread and thrown here
      try {
        *into[k] = run.compose(k);
      } catch (const Failure&) {
        failed[k] = std::current_exception();
      } catch (const std::bad_alloc&) {
        failed[k] = std::current_exception();
      }
    };
    // Threads pay only for large results.
    std::vector<std::thread> workers;
    // For large inputs results 1 to 3 go to worker threads and result 0 is made on this one;
    // otherwise the loop below makes all four in turn.
    const bool large = run.piece_count() > 40000;
    for (int k = 1; k < 4; ++k)
      if (large) workers.emplace_back(make, k);
    for (int k = 0; k < (large ? 1 : 4); ++k) make(k);
    // All workers are joined before the stored failures are looked at, since a worker may still be
    // writing its entry and its result.
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : failed)
      if (e) std::rethrow_exception(e);
    if (!step(6) || !step(7) || !step(8)) return cancelled();
  } catch (const Failure& f) {
    // With this environment variable set, the number of the failed check is printed; it is the
    // second value of the Failure that was thrown.
    if (std::getenv("QUILLAN_BOOLEAN_TRACE")) std::fprintf(stderr, "boolean: check %d failed\n", f.where);
    return fail(f.solid);
  } catch (const std::bad_alloc&) {
    return fail(0);
  }
  return r;
}

}  // namespace quillan::boolean

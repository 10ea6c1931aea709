// Drawing passes, picking and entity boxes: the exact rasteriser, the pick distances and the box sink.
#include <array>
#include <limits>
#include <numbers>

#include "state.h"

namespace gdi = quillan::platform::gdi;

namespace quillan::draw {
namespace {

// Cuts the part of a segment that lies behind the eye; false when nothing is left.
bool NearClip(const View& v, V3& a, V3& b, double& da, double& db) {
  da = v.depth(a), db = v.depth(b);
  if (v.distance <= 0) return true;
  if (da < v.near && db < v.near) return false;
  if (da < v.near) {
    a = a + ((v.near - da) / (db - da)) * (b - a);
    da = v.near;
  } else if (db < v.near) {
    b = b + ((v.near - db) / (da - db)) * (a - b);
    db = v.near;
  }
  return true;
}

// Liang-Barsky against [x0, x1] x [y0, y1]; false when the segment misses it.
bool ClipToBox(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const double nax = ax + t0 * dx, nay = ay + t0 * dy;
  bx = ax + t1 * dx, by = ay + t1 * dy;
  ax = nax, ay = nay;
  return true;
}

bool Finite(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Draws into a target: copy pen writes, invert and xor go through the mask.
class RasterSink final : public Sink {
 public:
  RasterSink(const gdi::PixelAccess& target, DrawState& state, std::vector<View> views)
      : t_(target), state_(state), views_(std::move(views)) {
    mode_ = t_.mode == TG_DRAW_INVERT ? kInvert : t_.mode == TG_DRAW_XORPEN ? kXor : kCopy;
    if (mode_ != kCopy) {
      const size_t size = static_cast<size_t>(t_.width) * static_cast<size_t>(t_.height);
      if (state_.mask.size() != size) {
        state_.mask.assign(size, 0);
        state_.stamp = 0;
      }
    }
    for (const View& v : views_) scale_ = std::max(scale_, v.scale());
  }

  bool any_view() const { return !views_.empty(); }

  void begin_entity() {
    if (mode_ == kCopy) return;
    if (++state_.stamp == 0) {
      std::fill(state_.mask.begin(), state_.mask.end(), 0u);
      state_.stamp = 1;
    }
  }

  void colour(std::int32_t rgb) override {
    // 0x00BBGGRR to the target's 0xFFRRGGBB.
    pen_ = 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
  }

  double scale() const override { return scale_; }

  void segment(V3 a, V3 b) override {
    for (const View& v : views_) segment_in(v, a, b);
  }

  // Shared points are projected once per view.
  void mesh(const std::vector<V3>& points, const std::vector<Edge>& edges) override {
    for (const View& v : views_) {
      bool in_front = true;
      projected_.resize(points.size());
      for (size_t i = 0; i < points.size() && in_front; ++i) {
        const double d = v.depth(points[i]);
        if (v.distance > 0 && d < v.near) in_front = false;
        v.pixel(points[i], d, projected_[i].x, projected_[i].y);
      }
      if (!in_front) {
        // Cut at the eye edge by edge, as single segments are.
        for (const Edge& e : edges) segment_in(v, points[e.a], points[e.b]);
        continue;
      }
      clip_to(v);
      for (const Edge& e : edges) {
        const Pixel& a = projected_[e.a];
        const Pixel& b = projected_[e.b];
        projected(a.x, a.y, b.x, b.y);
      }
    }
  }

  void point(V3 p, bool marker) override {
    for (const View& v : views_) {
      const double d = v.depth(p);
      if (v.distance > 0 && d < v.near) continue;
      double px, py;
      v.pixel(p, d, px, py);
      if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1e9 || std::fabs(py) > 1e9) continue;
      clip_to(v);
      const int x = RoundPixel(px), y = RoundPixel(py);
      const int half = marker ? TG_MARKER_HALF : 0;
      for (int j = -half; j <= half; ++j)
        for (int i = -half; i <= half; ++i)
          if (inside(x + i, y + j)) put(address(x + i, y + j));
    }
  }

 private:
  enum Mode { kCopy, kInvert, kXor };
  struct Pixel {
    double x = 0, y = 0;
  };
  struct Address {
    std::uint32_t* pixel;
    std::uint32_t* mask;
  };

  // One segment in one view: cut at the eye, projected, clipped, drawn.
  void segment_in(const View& v, V3 a, V3 b) {
    double da, db;
    if (!NearClip(v, a, b, da, db)) return;
    double ax, ay, bx, by;
    v.pixel(a, da, ax, ay);
    v.pixel(b, db, bx, by);
    clip_to(v);
    projected(ax, ay, bx, by);
  }

  void clip_to(const View& v) {
    cl_ = std::max(v.left, -t_.origin.x);
    cr_ = std::min(v.right, t_.width - t_.origin.x);
    ct_ = std::max(v.top, -t_.origin.y);
    cb_ = std::min(v.bottom, t_.height - t_.origin.y);
  }

  bool inside(int x, int y) const { return x >= cl_ && x < cr_ && y >= ct_ && y < cb_; }

  Address address(int x, int y) const {
    const size_t dx = static_cast<size_t>(x + t_.origin.x), dy = static_cast<size_t>(y + t_.origin.y);
    return {t_.bits + dy * t_.stride + dx, mode_ == kCopy ? nullptr : state_.mask.data() + dy * t_.width + dx};
  }

  void put(Address a) {
    if (mode_ == kCopy) {
      *a.pixel = pen_;
      return;
    }
    if (*a.mask == state_.stamp) return;
    *a.mask = state_.stamp;
    *a.pixel = 0xFF000000u | ((mode_ == kInvert ? ~*a.pixel : *a.pixel ^ pen_) & 0x00FFFFFFu);
  }

  // A segment already in pixels: cut to the clip rectangle (with a pixel's
  // margin, so that the rounding of the ends stays the same) and drawn.
  void projected(double ax, double ay, double bx, double by) {
    if (!Finite(ax, ay, bx, by) || cl_ >= cr_ || ct_ >= cb_) return;
    const double x0 = cl_ - 1.0, y0 = ct_ - 1.0, x1 = cr_, y1 = cb_;
    const bool a_in = ax >= x0 && ax <= x1 && ay >= y0 && ay <= y1;
    const bool b_in = bx >= x0 && bx <= x1 && by >= y0 && by <= y1;
    if (!(a_in && b_in) && !ClipToBox(ax, ay, bx, by, x0, y0, x1, y1)) return;
    const int px0 = RoundPixel(ax), py0 = RoundPixel(ay), px1 = RoundPixel(bx), py1 = RoundPixel(by);
    if (inside(px0, py0) && inside(px1, py1)) {
      // Every pixel between two inside ends is inside.
      switch (mode_) {
        case kCopy: line<kCopy, false>(px0, py0, px1, py1); break;
        case kInvert: line<kInvert, false>(px0, py0, px1, py1); break;
        case kXor: line<kXor, false>(px0, py0, px1, py1); break;
      }
    } else {
      switch (mode_) {
        case kCopy: line<kCopy, true>(px0, py0, px1, py1); break;
        case kInvert: line<kInvert, true>(px0, py0, px1, py1); break;
        case kXor: line<kXor, true>(px0, py0, px1, py1); break;
      }
    }
  }

  // Bresenham along the major axis, both ends included, the minor step taken
  // without a branch; every mode and check visits the same pixels.
  template <Mode M, bool Checked>
  void line(int x0, int y0, int x1, int y1) {
    const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool x_major = adx >= ady;
    const int n = x_major ? adx : ady;
    const int minor2 = 2 * (x_major ? ady : adx), major2 = 2 * n;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(t_.stride) * sy;
    const std::ptrdiff_t mask_row = static_cast<std::ptrdiff_t>(t_.width) * sy;
    // Pointer steps along the major axis and for a minor step.
    const std::ptrdiff_t major_p = x_major ? sx : row, minor_p = x_major ? row : sx;
    const std::ptrdiff_t major_m = x_major ? sx : mask_row, minor_m = x_major ? mask_row : sx;
    const int major_x = x_major ? sx : 0, major_y = x_major ? 0 : sy;
    const int minor_x = x_major ? 0 : sx, minor_y = x_major ? sy : 0;
    std::uint32_t* p = t_.bits + static_cast<std::ptrdiff_t>(y0 + t_.origin.y) * t_.stride + (x0 + t_.origin.x);
    std::uint32_t* m = M == kCopy ? nullptr
                                  : state_.mask.data() + static_cast<std::ptrdiff_t>(y0 + t_.origin.y) * t_.width +
                                        (x0 + t_.origin.x);
    const std::uint32_t pen = pen_, stamp = state_.stamp;
    int d = minor2 - n, x = x0, y = y0;
    for (int i = 0;; ++i) {
      if (!Checked || inside(x, y)) {
        if constexpr (M == kCopy) {
          *p = pen;
        } else if (*m != stamp) {
          *m = stamp;
          *p = 0xFF000000u | ((M == kInvert ? ~*p : *p ^ pen) & 0x00FFFFFFu);
        }
      }
      if (i == n) return;
      const int step = -(d > 0);  // all ones when the minor axis steps too
      p += major_p + (minor_p & step);
      if constexpr (M != kCopy) m += major_m + (minor_m & step);
      if constexpr (Checked) x += major_x + (minor_x & step), y += major_y + (minor_y & step);
      d += minor2 - (major2 & step);
    }
  }

  const gdi::PixelAccess& t_;
  DrawState& state_;
  std::vector<View> views_;
  std::vector<Pixel> projected_;
  Mode mode_ = kCopy;
  double scale_ = 1.0;
  std::uint32_t pen_ = 0xFF000000u;
  int cl_ = 0, cr_ = 0, ct_ = 0, cb_ = 0;
};

// The distance in pixels from a pick point to what an entity shows.  What
// cannot come within the reach of the pick is passed over before any
// distance is measured: a segment by the box of its ends, a mesh by the box
// of its points.
class PickSink final : public Sink {
 public:
  PickSink(double x, double y, std::vector<View> views) : x_(x), y_(y), views_(std::move(views)) {
    for (const View& v : views_) scale_ = std::max(scale_, v.scale());
  }
  bool any_view() const { return !views_.empty(); }
  void reset() { best_ = std::numeric_limits<double>::infinity(); }
  double best() const { return best_; }

  void colour(std::int32_t) override {}
  double scale() const override { return scale_; }

  void segment(V3 a, V3 b) override {
    for (const View& v : views_) {
      V3 ca = a, cb = b;
      double da, db;
      if (!NearClip(v, ca, cb, da, db)) continue;
      double ax, ay, bx, by;
      v.pixel(ca, da, ax, ay);
      v.pixel(cb, db, bx, by);
      if (!Finite(ax, ay, bx, by) || beyond(std::min(ax, bx), std::max(ax, bx), std::min(ay, by), std::max(ay, by)))
        continue;
      const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
      double t = len2 > 0 ? ((x_ - ax) * ex + (y_ - ay) * ey) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double dx = x_ - (ax + t * ex), dy = y_ - (ay + t * ey);
      best_ = std::min(best_, std::sqrt(dx * dx + dy * dy));
    }
  }

  void point(V3 p, bool marker) override {
    for (const View& v : views_) {
      const double d = v.depth(p);
      if (v.distance > 0 && d < v.near) continue;
      double px, py;
      v.pixel(p, d, px, py);
      if (!std::isfinite(px) || !std::isfinite(py)) continue;
      best_ = std::min(best_, std::hypot(x_ - px, y_ - py) - (marker ? TG_MARKER_HALF : 0));
    }
  }

  // Whether a kept world box lies beyond the pick's reach in every view.
  bool beyond(const Bounds& b) const {
    std::array<V3, 8> corners;
    for (int k = 0; k < 8; ++k)
      corners[static_cast<size_t>(k)] = {k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y,
                                         k & 4 ? b.max.z : b.min.z};
    return beyond_all(corners);
  }

  bool cull(const std::vector<V3>& points) override { return beyond_all(points); }

 private:
  // Whether the pixel box of the points lies beyond the pick's reach in
  // every view (never when some lie behind the eye: their edges are cut one
  // by one).
  template <class Points>
  bool beyond_all(const Points& points) const {
    for (const View& v : views_) {
      double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
      for (const V3& p : points) {
        const double d = v.depth(p);
        if (v.distance > 0 && d < v.near) return false;
        double px, py;
        v.pixel(p, d, px, py);
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
      }
      if (!Finite(x0, y0, x1, y1) || !beyond(x0, x1, y0, y1)) return false;
    }
    return true;
  }

  // Whether a pixel box lies wholly beyond the pick's reach.
  bool beyond(double x0, double x1, double y0, double y1) const {
    const double reach = TG_PICK_APERTURE + 1;
    return x0 > x_ + reach || x1 < x_ - reach || y0 > y_ + reach || y1 < y_ - reach;
  }

  double x_, y_;
  std::vector<View> views_;
  double scale_ = 1.0;
  double best_ = std::numeric_limits<double>::infinity();
};

// The world box of what an entity holds; conics are measured whole.
class BoxSink final : public Sink {
 public:
  void colour(std::int32_t) override {}
  void segment(V3 a, V3 b) override {
    add(a);
    add(b);
  }
  void point(V3 p, bool) override { add(p); }
  void mesh(const std::vector<V3>& points, const std::vector<Edge>&) override {
    for (const V3& p : points) add(p);
  }
  bool measuring() const override { return true; }
  void conic(V3 c, V3 a, V3 b, double t0, double t1) override {
    auto at = [&](double t) { return c + std::cos(t) * a + std::sin(t) * b; };
    add(at(t0));
    add(at(t1));
    const double turn = 2 * std::numbers::pi;
    const double ca[3] = {a.x, a.y, a.z}, cb[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) {
      // Each coordinate runs as a cos t + b sin t: its extremes lie at
      // atan2(b, a) and half a turn on.
      const double base = std::atan2(cb[k], ca[k]);
      for (double t : {base, base + std::numbers::pi}) {
        double u = t0 + std::fmod(std::fmod(t - t0, turn) + turn, turn);
        if (u <= t1) add(at(u));
      }
    }
  }
  bool empty() const { return !any_; }
  rect_3d box() const { return box_; }

 private:
  void add(V3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    if (!any_) {
      box_ = {p.x, p.y, p.z, p.x, p.y, p.z};
      any_ = true;
      return;
    }
    box_.xmin = std::min(box_.xmin, p.x), box_.ymin = std::min(box_.ymin, p.y), box_.zmin = std::min(box_.zmin, p.z);
    box_.xmax = std::max(box_.xmax, p.x), box_.ymax = std::max(box_.ymax, p.y), box_.zmax = std::max(box_.zmax, p.z);
  }
  bool any_ = false;
  rect_3d box_{TG_EMPTY_BOX, TG_EMPTY_BOX, TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX};
};

// Every entity of a list in order.
template <class Visit>
void ForEachEntity(const list_hdr& list, Visit&& visit) {
  for (const list_item* it = list.first; it; it = it->next)
    if (it->data) visit(static_cast<const entity*>(it->data));
}

bool TargetOf(scrn_glb* ctx, DrawState& s, gdi::PixelAccess& out) {
  const std::uint32_t dc = s.in_pass && s.pass_dc ? s.pass_dc : ctx->dc;
  if (dc == 0 || !gdi::pixelAccess(static_cast<gdi::Hdc>(dc), &out)) return false;
  return out.bits && out.width > 0 && out.height > 0;
}

// A full draw keeps the box of every polyline it draws, for the picks.
template <class Each>
int32_t Draw(scrn_glb* ctx, bool keep_boxes, Each&& each) {
  DrawState* s = StateOf(ctx);
  if (!s) return 1;
  gdi::PixelAccess target;
  if (!TargetOf(ctx, *s, target)) return 1;
  try {
    RasterSink sink(target, *s, ShownViews(ctx));
    Walker walker(ctx, *s, true);
    std::unordered_map<const entity*, KeptBox> boxes;
    if (sink.any_view())
      each([&](const entity* ent) {
        sink.begin_entity();
        BoxKey key;
        if (walker.visit(ent, sink) && keep_boxes && BoxKeyOf(ent, key) && !walker.bounds().empty())
          boxes[ent] = {key, walker.bounds()};
      });
    if (keep_boxes && sink.any_view()) s->boxes.swap(boxes);
    s->undrawn = walker.undrawn();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quillan::draw

using namespace quillan::draw;

extern "C" {

int32_t tg_begin_draw(scrn_glb* ctx) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s) return 1;
  s->in_pass = true;
  s->pass_dc = 0;
  return 0;
}

int32_t tg_set_window_DC(scrn_glb* ctx, uint32_t dc) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s) return 1;
  s->pass_dc = dc;
  ctx->dc = dc;
  return 0;
}

int32_t tg_end_draw(scrn_glb* ctx) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s) return 1;
  s->in_pass = false;
  s->pass_dc = 0;
  return 0;
}

int32_t tg_draw_it(scrn_glb* ctx) noexcept {
  if (!StateOf(ctx) || !ctx->area) return 1;
  return Draw(ctx, true, [&](auto&& draw) {
    if (!ctx->area->entities) return;
    ForEachEntity(*ctx->area->entities, [&](const entity* ent) { draw(ent); });
  });
}

int32_t tg_draw_entity(scrn_glb* ctx, const entity* ent) noexcept {
  if (!ent) return 1;
  return Draw(ctx, false, [&](auto&& draw) { draw(ent); });
}

int32_t tg_get_undrawn_count(const scrn_glb* ctx) noexcept {
  const DrawState* s = StateOf(ctx);
  return s ? s->undrawn : 0;
}

entity* tg_find_pick_entity(scrn_glb* ctx, int32_t x, int32_t y) noexcept {
  DrawState* s = StateOf(ctx);
  if (!s || !ctx->area || !ctx->area->entities) return nullptr;
  try {
    std::vector<View> views;
    for (const View& v : ShownViews(ctx))
      if (v.holds(x, y)) views.push_back(v);
    PickSink sink(x, y, std::move(views));
    if (!sink.any_view()) return nullptr;
    Walker walker(ctx, *s, true);
    entity* found = nullptr;
    double nearest = TG_PICK_APERTURE;
    ForEachEntity(*ctx->area->entities, [&](const entity* ent) {
      BoxKey key;
      const bool keyed = BoxKeyOf(ent, key);
      if (keyed) {
        const auto kept = s->boxes.find(ent);
        if (kept != s->boxes.end() && kept->second.key == key && sink.beyond(kept->second.bounds)) return;
      }
      sink.reset();
      if (!walker.visit(ent, sink)) return;
      if (keyed && !walker.bounds().empty()) s->boxes[ent] = {key, walker.bounds()};
      // Of equally near ones the later wins.
      if (sink.best() <= nearest) {
        nearest = sink.best();
        found = const_cast<entity*>(ent);
      }
    });
    // Boxes of entities gone since the last full draw go before they pile up.
    if (s->boxes.size() > 2 * static_cast<size_t>(ctx->area->entities->count) + 64) s->boxes.clear();
    return found;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t tg_get_entity_bdry(scrn_glb* ctx, rect_3d* box, const entity* ent) noexcept {
  DrawState* s = StateOf(ctx);
  if (!box) return 1;
  *box = {TG_EMPTY_BOX, TG_EMPTY_BOX, TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX};
  if (!s || !ent) return 1;
  try {
    BoxSink sink;
    Walker walker(ctx, *s, false);
    walker.visit(ent, sink);
    if (sink.empty()) return 1;
    *box = sink.box();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

}  // extern "C"

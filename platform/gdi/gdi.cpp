// Device contexts and pens over QImage: raster modes, styled and wide lines, pixel rows.
#include "quillan/platform/gdi.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace quillan::platform::gdi {
namespace {

// Largest image side in pixels; clipLong() also derives its length limit from it.
constexpr int kMaxSide = 16384;

// The defaults describe the stock black pen. Widths 0 and 1 both draw one-pixel lines.
struct Pen {
  int style = kSolid;
  int width = 0;
  std::uint32_t colour = 0;
};

// The pen is kept as a handle and looked up at each drawing call. position is stored without
// origin, which is added when drawing, so a changed origin also shifts the start of the next line.
struct DeviceContext {
  QImage image;
  Hpen pen = kBlackPen;
  int mode = kCopyPen;
  Point origin;
  Point position;
  bool recording = false;
  std::vector<DrawOp> log;
};

// The mutex guards everything here. Handles count up and are not reused. A std::map keeps its
// elements in place while others come and go, which the pointer returned by dcImage() relies on.
struct Registry {
  std::mutex mutex;
  std::map<Hdc, DeviceContext> dcs;
  std::map<Hpen, Pen> pens{{kBlackPen, Pen{}}};
  Hdc nextDc = 0x100;
  Hpen nextPen = 2;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Red is in the low byte of a colour but in the third byte of a QRgb: 0x000000FF becomes
// 0xFFFF0000.
QRgb toArgb(std::uint32_t colour) {
  return qRgb(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
              static_cast<int>((colour >> 16) & 0xFFu));
}

std::uint32_t toColourRef(QRgb p) {
  return rgb(static_cast<unsigned>(qRed(p)), static_cast<unsigned>(qGreen(p)), static_cast<unsigned>(qBlue(p)));
}

// Combines one destination pixel with the pen in the given raster mode.
void plot(QImage& img, int x, int y, int mode, QRgb pen) {
  // Clipping happens here, so callers may pass coordinates outside the image.
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
  QRgb& p = row[x];
  switch (mode) {
    // Inverting or XORing twice restores the pixel, so a figure must reach each pixel once per
    // drawing. The top byte is forced to 0xFF because RGB32 expects it.
    case kInvert: p = 0xFF000000u | (~p & 0x00FFFFFFu); break;
    case kXorPen: p = 0xFF000000u | ((p ^ pen) & 0x00FFFFFFu); break;
    default: p = pen; break;
  }
}

// Whether step i of a styled line is drawn (patterns in pixels).
bool styleOn(int style, int i) {
  // Each pattern repeats after a fixed number of steps: a dash is 18 on and 6 off, a dash-dot 18
  // on, 6 off, 3 on, 3 off. A null pen would count as solid here, so callers return before asking.
  switch (style) {
    case kDash: return i % 24 < 18;
    case kDot: return i % 6 < 3;
    case kDashDot: return (i % 30) < 18 || ((i % 30) >= 24 && (i % 30) < 27);
    case kDashDotDot: {
      int k = i % 36;
      return k < 18 || (k >= 24 && k < 27) || (k >= 30 && k < 33);
    }
    default: return true;
  }
}

// The pixels of a one-pixel line from a to b, b excluded.
template <class F>
void bresenham(Point a, Point b, F&& visit) {
  // dy is held negative so that err tracks both axes. From (0,0) to (3,1) err starts at 2 and the
  // visits are (0,0), (1,0), (2,1). Leaving b out keeps the joints of connected lines from being
  // plotted twice, which would cancel out in the XOR and invert modes.
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y, i = 0;
  while (x != b.x || y != b.y) {
    visit(x, y, i++);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Rasterises a wide figure with QPainter into a coverage mask over its
// bounding box, then combines each covered pixel once.
template <class Draw>
void paintWide(DeviceContext& dc, const Pen& pen, QRect box, Draw&& draw) {
  // Cutting the box to the image bounds the mask's size, and a figure wholly outside costs
  // nothing.
  box = box.intersected(dc.image.rect());
  if (box.isEmpty()) return;
  QImage mask(box.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  {
    // The inner scope ends the painter before the mask is read. Without antialiasing a pixel is
    // either covered or not, which is all the test on m[x] can tell.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-box.topLeft());
    // Always solid: the pen's style has no effect on wide figures.
    QPen qpen(Qt::white, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(qpen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
  }
  QRgb colour = toArgb(pen.colour);
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* m = mask.constScanLine(y);
    for (int x = 0; x < mask.width(); ++x) {
      if (m[x]) plot(dc.image, box.x() + x, box.y() + y, dc.mode, colour);
    }
  }
}

// Very long lines (a coordinate far outside the image) are cut to the image
// first so that drawing them stays proportional to what is visible. Lines
// of ordinary length are left exact.
bool clipLong(Point& a, Point& b, int w, int h) {
  // The differences are taken in long long, since two int coordinates can lie further apart than
  // an int holds.
  long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
  if (std::max(std::llabs(dx), std::llabs(dy)) <= 4LL * kMaxSide) return true;
  // t0 and t1 bound the visible part of the line as fractions of its length, against an area
  // slightly larger than the image. With a 100 x 100 image and a line from (0,50) to (100000,50),
  // the right side gives t1 = 101 / 100000, so b becomes (101,50) and a stays.
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-static_cast<double>(dx), static_cast<double>(dx), -static_cast<double>(dy), static_cast<double>(dy)};
  const double q[4] = {a.x + 2.0, w + 1.0 - a.x, a.y + 2.0, h + 1.0 - a.y};
  for (int i = 0; i < 4; ++i) {
    // The line runs parallel to this side: it is either wholly outside or not limited by it.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
    } else {
      double t = q[i] / p[i];
      if (p[i] < 0.0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  // Both ends are computed from the old a, so neither may be assigned before the other is known. A
  // dash pattern then counts from the cut start.
  Point na{static_cast<int>(std::lround(a.x + t0 * dx)), static_cast<int>(std::lround(a.y + t0 * dy))};
  Point nb{static_cast<int>(std::lround(a.x + t1 * dx)), static_cast<int>(std::lround(a.y + t1 * dy))};
  a = na;
  b = nb;
  return true;
}

void record(DeviceContext& dc, DrawOp op) {
  if (dc.recording) dc.log.push_back(op);
}

// The caller must hold the registry's mutex, and for as long as it uses the result.
DeviceContext* find(Registry& r, Hdc dc) {
  auto it = r.dcs.find(dc);
  return it == r.dcs.end() ? nullptr : &it->second;
}

// The fallback lookup cannot fail, because deletePen() refuses the black pen.
const Pen& selectedPen(Registry& r, const DeviceContext& dc) {
  auto it = r.pens.find(dc.pen);
  return it == r.pens.end() ? r.pens.at(kBlackPen) : it->second;
}

bool validSize(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

}  // namespace

Hdc createImageDc(int width, int height, std::uint32_t background) {
  if (!validSize(width, height)) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext dc;
  dc.image = QImage(width, height, QImage::Format_RGB32);
  // Checked before a handle is taken, so a failed allocation leaves the registry unchanged. 0
  // means failure; real handles start at 0x100.
  if (dc.image.isNull()) return 0;
  dc.image.fill(toArgb(background));
  Hdc id = r.nextDc++;
  r.dcs.emplace(id, std::move(dc));
  return id;
}

bool releaseDc(Hdc dc) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.dcs.erase(dc) == 1;
}

// The old picture is dropped, not copied over. Pen, mode, origin, position and log stay, and a
// failed allocation leaves the old image in place.
bool resizeDc(Hdc id, int width, int height, std::uint32_t background) {
  if (!validSize(width, height)) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return false;
  image.fill(toArgb(background));
  dc->image = std::move(image);
  return true;
}

// The pointer outlives the lock. It dangles after releaseDc(), while resizeDc() puts a new image
// at the same address.
const QImage* dcImage(Hdc id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  return dc ? &dc->image : nullptr;
}

Hpen createPen(int style, int width, std::uint32_t colour) {
  if (style < kSolid || style > kNullPen || width < 0 || width > 1000) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Hpen id = r.nextPen++;
  r.pens.emplace(id, Pen{style, width, colour & 0x00FFFFFFu});
  return id;
}

// Returns the old handle so the caller can select it again later; on 0 the selection has not
// changed.
Hpen selectPen(Hdc id, Hpen pen) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc || !r.pens.count(pen)) return 0;
  Hpen previous = dc->pen;
  dc->pen = pen;
  return previous;
}

bool deletePen(Hpen pen) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (pen == kBlackPen || !r.pens.count(pen)) return false;
  // A pen selected in some context cannot be deleted, so the handle a context holds stays valid.
  for (const auto& [id, dc] : r.dcs) {
    if (dc.pen == pen) return false;
  }
  r.pens.erase(pen);
  return true;
}

int setRasterMode(Hdc id, int mode) {
  if (mode != kCopyPen && mode != kInvert && mode != kXorPen) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return 0;
  int previous = dc->mode;
  dc->mode = mode;
  return previous;
}

int rasterMode(Hdc id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  return dc ? dc->mode : 0;
}

bool setViewportOrigin(Hdc id, int x, int y, Point* previous) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  if (previous) *previous = dc->origin;
  dc->origin = {x, y};
  return true;
}

Point viewportOrigin(Hdc id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  return dc ? dc->origin : Point{};
}

bool moveTo(Hdc id, int x, int y, Point* previous) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  if (previous) *previous = dc->position;
  dc->position = {x, y};
  return true;
}

bool lineTo(Hdc id, int x, int y) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  const Pen& pen = selectedPen(r, *dc);
  Point a{dc->position.x + dc->origin.x, dc->position.y + dc->origin.y};
  Point b{x + dc->origin.x, y + dc->origin.y};
  // Moved only after a was taken from the old position, and before the early returns, so that a
  // null pen or an invisible line still advances it.
  dc->position = {x, y};
  // Logged before clipping: the log holds the full line in image coordinates, even when nothing is
  // drawn.
  record(*dc, {DrawOp::Line, a, b, pen.colour, pen.width, pen.style, dc->mode});
  if (pen.style == kNullPen) return true;
  if (!clipLong(a, b, dc->image.width(), dc->image.height())) return true;
  QRgb colour = toArgb(pen.colour);
  if (pen.width <= 1) {
    bresenham(a, b, [&](int px, int py, int i) {
      if (styleOn(pen.style, i)) plot(dc->image, px, py, dc->mode, colour);
    });
  } else {
    // A margin of the whole pen width on each side leaves room for the round caps, which reach
    // half a width beyond the ends.
    int m = pen.width;
    QRect box = QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x), std::max(a.y, b.y)))
                    .adjusted(-m, -m, m, m);
    paintWide(*dc, pen, box, [&](QPainter& p) { p.drawLine(a.x, a.y, b.x, b.y); });
  }
  return true;
}

bool rectangleOutline(Hdc id, int x1, int y1, int x2, int y2) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  const Pen& pen = selectedPen(r, *dc);
  // The corners may come in any order, and both belong to the outline.
  int l = std::min(x1, x2) + dc->origin.x, rr = std::max(x1, x2) + dc->origin.x;
  int t = std::min(y1, y2) + dc->origin.y, b = std::max(y1, y2) + dc->origin.y;
  record(*dc, {DrawOp::Rectangle, {l, t}, {rr, b}, pen.colour, pen.width, pen.style, dc->mode});
  if (pen.style == kNullPen) return true;
  QRgb colour = toArgb(pen.colour);
  if (pen.width <= 1) {
    // Loops run over the visible part only; plot() ignores the rest.
    int w = dc->image.width(), h = dc->image.height();
    // The horizontal sides include the corners and the vertical ones below leave them out, so each
    // pixel is plotted once: corners (0,0) and (2,2) give 3 + 3 + 2 pixels. The tests on b != t
    // and rr != l do the same for a flat rectangle. One-pixel outlines ignore the dash style.
    for (int x = std::max(l, -1), xe = std::min(rr, w); x <= xe; ++x) {
      plot(dc->image, x, t, dc->mode, colour);
      if (b != t) plot(dc->image, x, b, dc->mode, colour);
    }
    for (int y = std::max(t + 1, -1), ye = std::min(b - 1, h); y <= ye; ++y) {
      plot(dc->image, l, y, dc->mode, colour);
      if (rr != l) plot(dc->image, rr, y, dc->mode, colour);
    }
  } else {
    int m = pen.width;
    paintWide(*dc, pen, QRect(QPoint(l, t), QPoint(rr, b)).adjusted(-m, -m, m, m),
              [&](QPainter& p) { p.drawRect(QRect(QPoint(l, t), QPoint(rr, b))); });
  }
  return true;
}

bool fill(Hdc id, std::uint32_t colour) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  // Covers the whole image whatever the origin and raster mode are, hence the fixed copy mode in
  // the log.
  record(*dc, {DrawOp::Fill, {}, {dc->image.width(), dc->image.height()}, colour & 0x00FFFFFFu, 0, kSolid, kCopyPen});
  dc->image.fill(toArgb(colour));
  return true;
}

bool setPixelRow(Hdc id, int x, int y, const std::uint32_t* pixels, int n) {
  if (!pixels || n < 0) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  int dx = x + dc->origin.x, dy = y + dc->origin.y;
  record(*dc, {DrawOp::Row, {dx, dy}, {dx + n, dy}, 0, 0, kSolid, kCopyPen});
  // A row outside the image is a success with nothing to draw, but it has been logged.
  if (dy < 0 || dy >= dc->image.height()) return true;
  QRgb* row = reinterpret_cast<QRgb*>(dc->image.scanLine(dy));
  // Pixels left of the image are skipped: with dx = -3 the loop starts at pixels[3], which lands
  // in column 0. The raster mode is not applied.
  for (int i = std::max(0, -dx); i < n && dx + i < dc->image.width(); ++i) row[dx + i] = toArgb(pixels[i]);
  return true;
}

std::uint32_t pixel(Hdc id, int x, int y) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  // Takes image coordinates: unlike in the drawing calls, the origin is not added.
  if (!dc || x < 0 || y < 0 || x >= dc->image.width() || y >= dc->image.height()) return 0xFFFFFFFFu;
  return toColourRef(dc->image.pixel(x, y));
}

bool pixelAccess(Hdc id, PixelAccess* out) {
  if (!out) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  // bits() detaches the image from any copy a widget still holds.
  out->bits = reinterpret_cast<std::uint32_t*>(dc->image.bits());
  out->width = dc->image.width();
  out->height = dc->image.height();
  // Counted in pixels, not bytes, at 4 bytes a pixel. The caller uses bits without the lock, and
  // must fetch them again after resizeDc(); mode and origin are copies from this moment.
  out->stride = static_cast<int>(dc->image.bytesPerLine() / 4);
  out->mode = dc->mode;
  out->origin = dc->origin;
  return true;
}

bool setRecording(Hdc id, bool on) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  if (!dc) return false;
  dc->recording = on;
  // Switching on starts a new log, even when already recording; switching off keeps the log for
  // recordedOps().
  if (on) dc->log.clear();
  return true;
}

std::vector<DrawOp> recordedOps(Hdc id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  DeviceContext* dc = find(r, id);
  return dc ? dc->log : std::vector<DrawOp>{};
}

}  // namespace quillan::platform::gdi

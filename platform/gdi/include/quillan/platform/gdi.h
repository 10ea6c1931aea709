// Device contexts and pens: the pixel buffers that the viewers, the editor
// and the redraw library draw on. A device context owns a 32-bit RGB QImage;
// widgets only copy that image to the screen, so all of this works without a
// display. Device contexts and pens travel as 32-bit ids, as they do inside
// the records the program exchanges with its libraries.
//
// Drawing follows the classic rules: a line runs from the current position up
// to, but not including, its end point; raster mode 13 writes the pen colour,
// mode 6 inverts the destination (so drawing the same figure twice restores
// every pixel), mode 7 xors the pen colour in; the viewport origin is added to
// every logical coordinate.
#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace quillan::platform::gdi {

using Hdc = std::int32_t;   // 0 = none
using Hpen = std::int32_t;  // 0 = none

// Colours as 0x00BBGGRR.
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

enum RasterMode : int { kInvert = 6, kXorPen = 7, kCopyPen = 13 };
enum PenStyle : int { kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNullPen = 5 };

// The pen every new device context starts with: solid black, one pixel.
// It cannot be deleted.
inline constexpr Hpen kBlackPen = 1;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A drawing operation as recorded (device coordinates, origin applied).
struct DrawOp {
  enum Kind { Line, Rectangle, Fill, Row } kind = Line;
  Point from, to;  // Line: end excluded; Rectangle: corners; Row: start and (x + n, y)
  std::uint32_t colour = 0;  // pen colour (Fill: the fill colour)
  int width = 0;
  int style = kSolid;
  int mode = kCopyPen;
  bool operator==(const DrawOp&) const = default;
};

// Creates a device context over a new width x height image filled with
// background; 0 when the size is not positive or too large.
Hdc createImageDc(int width, int height, std::uint32_t background = rgb(255, 255, 255));
// Releases the device context and its image. False for an unknown id.
bool releaseDc(Hdc dc);
// Resizes the image (its content is lost, filled with background).
bool resizeDc(Hdc dc, int width, int height, std::uint32_t background = rgb(255, 255, 255));
// The image with everything drawn so far; null for an unknown id. The
// pointer stays valid until the next drawing call on dc.
const QImage* dcImage(Hdc dc);

Hpen createPen(int style, int width, std::uint32_t colour);
// Selects pen into dc; returns the pen it replaces, 0 on failure.
Hpen selectPen(Hdc dc, Hpen pen);
// Deletes a pen; false for an unknown, stock or still selected pen.
bool deletePen(Hpen pen);

// Sets the raster mode; returns the previous mode, 0 on failure.
int setRasterMode(Hdc dc, int mode);
int rasterMode(Hdc dc);

bool setViewportOrigin(Hdc dc, int x, int y, Point* previous = nullptr);
Point viewportOrigin(Hdc dc);

bool moveTo(Hdc dc, int x, int y, Point* previous = nullptr);
bool lineTo(Hdc dc, int x, int y);
// The outline of the rectangle with corners (x1, y1) and (x2, y2), both
// included, every pixel touched once: the rubber band.
bool rectangleOutline(Hdc dc, int x1, int y1, int x2, int y2);
// Fills the whole image with colour (copy, whatever the raster mode).
bool fill(Hdc dc, std::uint32_t colour);
// Copies n pixels (0x00BBGGRR) into row y from column x, clipped: a pixel
// canvas fed row by row.
bool setPixelRow(Hdc dc, int x, int y, const std::uint32_t* pixels, int n);
// The pixel at device position (x, y) as 0x00BBGGRR; 0xFFFFFFFF outside.
std::uint32_t pixel(Hdc dc, int x, int y);

// The pixels of a device context, for a rasteriser that combines every pixel
// itself: rows of 0xFFRRGGBB words, the top row first, `stride` words apart.
// The words stay valid until the device context is resized or released, or
// its image is copied out and drawn on again; take them afresh for each pass.
struct PixelAccess {
  std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int mode = kCopyPen;
  Point origin;
};
// False for an unknown id.
bool pixelAccess(Hdc dc, PixelAccess* out);

// Recording: while on, every drawing call is also appended to a log.
bool setRecording(Hdc dc, bool on);
std::vector<DrawOp> recordedOps(Hdc dc);

}  // namespace quillan::platform::gdi

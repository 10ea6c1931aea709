// Device contexts: inversion, end points, checked ids, far-away lines and recording.
#include "quillan/platform/gdi.h"

#include <gtest/gtest.h>

#include <QImage>

namespace gdi = quillan::platform::gdi;

namespace {

// Draws into image-backed device contexts and checks the result pixel by pixel or through the
// recorded operations. A test creates a context, selects a pen, sets the origin and raster mode,
// draws, and reads back. Selecting a pen or setting a mode returns the previous one, and a pen has
// to be deselected before it can be deleted. Pixels are read in device coordinates, while drawing
// is shifted by the viewport origin.
constexpr std::uint32_t kWhite = gdi::rgb(255, 255, 255);
constexpr std::uint32_t kBlue = gdi::rgb(0, 0, 255);

// A device context with a pattern in it, so that an inversion that is not
// exact (alpha, channel order, a missed pixel) shows.
struct Canvas {
  gdi::Hdc dc = gdi::createImageDc(64, 48, kWhite);
  Canvas() {
    for (int y = 0; y < 48; ++y) {
      std::uint32_t row[64];
      // Red follows x, green follows y and blue their product, so swapped channels or a shifted
      // pixel change the colours. The mask keeps the product, up to 63 * 47, within one byte.
      for (int x = 0; x < 64; ++x) row[x] = gdi::rgb(x * 4, y * 5, (x * y) & 0xFF);
      gdi::setPixelRow(dc, 0, y, row, 64);
    }
  }
  ~Canvas() { gdi::releaseDc(dc); }
  // The deep copy keeps the snapshot unchanged when drawing goes on in the context.
  QImage snapshot() const { return gdi::dcImage(dc)->copy(); }
};

int countDifferent(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  }
  return n;
}

TEST(DeviceContext, InvertTwiceRestoresEveryPixel) {
  struct Case {
    const char* what;
    int penWidth;
    int style;
    bool rectangle;
    gdi::Point origin;
  } cases[] = {
      {"thin line", 0, gdi::kSolid, false, {0, 0}},
      {"wide line", 5, gdi::kSolid, false, {0, 0}},
      {"dashed line", 1, gdi::kDash, false, {3, -2}},
      {"rubber band", 0, gdi::kSolid, true, {0, 0}},
      {"rubber band off the edge", 0, gdi::kSolid, true, {-10, 30}},
      {"wide rectangle", 4, gdi::kSolid, true, {7, 7}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    gdi::Hpen pen = gdi::createPen(c.style, c.penWidth, kBlue);
    gdi::Hpen old = gdi::selectPen(canvas.dc, pen);
    ASSERT_EQ(old, gdi::kBlackPen);
    gdi::setViewportOrigin(canvas.dc, c.origin.x, c.origin.y);
    ASSERT_EQ(gdi::setRasterMode(canvas.dc, gdi::kInvert), gdi::kCopyPen);
    QImage before = canvas.snapshot();
    auto draw = [&] {
      if (c.rectangle) {
        // The corners come with the larger one first, so the outline must not depend on their
        // order.
        gdi::rectangleOutline(canvas.dc, 40, 30, 5, 4);
      } else {
        gdi::moveTo(canvas.dc, 2, 3);
        gdi::lineTo(canvas.dc, 60, 40);
        gdi::lineTo(canvas.dc, 10, 45);
      }
    };
    draw();
    QImage once = canvas.snapshot();
    // Rules out a draw that does nothing, which would pass the restore check below without
    // inverting a pixel.
    EXPECT_GT(countDifferent(before, once), 20) << c.what;
    // Every changed pixel is the exact complement of what it was.
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (once.pixel(x, y) != before.pixel(x, y)) {
          // Complements the three colour bytes and keeps alpha opaque: 0xFF0000FF turns into
          // 0xFFFFFF00.
          ASSERT_EQ(once.pixel(x, y), 0xFF000000u | (~before.pixel(x, y) & 0xFFFFFFu)) << c.what;
        }
      }
    }
    draw();
    EXPECT_EQ(countDifferent(before, canvas.snapshot()), 0) << c.what;
    // The pen has to leave the context first, since deleting a selected pen is refused.
    gdi::selectPen(canvas.dc, old);
    EXPECT_TRUE(gdi::deletePen(pen));
  }
}

TEST(DeviceContext, CopyPenDrawsUpToButNotIncludingTheEndPoint) {
  gdi::Hdc dc = gdi::createImageDc(20, 20, kWhite);
  gdi::Hpen pen = gdi::createPen(gdi::kSolid, 0, kBlue);
  gdi::selectPen(dc, pen);
  gdi::setViewportOrigin(dc, 2, 1);
  gdi::moveTo(dc, 0, 0);
  gdi::lineTo(dc, 5, 0);
  for (int x = 0; x < 20; ++x) {
    // The origin shifts the line from 0..5 to 2..7, and the end point is left out, so 2 to 6 are
    // blue.
    bool drawn = x >= 2 && x < 7;
    EXPECT_EQ(gdi::pixel(dc, x, 1), drawn ? kBlue : kWhite) << x;
  }
  // A closed rubber band touches each corner once: inverting it turns white
  // corners black.
  gdi::setRasterMode(dc, gdi::kInvert);
  gdi::rectangleOutline(dc, 3, 3, 8, 6);
  // With the origin added, corner (3,3) is at (5,4) and corner (8,6) at (10,7). A corner inverted
  // twice would be white again.
  EXPECT_EQ(gdi::pixel(dc, 5, 4), 0u);
  EXPECT_EQ(gdi::pixel(dc, 10, 7), 0u);
  EXPECT_EQ(gdi::pixel(dc, 6, 5), kWhite);  // inside untouched
  EXPECT_EQ(gdi::pixel(dc, 99, 0), 0xFFFFFFFFu);
  gdi::selectPen(dc, gdi::kBlackPen);
  gdi::deletePen(pen);
  gdi::releaseDc(dc);
}

TEST(DeviceContext, IdsAndPensAreChecked) {
  gdi::Hdc dc = gdi::createImageDc(8, 8);
  ASSERT_NE(dc, 0);
  // Zero is the failure value for contexts and pens: an empty width and the unknown style 9 both
  // give it.
  EXPECT_EQ(gdi::createImageDc(0, 8), 0);
  EXPECT_EQ(gdi::createPen(9, 1, 0), 0);
  gdi::Hpen pen = gdi::createPen(gdi::kSolid, 2, 0);
  gdi::selectPen(dc, pen);
  EXPECT_FALSE(gdi::deletePen(pen));  // still selected
  EXPECT_FALSE(gdi::deletePen(gdi::kBlackPen));
  EXPECT_EQ(gdi::selectPen(dc, 9999), 0);
  EXPECT_EQ(gdi::setRasterMode(dc, 4), 0);
  // Getting pen back shows that the refused selection of 9999 left the earlier one in place.
  EXPECT_EQ(gdi::selectPen(dc, gdi::kBlackPen), pen);
  EXPECT_TRUE(gdi::deletePen(pen));
  EXPECT_TRUE(gdi::releaseDc(dc));
  // After the release the id must be refused by later calls, not lead to the old image.
  EXPECT_FALSE(gdi::lineTo(dc, 1, 1));
  EXPECT_EQ(gdi::dcImage(dc), nullptr);
}

TEST(DeviceContext, FarAwayLinesAndRecording) {
  gdi::Hdc dc = gdi::createImageDc(32, 32, kWhite);
  gdi::setRecording(dc, true);
  gdi::setViewportOrigin(dc, 1, 1);
  // The line spans 4000000000 units, more than a signed 32-bit integer can hold, so the length
  // must not be computed in that type.
  gdi::moveTo(dc, -2000000000, 15);
  gdi::lineTo(dc, 2000000000, 15);  // must not take seconds, and shows
  EXPECT_EQ(gdi::pixel(dc, 16, 16), 0u);
  gdi::rectangleOutline(dc, 0, 0, 3, 3);
  auto ops = gdi::recordedOps(dc);
  // Moving the pen position is not recorded; the line and the rectangle are.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, gdi::DrawOp::Line);
  // The recorded end is shifted by the origin but not clipped to the image: 2000000000 + 1 and 15
  // + 1.
  EXPECT_EQ(ops[0].to, (gdi::Point{2000000001, 16}));
  EXPECT_EQ(ops[1].kind, gdi::DrawOp::Rectangle);
  EXPECT_EQ(ops[1].from, (gdi::Point{1, 1}));
  gdi::releaseDc(dc);
}

}  // namespace

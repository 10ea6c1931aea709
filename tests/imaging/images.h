// Test images and pixel comparisons shared by the imaging tests.
#pragma once

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quillan::testing {

// Smooth gradients: about w * h colours, gentle enough for JPEG.
inline QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
    }
  }
  return image;
}

// n colours (some with bytes of 0xC0 and up, which PCX must escape) in
// blocks of run pixels, so that rows hold runs longer than 63.
inline QImage blocks(int w, int h, int n, int run) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = (x / run + y) % n;
      image.setPixel(x, y, qRgb((i * 53) & 0xFF, 0xC0 + (i % 64), (i * 7 + i / 256 * 100) & 0xFF));
    }
  }
  return image;
}

// Pixels whose colour differs (alpha ignored); -1 when the sizes differ.
inline int differentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu);
  }
  return n;
}

// Mean absolute difference per channel.
inline double meanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

// The decoded picture matches the one saved: exactly, or for a lossy format
// within a small mean error.
inline void expectSamePicture(const QImage& decoded, const QImage& original, bool lossless, const std::string& what) {
  ASSERT_EQ(decoded.size(), original.size()) << what;
  if (lossless) {
    EXPECT_EQ(differentPixels(decoded, original), 0) << what;
  } else {
    EXPECT_LT(meanDifference(decoded, original), 3.0) << what;
  }
}

}  // namespace quillan::testing

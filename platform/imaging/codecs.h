// The pieces behind imaging.h: the PCX codec, the structure checks that Qt's
// readers leave out, and whole-file reads and safe writes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <string>

#include "quillan/platform/imaging.h"

namespace quillan::platform::imaging {

inline Status failure(Error error, std::string message) { return Status{error, std::move(message)}; }

// Whether a width x height picture is beyond kMaxImageBytes; each side is
// bounded first so that the product cannot overflow.
inline bool tooLarge(qint64 width, qint64 height) {
  constexpr qint64 maxPixels = kMaxImageBytes / 4;
  return width > maxPixels || height > maxPixels || width * height > maxPixels;
}

// PCX: 1-bit, 2-bit and 4-bit packed, 1-bit planar up to 16 colours, 8-bit
// with the 256-colour palette and 24-bit in three planes, RLE or raw.
Loaded decodePcx(QByteArrayView bytes);
// 8-bit palette when the image has at most 256 colours, else 24-bit; RLE.
Status encodePcx(const QImage& image, QByteArray* out);

// Truncation checks for the formats whose Qt readers return a partial
// image as a success: BMP and JPEG. Ok when the data can be handed to Qt.
Status checkBmpStructure(QByteArrayView bytes);
Status checkJpegStructure(QByteArrayView bytes);

// The whole file, or NoSuchFile / ReadFailed / TooLarge.
Status readWholeFile(const std::string& path, QByteArray* out);
// Writes bytes to a new file in path's folder, flushes it to disk and renames
// it to path (replacing a file there only when replace is true).
Status writeFileSafely(const std::string& path, QByteArrayView bytes, bool replace);

}  // namespace quillan::platform::imaging

// Qt's BMP reader fills the rows a short file lacks and its JPEG reader
// patches a cut stream with a warning; both then report success. These
// walks find the end the header promises before the data reaches Qt.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "codecs.h"

namespace quillan::platform::imaging {
namespace {

qint64 le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
qint64 le32(const std::uint8_t* p) {
  return static_cast<qint64>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24));
}
qint64 le32Signed(const std::uint8_t* p) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(le32(p))); }

enum BmpCompression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

}  // namespace

Status checkBmpStructure(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qint64 size = bytes.size();
  if (size < 18) return failure(Error::Truncated, "the BMP header is incomplete");
  const qint64 dataOffset = le32(p + 10);
  const qint64 headerSize = le32(p + 14);
  if (14 + headerSize > size) return failure(Error::Truncated, "the BMP header is incomplete");
  qint64 width = 0, height = 0, bitsPerPixel = 0, compression = kRgb, imageBytes = 0;
  if (headerSize == 12) {
    width = le16(p + 18);
    height = le16(p + 20);
    bitsPerPixel = le16(p + 24);
  } else if (headerSize >= 40) {
    width = le32Signed(p + 18);
    height = le32Signed(p + 22);
    bitsPerPixel = le16(p + 28);
    compression = le32(p + 30);
    imageBytes = le32(p + 34);
  } else {
    return {};  // a header Qt will judge
  }
  if (height < 0) height = -height;  // stored top-down
  if (width <= 0 || height == 0) return failure(Error::Corrupt, "the BMP image has no pixels");
  if (tooLarge(width, height)) {
    return failure(Error::TooLarge, "the BMP image of " + std::to_string(width) + " x " + std::to_string(height) +
                                        " pixels is too large");
  }
  qint64 needed = 0;
  if (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields) {
    needed = (width * bitsPerPixel + 31) / 32 * 4 * height;
  } else if (compression == kRle8 || compression == kRle4) {
    needed = imageBytes;
  }
  if (dataOffset + needed > size) {
    return failure(Error::Truncated, "the BMP pixel data is incomplete (" +
                                         std::to_string(std::max<qint64>(0, size - dataOffset)) + " of " +
                                         std::to_string(needed) + " bytes)");
  }
  return {};
}

Status checkJpegStructure(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qsizetype size = bytes.size();
  const auto truncated = [] { return failure(Error::Truncated, "the JPEG file ends before its image does"); };
  // The next 0xFF at or after at, or size.
  const auto nextFF = [&](qsizetype at) {
    const void* hit = at < size ? std::memchr(p + at, 0xFF, static_cast<size_t>(size - at)) : nullptr;
    return hit ? static_cast<const std::uint8_t*>(hit) - p : size;
  };
  if (size < 2 || p[0] != 0xFF || p[1] != 0xD8) return failure(Error::Corrupt, "not a JPEG file");
  bool frame = false;
  bool scan = false;
  qsizetype at = 2;
  for (;;) {
    // Stray bytes between segments are skipped, as the decoder does.
    at = nextFF(at);
    while (at < size && p[at] == 0xFF) ++at;
    if (at >= size) return truncated();
    const std::uint8_t marker = p[at++];
    if (marker == 0xD9) break;  // end of image
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (size - at < 2) return truncated();
    const int length = (p[at] << 8) | p[at + 1];
    if (length < 2) return failure(Error::Corrupt, "the JPEG file has a segment of a bad length");
    if (size - at < length) return truncated();
    at += length;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) frame = true;
    if (marker != 0xDA) continue;
    scan = true;
    // The coded data runs to the first marker that is neither a stuffed
    // zero nor a restart.
    for (;;) {
      at = nextFF(at);
      if (at + 1 >= size) return truncated();
      const std::uint8_t next = p[at + 1];
      if (next == 0xFF) {
        ++at;
      } else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
      } else {
        break;
      }
    }
  }
  if (!frame || !scan) return failure(Error::Corrupt, "the JPEG file holds no image");
  return {};
}

}  // namespace quillan::platform::imaging

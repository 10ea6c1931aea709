// PCX reader and writer. Every header field is checked against the data
// before anything is allocated: the decoded size is bounded by what the
// compressed bytes can expand to, so a small hostile file cannot ask for a
// huge image.
#include <QColor>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "codecs.h"

namespace quillan::platform::imaging {
namespace {

// Decodes PCX bytes into a QImage and encodes a QImage as PCX. Decoding goes from parseHeader to
// the palette and size checks, then decodeLine and storeRow take turns over one reused line
// buffer; the layout chosen by parseHeader settles how a row is unpacked and where its colours
// come from. Encoding asks toPalette for a 256-colour copy, falls back to three 8-bit planes when
// it gets a null image, and packs each plane of a row with encodeSegment. The packed layouts of 1
// to 4 bits are decoded but not written.
constexpr qsizetype kHeaderBytes = 128;
constexpr qsizetype kPaletteBytes = 769;  // the 0x0C marker and 256 RGB triples
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr int kMaxRun = 63;

// Version 3 files carry no palette of their own: the standard 16 colours.
constexpr std::array<QRgb, 16> kDefaultPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Numbers are stored low byte first: the bytes 0x80 0x02 read as 640.
int u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The inverse of u16. Bits above the low 16 are dropped, so encodePcx limits the image's sides
// before it stores them.
void put16(char* p, int v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

QRgb rgbAt(const std::uint8_t* p) { return qRgb(p[0], p[1], p[2]); }

// Palette256 is one byte a pixel with its colours at the end of the file; Rgb is three 8-bit
// planes with no table; Indexed packs 1 to 4 bits a pixel, over one or more planes, with colours
// from the header or a fixed table.
enum class Layout { Indexed, Palette256, Rgb };

struct Header {
  int version = 0;
  int encoding = 0;
  int bitsPerPixel = 0;
  int planes = 0;
  int bytesPerLine = 0;
  int width = 0;
  int height = 0;
  Layout layout = Layout::Indexed;
};

// Fills h and picks the layout. The checks here are what let the later code index without testing
// again: both sides are positive and a plane's line holds at least width pixels. h may be partly
// filled when the status is a failure.
Status parseHeader(const std::uint8_t* p, qsizetype size, Header* h) {
  if (size < kHeaderBytes) {
    return failure(Error::Truncated,
                   "the PCX header is incomplete (" + std::to_string(size) + " of 128 bytes)");
  }
  if (p[0] != 0x0A) return failure(Error::Corrupt, "not a PCX file");
  h->version = p[1];
  if (h->version != 0 && (h->version < 2 || h->version > 5)) {
    return failure(Error::Corrupt, "unknown PCX version " + std::to_string(h->version));
  }
  h->encoding = p[2];
  if (h->encoding > 1) return failure(Error::Corrupt, "unknown PCX encoding " + std::to_string(h->encoding));
  h->bitsPerPixel = p[3];
  h->planes = p[65];
  h->bytesPerLine = u16(p + 66);
  // The window's corners are inclusive: 0 to 639 is 640 pixels. A right edge left of the left edge
  // gives zero or less and is refused below.
  h->width = u16(p + 8) - u16(p + 4) + 1;
  h->height = u16(p + 10) - u16(p + 6) + 1;
  if (h->width <= 0 || h->height <= 0) {
    return failure(Error::Corrupt, "the PCX image has no pixels (its window is " + std::to_string(h->width) +
                                       " x " + std::to_string(h->height) + ")");
  }
  const int bpp = h->bitsPerPixel;
  if (bpp == 8 && h->planes == 1) {
    h->layout = Layout::Palette256;
  } else if (bpp == 8 && h->planes == 3) {
    h->layout = Layout::Rgb;
  } else if ((bpp == 1 || bpp == 2 || bpp == 4) && h->planes >= 1 && bpp * h->planes <= 4) {
    // The product of bits and planes is at most 4, so an index stays below 16 and its colours fit
    // the header's 48 palette bytes.
    h->layout = Layout::Indexed;
  } else {
    return failure(Error::Unsupported, "PCX images of " + std::to_string(bpp) + " bits in " +
                                           std::to_string(h->planes) + " planes are not supported");
  }
  // Bytes one plane needs for a line, rounded up: 5 pixels of 1 bit need 1 byte, 9 need 2. Lines
  // may be longer, since writers pad them; storeRow ignores the surplus.
  const qint64 needed = (qint64{h->width} * bpp + 7) / 8;
  if (h->bytesPerLine < needed) {
    return failure(Error::Corrupt, "the PCX lines of " + std::to_string(h->bytesPerLine) +
                                       " bytes cannot hold " + std::to_string(h->width) + " pixels");
  }
  if (tooLarge(h->width, h->height)) {
    return failure(Error::TooLarge, "the PCX image of " + std::to_string(h->width) + " x " +
                                        std::to_string(h->height) + " pixels is too large");
  }
  return {};
}

// Expands one line of planes * bytesPerLine bytes from data[*pos, end).
// A run may cross planes but never the end of the line.
Status decodeLine(const std::uint8_t* data, qsizetype* pos, qsizetype end, bool rle, std::uint8_t* line,
                  int lineBytes, int row) {
  const auto truncated = [row] {
    return failure(Error::Truncated, "the PCX image data ends at row " + std::to_string(row + 1));
  };
  qsizetype at = *pos;
  if (!rle) {
    if (end - at < lineBytes) return truncated();
    std::memcpy(line, data + at, static_cast<size_t>(lineBytes));
    *pos = at + lineBytes;
    return {};
  }
  int filled = 0;
  while (filled < lineBytes) {
    if (at >= end) return truncated();
    const std::uint8_t c = data[at++];
    // A byte with its top two bits clear or only one of them set stands for itself. With both set,
    // the low six bits count how often the next byte repeats: 0xC5 0x07 gives five bytes of 7.
    if ((c & 0xC0) != 0xC0) {
      line[filled++] = c;
      continue;
    }
    if (at >= end) return truncated();
    // A count of 0 is accepted: it uses up two input bytes and adds nothing to the line, and the
    // loop still ends because the input position moves on.
    const int count = c & 0x3F;
    if (count > lineBytes - filled) {
      return failure(Error::Corrupt, "a run of " + std::to_string(count) + " bytes overflows PCX row " +
                                         std::to_string(row + 1));
    }
    std::memset(line + filled, data[at++], static_cast<size_t>(count));
    filled += count;
  }
  *pos = at;
  return {};
}

// Writes the decoded line into row y. The image must have the format decodePcx creates for this
// layout: 32-bit for Rgb, 8-bit indexed for the others.
void storeRow(const Header& h, const std::uint8_t* line, QImage& image, int y) {
  const int bpl = h.bytesPerLine;
  switch (h.layout) {
    case Layout::Palette256:
      std::memcpy(image.scanLine(y), line, static_cast<size_t>(h.width));
      break;
    case Layout::Rgb: {
      QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      // The planes follow one another in the line, each bytesPerLine long, padding included;
      // stepping by width instead would shift green and blue on padded lines.
      const std::uint8_t* r = line;
      const std::uint8_t* g = line + bpl;
      const std::uint8_t* b = line + 2 * bpl;
      for (int x = 0; x < h.width; ++x) out[x] = qRgb(r[x], g[x], b[x]);
      break;
    }
    case Layout::Indexed: {
      // Packed pixels of bitsPerPixel in each plane; plane p gives the
      // index's bits from p * bitsPerPixel up.
      uchar* out = image.scanLine(y);
      const int bpp = h.bitsPerPixel;
      const int mask = (1 << bpp) - 1;
      for (int x = 0; x < h.width; ++x) {
        // The leftmost pixel sits in a byte's highest bits. With 2 bits a pixel, pixel 5 starts at
        // bit 10: byte 1, bit 2 of it, so the shift is 8 - 2 - 2 = 4.
        const int bit = x * bpp;
        const int shift = 8 - bpp - (bit & 7);
        int index = 0;
        for (int p = 0; p < h.planes; ++p) index |= ((line[p * bpl + (bit >> 3)] >> shift) & mask) << (p * bpp);
        out[x] = static_cast<uchar>(index);
      }
      break;
    }
  }
}

// Gives the colours for the two indexed layouts. For Palette256 the caller must have checked that
// the file is long enough and that the marker is in place.
QList<QRgb> colourTable(const Header& h, const std::uint8_t* file, qsizetype size) {
  QList<QRgb> table;
  if (h.layout == Layout::Palette256) {
    // Skips the marker, so p is 768 bytes before the end of the file.
    const std::uint8_t* p = file + size - kPaletteBytes + 1;
    for (int i = 0; i < 256; ++i) table.append(rgbAt(p + 3 * i));
  } else if (h.bitsPerPixel * h.planes == 1) {
    table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  } else {
    // One colour for each index storeRow can produce: four planes of 1 bit give 16, three give 8.
    // The header's triples start at byte 16.
    const int count = 1 << (h.bitsPerPixel * h.planes);
    for (int i = 0; i < count; ++i) table.append(h.version == 3 ? kDefaultPalette[i] : rgbAt(file + 16 + 3 * i));
  }
  return table;
}

// Run-length encodes n bytes into dst; runs stop at the end of the segment.
char* encodeSegment(const std::uint8_t* s, int n, char* dst) {
  int i = 0;
  while (i < n) {
    const std::uint8_t v = s[i];
    int run = 1;
    while (i + run < n && run < kMaxRun && s[i + run] == v) ++run;
    // A lone byte below 0xC0 is written as it is. A lone byte from 0xC0 up needs a count of one,
    // or a reader would take it for a count itself: 0xC8 becomes 0xC1 0xC8. Seventy equal bytes
    // become a run of 63 and a run of 7.
    if (run > 1 || (v & 0xC0) == 0xC0) *dst++ = static_cast<char>(0xC0 | run);
    *dst++ = static_cast<char>(v);
    i += run;
  }
  return dst;
}

bool isIndexed(const QImage& image) {
  return image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
         image.format() == QImage::Format_MonoLSB;
}

// An 8-bit copy of image (rgb: its 32-bit form unless indexed) with at most
// 256 colours, or a null image when it has more.
QImage toPalette(const QImage& image, const QImage& rgb) {
  // An indexed source keeps its own indexes and colour order. Its colours are made opaque, because
  // PCX stores no alpha.
  if (isIndexed(image)) {
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> table = indexed.colorTable();
    for (QRgb& c : table) c |= 0xFF000000u;
    table.resize(256, qRgb(0, 0, 0));
    indexed.setColorTable(table);
    return indexed;
  }
  QImage indexed(rgb.size(), QImage::Format_Indexed8);
  // A failed allocation looks like too many colours to the caller, which then writes three planes
  // from rgb.
  if (indexed.isNull()) return {};
  std::unordered_map<QRgb, int> index;
  QList<QRgb> table;
  QRgb last = 0;
  int lastIndex = -1;
  const int w = rgb.width();
  const int h = rgb.height();
  for (int y = 0; y < h; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Forcing the top byte keeps pixels that differ only there from counting as separate
      // colours.
      const QRgb c = in[x] | 0xFF000000u;
      // Neighbouring pixels often share a colour, so the map is searched only when the colour
      // changes.
      if (c != last || lastIndex < 0) {
        auto [it, added] = index.try_emplace(c, static_cast<int>(table.size()));
        if (added) {
          // The 257th distinct colour ends the attempt. Its index of 256 is already in the map,
          // but the map is dropped with the rest.
          if (table.size() == 256) return {};
          table.append(c);
        }
        last = c;
        lastIndex = it->second;
      }
      out[x] = static_cast<uchar>(lastIndex);
    }
  }
  // Filling up with black lets encodePcx read entries 0 to 255 without asking how many are in use.
  table.resize(256, qRgb(0, 0, 0));
  indexed.setColorTable(table);
  return indexed;
}

}  // namespace

Loaded decodePcx(QByteArrayView bytes) {
  Loaded result;
  result.format = Format::Pcx;
  const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qsizetype size = bytes.size();
  Header h;
  if (result.status = parseHeader(file, size, &h); !result.status) return result;

  qsizetype end = size;
  if (h.layout == Layout::Palette256) {
    // The size test comes first: it keeps the marker's position inside the file and behind the
    // header.
    if (size < kHeaderBytes + kPaletteBytes || file[size - kPaletteBytes] != kPaletteMarker) {
      result.status = failure(Error::Corrupt, "the PCX file has no 256-colour palette at its end");
      return result;
    }
    // The palette is cut off here so that a short image cannot decode its colours as pixels.
    end = size - kPaletteBytes;
  }
  const int lineBytes = h.planes * h.bytesPerLine;
  // Each input byte gives at most one output byte raw, or 63 in a run.
  const qint64 available = (end - kHeaderBytes) * (h.encoding == 1 ? kMaxRun : 1);
  // An example: 320 x 200 pixels of 8 bits need 64000 bytes, so run-length data of 1015 bytes
  // (63945 at best) is refused and 1016 bytes (64008) go on to decoding. Passing proves only that
  // the data could suffice; decodeLine still finds an early end.
  if (qint64{lineBytes} * h.height > available) {
    result.status = failure(Error::Truncated, "the PCX image data is too short for " + std::to_string(h.width) +
                                                  " x " + std::to_string(h.height) + " pixels");
    return result;
  }

  QImage image(h.width, h.height, h.layout == Layout::Rgb ? QImage::Format_RGB32 : QImage::Format_Indexed8);
  if (image.isNull()) {
    result.status = failure(Error::OutOfMemory, "not enough memory for the PCX image");
    return result;
  }
  if (h.layout != Layout::Rgb) image.setColorTable(colourTable(h, file, size));

  std::vector<std::uint8_t> line(static_cast<size_t>(lineBytes));
  qsizetype pos = kHeaderBytes;
  for (int y = 0; y < h.height; ++y) {
    if (result.status = decodeLine(file, &pos, end, h.encoding == 1, line.data(), lineBytes, y); !result.status) {
      return result;
    }
    storeRow(h, line.data(), image, y);
  }
  // The image is handed over only after the last row, so a failure halfway leaves result.image
  // null.
  result.image = std::move(image);
  return result;
}

Status encodePcx(const QImage& image, QByteArray* out) {
  out->clear();
  if (image.isNull()) return failure(Error::NoImage, "there is no image to save");
  const int w = image.width();
  const int h = image.height();
  // Lines are padded to an even length that the header must still hold.
  if (w > 65534 || h > 65535) return failure(Error::TooLarge, "a PCX image holds at most 65534 x 65535 pixels");

  const bool indexedSource = isIndexed(image);
  // Grey and true-colour images are brought to one 32-bit form, which serves both the colour count
  // in toPalette and the three-plane output.
  const QImage rgb = indexedSource ? QImage() : image.convertToFormat(QImage::Format_RGB32);
  if (!indexedSource && rgb.isNull()) return failure(Error::OutOfMemory, "not enough memory to save the image");
  const QImage indexed = toPalette(image, rgb);
  const bool palette = !indexed.isNull();
  const int planes = palette ? 1 : 3;
  const int bpl = w + (w & 1);  // lines of an even number of bytes
  const int lineBytes = planes * bpl;

  char header[kHeaderBytes] = {};
  header[0] = 0x0A;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  // The window starts at 0, 0, as the zeroed header has it, so the stored corner is one less than
  // the size.
  put16(header + 8, w - 1);
  put16(header + 10, h - 1);
  // Dots per metre to dots per inch: 3780 becomes 96. An image without a resolution gets 1 rather
  // than 0.
  const auto dpi = [](int dotsPerMeter) { return std::clamp(qRound(dotsPerMeter * 0.0254), 1, 65535); };
  put16(header + 12, dpi(image.dotsPerMeterX()));
  put16(header + 14, dpi(image.dotsPerMeterY()));
  // The first 16 colours are repeated in the header; decodePcx takes those of a 256-colour file
  // from the trailer instead.
  if (palette) {
    for (int i = 0; i < 16; ++i) {
      const QRgb c = indexed.color(i);
      header[16 + 3 * i] = static_cast<char>(qRed(c));
      header[17 + 3 * i] = static_cast<char>(qGreen(c));
      header[18 + 3 * i] = static_cast<char>(qBlue(c));
    }
  }
  header[65] = static_cast<char>(planes);
  put16(header + 66, bpl);
  put16(header + 68, 1);
  out->append(header, kHeaderBytes);

  // Zeroed once, and the rows write only w bytes of each plane, so the padding byte of an odd
  // width stays 0.
  std::vector<std::uint8_t> line(static_cast<size_t>(lineBytes), 0);
  std::vector<char> packed(static_cast<size_t>(2 * lineBytes));  // every byte a run of one at worst
  for (int y = 0; y < h; ++y) {
    if (palette) {
      std::memcpy(line.data(), indexed.constScanLine(y), static_cast<size_t>(w));
    } else {
      const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      std::uint8_t* r = line.data();
      std::uint8_t* g = r + bpl;
      std::uint8_t* b = g + bpl;
      for (int x = 0; x < w; ++x) {
        r[x] = static_cast<std::uint8_t>(qRed(in[x]));
        g[x] = static_cast<std::uint8_t>(qGreen(in[x]));
        b[x] = static_cast<std::uint8_t>(qBlue(in[x]));
      }
    }
    char* end = packed.data();
    // Packing plane by plane keeps a run from crossing into the next plane, which stricter readers
    // than decodeLine may not accept.
    for (int p = 0; p < planes; ++p) end = encodeSegment(line.data() + p * bpl, bpl, end);
    out->append(packed.data(), end - packed.data());
  }
  // Must come last: decodePcx looks for the marker exactly 769 bytes before the end.
  if (palette) {
    char trailer[kPaletteBytes];
    trailer[0] = static_cast<char>(kPaletteMarker);
    for (int i = 0; i < 256; ++i) {
      const QRgb c = indexed.color(i);
      trailer[1 + 3 * i] = static_cast<char>(qRed(c));
      trailer[2 + 3 * i] = static_cast<char>(qGreen(c));
      trailer[3 + 3 * i] = static_cast<char>(qBlue(c));
    }
    out->append(trailer, kPaletteBytes);
  }
  return {};
}

}  // namespace quillan::platform::imaging

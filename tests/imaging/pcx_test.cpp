// The PCX codec through the public interface: files made by hand for every
// depth the reader takes, what the writer chooses, and damaged files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "images.h"
#include "quillan/platform/imaging.h"

namespace imaging = quillan::platform::imaging;
using imaging::Error;
using imaging::Format;
using quillan::testing::blocks;
using quillan::testing::differentPixels;
using quillan::testing::gradient;

namespace {

// A 128-byte PCX header.
struct Header {
  // The defaults describe a version 5 file with run-length encoding and one plane of 8 bits; a
  // test changes just what it is about.
  int version = 5;
  int encoding = 1;
  int bitsPerPixel = 8;
  int planes = 1;
  // Both corners belong to the window, so the width is xmax - xmin + 1 and all zeros mean a
  // picture of one pixel.
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int bytesPerLine = 0;
  std::array<QRgb, 16> palette{};

  QByteArray bytes() const {
    // Bytes that are not set below stay zero.
    QByteArray b(128, '\0');
    const auto put16 = [&](int at, int v) {
      // 16-bit values go low byte first: 300 is 0x012C and is stored as 2C 01.
      b[at] = static_cast<char>(v & 0xFF);
      b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    b[0] = 0x0A;
    b[1] = static_cast<char>(version);
    b[2] = static_cast<char>(encoding);
    b[3] = static_cast<char>(bitsPerPixel);
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    // Sixteen triples fill bytes 16 to 63; the last one, for i = 15, lands on 61, 62 and 63.
    for (int i = 0; i < 16; ++i) {
      b[16 + 3 * i] = static_cast<char>(qRed(palette[i]));
      b[17 + 3 * i] = static_cast<char>(qGreen(palette[i]));
      b[18 + 3 * i] = static_cast<char>(qBlue(palette[i]));
    }
    b[65] = static_cast<char>(planes);
    put16(66, bytesPerLine);
    return b;
  }
};

// The line length is passed separately from the width, so that a case can pad its lines. The
// window starts at the origin, which makes xmax and ymax one less than the size.
Header sized(int bpp, int planes, int w, int h, int bpl) {
  Header hd;
  hd.bitsPerPixel = bpp;
  hd.planes = planes;
  hd.xmax = w - 1;
  hd.ymax = h - 1;
  hd.bytesPerLine = bpl;
  return hd;
}

// Every byte as a run of one: valid RLE that any reader must take.
QByteArray runsOfOne(const std::vector<std::uint8_t>& raw) {
  QByteArray out;
  for (std::uint8_t v : raw) {
    // The top two bits mark a count and the low six hold it, so 0xC1 means one. Values of 0xC0 and
    // up need such a prefix, or they would be taken for counts themselves.
    out.append(static_cast<char>(0xC1));
    out.append(static_cast<char>(v));
  }
  return out;
}

// Builds the 256-colour palette that ends an 8-bit file: the marker 0x0C and 256 triples, 1 + 768
// = 769 bytes.
QByteArray paletteTrailer(const std::function<QRgb(int)>& colour) {
  QByteArray out(1, '\x0C');
  for (int i = 0; i < 256; ++i) {
    out.append(static_cast<char>(qRed(colour(i))));
    out.append(static_cast<char>(qGreen(colour(i))));
    out.append(static_cast<char>(qBlue(colour(i))));
  }
  return out;
}

// Red rises while green falls, so a swapped channel or a wrong index changes the colour: index 2
// gives (2, 253, 14).
QRgb trailerColour(int i) { return qRgb(i, 255 - i, (i * 7) & 0xFF); }

// The colour index of a test pixel.
int indexAt(int x, int y, int colours) { return (x * 3 + y) % colours; }

// The raw scan lines of an indexed image: each plane packs its bits of the
// index, most significant pixel first, into bytesPerLine bytes.
std::vector<std::uint8_t> packedLines(const Header& hd, int w, int h) {
  const int bpp = hd.bitsPerPixel;
  // Bits per pixel and planes multiply the depth: 1 bit in 4 planes gives 16 colours, just as 4
  // bits in 1 plane do.
  const int colours = 1 << (bpp * hd.planes);
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    for (int p = 0; p < hd.planes; ++p) {
      // Starts as zeros because the loop below only sets bits; bytes beyond the width remain as
      // padding.
      std::vector<std::uint8_t> plane(static_cast<size_t>(hd.bytesPerLine), 0);
      for (int x = 0; x < w; ++x) {
        // Plane 0 takes the lowest bits of the index. With 1 bit in 4 planes, index 11 (binary
        // 1011) puts 1, 1, 0, 1 into planes 0 to 3.
        const int bits = (indexAt(x, y, colours) >> (p * bpp)) & ((1 << bpp) - 1);
        // With 2 bits per pixel, x = 5 falls into byte 10 / 8 = 1 and is shifted left by 8 - 2 - 2
        // = 4.
        plane[static_cast<size_t>(x * bpp / 8)] |= static_cast<std::uint8_t>(bits << (8 - bpp - (x * bpp) % 8));
      }
      // All planes of a row come before the next row starts.
      raw.insert(raw.end(), plane.begin(), plane.end());
    }
  }
  return raw;
}

TEST(PcxReader, ReadsEveryDepth) {
  // The standard 16 colours of files that carry no palette (version 3).
  const std::array<QRgb, 16> standard = {
      qRgb(0, 0, 0),       qRgb(0, 0, 170),     qRgb(0, 170, 0),     qRgb(0, 170, 170),
      qRgb(170, 0, 0),     qRgb(170, 0, 170),   qRgb(170, 85, 0),    qRgb(170, 170, 170),
      qRgb(85, 85, 85),    qRgb(85, 85, 255),   qRgb(85, 255, 85),   qRgb(85, 255, 255),
      qRgb(255, 85, 85),   qRgb(255, 85, 255),  qRgb(255, 255, 85),  qRgb(255, 255, 255),
  };
  std::array<QRgb, 16> own{};
  // Unlike the standard colours at every index, so a reader that picks the wrong palette is
  // noticed. Index 0 is (0, 255, 0) here and black there.
  for (int i = 0; i < 16; ++i) own[i] = qRgb(i * 16, 255 - i * 16, i * 5);

  // Rows that stop after bpl get version 5, run-length encoding and a window at the origin from
  // the defaults.
  struct Case {
    const char* what;
    int bpp, planes, w, h, bpl;
    int version = 5;
    int encoding = 1;
    int xmin = 0, ymin = 0;
  } cases[] = {
      {"mono, odd width", 1, 1, 13, 3, 2},
      {"mono, padded lines", 1, 1, 13, 3, 4},
      {"4 colours packed", 2, 1, 9, 4, 4},
      {"16 colours in 4 planes", 1, 4, 11, 5, 2},
      {"16 colours packed", 4, 1, 7, 3, 4},
      {"16 standard colours", 1, 4, 11, 5, 2, 3},
      {"256 colours, odd width", 8, 1, 37, 6, 38},
      {"256 colours, raw", 8, 1, 5, 4, 6, 5, 0},
      {"24-bit, odd width", 8, 3, 37, 6, 38},
      {"24-bit, window off the origin", 8, 3, 4, 3, 4, 5, 1, 100, 7},
  };
  for (const Case& c : cases) {
    Header hd = sized(c.bpp, c.planes, c.w, c.h, c.bpl);
    hd.version = c.version;
    hd.encoding = c.encoding;
    hd.xmin = c.xmin;
    // Both corners move together, which keeps the size: with xmin 100 and width 4, xmax becomes
    // 103.
    hd.xmax += c.xmin;
    hd.ymin = c.ymin;
    hd.ymax += c.ymin;
    hd.palette = own;
    // Follows the depth. Three planes hold the colour itself, 8 bits look it up in the trailer,
    // and 1 bit is black or white even though the header carries a palette. The other depths use
    // the header palette, except in version 3, where the standard colours apply.
    const auto expected = [&](int x, int y) -> QRgb {
      if (c.planes == 3) return qRgb(x * 5, y * 40, (x * y * 3) & 0xFF);
      if (c.bpp == 8) return trailerColour(indexAt(x, y, 256));
      const int i = indexAt(x, y, 1 << (c.bpp * c.planes));
      if (c.bpp * c.planes == 1) return i ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      return c.version == 3 ? standard[i] : own[i];
    };
    std::vector<std::uint8_t> raw;
    if (c.planes == 3) {
      for (int y = 0; y < c.h; ++y) {
        // A 24-bit row is stored as a full line of red, then green, then blue, each bpl bytes
        // long. Positions past the width get zero.
        for (int channel = 0; channel < 3; ++channel) {
          for (int x = 0; x < c.bpl; ++x) {
            const QRgb p = x < c.w ? expected(x, y) : 0;
            raw.push_back(static_cast<std::uint8_t>(channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p)));
          }
        }
      }
    } else {
      raw = packedLines(hd, c.w, c.h);
    }
    QByteArray file = hd.bytes();
    file += c.encoding == 1 ? runsOfOne(raw) : QByteArray(reinterpret_cast<const char*>(raw.data()), raw.size());
    // Only 8-bit files with a single plane have their palette at the end.
    if (c.bpp == 8 && c.planes == 1) file += paletteTrailer(trailerColour);

    const imaging::Loaded loaded = imaging::decodeImage(file);
    ASSERT_TRUE(loaded.status) << c.what << ": " << loaded.status.message;
    EXPECT_EQ(loaded.format, Format::Pcx);
    ASSERT_EQ(loaded.width(), c.w) << c.what;
    ASSERT_EQ(loaded.height(), c.h) << c.what;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      // qRgb yields an alpha of 255, so the same alpha is forced onto the loaded pixel and only
      // the colour is compared.
      for (int x = 0; x < c.w; ++x) wrong += (loaded.image.pixel(x, y) | 0xFF000000u) != expected(x, y);
    }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

// Runs as other writers make them: the longest run of 63, a run of zero,
// a run that carries on from one plane into the next.
TEST(PcxReader, ReadsRunsUpToTheEndOfTheLine) {
  const int w = 70;
  // One row of three 70-byte planes needs 210 bytes, and the runs below add up to that: 63 + 0 + 9
  // + 63 + 4 + 2 + 63 + 6.
  Header hd = sized(8, 3, w, 1, w);
  QByteArray file = hd.bytes();
  const char data[] = {
      '\xFF', '\x10',          // red 0..62: 63 x 0x10
      '\xC0', '\x55',          // a run of nothing
      '\xC9', '\x20',          // red 63..69 and green 0..1: 9 x 0x20
      '\xFF', '\x30', '\xC4', '\x30',  // green 2..68
      '\xC2', '\x40',          // green 69, blue 0
      '\xFF', '\x50', '\xC6', '\x50',  // blue 1..69
  };
  // The array is made of single characters without a closing zero, so sizeof counts the data
  // alone.
  file.append(data, sizeof data);
  const imaging::Loaded loaded = imaging::decodeImage(file);
  ASSERT_TRUE(loaded.status) << loaded.status.message;
  const auto at = [&](int x) { return loaded.image.pixel(x, 0) & 0xFFFFFFu; };
  // Pixels on both sides of the run boundaries are checked: blue changes after pixel 0, red after
  // 62 and green after 68.
  EXPECT_EQ(at(0), 0x102040u);
  EXPECT_EQ(at(1), 0x102050u);
  EXPECT_EQ(at(62), 0x103050u);
  EXPECT_EQ(at(63), 0x203050u);
  EXPECT_EQ(at(69), 0x204050u);
}

TEST(PcxWriter, PaletteUpTo256ColoursElseRgbAndBothLossless) {
  QImage mono(13, 4, QImage::Format_Mono);
  // Neither colour is black or white, so the writer has to take them from the colour table.
  mono.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 90)});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 13; ++x) mono.setPixel(x, y, (x + y) % 3 == 0);
  }
  // 81 pixels cannot exceed 256 colours, which is why this picture is expected to have a single
  // plane.
  QImage translucent = gradient(9, 9).convertToFormat(QImage::Format_ARGB32);
  translucent.setPixel(0, 0, qRgba(10, 20, 30, 40));
  struct Case {
    const char* what;
    QImage image;
    int planes;
    // A block of 200 splits into 63 + 63 + 63 + 11, four pairs or 8 bytes. The 8-bit case takes 5
    // blocks x 8 x 20 rows = 800 bytes plus 128 and 769, or 1697 in all; the 24-bit case takes 3 x
    // 40 x 300 + 128 = 36128.
    qsizetype maxBytes = 0;  // the runs must keep the file under this
  } cases[] = {
      {"12 colours, odd width", blocks(37, 5, 12, 70), 1},
      {"exactly 256 colours", blocks(256, 3, 256, 1), 1},
      {"257 colours", blocks(257, 3, 257, 1), 3},
      {"smooth colours", gradient(37, 23), 3},
      {"an 8-bit image", gradient(16, 16).convertToFormat(QImage::Format_Indexed8), 1},
      {"a 1-bit image", mono, 1},
      {"alpha is dropped", translucent, 1},
      {"rows of long runs, 8-bit", blocks(1000, 20, 5, 200), 1, 2000},
      {"rows of long runs, 24-bit", blocks(1000, 300, 300, 200), 3, 40000},
  };
  for (const Case& c : cases) {
    QByteArray file;
    ASSERT_TRUE(imaging::encodeImage(c.image, Format::Pcx, &file)) << c.what;
    const int w = c.image.width();
    // The bytes are made unsigned first, because a signed char of 0x80 or more would spread its
    // sign over the high byte.
    const auto u16 = [&](int at) { return static_cast<std::uint8_t>(file[at]) | static_cast<std::uint8_t>(file[at + 1]) << 8; };
    EXPECT_EQ(file[0], '\x0A') << c.what;
    EXPECT_EQ(file[3], '\x08') << c.what;
    EXPECT_EQ(file[65], static_cast<char>(c.planes)) << c.what;
    EXPECT_EQ(u16(8) + 1, w) << c.what;
    EXPECT_EQ(u16(10) + 1, c.image.height()) << c.what;
    // A line has to cover the width and have an even length, so 37 pixels need at least 38 bytes.
    EXPECT_TRUE(u16(66) >= w && u16(66) % 2 == 0) << c.what << ": bytes per line " << u16(66);
    if (c.planes == 1) {
      // The palette is found by counting back from the end, so its marker must sit exactly 769
      // bytes before it.
      EXPECT_EQ(file[file.size() - 769], '\x0C') << c.what;
    }
    if (c.maxBytes) {
      EXPECT_LT(file.size(), c.maxBytes) << c.what;
    }

    const imaging::Loaded loaded = imaging::decodeImage(file);
    ASSERT_TRUE(loaded.status) << c.what << ": " << loaded.status.message;
    EXPECT_EQ(differentPixels(loaded.image, c.image), 0) << c.what;
  }
}

TEST(PcxReader, DamagedFilesGiveErrors) {
  const Header rgb4x2 = sized(8, 3, 4, 2, 4);
  // 4 x 2 pixels in 3 planes make 24 values, or 48 bytes as runs of one; the single-plane picture
  // needs 8 values.
  const QByteArray rgbData = runsOfOne(std::vector<std::uint8_t>(24, 0x80));
  const Header grey4x2 = sized(8, 1, 4, 2, 4);
  const QByteArray greyData = runsOfOne(std::vector<std::uint8_t>(8, 0x80));
  const QByteArray palette = paletteTrailer(trailerColour);
  // Takes the header by value, so a change made for one case does not reach the next.
  const auto with = [](Header hd, const std::function<void(Header&)>& change) {
    change(hd);
    return hd.bytes();
  };
  // Most cases change one thing. In the 4-byte line, runs of 5 and 3 give the right total of 8 but
  // cross the line's end; in the 12-byte line of three planes, 11 + 2 goes one too far. Dropping 2
  // bytes removes a whole pair, dropping 1 leaves a count without its value. The file without a
  // palette has the right length but lacks the 0x0C marker.
  struct Case {
    const char* what;
    QByteArray file;
    Error error;
  } cases[] = {
      {"header cut short", rgb4x2.bytes().left(100), Error::Truncated},
      {"window of no width", with(rgb4x2, [](Header& h) { h.xmin = 10; h.xmax = 9; }) + rgbData, Error::Corrupt},
      {"window of no height", with(rgb4x2, [](Header& h) { h.ymin = 1; h.ymax = 0; }) + rgbData, Error::Corrupt},
      {"huge window", with(rgb4x2, [](Header& h) { h.xmax = h.ymax = 65534; h.bytesPerLine = 65535; }) + rgbData,
       Error::TooLarge},
      {"large window, little data", with(grey4x2, [](Header& h) { h.xmax = h.ymax = 7999; h.bytesPerLine = 8000; }) +
                                        greyData + palette,
       Error::Truncated},
      {"lines too short for the width", with(rgb4x2, [](Header& h) { h.bytesPerLine = 3; }) + rgbData, Error::Corrupt},
      {"no bytes per line", with(rgb4x2, [](Header& h) { h.bytesPerLine = 0; }) + rgbData, Error::Corrupt},
      {"two planes of 8 bits", with(rgb4x2, [](Header& h) { h.planes = 2; }) + rgbData, Error::Unsupported},
      {"four planes of 4 bits", with(rgb4x2, [](Header& h) { h.planes = 4; h.bitsPerPixel = 4; }) + rgbData,
       Error::Unsupported},
      {"run past the end of the line", grey4x2.bytes() + QByteArray("\xC5\x11\xC3\x11", 4) + palette, Error::Corrupt},
      {"run past the last plane", rgb4x2.bytes() + QByteArray("\xCB\x22\xC2\x22", 4) + rgbData, Error::Corrupt},
      {"data ends in the last row", rgb4x2.bytes() + rgbData.left(rgbData.size() - 2), Error::Truncated},
      {"run without its value", rgb4x2.bytes() + rgbData.left(rgbData.size() - 1), Error::Truncated},
      {"raw data ends early", with(rgb4x2, [](Header& h) { h.encoding = 0; }) + QByteArray(23, 'x'), Error::Truncated},
      {"no palette", grey4x2.bytes() + greyData + QByteArray(769, '\x01'), Error::Corrupt},
      {"palette cut short", grey4x2.bytes() + greyData + palette.left(700), Error::Corrupt},
      {"unknown version", with(rgb4x2, [](Header& h) { h.version = 7; }) + rgbData, Error::UnknownFormat},
      {"unknown encoding", with(rgb4x2, [](Header& h) { h.encoding = 2; }) + rgbData, Error::UnknownFormat},
  };
  // Whatever the damage, the result must carry the expected error, some message and no image, not
  // a partly decoded one.
  for (const Case& c : cases) {
    const imaging::Loaded loaded = imaging::decodeImage(c.file);
    EXPECT_EQ(loaded.status.error, c.error) << c.what << ": " << loaded.status.message;
    EXPECT_FALSE(loaded.status.message.empty()) << c.what;
    EXPECT_TRUE(loaded.image.isNull()) << c.what;
  }
}

}  // namespace

// Image files: round trips, format by content, conversion, failed saves and unreadable files.
#include "quillan/platform/imaging.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "images.h"
#include "temp_folder.h"

namespace imaging = quillan::platform::imaging;
using imaging::Error;
using imaging::Format;
using quillan::testing::blocks;
using quillan::testing::expectSamePicture;
using quillan::testing::gradient;
using quillan::testing::TempFolder;

namespace {

// Saves, loads and converts pictures through the imaging interface in temporary folders, and
// checks the pixels, the reported format, the error code and the names left in the folder. The
// helpers turn encoded bytes into file content, list a folder and test how a message begins.
// Successful saves are loaded again and compared with the source picture, exactly or, for JPEG,
// within a mean error. Failed saves are judged by what they leave behind: the same names and the
// same old content. Failed loads must give the expected error, and most are also checked for a
// null image and a message that starts with the path.
std::string asText(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<size_t>(bytes.size())); }

// A failed encoding is recorded with EXPECT_TRUE, since gtest's ASSERT macros need a function that
// returns void; the test then goes on with whatever bytes there are.
QByteArray encoded(const QImage& image, Format format) {
  QByteArray bytes;
  EXPECT_TRUE(imaging::encodeImage(image, format, &bytes)) << imaging::formatName(format);
  return bytes;
}

// A set makes the comparison independent of the order in which the directory is listed.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Searching backwards from position 0 can match at the very start only, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(ImageFiles, RoundTripThroughEveryFormat) {
  struct Case {
    const char* name;
    QImage image;
    Format format;
    bool lossless;
  } cases[] = {
      {"render.BMP", gradient(37, 23), Format::Bmp, true},
      {"render.bmp", blocks(64, 48, 20, 5).convertToFormat(QImage::Format_Indexed8), Format::Bmp, true},
      {"render.JPG", gradient(64, 48), Format::Jpeg, false},
      {"render.jpeg", gradient(31, 17), Format::Jpeg, false},
      {"render.TIF", gradient(37, 23), Format::Tiff, true},
      {"render.tiff", blocks(64, 48, 20, 5), Format::Tiff, true},
      {"render.PCX", blocks(37, 5, 12, 70), Format::Pcx, true},
      {"render.pcx", gradient(37, 23), Format::Pcx, true},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case lets the check below expect exactly one name in it.
    TempFolder dir;
    const std::string path = dir.file(c.name);
    // The names mix upper and lower case and both spellings of an extension, such as .JPG and
    // .jpeg, and must map to the same format.
    ASSERT_EQ(imaging::formatOfPath(path), c.format) << c.name;
    const imaging::Status saved = imaging::saveImage(c.image, path);
    ASSERT_TRUE(saved) << c.name << ": " << saved.message;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{c.name}) << "no temporary file is left";

    const imaging::Loaded loaded = imaging::loadImage(path);
    ASSERT_TRUE(loaded.status) << c.name << ": " << loaded.status.message;
    EXPECT_EQ(loaded.format, c.format) << c.name;
    EXPECT_EQ(loaded.width(), c.image.width()) << c.name;
    EXPECT_EQ(loaded.height(), c.image.height()) << c.name;
    expectSamePicture(loaded.image, c.image, c.lossless, c.name);
  }
}

TEST(ImageFiles, FormatComesFromContentNotName) {
  const QImage image = gradient(40, 30);
  struct Case {
    const char* name;
    Format written;
  } cases[] = {
      {"TEMPREN.DAT", Format::Bmp},
      {"photo.bmp", Format::Jpeg},
      {"scan.pcx", Format::Tiff},
      {"no-extension", Format::Pcx},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    // The format is passed explicitly here, so the name has no say in what is written: photo.bmp
    // holds JPEG data and no-extension holds PCX. The load below gets just the path and must still
    // report the written format.
    ASSERT_TRUE(imaging::saveImage(image, path, c.written)) << c.name;
    const imaging::Loaded loaded = imaging::loadImage(path);
    ASSERT_TRUE(loaded.status) << c.name << ": " << loaded.status.message;
    EXPECT_EQ(loaded.format, c.written) << c.name;
    expectSamePicture(loaded.image, image, c.written != Format::Jpeg, c.name);
  }
}

// The rendering arrives as a BMP named TEMPREN.DAT and leaves in the format
// the user chose.
TEST(ImageFiles, ConvertsTheRenderingToTheChosenFormat) {
  TempFolder dir;
  const QImage rendering = gradient(48, 27);
  // The source is written once and read again for every target, so a conversion must leave it in
  // place.
  const std::string temp = dir.write("TEMPREN.DAT", asText(encoded(rendering, Format::Bmp)));
  struct Case {
    const char* target;
    Format format;
  } cases[] = {
      {"Image.BMP", Format::Bmp}, {"Image2.JPG", Format::Jpeg}, {"Image3.TIF", Format::Tiff},
      {"Image4.PCX", Format::Pcx}, {"image5.pcx", Format::Pcx},
  };
  for (const Case& c : cases) {
    const imaging::Status converted = imaging::convertImage(temp, dir.file(c.target));
    ASSERT_TRUE(converted) << c.target << ": " << converted.message;
    const imaging::Loaded loaded = imaging::loadImage(dir.file(c.target));
    ASSERT_TRUE(loaded.status) << c.target << ": " << loaded.status.message;
    EXPECT_EQ(loaded.format, c.format) << c.target;
    expectSamePicture(loaded.image, rendering, c.format != Format::Jpeg, c.target);
  }
  // A missing rendering converts to nothing.
  const imaging::Status missing = imaging::convertImage(dir.file("GONE.DAT"), dir.file("Image6.BMP"));
  // The error is that of the missing source, and the target must not exist afterwards, not even as
  // an empty file.
  EXPECT_EQ(missing.error, Error::NoSuchFile);
  EXPECT_FALSE(std::filesystem::exists(dir.file("Image6.BMP")));
}

TEST(ImageFiles, FailedSaveChangesNothing) {
  const QImage image = gradient(20, 10);
  struct Case {
    const char* name;
    bool nullImage;
    bool replace;
    Error error;
  } cases[] = {
      {"picture.png", false, true, Error::UnknownExtension},
      {"picture", false, true, Error::UnknownExtension},
      {"missing/picture.bmp", false, true, Error::WriteFailed},
      {"empty.bmp", true, true, Error::NoImage},
      {"taken.BMP", false, false, Error::Exists},
      {"folder.bmp", false, true, Error::WriteFailed},
  };
  TempFolder dir;
  const std::string old = "the old file";
  dir.write("taken.BMP", old);
  // A directory already bears the target's name, so the finished picture cannot take its place and
  // the save has to report WriteFailed.
  std::filesystem::create_directory(dir.file("folder.bmp"));
  // Taken after the setup, so the old file and the directory are part of the state that each
  // failed save must preserve.
  const std::set<std::string> before = namesIn(dir.path());
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    imaging::SaveOptions options;
    options.replaceExisting = c.replace;
    const imaging::Status status = imaging::saveImage(c.nullImage ? QImage() : image, path, options);
    EXPECT_EQ(status.error, c.error) << c.name << ": " << status.message;
    EXPECT_TRUE(startsWith(status.message, path + ": ")) << status.message;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
  }
  // The names alone would not show an overwritten file, so the content is compared as well.
  EXPECT_EQ(TempFolder::read(dir.file("taken.BMP")), old);
  // Replacing is the default.
  ASSERT_TRUE(imaging::saveImage(image, dir.file("taken.BMP")));
  EXPECT_EQ(imaging::loadImage(dir.file("taken.BMP")).format, Format::Bmp);
}

// A write that fails half-way (here: the process may not write files larger
// than 4 KB) must leave the existing file as it was and no part file behind.
TEST(ImageFiles, WriteFailingHalfWayKeepsTheOldFile) {
  TempFolder dir;
  // Encoded and written before the limit is lowered; an 8 x 8 bitmap is far below 4096 bytes
  // anyway.
  const std::string old = asText(encoded(gradient(8, 8), Format::Bmp));
  const std::string path = dir.write("Image.BMP", old);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // the write fails with an error that saveImage can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit changes. The hard limit stays as it was, so an unprivileged process can
  // raise the soft one again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Even at one byte a pixel, 200 x 200 needs 40000 bytes, so the limit is hit after part of the
  // data has been written.
  const imaging::Status status = imaging::saveImage(gradient(200, 200), path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  // The checks wait until the limit and the handler are restored, so that output from a failing
  // check is not subject to them.
  EXPECT_EQ(status.error, Error::WriteFailed) << status.message;
  EXPECT_EQ(TempFolder::read(path), old);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Image.BMP"});
}

TEST(ImageFiles, UnreadableFilesGiveErrors) {
  TempFolder dir;
  const QByteArray bmp = encoded(gradient(40, 30), Format::Bmp);
  const QByteArray jpg = encoded(gradient(40, 30), Format::Jpeg);
  const QByteArray tif = encoded(gradient(40, 30), Format::Tiff);
  // A BMP with its info header's width and height replaced.
  const auto bmpOfSize = [&](qint32 w, qint32 h) {
    QByteArray b = bmp;
    for (int i = 0; i < 4; ++i) {
      // The width is at offset 18 and the height at 22, lowest byte first. 100000 is 0x186A0, so
      // it is stored as A0 86 01 00.
      b[18 + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
      b[22 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    return b;
  };
  std::filesystem::create_directory(dir.file("folder.bmp"));
  // Opening a pipe for reading normally waits for a writer, and there is none here, so the loader
  // has to turn it down without blocking.
  ASSERT_EQ(::mkfifo(dir.file("pipe.bmp").c_str(), 0600), 0);
  // The cuts fall at telling places: 10 bytes is less than a BMP file header of 14, dropping 2
  // bytes from the JPEG removes its end marker, and 64 bytes is half a PCX header. The huge bitmap
  // claims 10000000000 pixels but carries the data of 1200.
  struct Case {
    const char* name;
    QByteArray content;  // written unless the name is already there
    Error error;
  } cases[] = {
      {"missing.bmp", {}, Error::NoSuchFile},
      {"folder.bmp", {}, Error::ReadFailed},
      {"pipe.bmp", {}, Error::ReadFailed},
      {"empty.bmp", QByteArray(""), Error::UnknownFormat},
      {"notes.bmp", QByteArray("just some text, not a picture"), Error::UnknownFormat},
      {"header.bmp", bmp.left(10), Error::Truncated},
      {"half.bmp", bmp.left(bmp.size() / 2), Error::Truncated},
      {"last-byte.bmp", bmp.left(bmp.size() - 1), Error::Truncated},
      {"no-width.bmp", bmpOfSize(0, 30), Error::Corrupt},
      {"no-height.bmp", bmpOfSize(40, 0), Error::Corrupt},
      {"huge.bmp", bmpOfSize(100000, 100000), Error::TooLarge},
      {"cut.jpg", jpg.left(jpg.size() * 9 / 10), Error::Truncated},
      {"no-end.jpg", jpg.left(jpg.size() - 2), Error::Truncated},
      {"start-only.jpg", jpg.left(3), Error::Truncated},
      {"half.tif", tif.left(tif.size() / 2), Error::Corrupt},
      {"header.pcx", encoded(gradient(4, 4), Format::Pcx).left(64), Error::Truncated},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    // The directory and the pipe exist already and are skipped; writing to the pipe would block as
    // well. missing.bmp does not exist either, so it has to be excluded by name.
    if (!std::filesystem::exists(path) && std::string(c.name) != "missing.bmp") dir.write(c.name, asText(c.content));
    const imaging::Loaded loaded = imaging::loadImage(path);
    EXPECT_EQ(loaded.status.error, c.error) << c.name << ": " << loaded.status.message;
    EXPECT_TRUE(loaded.image.isNull()) << c.name;
    // The path and ": " take up the path's size plus 2, so at least 7 characters of explanation
    // must follow.
    EXPECT_TRUE(startsWith(loaded.status.message, path + ": ") && loaded.status.message.size() > path.size() + 8)
        << loaded.status.message;
  }
}

// Inputs the fuzz target found: header sizes whose products overflowed.
TEST(ImageFiles, FuzzFindingsGiveErrors) {
  struct Case {
    const char* file;
    Error error;
  } cases[] = {
      {"bmp-size-overflow-1.bmp", Error::TooLarge},
      {"bmp-size-overflow-2.bmp", Error::TooLarge},
  };
  // The macro has to expand to a string literal, because it is joined to "/" by literal
  // concatenation.
  const std::string folder = IMAGING_FUZZ_FINDINGS "/";
  for (const Case& c : cases) {
    const imaging::Loaded loaded = imaging::loadImage(folder + c.file);
    EXPECT_EQ(loaded.status.error, c.error) << c.file << ": " << loaded.status.message;
  }
}

}  // namespace

// Image files: load, size, save and convert. BMP, JPG and TIF go through Qt's
// image I/O; PCX through a codec of our own. A file is recognised by its
// content, never by its name (the ray tracer writes a BMP named TEMPREN.DAT);
// a file is saved in the format of its path's extension, in either case.
//
// Nothing here throws and nothing needs a display. Reading a damaged or
// hostile file gives an error result, never a crash or a huge allocation;
// a failed save leaves any existing file at the path as it was.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <string>
#include <string_view>

namespace quillan::platform::imaging {

enum class Format { Unknown, Bmp, Jpeg, Tiff, Pcx };

// "BMP", "JPG", "TIF", "PCX"; "" for Unknown.
std::string_view formatName(Format format);
// The format a file's first bytes show; Unknown when they match none.
Format formatOfContent(QByteArrayView bytes);
// The format a path's extension names (BMP, DIB, JPG, JPEG, TIF, TIFF, PCX in
// any case); Unknown for any other extension or none.
Format formatOfPath(std::string_view path);

enum class Error {
  None,
  NoSuchFile,        // nothing at the path
  ReadFailed,        // a folder, no permission, an I/O error
  UnknownFormat,     // the content is none of the four formats
  Truncated,         // the file ends before its image does
  Corrupt,           // a header field or the data is inconsistent
  Unsupported,       // a valid file of a kind this reader does not handle
  TooLarge,          // beyond the size limits below
  OutOfMemory,
  NoImage,           // saving a null image
  UnknownExtension,  // saving to a path whose extension names no format
  Exists,            // saving without replace onto an existing file
  WriteFailed,       // the folder is missing or not writable, the disk is full
};

struct Status {
  Error error = Error::None;
  std::string message;  // empty on success; otherwise a sentence for the user
  bool ok() const { return error == Error::None; }
  explicit operator bool() const { return ok(); }
};

// Limits that keep a hostile file from taking the machine's memory.
inline constexpr qint64 kMaxFileBytes = qint64{1} << 30;
inline constexpr qint64 kMaxImageBytes = qint64{1} << 30;  // decoded, 4 bytes a pixel

struct Loaded {
  QImage image;  // null unless status is ok
  Format format = Format::Unknown;
  Status status;
  int width() const { return image.width(); }
  int height() const { return image.height(); }
};

// Reads and decodes the file at path; the message of a failure names the path.
Loaded loadImage(const std::string& path);
// Decodes an image held in memory.
Loaded decodeImage(QByteArrayView bytes);

struct SaveOptions {
  int jpegQuality = 90;         // 0..100
  bool replaceExisting = true;  // false: Error::Exists when the path is taken
};

// Encodes image in format into out (cleared first).
Status encodeImage(const QImage& image, Format format, QByteArray* out, const SaveOptions& options = {});
// Saves image at path in the format of the path's extension. The bytes go to
// a temporary file in the same folder, which then takes the path's name, so
// a reader never sees half a file and a failure changes nothing.
Status saveImage(const QImage& image, const std::string& path, const SaveOptions& options = {});
// The same in a given format, whatever the path's name (TEMPREN.DAT).
Status saveImage(const QImage& image, const std::string& path, Format format, const SaveOptions& options = {});
// Loads source (whatever its name) and saves it at target.
Status convertImage(const std::string& source, const std::string& target, const SaveOptions& options = {});

}  // namespace quillan::platform::imaging

// Image files: the format by content or extension, decoding, encoding, save and convert.
#include "quillan/platform/imaging.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>

#include "codecs.h"

namespace quillan::platform::imaging {
namespace {

// Decodes, encodes and converts image files, with PCX going to its own codec and the other formats
// to Qt. Loading picks the format from the leading bytes and ignores the file name; saving takes
// it from the extension or from the caller. The public functions wrap the internal decode, encode
// and save, and turn std::bad_alloc into an OutOfMemory status. Those that take a path also put it
// in front of the error message.
const char* qtFormat(Format format) {
  switch (format) {
    case Format::Bmp: return "bmp";
    case Format::Jpeg: return "jpeg";
    case Format::Tiff: return "tiff";
    default: return "";
  }
}

// Leaves a success untouched. Apply it once per error, or the path appears twice in the message.
Status withPath(const std::string& path, Status status) {
  if (!status) status.message = path + ": " + status.message;
  return status;
}

// The length test must come first, since std::equal reads as many bytes as the prefix has.
// Comparing as unsigned char lets 0xFF match where char is signed.
bool startsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix) {
  if (bytes.size() < static_cast<qsizetype>(prefix.size())) return false;
  return std::equal(prefix.begin(), prefix.end(), reinterpret_cast<const unsigned char*>(bytes.data()));
}

Loaded decodeWithQt(QByteArrayView bytes, Format format) {
  // Our own size check comes first; Qt's allocation guard is raised to match
  // so that it does not refuse large renderings we accept.
  static std::once_flag limit;
  // Qt counts this limit in megabytes, hence the shift by 20: 512 MiB in bytes becomes 512. The
  // setting is global to the process, and call_once keeps concurrent first loads from racing on
  // it.
  std::call_once(limit, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxImageBytes >> 20)); });

  Loaded result;
  result.format = format;
  // Wraps the caller's bytes without copying them, so they must outlive the reader; both stay
  // within this call.
  QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, qtFormat(format));
  // Holds Qt to the format already determined from the content, instead of letting it try its
  // other readers.
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  // The size is asked for before any pixels are decoded. When the reader cannot tell it, the size
  // is invalid and Qt's own allocation limit remains as the bound.
  if (size.isValid() && tooLarge(size.width(), size.height())) {
    result.status = failure(Error::TooLarge, "the " + std::string(formatName(format)) + " image of " +
                                                 std::to_string(size.width()) + " x " +
                                                 std::to_string(size.height()) + " pixels is too large");
    return result;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    result.status = failure(Error::Corrupt, "the " + std::string(formatName(format)) +
                                                " file is damaged or of a kind that cannot be read");
    return result;
  }
  result.image = std::move(image);
  return result;
}

Loaded decode(QByteArrayView bytes) {
  const Format format = formatOfContent(bytes);
  Loaded failed;
  // Set before the checks, so that a caller learns the detected format even when the data is
  // rejected.
  failed.format = format;
  switch (format) {
    case Format::Unknown:
      failed.status = failure(Error::UnknownFormat, "not an image file of a known kind (BMP, JPG, TIF or PCX)");
      return failed;
    case Format::Pcx:
      return decodePcx(bytes);
    case Format::Bmp:
      // The check result is stored and tested in one step; a failure returns before Qt sees the
      // data, since its reader could report a truncated image as a success.
      if (failed.status = checkBmpStructure(bytes); !failed.status) return failed;
      break;
    case Format::Jpeg:
      if (failed.status = checkJpegStructure(bytes); !failed.status) return failed;
      break;
    case Format::Tiff:
      break;
  }
  return decodeWithQt(bytes, format);
}

Status encode(const QImage& image, Format format, QByteArray* out, const SaveOptions& options) {
  out->clear();
  if (format == Format::Unknown) return failure(Error::UnknownExtension, "no image format given");
  if (image.isNull()) return failure(Error::NoImage, "there is no image to save");
  if (format == Format::Pcx) return encodePcx(image, out);
  QBuffer buffer(out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, qtFormat(format));
  // Values outside the range are pulled in: 150 becomes 100, and -1, which Qt would take as its
  // default quality, becomes 0.
  if (format == Format::Jpeg) writer.setQuality(std::clamp(options.jpegQuality, 0, 100));
  if (format == Format::Tiff) writer.setCompression(1);  // LZW: lossless and every reader has it
  if (!writer.write(image)) {
    // Drops what the writer may have produced before it failed, so the caller does not receive
    // part of an image.
    out->clear();
    return failure(Error::WriteFailed, "the image cannot be written as " + std::string(formatName(format)));
  }
  return {};
}

Status save(const QImage& image, const std::string& path, Format format, const SaveOptions& options) {
  QByteArray bytes;
  Status status = encode(image, format, &bytes, options);
  // The image is encoded completely in memory first, so a failed encoding leaves a file already at
  // path as it was.
  if (status) status = writeFileSafely(path, bytes, options.replaceExisting);
  return withPath(path, std::move(status));
}

Status unknownExtension(const std::string& path) {
  // The path is already in this message, so callers return it directly and not through withPath.
  return failure(Error::UnknownExtension,
                 path + ": the file name's extension names no image format (use BMP, JPG, TIF or PCX)");
}

Status outOfMemory() { return failure(Error::OutOfMemory, "not enough memory for the image"); }

}  // namespace

std::string_view formatName(Format format) {
  switch (format) {
    case Format::Bmp: return "BMP";
    case Format::Jpeg: return "JPG";
    case Format::Tiff: return "TIF";
    case Format::Pcx: return "PCX";
    default: return "";
  }
}

Format formatOfContent(QByteArrayView bytes) {
  if (startsWith(bytes, {'B', 'M'})) return Format::Bmp;
  if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42})) return Format::Tiff;
  // PCX is recognised by a single fixed byte, so three more header bytes must be plausible too. 0A
  // 05 01 08 passes, while a text starting with a line feed and "a" fails, as 0x61 is no accepted
  // version. The length test covers the read of p[3].
  if (bytes.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool version = p[1] == 0 || (p[1] >= 2 && p[1] <= 5);
    const bool depth = p[3] == 1 || p[3] == 2 || p[3] == 4 || p[3] == 8;
    if (p[0] == 0x0A && version && p[2] <= 1 && depth) return Format::Pcx;
  }
  return Format::Unknown;
}

Format formatOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Cuts the folders off first, so a dot in a folder name does not count: "a.bmp/scan" is Unknown.
  // The last dot decides, so "scan.old.jpg" is a JPEG.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  std::string extension(name.substr(dot + 1));
  // The cast to unsigned char is required, as toupper is undefined for negative values, which
  // bytes of a UTF-8 name can have.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension == "BMP" || extension == "DIB") return Format::Bmp;
  if (extension == "JPG" || extension == "JPEG") return Format::Jpeg;
  if (extension == "TIF" || extension == "TIFF") return Format::Tiff;
  if (extension == "PCX") return Format::Pcx;
  return Format::Unknown;
}

Loaded decodeImage(QByteArrayView bytes) {
  try {
    return decode(bytes);
  } catch (const std::bad_alloc&) {
    Loaded failed;
    // Detected again because the exception discarded decode's result; this looks at a few bytes
    // and allocates nothing.
    failed.format = formatOfContent(bytes);
    failed.status = outOfMemory();
    return failed;
  }
}

Loaded loadImage(const std::string& path) {
  Loaded result;
  try {
    QByteArray bytes;
    result.status = readWholeFile(path, &bytes);
    // Replaces the whole result, status included, so the line after the try block adds the path to
    // read errors and decoding errors alike.
    if (result.status) result = decode(bytes);
  } catch (const std::bad_alloc&) {
    result = Loaded{};
    result.status = outOfMemory();
  }
  result.status = withPath(path, std::move(result.status));
  return result;
}

Status encodeImage(const QImage& image, Format format, QByteArray* out, const SaveOptions& options) {
  try {
    return encode(image, format, out, options);
  } catch (const std::bad_alloc&) {
    // The exception can arrive halfway through encoding, so the partial output is dropped here as
    // well.
    out->clear();
    return outOfMemory();
  }
}

Status saveImage(const QImage& image, const std::string& path, const SaveOptions& options) {
  const Format format = formatOfPath(path);
  // Stops before anything is encoded or written; the overload below does the work once the format
  // is known.
  if (format == Format::Unknown) return unknownExtension(path);
  return saveImage(image, path, format, options);
}

// The given format wins over the extension: Format::Pcx with "a.bmp" writes PCX data under that
// name.
Status saveImage(const QImage& image, const std::string& path, Format format, const SaveOptions& options) {
  try {
    return save(image, path, format, options);
  } catch (const std::bad_alloc&) {
    return withPath(path, outOfMemory());
  }
}

Status convertImage(const std::string& source, const std::string& target, const SaveOptions& options) {
  // The target's extension is checked before the source is loaded, so a bad target name costs no
  // decoding.
  const Format format = formatOfPath(target);
  if (format == Format::Unknown) return unknownExtension(target);
  const Loaded loaded = loadImage(source);
  // Returned as it is, since loadImage has already put the source path into the message.
  if (!loaded.status) return loaded.status;
  return saveImage(loaded.image, target, format, options);
}

}  // namespace quillan::platform::imaging

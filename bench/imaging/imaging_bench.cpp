// Converting a 1920 x 1080 rendering (the ray tracer's BMP) to each format.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "quillan/platform/imaging.h"
#include "temp_folder.h"

namespace imaging = quillan::platform::imaging;

namespace {

// A rendering-like picture: shaded spheres over a gradient sky, many colours.
QImage rendering(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    // Format_RGB32 keeps each pixel in 32 bits, the size of a QRgb, so a row can be written as an
    // array without a setPixel call per pixel.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Each 480 x 540 tile is mapped to -1..1 on both axes: x = 0 gives -1, x = 240 gives 0, x =
      // 479 gives 0.996. A 1920 x 1080 picture therefore holds 4 x 2 spheres.
      const double u = (x % 480) / 240.0 - 1, v = (y % 540) / 270.0 - 1, d = u * u + v * v;
      if (d < 0.8) {
        // The shade is 1 at the centre and falls to 0 at the rim. The test d < 0.8 keeps the
        // root's argument above zero.
        const double shade = std::sqrt(1 - d / 0.8);
        row[x] = qRgb(static_cast<int>(200 * shade), static_cast<int>(120 * shade + 30), static_cast<int>(60 * shade));
      } else {
        // The divisions by h keep the gradient the same at any height. For h = 1080 it runs from
        // (90, 140, 255) at the top to (189, 199, 216) in the last row, within a byte throughout.
        row[x] = qRgb(90 + y * 100 / h, 140 + y * 60 / h, 255 - y * 40 / h);
      }
    }
  }
  return image;
}

// A picture of few colours, which PCX keeps as 8-bit.
QImage flat(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x / 64) * 8, (y / 64) * 12, 128));
  }
  return image;
}

using Folder = quillan::testing::TempFolder;

// convertImage receives only the two paths, so the extension in the target's name is what tells
// the cases apart. The source is a BMP under a .DAT name.
void BM_Convert(benchmark::State& state, const char* extension, bool manyColours) {
  Folder folder;
  const std::string source = folder.file("TEMPREN.DAT");
  const std::string target = folder.file(std::string("Image.") + extension);
  const QImage image = manyColours ? rendering(1920, 1080) : flat(1920, 1080);
  QByteArray bmp;
  // This encoding is used only for its size. The throughput counts the bytes of the source BMP, so
  // the formats compare on the same input however small their output is.
  imaging::encodeImage(image, imaging::Format::Bmp, &bmp);
  if (!imaging::saveImage(image, source, imaging::Format::Bmp)) state.SkipWithError("cannot write the source BMP");
  for (auto _ : state) {
    const imaging::Status status = imaging::convertImage(source, target);
    if (!status) state.SkipWithError(status.message.c_str());
  }
  state.SetBytesProcessed(state.iterations() * bmp.size());
  std::error_code error;
  // The size is that of the file left by the last round, since every round writes the same target.
  state.counters["output_bytes"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(target, error)),
                                                      benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

BENCHMARK_CAPTURE(BM_Convert, BMP, "BMP", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, JPG, "JPG", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, TIF, "TIF", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, PCX_24bit, "PCX", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, PCX_8bit, "PCX", false)->Unit(benchmark::kMillisecond);

}  // namespace

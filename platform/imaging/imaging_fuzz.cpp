// libFuzzer target for the image loader: any bytes must decode or give an
// error with a message, never crash; a PCX that decodes must come back
// unchanged through our own writer.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUILLAN_FUZZ=ON
//   cmake --build build-fuzz --target imaging_fuzz
//   build-fuzz/fuzz-bin/imaging_fuzz -max_len=65536 corpus/ tests/imaging/fuzz-seeds/
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "quillan/platform/imaging.h"

namespace imaging = quillan::platform::imaging;

namespace {

bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The decoders' warnings about damaged data are expected here.
  static const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
  }();
  (void)quiet;

  const imaging::Loaded loaded = imaging::decodeImage(QByteArrayView(data, static_cast<qsizetype>(size)));
  if (loaded.status.ok() == loaded.image.isNull()) std::abort();
  if (!loaded.status.ok() && loaded.status.message.empty()) std::abort();
  if (loaded.status && loaded.format == imaging::Format::Pcx) {
    QByteArray again;
    if (!imaging::encodeImage(loaded.image, imaging::Format::Pcx, &again)) std::abort();
    const imaging::Loaded back = imaging::decodeImage(again);
    if (!back.status || !samePixels(back.image, loaded.image)) std::abort();
  }
  return 0;
}

// libFuzzer target for the import: any bytes the DXF reader accepts must
// convert without a crash or a leak into sound instances (ones the scene
// database stores), with object matrices the ray tracer can invert, or be
// refused with a reason.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter.h"
#include "geometry.h"
#include "quillan/dxf.h"

namespace {

using namespace quillan;

void quiet(const char*, const char*) {}

struct Checked : dxfconv::ObjectSink {
  void add(const ObjectRecord&, const SceneInstance& in) override {
    std::string why;
    if (!encode_instance(in, why)) std::abort();
    const double det = dxfconv::determinant(in.ObjectMatrix);
    if (!std::isfinite(det) || det == 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = (tg_set_memerr_handler(quiet), true);
  (void)once;
  static char none[1];
  std::FILE* in = size ? ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : ::fmemopen(none, 0, "rb");
  data_area* area = tg_create_data_area();
  if (in != nullptr && area != nullptr && dxf::load(in, *area)) {
    Checked sink;
    dxfconv::Limits limits;
    limits.objects = 20000;
    limits.visits = 200000;
    try {
      dxfconv::Converter c(*area, sink, limits);
      c.run();
      if (!c.box().empty()) {
        for (int k = 0; k < 3; ++k)
          if (!(c.box().min[k] <= c.box().max[k])) std::abort();
      }
    } catch (const dxfconv::ImportError& e) {
      if (std::string(e.what()).empty()) std::abort();
    }
  }
  if (in != nullptr) std::fclose(in);
  tg_purge_data_area(area);
  return 0;
}

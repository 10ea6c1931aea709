// Rendered rows drawn on the platform's device contexts.
#include <vector>

#include "device.h"
#include "quillan/platform/gdi.h"

namespace quillan::ray::detail {

bool drawRow(std::int32_t hdc, int y, const std::uint8_t* bgr, int width, std::string& error) {
  namespace gdi = platform::gdi;
  // Kept per thread, so later rows reuse the storage. The loop overwrites all width entries,
  // leaving nothing of an earlier row.
  thread_local std::vector<std::uint32_t> row;
  row.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = bgr + 3 * static_cast<std::size_t>(x);
    // The source bytes run blue, green, red, while gdi::rgb is given red first.
    row[static_cast<std::size_t>(x)] = gdi::rgb(p[2], p[1], p[0]);
  }
  if (gdi::setPixelRow(hdc, 0, y, row.data(), width)) return true;
  error = "device context " + std::to_string(hdc) + " does not exist";
  return false;
}

}  // namespace quillan::ray::detail

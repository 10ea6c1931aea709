// A build without the platform's device contexts (no Qt): renders go to
// the image file only.
#include "device.h"

namespace quillan::ray::detail {

bool drawRow(std::int32_t hdc, int, const std::uint8_t*, int, std::string& error) {
  error = "device context " + std::to_string(hdc) + " cannot be drawn on: this build has no device contexts";
  return false;
}

}  // namespace quillan::ray::detail

// The device context a render draws its rows on, as the program hands it
// over: a 32-bit id of the platform's device contexts.
#pragma once

#include <cstdint>
#include <string>

namespace quillan::ray::detail {

// Draws width BGR pixels as row y of the device context, from its left edge.
// False (with error) when there is no such device context.
bool drawRow(std::int32_t hdc, int y, const std::uint8_t* bgr, int width, std::string& error);

}  // namespace quillan::ray::detail

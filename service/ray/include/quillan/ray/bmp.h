// 24-bit uncompressed BMP output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillan::ray {

// The file bytes of a width x height image whose first `rows` rows (top first,
// BGR, 3 bytes a pixel, no padding) are given; the other rows are black.
std::vector<std::uint8_t> encodeBmp24(int width, int height, const std::uint8_t* bgrTopDown,
                                      int rows);

// Writes encodeBmp24's bytes to path, aside and then in place: a file that
// was there stays until the new one is complete. On failure error says why.
bool writeBmp24(const std::filesystem::path& path, int width, int height,
                const std::uint8_t* bgrTopDown, int rows, std::string& error);

}  // namespace quillan::ray

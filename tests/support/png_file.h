#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace support {

using Rgba = std::array<std::uint8_t, 4>;

// A valid, uncompressed RGBA PNG file, so that tests need no image library to
// make icon files of a chosen pixel size and content.
std::string pngBytes(int width, int height, const std::function<Rgba(int x, int y)>& pixel);

bool writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace support

/*
 * Writes RGBA images as PNG bytes without a compressor. pngBytes lays the pixels out row by row,
 * storedZlib wraps them in stored deflate blocks, and putChunk frames each part with its length
 * and checksum. PNG and zlib numbers are big-endian, but the lengths inside deflate blocks are
 * little-endian.
 */
#include "support/png_file.h"

#include <algorithm>
#include <fstream>

namespace support {

namespace {

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the polynomial is applied only when the
        // low bit was set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data, while the length before it counts the data alone.
    const std::string typed = type + data;
    out += typed;
    putBigEndian(out, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string storedZlib(const std::string& raw) {
    std::string out = "\x78\x01";
    constexpr std::size_t maxBlock = 65535;
    std::size_t at = 0;
    // Runs at least once, so empty input still gets a final block. 70000 bytes become blocks of
    // 65535 and 4465.
    do {
        const std::size_t length = std::min(maxBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        // The length, then its complement, low byte first: 300 is written as 2c 01 d3 fe.
        out += static_cast<char>(length & 0xff);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xff);
        out += static_cast<char>((~length >> 8) & 0xff);
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    putBigEndian(out, adler32(raw));
    return out;
}

}  // namespace

std::string pngBytes(int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace

    // A 2 by 2 image takes 2 * (1 + 2 * 4) = 18 bytes here.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // each row unfiltered
        for (int x = 0; x < width; ++x)
            for (auto channel : pixel(x, y)) raw += static_cast<char>(channel);
    }

    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", "");
    return png;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace support

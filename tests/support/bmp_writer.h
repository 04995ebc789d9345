// BMP files made in memory, for tests, benchmarks and fuzz targets: the
// pictures a gauge file names, in the two layouts gauge authors write most.
// Pixels are 0xAARRGGBB, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

namespace Orv::TestSupport {

namespace Detail {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The file header and a 40-byte info header (BI_RGB).
inline std::vector<uint8_t> Headers(int width, int height, int bits, uint32_t pixelBytes) {
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + pixelBytes);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    return b;
}

}  // namespace Detail

// A 32-bit top-down BI_RGB file; the fourth byte of each pixel is kept.
inline std::vector<uint8_t> Bmp32(int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> b =
        Detail::Headers(width, -height, 32, 4u * static_cast<uint32_t>(width * height));
    for (uint32_t p : pixels)
        Detail::Put32(b, p);
    return b;
}

// A 24-bit bottom-up BI_RGB file, rows padded to 4 bytes.
inline std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b =
        Detail::Headers(width, height, 24, static_cast<uint32_t>(stride * height));
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            b.push_back(static_cast<uint8_t>(p));
            b.push_back(static_cast<uint8_t>(p >> 8));
            b.push_back(static_cast<uint8_t>(p >> 16));
        }
        b.resize(b.size() + static_cast<size_t>(stride - width * 3), 0);
    }
    return b;
}

}  // namespace Orv::TestSupport

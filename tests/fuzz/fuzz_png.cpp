// Fuzz target: the simulation's PNG decoder on any bytes.  Each input is
// decoded as it is, and again with the checksum of every chunk made right,
// so that mutations get past the checksums into the header, the palette and
// the compressed rows.  An accepted picture has exactly width x height
// pixels within the limits, no more than its bytes can hold, and encodes to
// a file that decodes to the same pixels; a refused one leaves nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/image_files.h"
#include "platform/sim/png_codec.h"
#include "platform/types.h"

namespace {

using namespace Orv;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The bytes with the checksum of every whole chunk after the signature
// made right.
std::vector<uint8_t> WithChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 |
                                uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            break;
        const size_t end = at + 8 + static_cast<size_t>(length);
        const uint32_t crc = Crc32(bytes.data() + at + 4, 4 + static_cast<size_t>(length));
        for (int i = 0; i < 4; ++i)
            bytes[end + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at = end + 4;
    }
    return bytes;
}

void Decode(const uint8_t* data, size_t size) {
    Sim::Png::MemorySource source(data, size);
    int32_t width = -1;
    int32_t height = -1;
    std::vector<uint8_t> rgb(3, 1);
    const int32_t hr = Sim::Png::Decode(source, &width, &height, &rgb);
    if (hr != Platform::kSOk) {
        Check(hr == Platform::kEImageNotPng || hr == Platform::kEImageTooLarge ||
              hr == Platform::kEImageDamaged || hr == Platform::kEOutOfMemory);
        Check(width == 0 && height == 0 && rgb.empty());
        return;
    }
    Check(width > 0 && width <= Platform::kMaxImageSide && height > 0 &&
          height <= Platform::kMaxImageSide);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    Check(rgb.size() == pixels * 3);
    // At least a bit of data a pixel, at most 1032 bytes unpacked from one.
    Check(pixels <= uint64_t{size} * 1032 * 8);
    if (pixels > 4096)
        return;
    std::vector<uint8_t> encoded;
    Check(Sim::Png::Encode(width, height, rgb.data(), &encoded) == Platform::kSOk);
    Sim::Png::MemorySource again(encoded.data(), encoded.size());
    int32_t width2 = 0;
    int32_t height2 = 0;
    std::vector<uint8_t> rgb2;
    Check(Sim::Png::Decode(again, &width2, &height2, &rgb2) == Platform::kSOk);
    Check(width2 == width && height2 == height && rgb2 == rgb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Decode(data, size);
    const std::vector<uint8_t> fixed = WithChecksums(data, size);
    Decode(fixed.data(), fixed.size());
    return 0;
}

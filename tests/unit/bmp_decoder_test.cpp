// The BMP decoder and the gauge image: one small picture written in every
// format the decoder reads (by the writer below) must decode to the same
// pixels; broken files must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/gauges/bmp_decoder.h"
#include "plugin/gauges/gauge_image.h"
#include "tests/support/bmp_writer.h"

namespace Orv {
namespace {

// The compression codes of the BMP info header: BI_RGB, BI_RLE8, BI_RLE4 and BI_BITFIELDS.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

// A 5 x 3 picture (odd width: every row format needs padding) of n colours.
constexpr int kWidth = 5, kHeight = 3;
// Red, green, blue and white as 0xRRGGBB.
constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The colour index is (x + 2y) mod n, plus one at (4, 0). With n = 4 the top row is red, green,
// blue, white, then green rather than red.
std::vector<uint32_t> Picture(int colours) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(kColours[(x + 2 * y + (x == 4 && y == 0)) % colours]);
    return pixels;
}

struct Format {
    const char* label;
    // 12 is the core header; 40 is the info header; 108 and 124 are the V4 and V5 headers.
    uint32_t headerSize;  // 12, 40, 108 or 124
    uint32_t bitCount;
    uint32_t compression;
    bool topDown;
    uint32_t masks[4];  // bit fields: red, green, blue, alpha
};

using TestSupport::Detail::Put16;
using TestSupport::Detail::Put32;

uint32_t ByMask(uint32_t component, uint32_t mask) {
    // A missing mask contributes nothing.
    if (mask == 0)
        return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    // Scales an 8-bit value to the mask's width with rounding and shifts it into place. For mask
    // 0x07E0, 255 gives 63 << 5 = 0x07E0. For alpha mask 0xF000, 0x80 gives (128 * 15 + 127) / 255
    // = 8, so 0x8000.
    return ((component * max + 127) / 255) << shift;
}

// The picture as a BMP file.  With an alpha mask every pixel gets alpha 0x80.
std::vector<uint8_t> WriteBmp(const Format& f, const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> palette;
    // Files of up to 8 bits get a palette of the distinct pixel values in first-seen order. A
    // pixel's index in this palette is the value written for it.
    if (f.bitCount <= 8)
        for (uint32_t p : pixels)
            if (std::find(palette.begin(), palette.end(), p) == palette.end())
                palette.push_back(p);
    auto index = [&](uint32_t p) {
        return static_cast<uint32_t>(std::find(palette.begin(), palette.end(), p) -
                                     palette.begin());
    };

    std::vector<uint8_t> rows;
    for (int r = 0; r < kHeight; ++r) {
        // Rows go in file order: a top-down file starts with row 0, any other with the bottom row.
        int y = f.topDown ? r : kHeight - 1 - r;
        const uint32_t* row = &pixels[static_cast<size_t>(y * kWidth)];
        if (f.compression == kRle8 || f.compression == kRle4) {
            // Three pixels in absolute mode, then runs of one.
            rows.push_back(0);
            rows.push_back(3);
            if (f.compression == kRle8) {
                for (int x = 0; x < 3; ++x)
                    rows.push_back(static_cast<uint8_t>(index(row[x])));
                rows.push_back(0);
            } else {
                rows.push_back(static_cast<uint8_t>(index(row[0]) << 4 | index(row[1])));
                rows.push_back(static_cast<uint8_t>(index(row[2]) << 4));
            }
            for (int x = 3; x < kWidth; ++x) {
                rows.push_back(1);
                uint32_t i = index(row[x]);
                // Runs of length one; an RLE4 run byte repeats the index in both nibbles.
                rows.push_back(static_cast<uint8_t>(f.compression == kRle8 ? i : i << 4 | i));
            }
            rows.push_back(0);
            // Ends with 0, 0 (end of line), or 0, 1 (end of bitmap) after the last row.
            rows.push_back(r + 1 == kHeight ? 1 : 0);
            continue;
        }
        // Row bytes are rounded up to a multiple of four: a width of 5 takes 4 bytes at 1 bit and
        // 16 bytes at 24 bits (15 used).
        std::vector<uint8_t> line((kWidth * f.bitCount + 31) / 32 * 4, 0);
        for (int x = 0; x < kWidth; ++x) {
            uint32_t p = row[x];
            uint32_t red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
            switch (f.bitCount) {
                case 1:
                    // In 1-bit rows the leftmost pixel is the high bit.
                    line[x / 8] |= static_cast<uint8_t>(index(p) << (7 - x % 8));
                    break;
                case 4:
                    // In 4-bit rows an even x takes the high nibble.
                    line[x / 2] |= static_cast<uint8_t>(index(p) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    line[x] = static_cast<uint8_t>(index(p));
                    break;
                case 16: {
                    uint32_t v = f.compression == kBitfields
                                     ? ByMask(red, f.masks[0]) | ByMask(green, f.masks[1]) |
                                           ByMask(blue, f.masks[2])
                                     : (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
                    line[2 * x] = static_cast<uint8_t>(v);
                    line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    line[3 * x] = static_cast<uint8_t>(blue);
                    line[3 * x + 1] = static_cast<uint8_t>(green);
                    line[3 * x + 2] = static_cast<uint8_t>(red);
                    break;
                case 32: {
                    uint32_t v = f.compression == kBitfields
                                     ? ByMask(red, f.masks[0]) | ByMask(green, f.masks[1]) |
                                           ByMask(blue, f.masks[2]) | ByMask(0x80, f.masks[3])
                                     : p;
                    for (int k = 0; k < 4; ++k)
                        line[4 * x + k] = static_cast<uint8_t>(v >> (8 * k));
                    break;
                }
            }
        }
        rows.insert(rows.end(), line.begin(), line.end());
    }

    std::vector<uint8_t> header;
    Put32(header, f.headerSize);
    // The core header has 16-bit width and height and no compression, size or colour-count fields.
    if (f.headerSize == 12) {
        Put16(header, kWidth);
        Put16(header, kHeight);
        Put16(header, 1);
        Put16(header, f.bitCount);
    } else {
        Put32(header, kWidth);
        // A top-down file stores the height negated.
        Put32(header, f.topDown ? static_cast<uint32_t>(-kHeight) : kHeight);
        Put16(header, 1);
        Put16(header, f.bitCount);
        Put32(header, f.compression);
        Put32(header, static_cast<uint32_t>(rows.size()));
        Put32(header, 3200);
        Put32(header, 3200);
        // The colour count equals the palette size, so the decoder reads just those entries.
        Put32(header, static_cast<uint32_t>(palette.size()));
        Put32(header, 0);
        // V4 and V5 headers always hold four masks; a 40-byte header with bit fields is followed
        // by three.
        if (f.headerSize > 40 || f.compression == kBitfields)
            for (int k = 0; k < (f.headerSize > 40 ? 4 : 3); ++k)
                Put32(header, f.masks[k]);
        // Pads a V4 or V5 header with zeros to its full size. A 40-byte header with bit fields
        // keeps its 12 mask bytes after the header.
        header.resize(f.headerSize + (f.headerSize == 40 && f.compression == kBitfields ? 12 : 0));
    }
    for (uint32_t p : palette) {
        header.push_back(static_cast<uint8_t>(p));
        header.push_back(static_cast<uint8_t>(p >> 8));
        header.push_back(static_cast<uint8_t>(p >> 16));
        // Palette entries are blue, green, red, and every header but the core adds a zero byte.
        if (f.headerSize != 12)
            header.push_back(0);
    }
    std::vector<uint8_t> file = {'B', 'M'};
    Put32(file, static_cast<uint32_t>(14 + header.size() + rows.size()));
    Put32(file, 0);
    // The pixel offset counts the 14-byte file header, the info header, any masks and the palette.
    Put32(file, static_cast<uint32_t>(14 + header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

const Format kFormats[] = {
    {"1-bit", 40, 1, kRgb, false, {}},
    {"1-bit core", 12, 1, kRgb, false, {}},
    {"4-bit", 40, 4, kRgb, false, {}},
    {"4-bit RLE", 40, 4, kRle4, false, {}},
    {"8-bit", 40, 8, kRgb, false, {}},
    {"8-bit top-down", 40, 8, kRgb, true, {}},
    {"8-bit core", 12, 8, kRgb, false, {}},
    {"8-bit RLE", 40, 8, kRle8, false, {}},
    {"8-bit V5", 124, 8, kRgb, false, {}},
    {"16-bit 5-5-5", 40, 16, kRgb, false, {}},
    {"16-bit fields 5-6-5", 40, 16, kBitfields, false, {0xF800, 0x07E0, 0x001F, 0}},
    {"16-bit fields V4 4-4-4-4", 108, 16, kBitfields, true, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    {"24-bit", 40, 24, kRgb, false, {}},
    {"24-bit top-down", 40, 24, kRgb, true, {}},
    {"24-bit core", 12, 24, kRgb, false, {}},
    {"24-bit V4", 108, 24, kRgb, false, {}},
    {"32-bit", 40, 32, kRgb, false, {}},
    {"32-bit fields, blue low", 40, 32, kBitfields, false, {0xFF, 0xFF00, 0xFF0000, 0}},
    {"32-bit fields V5 alpha", 124, 32, kBitfields, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
};

TEST(BmpDecoder, EveryFormatGivesThePicture) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.label);
        // A 1-bit file can index only two colours, so it gets a two-colour picture.
        std::vector<uint32_t> expected = Picture(f.bitCount == 1 ? 2 : 4);
        std::vector<uint8_t> file = WriteBmp(f, expected);
        DecodedBmp bmp;
        ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &bmp));
        EXPECT_EQ(bmp.width, kWidth);
        EXPECT_EQ(bmp.height, kHeight);
        // Only a 32-bit file with an alpha mask brings its alpha bytes.
        bool alpha = f.bitCount == 32 && f.masks[3] != 0;
        if (alpha)
            for (uint32_t& p : expected)
                p |= 0x80000000u;
        EXPECT_EQ(bmp.pixels, expected);
        EXPECT_EQ(bmp.hasAlpha, alpha);

        // Every shorter file is refused.
        for (size_t cut = 0; cut < file.size(); ++cut)
            ASSERT_FALSE(DecodeBmp(file.data(), cut, &bmp)) << "cut at " << cut;
        // After the last refused decode, which was the latest call, the output holds no pixels.
        EXPECT_TRUE(bmp.pixels.empty());
    }
}

TEST(BmpDecoder, ThirtyTwoBitFilesKeepTheirFourthByte) {
    Format f = {"32-bit", 40, 32, kRgb, false, {}};
    std::vector<uint32_t> pixels = Picture(4);
    // Only the first pixel gets a nonzero fourth byte, yet the decoder still reports alpha, and
    // every pixel comes back unchanged.
    pixels[0] |= 0x7F000000u;
    std::vector<uint8_t> file = WriteBmp(f, pixels);
    DecodedBmp bmp;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &bmp));
    EXPECT_EQ(bmp.pixels, pixels);
    EXPECT_TRUE(bmp.hasAlpha);
}

TEST(BmpDecoder, RleEscapesAndClipping) {
    // A 4 x 2 RLE8 picture: a delta to (1, 1) from the bottom-left, a run
    // of 9 white pixels that leaves the row (clipped), two ends of line past
    // the top row, a run there (dropped), end of bitmap.  What the stream
    // skips stays black.
    Format f = {"8-bit RLE", 40, 8, kRle8, false, {}};
    // An all-white picture has a one-entry palette, so index 0 is white.
    std::vector<uint8_t> file = WriteBmp(f, std::vector<uint32_t>(kWidth * kHeight, 0xFFFFFF));
    // Keeps the file header, the 40-byte info header and the single 4-byte palette entry; the
    // pixel stream is replaced.
    std::vector<uint8_t> bytes(file.begin(), file.begin() + 14 + 40 + 4);
    // Offsets 18 and 22 are the low bytes of the width and height fields.
    bytes[18] = 4;  // width
    bytes[22] = 2;  // height
    // Decoding: 0, 2, 1, 1 moves from (0, 0) to (1, 1), the top row of a height of 2. 9, 0 paints
    // x = 1 to 3 white and the rest of the run is clipped. The two 0, 0 pairs leave the picture,
    // the run 2, 0 is dropped, and 0, 1 ends the stream.
    const uint8_t stream[] = {0, 2, 1, 1, 9, 0, 0, 0, 0, 0, 2, 0, 0, 1};
    bytes.insert(bytes.end(), std::begin(stream), std::end(stream));
    DecodedBmp bmp;
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), &bmp));
    // Pixels come top row first, so the top row is black then three whites and the bottom row
    // stays black.
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0}));
}

// A valid 24-bit file with one field changed.
std::vector<uint8_t> Changed(size_t offset, std::vector<uint8_t> value, uint32_t bits = 24,
                             uint32_t compression = kRgb) {
    // The masks are used only when bits is 16 with bit fields.
    Format f = {"", 40, bits, compression, false, {0xF800, 0x07E0, 0x001F, 0}};
    std::vector<uint8_t> file = WriteBmp(f, Picture(4));
    for (size_t i = 0; i < value.size(); ++i)
        file[offset + i] = value[i];
    return file;
}

TEST(BmpDecoder, RefusesBrokenFiles) {
    struct {
        const char* label;
        std::vector<uint8_t> file;
    } cases[] = {
        {"no magic", Changed(0, {'M', 'B'})},
        {"pixels past the end", Changed(10, {0xFF, 0xFF, 0, 0})},
        {"pixels inside the header", Changed(10, {20, 0, 0, 0})},
        {"unknown header size", Changed(14, {64})},
        {"header longer than the file", Changed(14, {0, 1, 0, 0})},
        {"zero width", Changed(18, {0, 0, 0, 0})},
        {"negative width", Changed(18, {0xFB, 0xFF, 0xFF, 0xFF})},
        {"zero height", Changed(22, {0, 0, 0, 0})},
        {"height beyond the rows", Changed(22, {4, 0, 0, 0})},
        {"oversized", Changed(18, {0xA0, 0x86, 0x01, 0, 0xA0, 0x86, 0x01, 0})},
        {"too many pixels", Changed(18, {0, 0x40, 0, 0, 0, 0x40, 0, 0})},
        {"two planes", Changed(26, {2})},
        {"3 bits per pixel", Changed(28, {3})},
        {"JPEG", Changed(30, {4})},
        {"RLE8 at 24 bits", Changed(30, {kRle8})},
        {"bit fields at 24 bits", Changed(30, {kBitfields})},
        {"RLE top-down", Changed(22, {0xFD, 0xFF, 0xFF, 0xFF}, 8, kRle8)},
        {"split mask", Changed(54, {0x0F, 0xF0}, 16, kBitfields)},
    };
    // Offsets: 10 is the pixel offset, 14 the header size, 18 the width, 22 the height, 26 the
    // planes, 28 the bit count, 30 the compression and 54 the first mask. For instance, the split
    // mask becomes 0xF00F, whose bits are not contiguous.
    for (const auto& c : cases) {
        DecodedBmp bmp;
        EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), &bmp)) << c.label;
        EXPECT_TRUE(bmp.pixels.empty()) << c.label;
        // A refused file also leaves the width at 0.
        EXPECT_EQ(bmp.width, 0) << c.label;
    }
    DecodedBmp bmp;
    // A null buffer with zero size is refused too.
    EXPECT_FALSE(DecodeBmp(nullptr, 0, &bmp));
}

TEST(GaugeImage, LoadsOnceFromFolderAndName) {
    namespace fs = std::filesystem;
    fs::path folder =
        fs::temp_directory_path() /
        ("orv-gauge-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(folder / "sub");
    Format f = {"24-bit", 40, 24, kRgb, false, {}};
    std::vector<uint8_t> file = WriteBmp(f, Picture(4));
    {
        std::ofstream out(folder / "sub" / "needle.bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    std::wstring base = folder.wstring();

    GaugeImage image;
    // An empty name resolves to the folder itself, which is refused.
    EXPECT_FALSE(image.LoadFromFile(base, L"", 0, 0, false));  // the folder itself
    EXPECT_FALSE(image.LoadFromFile(base, L"missing.bmp", 0, 0, false));
    EXPECT_FALSE(image.HasBitmap());
    // The backslash in the name reaches into the sub folder.
    ASSERT_TRUE(image.LoadFromFile(base, L"sub\\needle.bmp", 2.5f, 3.0f, true));
    EXPECT_EQ(image.Width(), kWidth);
    EXPECT_EQ(image.Height(), kHeight);
    // Four bytes per pixel, even though the file has 24 bits.
    EXPECT_EQ(image.Stride(), kWidth * 4);
    EXPECT_EQ(image.Pixel(4, 0), Picture(4)[4]);
    EXPECT_EQ(image.axisX, 2.5f);
    EXPECT_EQ(image.axisY, 3.0f);
    // The alpha flag is the last argument given to the load, not a property of the file.
    EXPECT_TRUE(image.alpha);

    // A second load fails and keeps the first picture and its axis.
    Format other = {"8-bit", 40, 8, kRgb, false, {}};
    std::vector<uint8_t> second = WriteBmp(other, Picture(2));
    // Once a picture is loaded, any later load, from bytes or from a file, fails and changes
    // nothing.
    EXPECT_FALSE(image.LoadFromBytes(second.data(), second.size(), 9, 9, false));
    EXPECT_FALSE(image.LoadFromFile(base, L"sub\\needle.bmp", 9, 9, false));
    EXPECT_EQ(image.Pixel(4, 0), Picture(4)[4]);
    EXPECT_EQ(image.axisX, 2.5f);
    EXPECT_TRUE(image.alpha);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Orv

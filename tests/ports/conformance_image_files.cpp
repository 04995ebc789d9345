// What every backend of the picture-files port must do: PNG files written
// from 8-bit RGB and read back to the same pixels, PNG files of every colour
// type and bit depth read to 8-bit RGB alike, and files that are no picture
// refused cleanly.
//
// The PNG files read are made by fixtures/png/make_fixtures.py, each with
// the pixels it must read to beside it (NAME.ppm); the build copies them
// into png-fixtures beside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/image_files.h"
#include "platform/module.h"
#include "platform/types.h"
#include "tests/ports/port_test_support.h"

namespace Orv::Platform {
namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Pixels that differ from row to row and column to column in every colour.
std::vector<uint8_t> Pattern(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < rgb.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Smooth runs and noise both, so that the encoder's filters differ.
        rgb[i] = (i / 3) % 7 < 3 ? static_cast<uint8_t>(i * 5) : static_cast<uint8_t>(state >> 24);
    }
    return rgb;
}

// The header of a PNG file as the bytes give it.
struct Ihdr {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = -1;
    int colour = -1;
    int interlace = -1;
};

Ihdr HeaderOf(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Ihdr header;
    if (bytes.size() < 33 || !std::equal(kSignature, kSignature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return header;
    auto big = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
               uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    header.width = big(16);
    header.height = big(20);
    header.depth = bytes[24];
    header.colour = bytes[25];
    header.interlace = bytes[28];
    return header;
}

// A binary PPM (P6, maximum 255) of the fixtures: false when it is none.
bool ReadPpm(const std::filesystem::path& path, int32_t* width, int32_t* height,
             std::vector<uint8_t>* rgb) {
    std::vector<uint8_t> bytes = FileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> *width >> *height >> maximum) || magic != "P6" || maximum != 255)
        return false;
    size_t at = static_cast<size_t>(in.tellg()) + 1;  // one white-space byte
    size_t size = static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3;
    if (bytes.size() != at + size)
        return false;
    rgb->assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

void FunctionInTheTestProgram() {}

// The folder of the fixtures, beside the test program, as a port path.
std::wstring FixtureFolder() {
    std::wstring program;
    if (Module().GetModuleFileName(reinterpret_cast<const void*>(&FunctionInTheTestProgram),
                                   &program) != kErrorSuccess)
        return std::wstring();
    size_t slash = program.find_last_of(L"/\\");
    return program.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"png-fixtures";
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                            int32_t width) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            size_t pixel = i / 3;
            std::ostringstream out;
            out << "pixel (" << pixel % static_cast<size_t>(width) << ", "
                << pixel / static_cast<size_t>(width) << ") channel " << i % 3 << ": "
                << int{got[i]} << " instead of " << int{want[i]};
            return out.str();
        }
    }
    return got.size() == want.size() ? "none" : "sizes differ";
}

class ImageFilesConformance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Failed(Com().InitializeCom()));
        comInitialised_ = true;
        fixtures_ = FixtureFolder();
        ASSERT_FALSE(fixtures_.empty());
    }
    void TearDown() override {
        if (comInitialised_)
            Com().UninitializeCom();
    }

    std::wstring Fixture(const std::string& name) const {
        return fixtures_ + L"\\" + std::wstring(name.begin(), name.end());
    }
    std::filesystem::path FixtureFile(const std::string& name) const {
        return std::filesystem::path(fixtures_) / name;
    }

    // Reads a file whose read must fail: the code, with the outputs checked
    // to hold nothing.
    static int32_t Refused(const std::wstring& path) {
        int32_t width = 7;
        int32_t height = 7;
        std::vector<uint8_t> rgb(5, 1);
        int32_t hr = ImageFiles().ReadPng(path, &width, &height, &rgb);
        EXPECT_TRUE(Failed(hr)) << Narrow(path);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_TRUE(rgb.empty());
        return hr;
    }

    PortTest::TempFolder folder_{"orv-png"};
    std::wstring fixtures_;
    bool comInitialised_ = false;
};

TEST_F(ImageFilesConformance, WritesEightBitRgbThatReadsBackToTheSamePixels) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {{1, 1},
                          {2, 1},
                          {1, 2},
                          {3, 3},
                          {5, 7},
                          {7, 5},
                          {13, 1},
                          {33, 17},
                          {320, 240},
                          {kMaxImageSide, 1},
                          {1, kMaxImageSide}};
    uint32_t seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> pixels = Pattern(c.width, c.height, ++seed);
        ASSERT_EQ(
            ImageFiles().WritePng(folder_.File(L"picture.png"), c.width, c.height, pixels.data()),
            kSOk);

        const Ihdr header = HeaderOf(FileBytes(folder_.Native("picture.png")));
        EXPECT_EQ(header.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(header.height, static_cast<uint32_t>(c.height));
        EXPECT_EQ(header.depth, 8);
        EXPECT_EQ(header.colour, 2);  // RGB
        EXPECT_EQ(header.interlace, 0);

        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_EQ(ImageFiles().ReadPng(folder_.File(L"picture.png"), &width, &height, &rgb), kSOk);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(rgb == pixels) << FirstDifference(rgb, pixels, c.width);
    }
}

TEST_F(ImageFilesConformance, SamePixelsGiveTheSameBytesAndAWriteReplacesTheFile) {
    const std::vector<uint8_t> pixels = Pattern(320, 240, 7);
    ASSERT_EQ(ImageFiles().WritePng(folder_.File(L"a.png"), 320, 240, pixels.data()), kSOk);
    ASSERT_EQ(ImageFiles().WritePng(folder_.File(L"b.png"), 320, 240, pixels.data()), kSOk);
    const std::vector<uint8_t> first = FileBytes(folder_.Native("a.png"));
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == FileBytes(folder_.Native("b.png")));

    // A smaller picture over a larger one: nothing of the old file is left.
    const std::vector<uint8_t> small = Pattern(3, 2, 8);
    ASSERT_EQ(ImageFiles().WritePng(folder_.File(L"a.png"), 3, 2, small.data()), kSOk);
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_EQ(ImageFiles().ReadPng(folder_.File(L"a.png"), &width, &height, &rgb), kSOk);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_TRUE(rgb == small);
    EXPECT_LT(FileBytes(folder_.Native("a.png")).size(), first.size());

    // And the larger one again: the same bytes as the first time.
    ASSERT_EQ(ImageFiles().WritePng(folder_.File(L"a.png"), 320, 240, pixels.data()), kSOk);
    EXPECT_TRUE(first == FileBytes(folder_.Native("a.png")));
}

TEST_F(ImageFilesConformance, PathsMayHoldAnyCharacterAndBackslashes) {
    std::filesystem::create_directories(folder_.Native("Sub"));
    const std::wstring path = folder_.File(L"Sub\\Caf\u00e9 \u6771\U0001F600.png");
    const std::vector<uint8_t> pixels = Pattern(5, 3, 9);
    ASSERT_EQ(ImageFiles().WritePng(path, 5, 3, pixels.data()), kSOk);
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_EQ(ImageFiles().ReadPng(path, &width, &height, &rgb), kSOk);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_TRUE(rgb == pixels);
    // One file in the folder, under that name.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Native("Sub"))) {
        ++files;
        EXPECT_TRUE(entry.path().filename().u8string() == u8"Caf\u00e9 \u6771\U0001F600.png");
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(ImageFilesConformance, ReadsEveryColourTypeAndBitDepthToEightBitRgb) {
    const char* const names[] = {
        // Palettes: 1, 2, 4, 8 bits; transparent entries keep their colour.
        "palette1", "palette2", "palette4", "palette8", "palette8_trns", "palette2_trns",
        // Grey: spread to the three colours, 1, 2 and 4 bits scaled to 8,
        // 16 bits to their high byte.
        "grey1", "grey2", "grey4", "grey8", "grey16", "grey4_trns", "grey8_trns", "grey16_trns",
        // Alpha dropped, never composited: transparent pixels keep their
        // colour.
        "grey_alpha8", "grey_alpha16", "rgb8", "rgb16", "rgb8_trns", "rgb16_trns", "rgba8",
        "rgba16",
        // Adam7, with every pass, and with passes that hold no pixel.
        "adam7_rgb8", "adam7_grey1", "adam7_palette4", "adam7_rgba16", "adam7_grey_alpha8",
        "adam7_1x1",
        // The longest sides read.
        "wide16384", "tall16384"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        int32_t wantWidth = 0;
        int32_t wantHeight = 0;
        std::vector<uint8_t> want;
        ASSERT_TRUE(
            ReadPpm(FixtureFile(std::string(name) + ".ppm"), &wantWidth, &wantHeight, &want));

        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_EQ(ImageFiles().ReadPng(Fixture(std::string(name) + ".png"), &width, &height, &rgb),
                  kSOk);
        EXPECT_EQ(width, wantWidth);
        EXPECT_EQ(height, wantHeight);
        EXPECT_TRUE(rgb == want) << FirstDifference(rgb, want, wantWidth);
    }
}

TEST_F(ImageFilesConformance, MissingFilesAndFoldersGiveTheirWindowsCodes) {
    struct Case {
        std::wstring path;
        int32_t code;
    };
    std::filesystem::create_directories(folder_.Native("Folder"));
    const Case reads[] = {
        {folder_.File(L"Missing.png"), kEFileNotFound},
        {folder_.File(L"NoFolder\\Missing.png"), kEPathNotFound},
        {L"", kEPathNotFound},
        // A folder is no file.
        {folder_.File(L"Folder"), kEAccessDenied},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(Refused(c.path), c.code);
    }

    const std::vector<uint8_t> pixels = Pattern(4, 4, 1);
    const Case writes[] = {
        {folder_.File(L"NoFolder\\New.png"), kEPathNotFound},
        {L"", kEPathNotFound},
        {folder_.File(L"Folder"), kEAccessDenied},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(ImageFiles().WritePng(c.path, 4, 4, pixels.data()), c.code);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.Native("NoFolder")));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Native("Folder")));
}

// Damage is reported with any failure code but those of the port's other
// checks (the imaging component has codes of its own for some).
void ExpectDamage(int32_t hr) {
    EXPECT_TRUE(Failed(hr));
    EXPECT_NE(hr, kEImageNotPng);
    EXPECT_NE(hr, kEImageTooLarge);
}

TEST_F(ImageFilesConformance, RefusesFilesThatAreNoPictureItReads) {
    constexpr int32_t kDamage = 0;
    struct Case {
        const char* name;
        int32_t code;
    };
    const Case cases[] = {
        // Another kind of file, or none at all.
        {"refused_bmp.png", kEImageNotPng},
        {"refused_empty.png", kEImageNotPng},
        // Larger than the port reads: truthful (the data for 16385 x 1 is
        // there) or not (100000 x 100000 for a few bytes).
        {"refused_wide16385.png", kEImageTooLarge},
        {"refused_huge.png", kEImageTooLarge},
        // A header within the limits (16384 x 16384 of 16-bit RGBA) with
        // the data of a few rows: refused as cut short before 805 MB of
        // pixels are taken.
        {"refused_lying.png", kEImageDamaged},
        // Damage: checksums of chunks and of the compressed data, the
        // compressed data, the header, missing chunks.
        {"refused_signature_only.png", kDamage},
        {"refused_crc_ihdr.png", kDamage},
        {"refused_crc.png", kDamage},
        {"refused_crc_iend.png", kDamage},
        {"refused_adler.png", kDamage},
        {"refused_deflate.png", kDamage},
        {"refused_no_idat.png", kDamage},
        {"refused_zero_width.png", kDamage},
        {"refused_bad_depth.png", kDamage},
        {"refused_no_palette.png", kDamage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t hr = Refused(Fixture(c.name));
        if (c.code == kDamage)
            ExpectDamage(hr);
        else
            EXPECT_EQ(hr, c.code);
    }
}

TEST_F(ImageFilesConformance, RefusesFilesCutShortAnywhere) {
    // Cut in the signature, the header, the image data, the end chunk.
    for (const char* name : {"rgb8.png", "adam7_rgba16.png", "palette4.png"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = FileBytes(FixtureFile(name));
        ASSERT_GT(whole.size(), 33u);
        for (size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE(size);
            WriteBytes(folder_.Native("cut.png"),
                       std::vector<uint8_t>(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(size)));
            int32_t hr = Refused(folder_.File(L"cut.png"));
            if (size < 8)
                EXPECT_EQ(hr, kEImageNotPng);
            else
                ExpectDamage(hr);
        }
    }
}

TEST_F(ImageFilesConformance, ChecksItsArguments) {
    const std::vector<uint8_t> pixels = Pattern(4, 4, 2);
    struct Case {
        int32_t width;
        int32_t height;
        const uint8_t* rgb;
    };
    const Case writes[] = {
        {4, 4, nullptr},
        {0, 4, pixels.data()},
        {4, 0, pixels.data()},
        {-1, 4, pixels.data()},
        {4, -4, pixels.data()},
        {kMaxImageSide + 1, 1, pixels.data()},
        {1, kMaxImageSide + 1, pixels.data()},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(ImageFiles().WritePng(folder_.File(L"bad.png"), c.width, c.height, c.rgb),
                  kEInvalidArg);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.Native("bad.png")));

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    const std::wstring path = Fixture("rgb8.png");
    EXPECT_EQ(ImageFiles().ReadPng(path, nullptr, &height, &rgb), kEInvalidArg);
    EXPECT_EQ(ImageFiles().ReadPng(path, &width, nullptr, &rgb), kEInvalidArg);
    EXPECT_EQ(ImageFiles().ReadPng(path, &width, &height, nullptr), kEInvalidArg);
}

TEST_F(ImageFilesConformance, NeedsComOnTheCallingThread) {
    const std::wstring refused = folder_.File(L"refused.png");
    const std::wstring written = folder_.File(L"written.png");
    const std::wstring fixture = Fixture("rgb8.png");
    PortTest::PortThread thread([&] {
        const std::vector<uint8_t> pixels = Pattern(2, 2, 3);
        int32_t width = 5;
        int32_t height = 5;
        std::vector<uint8_t> rgb(3, 1);
        if (ImageFiles().WritePng(refused, 2, 2, pixels.data()) != kCoENotInitialized)
            return 1u;
        if (ImageFiles().ReadPng(fixture, &width, &height, &rgb) != kCoENotInitialized ||
            width != 0 || height != 0 || !rgb.empty())
            return 2u;
        if (Failed(Com().InitializeCom()))
            return 3u;
        int32_t write = ImageFiles().WritePng(written, 2, 2, pixels.data());
        int32_t read = ImageFiles().ReadPng(written, &width, &height, &rgb);
        Com().UninitializeCom();
        return write == kSOk && read == kSOk && rgb == pixels ? 0u : 4u;
    });
    ASSERT_TRUE(thread.handle());
    ASSERT_EQ(thread.Join(), kWaitObject0);
    EXPECT_EQ(thread.ExitCode(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder_.Native("refused.png")));
}

}  // namespace
}  // namespace Orv::Platform

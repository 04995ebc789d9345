/*
 * Loads a gauge BMP once, from a file or from bytes, into a GaugeImage, and builds the
 * colour-keyed 3-byte rows that speed up copies to the screen. LoadFromFile joins the folder and
 * name with a backslash, turns that into a native path, reads the whole file under a size limit
 * and hands the bytes to LoadFromBytes. LoadFromBytes decodes into a local value and stores
 * pixels, axis point and alpha flag only when decoding succeeds. PrepareScreenRows runs after a
 * load and records which key colour its rows were made for.
 */
#include "plugin/gauges/gauge_image.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "plugin/core/trace.h"

namespace Orv {

namespace {

// A path from a gauge file, whose separators are backslashes, in the form
// the file system takes.
std::filesystem::path NativePath(std::wstring path) {
    // The test is decided at compile time, so where the backslash is already the separator the
    // path is left as it is.
    if constexpr (std::filesystem::path::preferred_separator != L'\\')
        std::replace(path.begin(), path.end(), L'\\', L'/');
    return std::filesystem::path(path);
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
    std::error_code error;
    // The error_code overloads report a missing path or a directory as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    uint64_t size = std::filesystem::file_size(path, error);
    // The limit refuses huge files before any memory is reserved for them, and a failed size query
    // is refused too.
    if (error || size > kMaxBmpFileSize)
        return false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file)
        return false;
    bytes->resize(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
    // A short read, for example a file that shrank after its size was taken, counts as a failure.
    return static_cast<uint64_t>(file.gcount()) == size;
}

}  // namespace

bool GaugeImage::LoadFromBytes(const uint8_t* data, size_t size, float x, float y, bool a) {
    // A second load is refused so that pixels already shared are never replaced.
    if (HasBitmap())
        return false;
    // Decoding into a local leaves bmp_ untouched when DecodeBmp fails.
    DecodedBmp decoded;
    if (!DecodeBmp(data, size, &decoded))
        return false;
    bmp_ = std::move(decoded);
    axisX = x;
    axisY = y;
    alpha = a;
    return true;
}

void GaugeImage::PrepareScreenRows(uint32_t key) {
    screenKey_ = key;
    // Three bytes a pixel with no row padding, so row y starts at y * width * 3, as ScreenRow
    // computes.
    screenRows_.resize(bmp_.pixels.size() * 3);
    // assign clears every flag, so a repeated call never keeps flags from an earlier key.
    rowHasKey_.assign(static_cast<size_t>(bmp_.height), 0);
    uint8_t* to = screenRows_.data();
    for (int32_t y = 0; y < bmp_.height; ++y) {
        for (int32_t x = 0; x < bmp_.width; ++x, to += 3) {
            // Only the colour bytes are compared: a pixel 0x7F00FF00 matches the key 0x00FF00 and
            // flags its row.
            const uint32_t colour = Pixel(x, y) & 0xFFFFFF;
            to[0] = static_cast<uint8_t>(colour);
            to[1] = static_cast<uint8_t>(colour >> 8);
            to[2] = static_cast<uint8_t>(colour >> 16);
            if (colour == key)
                rowHasKey_[static_cast<size_t>(y)] = 1;
        }
    }
}

bool GaugeImage::LoadFromFile(const std::wstring& folder, const std::wstring& name, float x,
                              float y, bool a) {
    ORV_TRACE_SCOPE(TRACE_KEYWORD_GDP_PANEL);
    if (HasBitmap())
        return false;
    // Backslash on every platform, as gauge files write it; NativePath converts it where needed.
    std::wstring path = folder + L"\\" + name;
    std::vector<uint8_t> bytes;
    bool read = false;
    // Building the path or growing the vector can throw; either is reported as a file that cannot
    // be read.
    try {
        read = ReadWholeFile(NativePath(path), &bytes);
    } catch (const std::exception&) {
        // A name that the file system cannot spell, or no memory.
        read = false;
    }
    if (!read) {
        WriteTrace(TRACE_LEVEL_DETAIL, TRACE_KEYWORD_GDP_PANEL, TRACE_KIND_MESSAGE,
                   L"The bitmap cannot be read: %s", path.c_str());
        return false;
    }
    // Separate messages tell an unreadable file from bytes the decoder rejects.
    if (!LoadFromBytes(bytes.data(), bytes.size(), x, y, a)) {
        WriteTrace(TRACE_LEVEL_DETAIL, TRACE_KEYWORD_GDP_PANEL, TRACE_KIND_MESSAGE,
                   L"The bitmap is no BMP picture that can be read: %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace Orv

// The label-text port on FreeType with Liberation Sans (the metrics of
// Arial), drawn as GDI draws a line of DrawTextW with DT_SINGLELINE |
// DT_VCENTER in a font of NONANTIALIASED_QUALITY.  What GDI does was
// measured under Wine (with Liberation Sans as Arial), pixel for pixel:
//
// - The font: a positive height h is the cell height.  The em is a whole
//   number of pixels, ppem = MulDiv(unitsPerEm, h, winAscent + winDescent)
//   (the OS/2 table's ascent and descent), one less when the cell at that
//   size, MulDiv(winAscent + winDescent, ppem, unitsPerEm), would be taller
//   than h.  The ascent and the descent are each rounded at that size; the
//   line is as tall as the two together (17 pixels for h = 18: ascent 14,
//   descent 3).  Every face is Liberation Sans; a weight above 550 takes
//   its bold face (the nearer of the two weights), never a synthetic bold.
// - The line: its top is rectTop + rectHeight / 2 - lineHeight / 2 (two
//   integer divisions), the baseline the ascent below that, the first pen
//   position the rectangle's left.  Glyphs are hinted for one bit a pixel
//   and rendered so; each moves the pen by its hinted advance, a whole
//   number of pixels.  A glyph is cut at the line's top and bottom (an
//   accent above the ascent does not show).  A character outside the font
//   draws the font's missing glyph; carriage returns, line feeds and tabs
//   are characters like any other.
// - Prefixes: "&&" draws "&"; "&" before another character draws that
//   character with a line under it (the last such character alone); a
//   trailing "&" draws itself.  The line is one pixel below the baseline
//   and runs as DrawTextW measures the text, whose widths are the advances
//   at the em size rounded without hinting: from the width of the text
//   before the character to one pixel before the end of its own width.
// - Everything is clipped to the rectangle.
//
// Each call has its own FreeType library and face, on the font file's bytes,
// which are read once and then shared (read only) by every call.
#include "platform/text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"
#include "platform/types.h"
#include "platform/unique_handle.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace Orv::Sim {
namespace {

namespace fs = std::filesystem;

// A font file that is no font (ERROR_INVALID_DATA).
constexpr uint32_t kErrorInvalidData = 13;
// The largest font file read.
constexpr std::uintmax_t kMaxFontFileBytes = 64u << 20;

constexpr const char* kRegularFile = "LiberationSans-Regular.ttf";
constexpr const char* kBoldFile = "LiberationSans-Bold.ttf";

// ---- Finding and reading the font files -------------------------------------

using FontBytes = std::shared_ptr<const std::vector<FT_Byte>>;

struct FontFiles {
    std::mutex mu;
    std::wstring folder;               // SetFontFolder's; empty: the system's folders
    std::map<bool, FontBytes> byBold;  // the files read so far
};

FontFiles& Files() {
    static FontFiles* files = new FontFiles;
    return *files;
}

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The file named name in folder or in a folder under it (at most depth
// levels down), or an empty path.
fs::path FindBelow(const fs::path& folder, const char* name, int depth) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return {};
    if (fs::path direct = folder / name; IsRegularFile(direct))
        return direct;
    if (depth == 0)
        return {};
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (it->is_directory(entryError))
            if (fs::path found = FindBelow(it->path(), name, depth - 1); !found.empty())
                return found;
    }
    return {};
}

// The font folders of the system, as the XDG base directories give them,
// without fontconfig: the packages' Liberation folders first, then the
// user's and the system's font folders and the folders under them.
fs::path FindSystemFont(const char* name) {
    for (const char* folder :
         {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
          "/usr/share/fonts/liberation-sans", "/usr/share/fonts/liberation"})
        if (fs::path direct = fs::path(folder) / name; IsRegularFile(direct))
            return direct;

    std::vector<fs::path> roots;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        roots.push_back(fs::path(dataHome) / "fonts");
    else if (home && *home)
        roots.push_back(fs::path(home) / ".local/share/fonts");
    if (home && *home)
        roots.push_back(fs::path(home) / ".fonts");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start)
            roots.push_back(fs::path(dirs.substr(start, end - start)) / "fonts");
        start = end + 1;
    }
    for (const fs::path& root : roots)
        if (fs::path found = FindBelow(root, name, 4); !found.empty())
            return found;
    return {};
}

// The bytes of the regular or the bold face: 0, ERROR_FILE_NOT_FOUND when
// no such file is found, or the error of reading it.
uint32_t FontFile(bool bold, FontBytes* bytes) {
    FontFiles& files = Files();
    std::lock_guard lock(files.mu);
    if (auto it = files.byBold.find(bold); it != files.byBold.end()) {
        *bytes = it->second;
        return Platform::kErrorSuccess;
    }
    const char* name = bold ? kBoldFile : kRegularFile;
    fs::path path =
        files.folder.empty() ? FindSystemFont(name) : fs::path(ToUtf8(files.folder)) / name;
    if (path.empty() || !IsRegularFile(path))
        return Platform::kErrorFileNotFound;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size == 0 || size > kMaxFontFileBytes)
        return kErrorInvalidData;
    auto data = std::make_shared<std::vector<FT_Byte>>(static_cast<size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(size)))
        return Platform::kErrorAccessDenied;
    files.byBold[bold] = data;
    *bytes = std::move(data);
    return Platform::kErrorSuccess;
}

// ---- FreeType ----------------------------------------------------------------

struct LibraryTraits {
    using Value = FT_Library;
    static constexpr FT_Library None() { return nullptr; }
    static void Release(FT_Library library) { FT_Done_FreeType(library); }
};
using ScopedLibrary = Platform::UniqueHandle<LibraryTraits>;

struct FaceTraits {
    using Value = FT_Face;
    static constexpr FT_Face None() { return nullptr; }
    static void Release(FT_Face face) { FT_Done_Face(face); }
};
using ScopedFace = Platform::UniqueHandle<FaceTraits>;

uint32_t FreeTypeError(FT_Error error) {
    return error == FT_Err_Out_Of_Memory ? Platform::kErrorNotEnoughMemory : kErrorInvalidData;
}

// The font at a cell height, as GDI sizes it (see the top of the file).
struct LineMetrics {
    FT_UInt ppem = 0;
    int ascent = 0;
    int descent = 0;
};

uint32_t SizeFace(FT_Face face, int32_t cellHeight, LineMetrics* metrics) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (os2 == nullptr || hhea == nullptr || face->units_per_EM == 0)
        return kErrorInvalidData;
    FT_Long ascent = os2->usWinAscent;
    FT_Long descent = os2->usWinDescent;
    if (ascent + descent == 0) {
        ascent = hhea->Ascender;
        descent = -hhea->Descender;
    }
    const FT_Long units = ascent + descent;
    if (units <= 0)
        return kErrorInvalidData;
    FT_Long ppem = FT_MulDiv(face->units_per_EM, cellHeight, units);
    if (ppem > 1 && FT_MulDiv(units, ppem, face->units_per_EM) > cellHeight)
        --ppem;
    ppem = std::clamp<FT_Long>(ppem, 1, 0xFFFF);
    if (FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)))
        return FreeTypeError(error);
    const FT_Fixed scale = face->size->metrics.y_scale;
    metrics->ppem = static_cast<FT_UInt>(ppem);
    metrics->ascent = static_cast<int>((FT_MulFix(ascent, scale) + 32) >> 6);
    metrics->descent = static_cast<int>((FT_MulFix(descent, scale) + 32) >> 6);
    return Platform::kErrorSuccess;
}

// ---- Drawing -----------------------------------------------------------------

// The coverage map of the rectangle, which clips every pixel set.
class Canvas {
public:
    Canvas(std::vector<uint8_t>* map, int32_t width, int32_t height)
        : map_(*map), width_(width), height_(height) {}

    void Set(int64_t x, int64_t y) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            map_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = 1;
    }
    // A one-bit-a-pixel bitmap with its top left corner at (left, top),
    // its rows from rowsFrom to rowsTo (not included) alone.
    void Blit(const FT_Bitmap& bitmap, int64_t left, int64_t top, int64_t rowsFrom,
              int64_t rowsTo) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int64_t y = top + row;
            if (y < std::max<int64_t>(0, rowsFrom) || y >= std::min<int64_t>(height_, rowsTo))
                continue;
            const FT_Byte* bits = bitmap.buffer + static_cast<size_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column)
                if (bits[column >> 3] & (0x80 >> (column & 7)))
                    Set(left + column, y);
        }
    }
    // A line of one pixel from x0 towards x1, without x1 (as LineTo draws it).
    void HorizontalLine(int64_t x0, int64_t x1, int64_t y) {
        for (int64_t x = x0; x != x1; x += x1 > x0 ? 1 : -1)
            Set(x, y);
    }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::vector<uint8_t>& map_;
    int32_t width_;
    int32_t height_;
};

// The characters that DrawTextW draws for text with its prefixes, and the
// index of the one to underline (or npos).
struct Prefixed {
    std::wstring text;
    size_t underlined = std::wstring::npos;
};

Prefixed RemovePrefixes(std::wstring_view text) {
    Prefixed out;
    out.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) {
            if (text[i + 1] == L'&')
                ++i;
            else {
                out.underlined = out.text.size();
                continue;
            }
        }
        out.text += text[i];
    }
    return out;
}

class SimText final : public Platform::IText {
public:
    uint32_t RenderLine(std::wstring_view text, const Platform::TextFont& font, int32_t width,
                        int32_t height, std::vector<uint8_t>* coverage) override {
        coverage->clear();
        if (width > Platform::kTextMaxSize || height > Platform::kTextMaxSize)
            return Platform::kErrorInvalidParameter;
        if (width <= 0 || height <= 0)
            return Platform::kErrorSuccess;
        coverage->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        if (font.height < 1 || font.height > Platform::kTextMaxSize || font.weight < 0 ||
            font.weight > 1000 || text.size() > static_cast<size_t>(INT_MAX))
            return Platform::kErrorInvalidParameter;
        if (text.empty())
            return Platform::kErrorSuccess;

        uint32_t result = Draw(text, font, Canvas(coverage, width, height));
        if (result != Platform::kErrorSuccess)
            std::fill(coverage->begin(), coverage->end(), uint8_t{0});
        return result;
    }

private:
    static uint32_t Draw(std::wstring_view text, const Platform::TextFont& font, Canvas canvas) {
        FontBytes bytes;
        if (uint32_t result = FontFile(font.weight > 550, &bytes))
            return result;
        ScopedLibrary library;
        {
            FT_Library value = nullptr;
            if (FT_Error error = FT_Init_FreeType(&value))
                return FreeTypeError(error);
            library.reset(value);
        }
        ScopedFace face;
        {
            FT_Face value = nullptr;
            if (FT_Error error = FT_New_Memory_Face(library.get(), bytes->data(),
                                                    static_cast<FT_Long>(bytes->size()), 0, &value))
                return FreeTypeError(error);
            face.reset(value);
        }
        LineMetrics metrics;
        if (uint32_t result = SizeFace(face.get(), font.height, &metrics))
            return result;

        const int32_t rectHeight = canvas.height();
        const int64_t lineTop = rectHeight / 2 - (metrics.ascent + metrics.descent) / 2;
        const int64_t baseline = lineTop + metrics.ascent;
        const Prefixed line = RemovePrefixes(text);
        // A glyph reaches at most a few em left of its pen position: past
        // the right edge by that much, nothing more can show (nor a line
        // under a character).
        const int64_t last = int64_t{canvas.width()} + 4 * int64_t{metrics.ppem};
        int64_t pen = 0;
        int64_t extent = 0;  // as DrawTextW measures the text
        int64_t underlineFrom = 0;
        int64_t underlineTo = 0;
        for (size_t i = 0; i < line.text.size() && std::min(pen, extent) <= last; ++i) {
            const auto code =
                static_cast<FT_ULong>(static_cast<std::make_unsigned_t<wchar_t>>(line.text[i]));
            FT_GlyphSlot slot = face.get()->glyph;
            if (FT_Error error = FT_Load_Glyph(face.get(), FT_Get_Char_Index(face.get(), code),
                                               FT_LOAD_TARGET_MONO))
                return FreeTypeError(error);
            if (FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO))
                return FreeTypeError(error);
            if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO || slot->bitmap.pitch < 0)
                return kErrorInvalidData;
            canvas.Blit(slot->bitmap, pen + slot->bitmap_left, baseline - slot->bitmap_top, lineTop,
                        lineTop + metrics.ascent + metrics.descent);
            const int64_t width = (slot->linearHoriAdvance + 0x8000) >> 16;
            if (i == line.underlined) {
                underlineFrom = extent;
                underlineTo = extent + width - 1;
            }
            extent += width;
            pen += (slot->advance.x + 32) >> 6;
        }
        if (line.underlined < line.text.size())
            canvas.HorizontalLine(underlineFrom, underlineTo, baseline + 1);
        return Platform::kErrorSuccess;
    }
};

}  // namespace

void SetFontFolder(const std::wstring& path) {
    FontFiles& files = Files();
    std::lock_guard lock(files.mu);
    files.folder = path;
    files.byBold.clear();
}

void Detail::ResetText() {
    FontFiles& files = Files();
    std::lock_guard lock(files.mu);
    if (!files.folder.empty()) {
        files.folder.clear();
        files.byBold.clear();
    }
}

}  // namespace Orv::Sim

namespace Orv::Platform {

IText& Text() {
    static IText* text = new Sim::SimText;
    return *text;
}

}  // namespace Orv::Platform

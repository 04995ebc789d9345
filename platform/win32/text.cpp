// The label-text port on GDI: DrawTextW into a black 24-bit DIB section in
// white, with the font that CreateFontW makes; the pixels that are not
// black are the coverage.
#include "platform/text.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/types.h"
#include "platform/unique_handle.h"
#include "platform/win32/win32.h"

namespace Orv::Platform {

static_assert(kErrorInvalidParameter == ERROR_INVALID_PARAMETER &&
              kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(kTextMaxSize <= INT_MAX / 3 / kTextMaxSize, "a DIB's bytes fit an int");

namespace {

struct DcTraits {
    using Value = HDC;
    static constexpr HDC None() { return nullptr; }
    static void Release(HDC dc) { ::DeleteDC(dc); }
};
using ScopedDc = UniqueHandle<DcTraits>;

struct GdiObjectTraits {
    using Value = HGDIOBJ;
    static constexpr HGDIOBJ None() { return nullptr; }
    static void Release(HGDIOBJ object) { ::DeleteObject(object); }
};
using ScopedGdiObject = UniqueHandle<GdiObjectTraits>;

// An object selected into a DC; the object it replaced is selected again at
// scope end, so that the object can be deleted after it.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~Selection() {
        if (*this)
            ::SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The error of a GDI call that failed: its last error, or (GDI often sets
// none) ERROR_NOT_ENOUGH_MEMORY, since GDI fails for want of resources.
uint32_t GdiError() {
    DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY;
}

class Win32Text final : public IText {
public:
    uint32_t RenderLine(std::wstring_view text, const TextFont& font, int32_t width, int32_t height,
                        std::vector<uint8_t>* coverage) override {
        coverage->clear();
        if (width > kTextMaxSize || height > kTextMaxSize)
            return ERROR_INVALID_PARAMETER;
        if (width <= 0 || height <= 0)
            return ERROR_SUCCESS;
        coverage->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        if (font.height < 1 || font.height > kTextMaxSize || font.weight < 0 ||
            font.weight > 1000 || text.size() > static_cast<size_t>(INT_MAX))
            return ERROR_INVALID_PARAMETER;
        if (text.empty())
            return ERROR_SUCCESS;

        ::SetLastError(ERROR_SUCCESS);
        ScopedDc dc(::CreateCompatibleDC(nullptr));
        if (!dc)
            return GdiError();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        ScopedGdiObject bitmap(
            ::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || bits == nullptr)
            return GdiError();
        // Rows of 3 bytes a pixel, each padded to a multiple of 4 bytes.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        std::memset(bits, 0, stride * static_cast<size_t>(height));

        ScopedGdiObject hfont(::CreateFontW(font.height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE,
                                            ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                            NONANTIALIASED_QUALITY, DEFAULT_PITCH,
                                            font.face.c_str()));
        if (!hfont)
            return GdiError();
        Selection bitmapSelected(dc.get(), bitmap.get());
        Selection fontSelected(dc.get(), hfont.get());
        if (!bitmapSelected || !fontSelected)
            return GdiError();
        ::SetBkMode(dc.get(), TRANSPARENT);
        ::SetTextColor(dc.get(), RGB(255, 255, 255));
        RECT rect{0, 0, width, height};
        if (::DrawTextW(dc.get(), text.data(), static_cast<int>(text.size()), &rect,
                        DT_SINGLELINE | DT_VCENTER) == 0)
            return GdiError();
        ::GdiFlush();

        const auto* rows = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* pixel = rows + stride * static_cast<size_t>(y);
            uint8_t* out = coverage->data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = 0; x < width; ++x, pixel += 3)
                out[x] = (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
        }
        return ERROR_SUCCESS;
    }
};

}  // namespace

IText& Text() {
    static IText* text = new Win32Text;
    return *text;
}

}  // namespace Orv::Platform

// compare-pictures: a rendered gauge picture against its golden copy.
//
//   compare-pictures GAUGE.xml ACTUAL.png EXPECTED.png
//
// The gauge's part of the screen (from its left edge to the right) must be
// the same byte for byte.  The label strip left of it is drawn by the
// platform's fonts, so there it may differ a little: in each 40-pixel label
// row the box of lit pixels may move by at most one pixel at each edge, and
// at most a tenth as many pixels may differ as the golden row lights.
// Exit code 0 when the pictures agree, 1 when not (with what differs), 2 for
// a wrong command line or a file that cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/com.h"
#include "platform/image_files.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_raster.h"

namespace {

using namespace Orv;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    bool Lit(int32_t x, int32_t y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return p[0] | p[1] | p[2];
    }
    bool Same(const Picture& other, int32_t x, int32_t y) const {
        size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return std::equal(rgb.begin() + at, rgb.begin() + at + 3, other.rgb.begin() + at);
    }
};

bool Read(const std::wstring& path, Picture* picture) {
    int32_t hr = Platform::ImageFiles().ReadPng(path, &picture->width, &picture->height,
                                                &picture->rgb);
    if (Platform::Failed(hr)) {
        std::fprintf(stderr, "compare-pictures: %ls cannot be read (0x%08x)\n", path.c_str(),
                     static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// The box of lit pixels in [x0, x1) x [y0, y1): left, top, right, bottom;
// left > right when none is lit.
struct Box {
    int32_t left, top, right, bottom;
};
Box LitBox(const Picture& p, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    Box box{x1, y1, x0 - 1, y0 - 1};
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (p.Lit(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

std::wstring Wide(const char* text) {
    return std::filesystem::path(text).wstring();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: compare-pictures GAUGE.xml ACTUAL.png EXPECTED.png\n", stderr);
        return 2;
    }
    Platform::ComScope com;
    GaugeVariableStore store;
    GaugeDocument document;
    std::error_code error;
    std::wstring gauge = std::filesystem::absolute(argv[1], error).wstring();
    std::wstring reason;
    if (!document.Load(gauge, &store, &reason)) {
        std::fprintf(stderr, "compare-pictures: %s does not load: %ls\n", argv[1],
                     reason.c_str());
        return 2;
    }
    Picture actual;
    Picture expected;
    if (!Read(Wide(argv[2]), &actual) || !Read(Wide(argv[3]), &expected))
        return 2;
    if (actual.width != expected.width || actual.height != expected.height) {
        std::fprintf(stderr, "compare-pictures: %d x %d, not %d x %d\n", actual.width,
                     actual.height, expected.width, expected.height);
        return 1;
    }
    const int32_t strip = static_cast<int32_t>(
        std::clamp<int64_t>(document.OriginX(), 0, static_cast<int64_t>(actual.width)));
    bool same = true;
    int gaugeDifferences = 0;
    for (int32_t y = 0; y < actual.height; ++y)
        for (int32_t x = strip; x < actual.width; ++x)
            if (!actual.Same(expected, x, y)) {
                if (gaugeDifferences++ < 5)
                    std::fprintf(stderr, "gauge pixel %d,%d differs\n", x, y);
                same = false;
            }
    if (gaugeDifferences)
        std::fprintf(stderr, "%d pixels of the gauge differ\n", gaugeDifferences);
    for (int32_t top = 0; top < actual.height; top += 40) {
        const int32_t bottom = std::min(top + 40, actual.height);
        int differences = 0;
        int lit = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < strip; ++x) {
                differences += !actual.Same(expected, x, y);
                lit += expected.Lit(x, y);
            }
        const Box a = LitBox(actual, 0, strip, top, bottom);
        const Box e = LitBox(expected, 0, strip, top, bottom);
        const bool boxes = (a.left > a.right) == (e.left > e.right) &&
                           (e.left > e.right || (std::abs(a.left - e.left) <= 1 &&
                                                 std::abs(a.right - e.right) <= 1 &&
                                                 std::abs(a.top - e.top) <= 1 &&
                                                 std::abs(a.bottom - e.bottom) <= 1));
        if (!boxes || differences * 10 > lit) {
            std::fprintf(stderr,
                         "label row %d: %d pixels differ of %d lit; box %d,%d-%d,%d, golden "
                         "%d,%d-%d,%d\n",
                         top / 40 + 1, differences, lit, a.left, a.top, a.right, a.bottom,
                         e.left, e.top, e.right, e.bottom);
            same = false;
        }
    }
    return same ? 0 : 1;
}

// Fuzz target: the gauge file reader and the renderer on any bytes.  The
// streaming read builds the element tree, the document is built from it in
// a folder without pictures, then drawn with its variables at values taken
// from the input (NaN and the infinities among them).  Whatever the file
// holds, the tree keeps its depth limit, the document has at most one
// element per element of the file, the store's arrays match its variables,
// and a picture is made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"
#include "platform/text.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/xml_tree.h"
#include "tests/support/bmp_writer.h"

namespace {

using namespace Orv;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Elements in the tree, and its depth.
void Measure(const XmlNode& node, size_t depth, size_t* count, size_t* deepest) {
    ++*count;
    if (depth > *deepest)
        *deepest = depth;
    for (const auto& child : node.children) {
        Check(child->parent == &node);
        Measure(*child, depth + 1, count, deepest);
    }
}

// Labels as a block per character, without the platform's fonts.
class BlockText final : public Platform::IText {
public:
    uint32_t RenderLine(std::wstring_view text, const Platform::TextFont&, int32_t width,
                        int32_t height, std::vector<uint8_t>* coverage) override {
        Check(width > 0 && width <= kGaugeScreenWidth && height == 40);
        coverage->assign(static_cast<size_t>(width * height), 0);
        for (size_t i = 0; i < text.size() && i < static_cast<size_t>(width); ++i)
            (*coverage)[static_cast<size_t>(20 * width) + i] = 1;
        return 0;
    }
};

// A small 32-bit top-down BMP of width x height, its pixels from seed:
// black, RGB(1,1,1), colours and partial alpha among them.
std::vector<uint8_t> Bmp(int width, int height, uint32_t seed) {
    static const uint32_t kPixels[] = {0,           0x010101,    0xFFFF0000u,
                                       0x8000FF00u, 0x000000FFu, 0xFF000000u};
    std::vector<uint32_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(kPixels[(seed + static_cast<uint32_t>(i) * 7) % std::size(kPixels)]);
    return TestSupport::Bmp32(width, height, pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Platform::ComScope com;
    if (!com.succeeded())
        return 0;
    std::unique_ptr<XmlNode> root = ParseXmlBytes(data, size);
    if (!root)
        return 0;
    size_t count = 0;
    size_t deepest = 0;
    Measure(*root, 1, &count, &deepest);
    Check(deepest <= kMaxXmlTreeDepth);

    GaugeVariableStore store;
    GaugeDocument document;
    document.Build(*root, L"/nonexistent-orv-fuzz\\gauge.xml", &store);
    Check(document.elements.size() < count);
    Check(!document.background.HasBitmap());
    Check(store.count >= 0 && static_cast<size_t>(store.count) == store.names.size());
    Check(store.current.size() == store.names.size() && store.working.size() == store.names.size());
    for (const auto& element : document.elements) {
        Check(element->store == &store);
        Check(!element->image.HasBitmap() && !element->mask.HasBitmap());
    }

    // Pictures for the elements that name them, so that every drawing path
    // runs: small ones, of sizes and contents from the input.
    static const std::vector<uint8_t> kPictures[] = {Bmp(9, 5, 0), Bmp(1, 1, 3), Bmp(40, 3, 1),
                                                     Bmp(6, 4, 2)};
    for (size_t i = 0; i < document.elements.size(); ++i) {
        GaugeElement& element = *document.elements[i];
        const uint8_t b = data[(i * 3) % size];
        const std::vector<uint8_t>& image = kPictures[b % 4];
        const std::vector<uint8_t>& mask = kPictures[(b / 4) % 4];
        if (element.hasImage)
            element.image.LoadFromBytes(image.data(), image.size(), element.image.axisX,
                                        element.image.axisY, (b & 0x10) != 0);
        if (element.hasMask)
            element.mask.LoadFromBytes(mask.data(), mask.size(), element.mask.axisX,
                                       element.mask.axisY, false);
        element.gaugeWidth = (b & 0x20) ? element.gaugeWidth : 240;
        element.gaugeHeight = (b & 0x40) ? element.gaugeHeight : 200;
    }
    if (!document.background.HasBitmap()) {
        const std::vector<uint8_t>& picture = kPictures[data[0] % 4];
        document.background.LoadFromBytes(picture.data(), picture.size(), 0, 0, false);
        if (data[0] & 0x80)
            document.background.PrepareScreenRows(kGaugeKeyGrey);
    }

    // The values, and labels of every id, from the input's bytes.
    static const float kValues[] = {0.0f,
                                    1.0f,
                                    -1.0f,
                                    0.1f,
                                    90.0f,
                                    1e30f,
                                    -1e30f,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()};
    for (size_t i = 0; i < store.working.size(); ++i)
        store.working[i] = kValues[data[i % size] % std::size(kValues)];
    for (int32_t id = 0; id < 14; ++id)
        document.AddButtonEvent(id, std::wstring(id, L'x'), L"", 1, false);
    static GaugeSurface surface;
    static BlockText text;
    surface.Clear();
    document.Draw(surface, text);
    return 0;
}

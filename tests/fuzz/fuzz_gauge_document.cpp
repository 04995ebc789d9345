// Fuzz target: the gauge file reader on any bytes.  The streaming read
// builds the element tree, and the document is built from it in a folder
// without pictures.  Whatever the file holds, the tree keeps its depth
// limit, the document has at most one element per element of the file, and
// the store's arrays match its variables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/com.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/xml_tree.h"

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
    return 0;
}

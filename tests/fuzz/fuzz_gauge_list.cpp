// Fuzz target: the gauge display panel's gauge list reader on any
// document.  Whatever the file holds, there is at most one gauge per
// element of the document, and every binding has an id of 1 to 12 in its
// own slot and a known kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/com.h"
#include "platform/sim/sim_platform.h"
#include "platform/xml.h"
#include "plugin/gauges/gdp_panel.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Orv;
    static const Platform::ComScope com;
    if (!com.succeeded())
        return 0;
    std::unique_ptr<Platform::IXmlDocument> document;
    if (Platform::Failed(Platform::Xml().CreateDocument(&document)))
        return 0;
    bool loaded = false;
    document->LoadXml(Sim::FromUtf8(std::string(reinterpret_cast<const char*>(data), size)),
                      &loaded);
    if (!loaded)
        return 0;
    const auto entries = CGDPanel::ReadGaugeList(*document);
    Platform::XmlNodeList elements;
    Check(!Platform::Failed(document->SelectNodes(L"//*", &elements)));
    Check(entries.size() <= elements.Length());
    for (const auto& entry : entries) {
        for (size_t i = 0; i < 12; ++i) {
            const auto& slot = entry.slots[i];
            Check(slot.id == 0 || slot.id == i + 1);
            Check(slot.kind >= 0 && slot.kind <= 5);
            Check(slot.flag == 0 || slot.flag == 1);
        }
    }
    return 0;
}

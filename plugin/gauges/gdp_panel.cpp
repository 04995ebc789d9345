#include "plugin/gauges/gdp_panel.h"

#include <algorithm>
#include <utility>

#include "platform/com.h"
#include "platform/xml.h"
#include "plugin/core/trace.h"
#include "plugin/devices/avionex.h"
#include "plugin/devices/glasslink.h"
#include "plugin/gauges/gauge.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/gauge_text.h"
#include "plugin/glasslink/glasslink_gdp.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;
constexpr wchar_t kConfigurationFile[] = L"XValduraAvionex.xml";
constexpr wchar_t kSelectionFile[] = L"XValduraGdp.xml";
// The most gauges a panel takes: its index is 16 bits.
constexpr size_t kMaxGauges = 65535;
// The exit code of a render thread that had to be ended from outside.
constexpr uint32_t kTerminatedExitCode = 555;

// A document set up as the configuration readers set it up; null (traced)
// when it cannot be made.
std::unique_ptr<Platform::IXmlDocument> NewDocument() {
    std::unique_ptr<Platform::IXmlDocument> document;
    int32_t hr = Platform::Xml().CreateDocument(&document);
    if (Platform::Failed(hr) || !document) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in creating the instance of MS XML parser 6.0 due to 0x%x", hr);
        return nullptr;
    }
    document->SetAsync(false);
    document->SetValidateOnParse(false);
    document->SetResolveExternals(false);
    return document;
}

void TraceLoadFailure(const std::wstring& path, const Platform::XmlParseError& error) {
    WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
               L"Failed in loading the XML file %s", path.c_str());
    WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE, L"The parse error 0x%x: %s",
               error.errorCode, error.reason.c_str());
}

bool DataFolder(std::wstring* folder) {
    if (CGlassLink::GetConfigureFilePath(*folder))
        return true;
    WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
               L"Failed in retrieving the configure XML file path");
    return false;
}

// A file of the data folder, loaded into a new document.
struct DataFile {
    std::wstring folder;  // the data folder, ending in its separator
    std::wstring path;
    // Null (traced) when the data folder or a document could not be had.
    std::unique_ptr<Platform::IXmlDocument> document;
    bool loaded = false;
};

DataFile LoadDataFile(const wchar_t* name) {
    DataFile file;
    if (!DataFolder(&file.folder))
        return file;
    file.document = NewDocument();
    if (!file.document)
        return file;
    file.path = file.folder + name;
    bool loaded = false;
    file.loaded = !Platform::Failed(file.document->Load(file.path, &loaded)) && loaded;
    return file;
}

// An attribute's value when the element has it.
bool Attribute(const Platform::XmlNode& node, const wchar_t* name, std::wstring* value) {
    return node->GetAttribute(name, value) == Platform::kSOk;
}

// Whether a gauge list's File stays inside the data folder: a relative
// path without a ".." step.  Anything else could name any file of the
// machine.
bool StaysInDataFolder(const std::wstring& file) {
    if (file.empty() || file[0] == L'\\' || file[0] == L'/' ||
        file.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    while (start <= file.size()) {
        size_t end = file.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = file.size();
        if (file.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

CGDPanel::CGDPanel(const std::wstring& path, CAvionex* owner) : CPanel(path), manager(owner) {
    ORV_TRACE_SCOPE(kKeyword);
}

CGDPanel::~CGDPanel() {
    ORV_TRACE_SCOPE(kKeyword);
    // A panel whose Uninitialize never ran still ends its thread first.
    StopRenderThread();
}

const wchar_t* const CGDPanel::kActionTypes[kActionTypeCount] = {L"Key", L"Button", L"Command",
                                                                 L"VInput", L"String"};

int32_t CGDPanel::KindOfType(const std::wstring& type) {
    for (int32_t i = 0; i < kActionTypeCount; ++i)
        if (type == kActionTypes[i])
            return i + 1;
    return 0;
}

const CGDPanel::CGauge* CGDPanel::GaugeAt(size_t index) const {
    return index < gauges.size() ? gauges[index].get() : nullptr;
}

void CGDPanel::OnInitialize() {
    ORV_TRACE_SCOPE(kKeyword);
    serial = GetSerialNumberString();
    InitButtons();
    {
        // The gauge list, the gauge files and the saved selection are read
        // through MSXML, on whichever thread adds the panel.
        Platform::ComScope com;
        InitGauges();
        LoadGauge();
    }
    lock.reset(Platform::Sync().CreateLock());
    // Manual reset: the render loop and a transfer in progress both see it.
    stopEvent.reset(Platform::Sync().CreateEvent(true, false));
    surface = std::make_unique<GaugeSurface>();
    if (!lock || !stopEvent || !renderThread.Start(&CGDPanel::IoThreadRoutine, this))
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in starting the render thread due to %d",
                   static_cast<int>(Platform::Sync().GetLastError()));
}

void CGDPanel::OnUninitialize() {
    ORV_TRACE_SCOPE(kKeyword);
    // The render thread first, so that the LEDs go dark after the last
    // picture rather than in its way.
    StopRenderThread();
    if (!gauges.empty())
        SetLeds(0, Display().get(), nullptr);
    Platform::ComScope com;
    SaveGauge();
}

void CGDPanel::StopRenderThread() {
    renderThread.End([this] { Platform::Sync().SetEvent(stopEvent.get()); }, kRenderStopWait,
                     [] {
                         WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                                    L"The render thread did not end in time");
                     },
                     Platform::PortThread::Overdue::Terminate, kTerminatedExitCode);
}

void CGDPanel::InitButtons() {
    ORV_TRACE_SCOPE(kKeyword);
    RegisterButtons(1, 12);
}

void CGDPanel::InitGauges() {
    ORV_TRACE_SCOPE(kKeyword);
    const DataFile file = LoadDataFile(kConfigurationFile);
    if (!file.document)
        return;
    if (!file.loaded) {
        TraceLoadFailure(file.path, file.document->GetParseError());
        return;
    }
    for (GaugeListEntry& entry : ReadGaugeList(*file.document)) {
        if (gauges.size() >= kMaxGauges) {
            WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                       L"It's an invalid gauge list: more than %d gauges",
                       static_cast<int>(kMaxGauges));
            break;
        }
        if (!StaysInDataFolder(entry.file)) {
            WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                       L"It's an invalid gauge file: %s", entry.file.c_str());
            continue;
        }
        auto gauge = std::make_unique<CGauge>();
        if (gauge->Initialize(file.folder + entry.file, entry.slots) == 1)
            gauges.push_back(std::move(gauge));
    }
}

std::vector<CGDPanel::GaugeListEntry> CGDPanel::ReadGaugeList(Platform::IXmlDocument& document) {
    ORV_TRACE_SCOPE(kKeyword);
    std::vector<GaugeListEntry> entries;
    Platform::XmlNodeList list;
    if (Platform::Failed(document.SelectNodes(L"//GaugeList/Gauge", &list)))
        return entries;
    for (size_t i = 0; i < list.Length(); ++i) {
        Platform::XmlNode node = list.Item(i);
        if (!node || node->NodeType() != Platform::XmlNodeType::Element)
            continue;
        GaugeListEntry entry;
        Attribute(node, L"File", &entry.file);
        Platform::XmlNodeList children;
        node->GetChildNodes(&children);
        for (size_t c = 0; c < children.Length(); ++c) {
            Platform::XmlNode child = children.Item(c);
            if (!child || child->NodeType() != Platform::XmlNodeType::Element)
                continue;
            std::wstring value;
            Attribute(child, L"Id", &value);
            int32_t id = GaugeText::ReadInteger(value);
            if (id < 1 || id > 12)
                continue;
            // A later binding of an id overwrites what it gives.
            ButtonSlot& slot = entry.slots[id - 1];
            slot.id = static_cast<uint8_t>(id);
            if (Attribute(child, L"Name", &value))
                slot.name = value;
            if (Attribute(child, L"Event", &value))
                slot.action = value;
            if (Attribute(child, L"Type", &value))
                slot.kind = KindOfType(value);
            if (Attribute(child, L"Visible", &value))
                slot.flag = value == L"yes" ? 1 : 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CGDPanel::LoadGauge() {
    ORV_TRACE_SCOPE(kKeyword);
    const DataFile file = LoadDataFile(kSelectionFile);
    if (!file.document)
        return;
    if (!file.loaded) {
        // No file yet is the first start; anything else is a file spoilt,
        // which the first gauge and the next save put right.
        const Platform::XmlParseError error = file.document->GetParseError();
        if (error.errorCode != Platform::kEFileNotFound &&
            error.errorCode != Platform::kEPathNotFound)
            TraceLoadFailure(file.path, error);
        return;
    }
    Platform::XmlNode entry;
    if (file.document->SelectSingleNode(
            L"//GdpList/Gdp[@Serial=" + Platform::XPathLiteral(serial) + L"]", &entry) !=
        Platform::kSOk)
        return;
    std::wstring name;
    if (!Attribute(entry, L"Name", &name))
        return;
    for (size_t i = 0; i < gauges.size(); ++i) {
        if (gauges[i]->Document()->name == name) {
            current = static_cast<uint16_t>(i);
            return;
        }
    }
}

void CGDPanel::SaveGauge() {
    ORV_TRACE_SCOPE(kKeyword);
    if (gauges.empty() || current >= gauges.size())
        return;
    const std::wstring& shown = gauges[current]->Document()->name;
    const DataFile file = LoadDataFile(kSelectionFile);
    if (!file.document)
        return;
    Platform::IXmlDocument* document = file.document.get();
    const std::wstring& path = file.path;
    if (!file.loaded) {
        bool loaded = false;
        if (Platform::Failed(document->LoadXml(L"<GdpList> </GdpList>", &loaded)) || !loaded) {
            WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                       L"Failed in loading the XML node");
            return;
        }
        document->Save(path);
        document->Load(path, &loaded);
    }
    Platform::XmlNodeList entries;
    document->SelectNodes(L"//GdpList/*", &entries);
    Platform::XmlNode found;
    for (size_t i = 0; i < entries.Length() && !found; ++i) {
        Platform::XmlNode entry = entries.Item(i);
        std::wstring value;
        if (entry && entry->NodeType() == Platform::XmlNodeType::Element &&
            Attribute(entry, L"Serial", &value) && value == serial)
            found = entry;
    }
    if (found) {
        std::wstring name;
        if (Attribute(found, L"Name", &name))
            found->SetAttribute(L"Name", shown);
    } else {
        Platform::XmlNode root;
        Platform::XmlNode entry;
        if (document->GetDocumentElement(&root) != Platform::kSOk ||
            Platform::Failed(document->CreateElement(L"Gdp", &entry)))
            return;
        entry->SetAttribute(L"Serial", serial);
        entry->SetAttribute(L"Name", shown);
        root->AppendChild(entry);
    }
    if (Platform::Failed(document->Save(path)))
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in saving the XML file %s", path.c_str());
}

std::shared_ptr<CGlassLinkGdp> CGDPanel::Display() {
    if (!manager)
        return nullptr;
    return std::dynamic_pointer_cast<CGlassLinkGdp>(manager->GetGlassLink(serial));
}

// The LEDs beside the soft buttons of the shown gauge (1 to 6, when the
// gauge binds the button) and 7 and 8, as bits; none without a gauge.
uint16_t CGDPanel::LedsWanted() const {
    if (current >= gauges.size())
        return 0;
    uint16_t bits = 1u << 7 | 1u << 8;
    for (const GaugeButtonEvent& event : gauges[current]->Document()->buttonEvents)
        if (event.id >= 1 && event.id <= 6)
            bits = static_cast<uint16_t>(bits | 1u << event.id);
    return bits;
}

// The LEDs 1 to 8 as the bits say; the display sends only changes.  LED 0
// is never set.
void CGDPanel::SetLeds(uint16_t bits, CGlassLinkGdp* display, Platform::Handle abandon) {
    ORV_TRACE_SCOPE(kKeyword);
    if (!display)
        return;
    for (int32_t led = 1; led <= 8; ++led)
        display->SetLed(led, (bits >> led) & 1u ? 1 : 0, abandon);
}

void CGDPanel::MarkDirty() {
    dirty = 1;
    ++generation;
}

void CGDPanel::OnNotify() {
    ORV_TRACE_SCOPE(kKeyword);
    // The render thread lights them: an exchange with the device may take
    // seconds, and a frame never waits for the device.
    wantedLeds.store(LedsWanted());
    Platform::TryLockGuard guard(lock.get());
    if (!guard.owns())
        return;  // the render thread has the gauge: refreshed next frame
    if (current < gauges.size() && gauges[current]->Update())
        MarkDirty();
}

void CGDPanel::OnButton(uint16_t usage, int32_t on) {
    ORV_TRACE_SCOPE(kKeyword);
    switch (usage) {
        case kPreviousGauge:
        case kNextGauge: {
            if (on != 1)
                return;
            const bool next = usage == kNextGauge;
            WriteTrace(TRACE_LEVEL_EVENT, kKeyword, TRACE_KIND_MESSAGE,
                       next ? L"Middle Down is pressed" : L"Middle Up is pressed");
            Platform::LockGuard guard(lock.get());
            const size_t count = gauges.size();
            if (count == 0)
                return;
            // One step round the list, either way.
            current = static_cast<uint16_t>((current + (next ? 1 : count - 1)) % count);
            MarkDirty();
            return;
        }
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
            WriteTrace(TRACE_LEVEL_EVENT, kKeyword, TRACE_KIND_MESSAGE, L"Button %d is pressed %d",
                       static_cast<int>(usage), static_cast<int>(on));
            if (current < gauges.size())
                gauges[current]->Document()->FireButtonEvent(usage, on);
            return;
        default:
            return;
    }
}

uint32_t CGDPanel::IoThreadRoutine(void* self) {
    static_cast<CGDPanel*>(self)->RenderLoop();
    return 1;
}

void CGDPanel::RenderLoop() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::ISync& sync = Platform::Sync();
    // Every pass sends the picture when it is due, then sets the LEDs the
    // frames want; the pictures begin after the start delay.  A stop ends
    // the wait at once.
    const uint32_t start = sync.GetTickCount();
    bool drawing = false;
    while (sync.WaitForSingleObject(stopEvent.get(), kRenderInterval) == Platform::kWaitTimeout) {
        // The picture first: with a device that does not answer, every
        // exchange costs seconds, and the picture matters most.
        drawing = drawing || sync.GetTickCount() - start >= kRenderStartDelay;
        // Without the display (not there yet, or its lock taken by a frame)
        // the pass draws nothing: the gauge stays dirty for the next one.
        std::shared_ptr<CGlassLinkGdp> display = Display();
        if (!display)
            continue;
        if (drawing)
            RenderGauge(*display);
        SetLeds(wantedLeds.load(), display.get(), stopEvent.get());
    }
}

// One pass: the shown gauge drawn under the lock when it is dirty, then the
// picture sent without it, so that no frame waits for the device.  The
// gauge counts as sent only when nothing changed while the picture was on
// its way.
void CGDPanel::RenderGauge(CGlassLinkGdp& display) {
    ORV_TRACE_SCOPE(kKeyword);
    uint64_t drawn = 0;
    {
        Platform::LockGuard guard(lock.get());
        if (dirty != 1 || current >= gauges.size())
            return;
        surface->Clear();
        gauges[current]->Document()->Draw(*surface);
        drawn = generation;
    }
    if (display.SetImage(surface->Bytes(), kGaugeScreenBytes, stopEvent.get()) != 1)
        return;
    Platform::LockGuard guard(lock.get());
    if (generation == drawn)
        dirty = 0;
}

}  // namespace Orv

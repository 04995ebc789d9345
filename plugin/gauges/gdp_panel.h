// The gauge display panel: a 320 x 240 screen with soft buttons beside it,
// a knob and further buttons.  Its buttons arrive over HID like those of
// every panel; its screen and LEDs are driven through its display device
// (CGlassLinkGdp), which the device manager keeps under the panel's serial
// number.
//
// The panel holds the usable gauges of the gauge list in
// XValduraAvionex.xml (data folder), shows one of them, steps through them
// with the knob (usages 9 and 10), runs the shown gauge's soft-button
// actions (usages 1 to 8, 11, 12), lights the LEDs of the bound soft buttons,
// and remembers per serial number which gauge was shown
// (XValduraGdp.xml).
//
// Threads: OnInitialize and OnUninitialize run where the device manager
// adds and removes panels (with COM brought up for the XML work); OnNotify
// and OnButton on the flight-loop thread; a render thread of the panel's
// own draws the shown gauge when it is dirty, at most every 50 ms, and sends
// the picture.  The panel's lock guards current, dirty and the shown
// gauge's store and document: the render thread holds it while it draws
// (not while the picture goes to the device, so that the knob, which waits
// for it, never waits for the device), a frame only tries it (and skips its
// refresh when it is busy).  A frame never talks to the device: it notes
// which LEDs it wants, and the render thread sets them on its passes, every
// 50 ms from the start.  The panel's stop event abandons a transfer in
// progress, so that the render thread ends at once when the panel goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/port_thread.h"
#include "platform/sync.h"
#include "platform/unique_handle.h"
#include "plugin/devices/panel.h"

namespace Orv {

class CAvionex;
class CGlassLinkGdp;
class GaugeSurface;

namespace Platform {
class IXmlDocument;
}

class CGDPanel : public CPanel {
public:
    // The knob's usages.
    enum : uint16_t {
        kPreviousGauge = 9,
        kNextGauge = 10,
    };
    // Milliseconds: the render thread's first wait, and its pass interval.
    static constexpr uint32_t kRenderStartDelay = 10000;
    static constexpr uint32_t kRenderInterval = 50;
    static constexpr uint32_t kRenderStopWait = 1000;

    // One soft-button binding of the gauge list; 12 per gauge, slot id - 1.
    struct ButtonSlot {
        uint8_t id = 0;  // 0: unused
        std::wstring name;
        std::wstring action;
        int32_t flag = 0;
        int32_t kind = 0;
    };

    class CGauge;

    // One gauge of the gauge list: its file (relative to the data folder)
    // and its soft-button bindings.
    struct GaugeListEntry {
        std::wstring file;
        ButtonSlot slots[12];
    };
    // The gauge list of a configuration document ("//GaugeList/Gauge"), in
    // document order: each Gauge's File and, per child element whose Id is
    // 1 to 12, its Name, Event, Type and Visible (a later child of the same
    // id overwrites what it gives).
    static std::vector<GaugeListEntry> ReadGaugeList(Platform::IXmlDocument& document);

    CGDPanel(const std::wstring& path, CAvionex* manager);
    ~CGDPanel() override;

    void OnInitialize() override;
    void OnUninitialize() override;
    void OnNotify() override;
    void OnButton(uint16_t usage, int32_t on) override;

    // What tests and the host look at.
    size_t GaugeCount() const { return gauges.size(); }
    uint16_t Current() const { return current; }
    const CGauge* GaugeAt(size_t index) const;
    const std::wstring& Serial() const { return serial; }

    // The gauge list's action kinds by their Type word (exact case); 0 for
    // any other text.
    static int32_t KindOfType(const std::wstring& type);
    // The Type words, kind 1 first.
    static constexpr int kActionTypeCount = 5;
    static const wchar_t* const kActionTypes[kActionTypeCount];

private:
    void InitButtons();
    void InitGauges();
    void LoadGauge();
    void SaveGauge();
    uint16_t LedsWanted() const;
    // display may be null (nothing is set).  abandon: an event that ends the
    // exchanges at once (the render thread's stop event), or null.
    void SetLeds(uint16_t bits, CGlassLinkGdp* display, Platform::Handle abandon);
    static uint32_t IoThreadRoutine(void* self);
    void RenderLoop();
    void RenderGauge(CGlassLinkGdp& display);
    void StopRenderThread();
    void MarkDirty();
    std::shared_ptr<CGlassLinkGdp> Display();

    CAvionex* manager;
    std::wstring serial;
    std::vector<std::unique_ptr<CGauge>> gauges;
    uint16_t current = 0;
    int32_t dirty = 1;
    // Counts the changes that make the gauge dirty: a picture counts as
    // sent only when no change came while it was on its way.
    uint64_t generation = 0;
    // The LEDs the frames want lit (bit n for LED n), set by the render
    // thread.
    std::atomic<uint16_t> wantedLeds{0};
    Platform::ScopedLock lock;
    Platform::ScopedEvent stopEvent;
    // The render thread's picture, made once.
    std::unique_ptr<GaugeSurface> surface;
    // Declared last: ended (by OnUninitialize or the destructor) before
    // anything it uses goes.
    Platform::PortThread renderThread;
};

}  // namespace Orv

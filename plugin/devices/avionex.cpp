/*
 * Keeps the attached panels, keyed by lower-cased interface path under panelLock, and the display
 * devices, keyed by serial number or physical-device-object name under displayLock. Initialize
 * starts a message thread whose window signals readiness on creation. It then enumerates the
 * present interfaces of the HID class and both display classes, and registers each class for
 * device notices. The window procedure turns arrivals into a filtered enumeration through
 * CreateDeviceEnumProc and removals into RemovePanelDevice or RemoveGlassLinkDevice. Uninitialize
 * ends the thread before releasing devices and locks. NotifyPanels and GetGlassLink only try the
 * locks, so their callers never wait.
 */
#include "plugin/devices/avionex.h"

#include <utility>

#include "common/device_ids.h"
#include "platform/com.h"
#include "platform/hid.h"
#include "plugin/core/device_enum.h"
#include "plugin/core/lower_case.h"
#include "plugin/core/trace.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_DEVICE_MANAGER;
// Used both for the wait on the thread's readiness and for the wait on its end.
constexpr uint32_t kThreadWaitMs = 5000;
constexpr uint32_t kErrorThreadNotReady = 554;
// The exit code given to the thread when it is terminated, in Initialize and in Uninitialize.
constexpr uint32_t kTerminatedExitCode = 555;
constexpr wchar_t kWindowClassName[] = L"ORV.AVIONEX.MSG.WINDOW";

// The format arguments pass straight to WriteTrace, so each must match its specifier (%s takes a
// wide C string).
void Line(int32_t level, const wchar_t* format, auto... args) {
    WriteTrace(level, kKeyword, TRACE_KIND_MESSAGE, format, args...);
}

}  // namespace

CAvionex::CAvionex(DeviceKinds deviceKinds) : kinds(std::move(deviceKinds)) {
    ORV_TRACE_SCOPE(kKeyword);
}

CAvionex::~CAvionex() {
    ORV_TRACE_SCOPE(kKeyword);
    ReleaseDevices();
    // The registrations, the locks and the thread's and event's handles go
    // with their scopes.
}

// Returns 0, a platform error code, or kErrorThreadNotReady. The locks are made only when absent;
// Uninitialize resets them, so a later start makes new ones.
uint32_t CAvionex::Initialize() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::ISync& sync = Platform::Sync();
    if (!panelLock)
        panelLock.reset(sync.CreateLock());
    if (!displayLock)
        displayLock.reset(sync.CreateLock());

    // Prepares the event that the window procedure signals through ReportReady when the window is
    // created.
    if (!messageThread.PrepareReady()) {
        uint32_t error = sync.GetLastError();
        Line(TRACE_LEVEL_FAILURE, L"Failed in creating the event for message window due to %d",
             error);
        return error;
    }
    if (!messageThread.Start(&CAvionex::MsgThreadRoutine, this)) {
        uint32_t error = sync.GetLastError();
        Line(TRACE_LEVEL_FAILURE, L"Failed in calling creating the message thread due to %d",
             error);
        return error;
    }
    // After this succeeds messageWindow is set: MsgWndProc stores it before it reports ready, and
    // the registrations below need it.
    if (!messageThread.WaitReady(kThreadWaitMs)) {
        Line(TRACE_LEVEL_FAILURE,
             L"Failed in waiting for the event signalled by the message window thread");
        // The plugin does not start, and no XPluginStop follows: the thread
        // must not outlive the module it runs in.
        messageThread.Terminate(kTerminatedExitCode);
        return kErrorThreadNotReady;
    }

    // Kept because CreateDeviceEnumProc and MsgWndProc tell HID interfaces apart by comparing with
    // it.
    hidGuid = Platform::Hid().GetHidGuid();
    struct {
        const Platform::Guid* guid;
        Platform::ScopedDeviceNotification* notification;
    } classes[] = {{&hidGuid, &hidNotification},
                   {&GUID_Z7HOTAS_GLASSLINK_INTERFACE, &z7HotasNotification},
                   {&GUID_GDP_GLASSLINK_INTERFACE, &gdpNotification}};
    for (auto& c : classes) {
        // No filter: every present interface of the class is offered, and the callback returns 1
        // for each.
        UTILITY::EnumDeviceInterface(c.guid, &CAvionex::CreateDeviceEnumProc, this, nullptr);
        // A registration of an earlier start goes once this one is made.
        c.notification->reset(RegisterDeviceInterfaceNotification(*c.guid));
    }
    return 0;
}

// On failure the error is traced and null is returned; the caller stores the null, and that class
// then gets no notices.
Platform::DeviceNotification CAvionex::RegisterDeviceInterfaceNotification(
    const Platform::Guid& guid) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::DeviceNotification notification =
        Platform::MessageWindow().RegisterDeviceInterfaceNotification(messageWindow, guid);
    if (notification == nullptr)
        Line(TRACE_LEVEL_FAILURE, L"Failed in registering HID notification due to 0x%x",
             Platform::Sync().GetLastError());
    return notification;
}

// The parameter is the CAvionex handed to Start; it becomes the window's creation parameter so
// that WM_CREATE can find it. If the window is not created, readiness is never reported and
// Initialize's wait runs out. The loop runs while GetMessage returns 1: the quit message posted by
// Uninitialize ends it.
uint32_t CAvionex::MsgThreadRoutine(void* parameter) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::IMessageWindow& windows = Platform::MessageWindow();
    windows.RegisterWindowClass(kWindowClassName, &CAvionex::MsgWndProc, parameter);
    Platform::WindowHandle window = windows.CreateMessageWindow(kWindowClassName, parameter);
    if (window != nullptr) {
        Line(TRACE_LEVEL_DETAIL, L"The message window handle is 0x%p", window);
        // COM for the objects made on this thread, until after the window.
        Platform::ComScope com;
        Platform::WindowMessage message;
        while (windows.GetMessage(&message) == 1)
            windows.DispatchMessage(message);
        windows.DestroyWindow(window);
    }
    // The class goes with the thread: its window procedure is in this
    // module, which may be unloaded and loaded again elsewhere.
    windows.UnregisterWindowClass(kWindowClassName, parameter);
    return 0;
}

intptr_t CAvionex::MsgWndProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::IMessageWindow& windows = Platform::MessageWindow();
    Line(TRACE_LEVEL_DETAIL, L"The message is 0x%x", message);
    // On creation lParam holds the creation info. The window is stored before readiness is
    // signalled, and the object is kept as the window's user data for the device notices that
    // follow.
    if (message == Platform::kWmCreate) {
        auto* info = reinterpret_cast<const Platform::WindowCreateInfo*>(lParam);
        auto* self = static_cast<CAvionex*>(info->createParams);
        self->messageWindow = window;
        self->messageThread.ReportReady();
        windows.SetWindowUserData(window, self);
        return 0;
    }
    if (message != Platform::kWmDeviceChange)
        return windows.DefWindowProc(window, message, wParam, lParam);

    // Only device-interface notices carry an interface class and name; any other device type is
    // ignored before the cast.
    auto* header = reinterpret_cast<const Platform::DeviceNoticeHeader*>(lParam);
    if (header == nullptr || header->deviceType != Platform::kDbtDevtypDeviceInterface)
        return 0;
    auto* notice = reinterpret_cast<const Platform::DeviceInterfaceNotice*>(lParam);
    if (wParam == Platform::kDbtDeviceArrival) {
        Line(TRACE_LEVEL_EVENT, L"Arrive - %s", notice->name);
        // Null until WM_CREATE has stored the object.
        auto* self = static_cast<CAvionex*>(windows.GetWindowUserData(window));
        if (self == nullptr)
            return 0;
        // The name is lower-cased to match the lower-cased enumeration paths; as a filter it
        // limits creation to that one interface.
        std::wstring name = UTILITY::ConvertStringToLower(std::wstring(notice->name));
        UTILITY::EnumDeviceInterface(&notice->classGuid, &CAvionex::CreateDeviceEnumProc, self,
                                     name.c_str());
    } else if (wParam == Platform::kDbtDeviceQueryRemove ||
               wParam == Platform::kDbtDeviceRemovePending ||
               wParam == Platform::kDbtDeviceRemoveComplete) {
        // All three removal notices are handled alike, so one device can be removed more than
        // once. A later pass finds nothing: a panel path only gets the trace, and the display map
        // is left as it is.
        Line(TRACE_LEVEL_EVENT, L"Remove[0x%x] - %s", static_cast<uint32_t>(wParam), notice->name);
        auto* self = static_cast<CAvionex*>(windows.GetWindowUserData(window));
        if (self == nullptr)
            return 0;
        std::wstring name = UTILITY::ConvertStringToLower(std::wstring(notice->name));
        // The interface class decides which map the path is removed from.
        if (notice->classGuid == self->hidGuid)
            self->RemovePanelDevice(name);
        else if (notice->classGuid == GUID_Z7HOTAS_GLASSLINK_INTERFACE ||
                 notice->classGuid == GUID_GDP_GLASSLINK_INTERFACE)
            self->RemoveGlassLinkDevice(name);
    }
    return 0;
}

// Called for each interface that EnumDeviceInterface finds. An unknown class, or a path that
// differs from the filter, returns 1 and creates nothing. The return is 0 only after the filtered
// interface was handled.
int32_t CAvionex::CreateDeviceEnumProc(const Platform::Guid* interfaceClass,
                                       const std::wstring& path,
                                       const std::wstring& physicalDeviceObjectName, void* context,
                                       const wchar_t* filter) {
    ORV_TRACE_SCOPE(kKeyword);
    auto* self = static_cast<CAvionex*>(context);
    enum class Class { Hid, Z7Hotas, Gdp } kind;
    if (*interfaceClass == self->hidGuid)
        kind = Class::Hid;
    else if (*interfaceClass == GUID_Z7HOTAS_GLASSLINK_INTERFACE)
        kind = Class::Z7Hotas;
    else if (*interfaceClass == GUID_GDP_GLASSLINK_INTERFACE)
        kind = Class::Gdp;
    else
        return 1;

    // Interface paths compare ignoring case; the path comes lower-cased.
    if (filter != nullptr && UTILITY::ConvertStringToLower(std::wstring(filter)) != path)
        return 1;

    switch (kind) {
        case Class::Hid:
            self->CreatePanelDevice(path, physicalDeviceObjectName);
            break;
        case Class::Z7Hotas:
            self->CreateGlassLinkZ7HotasDevice(path, physicalDeviceObjectName);
            break;
        case Class::Gdp:
            // A gauge display panel's display needs no physical-device-object name: its key comes
            // from the device's serial number.
            self->CreateGlassLinkGdpDevice(path);
            break;
    }
    return filter != nullptr ? 0 : 1;
}

// Opens the interface non-overlapped only to read its HID attributes. It checks the vendor id and
// looks the product id up in the kinds table; for example, PRODUCT_ID_TUNER makes a CTunerPanel.
void CAvionex::CreatePanelDevice(const std::wstring& path,
                                 const std::wstring& physicalDeviceObjectName) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::IHid& hid = Platform::Hid();
    // The attribute handle is closed on every path.
    Platform::ScopedDevice device(Platform::DeviceIo().Open(path.c_str(), false));
    if (!device) {
        Line(TRACE_LEVEL_FAILURE, L"Failed in creating the non overlapped device %s due to %d",
             path.c_str(), Platform::Sync().GetLastError());
        return;
    }

    Platform::HidAttributes attributes;
    if (!hid.GetAttributes(device.get(), &attributes)) {
        Line(TRACE_LEVEL_FAILURE, L"Failed in retrieving the attribution of the device");
        return;
    }
    if (attributes.vendorId != VENDOR_ID_PANELS) {
        Line(TRACE_LEVEL_DETAIL, L"It's not Brokmar product: %s", path.c_str());
        return;
    }
    const PanelKind* kind = FindPanelKind(kinds, attributes.productId);
    if (kind == nullptr) {
        Line(TRACE_LEVEL_DETAIL,
             L"It is the Brokmar product but not the supported panel device of the Avionex: %s",
             path.c_str());
        return;
    }
    Line(TRACE_LEVEL_EVENT, kind->attachedLine, path.c_str());

    // A path arrives once between removals; a second arrival (a removal
    // notice that never came, or a repeated notice) replaces the panel that
    // is there.  That one is uninitialised and released first, as on
    // removal, so that its end never runs over the new panel's start.
    std::unique_ptr<CPanel> previous;
    {
        // The old panel is uninitialised under the lock but destroyed after the lock is released.
        Platform::LockGuard hold(panelLock.get());
        auto it = panels.find(path);
        if (it != panels.end()) {
            previous = std::move(it->second);
            previous->Uninitialize();
            panels.erase(it);
        }
    }
    if (previous != nullptr) {
        Line(TRACE_LEVEL_EVENT, L"The panel: %s arrived again and replaces the previous one",
             path.c_str());
        previous.reset();
    }

    std::unique_ptr<CPanel> panel =
        kind->create ? kind->create(path, physicalDeviceObjectName, this) : nullptr;
    // A panel that fails is not stored; since any previous one is already gone, the path has no
    // panel until it arrives again.
    if (panel == nullptr || !panel->Initialize()) {
        Line(TRACE_LEVEL_FAILURE, L"Failed in initializing the panel object");
        return;
    }
    // Stored only once initialised, so NotifyPanels never reaches a panel that has not started.
    Platform::LockGuard hold(panelLock.get());
    panels[path] = std::move(panel);
}

// A path with no panel still gets the removal trace. The panel is uninitialised under the lock and
// destroyed outside it.
void CAvionex::RemovePanelDevice(const std::wstring& path) {
    ORV_TRACE_SCOPE(kKeyword);
    std::unique_ptr<CPanel> panel;
    {
        Platform::LockGuard hold(panelLock.get());
        auto it = panels.find(path);
        if (it != panels.end()) {
            panel = std::move(it->second);
            panel->Uninitialize();
            panels.erase(it);
        }
    }
    Line(TRACE_LEVEL_EVENT, L"The panel: %s has been removed", path.c_str());
    panel.reset();
}

void CAvionex::StoreDisplayDevice(const std::wstring& key, std::shared_ptr<CGlassLink> device) {
    ORV_TRACE_SCOPE(kKeyword);
    // Another interface under the same key (a second device with the same
    // serial number) replaces the device there.
    std::shared_ptr<CGlassLink> previous;
    {
        Platform::LockGuard hold(displayLock.get());
        // operator[] makes an empty slot for a new key, so a first device is stored without a
        // replacement.
        std::shared_ptr<CGlassLink>& slot = displayDevices[key];
        if (slot != nullptr) {
            slot->Uninitialize();
            previous = std::move(slot);
        }
        slot = std::move(device);
    }
    if (previous != nullptr)
        Line(TRACE_LEVEL_EVENT,
             L"The GlassLink device: %s arrived again and replaces the previous one", key.c_str());
}

// Drops the display device whose device path matches, whatever its key, so that a repeated arrival
// on a path replaces its object. The search is linear, and at most one entry goes.
void CAvionex::ReleaseDisplayDeviceAt(const std::wstring& path) {
    std::wstring key;
    std::shared_ptr<CGlassLink> previous;
    {
        Platform::LockGuard hold(displayLock.get());
        for (auto it = displayDevices.begin(); it != displayDevices.end(); ++it) {
            if (it->second->GetDevicePath() == path) {
                key = it->first;
                previous = std::move(it->second);
                previous->Uninitialize();
                displayDevices.erase(it);
                break;
            }
        }
    }
    if (previous != nullptr)
        Line(TRACE_LEVEL_EVENT,
             L"The GlassLink device: %s arrived again and replaces the previous one", key.c_str());
    // The object goes with the last reference (a render thread may hold one).
}

void CAvionex::CreateGlassLinkZ7HotasDevice(const std::wstring& path, const std::wstring& key) {
    ORV_TRACE_SCOPE(kKeyword);
    const DisplayKind* kind = FindDisplayKind(kinds, GUID_Z7HOTAS_GLASSLINK_INTERFACE);
    if (kind == nullptr || !kind->create) {
        Line(TRACE_LEVEL_DETAIL, L"There is no GlassLink Z7Hotas object for %s", path.c_str());
        return;
    }
    // The old object at this path is uninitialised before the new one initialises.
    ReleaseDisplayDeviceAt(path);
    std::shared_ptr<CGlassLink> device = kind->create(path);
    // A device that fails to initialise is not stored; the path is then left without one.
    if (device == nullptr || !device->Initialize()) {
        Line(TRACE_LEVEL_FAILURE, L"Failed in initializing the GlassLink Z7Hotas object");
        return;
    }
    // The key first: the order in which arguments are evaluated is not
    // fixed, and the move would leave nothing to take it from.
    std::wstring deviceKey = kind->key ? kind->key(*device) : key;
    StoreDisplayDevice(deviceKey, std::move(device));
}

void CAvionex::CreateGlassLinkGdpDevice(const std::wstring& path) {
    ORV_TRACE_SCOPE(kKeyword);
    const DisplayKind* kind = FindDisplayKind(kinds, GUID_GDP_GLASSLINK_INTERFACE);
    // Unlike the joystick's entry, this one needs a key function, because the serial number is the
    // only key.
    if (kind == nullptr || !kind->create || !kind->key) {
        Line(TRACE_LEVEL_DETAIL, L"There is no GlassLink Gdp object for %s", path.c_str());
        return;
    }
    ReleaseDisplayDeviceAt(path);
    std::shared_ptr<CGlassLink> device = kind->create(path);
    if (device == nullptr || !device->Initialize()) {
        Line(TRACE_LEVEL_FAILURE, L"Failed in initializing the GlassLink Gdp object");
        return;
    }
    // The serial number is read from the initialised device.
    std::wstring deviceKey = kind->key(*device);
    StoreDisplayDevice(deviceKey, std::move(device));
}

// Display devices are stored by key, so the removal searches for the device path.
void CAvionex::RemoveGlassLinkDevice(const std::wstring& path) {
    ORV_TRACE_SCOPE(kKeyword);
    std::shared_ptr<CGlassLink> device;
    {
        Platform::LockGuard hold(displayLock.get());
        for (auto it = displayDevices.begin(); it != displayDevices.end(); ++it) {
            if (it->second->GetDevicePath() == path) {
                device = std::move(it->second);
                device->Uninitialize();
                displayDevices.erase(it);
                break;
            }
        }
    }
    // The object goes with the last reference (a render thread may hold one).
    device.reset();
}

// Both locks are only tried, panel lock first; if either is busy the whole round is skipped rather
// than waited for. The display lock stays held while the panels are notified.
void CAvionex::NotifyPanels() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::TryLockGuard panelHold(panelLock.get());
    if (!panelHold)
        return;
    Platform::TryLockGuard displayHold(displayLock.get());
    if (!displayHold)
        return;
    for (auto& [path, panel] : panels)
        panel->Notify();
}

// Each extracted node owns its entry and destroys a panel at the end of its pass, before the next
// one is taken. No lock is taken here: Uninitialize calls it after the message thread has ended.
void CAvionex::ReleaseDevices() {
    // One device after the other, each gone before the next one's end.
    while (!panels.empty()) {
        auto node = panels.extract(panels.begin());
        node.mapped()->Uninitialize();
    }
    // A display device still in use by a renderer goes when it lets go.
    while (!displayDevices.empty()) {
        auto node = displayDevices.extract(displayDevices.begin());
        node.mapped()->Uninitialize();
    }
}

// Null both when the key is absent and when the lock is busy, so a caller simply asks again later.
// The returned reference keeps the device alive after it is removed from the map.
std::shared_ptr<CGlassLink> CAvionex::GetGlassLink(const std::wstring& key) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::TryLockGuard hold(displayLock.get());
    if (!hold)
        return nullptr;
    auto it = displayDevices.find(key);
    return it != displayDevices.end() ? it->second : nullptr;
}

// The thread is ended first, so that no notice can create or remove a device while the maps are
// emptied. End posts the quit message to the thread and waits 5000 ms; on timeout it traces and
// terminates the thread with kTerminatedExitCode.
void CAvionex::Uninitialize() {
    ORV_TRACE_SCOPE(kKeyword);
    messageThread.End(
        [this] {
            Platform::MessageWindow().PostThreadMessage(messageThread.id(), Platform::kWmQuit, 0,
                                                        0);
        },
        kThreadWaitMs,
        [] {
            Line(TRACE_LEVEL_EVENT,
                 L"Calling WaitForSingleObject against the message thread returns with time out, "
                 L"terminate the thread instead");
        },
        Platform::PortThread::Overdue::Terminate, kTerminatedExitCode);
    ReleaseDevices();
    panelLock.reset();
    displayLock.reset();
}

// Unlike NotifyPanels, the counts wait for the lock.
size_t CAvionex::PanelCount() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(panelLock.get());
    return panels.size();
}

size_t CAvionex::DisplayDeviceCount() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(displayLock.get());
    return displayDevices.size();
}

}  // namespace Orv

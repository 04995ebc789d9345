// A small plugin for testing the host: it has the plugin's identity and its
// entry-point behaviour (hand-over signals at start and stop, the aircraft
// message, an idle flight loop while disabled), and on message 0x7F000001
// from sender 1 it uses every XPLM output the event log reports, so that
// the host's log can be checked without the whole plugin.  While enabled,
// each frame it reads the datarefs test/watch/a and test/watch/b, which a
// scenario may create as another plugin would publish them, and traces
// their values (level 2) when they differ from the frame before, as a
// gauge of them would show them.
#include <cstdio>
#include <string>

#include "common/handover_events.h"
#include "platform/keyboard.h"
#include "platform/named_events.h"
#include "platform/sync.h"
#include "platform/trace_provider.h"
#include "plugin/core/trace.h"
#include "sdk/xplm.h"

namespace {

using namespace Orv;

// The message number that, from sender 1, makes the plugin run Exercise.
constexpr int kExerciseMessage = 0x7F000001;
// The keyword bit every trace is written with; a session whose mask lacks it gets nothing.
constexpr int kKeywordPlugin = 0x1;

// Written by EnableCallback when a trace session changes the provider, and read by Trace before
// each event.
struct TraceFilter {
    Platform::TraceRegistration registration = 0;
    bool enabled = false;
    uint8_t level = 0;
    uint64_t mask = 0;
} g_filter;

// Set by XPluginEnable and cleared by XPluginDisable; FlightLoop reads datarefs only while it is
// set.
bool g_enabled = false;
// The stop event is manual-reset and starts unsignalled. Setting it ends the ticker thread.
Platform::Handle g_stopTicker = nullptr;
Platform::Handle g_ticker = nullptr;

void EnableCallback(const Platform::Guid*, uint32_t controlCode, uint8_t level, uint64_t mask,
                    uint64_t, void*, void*) {
    // Any control code other than enable turns tracing off. Level and mask are stored whatever the
    // code.
    g_filter.enabled = controlCode == Platform::kTraceControlEnable;
    g_filter.level = level;
    g_filter.mask = mask;
}

std::wstring Wide(const std::string& text) {
    // Each byte becomes one wide character of the same value.
    return std::wstring(text.begin(), text.end());
}

void Trace(uint8_t level, const std::wstring& text) {
    // For example, with a session at level 2, the level-3 scope and gear traces are dropped and
    // the level-2 lines are written.
    if (!g_filter.enabled || g_filter.registration == 0 || level > g_filter.level ||
        (g_filter.mask & kKeywordPlugin) == 0)
        return;
    Platform::TraceProvider().EventWriteString(g_filter.registration, level, kKeywordPlugin,
                                               text.c_str());
}

struct Scope {
    // The name is copied, so the same text is traced on entry (">>") and on exit ("<<"), both at
    // level 3.
    explicit Scope(const char* name) : name_(name) { Trace(3, L">>" + Wide(name_)); }
    ~Scope() { Trace(3, L"<<" + Wide(name_)); }
    std::string name_;
};

void Signal(const wchar_t* name) {
    Scope scope("UTILITY::PauseResumeGlassLinkService");
    Platform::Handle event =
        Platform::NamedEvents().OpenEvent(Platform::kEventAllAccess, false, name);
    // When no event of that name exists, nothing is signalled and the function returns quietly.
    if (event == nullptr)
        return;
    Platform::Sync().SetEvent(event);
    Platform::Sync().CloseHandle(event);
}

uint32_t Ticker(void*) {
    // Ticks once per 100 ms timeout. Any other wait result, including the stop event being set,
    // ends the loop.
    while (Platform::Sync().WaitForSingleObject(g_stopTicker, 100) == Platform::kWaitTimeout)
        Trace(2, L"tick " + std::to_wstring(Platform::Sync().GetTickCount()));
    return 0;
}

// A dataref's values as text ("" when there is no such dataref): numbers
// in the shortest form that %g gives, array elements separated by commas.
std::wstring Values(XPLMDataRef ref) {
    if (ref == nullptr)
        return L"";
    auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return Wide(text);
    };
    switch (XPLMGetDataRefTypes(ref)) {
        case xplmType_Int:
            // %g keeps at most six significant digits, so 250 gives "250" and 1.5 gives "1.5".
            return number(XPLMGetDatai(ref));
        case xplmType_Float:
            return number(XPLMGetDataf(ref));
        case xplmType_Double:
            return number(XPLMGetDatad(ref));
        case xplmType_IntArray:
        case xplmType_FloatArray: {
            bool ints = XPLMGetDataRefTypes(ref) == xplmType_IntArray;
            // A call with a null buffer gives the element count. The elements are then read one at
            // a time, so float[3] holding 1, 2, 3 gives "[1,2,3]".
            int count =
                ints ? XPLMGetDatavi(ref, nullptr, 0, 0) : XPLMGetDatavf(ref, nullptr, 0, 0);
            std::wstring text;
            for (int i = 0; i < count; ++i) {
                int integer = 0;
                float real = 0;
                if (ints)
                    XPLMGetDatavi(ref, &integer, i, 1);
                else
                    XPLMGetDatavf(ref, &real, i, 1);
                text += (i == 0 ? L"" : L",") + number(ints ? integer : real);
            }
            return L"[" + text + L"]";
        }
        // Other types, such as byte data, show as "?".
        default:
            return L"?";
    }
}

float FlightLoop(float, float, int, void*) {
    // Holds each watched dataref's text from the frame before; it starts empty.
    static std::wstring watched[2];
    if (g_enabled) {
        XPLMDataRef gear = XPLMFindDataRef("sim/cockpit2/controls/gear_handle_down");
        Trace(3, L"gear " + std::to_wstring(XPLMGetDatai(gear)));
        const char* names[2] = {"test/watch/a", "test/watch/b"};
        for (int i = 0; i < 2; ++i) {
            std::wstring now = Values(XPLMFindDataRef(names[i]));
            // A dataref that disappears resets its entry to "" without a trace, so if it comes
            // back with the same value it is traced again.
            if (now != watched[i] && !now.empty())
                Trace(2, L"watch " + Wide(names[i]) + L" " + now);
            watched[i] = now;
        }
    }
    // A negative return asks the SDK to call again that many frames later, here every frame.
    return -1.0f;
}

void Copy(char* out, const char* text) {
    // At most 255 characters plus the terminator, within the 256-byte buffers the SDK hands to
    // XPluginStart.
    std::snprintf(out, 255, "%s", text);
}

void Exercise() {
    XPLMDataRef altitude = XPLMFindDataRef("sim/cockpit/autopilot/altitude");
    // Altitude is traced in tenths as an integer: 1234.56 becomes 12345.
    Trace(2, L"altitude " + std::to_wstring(static_cast<int>(XPLMGetDataf(altitude) * 10)));
    XPLMCommandOnce(XPLMFindCommand("sim/radios/com1_standy_flip"));
    // A null command reference is passed as well.
    XPLMCommandOnce(nullptr);
    XPLMCommandRef gear = XPLMFindCommand("sim/flight_controls/landing_gear_down");
    XPLMCommandBegin(gear);
    XPLMCommandEnd(gear);
    XPLMSetDatai(XPLMFindDataRef("sim/cockpit2/controls/gear_handle_down"), 0);
    XPLMSetDataf(altitude, 0.1f);
    float ratios[2] = {0.5f, 0.25f};
    // Offset 1 with count 2 writes elements 1 and 2 of the array.
    XPLMSetDatavf(XPLMFindDataRef("sim/flightmodel2/gear/deploy_ratio"), ratios, 1, 2);
    XPLMCommandKeyStroke(5);
    XPLMCommandButtonPress(7);
    XPLMCommandButtonRelease(7);
    // The spoken text holds a quote, a backslash, a newline, a control byte and non-ASCII bytes,
    // which the log has to escape.
    XPLMSpeakString("Gear \"down\"\\\n\x01 \xc3\xa9");
    // A press and then a release of the same key, both flagged as scan-code events.
    Platform::KeyEvent keys[2] = {
        {0x41, 0x1E, Platform::kKeyEventScanCode, 0, 0},
        {0x41, 0x1E, Platform::kKeyEventScanCode | Platform::kKeyEventKeyUp, 0, 0}};
    Platform::Keyboard().SendInput(keys, 2);
    // A trace with a tab and non-ASCII wide characters.
    Trace(2, L"tab\tand \u00e9 \u20ac");
}

struct Registration {
    // A static object, so the provider is registered when the library loads, before any entry
    // point. "stub loaded" is written only if a session enabled the provider during registration.
    Registration() {
        Platform::TraceProvider().EventRegister(kTraceProviderGuid, EnableCallback, nullptr,
                                                &g_filter.registration);
        Trace(2, L"stub loaded");
    }
    ~Registration() {
        Trace(2, L"stub unloaded");
        Platform::TraceProvider().EventUnregister(g_filter.registration);
        // Zeroing the registration makes any later Trace call drop its text.
        g_filter.registration = 0;
    }
} g_registration;

}  // namespace

ORV_PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
    Scope scope("XPluginStart");
    // The pause signal is sent before anything else the start does.
    Signal(Orv::kPauseEventName);
    Copy(outName, "XValduraAvionex.1.2.6.0");
    Copy(outSignature, "XValduraAvionex.1.2.6.0");
    Copy(outDescription, "X-Plane 10 Plugin For Valdura Avionex V1.2.6.0");
    g_stopTicker = Platform::Sync().CreateEvent(true, false);
    g_ticker = Platform::Sync().CreateThread(Ticker, nullptr, nullptr);
    // -1 asks for the first call on the next frame.
    XPLMRegisterFlightLoopCallback(FlightLoop, -1.0f, nullptr);
    return 1;
}

ORV_PLUGIN_API void XPluginStop(void) {
    Scope scope("XPluginStop");
    // The flight loop is removed first so no frame runs during teardown. The thread is waited for
    // before its handle and the stop event are closed, and the resume signal comes last.
    XPLMUnregisterFlightLoopCallback(FlightLoop, nullptr);
    Platform::Sync().SetEvent(g_stopTicker);
    if (g_ticker != nullptr) {
        Platform::Sync().WaitForSingleObject(g_ticker, Platform::kInfinite);
        Platform::Sync().CloseHandle(g_ticker);
        g_ticker = nullptr;
    }
    Platform::Sync().CloseHandle(g_stopTicker);
    g_stopTicker = nullptr;
    Signal(Orv::kResumeEventName);
}

ORV_PLUGIN_API int XPluginEnable(void) {
    Scope scope("XPluginEnable");
    g_enabled = true;
    return 1;
}

ORV_PLUGIN_API void XPluginDisable(void) {
    Scope scope("XPluginDisable");
    g_enabled = false;
}

ORV_PLUGIN_API void XPluginReceiveMessage(XPLMPluginID inFrom, int inMessage, void* inParam) {
    Scope scope("XPluginReceiveMessage");
    Trace(3, L"PluginID: " + std::to_wstring(inFrom) + L", Message: " + std::to_wstring(inMessage));
    // A null parameter is plane index 0, the user's aircraft, whose model file and path are then
    // read.
    if (inFrom == XPLM_PLUGIN_XPLANE && inMessage == XPLM_MSG_PLANE_LOADED && inParam == nullptr) {
        Trace(2, L"Load the user aircraft file");
        char file[256] = {};
        char path[512] = {};
        // The buffers are 256 and 512 bytes, the sizes the SDK expects for this call.
        XPLMGetNthAircraftModel(0, file, path);
        Trace(2, L"aircraft " + Wide(file) + L" at " + Wide(path));
    }
    if (inFrom == 1 && inMessage == kExerciseMessage)
        Exercise();
}

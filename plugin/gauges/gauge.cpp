/*
 * Keeps one gauge's script variables in step with X-Plane datarefs and runs its soft-button
 * actions. Initialize loads the document, which fills the store, then adds the button slots and
 * calls Bind, which parses each variable name once into a Binding. Each Update reads every Binding
 * through Read, which caches dataref handles in the Binding, and copies current into working only
 * when some value moved. FireButtonEvent converts a matching event's action text and hands it to
 * RunButtonAction, which dispatches on the event's kind.
 */
#include "plugin/gauges/gauge.h"

#include <climits>
#include <cstdint>

#include "platform/code_page.h"
#include "plugin/core/key_input.h"
#include "plugin/core/sim_bindings.h"
#include "plugin/core/trace.h"
#include "sdk/xplm.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;
// The action text as the simulator takes it: at most 259 bytes.
constexpr size_t kActionLimit = 259;

// The C library's atoi: leading blanks, a sign, digits; anything else ends
// it, none gives 0.  Kept within 32 bits.
int32_t AtoI(const std::string& text) {
    size_t i = 0;
    // The blanks are space and '\t' through '\r', the same set isspace uses in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(value, INT32_MAX), INT32_MIN));
}

}  // namespace

CGDPanel::CGauge::CGauge() = default;

CGDPanel::CGauge::~CGauge() = default;

int32_t CGDPanel::CGauge::Initialize(const std::wstring& path, const ButtonSlot (&slots)[12]) {
    ORV_TRACE_SCOPE(kKeyword);
    document = std::make_unique<GaugeDocument>();
    std::wstring reason;
    if (!document->Load(path, &store, &reason)) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in loading the gauge xml file: %s", path.c_str());
        WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE, L"%s", reason.c_str());
        // With no document, Document() returns null, and Update still works on whatever the store
        // holds.
        document.reset();
        return 0;
    }
    // Slots with id 0 are empty. AddButtonEvent keeps only the first event for each id.
    for (const ButtonSlot& slot : slots)
        if (slot.id != 0)
            document->AddButtonEvent(slot.id, slot.name, slot.action, slot.kind, slot.flag != 0);
    // Bind works from store.names as Load left it, so it must come after the load.
    Bind();
    return 1;
}

// The 8-bit name of each variable (the low byte of each character) and the
// form of its selector.
void CGDPanel::CGauge::Bind() {
    bindings.clear();
    bindings.reserve(store.names.size());
    for (const std::wstring& wide : store.names) {
        Binding binding;
        for (wchar_t c : wide)
            binding.name += static_cast<char>(static_cast<unsigned>(c) & 0xFF);
        // Only the last colon splits the name. "a/b:n3" gives path "a/b", IntElement, index 3;
        // "a/b:2" gives FloatElement, index 2; a suffix such as "x" reads as FloatElement, index
        // 0. A name without a colon stays Float with an empty path.
        size_t colon = binding.name.rfind(':');
        if (colon != std::string::npos) {
            binding.path = binding.name.substr(0, colon);
            std::string suffix = binding.name.substr(colon + 1);
            if (suffix == "n") {
                binding.form = Binding::Form::Int;
            } else if (!suffix.empty() && suffix[0] == 'n') {
                binding.form = Binding::Form::IntElement;
                binding.index = AtoI(suffix.substr(1));
            } else {
                binding.form = Binding::Form::FloatElement;
                binding.index = AtoI(suffix);
            }
        }
        bindings.push_back(std::move(binding));
    }
}

// A dataref by its name: the handle found before, or a new look-up while
// none was found (the dataref may come later, published by another plugin).
// X-Plane keeps a handle for a name as long as it runs, so one that was
// found stays good.
static XPLMDataRef Find(XPLMDataRef& handle, const std::string& name) {
    if (handle == nullptr)
        handle = XPLMFindDataRef(name.c_str());
    return handle;
}

float CGDPanel::CGauge::Read(Binding& binding) {
    // The whole name is always tried first as a float dataref. Only a read of exactly 0 falls
    // through to the form's own selector.
    XPLMDataRef whole = Find(binding.whole, binding.name);
    float value = XPLMGetDataf(whole);
    if (value != 0.0f)  // a NaN counts as not 0
        return value;
    value = 0.0f;
    switch (binding.form) {
        case Binding::Form::Float:
            // For the Float form, this reads element 0 of the float array under the same handle.
            XPLMGetDatavf(whole, &value, 0, 1);
            return value;
        case Binding::Form::Int:
            return static_cast<float>(XPLMGetDatai(Find(binding.prefix, binding.path)));
        case Binding::Form::IntElement: {
            int element = 0;
            XPLMGetDatavi(Find(binding.prefix, binding.path), &element, binding.index, 1);
            return static_cast<float>(element);
        }
        case Binding::Form::FloatElement:
            XPLMGetDatavf(Find(binding.prefix, binding.path), &value, binding.index, 1);
            return value;
    }
    return 0.0f;
}

int32_t CGDPanel::CGauge::Update() {
    ORV_TRACE_SCOPE(kKeyword);
    // Taking the smaller count keeps both vectors in range if their sizes differ.
    const size_t count = std::min(bindings.size(), store.current.size());
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        const float read = Read(bindings[i]);
        float& value = store.current[i];
        // A change must be strictly more than the threshold, in either direction. With a current
        // value of 1.0, a read of 1.004 is ignored and 1.006 is stored. A NaN read fails both
        // tests, so the old value stays.
        if (read > value + kGaugeUpdateThreshold || value - kGaugeUpdateThreshold > read) {
            value = read;
            changed = true;
        }
    }
    if (!changed)
        return 0;
    // Working is replaced as a whole, and only after at least one change.
    store.working = store.current;
    return 1;
}

void GaugeDocument::FireButtonEvent(int32_t id, int32_t pressed) const {
    ORV_TRACE_SCOPE(kKeyword);
    for (const GaugeButtonEvent& event : buttonEvents) {
        if (event.id != id)
            continue;
        std::string action = Platform::CodePage().ToSystemCodePage(event.action, kActionLimit);
        RunButtonAction(action.c_str(), event.kind, pressed);
        // Only the first event with a matching id runs.
        return;
    }
}

void RunButtonAction(const char* action, int32_t kind, int32_t pressed) {
    ORV_TRACE_SCOPE(kKeyword);
    const CSimBindings* bindings = CSimBindings::Instance();
    switch (kind) {
        case 1:
            if (pressed)
                bindings->SendKeyStrokeByName(action);
            break;
        case 2:
            bindings->SendJoystickButtonByName(action, pressed ? 1 : 0);
            break;
        case 3:
            if (pressed) {
                // The command is looked up on every press. A name that finds no command does
                // nothing.
                XPLMCommandRef command = XPLMFindCommand(action);
                if (command)
                    XPLMCommandOnce(command);
            }
            break;
        case 4:
            UTILITY::SimulateInput(action, pressed != 0);
            break;
        case 5:
            if (pressed)
                XPLMSpeakString(action);
            break;
        default:
            break;
    }
}

}  // namespace Orv

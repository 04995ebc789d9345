// The XPLM functions that the simulated X-Plane exports to its plugin, and
// the host's functions of world.h.  Both live in this one file so that a
// host linking the world always links the exports its plugin needs.
#include "sim/xplane/world.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "sim/xplane/world_model.h"

namespace Orv::XSim {

namespace {

// Every function here reaches the one shared world through this, so datarefs, commands, ramps, the
// observer and the user aircraft are all state held by World::Get().
World& W() {
    return World::Get();
}

// Resolves the handle with LiveData and keeps it only when its type matches exactly; there is no
// conversion, so an int getter on a float dataref gets null here and returns 0, and the matching
// setter does nothing.
DataRef* Typed(XPLMDataRef handle, DataType type) {
    DataRef* ref = W().LiveData(handle);
    return ref && ref->type == type ? ref : nullptr;
}

// The report goes out before the command acts. A null handle is reported with an empty name and
// the flag true; a non-null handle that does not resolve also gets an empty name but the flag
// false.
void ReportCommand(Observer::CommandOp op, XPLMCommandRef handle) {
    if (!W().observer)
        return;
    Command* command = W().LiveCommand(handle);
    W().observer->OnCommand(op, command ? command->name : std::string(), handle == nullptr);
}

// A plugin write: stored, reacted to and reported with what was stored.
void PluginWrite(DataRef* ref, int offset, std::vector<double> values) {
    // Scalar callers pass offset -1, which is clamped to 0 for the store; the observer still sees
    // -1 for a scalar and the real offset for an array.
    int stored = W().Store(ref, std::max(offset, 0), values);
    if (stored <= 0)
        return;
    // Trims the reported list to what Store says it kept, so the observer sees only stored values;
    // a result of zero or less is not reported at all.
    values.resize(size_t(stored));
    if (W().observer)
        W().observer->OnWrite(ref->name, values, ref->IsArray() ? offset : -1);
}

// A null out asks for the size and returns the element count. Otherwise it copies from offset,
// clipped to the end: with 8 elements, offset 6 and max 5, count is 2 and values[6] and values[7]
// are copied. An offset outside the array or a max of zero or less returns 0. Each double is
// converted by T(), so int reads truncate.
template <typename T>
int GetArray(XPLMDataRef handle, DataType type, T* out, int offset, int max) {
    DataRef* ref = Typed(handle, type);
    if (!ref)
        return 0;
    int size = int(ref->values.size());
    if (!out)
        return size;
    if (offset < 0 || offset >= size || max <= 0)
        return 0;
    int count = std::min(max, size - offset);
    for (int i = 0; i < count; ++i)
        out[i] = T(ref->values[size_t(offset + i)]);
    return count;
}

// Writes never grow the array: with 8 elements, offset 6 and count 5, only 2 values are written. A
// null input, a count of zero or less, or an offset outside the array drops the whole write.
template <typename T>
void SetArray(XPLMDataRef handle, DataType type, const T* in, int offset, int count) {
    DataRef* ref = Typed(handle, type);
    if (!ref || !in || count <= 0 || offset < 0 || offset >= int(ref->values.size()))
        return;
    count = std::min(count, int(ref->values.size()) - offset);
    PluginWrite(ref, offset, std::vector<double>(in, in + count));
}

// Copies at most capacity - 1 characters and ends with a terminator, so longer text is cut short;
// a null out buffer is skipped.
void CopyText(char* out, const std::string& text, size_t capacity) {
    if (!out)
        return;
    size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Text made only of blanks gives an empty string.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One leading '+' is dropped because from_chars does not take it; a second one, as in "++1", is
// refused. The whole token must parse to a finite number. Int types need an integral value within
// int range, so "3.0" gives 3 but "2.5" fails; float types need a magnitude within FLT_MAX; bytes
// need an integer from 0 to 255; doubles take any finite value.
bool ParseNumber(const std::string& token, DataType type, double* value) {
    std::string text = token;
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    if (text.empty() || text[0] == '+')
        return false;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    switch (type) {
        case DataType::Int:
        case DataType::IntArray:
            if (v != std::trunc(v) || v < INT_MIN || v > INT_MAX)
                return false;
            break;
        case DataType::Float:
        case DataType::FloatArray:
            if (std::fabs(v) > FLT_MAX)
                return false;
            break;
        case DataType::Bytes:
            if (v != std::trunc(v) || v < 0 || v > 255)
                return false;
            break;
        case DataType::Double:
            break;
    }
    *value = v;
    return true;
}

// The phrase that error messages use to say what a type accepts.
const char* TypeWords(DataType type) {
    switch (type) {
        case DataType::Int:
        case DataType::IntArray:
            return "whole numbers";
        case DataType::Bytes:
            return "whole numbers 0 to 255";
        case DataType::Float:
        case DataType::FloatArray:
            return "single-precision numbers";
        case DataType::Double:
            break;
    }
    return "numbers";
}

// Created arrays hold at most this many elements.
constexpr int kMaxCreatedSize = 1 << 20;

// Always returns false so callers can write "return Fail(...)"; a null error pointer only drops
// the message.
bool Fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

// A dataref named by the scenario: "NAME" (index -1) or "NAME[i]".
struct Target {
    DataRef* ref = nullptr;
    // -1 means the whole dataref; 0 or more names one element of an array.
    long long index = -1;
};

// For "x[3]" the name is "x" and the index 3. The text after '[' must end with ']' and contain
// only the number, so "x[]" and "x[3]a" fail. The name is looked up before the index is checked,
// so an unknown name is reported first; an index on a scalar, or outside 0 to size - 1, fails.
bool ParseTarget(const std::string& target, Target* parsed, std::string* error) {
    if (target.empty())
        return Fail(error, "missing dataref name");
    std::string name = target;
    long long index = -1;
    size_t bracket = target.find('[');
    if (bracket != std::string::npos) {
        name = target.substr(0, bracket);
        std::string digits = target.substr(bracket + 1);
        bool closed = !digits.empty() && digits.back() == ']';
        if (closed)
            digits.pop_back();
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (!closed || digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return Fail(error, "bad element index in '" + target + "'");
    }
    DataRef* ref = W().FindData(name);
    if (!ref)
        return Fail(error, "unknown dataref '" + name + "'");
    if (bracket != std::string::npos) {
        long long size = (long long)ref->values.size();
        if (!ref->IsArray())
            return Fail(error, "'" + name + "' is not an array");
        if (index < 0 || index >= size)
            return Fail(error, "index " + std::to_string(index) + " out of range for '" + name +
                                   "' (" + std::to_string(size) + " elements)");
    }
    parsed->ref = ref;
    parsed->index = index;
    return true;
}

// A number or a comma-separated list of numbers, each one a value of the type.
bool ParseValues(const std::string& rest, const std::string& name, DataType type,
                 std::vector<double>* values, std::string* error) {
    // Appends to values without clearing them. "1, 2,3" gives 1, 2 and 3; an empty token, as in
    // "1,,2" or a trailing comma, fails because ParseNumber refuses empty text. On the last token
    // comma is npos, and substr takes the rest of the text.
    size_t from = 0;
    while (true) {
        size_t comma = rest.find(',', from);
        std::string token = Trim(rest.substr(from, comma - from));
        double v = 0;
        if (!ParseNumber(token, type, &v))
            return Fail(
                error, "bad value '" + token + "' for '" + name + "': it takes " + TypeWords(type));
        values->push_back(v);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return true;
}

// A list for a whole dataref: one value for a scalar, at most size for an array.
bool CheckValueCount(const std::string& name, bool array, long long size, size_t count,
                     std::string* error) {
    // An array may take fewer values than it has elements: with 4 elements, "1,2" passes and sets
    // only the first two. Five values for it fail.
    if (!array && count != 1)
        return Fail(error, "'" + name + "' takes one value, not " + std::to_string(count));
    if ((long long)count > size)
        return Fail(error, "too many values for '" + name + "': " + std::to_string(count) +
                               " given, " + std::to_string(size) + " elements");
    return true;
}

// "int", "float", "int[N]" or "float[N]".
bool ParseTypeWord(const std::string& word, DataType* type, int* size) {
    std::string base = word;
    size_t bracket = word.find('[');
    bool array = bracket != std::string::npos;
    if (array) {
        base = word.substr(0, bracket);
        std::string digits = word.substr(bracket + 1);
        if (digits.size() < 2 || digits.back() != ']')
            return false;
        digits.pop_back();
        int n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || end != digits.data() + digits.size() || n < 0 ||
            n > kMaxCreatedSize)
            return false;
        *size = n;
    } else {
        *size = 1;
    }
    if (base == "int")
        *type = array ? DataType::IntArray : DataType::Int;
    else if (base == "float")
        *type = array ? DataType::FloatArray : DataType::Float;
    else
        return false;
    return true;
}

}  // namespace

void Reset() {
    W().Reset();
}

void SetObserver(Observer* observer) {
    // A null observer turns off every report, since each report checks it first.
    W().observer = observer;
}

void RunFrame(float dt) {
    W().RunFrame(dt);
}

int FrameCount() {
    return W().FrameCount();
}

int FlightLoopCount() {
    return W().LoopCount();
}

// Read back only by XPLMGetNthAircraftModel for the user aircraft index.
void SetUserAircraft(const std::string& fileName, const std::string& path) {
    W().aircraftFile = fileName;
    W().aircraftPath = path;
}

// The target is the text up to the first space or tab, and the values are the rest. "x[2] 5"
// stores one value at offset 2; "arr 1,2" stores elements 0 and 1. An element target takes exactly
// one value.
bool SetDataFromText(const std::string& assignment, std::string* error) {
    auto fail = [error](const std::string& message) { return Fail(error, message); };
    std::string text = Trim(assignment);
    size_t blank = text.find_first_of(" \t");
    std::string target = text.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : Trim(text.substr(blank));
    Target parsed;
    if (!ParseTarget(target, &parsed, error))
        return false;
    DataRef* ref = parsed.ref;
    if (rest.empty())
        return fail("missing value for '" + target + "'");
    std::vector<double> values;
    if (!ParseValues(rest, ref->name, ref->type, &values, error))
        return false;

    long long size = (long long)ref->values.size();
    if (parsed.index >= 0) {
        if (values.size() != 1)
            return fail("'" + target + "' takes one value");
    } else if (!CheckValueCount(ref->name, ref->IsArray(), size, values.size(), error)) {
        return false;
    }
    int offset = int(std::max(parsed.index, 0LL));
    // What the scenario sets stays as set: a ramp of those elements ends.
    W().EndRamps(ref, offset, int(values.size()));
    // Stored directly rather than through PluginWrite, so the observer gets no OnWrite for a
    // scenario's own settings.
    W().Store(ref, offset, values);
    return true;
}

// Spaces, tabs and brackets are refused in the name, since ParseTarget reads '[' as the start of
// an index. A name already used by a dataref or a command is refused. Values are parsed and
// counted before creation, so a bad value leaves nothing created; an empty value keeps whatever
// CreateData starts with.
bool CreateDataRefFromText(const std::string& name, const std::string& type,
                           const std::string& value, std::string* error) {
    auto fail = [error](const std::string& message) { return Fail(error, message); };
    if (name.empty() || name.find_first_of(" \t[]") != std::string::npos)
        return fail("bad dataref name '" + name + "'");
    if (W().FindData(name) || W().FindCommand(name))
        return fail("'" + name + "' exists already");
    DataType parsedType = DataType::Int;
    int size = 1;
    if (!ParseTypeWord(type, &parsedType, &size))
        return fail("bad dataref type '" + type +
                    "': it is int, float, int[N] or float[N] with N from 0 to " +
                    std::to_string(kMaxCreatedSize));
    std::vector<double> values;
    std::string text = Trim(value);
    if (!text.empty()) {
        if (!ParseValues(text, name, parsedType, &values, error))
            return false;
        if (!CheckValueCount(name, IsArrayType(parsedType), size, values.size(), error))
            return false;
    }
    if (!W().CreateData(name, parsedType, size))
        return fail("cannot create '" + name + "'");
    if (!values.empty())
        W().Store(W().FindData(name), 0, values);
    return true;
}

// Byte datarefs cannot ramp, and an array must name one element; a scalar ramps at offset 0.
// Exactly one target value is taken, and the start time and duration in milliseconds go to the
// world unchanged.
bool StartRamp(const std::string& target, const std::string& value, uint64_t durationMs,
               uint64_t nowMs, std::string* error) {
    auto fail = [error](const std::string& message) { return Fail(error, message); };
    Target parsed;
    if (!ParseTarget(target, &parsed, error))
        return false;
    DataRef* ref = parsed.ref;
    if (ref->type == DataType::Bytes)
        return fail("'" + ref->name + "' holds bytes: a ramp moves numbers");
    if (ref->IsArray() && parsed.index < 0)
        return fail("'" + ref->name + "' is an array: ramp one element, '" + ref->name + "[i]'");
    if (ref->IsArray() && ref->values.empty())
        return fail("'" + ref->name + "' has no elements");
    std::vector<double> values;
    if (!ParseValues(Trim(value), ref->name, ref->type, &values, error))
        return false;
    if (values.size() != 1)
        return fail("ramp takes one value for '" + target + "'");
    W().StartRamp(ref, int(std::max(parsed.index, 0LL)), values[0], nowMs, durationMs);
    return true;
}

void StepRamps(uint64_t nowMs) {
    W().StepRamps(nowMs);
}

bool CreateDataRef(const std::string& name, DataType type, int size) {
    return W().CreateData(name, type, size);
}

// A null values pointer only tests whether the name exists; otherwise every element is copied as a
// double.
bool GetDataValues(const std::string& name, std::vector<double>* values) {
    DataRef* ref = W().FindData(name);
    if (!ref)
        return false;
    if (values)
        *values = ref->values;
    return true;
}

bool HasCommand(const std::string& name) {
    return W().FindCommand(name) != nullptr;
}

bool HasDataRef(const std::string& name) {
    return W().FindData(name) != nullptr;
}

// Size is the element count, 1 for a scalar as CheckValueCount expects; either out pointer may be
// null.
bool GetDataType(const std::string& name, DataType* type, int* size) {
    DataRef* ref = W().FindData(name);
    if (!ref)
        return false;
    if (type)
        *type = ref->type;
    if (size)
        *size = int(ref->values.size());
    return true;
}

std::vector<std::string> DataRefNames() {
    return W().DataNames();
}

}  // namespace Orv::XSim

using namespace Orv::XSim;

extern "C" {

ORV_XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                                 void* inRefcon) {
    W().RegisterLoop(inFlightLoop, inInterval, inRefcon);
}

ORV_XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
    W().UnregisterLoop(inFlightLoop, inRefcon);
}

// A null name finds nothing instead of reaching the lookup.
ORV_XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
    return inDataRefName ? W().FindData(inDataRefName) : nullptr;
}

// Each dataref reports one type, never a combination; byte datarefs report xplmType_Data, and a
// handle that does not resolve reports xplmType_Unknown.
ORV_XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
    DataRef* ref = W().LiveData(inDataRef);
    if (!ref)
        return xplmType_Unknown;
    switch (ref->type) {
        case DataType::Int:
            return xplmType_Int;
        case DataType::Float:
            return xplmType_Float;
        case DataType::Double:
            return xplmType_Double;
        case DataType::IntArray:
            return xplmType_IntArray;
        case DataType::FloatArray:
            return xplmType_FloatArray;
        case DataType::Bytes:
            return xplmType_Data;
    }
    return xplmType_Unknown;
}

// Scalar getters read element 0 and return 0 when the handle does not resolve to this exact type.
ORV_XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
    DataRef* ref = Typed(inDataRef, DataType::Int);
    return ref ? int(ref->values[0]) : 0;
}

// Scalar setters pass offset -1 so the observer reports the write as a scalar.
ORV_XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
    if (DataRef* ref = Typed(inDataRef, DataType::Int))
        PluginWrite(ref, -1, {double(inValue)});
}

ORV_XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef) {
    DataRef* ref = Typed(inDataRef, DataType::Float);
    return ref ? float(ref->values[0]) : 0.0f;
}

ORV_XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue) {
    if (DataRef* ref = Typed(inDataRef, DataType::Float))
        PluginWrite(ref, -1, {double(inValue)});
}

ORV_XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef) {
    DataRef* ref = Typed(inDataRef, DataType::Double);
    return ref ? ref->values[0] : 0.0;
}

ORV_XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue) {
    if (DataRef* ref = Typed(inDataRef, DataType::Double))
        PluginWrite(ref, -1, {inValue});
}

ORV_XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
    return GetArray(inDataRef, DataType::IntArray, outValues, inOffset, inMax);
}

ORV_XPLM_API void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount) {
    SetArray(inDataRef, DataType::IntArray, inValues, inoffset, inCount);
}

ORV_XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
    return GetArray(inDataRef, DataType::FloatArray, outValues, inOffset, inMax);
}

ORV_XPLM_API void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount) {
    SetArray(inDataRef, DataType::FloatArray, inValues, inoffset, inCount);
}

ORV_XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName) {
    return inName ? W().FindCommand(inName) : nullptr;
}

// Reported even for a handle that does not resolve; the world acts only on a live command.
ORV_XPLM_API void XPLMCommandBegin(XPLMCommandRef inCommand) {
    ReportCommand(Observer::CommandOp::Begin, inCommand);
    if (Command* command = W().LiveCommand(inCommand))
        W().CommandBegin(command);
}

ORV_XPLM_API void XPLMCommandEnd(XPLMCommandRef inCommand) {
    ReportCommand(Observer::CommandOp::End, inCommand);
    if (Command* command = W().LiveCommand(inCommand))
        W().CommandEnd(command);
}

// Reported once as Once, then run as a begin immediately followed by an end.
ORV_XPLM_API void XPLMCommandOnce(XPLMCommandRef inCommand) {
    ReportCommand(Observer::CommandOp::Once, inCommand);
    if (Command* command = W().LiveCommand(inCommand)) {
        W().CommandBegin(command);
        W().CommandEnd(command);
    }
}

// Keystrokes and joystick buttons only reach the observer; the world itself does not change.
ORV_XPLM_API void XPLMCommandKeyStroke(XPLMCommandKeyID inKey) {
    if (W().observer)
        W().observer->OnKeyStroke(inKey);
}

// The button state is sent as 1 for a press and 0 for a release.
ORV_XPLM_API void XPLMCommandButtonPress(XPLMCommandButtonID inButton) {
    if (W().observer)
        W().observer->OnJoystickButton(inButton, 1);
}

ORV_XPLM_API void XPLMCommandButtonRelease(XPLMCommandButtonID inButton) {
    if (W().observer)
        W().observer->OnJoystickButton(inButton, 0);
}

// A null string is reported as empty text.
ORV_XPLM_API void XPLMSpeakString(const char* inString) {
    if (W().observer)
        W().observer->OnSpeak(inString ? inString : "");
}

ORV_XPLM_API void XPLMGetNthAircraftModel(int inIndex, char* outFileName, char* outPath) {
    // Only the user aircraft index gets the names set by SetUserAircraft; any other index gets
    // empty strings. The out buffers are taken to hold 256 and 512 bytes.
    bool user = inIndex == XPLM_USER_AIRCRAFT;
    CopyText(outFileName, user ? W().aircraftFile : std::string(), 256);
    CopyText(outPath, user ? W().aircraftPath : std::string(), 512);
}

}  // extern "C"

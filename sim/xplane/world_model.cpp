/*
 * Holds one process-wide set of datarefs and commands built from DataTable and CommandTable,
 * looked up by name and checked by address when the plugin hands back a handle. Commands act only
 * through Apply, which reads and writes datarefs through the bounds-checked Get and Set. Store is
 * the path for outside writes: it rounds each value with StoredValue and starts or stops the gear
 * motion that StepDynamics then advances at the start of every RunFrame. After the dynamics,
 * RunFrame calls the flight-loop callbacks that are due, and StepRamps moves scenario ramps on its
 * own schedule. Reset restores the table start values and drops created datarefs, callbacks, ramps
 * and the aircraft path.
 */
#include "sim/xplane/world_model.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace Orv::XSim {

namespace {

// Resolved by name through Builtin; a name missing from DataTable resolves to null, and Get then
// reads 0 while Set ignores the write, so the effect that uses it quietly does nothing.
constexpr const char* kGearHandle = "sim/cockpit2/controls/gear_handle_down";
constexpr const char* kGearRatio = "sim/flightmodel2/gear/deploy_ratio";
constexpr const char* kEngines = "sim/aircraft/engine/acf_num_engines";
constexpr const char* kStarterRunning = "sim/flightmodel2/engines/starter_is_running";
constexpr const char* kFlightDirector = "sim/cockpit2/autopilot/flight_director_mode";
constexpr const char* kAutopilotOn = "sim/cockpit2/autopilot/autopilot_on";
constexpr const char* kAltArmed = "sim/cockpit2/autopilot/altitude_hold_armed";
constexpr const char* kAltStatus = "sim/cockpit2/autopilot/altitude_hold_status";
constexpr const char* kAutothrottle = "sim/cockpit2/autopilot/autothrottle_enabled";
constexpr const char* kSpeedStatus = "sim/cockpit2/autopilot/speed_status";

// Ignition key positions written by the Starter effect: 4 while the starter is held, 3 after
// release.
constexpr int kKeyBoth = 3;
constexpr int kKeyStart = 4;

// Standby frequencies are in 10 kHz units: 11802 is 118.02 MHz.  The fine
// knobs step through the channels of the current MHz and wrap inside it; the
// coarse knobs step the MHz and wrap inside the band.
//
// COM channels are 25 kHz apart and show truncated to 10 kHz: .00 .02 .05
// .07 .10 ... .97 (channel c shows floor(2.5 c)).  A value off that grid
// counts as the channel just above it (118.03 is taken as 118.05), the
// last hundredths (.98, .99) as channel .97.
int ComFine(int value, int direction) {
    // Worked example: 11803 gives hundredths 3, channel min((6 + 4) / 5, 39) = 2, which shows .05;
    // one step up is channel 3, 3 * 5 / 2 = 7, so the result is 11807. From .97 (channel 39) up
    // wraps to channel 0, giving 11800 and leaving the MHz unchanged. Adding 40 keeps the modulo
    // non-negative when direction is -1.
    int mhz = value / 100;
    int hundredths = value % 100;
    int channel = std::min((2 * hundredths + 4) / 5, 39);
    channel = (channel + direction + 40) % 40;
    return mhz * 100 + channel * 5 / 2;
}

// NAV channels are 50 kHz apart: .00 .05 ... .95; off-grid values count as
// the channel just above (110.52 is taken as 110.55, .96 to .99 as .95).
int NavFine(int value, int direction) {
    // Example: 11052 gives (52 + 4) / 5 = 11, which is .55; one step up is channel 12, giving
    // 11060. Any of .96 to .99 gives 20, which is capped at channel 19 (.95).
    int mhz = value / 100;
    int hundredths = value % 100;
    int channel = std::min((hundredths + 4) / 5, 19);
    channel = (channel + direction + 20) % 20;
    return mhz * 100 + channel * 5;
}

// An out-of-band MHz is first clamped into lowMhz..highMhz, so the first step from such a value
// lands in the band. The hundredths are kept. Example with the COM band: 13650 up becomes 137,
// which wraps to 118, giving 11850.
int CoarseStep(int value, int direction, int lowMhz, int highMhz) {
    int mhz = std::clamp(value / 100, lowMhz, highMhz) + direction;
    if (mhz > highMhz)
        mhz = lowMhz;
    if (mhz < lowMhz)
        mhz = highMhz;
    return mhz * 100 + value % 100;
}

// Moves one decimal digit (of the given weight) by direction, wrapping within
// 0..base-1 without carrying into its neighbours.  A digit above the range
// (a transponder digit 8 or 9) counts as the highest one.
int DigitStep(int value, int weight, int direction, int base) {
    // Example: transponder 1200, weight 100, direction -1, base 8: digit 2 becomes (2 - 1 + 8) % 8
    // = 1, so 1200 + (1 - 2) * 100 = 1100; digit 0 down becomes 7. A digit 9 with base 8 counts as
    // 7, and one step up gives 0. For the ADF (base 10), 369 ones up gives 360, with no carry into
    // the tens.
    value = std::max(value, 0);
    int digit = value / weight % 10;
    int current = std::min(digit, base - 1);
    int next = (current + direction % base + base) % base;
    return value + (next - digit) * weight;
}

}  // namespace

// NaN and infinities become 0. Integer types are clamped to the int range and then truncated
// toward zero (2.7 gives 2, -2.7 gives -2). Float types are clamped to the float range and rounded
// to float precision. Bytes are clamped to 0..255 and truncated. Doubles pass through unchanged.
double StoredValue(DataType type, double value) {
    if (!std::isfinite(value))
        value = 0;
    switch (type) {
        case DataType::Int:
        case DataType::IntArray:
            return std::trunc(std::clamp(value, double(INT_MIN), double(INT_MAX)));
        case DataType::Float:
        case DataType::FloatArray:
            return double(float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX))));
        case DataType::Bytes:
            return std::trunc(std::clamp(value, 0.0, 255.0));
        case DataType::Double:
            break;
    }
    return value;
}

// A function-local static, created on first use and shared by every caller in the process.
World& World::Get() {
    static World world;
    return world;
}

// Every table row gets at least one element, even with size 0. Start values are rounded with
// StoredValue, elements past the listed start values stay 0, and start values beyond the size are
// dropped. A command row with count n > 1 becomes n commands, with "%d" replaced by 1..n and the
// element offset by k - 1. For example, generator_3_on targets element 2 of the row's dataref.
World::World() {
    for (const DataDef& def : DataTable()) {
        auto ref = std::make_unique<DataRef>();
        ref->name = def.name;
        ref->type = def.type;
        ref->start.assign(size_t(std::max(def.size, 1)), 0.0);
        for (size_t i = 0; i < def.start.size() && i < ref->start.size(); ++i)
            ref->start[i] = StoredValue(def.type, def.start[i]);
        ref->values = ref->start;
        dataByName_[ref->name] = ref.get();
        liveData_.insert(ref.get());
        dataRefs_.push_back(std::move(ref));
    }
    // Datarefs from this index on were added by CreateData; Reset uses this boundary to tell them
    // from the table's datarefs.
    builtinCount_ = dataRefs_.size();
    for (const CommandDef& def : CommandTable()) {
        for (int k = 1; k <= def.count; ++k) {
            auto command = std::make_unique<Command>();
            command->name = def.name;
            if (def.count > 1) {
                size_t at = command->name.find("%d");
                if (at != std::string::npos)
                    command->name.replace(at, 2, std::to_string(k));
            }
            command->def = &def;
            command->element = def.count > 1 ? def.element + k - 1 : def.element;
            command->ref = def.ref ? Builtin(def.ref) : nullptr;
            command->ref2 = def.ref2 ? Builtin(def.ref2) : nullptr;
            commandByName_[command->name] = command.get();
            liveCommands_.insert(command.get());
            commands_.push_back(std::move(command));
        }
    }
    gearHandle_ = Builtin(kGearHandle);
    gearRatio_ = Builtin(kGearRatio);
    engines_ = Builtin(kEngines);
}

// Null when DataTable has no such name; the callers rely on Get and Set accepting null.
DataRef* World::Builtin(const char* name) const {
    return FindData(name);
}

// Created datarefs leave the name map and the live set, but their objects stay in dataRefs_. An
// old handle then fails LiveData instead of matching a newer object at the same address. Checking
// the erase result skips datarefs that an earlier Reset already dropped. Clearing the hold counts
// makes the next CommandBegin apply its effect again. The observer is left as it is.
void World::Reset() {
    for (size_t i = 0; i < dataRefs_.size(); ++i) {
        DataRef* ref = dataRefs_[i].get();
        if (i < builtinCount_) {
            ref->values = ref->start;
        } else if (liveData_.erase(ref) > 0) {
            dataByName_.erase(ref->name);
        }
    }
    for (auto& command : commands_)
        command->holdCount = 0;
    gearMoving_ = false;
    loops_.clear();
    ramps_.clear();
    frameCount_ = 0;
    aircraftFile.clear();
    aircraftPath.clear();
}

// The map's transparent comparator, std::less<>, lets a string_view be looked up without building
// a std::string.
DataRef* World::FindData(std::string_view name) const {
    auto it = dataByName_.find(name);
    return it == dataByName_.end() ? nullptr : it->second;
}

Command* World::FindCommand(std::string_view name) const {
    auto it = commandByName_.find(name);
    return it == commandByName_.end() ? nullptr : it->second;
}

// The cast happens only after the address is found in the live set, so stale handles and arbitrary
// pointers come back as null.
DataRef* World::LiveData(const void* handle) const {
    if (!handle || liveData_.count(handle) == 0)
        return nullptr;
    return static_cast<DataRef*>(const_cast<void*>(handle));
}

Command* World::LiveCommand(const void* handle) const {
    if (!handle || liveCommands_.count(handle) == 0)
        return nullptr;
    return static_cast<Command*>(const_cast<void*>(handle));
}

// Checking both maps keeps a name from being a dataref and a command at once. The size is checked
// only for arrays: scalars always get one element. A size-0 array has no elements, so every Store
// to it returns 0.
bool World::CreateData(const std::string& name, DataType type, int size) {
    bool array = IsArrayType(type);
    if (name.empty() || FindData(name) || FindCommand(name))
        return false;
    if (array && (size < 0 || size > 1 << 20))
        return false;
    auto ref = std::make_unique<DataRef>();
    ref->name = name;
    ref->type = type;
    ref->start.assign(array ? size_t(size) : 1, 0.0);
    ref->values = ref->start;
    dataByName_[name] = ref.get();
    liveData_.insert(ref.get());
    dataRefs_.push_back(std::move(ref));
    return true;
}

// The map is ordered, so the names come out sorted. Created datarefs dropped by Reset are no
// longer in the map and are not listed.
std::vector<std::string> World::DataNames() const {
    std::vector<std::string> names;
    for (const auto& entry : dataByName_)
        names.push_back(entry.first);
    return names;
}

// Example: size 8, offset 6 and 5 values give count 2, so only elements 6 and 7 change. An offset
// outside the array, including any offset on a size-0 array, stores nothing and changes no gear
// state.
int World::Store(DataRef* ref, int offset, const std::vector<double>& values) {
    int size = int(ref->values.size());
    if (offset < 0 || offset >= size)
        return 0;
    int count = std::min(int(values.size()), size - offset);
    for (int i = 0; i < count; ++i)
        ref->values[offset + i] = StoredValue(ref->type, values[i]);
    if (count > 0) {
        // The gear follows its handle; whoever sets the ratios themselves
        // stops the motion, so that the values set stay as set.
        if (ref == gearHandle_)
            gearMoving_ = true;
        if (ref == gearRatio_)
            gearMoving_ = false;
    }
    return count;
}

// Returns 0 for a null dataref or an out-of-range element, so the command effects can read without
// checking.
double World::Get(DataRef* ref, int element) const {
    if (!ref || element < 0 || element >= int(ref->values.size()))
        return 0;
    return ref->values[element];
}

// Unlike Store, this does not touch gearMoving_; effects that need the gear to move set the flag
// themselves.
void World::Set(DataRef* ref, double value, int element) {
    if (!ref || element < 0 || element >= int(ref->values.size()))
        return;
    ref->values[element] = StoredValue(ref->type, value);
}

// Only the first of nested begins applies the effect. A second begin while the command is held
// only raises the count.
void World::CommandBegin(Command* command) {
    if (command->holdCount++ == 0)
        Apply(*command, true);
}

void World::CommandEnd(Command* command) {
    // An end without a matching begin is ignored. The release effect runs only when the last
    // holder ends.
    if (command->holdCount == 0)
        return;
    if (--command->holdCount == 0)
        Apply(*command, false);
}

void World::Apply(Command& command, bool begin) {
    const CommandDef& def = *command.def;
    DataRef* ref = command.ref;
    // The element -1 used by scalar command rows becomes element 0.
    int element = std::max(command.element, 0);
    // The Starter effect is the only one that acts on release as well; every other effect returns
    // below on end.
    if (def.effect == Effect::Starter) {
        // The key sits in its start position while the command is held and
        // springs back to both magnetos when it is released.
        Set(ref, begin ? kKeyStart : kKeyBoth, element);
        Set(Builtin(kStarterRunning), begin ? 1 : 0, element);
        return;
    }
    if (!begin)
        return;
    switch (def.effect) {
        case Effect::SetValue:
            Set(ref, def.value, element);
            Set(command.ref2, def.value, element);
            break;
        case Effect::StepClamp:
            // Example: flaps at 0.75 plus 0.25 gives 1.0; the next flaps_down clamps to 1 again.
            Set(ref, std::clamp(Get(ref, element) + def.step, def.lo, def.hi), element);
            break;
        case Effect::StepWrap: {
            double range = def.hi - def.lo;
            // fmod keeps the sign of its first operand, so a negative remainder is shifted into
            // range. Example with 0..360: 359 + 1 gives 360, whose remainder is 0; 0 - 1 gives -1,
            // which becomes 359.
            double v = std::fmod(Get(ref, element) + def.step - def.lo, range);
            if (v < 0)
                v += range;
            Set(ref, def.lo + v, element);
            break;
        }
        case Effect::StepEngines: {
            // The engine count is clamped to the array size. The command's element is ignored, and
            // elements 0 to count - 1 step. With one engine, cowl_flaps_closed moves only element
            // 0, from 1.0 to 0.98.
            int engines = std::clamp(int(Get(engines_)), 0, ref ? int(ref->values.size()) : 0);
            for (int i = 0; i < engines; ++i)
                Set(ref, std::clamp(Get(ref, i) + def.step, def.lo, def.hi), i);
            break;
        }
        case Effect::Toggle:
            // Any non-zero value counts as on and goes to 0. For example, a heading status of 1 is
            // turned off, not set to 2.
            Set(ref, Get(ref, element) != 0 ? 0 : def.value, element);
            break;
        case Effect::Swap: {
            // The first value is read before it is overwritten, so the two datarefs really
            // exchange.
            double a = Get(ref, element);
            Set(ref, Get(command.ref2, element), element);
            Set(command.ref2, a, element);
            break;
        }
        case Effect::ComFine:
            // For the tuning effects, def.value holds the direction, and the frequency is always
            // element 0.
            Set(ref, ComFine(int(Get(ref)), int(def.value)));
            break;
        case Effect::ComCoarse:
            Set(ref, CoarseStep(int(Get(ref)), int(def.value), 118, 136));
            break;
        case Effect::NavFine:
            Set(ref, NavFine(int(Get(ref)), int(def.value)));
            break;
        case Effect::NavCoarse:
            Set(ref, CoarseStep(int(Get(ref)), int(def.value), 108, 117));
            break;
        case Effect::TransponderDigit:
            // Only the last four digits take part; anything above them is dropped before the digit
            // step.
            Set(ref, DigitStep(int(Get(ref)) % 10000, int(def.step), int(def.value), 8));
            break;
        case Effect::AdfDigit:
            Set(ref, DigitStep(int(Get(ref)), int(def.step), int(def.value), 10));
            break;
        case Effect::GearHandle:
            // Writing through Set bypasses Store's gear reaction, so the motion flag is set here,
            // and only when the handle actually changes.
            if (Get(gearHandle_) != def.value) {
                Set(gearHandle_, def.value);
                gearMoving_ = true;
            }
            break;
        case Effect::FlightDirector: {
            // Example: mode 1 plus 1 gives 2, which turns autopilot_on to 1; mode 2 minus 1 gives
            // 1 and turns it off. The mode never leaves 0..2.
            int mode = std::clamp(int(Get(Builtin(kFlightDirector))) + int(def.value), 0, 2);
            Set(Builtin(kFlightDirector), mode);
            Set(Builtin(kAutopilotOn), mode == 2 ? 1 : 0);
            break;
        }
        case Effect::AltitudeArm: {
            // Arming also re-arms a captured hold (for a new target); only
            // an armed altitude is disarmed.
            bool on = Get(Builtin(kAltArmed)) != 0;
            Set(Builtin(kAltArmed), on ? 0 : 1);
            Set(Builtin(kAltStatus), on ? 0 : 1);
            break;
        }
        case Effect::Autothrottle:
            Set(Builtin(kAutothrottle), def.value);
            Set(Builtin(kSpeedStatus), def.value != 0 ? 2 : 0);
            break;
        // Never reached, because the starter returned above; it is listed so the switch names
        // every effect.
        case Effect::Starter:
            break;
    }
}

void World::StepDynamics(double dt) {
    // Each of the first kMovingGears ratios moves toward the handle's side by dt /
    // kGearTravelSeconds per frame, without overshooting. The motion ends once every ratio has
    // reached the target. The check reads back the stored float, which equals the target exactly
    // after the min or max clamp. A frame with dt 0 moves nothing but keeps the motion on.
    if (gearMoving_ && gearRatio_) {
        double target = Get(gearHandle_) != 0 ? 1.0 : 0.0;
        double step = dt / kGearTravelSeconds;
        bool moving = false;
        int gears = std::min(kMovingGears, int(gearRatio_->values.size()));
        for (int i = 0; i < gears; ++i) {
            double v = Get(gearRatio_, i);
            v = v < target ? std::min(v + step, target) : std::max(v - step, target);
            Set(gearRatio_, v, i);
            if (Get(gearRatio_, i) != target)
                moving = true;
        }
        gearMoving_ = moving;
    }
}

void World::StartRamp(DataRef* ref, int element, double target, uint64_t nowMs,
                      uint64_t durationMs) {
    // A ramp already running on this element is dropped first, so an element has at most one ramp.
    // The new ramp starts from the element's current value.
    EndRamps(ref, element, 1);
    ramps_.push_back({ref, element, Get(ref, element), target, nowMs, durationMs});
}

void World::StepRamps(uint64_t nowMs) {
    for (Ramp& ramp : ramps_) {
        // A time before the start counts as no time passed. A duration of 0 arrives at once and
        // sets the target exactly.
        uint64_t elapsed = nowMs > ramp.startMs ? nowMs - ramp.startMs : 0;
        if (elapsed >= ramp.durationMs) {
            Set(ramp.ref, ramp.to, ramp.element);
            ramp.ref = nullptr;  // arrived
            continue;
        }
        // Example: from 0 to 100 over 1000 ms, at 250 ms elapsed the value is 25. An int dataref
        // gets the rounded value, and Set then truncates it only by the int clamp.
        double part = double(elapsed) / double(ramp.durationMs);
        double value = ramp.from + (ramp.to - ramp.from) * part;
        if (ramp.ref->type == DataType::Int || ramp.ref->type == DataType::IntArray)
            value = std::round(value);
        Set(ramp.ref, value, ramp.element);
    }
    // Arrived ramps are marked during the loop and erased afterwards, so the loop never erases
    // from the vector it is walking.
    std::erase_if(ramps_, [](const Ramp& ramp) { return ramp.ref == nullptr; });
}

void World::EndRamps(const DataRef* ref, int offset, int count) {
    // Matches elements offset up to, but not including, offset + count of that dataref only.
    std::erase_if(ramps_, [&](const Ramp& ramp) {
        return ramp.ref == ref && ramp.element >= offset && ramp.element < offset + count;
    });
}

void World::RunFrame(float dt) {
    // Non-positive and NaN intervals run as a frame of 0 seconds, which advances the frame count
    // but no timers.
    if (!(dt > 0))
        dt = 0;  // also catches NaN
    // Counted before the callbacks run, so the first frame passes counter 1.
    ++frameCount_;
    StepDynamics(dt);
    // Marks that callbacks are running: UnregisterLoop then only nulls entries, keeping indices
    // stable, and only the outermost frame compacts them at the end.
    ++runDepth_;
    // Callbacks registered during this frame wait for the next one.
    size_t due = loops_.size();
    for (size_t i = 0; i < due && i < loops_.size(); ++i) {
        Loop& loop = loops_[i];
        if (!loop.callback)
            continue;
        loop.sinceCall += dt;
        ++loop.framesSinceCall;
        bool call = false;
        // Example: an interval of -2 calls the callback every second frame. An interval of 0.5
        // with dt 0.25 calls it on every second frame. The 1e-6 tolerance absorbs rounding in the
        // summed dt.
        if (loop.interval < 0)
            call = loop.framesSinceCall >= std::max(1, int(-loop.interval));
        else if (loop.interval > 0)
            call = loop.sinceCall + 1e-6 >= loop.interval;
        if (!call)
            continue;
        // Copied before the call: the callback may register a loop, which can reallocate loops_
        // and leave the reference named loop dangling.
        XPLMFlightLoop_f callback = loop.callback;
        void* refcon = loop.refcon;
        float since = float(loop.sinceCall);
        loop.sinceCall = 0;
        loop.framesSinceCall = 0;
        // The return value becomes the next interval only if index i still holds the same callback
        // and refcon; an entry that unregistered itself during the call keeps its null callback.
        float next = callback(since, dt, frameCount_, refcon);
        // The vector may have grown and the entry may be gone by now.
        if (i < loops_.size() && loops_[i].callback == callback && loops_[i].refcon == refcon)
            loops_[i].interval = next;
    }
    if (--runDepth_ == 0)
        std::erase_if(loops_, [](const Loop& loop) { return loop.callback == nullptr; });
}

// A null callback is ignored. The same callback and refcon pair updates its existing entry and
// restarts its timers rather than adding a second entry. A pair registered during a frame is
// appended after the frame's snapshot, so it first runs in the next frame.
void World::RegisterLoop(XPLMFlightLoop_f callback, float interval, void* refcon) {
    if (!callback)
        return;
    for (Loop& loop : loops_) {
        if (loop.callback == callback && loop.refcon == refcon) {
            loop.interval = interval;
            loop.sinceCall = 0;
            loop.framesSinceCall = 0;
            return;
        }
    }
    loops_.push_back(Loop{callback, refcon, interval, 0, 0});
}

// Every entry with this pair is nulled. They are erased at once only outside a frame; during a
// frame, RunFrame compacts them at its end.
void World::UnregisterLoop(XPLMFlightLoop_f callback, void* refcon) {
    for (Loop& loop : loops_) {
        if (loop.callback == callback && loop.refcon == refcon)
            loop.callback = nullptr;
    }
    if (runDepth_ == 0)
        std::erase_if(loops_, [](const Loop& loop) { return loop.callback == nullptr; });
}

// Entries nulled during a frame but not yet erased are not counted.
int World::LoopCount() const {
    return int(std::count_if(loops_.begin(), loops_.end(),
                             [](const Loop& loop) { return loop.callback != nullptr; }));
}

}  // namespace Orv::XSim

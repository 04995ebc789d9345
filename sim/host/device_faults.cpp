/*
 * Maps the fault names a scenario uses to simulator device faults, each with whether a number must
 * follow and the value set without one.
 */
#include "sim/host/device_faults.h"

namespace Orv::Host {

namespace {

// Every fault that takes a number defaults to 0, and every one without a number sets 1.
const FaultName kFaults[] = {
    {"open", true, Sim::DeviceFault::Open, 0},
    {"read", true, Sim::DeviceFault::Read, 0},
    {"feature", true, Sim::DeviceFault::Feature, 0},
    {"pending", true, Sim::DeviceFault::Pending, 0},
    {"serial", false, Sim::DeviceFault::Serial, 1},
    {"ioctl", true, Sim::DeviceFault::IoControl, 0},
    // The gauge display's read and write stream.
    {"silent", false, Sim::DeviceFault::Silent, 1},
    {"response", true, Sim::DeviceFault::Response, 0},
    {"write", true, Sim::DeviceFault::Write, 0},
    {"unplug", false, Sim::DeviceFault::Unplug, 1},
};

}  // namespace

// Exact, case-sensitive, linear search; the pointer refers to the static table.
const FaultName* FindFault(const std::string& name) {
    for (const FaultName& fault : kFaults)
        if (name == fault.name)
            return &fault;
    return nullptr;
}

}  // namespace Orv::Host

// The virtual gauge display panel for tests and benchmarks: plugging one
// with a serial number of its own, and looking at its model.
#pragma once

#include <string>

#include "platform/sim/sim_devices.h"
#include "platform/sim/virtual_device.h"
#include "sim/devices/device_kinds.h"
#include "sim/devices/gdp.h"

namespace Orv::Test {

// The description of a gauge display panel with this serial number.
inline Sim::VirtualHidDevice GaugeDisplay(const std::wstring& serial) {
    Sim::VirtualHidDevice description = SimDevices::FindDeviceKind("gdp")->describe();
    description.serial = serial;
    return description;
}

// Plugs one (its arrival not yet settled).
inline Sim::DeviceId PlugGaugeDisplay(const std::wstring& serial) {
    return Sim::PlugDevice(SimDevices::FindDeviceKind("gdp")->make(GaugeDisplay(serial)));
}

// What fn gives of the model of the gauge display plugged as id; a T of its
// own when the device is gone.
template <typename T, typename F>
T FromGaugeDisplay(Sim::DeviceId id, F fn) {
    T value{};
    Sim::WithModel(id, [&](Sim::VirtualDevice& model, Sim::PendingRequests&) {
        value = fn(dynamic_cast<SimDevices::GdpDevice&>(model));
    });
    return value;
}

}  // namespace Orv::Test

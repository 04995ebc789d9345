// The gauge display panel under load in real time.  X-Plane's thread runs
// frames at full speed, each moving the datarefs of every sample gauge, so
// that the shown gauge is always dirty; another thread presses the soft
// buttons and turns the knob of every panel and plugs and unplugs further
// panels, each with its display interface, whose device-manager notices
// come in either order; every panel's render thread draws and sends its
// pictures and sets its LEDs meanwhile.  One panel stays throughout, one
// stays until its pictures flow and is pulled out then.  Built and run under
// ThreadSanitizer by the tsan preset.
//
// Checked: no frame waits for a device or a render; no exchange on a
// display is cut into by another; pictures reach the panel that stays; and
// afterwards nothing is left: no handle, no read, no thread.
//
// The program keeps a data folder of its own (the folder above the one it
// lies in), with the sample configuration and gauges copied into it.
//
// orv_gdp_stress [--gtest...]; ORV_STRESS_CYCLES sets the number of
// plug/unplug cycles (default in the build: ORV_STRESS_DEFAULT_CYCLES).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/device_ids.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/virtual_device.h"
#include "plugin/core/device_registry.h"
#include "plugin/core/sim_bindings.h"
#include "plugin/devices/avionex.h"
#include "plugin/devices/glasslink.h"
#include "sim/devices/device_kinds.h"
#include "sim/devices/gdp.h"
#include "sim/xplane/world.h"
#include "tests/support/gdp_device.h"
#include "tests/unit/device_test_support.h"
#include "tests/unit/xplane_recorder.h"

namespace Orv::Test {
namespace {

namespace fs = std::filesystem;

// The data folder of this program, filled with the sample configuration
// and gauges (and no saved selection).
void PrepareDataFolder() {
    std::wstring folder;
    ASSERT_TRUE(CGlassLink::GetConfigureFilePath(folder));
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    const fs::path data(folder);
    const fs::path source = fs::path(ORV_SOURCE_DIR) / "data";
    fs::remove_all(data);
    fs::create_directories(data);
    fs::copy_file(source / "XValduraAvionex.xml", data / "XValduraAvionex.xml");
    fs::copy(source / "gauges", data / "gauges", fs::copy_options::recursive);
}

// Moves every sample gauge's datarefs a little.
void MoveTheAircraft(long frame) {
    const double t = static_cast<double>(frame % 3600);
    char line[160];
    const struct {
        const char* name;
        double value;
    } moves[] = {
        {"sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 60 + t / 20},
        {"sim/cockpit2/gauges/indicators/altitude_ft_pilot", t * 3},
        {"sim/cockpit2/gauges/indicators/pitch_AHARS_deg_pilot", (t - 1800) / 100},
        {"sim/cockpit2/gauges/indicators/roll_AHARS_deg_pilot", (t - 1800) / 60},
        {"sim/cockpit2/gauges/indicators/heading_AHARS_deg_mag_pilot", t / 10},
        {"sim/cockpit2/gauges/indicators/vvi_fpm_pilot", (t - 1800) * 1.5},
        {"sim/time/local_time_sec", 36000 + t},
    };
    for (const auto& move : moves) {
        std::snprintf(line, sizeof line, "%s %.3f", move.name, move.value);
        std::string error;
        ASSERT_TRUE(XSim::SetDataFromText(line, &error)) << error;
    }
}

size_t Pictures(Sim::DeviceId id) {
    // Every picture is one request of 44 + 230400 bytes; LEDs are 44.
    return FromGaugeDisplay<size_t>(id, [](SimDevices::GdpDevice& m) {
        size_t bytes = 0;
        for (uint32_t size : m.WriteSizes())
            bytes += size;
        return (bytes - SimDevices::kGdpHeaderSize * m.Requests()) / SimDevices::kGdpImageSize;
    });
}

TEST(GdpStress, PanelsComeAndGoWhileFramesAndRendersRun) {
    ASSERT_NO_FATAL_FAILURE(PrepareDataFolder());
    Sim::Reset(Sim::TimeMode::Real);
    Sim::ResetDevices();
    XPlaneRecorder recorder;  // resets the world
    CSimBindings::Initialize();
    auto manager = std::make_unique<CAvionex>(PluginDeviceKinds());
    ASSERT_EQ(manager->Initialize(), 0u);

    const Sim::DeviceId fixed = PlugGaugeDisplay(L"GDP-FIXED");
    const int cycles = StressCycles(ORV_STRESS_DEFAULT_CYCLES);
    // The plugger works until its cycles are done and the panel that stays
    // has sent this many pictures (its first comes ten seconds after it was
    // initialised).
    constexpr size_t kPictures = 20;
    std::atomic<bool> plugging{true};
    std::atomic<long> presses{0};
    std::atomic<size_t> passingExchanges{0};
    std::atomic<size_t> longLivedPictures{0};
    std::thread plugger([&] {
        std::mt19937 random(14);
        const Sim::DeviceId long_lived = PlugGaugeDisplay(L"GDP-LONG");
        std::vector<Sim::DeviceId> present;
        for (int i = 0; i < cycles || Pictures(fixed) < kPictures; ++i) {
            if (i < cycles)
                present.push_back(PlugGaugeDisplay(L"GDP-" + std::to_wstring(i)));
            // Soft buttons and the knob, down and up, on every panel.
            for (Sim::DeviceId id : {fixed, long_lived}) {
                const auto usage = static_cast<uint16_t>(1 + random() % 12);
                Sim::SetButtons(id, {usage}, true);
                Sim::SetButtons(id, {usage}, false);
                presses += 2;
            }
            if (!present.empty())
                Sim::SetButtons(present[random() % present.size()],
                                {static_cast<uint16_t>(1 + random() % 12)}, random() % 2 == 0);
            if (present.size() > 4 || (!present.empty() && random() % 3 == 0)) {
                const size_t k = random() % present.size();
                passingExchanges += FromGaugeDisplay<size_t>(
                    present[k], [](SimDevices::GdpDevice& m) { return m.Requests(); });
                Sim::UnplugDevice(present[k]);
                present.erase(present.begin() + static_cast<long>(k));
            }
            // Most panels pass at once; every tenth cycle leaves the ones
            // present time for a few LED passes.
            const auto pause = i >= cycles ? 20 : i % 10 == 0 ? 200 : random() % 20;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        // Pulled out while its pictures flow.
        longLivedPictures = Pictures(long_lived);
        Sim::UnplugDevice(long_lived);
        for (Sim::DeviceId id : present)
            Sim::UnplugDevice(id);
        plugging = false;
    });

    long frames = 0;
    auto slowest = std::chrono::steady_clock::duration::zero();
    while (plugging.load()) {
        MoveTheAircraft(frames);
        const auto begin = std::chrono::steady_clock::now();
        manager->NotifyPanels();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - begin);
        ++frames;
    }
    plugger.join();

    // The last notices: only the panel that stays is left.
    AwaitDevices(*manager, 1, 1);
    const size_t pictures = Pictures(fixed);
    EXPECT_GE(pictures, kPictures);
    EXPECT_GT(longLivedPictures.load(), 0u);
    EXPECT_EQ(
        FromGaugeDisplay<size_t>(fixed, [](SimDevices::GdpDevice& m) { return m.Overlaps(); }), 0u);
    EXPECT_EQ(FromGaugeDisplay<size_t>(fixed, [](SimDevices::GdpDevice& m) { return m.Refused(); }),
              0u);

    Sim::UnplugDevice(fixed);
    AwaitDevices(*manager, 0, 0);
    manager->Uninitialize();

    EXPECT_GT(frames, 0);
    // A frame never waits for a device or a render: none takes long, even
    // under a sanitizer.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(), 1000);
    ExpectNothingLeft();
    std::printf(
        "%d cycles, %ld frames (slowest %lld us), %ld presses, %zu + %zu pictures, %zu exchanges "
        "of passing panels, %zu commands\n",
        cycles, frames,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()),
        presses.load(), pictures, longLivedPictures.load(), passingExchanges.load(),
        recorder.commands.size());

    manager.reset();
    Sim::ResetDevices();
}

}  // namespace
}  // namespace Orv::Test

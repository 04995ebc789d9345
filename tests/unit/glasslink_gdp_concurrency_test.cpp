// The gauge display's device in real time: LEDs from one thread (the
// simulator's frames) and pictures from another (the panel's render
// thread) at full speed against the virtual gauge display, which counts any
// request that comes while the response to the one before is unread and
// refuses any stream that two exchanges cut into each other.  Then the
// device is uninitialised while both keep going.  Built and run under
// ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_platform.h"
#include "platform/sync.h"
#include "plugin/glasslink/glasslink_gdp.h"
#include "sim/devices/device_kinds.h"
#include "sim/devices/gdp.h"
#include "tests/support/gdp_device.h"

namespace Orv {
namespace {

using Bytes = std::vector<uint8_t>;

// The frame thread sets LEDs for as long as the render thread sends its
// pictures (and at least kMinLedCalls times, at most kMaxLedCalls), so
// that the two always run at the same time.
constexpr int kPictures = 300;
constexpr int kMinLedCalls = 1000;
constexpr int kMaxLedCalls = 200000;

struct Shared {
    CGlassLinkGdp* gdp = nullptr;
    // Both threads begin together when it is set.
    Platform::ScopedEvent go{Platform::Sync().CreateEvent(true, false)};
    std::atomic<int> ledsSent{0};
    std::atomic<int> picturesSent{0};
    std::atomic<bool> renderDone{false};
    Bytes lastPicture;  // written by the render thread only, read after it ended
};

Bytes Picture(int seed) {
    Bytes picture(kGdpImageBytes);
    for (size_t i = 0; i < picture.size(); i += 97)
        picture[i] = static_cast<uint8_t>(seed + static_cast<int>(i));
    return picture;
}

uint32_t FrameThread(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    Platform::Sync().WaitForSingleObject(shared->go.get(), Platform::kInfinite);
    for (int i = 0; i < kMaxLedCalls && (i < kMinLedCalls || !shared->renderDone); ++i) {
        // Every call changes an LED, so every call is an exchange.
        int32_t led = i % kGdpLedCount;
        shared->gdp->SetLed(led, static_cast<uint8_t>((i / kGdpLedCount) % 2 == 0 ? 1 : 0));
        ++shared->ledsSent;
    }
    return 0;
}

uint32_t RenderThread(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    Platform::Sync().WaitForSingleObject(shared->go.get(), Platform::kInfinite);
    for (int i = 0; i < kPictures; ++i) {
        Bytes picture = Picture(i);
        if (shared->gdp->SetImage(picture.data(), picture.size()) == 1) {
            ++shared->picturesSent;
            shared->lastPicture = std::move(picture);
        }
    }
    shared->renderDone = true;
    return 0;
}

class GdpConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::Reset(Sim::TimeMode::Real);
        Sim::ResetDevices();
        id = Orv::Test::PlugGaugeDisplay(L"GDP-RT");
        gdp = std::make_unique<CGlassLinkGdp>(Sim::DisplayInterfacePath(id));
        ASSERT_TRUE(gdp->Initialize());
        shared.gdp = gdp.get();
    }
    void TearDown() override {
        gdp.reset();
        Sim::ResetDevices();
        Sim::Reset(Sim::TimeMode::Real);
    }

    void StartThreads() {
        frame.reset(Platform::Sync().CreateThread(&FrameThread, &shared, nullptr));
        render.reset(Platform::Sync().CreateThread(&RenderThread, &shared, nullptr));
        ASSERT_TRUE(frame);
        ASSERT_TRUE(render);
        Platform::Sync().SetEvent(shared.go.get());
    }
    void JoinThreads() {
        EXPECT_EQ(Platform::Sync().WaitForSingleObject(frame.get(), Platform::kInfinite),
                  Platform::kWaitObject0);
        EXPECT_EQ(Platform::Sync().WaitForSingleObject(render.get(), Platform::kInfinite),
                  Platform::kWaitObject0);
    }
    template <typename T, typename F>
    T Get(F fn) {
        return Orv::Test::FromGaugeDisplay<T>(id, fn);
    }

    Sim::DeviceId id = 0;
    std::unique_ptr<CGlassLinkGdp> gdp;
    Shared shared;
    Platform::ScopedThread frame;
    Platform::ScopedThread render;
};

TEST_F(GdpConcurrency, LedsAndPicturesFromTwoThreadsNeverInterleaveOnTheDevice) {
    StartThreads();
    JoinThreads();
    int leds = shared.ledsSent.load();
    EXPECT_GE(leds, kMinLedCalls);
    EXPECT_LT(leds, kMaxLedCalls) << "the frame thread ran out before the pictures were sent";
    EXPECT_EQ(shared.picturesSent.load(), kPictures);
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Overlaps(); }), 0u);
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Refused(); }), 0u);
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Requests(); }),
              static_cast<size_t>(leds + kPictures));
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Unread(); }), 0u);
    EXPECT_EQ(Get<Bytes>([](SimDevices::GdpDevice& m) { return m.Picture(); }), shared.lastPicture);
    // Each call changed its LED: the device shows what the last call of
    // each LED set.
    auto shown =
        Get<std::array<uint8_t, kGdpLedCount>>([](SimDevices::GdpDevice& m) { return m.Leds(); });
    for (int32_t led = 0; led < kGdpLedCount; ++led)
        EXPECT_EQ(shown[static_cast<size_t>(led)], gdp->LedState(led)) << led;
}

TEST_F(GdpConcurrency, UninitializeWhileBothThreadsAreSending) {
    StartThreads();
    // Let some of the work happen, then take the device away under them.
    while (shared.picturesSent.load() < 5 && !shared.renderDone)
        Platform::Sync().Sleep(1);
    gdp->Uninitialize();
    size_t requests = Get<size_t>([](SimDevices::GdpDevice& m) { return m.Requests(); });
    JoinThreads();
    // Nothing reached the device after Uninitialize returned, and no
    // exchange was cut by another.
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Requests(); }), requests);
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Refused(); }), 0u);
    EXPECT_EQ(Get<size_t>([](SimDevices::GdpDevice& m) { return m.Overlaps(); }), 0u);
    EXPECT_EQ(Sim::BusUsage().openHandles, 0);
}

}  // namespace
}  // namespace Orv

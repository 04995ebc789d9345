// The gauge display panel's display device against the sim's virtual gauge
// display, in virtual time: the header, LEDs sent only when they change,
// the picture in two writes, responses and the bytes after them, a device
// that never answers, failed writes, the serial number, open and control
// failures, the object after Uninitialize, unplugs during a transfer, and
// the device manager's key.
#include "plugin/glasslink/glasslink_gdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/device_ids.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_platform.h"
#include "platform/sync.h"
#include "plugin/core/device_registry.h"
#include "plugin/core/lower_case.h"
#include "plugin/devices/avionex.h"
#include "sim/devices/device_kinds.h"
#include "sim/devices/gdp.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/gdp_device.h"
#include "tests/unit/trace_fixture.h"

namespace Orv {
namespace {

using Bytes = std::vector<uint8_t>;
using SimDevices::GdpDevice;

// A picture whose bytes tell their places apart.
Bytes Picture(uint8_t seed) {
    Bytes picture(kGdpImageBytes);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 31 + seed);
    return picture;
}

class GdpDisplayTest : public Test::TraceFixture {
protected:
    void SetUp() override {
        TraceFixture::SetUp();
        Sim::ResetDevices();
        Attach(3, TRACE_KEYWORD_GLASSLINK);
        id = Plug(L"GDP-0042");
        gdp = std::make_shared<CGlassLinkGdp>(Path());
    }
    void TearDown() override {
        gdp.reset();
        Sim::ResetDevices();
        TraceFixture::TearDown();
    }

    Sim::DeviceId Plug(const std::wstring& serial) {
        Sim::DeviceId plugged = Orv::Test::PlugGaugeDisplay(serial);
        Sim::Settle();
        return plugged;
    }
    // The display interface's path as the device manager hands it over.
    std::wstring Path() const {
        return UTILITY::ConvertStringToLower(Sim::DisplayInterfacePath(id));
    }

    template <typename F>
    void Model(F fn) {
        ASSERT_TRUE(Sim::WithModel(id, [&](Sim::VirtualDevice& model, Sim::PendingRequests& p) {
            fn(dynamic_cast<GdpDevice&>(model), p);
        }));
    }
    template <typename T, typename F>
    T Get(F fn) {
        T value{};
        Model([&](GdpDevice& m, Sim::PendingRequests&) { value = fn(m); });
        return value;
    }
    std::vector<uint32_t> WriteSizes() {
        return Get<std::vector<uint32_t>>([](GdpDevice& m) { return m.WriteSizes(); });
    }
    size_t Reads() {
        return Get<size_t>([](GdpDevice& m) { return m.Reads(); });
    }
    size_t Requests() {
        return Get<size_t>([](GdpDevice& m) { return m.Requests(); });
    }
    uint8_t DeviceLed(size_t led) {
        return Get<uint8_t>([led](GdpDevice& m) { return m.Leds()[led]; });
    }
    void Fault(Sim::DeviceFault fault, uint32_t arg) {
        ASSERT_TRUE(Sim::SetDeviceFault(id, fault, arg));
    }
    // The frames the host runs: the requests held by the pending fault
    // that are due complete, then the plugin's threads run.
    void Frame() {
        Sim::Advance(20);
        Model([](GdpDevice& m, Sim::PendingRequests& p) { m.FrameBegins(p); });
        Sim::Settle();
    }
    // Trace lines that contain text.
    size_t Traced(const std::wstring& text) const {
        return static_cast<size_t>(std::count_if(
            records_.begin(), records_.end(),
            [&](const Sim::TraceRecord& r) { return r.text.find(text) != std::wstring::npos; }));
    }

    Sim::DeviceId id = 0;
    std::shared_ptr<CGlassLinkGdp> gdp;
};

TEST_F(GdpDisplayTest, TheHeaderCarriesEveryWordBigEndian) {
    const struct {
        const char* name;
        uint32_t length, command, parameter1, parameter2;
        Bytes bytes;
    } cases[] = {
        {"LED 3 on", 0, GDP_COMMAND_SET_LED, 3, 1, {0, 0, 0, 0, 0, 0, 0, 1, 0,    0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0,
                                                    0, 3, 0, 0, 0, 1, 0, 0, 0,    0, 0, 0, 0, 0}},
        {"image", kGdpImageBytes, GDP_COMMAND_SET_IMAGE, 0, 0, {0,    0,    0, 0, 0, 0, 0, 1, 0,
                                                                0x03, 0x84, 0, 0, 0, 0, 0, 0, 0,
                                                                0,    0,    0, 0, 0, 6, 0, 0, 0,
                                                                0,    0,    0, 0, 0, 0, 0, 0, 0,
                                                                0,    0,    0, 0, 0, 0, 0, 0}},
        {"every byte of a word",
         0x01020304,
         0x05060708,
         0x090A0B0C,
         0x0D0E0F10,
         {0, 0, 0, 0, 0, 0, 0, 1,  1,  2,  3,  4,  0,  0,  0, 0, 0, 0, 0, 0, 5, 6,
          7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GdpMessageHeader header;
        header.fill(0xEE);  // every byte is written
        CGlassLinkGdp::InitMsgHeader(&header, c.length, c.command, c.parameter1, c.parameter2);
        EXPECT_EQ(Bytes(header.begin(), header.end()), c.bytes);
    }
}

TEST_F(GdpDisplayTest, InitializeOpensTheDeviceAndReadsItsSerialNumberOnASecondHandle) {
    EXPECT_EQ(gdp->GetSerialNumber(), L"");
    EXPECT_EQ(Sim::BusUsage().openHandles, 0) << "the constructor does no I/O";
    ASSERT_TRUE(gdp->Initialize());
    EXPECT_EQ(gdp->GetSerialNumber(), L"GDP-0042");
    EXPECT_EQ(Sim::BusUsage().openHandles, 1) << "the synchronous handle is closed again";
    EXPECT_TRUE(WriteSizes().empty());
    EXPECT_EQ(Traced(L"Failed"), 0u);
    // Again: the old handle is closed, one is held.
    ASSERT_TRUE(gdp->Initialize());
    EXPECT_EQ(Sim::BusUsage().openHandles, 1);
    gdp.reset();
    EXPECT_EQ(Sim::BusUsage().openHandles, 0);
}

TEST_F(GdpDisplayTest, SerialNumbersAsTheDeviceGivesThem) {
    const struct {
        const char* name;
        std::wstring display;
        std::wstring read;
    } cases[] = {
        {"empty", L"", L""},
        {"beyond the basic plane", L"\u00c9-\U0001F6E9-7", L"\u00c9-\U0001F6E9-7"},
        {"63 characters and the terminator", std::wstring(63, L'a'), std::wstring(63, L'a')},
        // All 128 bytes without a terminator: the first 64 characters.
        {"64 characters", std::wstring(64, L'b'), std::wstring(64, L'b')},
        {"longer than the output", std::wstring(63, L'c') + L"DEF", std::wstring(63, L'c') + L"D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model([&](GdpDevice& m, Sim::PendingRequests&) { m.SetDisplaySerial(c.display); });
        CGlassLinkGdp device(Path());
        ASSERT_TRUE(device.Initialize());
        EXPECT_EQ(device.GetSerialNumber(), c.read);
    }
}

TEST_F(GdpDisplayTest, OpenAndControlFailures) {
    // No overlapped handle: not initialised, nothing read.
    Fault(Sim::DeviceFault::Open, 5);
    EXPECT_FALSE(gdp->Initialize());
    EXPECT_EQ(Traced(L"Failed in creating the overlapped device " + Path() + L" due to 5"), 1u);
    EXPECT_EQ(gdp->GetSerialNumber(), L"");
    EXPECT_EQ(gdp->SetImage(Picture(1).data(), kGdpImageBytes), 0);
    gdp->SetLed(1, 1);
    EXPECT_TRUE(WriteSizes().empty());

    // The serial number request fails: initialised all the same, no serial.
    Fault(Sim::DeviceFault::Open, 0);
    Fault(Sim::DeviceFault::IoControl, 31);
    EXPECT_TRUE(gdp->Initialize());
    EXPECT_EQ(gdp->GetSerialNumber(), L"");
    EXPECT_EQ(
        Traced(L"Failed in getting the serial number from the device " + Path() + L" due to 31"),
        1u);
    gdp->SetLed(1, 1);
    EXPECT_EQ(DeviceLed(1), 1);

    // The synchronous handle cannot be had: the serial number stays as it was.
    Fault(Sim::DeviceFault::IoControl, 0);
    gdp->InitSerialNumber();
    EXPECT_EQ(gdp->GetSerialNumber(), L"GDP-0042");
    Fault(Sim::DeviceFault::Open, 32);
    gdp->InitSerialNumber();
    EXPECT_EQ(gdp->GetSerialNumber(), L"GDP-0042");
    EXPECT_EQ(Traced(L"Failed in creating the non overlapped device " + Path() + L" due to 32"),
              1u);
    Fault(Sim::DeviceFault::IoControl, 1);
    Fault(Sim::DeviceFault::Open, 0);
    gdp->InitSerialNumber();
    EXPECT_EQ(gdp->GetSerialNumber(), L"GDP-0042");
}

TEST_F(GdpDisplayTest, AnLedIsSentOnlyWhenItsStateChanges) {
    ASSERT_TRUE(gdp->Initialize());
    // Every LED starts off: off sends nothing, on sends.
    gdp->SetLed(5, 0);
    EXPECT_EQ(Requests(), 0u);
    gdp->SetLed(3, 1);
    gdp->SetLed(3, 1);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(DeviceLed(3), 1);
    EXPECT_EQ(gdp->LedState(3), 1);
    gdp->SetLed(3, 0);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(DeviceLed(3), 0);
    // One 44-byte write and one 44-byte read per request.
    EXPECT_EQ(WriteSizes(), (std::vector<uint32_t>{44, 44}));
    EXPECT_EQ(Reads(), 2u);
    // Each LED has its own state; indices outside 0 to 8 do nothing.
    gdp->SetLed(0, 1);
    gdp->SetLed(8, 1);
    EXPECT_EQ(Requests(), 4u);
    for (int32_t index : {-1, 9, 1000, INT32_MIN, INT32_MAX})
        gdp->SetLed(index, 1);
    EXPECT_EQ(Requests(), 4u);
    EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Refused(); }), 0u);
}

TEST_F(GdpDisplayTest, AnImageIsTheHeaderThenThePictureInTwoWrites) {
    ASSERT_TRUE(gdp->Initialize());
    Bytes picture = Picture(9);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 1);
    EXPECT_EQ(WriteSizes(), (std::vector<uint32_t>{44, kGdpImageBytes}));
    EXPECT_EQ(Reads(), 1u);
    EXPECT_EQ(Get<Bytes>([](GdpDevice& m) { return m.Picture(); }), picture);

    // Anything but 230400 bytes is refused before a byte goes out.
    EXPECT_EQ(gdp->SetImage(picture.data(), kGdpImageBytes - 1), 0);
    EXPECT_EQ(gdp->SetImage(picture.data(), kGdpImageBytes + 1), 0);
    EXPECT_EQ(gdp->SetImage(nullptr, kGdpImageBytes), 0);
    EXPECT_EQ(WriteSizes().size(), 2u);
    EXPECT_EQ(Traced(L"The image has 230399 bytes; the device takes 230400"), 1u);
}

TEST_F(GdpDisplayTest, TheBytesAfterAResponseAreEatenInReadsOfAtMost1024) {
    ASSERT_TRUE(gdp->Initialize());
    const struct {
        uint32_t count;
        std::vector<uint32_t> reads;  // after the response's
    } cases[] = {
        {0, {}}, {1, {1}}, {1024, {1024}}, {1500, {1024, 476}}, {3000, {1024, 1024, 952}},
    };
    uint8_t state = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Fault(Sim::DeviceFault::Response, c.count);
        size_t before = Reads();
        state = state == 0 ? 1 : 0;
        gdp->SetLed(4, state);
        EXPECT_EQ(Reads() - before, 1 + c.reads.size());
        EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Unread(); }), 0u)
            << "nothing left for the next exchange";
    }
    // The next exchange reads its own response.
    Fault(Sim::DeviceFault::Response, 0);
    Bytes picture = Picture(2);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 1);
    EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Overlaps(); }), 0u);
    // GetResult and EatBytes on their own: a negative count eats nothing.
    size_t before = Reads();
    gdp->EatBytes(-5);
    gdp->EatBytes(0);
    EXPECT_EQ(Reads(), before);
}

TEST_F(GdpDisplayTest, ADeviceThatNeverAnswersCostsTenReadsOf500Ms) {
    ASSERT_TRUE(gdp->Initialize());
    Fault(Sim::DeviceFault::Silent, 1);
    uint64_t start = Sim::Now();
    EXPECT_EQ(gdp->GetResult(), 0);
    EXPECT_EQ(Sim::Now() - start, 10u * kGdpIoTimeoutMs);
    EXPECT_EQ(Reads(), 10u);
    EXPECT_EQ(Traced(L"The read request failed due to 258"), 10u);
    EXPECT_EQ(Sim::BusUsage().pendingReads, 0) << "each read was cancelled and collected";

    // An image is taken but not answered: 0 after the ten attempts.
    start = Sim::Now();
    Bytes picture = Picture(3);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(Sim::Now() - start, 5000u);
    EXPECT_EQ(Get<Bytes>([](GdpDevice& m) { return m.Picture(); }), picture);
    // An LED is stored once its request was written, answered or not.
    gdp->SetLed(6, 1);
    EXPECT_EQ(gdp->LedState(6), 1);
    EXPECT_EQ(Reads(), 30u);
}

// An image on its way to a device that does not answer stops as soon as its
// abandon event is set: a read in flight is cancelled, no attempt follows.
TEST_F(GdpDisplayTest, AnAbandonedImageStopsAtOnce) {
    ASSERT_TRUE(gdp->Initialize());
    Fault(Sim::DeviceFault::Silent, 1);
    Platform::ScopedEvent abandon(Platform::Sync().CreateEvent(true, false));
    Bytes picture = Picture(5);
    // Set from the start: the writes go, no response is waited for.
    Platform::Sync().SetEvent(abandon.get());
    uint64_t start = Sim::Now();
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size(), abandon.get()), 0);
    EXPECT_EQ(Sim::Now() - start, 0u);
    EXPECT_EQ(Reads(), 0u);
    // Set by another thread while a response read waits: it ends then.
    Platform::Sync().ResetEvent(abandon.get());
    auto before = Sim::BusUsage();
    PortTest::PortThread setter([&] {
        Platform::Sync().Sleep(1200);
        Platform::Sync().SetEvent(abandon.get());
        return 0u;
    });
    start = Sim::Now();
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size(), abandon.get()), 0);
    EXPECT_EQ(Sim::Now() - start, 1200u);
    EXPECT_EQ(Reads(), 3u);
    EXPECT_EQ(Traced(L"The read request was abandoned"), 1u);
    EXPECT_EQ(Sim::BusUsage().pendingReads, before.pendingReads);
    // Without the event, the same exchange takes its ten attempts.
    start = Sim::Now();
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(Sim::Now() - start, 5000u);
}

TEST_F(GdpDisplayTest, AFailedWriteKeepsTheStoredStateSoTheNextCallSendsAgain) {
    ASSERT_TRUE(gdp->Initialize());
    Fault(Sim::DeviceFault::Write, 31);
    gdp->SetLed(2, 1);
    EXPECT_EQ(gdp->LedState(2), 0);
    EXPECT_EQ(DeviceLed(2), 0);
    EXPECT_EQ(Reads(), 0u) << "no response is read after a failed write";
    Bytes picture = Picture(4);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(WriteSizes(), (std::vector<uint32_t>{44, 44})) << "the payload is not sent";
    EXPECT_EQ(Traced(L"WriteFile failed due to 31"), 2u);

    Fault(Sim::DeviceFault::Write, 0);
    gdp->SetLed(2, 1);
    EXPECT_EQ(gdp->LedState(2), 1);
    EXPECT_EQ(DeviceLed(2), 1);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 1);
}

TEST_F(GdpDisplayTest, ExchangesThatWaitForTheDeviceWithinTheirTime) {
    // The device completes each read and write as the second frame after
    // it begins (40 ms): an exchange on another thread waits for each one
    // and goes on.
    ASSERT_TRUE(gdp->Initialize());
    Fault(Sim::DeviceFault::Pending, 1);
    int32_t result = -1;
    PortTest::PortThread exchange([&result, display = gdp.get()] {
        display->SetLed(7, 1);
        Bytes picture = Picture(5);
        result = display->SetImage(picture.data(), picture.size());
        return 0u;
    });
    ASSERT_TRUE(exchange.handle());
    Sim::Settle();
    uint64_t start = Sim::Now();
    for (int frame = 0; frame < 20 && result < 0; ++frame)
        Frame();
    EXPECT_EQ(exchange.Join(0), Platform::kWaitObject0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gdp->LedState(7), 1);
    EXPECT_EQ(DeviceLed(7), 1);
    EXPECT_EQ(Get<Bytes>([](GdpDevice& m) { return m.Picture(); }), Picture(5));
    // Five requests of two frames each.
    EXPECT_EQ(Sim::Now() - start, 5u * 40u);
    EXPECT_EQ(Traced(L"failed"), 0u);
}

TEST_F(GdpDisplayTest, OperationsAfterUninitializeFailWithoutTouchingTheHandle) {
    ASSERT_TRUE(gdp->Initialize());
    gdp->SetLed(1, 1);
    gdp->Uninitialize();
    EXPECT_EQ(Sim::BusUsage().openHandles, 0);
    size_t writes = WriteSizes().size();
    size_t reads = Reads();
    gdp->SetLed(1, 0);
    gdp->SetLed(2, 1);
    Bytes picture = Picture(6);
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(gdp->GetResult(), 0);
    gdp->EatBytes(100);
    uint8_t buffer[44] = {};
    uint32_t moved = 99;
    EXPECT_EQ(gdp->IoRead(buffer, 44, &moved), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(gdp->IoWrite(buffer, 44, &moved), 0);
    EXPECT_EQ(WriteSizes().size(), writes);
    EXPECT_EQ(Reads(), reads);
    EXPECT_EQ(gdp->LedState(1), 1) << "the stored states stay";
    EXPECT_EQ(gdp->LedState(2), 0);
    EXPECT_EQ(gdp->GetSerialNumber(), L"GDP-0042");
    gdp->Uninitialize();
}

TEST_F(GdpDisplayTest, UnplugDuringATransfer) {
    ASSERT_TRUE(gdp->Initialize());
    Bytes picture = Picture(7);
    // Pulled out once the image's header was written: the payload's write
    // fails, no response is waited for.
    Fault(Sim::DeviceFault::Unplug, 1);
    uint64_t start = Sim::Now();
    EXPECT_EQ(gdp->SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(Sim::Now(), start);
    EXPECT_EQ(WriteSizes(), (std::vector<uint32_t>{44, kGdpImageBytes}));
    EXPECT_EQ(Reads(), 0u);
    EXPECT_EQ(Traced(L"WriteFile failed due to 1167"), 1u);
    gdp->SetLed(3, 1);
    EXPECT_EQ(gdp->LedState(3), 0);
    ASSERT_TRUE(Sim::UnplugDevice(id));
    gdp->Uninitialize();
    gdp.reset();

    // Unplugged while the picture's write is in flight on the render
    // thread: it ends with 1167 at once, and so does every later request.
    id = Plug(L"GDP-0043");
    gdp = std::make_shared<CGlassLinkGdp>(Path());
    ASSERT_TRUE(gdp->Initialize());
    Fault(Sim::DeviceFault::Pending, 10);
    int32_t result = -1;
    PortTest::PortThread render([&result, &picture, display = gdp.get()] {
        result = display->SetImage(picture.data(), picture.size());
        return 0u;
    });
    ASSERT_TRUE(render.handle());
    Frame();  // the header's write is held
    Frame();
    EXPECT_EQ(result, -1);
    start = Sim::Now();
    ASSERT_TRUE(Sim::UnplugDevice(id));
    Sim::Settle();
    EXPECT_EQ(render.Join(0), Platform::kWaitObject0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Sim::Now(), start);
    EXPECT_EQ(Traced(L"The write request failed due to 1167"), 1u);
    EXPECT_EQ(Sim::BusUsage().pendingReads, 0);
    gdp->SetLed(3, 1);
    EXPECT_EQ(Traced(L"WriteFile failed due to 1167"), 3u);
}

TEST_F(GdpDisplayTest, TracesEachStepUnderTheGlassLinkKeyword) {
    ASSERT_TRUE(gdp->Initialize());
    Clear();
    gdp->SetLed(1, 1);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{
                           L">>Orv::CGlassLinkGdp::SetLed",
                           L"    >>Orv::CGlassLinkGdp::InitMsgHeader",
                           L"    <<Orv::CGlassLinkGdp::InitMsgHeader",
                           L"    >>Orv::CGlassLinkGdp::IoWrite",
                           L"        >>Orv::CGlassLinkGdp::Transfer",
                           L"        <<Orv::CGlassLinkGdp::Transfer",
                           L"    <<Orv::CGlassLinkGdp::IoWrite",
                           L"    >>Orv::CGlassLinkGdp::GetResult",
                           L"        >>Orv::CGlassLinkGdp::IoRead",
                           L"            >>Orv::CGlassLinkGdp::Transfer",
                           L"            <<Orv::CGlassLinkGdp::Transfer",
                           L"        <<Orv::CGlassLinkGdp::IoRead",
                           L"        >>Orv::CGlassLinkGdp::EatBytes",
                           L"        <<Orv::CGlassLinkGdp::EatBytes",
                           L"    <<Orv::CGlassLinkGdp::GetResult",
                           L"<<Orv::CGlassLinkGdp::SetLed",
                       }));
    for (const Sim::TraceRecord& record : records_)
        EXPECT_EQ(record.keyword, static_cast<uint64_t>(TRACE_KEYWORD_GLASSLINK));
}

// A display whose reads give what a list says, then nothing at all: reads
// that complete with no byte, and short responses.
class ScriptedReads final : public Sim::VirtualDevice {
public:
    using VirtualDevice::VirtualDevice;
    std::deque<Bytes> reads;
    size_t readCount = 0;
    Sim::RequestResult OnDisplayRequest(const Sim::DisplayRequest& request,
                                        Sim::PendingRequests&) override {
        if (request.op == Sim::DisplayRequest::Op::Write)
            return Sim::RequestResult::Written(static_cast<uint32_t>(request.input.size()));
        if (request.op != Sim::DisplayRequest::Op::Read)
            return Sim::RequestResult::Fail(Platform::kErrorInvalidFunction);
        ++readCount;
        Bytes bytes;
        if (!reads.empty()) {
            bytes = std::move(reads.front());
            reads.pop_front();
        }
        return Sim::RequestResult::Output(std::move(bytes));
    }
};

TEST_F(GdpDisplayTest, ReadsThatDeliverLittleOrNothing) {
    Sim::VirtualHidDevice description = SimDevices::FindDeviceKind("gdp")->describe();
    auto model = std::make_shared<ScriptedReads>(description);
    Sim::DeviceId scripted = Sim::PlugDevice(model);
    CGlassLinkGdp device(Sim::DisplayInterfacePath(scripted));
    ASSERT_TRUE(device.Initialize());
    auto reads = [&] {
        size_t n = 0;
        Sim::WithModel(scripted,
                       [&](Sim::VirtualDevice&, Sim::PendingRequests&) { n = model->readCount; });
        return n;
    };
    auto script = [&](std::deque<Bytes> next) {
        Sim::WithModel(scripted, [&](Sim::VirtualDevice&, Sim::PendingRequests&) {
            model->reads = std::move(next);
        });
    };

    // A response cut after 10 bytes has no count: bytes 8 and 9 say 0x0001
    // but 10 and 11 never came.
    script({Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 1}});
    EXPECT_EQ(device.GetResult(), 1);
    EXPECT_EQ(reads(), 1u);
    // A whole response with a count of 100, then reads that deliver nothing:
    // the eating ends at the first of them.
    Bytes response(44, 0);
    response[11] = 100;
    script({response, Bytes(30, 0)});
    EXPECT_EQ(device.GetResult(), 1);
    EXPECT_EQ(reads(), 4u);
    EXPECT_EQ(Traced(L"The device sent nothing of the 70 bytes left of its response"), 1u);
    device.Uninitialize();
}

TEST_F(GdpDisplayTest, TheDeviceManagerKeysTheDisplayByItsSerialNumber) {
    auto manager = std::make_unique<CAvionex>(PluginDeviceKinds());
    ASSERT_EQ(manager->Initialize(), 0u);
    Sim::Settle();
    // Present at the start, and one that arrives later with a display
    // serial number of its own.
    std::shared_ptr<CGlassLink> found = manager->GetGlassLink(L"GDP-0042");
    ASSERT_NE(found, nullptr);
    auto display = std::dynamic_pointer_cast<CGlassLinkGdp>(found);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetDevicePath(), Path());

    const SimDevices::DeviceKind& kind = *SimDevices::FindDeviceKind("gdp");
    Sim::VirtualHidDevice description = kind.describe();
    description.serial = L"HID-1";
    auto model = std::make_shared<GdpDevice>(description);
    model->SetDisplaySerial(L"DISPLAY-1");
    Sim::DeviceId other = Sim::PlugDevice(model);
    Sim::Settle();
    EXPECT_EQ(manager->GetGlassLink(L"HID-1"), nullptr);
    EXPECT_NE(manager->GetGlassLink(L"DISPLAY-1"), nullptr);
    EXPECT_EQ(manager->DisplayDeviceCount(), 2u);

    // Removed: uninitialised and gone from the map; a holder's calls fail.
    Sim::UnplugDevice(id);
    Sim::Settle();
    EXPECT_EQ(manager->GetGlassLink(L"GDP-0042"), nullptr);
    display->SetLed(1, 1);
    EXPECT_EQ(display->LedState(1), 0);
    display.reset();
    found.reset();
    Sim::UnplugDevice(other);
    Sim::Settle();
    EXPECT_EQ(manager->DisplayDeviceCount(), 0u);
    manager->Uninitialize();
}

}  // namespace
}  // namespace Orv

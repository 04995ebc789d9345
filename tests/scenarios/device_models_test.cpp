// The device models of sim/devices: the kinds as the host plugs them, and
// the display interface stub of the display devices.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_platform.h"
#include "platform/sync.h"
#include "sim/devices/device_kinds.h"
#include "sim/devices/gdp.h"
#include "sim/devices/glasslink_stub.h"
#include "sim/devices/z7hotas.h"
#include "tests/support/gdp_device.h"
#include "tests/support/gdp_request.h"

namespace Orv::SimDevices {
namespace {

// Every test plugs its devices into a freshly reset simulation and leaves it reset.
class DeviceModels : public ::testing::Test {
protected:
    void SetUp() override { Sim::Reset(Sim::TimeMode::Virtual); }
    void TearDown() override { Sim::Reset(Sim::TimeMode::Virtual); }
};

// The supported list has six kinds in a fixed order. "foreign" and "unsupported" are not in that
// list, yet FindDeviceKind still finds them, while "lamp" gives null.
TEST_F(DeviceModels, KindsAndTheirInterfaces) {
    EXPECT_EQ(SupportedKindNames(),
              (std::vector<std::string>{"toggle", "tuner", "mode", "wap", "z7hotas", "gdp"}));
    EXPECT_EQ(FindDeviceKind("lamp"), nullptr);
    for (const char* name :
         {"toggle", "tuner", "mode", "wap", "z7hotas", "gdp", "foreign", "unsupported"}) {
        SCOPED_TRACE(name);
        const DeviceKind* kind = FindDeviceKind(name);
        ASSERT_NE(kind, nullptr);
        // Each kind builds its model from its own describe(), so a kind's default description must
        // parse.
        auto model = kind->make(kind->describe());
        EXPECT_TRUE(model->Parsed());
        Sim::DeviceId id = Sim::PlugDevice(model);
        bool display = std::string(name) == "z7hotas" || std::string(name) == "gdp";
        // Only the two display kinds get a display interface path; all eight kinds get a HID
        // interface that opens.
        EXPECT_EQ(!Sim::DisplayInterfacePath(id).empty(), display);
        Platform::ScopedDevice hid(
            Platform::DeviceIo().Open(Sim::HidInterfacePath(id).c_str(), false));
        EXPECT_TRUE(hid);
    }
}

// The stub is plugged with the gdp kind's description. It completes control requests with 0 bytes
// returned and takes every written byte, but it holds every read until that read is cancelled or
// the device is unplugged.
TEST_F(DeviceModels, DisplayStubAnswersControlAndWriteAndHoldsReads) {
    // Both display kinds have models of their own now (below); the stub
    // stands in for a display in the benchmarks.
    {
        Sim::VirtualHidDevice description = FindDeviceKind("gdp")->describe();
        Sim::DeviceId id = Sim::PlugDevice(std::make_shared<GlassLinkStubDevice>(description));
        // The true argument opens the interface overlapped; elsewhere a synchronous handle is
        // opened with false.
        Platform::ScopedDevice device(
            Platform::DeviceIo().Open(Sim::DisplayInterfacePath(id).c_str(), true));
        ASSERT_TRUE(device);
        Platform::Overlapped block;
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // n starts at 99 so that the check for 0 shows the call itself wrote the count.
        uint32_t n = 99;
        ASSERT_TRUE(
            Platform::DeviceIo().IoControl(device.get(), 0x222000, bytes, 2, bytes, 8, &n, &block));
        EXPECT_EQ(n, 0u);
        ASSERT_TRUE(Platform::DeviceIo().Write(device.get(), bytes, 5, &n, &block));
        EXPECT_EQ(n, 5u);

        Platform::Overlapped first, second;
        // With no count pointer, the read's result can only be had later through
        // GetOverlappedResult.
        EXPECT_FALSE(Platform::DeviceIo().Read(device.get(), bytes, 8, nullptr, &first));
        EXPECT_EQ(Platform::Sync().GetLastError(), Platform::kErrorIoPending);
        EXPECT_FALSE(Platform::DeviceIo().Read(device.get(), bytes, 8, nullptr, &second));
        ASSERT_TRUE(Platform::DeviceIo().CancelIoEx(device.get(), &first));
        // The last argument false asks without waiting; the cancelled read reports operation
        // aborted.
        EXPECT_FALSE(Platform::DeviceIo().GetOverlappedResult(device.get(), &first, &n, false));
        EXPECT_EQ(Platform::Sync().GetLastError(), Platform::kErrorOperationAborted);
        size_t held = 0;
        Sim::WithModel(id, [&](Sim::VirtualDevice& model, Sim::PendingRequests&) {
            held = dynamic_cast<GlassLinkStubDevice&>(model).PendingReads().size();
        });
        // held is read from the stub's own list through WithModel, which passes the live model.
        EXPECT_EQ(held, 1u);  // the cancelled read is forgotten

        // The second read, still held, completes with device not connected once the device is
        // unplugged.
        ASSERT_TRUE(Sim::UnplugDevice(id));
        EXPECT_FALSE(Platform::DeviceIo().GetOverlappedResult(device.get(), &second, &n, false));
        EXPECT_EQ(Platform::Sync().GetLastError(), Platform::kErrorDeviceNotConnected);
    }
}

TEST_F(DeviceModels, MfdTakesWellFormedRequestsOnlyAndKeepsItsLines) {
    const DeviceKind* kind = FindDeviceKind("z7hotas");
    Sim::DeviceId id = Sim::PlugDevice(kind->make(kind->describe()));
    Platform::ScopedDevice device(
        Platform::DeviceIo().Open(Sim::DisplayInterfacePath(id).c_str(), true));
    ASSERT_TRUE(device);
    // lines copies the three shown lines out under WithModel. The cast assumes the plugged model
    // is a Z7HotasDevice.
    auto lines = [&] {
        std::array<std::string, 3> shown;
        Sim::WithModel(id, [&](Sim::VirtualDevice& model, Sim::PendingRequests&) {
            shown = dynamic_cast<Z7HotasDevice&>(model).Lines();
        });
        return shown;
    };
    constexpr uint32_t kSetString = 0x00223004;
    struct Case {
        uint32_t code;
        std::vector<uint8_t> input;
        uint32_t error;
        std::array<std::string, 3> after;
    };
    // The cases run in order and build on each other. Each expects the lines left by the ones
    // before it, so a refused request must leave them exactly as they were.
    const Case cases[] = {
        // Words of several lines in one request; a write word whose first
        // character is 0 still adds it.
        {kSetString,
         {0xD9, 0, 0, 0, 0xD1, 0, 'B', 'A', 0xD4, 0, 0, 'C', 0xD2, 0, 'x', 0},
         0,
         {"AB", std::string("\0x", 2), "C"}},
        // Writes append to what the line shows; a clear blanks it.
        {kSetString, {0xD1, 0, 0, 'D', 0xDC, 0, 0, 0}, 0, {"ABD", std::string("\0x", 2), ""}},
        // Refused whole: an unknown command, a cut word, no word, another code.
        {kSetString, {0xD9, 0, 0, 0, 0xD3, 0, 'Z', 'Z'}, 87, {"ABD", std::string("\0x", 2), ""}},
        {kSetString, {0xD9, 0, 0}, 87, {"ABD", std::string("\0x", 2), ""}},
        {kSetString, {}, 87, {"ABD", std::string("\0x", 2), ""}},
        {0x00223084, {1, 0}, 87, {"ABD", std::string("\0x", 2), ""}},
        {0x00222000, {0xD9, 0, 0, 0}, 1, {"ABD", std::string("\0x", 2), ""}},
    };
    for (const Case& c : cases) {
        Platform::Overlapped block;
        uint32_t n = 0;
        // Requests carry only input, so no output buffer is passed.
        bool done = Platform::DeviceIo().IoControl(device.get(), c.code, c.input.data(),
                                                   static_cast<uint32_t>(c.input.size()), nullptr,
                                                   0, &n, &block);
        // A case succeeds exactly when its expected error is 0; on failure the last error must
        // equal it.
        EXPECT_EQ(done, c.error == 0);
        if (!done) {
            EXPECT_EQ(Platform::Sync().GetLastError(), c.error);
        }
        EXPECT_EQ(lines(), c.after);
    }
}

}  // namespace
}  // namespace Orv::SimDevices

namespace Orv::SimDevices {
namespace {

using Bytes = std::vector<uint8_t>;

// The header is made of 4-byte big-endian words and is kGdpHeaderSize long, which the refusal
// events below show as 44 bytes.
Bytes Header(uint32_t length, uint32_t command, uint32_t p1, uint32_t p2) {
    return Test::GdpRequestHeader(length, command, p1, p2);
}

// Concat joins the parts in the order given, for example a header followed by its payload.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The gauge display's stream through the device I/O port, on an
// overlapped handle, each request started and looked at once.
class GdpWire : public ::testing::Test {
protected:
    // The gauge display is plugged with serial GDP-0042 and opened overlapped. The observer turns
    // each LED change, picture and refusal into a string, so tests compare whole event sequences.
    // A picture is recorded by its size and its first and last byte.
    void SetUp() override {
        Sim::Reset(Sim::TimeMode::Virtual);
        id = Orv::Test::PlugGaugeDisplay(L"GDP-0042");
        device.reset(Platform::DeviceIo().Open(Sim::DisplayInterfacePath(id).c_str(), true));
        ASSERT_TRUE(device);
        Model([&](GdpDevice& m) {
            GdpDevice::Observer observer;
            observer.led = [this](int led, uint32_t state) {
                events.push_back("led " + std::to_string(led) + " " + std::to_string(state));
            };
            observer.image = [this](const Bytes& picture) {
                events.push_back("image " + std::to_string(picture.size()) + " " +
                                 std::to_string(picture.front()) + " " +
                                 std::to_string(picture.back()));
            };
            observer.refused = [this](const std::string& reason, const Bytes& header) {
                events.push_back("refused " + reason + " " + std::to_string(header.size()));
            };
            m.SetObserver(observer);
        });
    }
    void TearDown() override {
        device.reset();
        Sim::Reset(Sim::TimeMode::Virtual);
    }

    // Model runs fn on the plugged GdpDevice under WithModel. If WithModel returns false the
    // ASSERT fails, ending only this helper and not the test.
    template <typename F>
    void Model(F fn) {
        ASSERT_TRUE(Sim::WithModel(id, [&](Sim::VirtualDevice& model, Sim::PendingRequests&) {
            fn(dynamic_cast<GdpDevice&>(model));
        }));
    }
    // 0 when the write completed at once with all its bytes, else the error.
    uint32_t Write(const Bytes& bytes) {
        Platform::Overlapped block;
        uint32_t moved = 0;
        if (Platform::DeviceIo().Write(device.get(), bytes.data(),
                                       static_cast<uint32_t>(bytes.size()), &moved, &block)) {
            EXPECT_EQ(moved, bytes.size());
            return 0;
        }
        return Platform::Sync().GetLastError();
    }
    // What a read of room bytes got at once (empty: it is pending, and
    // cancelled).
    Bytes Read(uint32_t room = kGdpHeaderSize) {
        Bytes buffer(room);
        Platform::Overlapped block;
        uint32_t moved = 0;
        if (Platform::DeviceIo().Read(device.get(), buffer.data(), room, &moved, &block)) {
            buffer.resize(moved);
            return buffer;
        }
        EXPECT_EQ(Platform::Sync().GetLastError(), Platform::kErrorIoPending);
        Platform::DeviceIo().CancelIoEx(device.get(), &block);
        Platform::DeviceIo().GetOverlappedResult(device.get(), &block, &moved, false);
        return {};
    }
    // Get default-constructs a T and copies fn's result out of the model.
    template <typename T, typename F>
    T Get(F fn) {
        T value{};
        Model([&](GdpDevice& m) { value = fn(m); });
        return value;
    }

    Sim::DeviceId id = 0;
    Platform::ScopedDevice device;
    std::vector<std::string> events;
};

// The LED header arrives in cuts of 10, 30 and 4 bytes, and the event fires only when its last
// byte arrives. The picture request is 44 + 230400 bytes: the first write holds the header and 100
// payload bytes.
TEST_F(GdpWire, RequestsArriveInAnyCutOfWritesAndEachIsAnswered) {
    Bytes led = Header(0, kGdpSetLed, 3, 1);
    // One request in three writes.
    EXPECT_EQ(Write(Bytes(led.begin(), led.begin() + 10)), 0u);
    EXPECT_EQ(Write(Bytes(led.begin() + 10, led.begin() + 40)), 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Write(Bytes(led.begin() + 40, led.end())), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"led 3 1"}));
    // The response is the request's header, its count 0.
    EXPECT_EQ(Read(), led);
    EXPECT_TRUE(Read().empty()) << "one response per request";

    // A picture: its header and the first bytes in one write, the rest in
    // two; then an LED request and half of the next in one write.
    Bytes picture(kGdpImageSize);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7);
    Bytes image = Concat({Header(kGdpImageSize, kGdpSetImage, 0, 0), picture});
    EXPECT_EQ(Write(Bytes(image.begin(), image.begin() + 144)), 0u);
    EXPECT_EQ(Write(Bytes(image.begin() + 144, image.begin() + 100000)), 0u);
    EXPECT_EQ(Write(Bytes(image.begin() + 100000, image.end())), 0u);
    Bytes off = Header(0, kGdpSetLed, 3, 0);
    Bytes eight = Header(0, kGdpSetLed, 8, 1);
    EXPECT_EQ(Write(Concat({off, Bytes(eight.begin(), eight.begin() + 20)})), 0u);
    EXPECT_EQ(Write(Bytes(eight.begin() + 20, eight.end())), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"led 3 1",
                                                "image 230400 0 " + std::to_string(picture.back()),
                                                "led 3 0", "led 8 1"}));
    EXPECT_EQ(Get<Bytes>([](GdpDevice& m) { return m.Picture(); }), picture);
    auto leds = Get<std::array<uint8_t, kGdpLeds>>([](GdpDevice& m) { return m.Leds(); });
    EXPECT_EQ(leds, (std::array<uint8_t, kGdpLeds>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Three responses wait; a read takes what is there up to its room.
    EXPECT_EQ(Read(100).size(), 100u);
    EXPECT_EQ(Read(1000).size(), 32u);
    // Of the 4 requests, the one for 3 off and the one for LED 8 each arrived while the response
    // before them was still unread, which gives 2 overlaps.
    EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Requests(); }), 4u);
    EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Overlaps(); }), 2u)
        << "the last two requests came before the response to the one before was read";
}

// A read posted before any request stays pending, and the next request's response completes it.
TEST_F(GdpWire, AReadWaitsForTheResponse) {
    Bytes buffer(kGdpHeaderSize);
    Platform::Overlapped block;
    uint32_t moved = 0;
    ASSERT_FALSE(
        Platform::DeviceIo().Read(device.get(), buffer.data(), kGdpHeaderSize, &moved, &block));
    ASSERT_EQ(Platform::Sync().GetLastError(), Platform::kErrorIoPending);
    Bytes led = Header(0, kGdpSetLed, 0, 1);
    EXPECT_EQ(Write(led), 0u);
    ASSERT_TRUE(Platform::DeviceIo().GetOverlappedResult(device.get(), &block, &moved, false));
    EXPECT_EQ(moved, kGdpHeaderSize);
    EXPECT_EQ(buffer, led);
}

// with overwrites one header word in big-endian order; for example, value 5 in word 3 sets bytes
// 12 to 15 to 0, 0, 0, 5. Every refused request still gets a full response with count 0 and
// changes neither LEDs nor picture.
TEST_F(GdpWire, RequestsItCannotTakeAreRefusedAndAnsweredAllTheSame) {
    auto with = [](Bytes header, size_t word, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            header[4 * word + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return header;
    };
    const Bytes led = Header(0, kGdpSetLed, 1, 1);
    const struct {
        const char* name;
        Bytes request;  // with its payload
        std::string event;
    } cases[] = {
        {"word 0", with(led, 0, 1), "refused bad header 44"},
        {"word 1", with(led, 1, 0), "refused bad header 44"},
        {"word 3", with(led, 3, 5), "refused bad header 44"},
        {"word 10", with(led, 10, 1), "refused bad header 44"},
        {"command", Header(0, 0x19, 1, 1), "refused unknown command 0x19 44"},
        {"LED 9", Header(0, kGdpSetLed, 9, 1), "refused bad LED request 44"},
        {"state 2", Header(0, kGdpSetLed, 1, 2), "refused bad LED request 44"},
        {"LED payload", Concat({Header(4, kGdpSetLed, 1, 1), Bytes(4, 0xAA)}),
         "refused bad LED request 44"},
        {"short image", Concat({Header(100, kGdpSetImage, 0, 0), Bytes(100, 1)}),
         "refused bad image request 44"},
        {"image parameter",
         Concat({Header(kGdpImageSize, kGdpSetImage, 1, 0), Bytes(kGdpImageSize, 1)}),
         "refused bad image request 44"},
        // No request is that long: no payload is read for it.
        {"length", Header(kGdpImageSize + 1, kGdpSetImage, 0, 0),
         "refused payload length 230401 is no request's 44"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // A refused request is still written in full. The refusal shows only in the observer event
        // and the response.
        EXPECT_EQ(Write(c.request), 0u);
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        Bytes response = Read();
        ASSERT_EQ(response.size(), kGdpHeaderSize);
        // Bytes 8 to 11 hold the response's count, and a refusal answers with 0.
        EXPECT_EQ(Bytes(response.begin() + 8, response.begin() + 12), (Bytes{0, 0, 0, 0}));
    }
    auto leds = Get<std::array<uint8_t, kGdpLeds>>([](GdpDevice& m) { return m.Leds(); });
    EXPECT_EQ(leds, (std::array<uint8_t, kGdpLeds>{}));
    EXPECT_TRUE(Get<Bytes>([](GdpDevice& m) { return m.Picture(); }).empty());
    // The stream is in step: the next request is taken.
    events.clear();
    EXPECT_EQ(Write(led), 0u);
    EXPECT_EQ(events, std::vector<std::string>{"led 1 1"});
}

// The serial number is asked for through a synchronous control request with no input. It comes
// back as 128 bytes of UTF-16, low byte first, zero-padded and cut to 64 units.
TEST_F(GdpWire, TheSerialNumberComesAsUtf16InA128ByteOutput) {
    auto ask = [&](uint32_t code, uint32_t room, Bytes* output) -> uint32_t {
        // ask clears any IoControl fault first, so each call starts fault-free. The output is
        // prefilled with 0xEE so that bytes the call did not write would show.
        Sim::SetDeviceFault(id, Sim::DeviceFault::IoControl, 0);
        Platform::ScopedDevice synchronous(
            Platform::DeviceIo().Open(Sim::DisplayInterfacePath(id).c_str(), false));
        output->assign(room, 0xEE);
        uint32_t returned = 0;
        if (!Platform::DeviceIo().IoControl(synchronous.get(), code, nullptr, 0, output->data(),
                                            room, &returned, nullptr))
            return Platform::Sync().GetLastError();
        output->resize(returned);
        return 0;
    };
    auto utf16 = [](const std::u16string& text) {
        Bytes bytes(128, 0);
        for (size_t i = 0; i < text.size() && i < 64; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
        return bytes;
    };
    Bytes output;
    ASSERT_EQ(ask(kGdpGetSerialNumber, 128, &output), 0u);
    EXPECT_EQ(output, utf16(u"GDP-0042")) << "the HID serial number string's";

    const struct {
        std::wstring serial;
        std::u16string wire;
    } serials[] = {
        {L"", u""},
        {L"\u00c9cran-\U0001F6E9", u"\u00c9cran-\U0001F6E9"},  // a surrogate pair
        {std::wstring(64, L'7'), std::u16string(64, u'7')},    // no room for a terminator
        {std::wstring(70, L'8'), std::u16string(64, u'8')},    // cut to what fits
    };
    for (const auto& c : serials) {
        Model([&](GdpDevice& m) { m.SetDisplaySerial(c.serial); });
        // Even with 200 bytes of room, exactly 128 come back.
        ASSERT_EQ(ask(kGdpGetSerialNumber, 200, &output), 0u);
        EXPECT_EQ(output, utf16(c.wire));
    }
    EXPECT_EQ(ask(kGdpGetSerialNumber, 127, &output), Platform::kErrorInsufficientBuffer);
    EXPECT_EQ(ask(0x00220008, 128, &output), Platform::kErrorInvalidFunction);
    // An IoControl fault makes the next control request fail with the given code as the last
    // error.
    Sim::SetDeviceFault(id, Sim::DeviceFault::IoControl, 31);
    Platform::ScopedDevice synchronous(
        Platform::DeviceIo().Open(Sim::DisplayInterfacePath(id).c_str(), false));
    uint8_t room[128];
    uint32_t returned = 0;
    EXPECT_FALSE(Platform::DeviceIo().IoControl(synchronous.get(), kGdpGetSerialNumber, nullptr, 0,
                                                room, 128, &returned, nullptr));
    EXPECT_EQ(Platform::Sync().GetLastError(), 31u);
}

// Each fault is switched on for one step and off again with 0, so the steps below stay
// independent.
TEST_F(GdpWire, FaultsOfTheStream) {
    Bytes led = Header(0, kGdpSetLed, 2, 1);
    // write N: the bytes are not taken.
    Sim::SetDeviceFault(id, Sim::DeviceFault::Write, 1117);
    EXPECT_EQ(Write(led), 1117u);
    EXPECT_TRUE(events.empty());
    Sim::SetDeviceFault(id, Sim::DeviceFault::Write, 0);

    // response N: the count, big-endian, then N bytes 0, 1, 2, ...
    ASSERT_TRUE(Sim::SetDeviceFault(id, Sim::DeviceFault::Response, 1500));
    EXPECT_EQ(Write(led), 0u);
    Bytes response = Read();
    // The count 1500 shows as 0, 0, 0x05, 0xDC. A second read with room 2000 takes the 1500
    // counting bytes, whose last is 1499 % 256.
    EXPECT_EQ(Bytes(response.begin() + 8, response.begin() + 12), (Bytes{0, 0, 0x05, 0xDC}));
    Bytes rest = Read(2000);
    ASSERT_EQ(rest.size(), 1500u);
    EXPECT_EQ(rest[0], 0);
    EXPECT_EQ(rest[1499], 1499 % 256);
    Sim::SetDeviceFault(id, Sim::DeviceFault::Response, 0);

    // silent: the request is taken, its answer dropped.
    ASSERT_TRUE(Sim::SetDeviceFault(id, Sim::DeviceFault::Silent, 1));
    events.clear();
    EXPECT_EQ(Write(Header(0, kGdpSetLed, 2, 0)), 0u);
    EXPECT_EQ(events, std::vector<std::string>{"led 2 0"});
    EXPECT_TRUE(Read().empty());
    // Unread at 0 shows that no response was queued for the silent request.
    EXPECT_EQ(Get<size_t>([](GdpDevice& m) { return m.Unread(); }), 0u);
    Sim::SetDeviceFault(id, Sim::DeviceFault::Silent, 0);
    EXPECT_EQ(Write(led), 0u);
    EXPECT_EQ(Read(), led) << "answers again from the next request on";

    // pending N: a write's bytes are taken as the frame after N begins.
    ASSERT_TRUE(Sim::SetDeviceFault(id, Sim::DeviceFault::Pending, 1));
    Platform::Overlapped block;
    uint32_t moved = 0;
    Bytes off = Header(0, kGdpSetLed, 2, 0);
    ASSERT_FALSE(
        Platform::DeviceIo().Write(device.get(), off.data(), kGdpHeaderSize, &moved, &block));
    events.clear();
    // frame calls the model's FrameBegins with the pending requests that WithModel passes, one
    // frame per call. With N = 1, the first frame passes and the second takes the bytes.
    auto frame = [&] {
        Sim::WithModel(id, [](Sim::VirtualDevice& model, Sim::PendingRequests& pending) {
            dynamic_cast<GdpDevice&>(model).FrameBegins(pending);
        });
    };
    frame();
    EXPECT_TRUE(events.empty());
    frame();
    EXPECT_EQ(events, std::vector<std::string>{"led 2 0"});
    ASSERT_TRUE(Platform::DeviceIo().GetOverlappedResult(device.get(), &block, &moved, false));
    EXPECT_EQ(moved, kGdpHeaderSize);
    Sim::SetDeviceFault(id, Sim::DeviceFault::Pending, 0);
    // Once taken, the delayed request is answered like any other.
    EXPECT_EQ(Read(), off);
}

// The LED header goes out and completes, then the model reports itself pulled. The payload write
// and a later read both fail with device not connected, and no event fires because the picture
// never completes.
TEST_F(GdpWire, UnplugPullsTheDeviceOutAfterTheNextHeader) {
    ASSERT_TRUE(Sim::SetDeviceFault(id, Sim::DeviceFault::Unplug, 1));
    Bytes image = Header(kGdpImageSize, kGdpSetImage, 0, 0);
    EXPECT_EQ(Write(image), 0u) << "the header went out";
    EXPECT_TRUE(Get<bool>([](GdpDevice& m) { return m.Pulled(); }));
    EXPECT_EQ(Write(Bytes(kGdpImageSize, 1)), Platform::kErrorDeviceNotConnected);
    Bytes buffer(kGdpHeaderSize);
    Platform::Overlapped block;
    EXPECT_FALSE(
        Platform::DeviceIo().Read(device.get(), buffer.data(), kGdpHeaderSize, nullptr, &block));
    EXPECT_EQ(Platform::Sync().GetLastError(), Platform::kErrorDeviceNotConnected);
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace Orv::SimDevices

// The gauge display's device on the win32 backend (run under Wine), against
// a stand-in: the server end of a byte-mode named pipe (the device peer of
// tests/ports) with a thread that speaks the display's protocol.  It reads
// each request (the 44-byte header, then the payload its bytes 8 to 11
// announce) and answers as the device does, with the request's header whose
// bytes 8 to 11 count the bytes that follow, and those bytes; or it keeps
// silent.
//
// What the pipe stands in for: the overlapped reads and writes with their
// 500 ms waits through the kernel (WriteFile and ReadFile pending,
// WaitForSingleObject, GetOverlappedResult, CancelIo on a time-out), the
// bytes of each request as they reach the device, a picture written whole
// through a pipe far smaller than it (the write pending until the server
// has read it), the response read, the bytes after it eaten, and a device
// that never answers.
//
// What it cannot stand in for:
// - The serial number.  A pipe instance takes one client: the second,
//   synchronous open that Initialize makes for the serial number request
//   fails (ERROR_PIPE_BUSY), and a pipe refuses the control code
//   0x00220004 anyway (ERROR_NOT_SUPPORTED).  So on a pipe Initialize
//   succeeds with no serial number; the request and its text (the
//   terminator, 64 characters that fill the output, characters beyond the
//   basic plane) run against the simulation platform's virtual gauge
//   display (tests/unit/glasslink_gdp_test.cpp).
// - Write boundaries: the server reads a stream, so "the picture in a
//   write of its own" is checked on the simulation platform, which sees
//   each write.
// - Removal: a pipe cannot be unplugged (its server end closing breaks the
//   pipe, 109, where a device reports 1167); unplugs during a transfer run
//   on the simulation platform too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "plugin/glasslink/glasslink_gdp.h"
#include "tests/ports/device_peer.h"

namespace Orv {
namespace {

using Bytes = std::vector<uint8_t>;

// How long the stand-in waits for the next request before it gives up.
constexpr uint32_t kStandInPatienceMs = 15000;

class GdpStandIn {
public:
    // extra: the bytes after each response; silent: no answer at all.
    GdpStandIn(uint32_t extra, bool silent)
        : peer_(PortTest::DevicePeer::Create()), extra_(extra), silent_(silent) {
        ::InitializeSRWLock(&lock_);
    }
    ~GdpStandIn() {
        if (thread_ != nullptr) {
            ::WaitForSingleObject(thread_, kStandInPatienceMs + 5000);
            ::CloseHandle(thread_);
        }
    }
    GdpStandIn(const GdpStandIn&) = delete;
    GdpStandIn& operator=(const GdpStandIn&) = delete;

    bool Valid() const { return peer_ != nullptr; }
    const std::wstring& Path() const { return peer_->Path(); }

    // Serves once the port has opened the pipe, until it closes it.
    bool Start() {
        thread_ = ::CreateThread(nullptr, 0, &Serve, this, 0, nullptr);
        return thread_ != nullptr;
    }
    // Waits for the server to end (the port closed its end).
    bool Join() { return ::WaitForSingleObject(thread_, kStandInPatienceMs + 5000) == 0; }

    // The requests so far, header and payload each.
    std::vector<Bytes> Requests() {
        ::AcquireSRWLockShared(&lock_);
        std::vector<Bytes> copy = requests_;
        ::ReleaseSRWLockShared(&lock_);
        return copy;
    }

private:
    static DWORD WINAPI Serve(void* parameter) {
        auto* self = static_cast<GdpStandIn*>(parameter);
        for (;;) {
            Bytes header;
            if (!self->peer_->Receive(kGdpHeaderBytes, kStandInPatienceMs, &header))
                return 0;
            uint32_t length = (uint32_t(header[8]) << 24) | (uint32_t(header[9]) << 16) |
                              (uint32_t(header[10]) << 8) | uint32_t(header[11]);
            Bytes payload;
            if (length > kGdpImageBytes ||
                (length != 0 && !self->peer_->Receive(length, kStandInPatienceMs, &payload)))
                return 1;
            Bytes request = header;
            request.insert(request.end(), payload.begin(), payload.end());
            ::AcquireSRWLockExclusive(&self->lock_);
            self->requests_.push_back(std::move(request));
            ::ReleaseSRWLockExclusive(&self->lock_);
            if (self->silent_)
                continue;
            Bytes response = header;
            for (size_t i = 0; i < 4; ++i)
                response[8 + i] = static_cast<uint8_t>(self->extra_ >> (24 - 8 * i));
            for (uint32_t i = 0; i < self->extra_; ++i)
                response.push_back(static_cast<uint8_t>(i));
            if (!self->peer_->Send(response))
                return 2;
        }
    }

    std::unique_ptr<PortTest::DevicePeer> peer_;
    uint32_t extra_;
    bool silent_;
    HANDLE thread_ = nullptr;
    SRWLOCK lock_;
    std::vector<Bytes> requests_;
};

Bytes Header(uint32_t length, uint32_t command, uint32_t parameter1, uint32_t parameter2) {
    GdpMessageHeader header;
    CGlassLinkGdp::InitMsgHeader(&header, length, command, parameter1, parameter2);
    return Bytes(header.begin(), header.end());
}

Bytes Picture() {
    Bytes picture(kGdpImageBytes);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 13 + 5);
    return picture;
}

TEST(Win32GlassLinkGdp, AnLedAndAPictureAreExchangedWithTheStandIn) {
    GdpStandIn standIn(0, false);
    ASSERT_TRUE(standIn.Valid());
    CGlassLinkGdp gdp(standIn.Path());
    // The pipe takes no second client and no control request: no serial.
    ASSERT_TRUE(gdp.Initialize());
    EXPECT_EQ(gdp.GetSerialNumber(), L"");
    ASSERT_TRUE(standIn.Start());

    gdp.SetLed(3, 1);
    gdp.SetLed(3, 1);
    EXPECT_EQ(gdp.LedState(3), 1);
    const Bytes ledOn = {0, 0,    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0x18, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(standIn.Requests(), std::vector<Bytes>{ledOn}) << "the same state sends nothing";

    Bytes picture = Picture();
    EXPECT_EQ(gdp.SetImage(picture.data(), picture.size()), 1);
    gdp.SetLed(3, 0);
    std::vector<Bytes> requests = standIn.Requests();
    ASSERT_EQ(requests.size(), 3u);
    Bytes image = Header(kGdpImageBytes, GDP_COMMAND_SET_IMAGE, 0, 0);
    image.insert(image.end(), picture.begin(), picture.end());
    EXPECT_TRUE(requests[1] == image) << "the header, then the picture as it lies";
    EXPECT_EQ(requests[2], Header(0, GDP_COMMAND_SET_LED, 3, 0));

    gdp.Uninitialize();
    EXPECT_TRUE(standIn.Join());
    // After Uninitialize nothing is sent.
    gdp.SetLed(4, 1);
    EXPECT_EQ(gdp.SetImage(picture.data(), picture.size()), 0);
    EXPECT_EQ(standIn.Requests().size(), 3u);
}

TEST(Win32GlassLinkGdp, TheBytesAfterAResponseAreEatenSoTheNextReadFindsNothing) {
    GdpStandIn standIn(1500, false);
    ASSERT_TRUE(standIn.Valid());
    CGlassLinkGdp gdp(standIn.Path());
    ASSERT_TRUE(gdp.Initialize());
    ASSERT_TRUE(standIn.Start());

    Bytes led = Header(0, GDP_COMMAND_SET_LED, 1, 1);
    uint32_t moved = 0;
    ASSERT_EQ(gdp.IoWrite(led.data(), kGdpHeaderBytes, &moved), 1);
    EXPECT_EQ(moved, kGdpHeaderBytes);
    EXPECT_EQ(gdp.GetResult(), 1);
    // Nothing of the 1500 bytes is left: a read waits its 500 ms and fails.
    uint8_t buffer[kGdpHeaderBytes];
    ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(gdp.IoRead(buffer, kGdpHeaderBytes, &moved), 0);
    EXPECT_GE(::GetTickCount64() - start, 400u);
    // The next exchange is in step.
    Bytes picture = Picture();
    EXPECT_EQ(gdp.SetImage(picture.data(), picture.size()), 1);
    EXPECT_EQ(standIn.Requests().size(), 2u);

    gdp.Uninitialize();
    EXPECT_TRUE(standIn.Join());
}

TEST(Win32GlassLinkGdp, ADeviceThatNeverAnswersCostsTenReadsOf500Ms) {
    GdpStandIn standIn(0, true);
    ASSERT_TRUE(standIn.Valid());
    CGlassLinkGdp gdp(standIn.Path());
    ASSERT_TRUE(gdp.Initialize());
    ASSERT_TRUE(standIn.Start());

    Bytes picture = Picture();
    ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(gdp.SetImage(picture.data(), picture.size()), 0);
    ULONGLONG spent = ::GetTickCount64() - start;
    EXPECT_GE(spent, 10u * 500u - 100u);
    EXPECT_LT(spent, 10u * 500u + 4000u);
    // The picture went out whole; only the answer is missing.
    std::vector<Bytes> requests = standIn.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].size(), kGdpHeaderBytes + kGdpImageBytes);

    gdp.Uninitialize();
    EXPECT_TRUE(standIn.Join());
}

TEST(Win32GlassLinkGdp, AnOpenFailureLeavesTheDeviceUnusable) {
    CGlassLinkGdp gdp(L"\\\\.\\pipe\\orv-no-such-gdp");
    EXPECT_FALSE(gdp.Initialize());
    Bytes picture = Picture();
    EXPECT_EQ(gdp.SetImage(picture.data(), picture.size()), 0);
    gdp.SetLed(1, 1);
    EXPECT_EQ(gdp.LedState(1), 0);
    EXPECT_EQ(gdp.GetResult(), 0);
    gdp.Uninitialize();
}

}  // namespace
}  // namespace Orv

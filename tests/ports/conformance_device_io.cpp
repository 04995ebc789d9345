// What every backend of the device I/O port must do: open, overlapped and
// synchronous reads and writes, results with and without waiting, the
// request's event, cancellation by request, by handle and by thread, I/O
// control, close with a request in flight, and the device going away.  A
// peer (device_peer.h) plays the device's other end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/device_io.h"
#include "platform/sync.h"
#include "tests/ports/device_peer.h"
#include "tests/ports/port_test_support.h"

namespace Orv::Platform {
namespace {

using Bytes = std::vector<uint8_t>;
using PortTest::DevicePeer;
using PortTest::Event;
using PortTest::PortThread;

// FSCTL_PIPE_PEEK: a pipe answers it, and so does the loopback device, with
// four 32-bit words: the state (3, connected), the bytes waiting to be read,
// the messages (0 in byte mode) and the message length.
constexpr uint32_t kPeek = 0x0011400C;
// A control code that neither a pipe nor the loopback device knows.  A
// device refuses it with ERROR_INVALID_FUNCTION; the pipe that stands in for
// one on Windows is no device, and its file system refuses it with
// ERROR_NOT_SUPPORTED.  Either way the request fails at once.
constexpr uint32_t kUnknownControl = 0x00220004;
#ifdef _WIN32
constexpr uint32_t kRefusedControlError = 50;  // ERROR_NOT_SUPPORTED
#else
constexpr uint32_t kRefusedControlError = 1;  // ERROR_INVALID_FUNCTION
#endif

// CancelIoEx of every request on a handle that has none in flight: Windows
// and the simulation fail it with ERROR_NOT_FOUND, Wine reports success.  The
// core may rely only on the single request's ERROR_NOT_FOUND.
#ifdef _WIN32
constexpr bool kCancelAllFindsNothing = false;
#else
constexpr bool kCancelAllFindsNothing = true;
#endif

// One overlapped request: its block with a manual-reset event of the sync
// port, and its buffer (filled with kUntouched before the request).
constexpr uint8_t kUntouched = 0xEE;
struct Request {
    explicit Request(size_t bytes = 16) : buffer(bytes, kUntouched) {}
    Overlapped* Fresh() {
        block = Overlapped{};
        block.event = event.get();
        return &block;
    }
    Bytes Received(uint32_t bytes) const { return Bytes(buffer.begin(), buffer.begin() + bytes); }

    Event event{true, false};
    Overlapped block;
    Bytes buffer;
};

class DeviceIoConformance : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = DevicePeer::Create();
        ASSERT_NE(peer_, nullptr);
        device_.reset(DeviceIo().Open(peer_->Path().c_str(), true));
        ASSERT_TRUE(device_) << Sync().GetLastError();
    }

    // Issues a read that must stay pending.
    void ReadPending(Request& r) {
        Sync().SetLastError(0);
        ASSERT_FALSE(DeviceIo().Read(device_.get(), r.buffer.data(),
                                     static_cast<uint32_t>(r.buffer.size()), nullptr, r.Fresh()));
        ASSERT_EQ(Sync().GetLastError(), kErrorIoPending);
    }

    // Waits for the request's end and collects it: the error (0 for
    // success) and the bytes moved.
    uint32_t Collect(Request& r, uint32_t* bytes = nullptr) {
        uint32_t moved = 0;
        bool done = DeviceIo().GetOverlappedResult(device_.get(), &r.block, &moved, true);
        if (bytes != nullptr)
            *bytes = moved;
        return done ? 0 : Sync().GetLastError();
    }

    bool StillPending(Request& r) {
        uint32_t moved = 0;
        Sync().SetLastError(0);
        return !DeviceIo().HasCompleted(&r.block) &&
               !DeviceIo().GetOverlappedResult(device_.get(), &r.block, &moved, false) &&
               Sync().GetLastError() == kErrorIoIncomplete;
    }

    std::unique_ptr<DevicePeer> peer_;
    ScopedDevice device_;
};

TEST_F(DeviceIoConformance, OpensOverlappedOrSynchronousAndNotAMissingPath) {
    // Overlapped (the fixture's) and synchronous handles both reach the peer.
    auto other = DevicePeer::Create();
    ASSERT_NE(other, nullptr);
    ScopedDevice synchronous(DeviceIo().Open(other->Path().c_str(), false));
    ASSERT_TRUE(synchronous) << Sync().GetLastError();
    uint32_t written = 0;
    EXPECT_TRUE(DeviceIo().Write(synchronous.get(), "sync", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(other->Take(), (Bytes{'s', 'y', 'n', 'c'}));

    std::wstring missing = peer_->Path() + L"-missing";
    Sync().SetLastError(0);
    EXPECT_EQ(DeviceIo().Open(missing.c_str(), true), nullptr);
    EXPECT_EQ(Sync().GetLastError(), kErrorFileNotFound);
}

// The peer's side, which the protocol stand-ins rely on: the bytes written
// come to Receive in order and in any cut, and what did not all come in
// time stays for the next call.
TEST_F(DeviceIoConformance, ThePeerReceivesWhatWasWrittenInOrder) {
    uint32_t moved = 0;
    const uint8_t out[] = {1, 2, 3, 4, 5};
    Request write;
    ASSERT_TRUE(DeviceIo().Write(device_.get(), out, 5, &moved, write.Fresh()));
    Bytes bytes;
    ASSERT_TRUE(peer_->Receive(3, 1000, &bytes));
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
    ASSERT_TRUE(peer_->Receive(2, 1000, &bytes));
    EXPECT_EQ(bytes, (Bytes{4, 5}));
    EXPECT_FALSE(peer_->Receive(1, 30, &bytes));

    ASSERT_TRUE(DeviceIo().Write(device_.get(), out, 2, &moved, write.Fresh()));
    EXPECT_FALSE(peer_->Receive(3, 30, &bytes));
    EXPECT_EQ(peer_->Take(), (Bytes{1, 2}));
}

TEST_F(DeviceIoConformance, WriteCompletesAtOnceReadWaitsForThePeer) {
    Request write;
    const uint8_t out[] = {1, 2, 3};
    uint32_t moved = 0;
    ASSERT_TRUE(DeviceIo().Write(device_.get(), out, 3, &moved, write.Fresh()));
    EXPECT_EQ(moved, 3u);
    EXPECT_TRUE(DeviceIo().HasCompleted(&write.block));
    // A request that completed at once can still be collected.
    moved = 0;
    EXPECT_TRUE(DeviceIo().GetOverlappedResult(device_.get(), &write.block, &moved, false));
    EXPECT_EQ(moved, 3u);
    EXPECT_EQ(peer_->Take(), (Bytes{1, 2, 3}));

    Request read(8);
    ReadPending(read);
    EXPECT_TRUE(StillPending(read));
    EXPECT_EQ(Sync().WaitForSingleObject(read.event.get(), 20), kWaitTimeout);

    ASSERT_TRUE(peer_->Send({9, 8, 7, 6, 5}));
    ASSERT_EQ(read.event.Wait(5000), kWaitObject0);
    EXPECT_TRUE(DeviceIo().HasCompleted(&read.block));
    uint32_t bytes = 0;
    EXPECT_EQ(Collect(read, &bytes), 0u);
    EXPECT_EQ(read.Received(bytes), (Bytes{9, 8, 7, 6, 5}));
    EXPECT_EQ(read.buffer[5], kUntouched);
}

TEST_F(DeviceIoConformance, ReadTakesAtMostItsSizeAndLeavesTheRestWaiting) {
    // Bytes already waiting: a read completes at once with what fits.
    ASSERT_TRUE(peer_->Send({1, 2, 3, 4, 5, 6}));
    Request first(4), second(16);
    uint32_t moved = 0;
    ASSERT_TRUE(DeviceIo().Read(device_.get(), first.buffer.data(), 4, &moved, first.Fresh()));
    EXPECT_EQ(first.Received(moved), (Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(DeviceIo().Read(device_.get(), second.buffer.data(), 16, &moved, second.Fresh()));
    EXPECT_EQ(second.Received(moved), (Bytes{5, 6}));

    // A pending read takes what fits of the peer's bytes; the next read
    // gets the rest at once.
    Request pending(3), rest(16);
    ReadPending(pending);
    ASSERT_TRUE(peer_->Send({7, 8, 9, 10, 11}));
    uint32_t bytes = 0;
    EXPECT_EQ(Collect(pending, &bytes), 0u);
    EXPECT_EQ(pending.Received(bytes), (Bytes{7, 8, 9}));
    ASSERT_TRUE(DeviceIo().Read(device_.get(), rest.buffer.data(), 16, &moved, rest.Fresh()));
    EXPECT_EQ(rest.Received(moved), (Bytes{10, 11}));
}

TEST_F(DeviceIoConformance, ResultWithWaitBlocksUntilTheRequestEnds) {
    Request read(8);
    ReadPending(read);
    Event started;
    PortThread sender([&] {
        started.Set();
        return peer_->Send({42}) ? 0u : 1u;
    });
    ASSERT_EQ(started.Wait(5000), kWaitObject0);
    uint32_t bytes = 0;
    EXPECT_EQ(Collect(read, &bytes), 0u);
    EXPECT_EQ(read.Received(bytes), (Bytes{42}));
    ASSERT_EQ(sender.Join(5000), kWaitObject0);
    EXPECT_EQ(sender.ExitCode(), 0u);
}

TEST_F(DeviceIoConformance, CancelIoExCancelsOneRequestOrEveryOne) {
    Request a(4), b(4), c(4);
    ReadPending(a);
    ReadPending(b);
    ASSERT_TRUE(DeviceIo().CancelIoEx(device_.get(), &a.block));
    EXPECT_EQ(Collect(a), kErrorOperationAborted);
    EXPECT_EQ(a.buffer, Bytes(4, kUntouched));
    EXPECT_TRUE(StillPending(b));
    Sync().SetLastError(0);
    EXPECT_FALSE(DeviceIo().CancelIoEx(device_.get(), &a.block)) << "a was collected";
    EXPECT_EQ(Sync().GetLastError(), kErrorNotFound);

    ReadPending(c);
    ASSERT_TRUE(DeviceIo().CancelIoEx(device_.get(), nullptr));
    EXPECT_EQ(Collect(b), kErrorOperationAborted);
    EXPECT_EQ(Collect(c), kErrorOperationAborted);
    if (kCancelAllFindsNothing) {
        Sync().SetLastError(0);
        EXPECT_FALSE(DeviceIo().CancelIoEx(device_.get(), nullptr));
        EXPECT_EQ(Sync().GetLastError(), kErrorNotFound);
    }

    // The handle stays usable.
    Request after(4);
    ReadPending(after);
    ASSERT_TRUE(peer_->Send({1}));
    EXPECT_EQ(Collect(after), 0u);
}

TEST_F(DeviceIoConformance, CancelIoCancelsOnlyTheCallingThreadsRequests) {
    Request read(4);
    ReadPending(read);
    PortThread other([&] { return DeviceIo().CancelIo(device_.get()) ? 0u : 1u; });
    ASSERT_EQ(other.Join(5000), kWaitObject0);
    EXPECT_EQ(other.ExitCode(), 0u) << "nothing to cancel is no failure";
    EXPECT_TRUE(StillPending(read));

    ASSERT_TRUE(DeviceIo().CancelIo(device_.get()));
    EXPECT_EQ(Collect(read), kErrorOperationAborted);
}

TEST_F(DeviceIoConformance, SynchronousReadBlocksUntilThePeerSends) {
    auto other = DevicePeer::Create();
    ASSERT_NE(other, nullptr);
    ScopedDevice synchronous(DeviceIo().Open(other->Path().c_str(), false));
    ASSERT_TRUE(synchronous);
    Bytes buffer(8, kUntouched);
    PortThread reader([&] {
        uint32_t moved = 0;
        if (!DeviceIo().Read(synchronous.get(), buffer.data(), 8, &moved, nullptr))
            return 0xFFu;
        return moved;
    });
    EXPECT_EQ(reader.Join(50), kWaitTimeout) << "the read returned before the peer sent";
    ASSERT_TRUE(other->Send({4, 5}));
    ASSERT_EQ(reader.Join(5000), kWaitObject0);
    EXPECT_EQ(reader.ExitCode(), 2u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{4, 5}));
}

TEST_F(DeviceIoConformance, IoControlIsAnsweredOrRefused) {
    ASSERT_TRUE(peer_->Send({1, 2, 3}));
    Request control(20);
    uint32_t returned = 0;
    ASSERT_TRUE(DeviceIo().IoControl(device_.get(), kPeek, nullptr, 0, control.buffer.data(), 16,
                                     &returned, control.Fresh()))
        << Sync().GetLastError();
    ASSERT_EQ(returned, 16u);
    uint32_t words[4];
    std::memcpy(words, control.buffer.data(), sizeof words);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(control.buffer[16], kUntouched);

    Sync().SetLastError(0);
    EXPECT_FALSE(DeviceIo().IoControl(device_.get(), kUnknownControl, nullptr, 0,
                                      control.buffer.data(), 16, &returned, control.Fresh()));
    EXPECT_EQ(Sync().GetLastError(), kRefusedControlError);

    // Peeking took nothing.
    Request read(8);
    uint32_t moved = 0;
    ASSERT_TRUE(DeviceIo().Read(device_.get(), read.buffer.data(), 8, &moved, read.Fresh()));
    EXPECT_EQ(read.Received(moved), (Bytes{1, 2, 3}));
}

TEST_F(DeviceIoConformance, CloseEndsARequestInFlight) {
    Request read(4);
    ReadPending(read);
    ASSERT_TRUE(DeviceIo().Close(device_.release()));
    ASSERT_EQ(read.event.Wait(5000), kWaitObject0);
    EXPECT_TRUE(DeviceIo().HasCompleted(&read.block));
    peer_->Send({1, 2});  // the pipe refuses it, the loopback device queues it
    EXPECT_EQ(read.buffer, Bytes(4, kUntouched));
}

TEST_F(DeviceIoConformance, PeerGoingAwayEndsRequests) {
    Request read(4);
    ReadPending(read);
    peer_->Disconnect();
    EXPECT_EQ(Collect(read), PortTest::kDisconnectError);
    Request later(4);
    Sync().SetLastError(0);
    EXPECT_FALSE(DeviceIo().Read(device_.get(), later.buffer.data(), 4, nullptr, later.Fresh()));
    EXPECT_EQ(Sync().GetLastError(), PortTest::kDisconnectError);
}

}  // namespace
}  // namespace Orv::Platform

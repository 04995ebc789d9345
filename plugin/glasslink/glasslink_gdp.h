// The gauge display panel's display: its 320 x 240 picture and its nine
// LEDs, driven through the panel's display interface with a small message
// protocol.  Each request is a 44-byte header (eleven 32-bit words, each
// big-endian on the wire), optionally followed by a payload, written to the
// device; the device answers each request with a 44-byte response, followed
// by as many further bytes as the response's count (bytes 8 to 11) says,
// which are read and discarded.  The serial number, the device manager's
// key for this device, comes from a device I/O control request on a second,
// synchronous handle.
//
// Every read and write waits at most 500 ms for the device; a response is
// tried for ten times, so a device that never answers costs about five
// seconds per request.  Nothing else is retried.
//
// Threading and lifetime (see plugin/devices/glasslink.h): SetLed runs on
// the simulator's frame thread, SetImage on the gauge display panel's
// render thread, Initialize and Uninitialize where the device manager
// creates and removes devices.  A request and its response are one exchange
// on one handle, and two exchanges must never overlap, or one of them reads
// the other's response: one lock of the object's own is held around each
// whole exchange (and around Initialize and Uninitialize), so SetLed waits
// for an image that is being sent, and the other way round.
//
// Uninitialize ends the object's use of the device: an exchange in flight
// stops at the end of the read or write it is waiting for (its remaining
// response attempts are not made), Uninitialize then closes the handle, and
// every later operation fails at once without touching it (SetImage returns
// 0, SetLed sends nothing and keeps its stored states).
//
// Decisions this class makes about the protocol:
// - The response's count (bytes 8 to 11) is read big-endian, as every word
//   of the protocol is.  A reading in the processor's order would take a
//   count of 1500 (00 00 05 DC) as a negative number, leave those bytes in
//   the stream and have the next exchange read them as its response.
// - A response read that delivers fewer than 12 bytes has no count: it is
//   taken as 0.  The response buffer is zeroed before each attempt, so no
//   byte the device did not send is ever read.
// - EatBytes stops when a read delivers no byte at all: such a read would
//   otherwise repeat without end.
// - A read or write that ends with an error after its wait (cancelled, the
//   device removed) is reported with the same line as one that timed out,
//   with the request's error code.
// - An LED index outside 0 to 8 does nothing.
// - SetImage refuses (returns 0 and sends nothing) anything but 230400
//   bytes: the header announces exactly that many, and fewer or more bytes
//   would leave the device's stream out of step.
// - A serial number that fills all 128 bytes without a terminator gives its
//   first 64 UTF-16 characters.  Where a wide character holds a whole code
//   point (the simulation platform), a surrogate pair becomes one character
//   and a lone surrogate U+FFFD; on Windows the text is kept as it came.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device_io.h"
#include "platform/sync.h"
#include "plugin/devices/glasslink.h"

namespace Orv {

// The serial number request: device type 0x22, buffered, any access.  No
// input; its 128-byte output receives a zero-terminated UTF-16 string.
constexpr uint32_t IOCTL_GDP_GET_SERIAL_NUMBER = 0x00220004;
constexpr uint32_t kGdpSerialNumberBytes = 128;

// The commands of a request header (word 5).
constexpr uint32_t GDP_COMMAND_SET_LED = 0x18;    // parameter 1 the LED, 2 its state
constexpr uint32_t GDP_COMMAND_SET_IMAGE = 0x06;  // the picture as payload

constexpr uint32_t kGdpHeaderBytes = 44;
// The picture: 240 rows of 960 bytes, blue, green, red, the bottom row first.
constexpr uint32_t kGdpImageBytes = 230400;
constexpr int32_t kGdpLedCount = 9;
constexpr uint32_t kGdpIoTimeoutMs = 500;
constexpr int kGdpResponseAttempts = 10;
// EatBytes reads at most this many bytes at a time.
constexpr uint32_t kGdpScratchBytes = 1024;

// One request or response header as it goes over the wire.
using GdpMessageHeader = std::array<uint8_t, kGdpHeaderBytes>;

class CGlassLinkGdp : public CGlassLink {
public:
    // No I/O.
    explicit CGlassLinkGdp(const std::wstring& path);
    ~CGlassLinkGdp() override;

    // Opens the display interface for overlapped I/O (closing a handle held
    // before), then reads the serial number.  True when the device was
    // opened, whether or not the serial number could be read; false with
    // the failure line otherwise.
    bool Initialize() override;
    // Ends the object's use of the device (see above) and closes it.
    void Uninitialize() override;

    // A copy of the serial number: empty until it was read, and when it
    // could not be.
    std::wstring GetSerialNumber() const;

    // Sets LED index (0 to 8) to state (1 on, 0 off).  Sends nothing when
    // the LED's stored state already is state; the stored state changes
    // only when the request was written, so after a failed write the next
    // call sends again.
    // abandon: as for SetImage.
    void SetLed(int32_t index, uint8_t state, Platform::Handle abandon = nullptr);
    // Sends the picture: the header, then the 230400 bytes in one write,
    // then reads the response.  1 when both writes succeeded and a response
    // came, 0 otherwise.  When abandon (an event of the sync port) is set,
    // the exchange stops at once, its request cancelled, and gives 0: the
    // caller's way to end a transfer to a device that does not answer (the
    // panel's render thread, when the panel goes).
    int32_t SetImage(const uint8_t* bytes, size_t size, Platform::Handle abandon = nullptr);

    // The protocol's steps.
    // Reads the serial number on a synchronous handle of its own; on
    // failure the serial number stays as it was.
    void InitSerialNumber();
    // Fills a request header: all zero, then word 1 = 1, word 2 the payload
    // length, word 5 the command, words 7 and 8 the parameters, each
    // big-endian.
    static void InitMsgHeader(GdpMessageHeader* header, uint32_t payloadLength, uint32_t command,
                              uint32_t parameter1, uint32_t parameter2);
    // Reads the response (up to ten attempts) and discards the bytes that
    // follow it: 1 when a response came, 0 when none did.
    int32_t GetResult();
    // Reads and discards count bytes (nothing for 0 or less) in reads of at
    // most 1024 bytes, until they came or a read fails.
    void EatBytes(int32_t count);
    // One overlapped read or write that waits at most 500 ms: 1 with the
    // bytes moved in transferred, or 0 with a failure line (a request that
    // timed out is cancelled and collected first).
    int32_t IoRead(void* buffer, uint32_t size, uint32_t* transferred);
    int32_t IoWrite(const void* buffer, uint32_t size, uint32_t* transferred);

    // The stored state of an LED (0 for an index outside 0 to 8).
    uint8_t LedState(int32_t index) const;

private:
    // IoRead (into readInto) and IoWrite (from writeFrom).
    int32_t Transfer(bool write, void* readInto, const void* writeFrom, uint32_t size,
                     uint32_t* transferred);
    // Whether the exchange in progress was abandoned (under lock).
    bool Abandoned() const;

    // Held around every exchange, Initialize and Uninitialize.
    Platform::ScopedLock lock;
    // Guards the serial number only, so that reading it never waits for an
    // exchange.
    Platform::ScopedLock serialLock;
    Platform::ScopedDevice device;
    // Set by a successful Initialize (under lock), cleared by Uninitialize
    // before it takes the lock, so that an exchange in flight, which reads
    // it between its steps, stops early.
    std::atomic<bool> active{false};
    std::array<uint8_t, kGdpLedCount> ledStates = {};
    // The event that abandons the exchange in progress (SetImage's), or
    // null; set and read under lock.
    Platform::Handle abandon = nullptr;
    std::wstring serialNumber;
};

}  // namespace Orv

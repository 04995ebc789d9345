// The gauge display panel's virtual display, behind the display interface
// of a plugged gdp: nine LEDs and a 320 x 240 picture, driven with the
// display's message protocol.
//
// The display interface is a byte stream in both directions:
// - Writes: each request is a 44-byte header of eleven big-endian 32-bit
//   words (word 0 is 0, word 1 is 1, word 2 the payload length, word 5 the
//   command, words 7 and 8 its parameters, the others 0) and its payload.
//   Headers and payloads may arrive in any number of writes, and a write
//   may end one request and begin the next.  SET_LED (0x18) takes no
//   payload, LED 0 to 8 and state 0 or 1; SET_IMAGE (0x06) takes the
//   230400 bytes of the picture (bottom row first, blue, green, red) and
//   parameters 0.  A payload length above 230400 is no request's: the
//   header is refused and no payload is read for it.  Anything else (a bad
//   header, an unknown command, bad parameters) is refused whole, the
//   payload its length announced read and dropped.
// - Reads: every request, taken or refused, is answered with a 44-byte
//   response: the request's header with word 2 (bytes 8 to 11) the count
//   of the bytes that follow it, big-endian as every word (0 unless the
//   response fault says otherwise).  A read takes what is there, up to its
//   size, and stays pending while nothing is.
// - I/O control IOCTL_GDP_GET_SERIAL_NUMBER (0x00220004) on any handle:
//   the display serial number (the plug's serial unless the host sets
//   another) as zero-terminated UTF-16 in 128 bytes of output, the first
//   64 characters without a terminator when it is longer; less room fails
//   with 122, another code with 1.
//
// Faults (OnFault): Open fails every open of the device (the generic
// model's); IoControl N fails the serial number request with N; Write N
// fails every write with N when it is issued, its bytes not taken;
// Silent stops the answers: responses are dropped and reads stay pending
// (0 answers again, from the next request on); Response N gives every
// response the count N, followed by N bytes (0, 1, 2, ... modulo 256; at
// most 16 MiB of them, whatever the count says);
// Pending N leaves every read and write pending until N more frames have
// run: it completes as the frame after them begins (FrameBegins), a write's
// bytes taken then; Unplug pulls the device out in the middle of its next
// exchange: once the next header has come, every request fails with 1167
// (ERROR_DEVICE_NOT_CONNECTED) and Pulled() says so; the host then unplugs
// it.  0 turns IoControl, Write, Response and Pending off.  A request
// ended before it completed (cancelled, its handle closed, the device
// unplugged) changes nothing.
//
// Threading: as every model, called under the bus lock (see
// virtual_device.h); the observer is called there too and must not call
// the bus.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/virtual_device.h"

namespace Orv::SimDevices {

constexpr uint32_t kGdpGetSerialNumber = 0x00220004;
constexpr uint32_t kGdpSetLed = 0x18;
constexpr uint32_t kGdpSetImage = 0x06;
constexpr size_t kGdpHeaderSize = 44;
constexpr size_t kGdpImageSize = 230400;
constexpr size_t kGdpLeds = 9;

class GdpDevice final : public Sim::VirtualDevice {
public:
    struct Observer {
        // An LED request was taken (whether or not it changed the LED).
        std::function<void(int led, uint32_t state)> led;
        // A picture was taken: its 230400 bytes as they came.
        std::function<void(const std::vector<uint8_t>& picture)> image;
        // A request was refused: why, and its header.
        std::function<void(const std::string& reason, const std::vector<uint8_t>& header)> refused;
    };

    explicit GdpDevice(Sim::VirtualHidDevice description);

    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    // The serial number the display interface gives (at first the HID
    // serial number string of the description).
    void SetDisplaySerial(std::wstring serial) { displaySerial_ = std::move(serial); }
    const std::wstring& DisplaySerial() const { return displaySerial_; }
    // A frame begins (before the simulator's flight loops): the requests
    // held by the pending fault that are due complete now, oldest first.
    void FrameBegins(Sim::PendingRequests& pending);

    const std::array<uint8_t, kGdpLeds>& Leds() const { return leds_; }
    // The last picture taken; empty before the first.
    const std::vector<uint8_t>& Picture() const { return picture_; }
    // Whole requests that came (taken or refused), and of them the refused.
    size_t Requests() const { return requests_; }
    size_t Refused() const { return refused_; }
    // The sizes of the writes that reached the device, failed ones too, and
    // the reads that did.
    const std::vector<uint32_t>& WriteSizes() const { return writeSizes_; }
    size_t Reads() const { return reads_; }
    // Requests whose header came while the response to the one before had
    // not been read out yet: two exchanges on the device at once.
    size_t Overlaps() const { return overlaps_; }
    // Response bytes that no read has taken yet.
    size_t Unread() const { return out_.size(); }
    // Reads and writes left pending and not ended yet.
    size_t HeldRequests() const { return held_.size() + waiting_.size(); }
    // The unplug fault has struck: the device is gone for the plugin.
    bool Pulled() const { return pulled_; }

    Sim::RequestResult OnDisplayRequest(const Sim::DisplayRequest& request,
                                        Sim::PendingRequests& pending) override;
    void OnRequestEnded(Sim::RequestId id) override;
    bool OnFault(Sim::DeviceFault fault, uint32_t arg) override;

private:
    struct Held {
        Sim::RequestId id;
        uint64_t dueFrame;
        Sim::DisplayRequest::Op op;
        uint32_t room;               // a read's
        std::vector<uint8_t> input;  // a write's
    };
    struct Waiting {
        Sim::RequestId id;
        uint32_t room;
    };

    Sim::RequestResult SerialNumber(const Sim::DisplayRequest& request) const;
    // A read: what is there now, or nothing (it waits).
    bool TakeOutput(uint32_t room, std::vector<uint8_t>* bytes);
    // Bytes written: headers and payloads, each whole request answered.
    void Take(const std::vector<uint8_t>& bytes, Sim::PendingRequests& pending);
    void HeaderComplete(Sim::PendingRequests& pending);
    void RequestComplete(Sim::PendingRequests& pending);
    void Refuse(const std::string& reason);
    void Answer(Sim::PendingRequests& pending);
    // Hands queued response bytes to the reads waiting for them.
    void ServeWaiting(Sim::PendingRequests& pending);
    uint32_t Word(size_t index) const;

    Observer observer_;
    std::wstring displaySerial_;
    std::array<uint8_t, kGdpLeds> leds_ = {};
    std::vector<uint8_t> picture_;

    // The request coming in: its header, then its payload.
    std::vector<uint8_t> header_;
    std::vector<uint8_t> payload_;
    uint32_t payloadLeft_ = 0;
    bool inPayload_ = false;
    // Response bytes not read yet, and the reads waiting for some.
    std::deque<uint8_t> out_;
    std::deque<Waiting> waiting_;

    uint32_t ioctlError_ = 0;
    uint32_t writeError_ = 0;
    uint32_t responseExtra_ = 0;
    bool silent_ = false;
    bool unplugArmed_ = false;
    bool pulled_ = false;
    uint32_t pendingFrames_ = 0;
    uint64_t framesBegun_ = 0;
    std::vector<Held> held_;

    size_t requests_ = 0;
    size_t refused_ = 0;
    size_t reads_ = 0;
    size_t overlaps_ = 0;
    std::vector<uint32_t> writeSizes_;
};

}  // namespace Orv::SimDevices

// The gauge display panel of the Avionex: 12 Button-page inputs, and its
// display interface (gdp.h).
#include "sim/devices/gdp.h"

#include <algorithm>
#include <cstdio>

#include "common/device_ids.h"
#include "platform/device_io.h"
#include "platform/types.h"
#include "sim/devices/device_kinds.h"

namespace Orv::SimDevices {

namespace {

// The serial number request needs 128 bytes of output, room for 64 UTF-16 code units
// (kSerialUnits); a shorter serial leaves zero bytes after it, and those act as its terminator.
constexpr size_t kSerialBytes = 128;
// The response fault sends at most this many of the bytes it announces.
constexpr uint32_t kMaxResponseExtra = 1u << 24;
constexpr size_t kSerialUnits = kSerialBytes / 2;

// Header words.
constexpr size_t kWordOne = 1;
// Each word is four bytes, so word 2 starts at byte 8, word 5 at byte 20, and words 7 and 8 at
// bytes 28 and 32.
constexpr size_t kWordLength = 2;
constexpr size_t kWordCommand = 5;
constexpr size_t kWordParameter1 = 7;
constexpr size_t kWordParameter2 = 8;

// Starts from the generic panel description with the gdp vendor and product ids, then marks it as
// having a display interface of the gdp class.
Sim::VirtualHidDevice Describe() {
    Sim::VirtualHidDevice device = PanelDescription(VENDOR_ID_PANELS, PRODUCT_ID_GDP, 12, 0);
    device.hasDisplayInterface = true;
    device.displayClass = GUID_GDP_GLASSLINK_INTERFACE;
    return device;
}

// GdpKind's factory: each plug gets its own GdpDevice built from the description.
std::shared_ptr<Sim::VirtualDevice> Make(const Sim::VirtualHidDevice& description) {
    return std::make_shared<GdpDevice>(description);
}

// Overwrites word index big-endian, bytes 4*index to 4*index+3, so the vector must already be that
// long. Example: index 2, value 5 sets bytes 8 to 11 to 00 00 00 05.
void PutWord(std::vector<uint8_t>* bytes, size_t index, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        (*bytes)[4 * index + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Used for the refusal reason of an unknown command; 0x1F gives "0x1F". Sixteen characters hold
// any 32-bit value.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

// The display serial starts as the HID serial; SetDisplaySerial may replace it later.
GdpDevice::GdpDevice(Sim::VirtualHidDevice description)
    : VirtualDevice(std::move(description)), displaySerial_(Description().serial) {}

Sim::RequestResult GdpDevice::OnDisplayRequest(const Sim::DisplayRequest& request,
                                               Sim::PendingRequests& pending) {
    using Op = Sim::DisplayRequest::Op;
    // These counts are taken before the unplug and write-fault checks, so requests that then fail
    // are counted too.
    if (request.op == Op::Write)
        writeSizes_.push_back(static_cast<uint32_t>(request.input.size()));
    if (request.op == Op::Read)
        ++reads_;
    // Once the unplug fault has struck, every operation fails as not connected, serial requests
    // included.
    if (pulled_)
        return Sim::RequestResult::Fail(Platform::kErrorDeviceNotConnected);
    switch (request.op) {
        case Op::IoControl:
            return SerialNumber(request);
        case Op::Write:
            // A write fault turns the bytes away whole: Take never sees them, so the parse state
            // stays where it was.
            if (writeError_ != 0)
                return Sim::RequestResult::Fail(writeError_);
            // dueFrame lies pendingFrames_ + 1 frames ahead. Example: framesBegun_ 10 and
            // pendingFrames_ 2 give dueFrame 13, and FrameBegins releases the write when its count
            // reaches 13. The input is copied so that its bytes can be taken then.
            if (pendingFrames_ != 0) {
                held_.push_back(
                    {request.id, framesBegun_ + pendingFrames_ + 1, request.op, 0, request.input});
                return Sim::RequestResult::Pending();
            }
            // The bytes are parsed before Written is returned, so the answers to the requests this
            // write completes are already queued, and waiting reads may already have ended.
            Take(request.input, pending);
            return Sim::RequestResult::Written(static_cast<uint32_t>(request.input.size()));
        case Op::Read: {
            if (pendingFrames_ != 0) {
                held_.push_back({request.id,
                                 framesBegun_ + pendingFrames_ + 1,
                                 request.op,
                                 request.outputBytes,
                                 {}});
                return Sim::RequestResult::Pending();
            }
            std::vector<uint8_t> bytes;
            // A read is served at once only when no earlier read is waiting; otherwise it queues
            // behind them, which keeps reads in the order they were issued.
            if (waiting_.empty() && TakeOutput(request.outputBytes, &bytes))
                return Sim::RequestResult::Output(std::move(bytes));
            waiting_.push_back({request.id, request.outputBytes});
            return Sim::RequestResult::Pending();
        }
    }
    // Reached only for an op value the switch does not name.
    return Sim::RequestResult::Fail(Platform::kErrorInvalidFunction);
}

// The checks run in order: control code, then ioctl fault, then output size. A wrong code
// therefore fails with invalid function even while a fault is set.
Sim::RequestResult GdpDevice::SerialNumber(const Sim::DisplayRequest& request) const {
    if (request.code != kGdpGetSerialNumber)
        return Sim::RequestResult::Fail(Platform::kErrorInvalidFunction);
    if (ioctlError_ != 0)
        return Sim::RequestResult::Fail(ioctlError_);
    if (request.outputBytes < kSerialBytes)
        return Sim::RequestResult::Fail(Platform::kErrorInsufficientBuffer);
    // UTF-16, little-endian as Windows keeps it; characters beyond the
    // Basic Multilingual Plane as surrogate pairs where wide characters
    // hold whole code points.
    std::vector<uint16_t> units;
    // Each wchar_t is taken as a code point. Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >>
    // 10 is 0x3D, giving 0xD83D, and 0xF600 & 0x3FF is 0x200, giving 0xDE00. Where wchar_t has 16
    // bits, no value exceeds 0xFFFF.
    for (wchar_t c : displaySerial_) {
        auto code = static_cast<uint32_t>(c);
        if (code > 0xFFFF) {
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    // A serial of 64 or more units fills the whole buffer, so no terminator follows it.
    units.resize(std::min(units.size(), kSerialUnits));
    std::vector<uint8_t> output(kSerialBytes, 0);
    // The low byte of each unit comes first; units not written stay zero from the fill above.
    for (size_t i = 0; i < units.size(); ++i) {
        output[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        output[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return Sim::RequestResult::Output(std::move(output));
}

// While silent, reads get nothing even with bytes queued. At most room bytes come off the front,
// so a 44-byte response read with room 20 arrives as 20, 20 and 4.
bool GdpDevice::TakeOutput(uint32_t room, std::vector<uint8_t>* bytes) {
    if (silent_ || out_.empty() || room == 0)
        return false;
    size_t n = std::min<size_t>(room, out_.size());
    bytes->assign(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
}

// Waiting reads are ended oldest first. The loop stops at the first read that finds nothing,
// leaving it at the front so later reads cannot overtake it.
void GdpDevice::ServeWaiting(Sim::PendingRequests& pending) {
    while (!waiting_.empty()) {
        std::vector<uint8_t> bytes;
        if (!TakeOutput(waiting_.front().room, &bytes))
            return;
        Sim::RequestId id = waiting_.front().id;
        // The read is popped before End, since ending a request may call OnRequestEnded, which
        // erases from waiting_ by id.
        waiting_.pop_front();
        pending.End(id, Sim::RequestResult::Output(std::move(bytes)));
    }
}

// Only meaningful once header_ holds all 44 bytes; Take and the completion methods call it only
// then.
uint32_t GdpDevice::Word(size_t index) const {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | header_[4 * index + i];
    return value;
}

// One write may hold part of a request or several whole ones. Example: 60 bytes arriving with
// nothing pending put 44 into the header and 16 into the payload.
void GdpDevice::Take(const std::vector<uint8_t>& bytes, Sim::PendingRequests& pending) {
    size_t at = 0;
    // Stops mid-write once HeaderComplete has pulled the device; the bytes left over are dropped.
    while (at < bytes.size() && !pulled_) {
        if (!inPayload_) {
            // What the header still lacks, so a header split across writes carries on where it
            // stopped.
            size_t n = std::min(kGdpHeaderSize - header_.size(), bytes.size() - at);
            header_.insert(header_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            if (header_.size() == kGdpHeaderSize)
                HeaderComplete(pending);
            // HeaderComplete may have started a payload, answered a refusal (header_ cleared, not
            // in payload) or pulled the device; the loop checks again.
            continue;
        }
        // payloadLeft_ is at most kGdpImageSize here, so n fits in the uint32_t it is subtracted
        // from.
        size_t n = std::min<size_t>(payloadLeft_, bytes.size() - at);
        // Only a picture's payload is kept; another is read and dropped.
        if (Word(kWordCommand) == kGdpSetImage)
            payload_.insert(payload_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        payloadLeft_ -= static_cast<uint32_t>(n);
        // A zero-length payload never arrives here; HeaderComplete completes that request itself.
        if (payloadLeft_ == 0)
            RequestComplete(pending);
    }
}

void GdpDevice::HeaderComplete(Sim::PendingRequests& pending) {
    // The unplug fault strikes only when a whole header has come. The header is dropped unanswered
    // and not counted as a request.
    if (unplugArmed_) {
        // Pulled out now: nothing more of this exchange happens.
        unplugArmed_ = false;
        pulled_ = true;
        header_.clear();
        return;
    }
    // Response bytes still unread when a new header completes count as one overlap.
    if (!out_.empty())
        ++overlaps_;
    uint32_t length = Word(kWordLength);
    // An over-long length is answered straight from its header, with no payload read, so the bytes
    // after it are parsed as the next header.
    if (length > kGdpImageSize) {
        Refuse("payload length " + std::to_string(length) + " is no request's");
        Answer(pending);
        return;
    }
    payloadLeft_ = length;
    inPayload_ = true;
    payload_.clear();
    // Only a picture keeps its payload; length is at most 230400 here.
    if (Word(kWordCommand) == kGdpSetImage)
        payload_.reserve(length);
    // A request with no payload, such as SET_LED, is complete with its header.
    if (length == 0)
        RequestComplete(pending);
}

// The header is checked only now, after the payload has been consumed, so a refused request still
// has its announced payload read and dropped.
void GdpDevice::RequestComplete(Sim::PendingRequests& pending) {
    inPayload_ = false;
    uint32_t length = Word(kWordLength);
    uint32_t command = Word(kWordCommand);
    uint32_t parameter1 = Word(kWordParameter1);
    uint32_t parameter2 = Word(kWordParameter2);
    bool wellFormed = Word(0) == 0 && Word(kWordOne) == 1;
    // Words 3, 4, 6, 9 and 10 must be zero; words 2, 5, 7 and 8 are checked per command below.
    for (size_t word : {3u, 4u, 6u, 9u, 10u})
        wellFormed = wellFormed && Word(word) == 0;
    if (!wellFormed) {
        Refuse("bad header");
    } else if (command == kGdpSetLed) {
        // Example: LED 9 or state 2 is refused; LED 3 with state 1 stores 1 in leds_[3].
        if (length != 0 || parameter1 >= kGdpLeds || parameter2 > 1) {
            Refuse("bad LED request");
        } else {
            leds_[parameter1] = static_cast<uint8_t>(parameter2);
            // The observer is called even when the LED keeps its state.
            if (observer_.led)
                observer_.led(static_cast<int>(parameter1), parameter2);
        }
    } else if (command == kGdpSetImage) {
        // Any other length is still read in full and then refused here.
        if (length != kGdpImageSize || parameter1 != 0 || parameter2 != 0) {
            Refuse("bad image request");
        } else {
            picture_ = payload_;
            if (observer_.image)
                observer_.image(picture_);
        }
    } else {
        Refuse("unknown command " + Hex(command));
    }
    // Every whole request reaches Answer, taken or refused.
    payload_.clear();
    Answer(pending);
}

void GdpDevice::Refuse(const std::string& reason) {
    ++refused_;
    // The header is passed as it came; Answer clears it only afterwards.
    if (observer_.refused)
        observer_.refused(reason, header_);
}

// The parse state is reset before the silent check, so the next written bytes start a fresh header
// even while answers are dropped.
void GdpDevice::Answer(Sim::PendingRequests& pending) {
    ++requests_;
    std::vector<uint8_t> response = header_;
    header_.clear();
    inPayload_ = false;
    payloadLeft_ = 0;
    // While silent the request is still counted, but nothing is queued and waiting reads stay
    // pending.
    if (silent_)
        return;
    // Example: responseExtra_ 3 makes bytes 8 to 11 read 00 00 00 03, and bytes 0, 1 and 2 follow
    // the header.
    PutWord(&response, kWordLength, responseExtra_);
    out_.insert(out_.end(), response.begin(), response.end());
    // The count above is responseExtra_ in full, but at most kMaxResponseExtra bytes follow; the
    // uint8_t cast makes the values run modulo 256.
    for (uint32_t i = 0; i < std::min(responseExtra_, kMaxResponseExtra); ++i)
        out_.push_back(static_cast<uint8_t>(i));
    ServeWaiting(pending);
}

void GdpDevice::FrameBegins(Sim::PendingRequests& pending) {
    // The count goes up first, so a request whose dueFrame equals the new count is due now.
    ++framesBegun_;
    // Ending a request may call OnRequestEnded: take the due ones out first.
    auto notDue = [this](const Held& held) { return held.dueFrame > framesBegun_; };
    // Not-due requests go to the front and due ones to the back, each keeping its order, so due
    // requests complete oldest first.
    auto split = std::stable_partition(held_.begin(), held_.end(), notDue);
    std::vector<Held> due(std::make_move_iterator(split), std::make_move_iterator(held_.end()));
    held_.erase(split, held_.end());
    for (Held& request : due) {
        // If an earlier due write pulled the device, the rest fail as not connected.
        if (pulled_) {
            pending.End(request.id, Sim::RequestResult::Fail(Platform::kErrorDeviceNotConnected));
            continue;
        }
        if (request.op == Sim::DisplayRequest::Op::Write) {
            auto size = static_cast<uint32_t>(request.input.size());
            // A write's bytes are taken only when End reports the request was still open, so a
            // cancelled write changes nothing.
            if (pending.End(request.id, Sim::RequestResult::Written(size)))
                Take(request.input, pending);
            continue;
        }
        std::vector<uint8_t> bytes;
        // A due read follows the same rule as a new one: it is served now only when no read is
        // ahead of it.
        if (waiting_.empty() && TakeOutput(request.room, &bytes))
            pending.End(request.id, Sim::RequestResult::Output(std::move(bytes)));
        else
            waiting_.push_back({request.id, request.room});
    }
}

// A request ended elsewhere leaves both queues, so it is neither completed nor served later; an
// unknown id changes nothing.
void GdpDevice::OnRequestEnded(Sim::RequestId id) {
    std::erase_if(held_, [id](const Held& held) { return held.id == id; });
    std::erase_if(waiting_, [id](const Waiting& waiting) { return waiting.id == id; });
}

// gdp-only faults return true here. Pending is stored and then passed on, like every other fault,
// to the generic model, whose answer is returned.
bool GdpDevice::OnFault(Sim::DeviceFault fault, uint32_t arg) {
    switch (fault) {
        case Sim::DeviceFault::IoControl:
            ioctlError_ = arg;
            return true;
        case Sim::DeviceFault::Write:
            writeError_ = arg;
            return true;
        case Sim::DeviceFault::Response:
            responseExtra_ = arg;
            return true;
        case Sim::DeviceFault::Silent:
            // Any nonzero argument silences the device; 0 restores answers from the next request
            // on.
            silent_ = arg != 0;
            return true;
        case Sim::DeviceFault::Unplug:
            // This only arms the fault; HeaderComplete pulls the device when the next whole header
            // arrives.
            unplugArmed_ = true;
            return true;
        case Sim::DeviceFault::Pending:
            pendingFrames_ = arg;
            break;
        default:
            break;
    }
    return VirtualDevice::OnFault(fault, arg);
}

// Built once on first call as a function-local static and returned by reference.
const DeviceKind& GdpKind() {
    static const DeviceKind kind{"gdp", true, &Describe, &Make};
    return kind;
}

}  // namespace Orv::SimDevices

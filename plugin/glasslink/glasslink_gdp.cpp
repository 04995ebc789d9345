/*
 * Carries out the display's request and response exchanges over an overlapped device handle.
 * SetLed and SetImage each build a header with InitMsgHeader and write it (and the picture)
 * through IoWrite. They then call GetResult, which reads the response through IoRead and discards
 * its trailing bytes with EatBytes. IoRead and IoWrite both go through Transfer, which starts one
 * overlapped request and waits on it. The lock is taken at every level, so each step also holds it
 * when called directly; active and the abandon slot are checked between steps, so Uninitialize or
 * the caller's event cuts an exchange short.
 */
#include "plugin/glasslink/glasslink_gdp.h"

#include <algorithm>
#include <utility>

#include "plugin/core/trace.h"
#include "plugin/devices/overlapped_request.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GLASSLINK;

// Word positions of a header.
constexpr size_t kWordOne = 1;
// Word n occupies bytes 4n to 4n + 3: word 2, the length, is bytes 8 to 11.
constexpr size_t kWordLength = 2;
constexpr size_t kWordCommand = 5;
constexpr size_t kWordParameter1 = 7;
constexpr size_t kWordParameter2 = 8;

}  // namespace

CGlassLinkGdp::CGlassLinkGdp(const std::wstring& path)
    : CGlassLink(path),
      lock(Platform::Sync().CreateLock()),
      serialLock(Platform::Sync().CreateLock()) {
    ORV_TRACE_SCOPE(kKeyword);
}

CGlassLinkGdp::~CGlassLinkGdp() {
    ORV_TRACE_SCOPE(kKeyword);
    // The handle closes with its owner.
}

bool CGlassLinkGdp::Initialize() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(lock.get());
    Platform::ScopedDevice opened(Platform::DeviceIo().Open(devicePath.c_str(), true));
    // Taken straight after Open, before anything else can overwrite the thread's last error.
    uint32_t error = Platform::Sync().GetLastError();
    // Assigning over the member closes any handle held before, under the lock.
    device = std::move(opened);
    if (!device) {
        active = false;
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in creating the overlapped device %s due to %d", devicePath.c_str(),
                   static_cast<int>(error));
        return false;
    }
    // Set only once the handle is in place, so no exchange starts on a null device.
    active = true;
    InitSerialNumber();
    return true;
}

void CGlassLinkGdp::Uninitialize() {
    ORV_TRACE_SCOPE(kKeyword);
    // An exchange in flight holds the lock: it sees this between its steps
    // and stops after the read or write it is waiting for.
    active = false;
    // Waits for an exchange in flight to release the lock, so the handle is never closed under a
    // pending request.
    Platform::LockGuard hold(lock.get());
    device.reset();
}

std::wstring CGlassLinkGdp::GetSerialNumber() const {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(serialLock.get());
    return serialNumber;
}

void CGlassLinkGdp::InitSerialNumber() {
    ORV_TRACE_SCOPE(kKeyword);
    // A second, non-overlapped handle, so the I/O control completes synchronously with no
    // overlapped block; it closes when this function returns.
    Platform::ScopedDevice synchronous(Platform::DeviceIo().Open(devicePath.c_str(), false));
    if (!synchronous) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in creating the non overlapped device %s due to %d", devicePath.c_str(),
                   static_cast<int>(Platform::Sync().GetLastError()));
        return;
    }
    std::array<uint8_t, kGdpSerialNumberBytes> buffer = {};
    uint32_t returned = 0;
    if (!Platform::DeviceIo().IoControl(synchronous.get(), IOCTL_GDP_GET_SERIAL_NUMBER, nullptr, 0,
                                        buffer.data(), kGdpSerialNumberBytes, &returned, nullptr)) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"Failed in getting the serial number from the device %s due to %d",
                   devicePath.c_str(), static_cast<int>(Platform::Sync().GetLastError()));
        return;
    }
    // UTF-16 in the device's byte order (little-endian, as Windows keeps
    // it), up to the first zero character: at most the 64 that fit.
    std::wstring text;
    // Stops at i = 126, so the pairs read run from bytes 0-1 to bytes 126-127: 64 units. Each unit
    // is low byte first: bytes 41 00 give 0x0041.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
        char32_t unit = static_cast<char32_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0)
            break;
        if constexpr (sizeof(wchar_t) == 2) {
            text.push_back(static_cast<wchar_t>(unit));
        } else {
            // A wide character holds a whole code point here: pairs of
            // surrogates are joined; a lone one cannot be kept as it is.
            bool high = unit >= 0xD800 && unit <= 0xDBFF;
            bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            // Looks at the following unit only to join a pair; past the end it is 0, which is no
            // low surrogate.
            char32_t next = i + 3 < buffer.size()
                                ? static_cast<char32_t>(buffer[i + 2] | (buffer[i + 3] << 8))
                                : 0;
            if (high && next >= 0xDC00 && next <= 0xDFFF) {
                // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                // and i then skips the low half.
                text.push_back(
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                i += 2;
            } else {
                text.push_back(static_cast<wchar_t>(high || low ? 0xFFFD : unit));
            }
        }
    }
    // Only the finished text is stored, under serialLock, so GetSerialNumber never sees a partial
    // value and the failures above leave the old one.
    Platform::LockGuard serialHold(serialLock.get());
    serialNumber = std::move(text);
}

void CGlassLinkGdp::InitMsgHeader(GdpMessageHeader* header, uint32_t payloadLength,
                                  uint32_t command, uint32_t parameter1, uint32_t parameter2) {
    ORV_TRACE_SCOPE(kKeyword);
    // Zeroing first leaves every word other than 1, 2, 5, 7 and 8 at zero.
    header->fill(0);
    const std::pair<size_t, uint32_t> words[] = {
        {kWordOne, 1},
        {kWordLength, payloadLength},
        {kWordCommand, command},
        {kWordParameter1, parameter1},
        {kWordParameter2, parameter2},
    };
    // Most significant byte first: a payload length of 230400 (0x00038400) fills bytes 8 to 11
    // with 00 03 84 00.
    for (const auto& [word, value] : words)
        for (size_t i = 0; i < 4; ++i)
            (*header)[4 * word + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

namespace {

// An exchange's abandon event, held in the object's slot for its reads and
// writes.
class AbandonScope {
public:
    // Publishes the event for Transfer, GetResult and EatBytes to watch during this exchange.
    AbandonScope(Platform::Handle& slot, Platform::Handle event) : slot_(slot) { slot_ = event; }
    // Clears the slot on every return path, so a later exchange without an event is never cut
    // short by this one's. SetLed and SetImage declare the scope after their lock guard, so the
    // slot is cleared before the lock is released.
    ~AbandonScope() { slot_ = nullptr; }
    AbandonScope(const AbandonScope&) = delete;
    AbandonScope& operator=(const AbandonScope&) = delete;

private:
    Platform::Handle& slot_;
};

}  // namespace

void CGlassLinkGdp::SetLed(int32_t index, uint8_t state, Platform::Handle abandonEvent) {
    ORV_TRACE_SCOPE(kKeyword);
    // Checked before the lock, so a bad index never waits for an exchange in progress.
    if (index < 0 || index >= kGdpLedCount)
        return;
    Platform::LockGuard hold(lock.get());
    if (!active)
        return;
    AbandonScope scope(abandon, abandonEvent);
    uint8_t& stored = ledStates[static_cast<size_t>(index)];
    // Compared with the state last written; a new object starts with all nine stored as 0, so a
    // first request to turn an LED off sends nothing.
    if (stored == state)
        return;
    GdpMessageHeader header;
    InitMsgHeader(&header, 0, GDP_COMMAND_SET_LED, static_cast<uint32_t>(index), state);
    uint32_t written = 0;
    if (IoWrite(header.data(), kGdpHeaderBytes, &written) != 1)
        return;  // the stored state stays, so the next call sends again
    // Its result is not used: once the request was written the state counts as sent, response or
    // not.
    GetResult();
    stored = state;
}

int32_t CGlassLinkGdp::SetImage(const uint8_t* bytes, size_t size, Platform::Handle abandonEvent) {
    ORV_TRACE_SCOPE(kKeyword);
    // Refused before the lock is taken, so a wrong size never waits for another exchange; the
    // trace shows 0 bytes for a null pointer.
    if (bytes == nullptr || size != kGdpImageBytes) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   L"The image has %zu bytes; the device takes %u", bytes == nullptr ? 0 : size,
                   static_cast<unsigned>(kGdpImageBytes));
        return 0;
    }
    Platform::LockGuard hold(lock.get());
    if (!active)
        return 0;
    AbandonScope scope(abandon, abandonEvent);
    GdpMessageHeader header;
    InitMsgHeader(&header, kGdpImageBytes, GDP_COMMAND_SET_IMAGE, 0, 0);
    uint32_t written = 0;
    if (IoWrite(header.data(), kGdpHeaderBytes, &written) != 1)
        return 0;
    // Only reached when the header went out; a failed header write sends no payload.
    if (IoWrite(bytes, kGdpImageBytes, &written) != 1)
        return 0;
    // A failed write above returns 0 without reading any response.
    return GetResult();
}

int32_t CGlassLinkGdp::GetResult() {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(lock.get());
    GdpMessageHeader response;
    // Each failed read uses one of the ten attempts; the loop also stops as soon as Uninitialize
    // clears active or the abandon event is set.
    for (int attempt = 0; attempt < kGdpResponseAttempts && active && !Abandoned(); ++attempt) {
        response.fill(0);
        uint32_t read = 0;
        if (IoRead(response.data(), kGdpHeaderBytes, &read) != 1)
            continue;
        // The count of the bytes that follow, big-endian as every word.
        uint32_t count = 0;
        // Fewer than 12 bytes read leave the count at 0. Example: bytes 8 to 11 of 00 00 05 DC
        // give 1500.
        if (read >= 4 * (kWordLength + 1))
            for (size_t i = 0; i < 4; ++i)
                count = (count << 8) | response[4 * kWordLength + i];
        EatBytes(static_cast<int32_t>(count));
        // A response counts as received even when EatBytes stops early.
        return 1;
    }
    return 0;
}

void CGlassLinkGdp::EatBytes(int32_t count) {
    ORV_TRACE_SCOPE(kKeyword);
    Platform::LockGuard hold(lock.get());
    std::array<uint8_t, kGdpScratchBytes> scratch;
    int32_t remaining = count;
    // With 1500 to discard, the reads ask for 1024 and then 476.
    while (remaining > 0 && active && !Abandoned()) {
        uint32_t want = std::min(static_cast<uint32_t>(remaining), kGdpScratchBytes);
        uint32_t read = 0;
        if (IoRead(scratch.data(), want, &read) != 1)
            return;
        if (read == 0) {
            WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                       L"The device sent nothing of the %d bytes left of its response",
                       static_cast<int>(remaining));
            return;
        }
        // A read that reports more than want is counted as want, so it removes no more than was
        // asked.
        remaining -= static_cast<int32_t>(std::min(read, want));
    }
}

int32_t CGlassLinkGdp::IoRead(void* buffer, uint32_t size, uint32_t* transferred) {
    ORV_TRACE_SCOPE(kKeyword);
    return Transfer(false, buffer, nullptr, size, transferred);
}

int32_t CGlassLinkGdp::IoWrite(const void* buffer, uint32_t size, uint32_t* transferred) {
    ORV_TRACE_SCOPE(kKeyword);
    return Transfer(true, nullptr, buffer, size, transferred);
}

bool CGlassLinkGdp::Abandoned() const {
    // A zero-timeout wait tests whether the event is set without blocking.
    return abandon != nullptr &&
           Platform::Sync().WaitForSingleObject(abandon, 0) == Platform::kWaitObject0;
}

uint8_t CGlassLinkGdp::LedState(int32_t index) const {
    ORV_TRACE_SCOPE(kKeyword);
    if (index < 0 || index >= kGdpLedCount)
        return 0;
    // Under the lock, so it reads a state that SetLed has finished writing.
    Platform::LockGuard hold(lock.get());
    return ledStates[static_cast<size_t>(index)];
}

int32_t CGlassLinkGdp::Transfer(bool write, void* readInto, const void* writeFrom, uint32_t size,
                                uint32_t* transferred) {
    ORV_TRACE_SCOPE(kKeyword);
    const bool read = !write;
    // Zeroed first, so every failing return leaves 0 bytes reported.
    if (transferred != nullptr)
        *transferred = 0;
    Platform::LockGuard hold(lock.get());
    // After Uninitialize the handle may be closed; this is reported as an invalid handle without
    // touching the device.
    if (!active || !device) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   read ? L"ReadFile failed due to %d" : L"WriteFile failed due to %d",
                   static_cast<int>(Platform::kErrorInvalidHandle));
        return 0;
    }
    // A new manual-reset event and a zeroed block for each request.  The
    // request is declared after the buffer's owner (the caller) and the
    // handle (a member), and so goes first.
    COverlappedRequest request(COverlappedRequest::Reset::Manual);
    COverlappedRequest::Status status = read ? request.StartRead(device.get(), readInto, size)
                                             : request.StartWrite(device.get(), writeFrom, size);
    if (status == COverlappedRequest::Status::Failed) {
        WriteTrace(TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                   read ? L"ReadFile failed due to %d" : L"WriteFile failed due to %d",
                   static_cast<int>(request.Error()));
        return 0;
    }
    if (status == COverlappedRequest::Status::Pending) {
        uint32_t wait = Platform::kWaitObject0;
        // With an abandon event both are waited on together; index 1 being set means the caller
        // gave up first.
        if (abandon != nullptr) {
            const Platform::Handle events[] = {request.Event(), abandon};
            wait = Platform::Sync().WaitForMultipleObjects(2, events, false, kGdpIoTimeoutMs);
            if (wait == Platform::kWaitObject0 + 1) {
                WriteTrace(
                    TRACE_LEVEL_EVENT, kKeyword, TRACE_KIND_MESSAGE,
                    read ? L"The read request was abandoned" : L"The write request was abandoned");
                // The request's buffer must not be written after return, so the request is
                // cancelled and its completion collected before it goes.
                Platform::DeviceIo().CancelIo(device.get());
                request.Collect();
                return 0;
            }
        } else {
            wait = Platform::Sync().WaitForSingleObject(request.Event(), kGdpIoTimeoutMs);
        }
        // Covers a timeout after 500 ms and any failed wait.
        if (wait != Platform::kWaitObject0) {
            WriteTrace(
                TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                read ? L"The read request failed due to %d" : L"The write request failed due to %d",
                static_cast<int>(wait));
            // This thread's requests on the handle: this one only.
            Platform::DeviceIo().CancelIo(device.get());
            request.Collect();
            return 0;
        }
        // The event being set means the request ended; Poll tells success from an error.
        status = request.Poll();
        if (status != COverlappedRequest::Status::Done) {
            // Ended with an error of its own (cancelled, the device gone).
            // Still running after its event was set cannot be; it is
            // cancelled and collected when the request goes.
            WriteTrace(
                TRACE_LEVEL_FAILURE, kKeyword, TRACE_KIND_MESSAGE,
                read ? L"The read request failed due to %d" : L"The write request failed due to %d",
                static_cast<int>(request.Error()));
            return 0;
        }
    }
    // A completed request may move fewer bytes than asked; callers get the actual count.
    if (transferred != nullptr)
        *transferred = request.Transferred();
    return 1;
}

}  // namespace Orv

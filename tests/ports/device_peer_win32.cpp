// The device peer on Windows: the server end of a byte-mode named pipe,
// whose client end the port opens as the device.
#include <atomic>
#include <string>
#include <utility>

#include "platform/win32/win32.h"
#include "tests/ports/device_peer.h"

namespace Orv::PortTest {
namespace {

// Size in bytes of both the in and out buffer of the pipe's only instance.
constexpr DWORD kPipeBuffer = 4096;

class PipePeer final : public DevicePeer {
public:
    PipePeer(std::wstring path, HANDLE server) : path_(std::move(path)), server_(server) {}
    ~PipePeer() override { Disconnect(); }

    const std::wstring& Path() const override { return path_; }

    bool Send(const std::vector<uint8_t>& bytes) override {
        if (server_ == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // Await blocks until the overlapped write completes, so Send returns only after the pipe
        // has taken the write or failed. It is true only when every byte went.
        return Await(::WriteFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                                 Fresh()),
                     &written) &&
               written == bytes.size();
    }

    // As on the simulation platform, bytes held back by Receive come first, then whatever sits in
    // the pipe, without waiting.
    std::vector<uint8_t> Take() override {
        std::vector<uint8_t> bytes = std::move(received_);
        received_.clear();
        std::vector<uint8_t> more = TakeWaiting();
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    }

    // Each pass asks only for the bytes still missing, so nothing past count is read from the
    // pipe. Each wait gets only the time left. Example: count 8, 3 held, 40 of 100 ms spent reads
    // up to 5 bytes and waits at most 60 ms.
    bool Receive(size_t count, uint32_t timeoutMs, std::vector<uint8_t>* bytes) override {
        ULONGLONG start = ::GetTickCount64();
        while (received_.size() < count) {
            if (server_ == INVALID_HANDLE_VALUE)
                return false;
            ULONGLONG spent = ::GetTickCount64() - start;
            if (spent >= timeoutMs)
                return false;
            std::vector<uint8_t> chunk(count - received_.size());
            BOOL done = ::ReadFile(server_, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr,
                                   Fresh());
            if (!done && ::GetLastError() != ERROR_IO_PENDING)
                return false;  // a broken pipe: the port closed its end
            DWORD read = 0;
            if (::WaitForSingleObject(event_, static_cast<DWORD>(timeoutMs - spent)) !=
                WAIT_OBJECT_0) {
                ::CancelIoEx(server_, &overlapped_);
                // A read that ended meanwhile still brought its bytes.
                if (::GetOverlappedResult(server_, &overlapped_, &read, TRUE))
                    received_.insert(received_.end(), chunk.begin(), chunk.begin() + read);
                return false;
            }
            // A read may bring fewer bytes than asked; the loop goes on for the rest.
            if (!::GetOverlappedResult(server_, &overlapped_, &read, FALSE))
                return false;
            received_.insert(received_.end(), chunk.begin(), chunk.begin() + read);
        }
        bytes->assign(received_.begin(), received_.begin() + static_cast<ptrdiff_t>(count));
        received_.erase(received_.begin(), received_.begin() + static_cast<ptrdiff_t>(count));
        return true;
    }

    // Closing the server end ends the port's requests in flight. Both handles are reset, so the
    // destructor's second call closes nothing twice.
    void Disconnect() override {
        if (server_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(server_);
        server_ = INVALID_HANDLE_VALUE;
        if (event_ != nullptr)
            ::CloseHandle(event_);
        event_ = nullptr;
    }

private:
    // The bytes waiting in the pipe now, without waiting for more.
    std::vector<uint8_t> TakeWaiting() {
        std::vector<uint8_t> bytes;
        DWORD waiting = 0;
        // PeekNamedPipe counts the bytes available without removing them; a failure or a count of
        // zero gives an empty result.
        if (server_ == INVALID_HANDLE_VALUE ||
            !::PeekNamedPipe(server_, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
            return bytes;
        bytes.resize(waiting);
        DWORD read = 0;
        // The counted bytes are already in the pipe, so this read should not wait for more; a
        // failed read gives nothing back.
        if (!Await(::ReadFile(server_, bytes.data(), waiting, nullptr, Fresh()), &read))
            read = 0;
        bytes.resize(read);
        return bytes;
    }

    // The server end is overlapped (a synchronous end would serialise the
    // peer's calls behind each other); each call is waited for at once.
    OVERLAPPED* Fresh() {
        // The event is made on first use as manual-reset and unsignalled, then shared by every
        // later operation. Zeroing overlapped_ drops the state of the previous operation.
        if (event_ == nullptr)
            event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_;
        return &overlapped_;
    }

    bool Await(BOOL started, DWORD* moved) {
        // ERROR_IO_PENDING means the operation is still running; the blocking result call then
        // waits for it and reports the bytes moved.
        if (!started && ::GetLastError() != ERROR_IO_PENDING)
            return false;
        return ::GetOverlappedResult(server_, &overlapped_, moved, TRUE) != FALSE;
    }

    std::wstring path_;
    HANDLE server_;
    HANDLE event_ = nullptr;
    // Only one operation at a time may use this and event_, which is why every call is waited for
    // before the next starts.
    OVERLAPPED overlapped_{};
    std::vector<uint8_t> received_;  // read from the pipe, not handed out yet
};

}  // namespace

std::unique_ptr<DevicePeer> DevicePeer::Create() {
    // The process id and an atomic per-process counter give each peer its own name, even when
    // Create runs on several threads. Example: the third peer in process 1234 gets
    // orv-device-1234-3.
    static std::atomic<int> serial{0};
    std::wstring path = L"\\\\.\\pipe\\orv-device-" + std::to_wstring(::GetCurrentProcessId()) +
                        L"-" + std::to_wstring(++serial);
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name already exists, and a limit of
    // one instance lets only a single client, the port, connect.
    HANDLE server = ::CreateNamedPipeW(
        path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<PipePeer>(std::move(path), server);
}

}  // namespace Orv::PortTest

// The device peer on the simulation platform: a loopback device on the
// virtual device bus, opened through its display interface path.
#include "platform/sim/sim_devices.h"
#include "platform/sync.h"
#include "tests/ports/device_peer.h"

namespace Orv::PortTest {
namespace {

class LoopbackPeer final : public DevicePeer {
public:
    // The path is worked out once from the id and kept, so Path hands back the same reference for
    // the peer's whole life.
    explicit LoopbackPeer(Sim::DeviceId id) : id_(id), path_(Sim::DisplayInterfacePath(id)) {}
    // Unplugging in the destructor takes each peer's loopback device off the bus; the plugged_
    // flag keeps an earlier Disconnect from unplugging it a second time.
    ~LoopbackPeer() override { Disconnect(); }

    const std::wstring& Path() const override { return path_; }
    bool Send(const std::vector<uint8_t>& bytes) override {
        // Once disconnected, this fails without touching the bus.
        return plugged_ && Sim::LoopbackPush(id_, bytes);
    }
    std::vector<uint8_t> Take() override {
        // Bytes that Receive held back come before what the bus holds now, so the port's write
        // order is kept; the clear leaves received_ empty after the move.
        std::vector<uint8_t> bytes = std::move(received_);
        received_.clear();
        std::vector<uint8_t> more = Sim::LoopbackTake(id_);
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    }
    // Polls the bus every millisecond, draining it into received_ on each pass before any check.
    // So a count already met returns true even after unplugging or with a timeout of zero.
    // Example: count 4, 3 held and 2 arriving gives out 4 and keeps 1.
    bool Receive(size_t count, uint32_t timeoutMs, std::vector<uint8_t>* bytes) override {
        uint32_t start = Platform::Sync().GetTickCount();
        for (;;) {
            std::vector<uint8_t> more = Sim::LoopbackTake(id_);
            received_.insert(received_.end(), more.begin(), more.end());
            if (received_.size() >= count) {
                bytes->assign(received_.begin(), received_.begin() + static_cast<long>(count));
                received_.erase(received_.begin(), received_.begin() + static_cast<long>(count));
                return true;
            }
            // Unsigned subtraction keeps the elapsed time right across a wrap of the 32-bit tick
            // count.
            if (!plugged_ || Platform::Sync().GetTickCount() - start >= timeoutMs)
                return false;
            Platform::Sync().Sleep(1);
        }
    }
    void Disconnect() override {
        if (plugged_)
            Sim::UnplugDevice(id_);
        plugged_ = false;
    }

private:
    Sim::DeviceId id_;
    std::wstring path_;
    bool plugged_ = true;
    std::vector<uint8_t> received_;  // taken from the bus, not handed out yet
};

}  // namespace

std::unique_ptr<DevicePeer> DevicePeer::Create() {
    // An id of 0 means the bus could not plug a device.
    Sim::DeviceId id = Sim::PlugLoopbackDevice();
    if (id == 0)
        return nullptr;
    return std::make_unique<LoopbackPeer>(id);
}

}  // namespace Orv::PortTest

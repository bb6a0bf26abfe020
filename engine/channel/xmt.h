#pragma once

#include "common/platform/worker_thread.h"
#include "engine/channel/channel_host.h"

#include <atomic>
#include <cstdint>

namespace vx {

// The transmit thread: writes what the other threads put into "Tx" to the serial port,
// shows it on the monitor (not raw link traffic) and follows "+++" / "ATO" in `OnLine`.
class TXmt final : public WorkerThread {
public:
    static constexpr uint16_t kBlock = 4096;
    static constexpr uint32_t kIdleWaitMs = 440;
    static constexpr uint32_t kRetryMs = 220;

    TXmt(ChannelHost& window, std::atomic<int32_t>& step, std::atomic<uint8_t>& alive);
    ~TXmt() override;

protected:
    void Execute() override;

private:
    void Send(const uint8_t* block, uint16_t length);

    ChannelHost& window_;
    std::atomic<int32_t>& step_;
    std::atomic<uint8_t>& alive_;
};

} // namespace vx

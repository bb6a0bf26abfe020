#pragma once

#include "common/platform/worker_thread.h"
#include "engine/channel/channel_host.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vx {

// The transmit thread: writes what the other threads put into "Tx" to the serial port,
// shows it on the monitor (not raw link traffic) and follows "+++" / "ATO" in `OnLine`.
// The escape "+++" goes out only after the line has been quiet for the guard time.
class TXmt final : public WorkerThread {
public:
    static constexpr uint16_t kBlock = 4096;
    static constexpr uint32_t kIdleWaitMs = 440;
    static constexpr uint32_t kRetryMs = 220;
    // A modem takes "+++" as the escape only after a guard time of silence (one second by
    // default); the margin covers the port thread's own delay in writing the block before.
    static constexpr std::chrono::milliseconds kEscapeGuard{1200};

    TXmt(ChannelHost& window, std::atomic<int32_t>& step, std::atomic<uint8_t>& alive);
    ~TXmt() override;

protected:
    void Execute() override;

private:
    void Send(const uint8_t* block, uint16_t length);
    // Until the guard time has passed since the last block went to the port.
    void WaitForQuietLine();

    ChannelHost& window_;
    std::atomic<int32_t>& step_;
    std::atomic<uint8_t>& alive_;
    std::optional<std::chrono::steady_clock::time_point> lastWrite_;
};

} // namespace vx

#pragma once

#include "common/platform/worker_thread.h"
#include "engine/channel/channel_host.h"

#include <atomic>
#include <cstdint>

namespace vx {

// The receive thread: takes each block the serial port delivered ("Rt"), keeps the channel
// record in step with the modem's result codes, shows the block on the monitor and passes
// the edited text to the modem thread ("Rx").
class TRcv final : public WorkerThread {
public:
    static constexpr uint16_t kBlock = 4096;
    static constexpr uint32_t kIdleWaitMs = 440;

    TRcv(ChannelHost& window, std::atomic<int32_t>& step, std::atomic<uint8_t>& alive);
    ~TRcv() override;

protected:
    void Execute() override;

private:
    void Handle(const uint8_t* block, uint16_t length);

    ChannelHost& window_;
    std::atomic<int32_t>& step_;
    std::atomic<uint8_t>& alive_;
};

} // namespace vx

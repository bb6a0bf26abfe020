/*
 * Runs the transmit loop of one channel. Execute takes at most one block from the Tx queue
 * whenever the port has no write pending. Send marks the record, shows the block unless it is raw
 * link traffic, and retries the write until the port accepts it. Send then updates OnLine from the
 * modem escape and return commands. The step counter and alive byte are shared with the watchdog.
 */
#include "engine/channel/xmt.h"

#include "common/services/comm.h"

#include <string_view>

namespace vx {

TXmt::TXmt(ChannelHost& window, std::atomic<int32_t>& step, std::atomic<uint8_t>& alive)
    : window_(window), step_(step), alive_(alive) {}

TXmt::~TXmt() {
    Stop();
}

void TXmt::Send(const uint8_t* block, uint16_t length) {
    _F_TxRx_mapping& record = window_.TrMapp();
    std::atomic_ref<uint8_t>(record.TxMark).store(1);
    // Steps 2 to 6 here, and 0, 1 and 7 in Execute, record how far the thread has got in the loop.
    step_ = 2;
    // When both GprsOn and OnLine are set the block is link traffic and is kept off the monitor.
    const bool rawLink = std::atomic_ref<uint8_t>(record.GprsOn).load() != 0 &&
                         std::atomic_ref<uint8_t>(record.OnLine).load() != 0;
    if (!rawLink) {
        window_.Display(DSP_TX, block, length);
    }
    step_ = 3;
    TComm* comm = window_.Comm();
    // The port takes one block at a time; wait for it to finish the previous one.
    while (!comm->Write(block, length) && !Terminated()) {
        WaitAny({comm->WriteDone, TerminateEvent()}, kRetryMs);
    }
    const std::string_view text(reinterpret_cast<const char*>(block), length);
    const bool connected = std::atomic_ref<uint8_t>(record.Connected).load() != 0;
    step_ = 4;
    // These checks apply only while Connected. Because "ATO" is checked after "+++", a block
    // holding both ends with OnLine set to 1.
    if (connected && text.find("+++") != std::string_view::npos) {
        std::atomic_ref<uint8_t>(record.OnLine).store(0);
    }
    step_ = 5;
    if (connected && text.find("ATO") != std::string_view::npos) {
        std::atomic_ref<uint8_t>(record.OnLine).store(1);
    }
    step_ = 6;
}

void TXmt::Execute() {
    uint8_t block[kBlock + 1];
    while (!Terminated()) {
        step_ = 0;
        uint16_t length = 0;
        TComm* comm = window_.Comm();
        // Nothing is taken from Tx while the port still has a write pending, so blocks never queue
        // up ahead of the port.
        if (comm != nullptr && comm->WritePending == 0) {
            length = window_.Tx().Read(block, kBlock);
        }
        step_ = 1;
        // When NoPort is set, a block already read from Tx is dropped rather than written.
        if (!window_.NoPort() && comm != nullptr && length > 0) {
            Send(block, length);
        }
        step_ = 7;
        alive_ = 1;
        // An empty queue waits for new data and a busy port waits for its write to finish, each
        // for a bounded time, so that termination is checked and the alive byte is set again.
        if (window_.Tx().Count() == 0) {
            WaitAny({window_.Tx().DataEvent, TerminateEvent()}, kIdleWaitMs);
        } else if (comm != nullptr && comm->WritePending != 0) {
            WaitAny({comm->WriteDone, TerminateEvent()}, kRetryMs);
        }
    }
}

} // namespace vx

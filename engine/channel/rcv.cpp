/*
 * Runs the receive thread's loop. Each block read from Rt goes through FilterReceived, which edits
 * the text and updates the shared record. Its panel texts, errors and disconnect request are then
 * carried out, the raw block is shown, and the edited text is written to Rx for the modem thread.
 * step_ holds 0..19 as the watchdog's view of where the thread is, and alive_ is set once per
 * outer pass.
 */
#include "engine/channel/rcv.h"

#include "common/services/log.h"
#include "engine/channel/rcv_filter.h"

#include <string>

namespace vx {

TRcv::TRcv(ChannelHost& window, std::atomic<int32_t>& step, std::atomic<uint8_t>& alive)
    : window_(window), step_(step), alive_(alive) {}

TRcv::~TRcv() {
    Stop();
}

void TRcv::Handle(const uint8_t* block, uint16_t length) {
    std::string text(reinterpret_cast<const char*>(block), length);
    const RcvEffects effects = FilterReceived(text, window_.TrMapp(), window_.Modem(), step_);
    for (const std::string& panel : effects.panel0) {
        window_.Display(DSP_PANEL0, panel);
    }
    for (const std::string& panel : effects.panel1) {
        window_.Display(DSP_PANEL1, panel);
    }
    for (const auto& [title, body] : effects.errors) {
        Error(title.c_str(), body.c_str());
    }
    if (effects.disconnect) {
        window_.PostToWindow(TXRX_MSG_DISCONNECT);
    }
    // FilterReceived leaves step at 2..15; 16..18 mark the display and the hand-over to Rx.
    step_ = 16;
    window_.Display(DSP_RX, block, length);
    step_ = 17;
    // The monitor gets the raw block while Rx gets the filtered text, which may be shorter or
    // empty.
    window_.Rx().Write(text.data(), static_cast<uint16_t>(text.size()));
    step_ = 18;
}

void TRcv::Execute() {
    uint8_t block[kBlock + 1];
    while (!Terminated()) {
        step_ = 0;
        // With no port the inner loop never runs; the thread only refreshes alive_ and waits.
        while (!window_.NoPort() && !Terminated()) {
            step_ = 1;
            const uint16_t length = window_.Rt().Read(block, kBlock);
            if (length == 0) {
                break;
            }
            Handle(block, length);
            step_ = 19;
        }
        // Set once Rt has been drained, so a steady stream delays it until a read returns 0.
        alive_ = 1;
        // Only "Rt" is read here; its data event is this thread's alone.
        if (window_.Rt().Count() == 0) {
            // The 440 ms limit keeps alive_ refreshed while the line is quiet.
            WaitAny({window_.Rt().DataEvent, TerminateEvent()}, kIdleWaitMs);
        }
    }
}

} // namespace vx

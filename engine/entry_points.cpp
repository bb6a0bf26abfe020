/*
 * Implements the exported channel calls. Each call checks that the engine is attached and that the
 * index is valid. A call that changes a record takes the engine lock, which covers threads and
 * processes, and tidies stale channels first. The record's Owner and Owner2 fields let two callers
 * share one channel: the first caller creates the window and the second is only registered.
 * Closing hands the channel to the remaining caller, and it is destroyed only when the last one
 * leaves.
 */
#include "common/platform/notifier.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "engine/attach.h"
#include "engine/engine_lock.h"
#include "engine/engine_state.h"

#include <cstdio>
#include <string>

namespace vx {

namespace {

bool ValidIndex(int index) {
    return index >= 0 && index < TXRX_CHANNELS;
}

// The value recorded for a caller: its window handle, all ones for none.
uint32_t CallerId(WindowHandle owner) {
    // A null handle is recorded as kNoWindow, so a recorded owner is never 0 and 0 can mean "no
    // owner".
    return owner == 0 ? kNoWindow : owner;
}

// "CreateTxRx(%8x,%d,<how>)"; every line carries the caller's handle as its code.
void LogCreate(WindowHandle owner, int index, const char* how) {
    char text[64];
    std::snprintf(text, sizeof text, "CreateTxRx(%8x,%d,%s)", CallerId(owner), index, how);
    Log(static_cast<int16_t>(owner), text);
}

void LogClose(WindowHandle owner, int index) {
    char text[64];
    std::snprintf(text, sizeof text, "CloseTxRx(%8x,%d)", CallerId(owner), index);
    Log(static_cast<int16_t>(owner), text);
}

// Timer callback installed on each channel: it tidies with deferred set, because it runs from a
// channel's own timer.
void TickChannels() {
    EngineState* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    EngineLock lock(engine->lockFile);
    TidyChannels(*engine, true);
}

// Outcome of a close decided under the lock; a message is shown after it is released.
enum class CloseOutcome { NotOwner, NoForm, Kept, Closed };

// Example with Owner A and Owner2 B: a close from B clears Owner2, and a close from A makes B the
// Owner. Both return Kept. With Owner2 at 0, a close from A destroys the channel and returns
// Closed.
CloseOutcome CloseLocked(EngineState& engine, uint32_t caller, int index) {
    _F_TxRx_mapping& record = engine.Record(index);
    if (caller != record.Owner && caller != record.Owner2) {
        return CloseOutcome::NotOwner;
    }
    if (record.Form == 0) {
        return CloseOutcome::NoForm;
    }
    if (caller == record.Owner2 && record.Owner != 0) {
        record.Owner2 = 0;
        return CloseOutcome::Kept;
    }
    TxRxChannel* local = engine.channels[size_t(index)].get();
    if (caller == record.Owner && record.Owner2 != 0) {
        record.Owner = record.Owner2;
        record.Owner2 = 0;
        // The window is retargeted only if this process holds the channel that the record names.
        if (local != nullptr && local->Handle() == record.Form) {
            local->SetOwnerWindow(record.Owner);
        }
        record.NotifyWnd = 0;
        return CloseOutcome::Kept;
    }
    // A channel running in another process ends there, on its next tick or entry call.
    if (local != nullptr && local->Handle() == record.Form) {
        DestroyChannel(engine, index, false);
    }
    record.Form = 0;
    record.Owner = 0;
    record.NotifyWnd = 0;
    return CloseOutcome::Closed;
}

} // namespace

} // namespace vx

using namespace vx;

bool CreateTxRx(WindowHandle owner, int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || !ValidIndex(index)) {
        return false;
    }
    const uint32_t caller = CallerId(owner);
    EngineLock lock(engine->lockFile);
    TidyChannels(*engine, false);
    _F_TxRx_mapping& record = engine->Record(index);
    // A third caller is refused outright. A second caller is recorded as Owner2 but gets false,
    // because no new window is made for it.
    if (record.Owner != 0 && record.Owner2 != 0) {
        return false;
    }
    if (record.Owner != 0) {
        record.Owner2 = caller;
        LogCreate(owner, index, "second");
        return false;
    }
    record.Owner = caller;
    record.NotifyWnd = 0;
    INIT_KEY();
    record.ModuleIP = 0;
    record.ModuleIP2 = 0;
    std::unique_ptr<TxRxChannel> channel = CreateChannelWindow(caller, index, &record);
    // A port that failed to open counts as a failure even though a window came back.
    const bool failed = !channel || channel->PortFailed();
    if (channel) {
        channel->SetTick(TickChannels);
        record.Form = channel->Handle();
        engine->channels[size_t(index)] = std::move(channel);
    }
    if (failed) {
        Log(static_cast<int16_t>(owner), "CreateTxRx() - failed");
        LogClose(owner, index);
        // The channel is released completely (also when no window came back), so that the
        // next attempt can start it again.
        DestroyChannel(*engine, index, false);
        record.Form = 0;
        record.Owner = 0;
        record.NotifyWnd = 0;
        return false;
    }
    LogCreate(owner, index, "new");
    return true;
}

bool CloseTxRx(WindowHandle owner, int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || !ValidIndex(index)) {
        return false;
    }
    LogClose(owner, index);
    CloseOutcome outcome;
    {
        EngineLock lock(engine->lockFile);
        TidyChannels(*engine, false);
        outcome = CloseLocked(*engine, CallerId(owner), index);
    }
    // The message box is shown only after the lock scope has ended, so other processes are not
    // held up while it is open.
    if (outcome == CloseOutcome::NotOwner || outcome == CloseOutcome::NoForm) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "CloseTxRx(%d)", index);
        Notify(caption, outcome == CloseOutcome::NotOwner ? "Not owner" : "No form",
               NotifyIcon::Information);
        return false;
    }
    return outcome == CloseOutcome::Closed;
}

uint8_t VisibleTxRx(int index) {
    // Reads and writes Visible without taking the engine lock.
    _F_TxRx_mapping* record = TxRxMapp(index);
    return record == nullptr ? 0 : record->Visible;
}

void ShowTxRx(uint8_t visible, int index) {
    if (_F_TxRx_mapping* record = TxRxMapp(index)) {
        record->Visible = visible;
    }
}

void TimeoutMul(double factor, int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || !ValidIndex(index)) {
        return;
    }
    // Only the in-process mutex is taken, because this changes only this process's channel object
    // and not the shared record.
    std::lock_guard lock(EngineLock::ProcessMutex());
    TxRxChannel* channel = engine->channels[size_t(index)].get();
    // A channel whose window is no longer the one the record names is left alone.
    if (channel == nullptr || channel->Handle() != engine->Record(index).Form) {
        return;
    }
    channel->Exchange().TimeoutMultiplier = factor;
    // Only channel 0 also passes the factor on to the modem poll interval.
    if (index == 0) {
        channel->SetModemPollMultiplier(ModemPollMultiplier(factor));
    }
}

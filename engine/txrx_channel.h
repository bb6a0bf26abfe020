#pragma once

#include "common/framing/gprs.h"
#include "common/platform/message_window.h"
#include "engine/shared_state.h"

#include <QBasicTimer>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vx {

// What runs a channel inside the process that opened it: the exchange table, the channel
// lock and (as the monitor window grows) the queues, the serial port and the worker
// threads. Its handle in the process-wide handle table is the record's `Form`.
class TxRxChannel : public QObject {
public:
    static constexpr uint16_t kSlots = 64;
    static constexpr uint16_t kBufferSize = 1536;
    static constexpr int kAttemptMs = 12000;
    static constexpr int kAttempts = 3;
    static constexpr int kTickMs = 440;

    TxRxChannel(WindowHandle owner, int index, _F_TxRx_mapping* record);
    ~TxRxChannel() override;

    WindowHandle Handle() const { return registration_.Handle(); }
    int Index() const { return index_; }
    _F_TxRx_mapping& TrMapp() { return *record_; }
    TOrv_GPRS& Exchange() { return exchange_; }
    // Guards creation and destruction of the channel's threads.
    std::mutex& Lock() { return lock_; }

    WindowHandle OwnerWindow() const { return owner_; }
    // Re-parents the channel to another owner window.
    virtual void SetOwnerWindow(WindowHandle owner) { owner_ = owner; }
    // Opening the configured serial port failed.
    virtual bool PortFailed() const { return false; }
    void SetClosing() { closing_ = true; }
    // Read by worker threads too.
    bool Closing() const { return closing_; }
    // Stops everything the channel runs; the object is destroyed afterwards.
    virtual void CloseChannel() {}
    // Sets the modem thread's poll multiplier; false when there is no modem thread.
    virtual bool SetModemPollMultiplier(int multiplier) {
        static_cast<void>(multiplier);
        return false;
    }

    // Called on every tick of the channel's timer (when its thread runs an event loop).
    void SetTick(std::function<void()> tick) { tick_ = std::move(tick); }

protected:
    void timerEvent(QTimerEvent* event) override;
    // The window's own work on every tick, before the entry points' tidying.
    virtual void OnTick() {}
    void StopTimer() { timer_.stop(); }

private:
    const int index_;
    _F_TxRx_mapping* record_;
    WindowHandle owner_;
    std::atomic<bool> closing_{false};
    std::mutex lock_;
    TOrv_GPRS exchange_{kSlots, kBufferSize, kAttemptMs, kAttempts};
    std::function<void()> tick_;
    QBasicTimer timer_;
    WindowRegistration registration_{this};
};

// Creates the channel's monitor window for `owner`; null on failure.
std::unique_ptr<TxRxChannel> CreateChannelWindow(WindowHandle owner, int index,
                                                 _F_TxRx_mapping* record);

} // namespace vx

/*
 * Declares the window object of one transmission channel. The engine sees it as a TxRxChannel, and
 * its worker threads and watchdog see it as a ChannelHost. The threads reach the six queues, the
 * serial port, the modem and done events and the shared record only through the host accessors.
 * The monitor operations and SetStatus run on the window thread. The ChannelWatch member is shared
 * state: threads write its alive bytes and steps, and the watchdog reads them on the window's
 * tick.
 */
#pragma once

#include "common/framing/queue.h"
#include "common/framing/rtu.h"
#include "common/platform/event.h"
#include "common/platform/worker_thread.h"
#include "common/services/language.h"
#include "engine/channel/channel_host.h"
#include "engine/channel/txrx_monitor.h"
#include "engine/channel/watchdog.h"
#include "engine/txrx_channel.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

class QUdpSocket;

namespace vx {

class NamedEvent;

// The channel window: owns the queues, the serial port and the worker threads of one
// channel, supervises them, and is the transmission monitor the user can show.
class TTxRxFrm final : public TxRxChannel, public ChannelHost {
public:
    static constexpr uint16_t kUdpPort = 7110;
    static constexpr uint32_t kStopStepMs = 220;
    // Status display time in whole window ticks: eight seconds divided by the tick length, rounded
    // down.
    static constexpr int kStatusTicks = 8000 / kTickMs;
    static constexpr size_t kStatusChars = 31;

    TTxRxFrm(WindowHandle owner, int index, _F_TxRx_mapping* record);
    ~TTxRxFrm() override;

    // TxRxChannel
    bool PortFailed() const override { return failed_; }
    void CloseChannel() override;
    bool SetModemPollMultiplier(int multiplier) override;

    // ChannelHost
    int Index() const override { return TxRxChannel::Index(); }
    WindowHandle FormHandle() const override { return Handle(); }
    _F_TxRx_mapping& TrMapp() override { return TxRxChannel::TrMapp(); }
    TOrv_GPRS& Exchange() override { return TxRxChannel::Exchange(); }
    TOrv_Queue& Tx() override { return *tx_; }
    TOrv_Queue& Rx() override { return *rx_; }
    TOrv_Queue& Rt() override { return *rt_; }
    TOrv_Queue& Gi() override { return *gi_; }
    TOrv_Queue& IP() override { return *ip_; }
    TOrv_Queue& Dsp() override { return *dsp_; }
    TComm* Comm() override { return comm_.get(); }
    bool NoPort() const override { return noPort_; }
    bool PortUsable() const override;
    void ClearPortPending() override;
    ChannelWatch& Watch() override { return watch_; }
    ModemControl& Modem() override { return modem_; }
    EventBase& ModemEvent() override { return *modemEvent_; }
    EventBase& UdpSentEvent() override { return udpSent_; }
    EventBase& DoneEvent() override { return *doneEvent_; }
    bool PostToWindow(uint32_t message, uintptr_t wParam = 0) override;
    bool PostToNotify(uint32_t message, uintptr_t wParam = 0) override;
    bool SendDatagram(const uint8_t* data, size_t length, const std::string& host,
                      uint16_t port) override;
    bool Invoke(const std::function<void()>& call) override;
    QWidget* MonitorWidget() override { return monitor_.get(); }
    void EnableInitButton(bool enabled) override;

    // Monitor operations, window thread only.
    using ChannelHost::Display;
    void Display(const QString& text);
    void DisplayLine(std::string_view prefix, const uint8_t* bytes, size_t count);
    void DisplayTxt(std::string_view prefix, const uint8_t* bytes, size_t count);
    void TxDisplay(const uint8_t* bytes, size_t count);
    void RxDisplay(const uint8_t* bytes, size_t count);
    // Null leaves a panel alone; panel 1 also becomes the channel's StatusText.
    void SetStatus(const QString* panel0, const QString* panel1);

    TTxRxMonitor* Monitor() { return monitor_.get(); }
    bool SocketMode() const { return socketMode_; }
    QUdpSocket* Socket() { return udp_.get(); }
    // A language text of the window by key ("INF_10").
    QString Text(const char* key) const;

protected:
    bool event(QEvent* event) override;
    void OnTick() override;

private:
    // Refers to a worker-thread slot by pointer so the slot itself can be reset, together with a
    // text key and a step count.
    struct ThreadStop {
        std::unique_ptr<WorkerThread>* thread;
        const char* key;
        int steps;
    };

    void SetLang();
    void SetThreads();
    void ResetThreads();
    void OpenSocket();
    void ReadDatagrams();
    void SetCaption();
    void RestorePosition();
    void StorePosition();
    void DrainDisplay();
    void WatchdogReport(int entry);
    void ShowPortLost();
    bool HexMode();
    void Release();

    bool failed_ = false;
    bool noPort_ = false;
    bool socketMode_ = false;
    bool closed_ = false;
    bool portLostShown_ = false;
    bool commStarted_ = false;
    uint8_t lastVisible_ = 0;
    int statusCountdown_ = 0;
    int port_ = 0;

    // The queue accessors dereference these pointers, so each queue must exist before any thread
    // calls its accessor.
    std::unique_ptr<TOrv_Queue> tx_, rx_, rt_, gi_, ip_, dsp_;
    ChannelWatch watch_;
    ModemControl modem_;
    Event udpSent_{false, false};
    std::unique_ptr<NamedEvent> namedModem_, namedDone_;
    Event localModem_{false, true};
    Event localDone_{false, false};
    // ModemEvent and DoneEvent answer through these pointers, which start at the local events;
    // retargeting a pointer switches every caller at once.
    EventBase* modemEvent_ = &localModem_;
    EventBase* doneEvent_ = &localDone_;

    std::unique_ptr<TTxRxMonitor> monitor_;
    std::unique_ptr<QUdpSocket> udp_;
    std::unique_ptr<TOrv_RTU> rtu_;
    // Holds a reference to watch_, which is declared earlier and so is already constructed when
    // the watchdog is.
    Watchdog watchdog_{watch_};

    std::unique_ptr<TComm> comm_;
    // Declared after comm_, the events and the queues, so any threads still set are destroyed
    // before the objects they reach through the host.
    std::unique_ptr<WorkerThread> rcv_, xmt_, modemThread_, link_;

    std::array<TLangEntry, 18> texts_{};
};

} // namespace vx

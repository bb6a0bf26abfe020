#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "engine/channel/channel_host.h"

namespace vx::test {

// A channel as the link thread sees it: the real exchange table, queues and events, a real
// UDP socket on a loopback address, and a drain of the display queue. Modem mode: AttachLine
// joins "Tx" and "Gi" to a program's standard input and output, as the serial port does.
class LinkHost : public ChannelHost {
public:
    struct Record {
        uint8_t type;
        std::string bytes;
    };

    LinkHost();
    ~LinkHost() override;

    // Socket mode: binds the engine's socket to `address`:7110.
    bool BindSocket(const std::string& address);
    // Starts `program` with `args`; its output goes to "Gi", "Tx" goes to its input.
    bool AttachLine(const std::string& program, const std::vector<std::string>& args);
    // Closes the line and returns the program's exit code.
    int DetachLine();

    std::vector<Record> Records();
    // True when a record of `type` containing `text` has been shown.
    bool Shown(uint8_t type, const std::string& text);

    int Index() const override { return 1; }
    WindowHandle FormHandle() const override { return 0; }
    _F_TxRx_mapping& TrMapp() override { return *fRecord; }
    TOrv_GPRS& Exchange() override { return fTable; }
    TOrv_Queue& Tx() override { return fTx; }
    TOrv_Queue& Rx() override { return fRx; }
    TOrv_Queue& Rt() override { return fRt; }
    TOrv_Queue& Gi() override { return fGi; }
    TOrv_Queue& IP() override { return fIP; }
    TOrv_Queue& Dsp() override { return fDsp; }
    TComm* Comm() override { return nullptr; }
    bool NoPort() const override { return false; }
    bool PortUsable() const override { return true; }
    void ClearPortPending() override {}
    ChannelWatch& Watch() override { return fWatch; }
    ModemControl& Modem() override { return fModem; }
    EventBase& ModemEvent() override { return fModemEvent; }
    EventBase& UdpSentEvent() override { return fUdpSent; }
    EventBase& DoneEvent() override { return fDone; }
    bool PostToWindow(uint32_t, uintptr_t) override { return true; }
    bool PostToNotify(uint32_t, uintptr_t) override { return true; }
    bool SendDatagram(const uint8_t* data, size_t length, const std::string& host,
                      uint16_t port) override;
    bool Invoke(const std::function<void()>&) override { return false; }
    QWidget* MonitorWidget() override { return nullptr; }
    void EnableInitButton(bool enabled) override { InitEnabled = enabled; }

    // Bytes that crossed the line, both directions.
    uint64_t LineBytes() const { return fLineBytes; }

    std::atomic<bool> InitEnabled{true};

private:
    void DrainDisplay();
    void ReadSocket();
    void PumpTx();
    void ReadLine();

    std::unique_ptr<_F_TxRx_mapping> fRecord;
    TOrv_GPRS fTable{64, 1536, 12000, 3};
    TOrv_Queue fTx{"Tx", 32, 4096};
    TOrv_Queue fRx{"Rx", 32, 4096};
    TOrv_Queue fRt{"Rt", 32, 4096};
    TOrv_Queue fGi{"Gi", 32, 4096};
    TOrv_Queue fIP{"IP", 64, 4096};
    TOrv_Queue fDsp{"Dsp", 64, 1600};
    ChannelWatch fWatch;
    ModemControl fModem;
    Event fModemEvent;
    Event fUdpSent;
    Event fDone;
    Event fStop{true, false};
    Event fLineStop{true, false};

    std::mutex fLock;
    std::vector<Record> fRecords;
    std::thread fDrain;

    int fSocket = -1;
    std::thread fSocketReader;

    int fLineIn = -1;
    int fLineOut = -1;
    int fPid = -1;
    std::atomic<uint64_t> fLineBytes{0};
    std::thread fPump;
    std::thread fLineReader;
};

// "a.b.c.d" as a*2^24 + ...
uint32_t Address(const std::string& dotted);
// A random loopback address 127.x.y.z that no other test picks at the same time.
std::string RandomLoopback();

} // namespace vx::test

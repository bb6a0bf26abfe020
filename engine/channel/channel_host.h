#pragma once

#include "common/framing/gprs.h"
#include "common/framing/queue.h"
#include "common/platform/event.h"
#include "common/platform/handle_table.h"
#include "engine/shared_state.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TComm;
class QWidget;

namespace vx {

// Messages of a channel window (user messages, base WM_USER).
inline constexpr uint32_t TXRX_MSG_SHOW = WM_USER + 1;       // 1025
inline constexpr uint32_t TXRX_MSG_HIDE = WM_USER + 2;       // 1026
inline constexpr uint32_t TXRX_MSG_WATCHDOG = WM_USER + 3;   // 1027, wParam = entry index
inline constexpr uint32_t TXRX_MSG_DISPLAY = WM_USER + 4;    // 1028, drain "Dsp"
inline constexpr uint32_t TXRX_MSG_DISCONNECT = WM_USER + 5; // 1029, modem disconnect handler
inline constexpr uint32_t TXRX_MSG_STATUS = WM_USER + 6;     // 1030, to NotifyWnd: StatusText

// Record types in the display queue "Dsp"; data records are written with WriteDiv in chunks
// of kDisplayChunk bytes, the others as one record.
inline constexpr uint8_t DSP_RX = 1;     // received bytes
inline constexpr uint8_t DSP_TX = 2;     // sent bytes
inline constexpr uint8_t DSP_LINE = 4;   // one text line
inline constexpr uint8_t DSP_PANEL0 = 8; // status panel 0
inline constexpr uint8_t DSP_PANEL1 = 16;
inline constexpr uint8_t DSP_LOG = 32; // a log line, logged with the channel index as code
inline constexpr uint8_t DSP_RAW = 64; // raw-data log
inline constexpr uint16_t kDisplayChunk = 1500;

// Alive bytes and Step counters the window's watchdog reads. A thread sets its alive byte to
// 1 at least once per pass; the watchdog clears it. Entries 1 and 2 (modem loop and modem
// thread) share ModemStep.
struct ChannelWatch {
    std::atomic<uint8_t> CommAlive{0};
    std::atomic<uint8_t> ModemLoopAlive{0};
    std::atomic<uint8_t> ModemThreadAlive{0};
    std::atomic<uint8_t> XmtAlive{0};
    std::atomic<uint8_t> RcvAlive{0};
    std::atomic<int32_t> CommStep{0};
    std::atomic<int32_t> ModemStep{0};
    std::atomic<int32_t> XmtStep{0};
    std::atomic<int32_t> RcvStep{0};
};

// What the receive thread, the window and the link thread ask of the modem thread. The
// countdowns are counted in modem loop passes: the modem thread decrements a positive one
// and runs its handler when it reaches 0.
struct ModemControl {
    std::atomic<int32_t> HangUp{0}; // set to 1 by "+++" / "ATH" seen on line
    std::atomic<int32_t> Ring{0};   // set to 1 by "RING" while logged on and idle
    std::atomic<int32_t> LogOn{-1}; // set to 2 by registration reports; -1 = inactive
    // Re-initialisation requested (the "Init" button, a watchdog report, the link thread);
    // the modem thread clears it when it starts the re-initialisation.
    std::atomic<bool> ReInit{false};
    // Set by the modem thread for the whole re-initialisation; the watchdog stays quiet.
    std::atomic<bool> ReInitRunning{false};
    std::atomic<bool> Disconnect{false};   // message 1029
    std::atomic<bool> QuietRefresh{false}; // the monitor shows no text lines meanwhile
    std::atomic<int32_t> PollMultiplier{1};
    std::atomic<int32_t> GsmBar{0}; // "+CSQ" value 0..31 for the signal bar
};

// The channel window as its worker threads see it. Everything here may be called from any
// thread unless it says otherwise; the queues and the exchange table lock themselves.
class ChannelHost {
public:
    virtual ~ChannelHost() = default;

    virtual int Index() const = 0;
    // The window's handle (the record's `Form`).
    virtual WindowHandle FormHandle() const = 0;
    // The channel record (_F_TxRx_mapping) in shared memory.
    virtual _F_TxRx_mapping& TrMapp() = 0;
    // The exchange table (TOrv_GPRS) of this channel.
    virtual TOrv_GPRS& Exchange() = 0;

    // The queues: bytes to send on the serial port, edited receive text for the modem thread,
    // raw serial input without / with a packet-data connection, datagrams from the UDP socket
    // (value = sender address as a*2^24 + ... + d, word = sender port), and the display queue.
    virtual TOrv_Queue& Tx() = 0;
    virtual TOrv_Queue& Rx() = 0;
    virtual TOrv_Queue& Rt() = 0;
    virtual TOrv_Queue& Gi() = 0;
    virtual TOrv_Queue& IP() = 0;
    virtual TOrv_Queue& Dsp() = 0;

    // The serial port object; null when the port number is 0 or in socket mode.
    virtual TComm* Comm() = 0;
    // The port number setting was 0: the channel has no serial port.
    virtual bool NoPort() const = 0;
    // The serial port object exists, its port is open and its thread still runs.
    virtual bool PortUsable() const = 0;
    // Drops a block the serial port has not finished writing.
    virtual void ClearPortPending() = 0;

    virtual ChannelWatch& Watch() = 0;
    virtual ModemControl& Modem() = 0;

    // The modem token "EvModem<index+1>" (auto-reset; a connected call keeps it taken).
    virtual EventBase& ModemEvent() = 0;
    // "EvUDP": signalled when the UDP socket has sent a datagram.
    virtual EventBase& UdpSentEvent() = 0;
    // The channel's completion event (DoneEvent2), signalled towards the editor.
    virtual EventBase& DoneEvent() = 0;

    // Posts a window message (TXRX_MSG_WATCHDOG..TXRX_MSG_DISCONNECT) to the channel window.
    virtual bool PostToWindow(uint32_t message, uintptr_t wParam = 0) = 0;
    // Posts a message to the editor's NotifyWnd when it is set (WM_TIMER, TXRX_MSG_STATUS).
    virtual bool PostToNotify(uint32_t message, uintptr_t wParam = 0) = 0;

    // Socket mode: sends one datagram through the window's UDP socket (port 7110) to
    // `host` (dotted IPv4 text) and `port`; "EvUDP" is signalled when it has gone out.
    // False when there is no socket or the window is closing.
    virtual bool SendDatagram(const uint8_t* data, size_t length, const std::string& host,
                              uint16_t port) = 0;

    // Runs `call` on the window thread and waits for it (settings reads, the PIN dialog,
    // message boxes). False, without running it, when the window is closing (its stop has
    // begun); a call already running is waited for.
    virtual bool Invoke(const std::function<void()>& call) = 0;
    // Parent for dialogs shown through Invoke; window thread only.
    virtual QWidget* MonitorWidget() = 0;
    // Enables or disables the toolbar's "Init" button.
    virtual void EnableInitButton(bool enabled) = 0;

    // Helpers over the above.

    // Writes one display record (data types in chunks of kDisplayChunk bytes).
    void Display(uint8_t type, const void* data, size_t length);
    void Display(uint8_t type, std::string_view text) { Display(type, text.data(), text.size()); }
    // A log line through the window (type 32; the window logs it with the channel index).
    void LogLine(std::string_view text);

    // Settings reads and writes done on the window thread; directly when that is refused.
    std::string SettingText(const char* sub, const char* name, const char* defaultText,
                            size_t maxChars);
    // A value stored encrypted with the store's pass phrase.
    std::string SettingCode(const char* sub, const char* name, const char* defaultText,
                            size_t maxChars);
    int SettingInt(const char* sub, const char* name, int defaultValue);
    void SetSettingText(const char* sub, const char* name, const std::string& text);
    void SetSettingCode(const char* sub, const char* name, const std::string& text);
    void SetSettingInt(const char* sub, const char* name, int value);
};

} // namespace vx

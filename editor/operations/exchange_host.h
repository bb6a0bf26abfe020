#pragma once

#include "engine/shared_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TOrv_GPRS;

namespace vx {

class EventBase;

// The editor's state of the module exchanges. The main window keeps these as its own
// fields; the headless tool keeps them in a struct of its own. Both hand out pointers.
struct ExchangeState {
    int* ChannelIndex = nullptr;
    bool* ChannelOpen = nullptr;
    bool* ExchangeBusy = nullptr;
    bool* StatusPending = nullptr;
    int* StatusBudget = nullptr;
    bool* LinkStarted = nullptr;
    int16_t* ProgramRowCount = nullptr;
    bool* SocketUdp = nullptr;
};

// The engine side of one channel as the request set reaches it: the shared record, the
// exchange table and the completion event. The running engine supplies them through its
// entry points; tests may supply their own channel.
class ChannelPort {
public:
    virtual ~ChannelPort() = default;
    virtual _F_TxRx_mapping* Record(int index) = 0;
    // Null unless the channel runs in this process.
    virtual TOrv_GPRS* Table(int index) = 0;
    virtual EventBase* DoneEvent(int index) = 0;
    virtual bool Create(uint32_t owner, int index) = 0;
    virtual bool Close(uint32_t owner, int index) = 0;
    virtual void SetTimeoutMul(double factor, int index) = 0;
};

// The channel port of the engine loaded in this process.
ChannelPort& EnginePort();

// What a command sequence needs from the one who runs it: the window, or the headless tool.
// Texts are looked up by language key; the progress window has a caption and four lines.
class ExchangeHost {
public:
    using Lines = std::array<std::string, 4>;

    virtual ~ExchangeHost() = default;

    // Lets the window (or the event loop) handle what is pending.
    virtual void ProcessMessages() = 0;
    // A short pause of a waiting loop; a window keeps handling its messages meanwhile.
    virtual void Pause(int ms);
    // Trace of the module exchanges (only with the diagnostic switch on).
    virtual void TraceLog(const char* text) = 0;
    // A line written to the log whatever the switch says.
    virtual void LogAlways(const char* text) = 0;
    virtual std::string Text(std::string_view key) const = 0;
    // The window handle that owns the channel (0 = none).
    virtual uint32_t Owner() const = 0;

    virtual void TakeCommandLock() = 0;
    virtual void ReleaseCommandLock() = 0;

    virtual void ProgressOpen(const std::string& caption, const Lines& lines) = 0;
    // which: 1..4.
    virtual void ProgressLine(int which, const std::string& text) = 0;
    virtual void ProgressClose() = 0;
    // The information window; timeMs 0 = no time limit. Modal.
    virtual void Information(const std::string& caption, const Lines& lines, int timeMs) = 0;
    // A message box with the error icon.
    virtual void ErrorBox(const std::string& caption, const std::string& text) = 0;

    // The status message (1025): running, answered.
    virtual void PostStatus(bool running, bool answered) = 0;
    // The connect command opened or released the channel (captions and hints follow).
    virtual void ConnectionChanged(bool open) = 0;
    // Whether the main timer runs (the poll posts new requests only then).
    virtual bool TimerRuns() const = 0;
};

} // namespace vx

#pragma once

// A channel for the request set's tests: the shared record and exchange table that the
// engine would fill, served by a thread that plays the engine and a module. The module's
// answers follow the protocol's tables; the password check recomputes the scrambling on
// its own.

#include "common/framing/gprs.h"
#include "common/platform/event.h"
#include "editor/operations/exchange_host.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::test {

using Bytes = std::vector<uint8_t>;

// The module: its program, state and the faults a test asks for.
struct ScriptedModule {
    std::string password = "tajne";
    std::vector<std::array<uint8_t, 25>> program; // row records as stored
    bool running = false;
    bool locked = false;
    uint8_t accessError = 0;  // error code for the access payload (0 = none)
    uint8_t confirmError = 0; // error code for the confirmation
    bool rejectConfirmSilently = false;
    int silentAfterRows = -1;   // answers this many row requests, then nothing
    bool badIdentity = false;   // the configuration-id reply has a wrong length
    bool silent = false;        // answers nothing at all
    uint16_t emptyRow = 0xFFFF; // a row read gets function 0xFFFF at this row number
    uint8_t lastMask = 0xAA;
    bool confirmed = false;
    std::vector<std::array<uint8_t, 25>> pending;
    std::vector<Bytes> received;
    int rowAnswers = 0;

    // The answer, empty for none.
    Bytes Answer(const Bytes& request);
    // The scrambled password as the module expects it after its identity replies.
    Bytes Expected() const;
};

// Records what a sequence showed and logged.
class RecordingHost : public ExchangeHost {
public:
    void ProcessMessages() override {}
    void TraceLog(const char* text) override { trace.emplace_back(text); }
    void LogAlways(const char* text) override { always.emplace_back(text); }
    std::string Text(std::string_view key) const override;
    uint32_t Owner() const override { return 7; }
    void TakeCommandLock() override { ++locks; }
    void ReleaseCommandLock() override { --locks; }
    void ProgressOpen(const std::string& caption, const Lines& lines) override {
        progress.push_back(caption + "|" + lines[0] + "|" + lines[1] + "|" + lines[2] + "|" +
                           lines[3]);
    }
    void ProgressLine(int which, const std::string& text) override {
        progress.push_back(std::to_string(which) + ":" + text);
    }
    void ProgressClose() override { progress.emplace_back("closed"); }
    void Information(const std::string& caption, const Lines& lines, int timeMs) override {
        infos.push_back(caption + "|" + lines[0] + "|" + lines[1] + "|" + lines[2] + "|" +
                        lines[3] + "|" + std::to_string(timeMs));
    }
    void ErrorBox(const std::string& caption, const std::string& text) override {
        errors.push_back(caption + "|" + text);
    }
    void PostStatus(bool running, bool answered) override {
        statuses.emplace_back(running, answered);
    }
    void ConnectionChanged(bool open) override { connections.push_back(open); }
    bool TimerRuns() const override { return true; }

    std::vector<std::string> trace;
    std::vector<std::string> always;
    std::vector<std::string> progress;
    std::vector<std::string> infos;
    std::vector<std::string> errors;
    std::vector<std::pair<bool, bool>> statuses;
    std::vector<bool> connections;
    int locks = 0;
};

// The engine side of channel 0 (RS requests through the record) or channel 1 (the
// exchange table, replies in reverse order of each batch when `reverse`).
class ScriptedChannel : public ChannelPort {
public:
    ScriptedChannel(int index, ScriptedModule& module, int attemptMs = 150);
    ~ScriptedChannel() override;

    _F_TxRx_mapping* Record(int index) override;
    TOrv_GPRS* Table(int index) override;
    EventBase* DoneEvent(int) override { return &done_; }
    bool Create(uint32_t owner, int index) override;
    bool Close(uint32_t owner, int index) override;
    void SetTimeoutMul(double factor, int index) override;

    _F_TxRx_mapping& record() { return *record_; }
    TOrv_GPRS& table() { return table_; }
    std::atomic<bool> reverse{false};
    std::vector<double> multipliers;
    int creates = 0;
    int closes = 0;

private:
    void Serve();

    int index_;
    ScriptedModule& module_;
    std::unique_ptr<_F_TxRx_mapping> record_;
    TOrv_GPRS table_;
    Event done_;
    std::mutex moduleLock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The state the window keeps, in one struct.
struct StateFields {
    int channelIndex = 0;
    bool channelOpen = true;
    bool exchangeBusy = false;
    bool statusPending = false;
    int statusBudget = 0;
    bool linkStarted = false;
    int16_t rowCount = -1;
    bool socketUdp = true;

    ExchangeState Pointers() {
        return {&channelIndex, &channelOpen, &exchangeBusy, &statusPending,
                &statusBudget, &linkStarted, &rowCount,     &socketUdp};
    }
};

} // namespace vx::test

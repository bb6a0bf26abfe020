#pragma once

#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"
#include "editor/operations/request_set.h"

#include <cstdint>

namespace vx {

// What the program side of a read or write does besides the grid itself: the window
// refreshes its view and keeps the read as one undo step; the headless tool does nothing.
class ProgramSide {
public:
    virtual ~ProgramSide() = default;
    // Before a read clears the program.
    virtual void ReadStarting() {}
    // A row was placed into grid row `row`.
    virtual void RowReceived(int row) { static_cast<void>(row); }
    // After the read's closing steps (rows stay as they came).
    virtual void ReadEnded() {}
    // The memory space dialog: true with the mask on OK.
    virtual bool AskSpaces(uint8_t& mask) {
        static_cast<void>(mask);
        return false;
    }
    // The run command's tag changed after a confirmed run/stop.
    virtual void RunTagChanged(bool running) { static_cast<void>(running); }
};

// The command sequences of the module operations: read, write, run/stop, clearing, the
// connect command and the status poll. One instance per editor (window or headless tool);
// every sequence runs on the host's thread and waits with WaitStep.
class ModuleSequences {
public:
    ModuleSequences(ModuleLink& link, ProgramGrid& grid, Catalogues& catalogues, LabelBook& labels,
                    const ModelTexts& texts, ProgramSide& side);

    // Each returns the sequence's final result (negative = failure); a command refused
    // before anything was sent returns kNotStarted.
    static constexpr int16_t kNotStarted = -32768;
    int16_t Read();
    int16_t Write(bool locked);
    int16_t RunStop(bool runningTag);
    // `mask` set: no dialog, that mask is cleared (the headless command).
    int16_t Clear(const uint8_t* mask = nullptr);
    // The connect command: true when the channel state changed.
    bool Connect();
    // One step of the status poll (message 1027).
    void PollStep();

    // The sequence that ran last: the rows it moved and the number the module reported.
    int RowsTransferred() const { return rowsTransferred_; }
    int RowCount() const { return rowCount_; }
    // The not-connected window.
    void ShowNotConnected();

private:
    ExchangeHost& Host() { return link_.Host(); }
    std::string T(std::string_view key) const;
    void TakeLink();
    void EndLink();
    // The poll's handling of a finished status request (no new request is posted).
    void CollectStatus();
    void ClosingBreak(int16_t result);
    void ReportTransfer(int16_t result, const char* operationKey);
    void Unexpected(std::span<const uint8_t> reply, int16_t& result);
    bool PlaceRow(std::span<const uint8_t> reply, int16_t& result);
    int16_t PasswordCommand(ModuleLink::Buffer which, const std::array<uint8_t, 3>& reply,
                            bool& wrongPassword);
    void ReportRunClear(bool done, bool wrongPassword);

    ModuleLink& link_;
    ProgramGrid& grid_;
    Catalogues& catalogues_;
    LabelBook& labels_;
    const ModelTexts& texts_;
    ProgramSide& side_;
    int rowsTransferred_ = 0;
    int rowCount_ = 0;
};

} // namespace vx

/*
 * Runs the editor's exchanges with the module over a ModuleLink: reading the program into the
 * grid, writing it back, run/stop, clearing memory spaces, opening or closing the channel, and the
 * background status poll. Each command sequence takes the host's command lock and marks the link
 * busy through TakeLink, so PollStep stays out. It then runs an access handshake and finishes
 * through EndLink, which clears the busy flag and refills the status budget. Channel 0 gets each
 * reply straight from SendRequest; other channels post requests to a TOrv_GPRS table and collect
 * replies with PollReply, so those loops also watch for link loss and table time-outs. A negative
 * int16_t result ends a sequence.
 */
#include "editor/operations/module_sequences.h"

#include "common/framing/gprs.h"
#include "common/platform/event.h"
#include "editor/model/cell_notation.h"
#include "editor/model/program_file.h"
#include "editor/model/validation.h"
#include "editor/operations/operation_texts.h"

#include <cstdio>

namespace vx {

namespace {

// Display time passed to Host().Information for the not-connected, validation and run/clear
// messages; kDoneTime is the shorter one shown after a finished transfer.
constexpr int kNotConnectedTime = 10000;
constexpr int kDoneTime = 4000;
// On channels other than 0 the read and write loops post a new row request only while the table
// holds fewer than this many in progress.
constexpr uint16_t kRowsInFlight = 20;

// True when the reply has exactly `length` bytes and begins with the three bytes of `start`; the
// size test comes first, so a short reply is never read past its end.
bool Is(std::span<const uint8_t> reply, size_t length, const std::array<uint8_t, 3>& start) {
    return reply.size() == length && std::equal(start.begin(), start.end(), reply.begin());
}

// Turns the second byte of an error reply into a negative code: byte 240 gives 240 - 256 = -16, so
// every byte value yields -256 to -1 and the result always stops a sequence.
int16_t ErrorOf(std::span<const uint8_t> reply) {
    return static_cast<int16_t>(reply[1] - 256);
}

// The row number goes big-endian after the row tag: row 300 gives {kRow, 0x01, 0x2C}; bits above
// 16 are dropped.
std::array<uint8_t, 3> RowRequest(int row) {
    return {payload::kRow, static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row)};
}

// Requests the table still holds, in progress plus ready to collect; a missing table counts as
// none, which lets the transfer loops stop draining.
uint16_t Outstanding(TOrv_GPRS* table) {
    return table == nullptr ? 0 : static_cast<uint16_t>(table->InProgress() + table->Ready());
}

} // namespace

ModuleSequences::ModuleSequences(ModuleLink& link, ProgramGrid& grid, Catalogues& catalogues,
                                 LabelBook& labels, const ModelTexts& texts, ProgramSide& side)
    : link_(link), grid_(grid), catalogues_(catalogues), labels_(labels), texts_(texts),
      side_(side) {}

// Text from the host's language file, falling back to the model's default texts when the host
// returns an empty string.
std::string ModuleSequences::T(std::string_view key) const {
    std::string text = link_.Host().Text(key);
    return text.empty() ? texts_.Get(key) : text;
}

void ModuleSequences::ShowNotConnected() {
    Host().Information(T("INF_10"), {T("INF_11"), T("INF_12"), T("INF_13"), T("INF_14")},
                       kNotConnectedTime);
}

void ModuleSequences::TakeLink() {
    // Marking the exchange busy first makes PollStep return at once, so no new status request is
    // posted during the sequence.
    ExchangeState& state = link_.State();
    *state.ExchangeBusy = true;
    // The poll stays quiet while the link is taken, so the pending status request is
    // collected here; otherwise nobody would ever clear it.
    while (*state.StatusPending && *state.ChannelOpen) {
        CollectStatus();
        if (*state.StatusPending) {
            // Waiting only while the request is still pending lets the host run a step before the
            // next check; the loop also ends if the channel closes.
            link_.WaitStep();
        }
    }
}

// Refilling the budget to 2 lets PollStep post two more status requests on a non-zero channel once
// the sequence is over.
void ModuleSequences::EndLink() {
    *link_.State().ExchangeBusy = false;
    *link_.State().StatusBudget = 2;
}

// The closing break is skipped only when the link was lost or the table timed out; any other
// result, module errors included, still sends it.
void ModuleSequences::ClosingBreak(int16_t result) {
    if (result != kResultLost && result != kResultTimeout) {
        Host().TraceLog("write break");
        link_.SendRequest(payload::kBreak, true);
    }
}

// Negative results show the text for their error key; when that text is empty, a fallback of the
// operation name and three more texts is built, cut to 255 characters by snprintf. Success shows
// the operation name for kDoneTime.
void ModuleSequences::ReportTransfer(int16_t result, const char* operationKey) {
    if (result < 0) {
        std::string text = T(ErrorKey(result));
        if (text.empty()) {
            char line[256];
            std::snprintf(line, sizeof line, "%s %s\r\n%s %s", T(operationKey).c_str(),
                          T("INF_62").c_str(), T("INF_63").c_str(), T("INF_64").c_str());
            text = line;
        }
        Host().ErrorBox(T("INF_60"), text);
    } else {
        Host().Information("", {T(operationKey), T("INF_62"), T("INF_63"), ""}, kDoneTime);
    }
}

// Logs the reply it cannot use and turns the sequence into an access failure, which ends any loop
// running on result > 0.
void ModuleSequences::Unexpected(std::span<const uint8_t> reply, int16_t& result) {
    Host().LogAlways(UnexpectedDataText(reply).c_str());
    result = kResultAccessFailure;
}

// Returns false only when the reply is not a row record, leaving the caller to choose between an
// error code and unexpected data; an accepted record returns true even when it set result to a
// failure.
bool ModuleSequences::PlaceRow(std::span<const uint8_t> reply, int16_t& result) {
    EncodedRow row;
    if (!ParseRowRecord(reply, row)) {
        return false;
    }
    // An empty function slot is accepted but neither placed nor counted.
    if (row.function == payload::kEmptyFunction) {
        return true;
    }
    const int gridRow = row.line + 1;
    if (!ProgramGrid::IsProgramRow(gridRow)) {
        // A row number beyond the grid would write outside the program.
        Unexpected(reply, result);
        return true;
    }
    Host().ProgressLine(3, T("INF_44"));
    Host().ProgressLine(4, std::to_string(row.line));
    DecodeGridRow(grid_, gridRow, row, catalogues_);
    side_.RowReceived(gridRow);
    link_.Trace("read program row %d", row.line);
    // Counts only rows actually placed, so RowsTransferred can be lower than RowCount.
    ++rowsTransferred_;
    return true;
}

// Handshake order: link start (channel 0 only), break, status, access; then every row the status
// reported is requested and placed.
int16_t ModuleSequences::Read() {
    ExchangeState& state = link_.State();
    rowsTransferred_ = 0;
    rowCount_ = 0;
    if (!*state.ChannelOpen) {
        ShowNotConnected();
        return kNotStarted;
    }
    Host().TakeCommandLock();
    side_.ReadStarting();
    // The grid is cleared before anything is sent, so a failed read leaves an empty program.
    ClearProgram(grid_, labels_);
    Host().ProgressOpen(T("INF_40"), {T("INF_41"), "", "", ""});
    Host().ProgressLine(3, T("INF_42"));
    TakeLink();

    const bool rs = link_.Channel() == 0;
    int16_t result = link_.PrepareAccess(payload::kAccess);
    // PrepareAccess returns the access payload's length, kept for the password request; a
    // non-positive value skips the whole handshake.
    const int16_t length = result;
    bool breakMark = false;
    bool statusMark = false;
    bool accessMark = false;
    bool granted = false;
    int rowCount = 0;
    if (rs && result > 0) {
        result = link_.SendRequest(payload::kLinkStart, false);
        Host().TraceLog("write Start");
    }
    if (result > 0) {
        result = link_.SendRequest(payload::kBreak, false);
        Host().TraceLog("write Break");
        breakMark = true;
    }
    if (result > 0) {
        result = link_.SendRequest(payload::kStatus, false);
        Host().TraceLog("write Sts");
        // On channel 0 the status reply carries the row count in bytes 4 and 5, big-endian: 0x01
        // 0x2C gives 300.
        if (rs && result > 0 && Is(link_.Reply(), 6, payload::kStatus)) {
            rowCount = (link_.Reply()[4] << 8) | link_.Reply()[5];
            statusMark = true;
        }
    }
    if (result > 0) {
        result = link_.SendRequest(link_.Payload(ModuleLink::Access), uint16_t(length), false);
        link_.Trace("write password{%d}", length);
        if (rs && Is(link_.Reply(), 3, payload::kAccess)) {
            Host().TraceLog("Access granted");
            accessMark = granted = true;
        } else if (rs && IsErrorReply(link_.Reply())) {
            Host().TraceLog("Password error code returned");
            result = ErrorOf(link_.Reply());
        }
    }
    // On other channels the break, status and access replies arrive later and in any order, so the
    // marks are reset and set only from what is polled here, until PollReply returns a negative
    // value.
    if (!rs && result > 0) {
        breakMark = statusMark = accessMark = granted = false;
        _F_TxRx_mapping* record = link_.Record();
        int16_t n = 0;
        while ((n = link_.PollReply(record->Reply)) >= 0) {
            if (link_.LinkDown()) {
                result = kResultLost;
                break;
            }
            if (TOrv_GPRS* table = link_.Table(); table != nullptr && table->TimeOuts() != 0) {
                result = kResultTimeout;
                break;
            }
            const std::span<const uint8_t> reply{record->Reply, size_t(n > 0 ? n : 0)};
            // A module error stays the result; later grants must not hide it.
            if (n < 1 || result < 0) {
                continue;
            }
            if (Is(reply, 3, payload::kBreak)) {
                Host().TraceLog("Break granted");
                granted = breakMark = true;
                result = 3;
            } else if (Is(reply, 3, payload::kAccess)) {
                Host().TraceLog("Access granted");
                granted = accessMark = true;
                result = 3;
            } else if (Is(reply, 6, payload::kStatus)) {
                rowCount = (reply[4] << 8) | reply[5];
                link_.Trace("Rows count returned %d", rowCount);
                statusMark = true;
                result = 6;
            } else if (IsErrorReply(reply)) {
                Host().TraceLog("Password error code returned");
                result = ErrorOf(reply);
            }
        }
    }
    // All three handshake replies must have been seen; on channel 0 the break counts as seen once
    // it was sent.
    if (result > 0 && !(breakMark && statusMark && accessMark)) {
        result = kResultNoParameters;
    }
    if (result > 0 && !granted) {
        result = kResultAccessFailure;
    }
    // Stored even on failure, so RowCount reports what the module announced.
    rowCount_ = rowCount;
    if (result > 0) {
        Host().ProgressLine(3, T("INF_43"));
    }

    // `outstanding` starts true, so on other channels the loop polls at least once even when the
    // row count is 0.
    int i = 0;
    bool outstanding = true;
    while (result > 0) {
        // Stops once every row was asked for, but other channels keep going while the table still
        // holds requests, so late replies are still placed.
        if (!(i < rowCount || (!rs && outstanding))) {
            break;
        }
        std::span<const uint8_t> reply;
        // Channel 0 asks for one row and waits for its reply before the next; a failed send ends
        // the read with that result.
        if (rs) {
            result = link_.SendRequest(RowRequest(i), true);
            if (result < 1) {
                break;
            }
            ++i;
            reply = link_.Reply();
        } else {
            TOrv_GPRS* table = link_.Table();
            if (link_.LinkDown()) {
                result = kResultLost;
                break;
            }
            if (table == nullptr || table->TimeOuts() != 0) {
                result = kResultTimeout;
                break;
            }
            // One request goes out per pass until 20 are in progress; after that another goes out
            // only when collected replies have freed a slot.
            if (i < rowCount && table->InProgress() < kRowsInFlight) {
                link_.SendRequest(RowRequest(i), false);
                link_.Trace("asked program row %d", i);
                ++i;
            }
            _F_TxRx_mapping* record = link_.Record();
            const int16_t n = link_.PollReply(record->Reply);
            outstanding = Outstanding(table) > 0;
            // An empty or negative poll just loops again; link loss and time-outs are caught at
            // the top of the next pass.
            if (n < 1) {
                continue;
            }
            result = n;
            reply = {record->Reply, size_t(n)};
        }
        // A reply that is not a row record is either a module error, whose negative code ends the
        // loop, or unexpected data, which becomes an access failure.
        if (!PlaceRow(reply, result)) {
            if (IsErrorReply(reply)) {
                result = ErrorOf(reply);
            } else {
                Unexpected(reply, result);
            }
        }
    }

    // Closing steps run whatever the result: the break, the report, NumbersToLabels on the grid,
    // and only then ReadEnded.
    ClosingBreak(result);
    Host().ProgressClose();
    ReportTransfer(result, "INF_6R");
    labels_.NumbersToLabels(grid_, catalogues_);
    side_.ReadEnded();
    EndLink();
    Host().ReleaseCommandLock();
    return result;
}

// Order: check the program, link start (channel 0 only), break, access, each row, the
// end-of-program record and the confirmation payload. `locked` only reaches EndOfProgram.
int16_t ModuleSequences::Write(bool locked) {
    ExchangeState& state = link_.State();
    rowsTransferred_ = 0;
    rowCount_ = 0;
    // Validation runs on the numbered form and the grid goes straight back to labels, so the user
    // sees labels next to the message; an invalid program stops the write even while disconnected.
    labels_.LabelsToNumbers(grid_, catalogues_);
    std::string message;
    const bool valid = ValidateProgram(grid_, catalogues_, texts_, message);
    labels_.NumbersToLabels(grid_, catalogues_);
    if (!valid) {
        Host().Information(T("INF_V0"), {T("INF_V1"), T("INF_V2"), T("INF_V4"), message},
                           kNotConnectedTime);
        return kNotStarted;
    }
    if (!*state.ChannelOpen) {
        ShowNotConnected();
        return kNotStarted;
    }
    Host().TakeCommandLock();
    Host().ProgressOpen(T("INF_70"), {T("INF_71"), "", "", ""});
    Host().ProgressLine(3, T("INF_72"));
    TakeLink();
    // The timeout multiplier is 1 for the rows, raised to 5 only for the end record, and set back
    // to 1 after a success.
    link_.Port().SetTimeoutMul(1.0, link_.Channel());

    const bool rs = link_.Channel() == 0;
    int16_t result = link_.PrepareAccess(payload::kAccess);
    const int16_t length = result;
    bool granted = false;
    if (rs && result > 0) {
        result = link_.SendRequest(payload::kLinkStart, true);
        Host().TraceLog("write Start");
    }
    if (result > 0) {
        result = link_.SendRequest(payload::kBreak, false);
        Host().TraceLog("write Break");
    }
    if (result > 0) {
        result = link_.SendRequest(link_.Payload(ModuleLink::Access), uint16_t(length), false);
        Host().TraceLog("write password");
        if (rs && Is(link_.Reply(), 3, payload::kAccess)) {
            granted = true;
        } else if (rs && IsErrorReply(link_.Reply())) {
            Host().TraceLog("Password error code returned");
            result = ErrorOf(link_.Reply());
        }
    }
    // Same collection as in Read, but only an access grant or an error changes the outcome; a
    // break grant is only logged.
    if (!rs && result > 0) {
        _F_TxRx_mapping* record = link_.Record();
        int16_t n = 0;
        while ((n = link_.PollReply(record->Reply)) >= 0) {
            if (link_.LinkDown()) {
                result = kResultLost;
                break;
            }
            if (TOrv_GPRS* table = link_.Table(); table != nullptr && table->TimeOuts() != 0) {
                result = kResultTimeout;
                break;
            }
            const std::span<const uint8_t> reply{record->Reply, size_t(n > 0 ? n : 0)};
            if (n < 1 || result < 0) {
                continue;
            }
            if (Is(reply, 3, payload::kBreak)) {
                Host().TraceLog("Break granted");
            } else if (Is(reply, 3, payload::kAccess)) {
                Host().TraceLog("Access granted");
                granted = true;
            } else if (IsErrorReply(reply)) {
                Host().TraceLog("Password error code returned");
                result = ErrorOf(reply);
            }
        }
    }
    if (!granted && result > 0) {
        result = kResultAccessFailure;
    }

    if (result > 0) {
        Host().ProgressLine(3, T(rs ? "INF_73" : "INF_74"));
    }
    // The program is the run of non-empty function cells from grid row 1: rows 1 to 3 filled and
    // row 4 empty give 3, whatever follows row 4.
    int count = 0;
    while (ProgramGrid::IsProgramRow(count + 1) && !grid_.Cell(ColFunction, count + 1).empty()) {
        ++count;
    }
    rowCount_ = count;
    // Rows are encoded from numbers, so the grid is converted again for the sending loop and back
    // to labels at the end.
    labels_.LabelsToNumbers(grid_, catalogues_);
    int i = 0;
    bool outstanding = true;
    for (;;) {
        // Ends when the result failed or every row was sent; other channels keep draining while
        // the table holds requests, and errors arriving then do not replace the first result.
        if ((result < 1 || i >= count) && !(!rs && outstanding)) {
            break;
        }
        TOrv_GPRS* table = rs ? nullptr : link_.Table();
        if (!rs) {
            if (link_.LinkDown()) {
                result = kResultLost;
            } else if (table == nullptr || table->TimeOuts() != 0) {
                result = kResultTimeout;
            }
        }
        std::span<const uint8_t> reply;
        // On other channels `table` is read here only while result is positive, which means it was
        // not null.
        if (result > 0 && i < count && (rs || table->InProgress() < kRowsInFlight)) {
            EncodedRow row;
            // A row that does not encode is still sent, with kFunctionCount as its function, so
            // the line numbers stay continuous.
            if (!EncodeGridRow(grid_, i + 1, catalogues_, row)) {
                row.function = static_cast<uint16_t>(kFunctionCount);
            }
            row.line = static_cast<uint16_t>(i);
            const int16_t sent = link_.SendRequest(BuildRowRecord(row), false);
            link_.Trace("writed program row %d", i);
            ++i;
            if (rs) {
                result = sent;
                // A failed send on channel 0 loops back, and the check at the top then ends the
                // loop.
                if (result < 1) {
                    continue;
                }
                reply = link_.Reply();
            }
        }
        if (!rs) {
            // A missing table leaves nothing to poll.
            if (table == nullptr) {
                break;
            }
            _F_TxRx_mapping* record = link_.Record();
            const int16_t n = link_.PollReply(record->Reply);
            outstanding = Outstanding(table) > 0;
            if (n == -1) {
                // Draining after a time-out: the table reports it on every call.
                link_.WaitStep();
            }
            if (n < 1) {
                continue;
            }
            if (result > 0) {
                result = n;
            }
            reply = {record->Reply, size_t(n)};
        }
        if (reply.empty()) {
            continue;
        }
        // A three-byte row acknowledgement carries the row number big-endian in bytes 1 and 2;
        // each one counts one transferred row.
        if (reply.size() == 3 && reply[0] == payload::kRow) {
            const int acknowledged = (reply[1] << 8) | reply[2];
            Host().ProgressLine(3, T("INF_75"));
            Host().ProgressLine(4, std::to_string(acknowledged));
            link_.Trace("acknowledged row %d", acknowledged);
            ++rowsTransferred_;
        } else if (IsErrorReply(reply)) {
            if (result > 0) {
                result = ErrorOf(reply);
            }
        } else if (result > 0) {
            Unexpected(reply, result);
        }
    }

    // The end record takes i, which counts every row whose send was attempted.
    const auto end = EndOfProgram(static_cast<uint16_t>(i), locked);
    if (result > 0) {
        link_.Port().SetTimeoutMul(5.0, link_.Channel());
    }
    // On other channels the end record and the confirmation are skipped while the link is down.
    if (result > 0 && (rs || !link_.LinkDown())) {
        result = link_.SendRequest(end, true);
        Host().TraceLog("writed end line 0x73, 0xff, 0xff");
    }
    Host().ProgressLine(4, "");
    if (result > 0) {
        Host().ProgressLine(3, T("INF_76"));
    }
    if (result > 0 && (rs || !link_.LinkDown())) {
        // The send result is not used: success needs a three-byte confirmation reply, an error
        // reply gives its code, and anything else an access failure.
        link_.SendRequest(link_.Payload(ModuleLink::Confirm), uint16_t(length), true);
        Host().TraceLog("writed password data again");
        const std::span<const uint8_t> reply = link_.Reply();
        if (IsErrorReply(reply)) {
            result = ErrorOf(reply);
        } else if (!Is(reply, 3, payload::kConfirm)) {
            result = kResultAccessFailure;
        }
    }

    ClosingBreak(result);
    Host().ProgressClose();
    labels_.NumbersToLabels(grid_, catalogues_);
    ReportTransfer(result, "INF_6W");
    if (result > 0) {
        link_.Port().SetTimeoutMul(1.0, link_.Channel());
    }
    EndLink();
    Host().ReleaseCommandLock();
    return result;
}

// The payload goes out one byte longer than the access payload, and 3 is returned when the reply
// matches `confirmation`. `wrongPassword` stays false when preparation or link start failed. The
// caller ends the link.
int16_t ModuleSequences::PasswordCommand(ModuleLink::Buffer which,
                                         const std::array<uint8_t, 3>& confirmation,
                                         bool& wrongPassword) {
    TakeLink();
    int16_t result = link_.PrepareAccess(payload::kAccess);
    const int16_t length = result;
    if (link_.Channel() == 0 && result > 0) {
        result = link_.SendRequest(payload::kLinkStart, true);
    }
    wrongPassword = false;
    if (result <= 0) {
        return result;
    }
    result = link_.SendRequest(link_.Payload(which), uint16_t(length + 1), true);
    const std::span<const uint8_t> reply = link_.Reply();
    if (Is(reply, 3, confirmation)) {
        return 3;
    }
    // Only the exact two-byte reply 0xF1 0x15 counts as a wrong password.
    wrongPassword = reply.size() == 2 && reply[0] == 0xF1 && reply[1] == 0x15;
    // A failed send keeps its own code; any other reply becomes an access failure.
    return result < 0 ? result : kResultAccessFailure;
}

// A wrong password has its own message; success shows nothing.
void ModuleSequences::ReportRunClear(bool done, bool wrongPassword) {
    if (wrongPassword) {
        Host().Information(T("INF_90"), {T("INF_91"), T("INF_92"), T("INF_93"), T("INF_94")},
                           kNotConnectedTime);
    } else if (!done) {
        Host().Information(T("INF_90"), {T("INF_91"), T("INF_95"), T("INF_96"), T("INF_97")},
                           kNotConnectedTime);
    }
}

// `runningTag` true sends the stop payload and false the run payload; a confirmed reply flips the
// tag through RunTagChanged.
int16_t ModuleSequences::RunStop(bool runningTag) {
    if (!*link_.State().ChannelOpen) {
        ShowNotConnected();
        return kNotStarted;
    }
    Host().TakeCommandLock();
    Host().ProgressOpen(
        T("INF_80"), {T("INF_81"), T(runningTag ? "INF_8s" : "INF_8r"), T("INF_83"), T("INF_84")});
    bool wrong = false;
    const int16_t result =
        PasswordCommand(runningTag ? ModuleLink::Stop : ModuleLink::Run, payload::kRunStop, wrong);
    const bool done = result > 0;
    if (done) {
        side_.RunTagChanged(!runningTag);
    }
    Host().ProgressClose();
    ReportRunClear(done, wrong);
    EndLink();
    Host().ReleaseCommandLock();
    return result;
}

// With no mask the spaces dialog decides; declining it returns kNotStarted without touching the
// link, but the status budget is still refilled and the lock released.
int16_t ModuleSequences::Clear(const uint8_t* mask) {
    if (!*link_.State().ChannelOpen) {
        ShowNotConnected();
        return kNotStarted;
    }
    Host().TakeCommandLock();
    uint8_t spaces = mask != nullptr ? *mask : 0;
    int16_t result = kNotStarted;
    if (mask != nullptr || side_.AskSpaces(spaces)) {
        Host().ProgressOpen(T("INF_80"), {"", T("INF_8d"), "", T("INF_8v")});
        bool wrong = false;
        // The mask goes in once the payloads are built.
        TakeLink();
        int16_t access = link_.PrepareAccess(payload::kAccess);
        const int16_t length = access;
        if (link_.Channel() == 0 && access > 0) {
            access = link_.SendRequest(payload::kLinkStart, true);
        }
        result = access;
        if (access > 0) {
            link_.SetSpaceMask(spaces);
            result = link_.SendRequest(link_.Payload(ModuleLink::ClearSpaces), uint16_t(length + 1),
                                       true);
            const std::span<const uint8_t> reply = link_.Reply();
            // Reply checks mirror PasswordCommand: a three-byte kClear reply gives 3, and 0xF1
            // 0x15 marks a wrong password.
            if (Is(reply, 3, payload::kClear)) {
                result = 3;
            } else {
                wrong = reply.size() == 2 && reply[0] == 0xF1 && reply[1] == 0x15;
                result = result < 0 ? result : kResultAccessFailure;
            }
        }
        Host().ProgressClose();
        ReportRunClear(result > 0, wrong);
        *link_.State().ExchangeBusy = false;
    }
    *link_.State().StatusBudget = 2;
    Host().ReleaseCommandLock();
    return result;
}

// Closing always counts as done; opening counts only when Port().Create succeeds. A change resets
// the status state so the poll starts fresh, and a close posts an offline status.
bool ModuleSequences::Connect() {
    ExchangeState& state = link_.State();
    Host().TakeCommandLock();
    bool done = false;
    if (*state.ChannelOpen) {
        link_.Port().Close(Host().Owner(), link_.Channel());
        done = true;
    } else {
        done = link_.Port().Create(Host().Owner(), link_.Channel());
    }
    if (done) {
        *state.ChannelOpen = !*state.ChannelOpen;
        Host().ConnectionChanged(*state.ChannelOpen);
        *state.StatusPending = false;
        *state.ExchangeBusy = false;
        *state.StatusBudget = 2;
        if (!*state.ChannelOpen) {
            Host().PostStatus(false, false);
        }
    }
    Host().ReleaseCommandLock();
    return done;
}

// On other channels a table time-out clears the table and posts offline. A polled reply ends the
// request, taking the row count and running flag only from a six-byte status reply. -2 also ends
// it; other negative values leave it pending.
void ModuleSequences::CollectStatus() {
    ExchangeState& state = link_.State();
    _F_TxRx_mapping* record = link_.Record();
    if (record == nullptr) {
        *state.StatusPending = false;
        return;
    }
    if (link_.Channel() != 0) {
        TOrv_GPRS* table = link_.Table();
        if (table == nullptr) {
            *state.StatusPending = false;
            return;
        }
        if (table->TimeOuts() != 0) {
            *state.StatusPending = false;
            table->Clear();
            Host().PostStatus(false, false);
        }
        if (*state.StatusPending) {
            const int16_t n = link_.PollReply(record->Reply);
            if (n >= 1) {
                const std::span<const uint8_t> reply{record->Reply, size_t(n)};
                if (Is(reply, 6, payload::kStatus)) {
                    *state.ProgramRowCount = static_cast<int16_t>((reply[4] << 8) | reply[5]);
                    Host().PostStatus(reply[3] != 0, true);
                }
                *state.StatusPending = false;
            } else if (n == -2) {
                // Nothing outstanding: the table was cleared under the request.
                *state.StatusPending = false;
            }
        }
        return;
    }
    if (record->Sts == TXRX_STS_REPLY && *state.StatusPending) {
        const std::span<const uint8_t> reply = link_.Reply();
        // The two-byte reply 0x01 0x27 marks the link as started, so PollStep asks for status
        // next.
        if (reply.size() == 2 && reply[0] == 0x01 && reply[1] == 0x27) {
            record->Sts = 0;
            record->ReplyLen = 0;
            *state.LinkStarted = true;
        } else {
            // Any other reply, status included, clears LinkStarted, so the next poll sends link
            // start again before its next status request.
            if (Is(reply, 6, payload::kStatus)) {
                *state.ProgramRowCount = static_cast<int16_t>((reply[4] << 8) | reply[5]);
                Host().PostStatus(reply[3] != 0, true);
            }
            record->Sts = 0;
            record->ReplyLen = 0;
            *state.LinkStarted = false;
        }
        *state.StatusPending = false;
    } else if (record->Sts == TXRX_STS_READY && *state.StatusPending) {
        Host().PostStatus(false, false);
        record->Sts = 0;
        record->ReplyLen = 0;
        *state.LinkStarted = false;
        *state.StatusPending = false;
    } else if (!*state.StatusPending && record->Sts != 0) {
        record->Sts = 0;
    }
}

void ModuleSequences::PollStep() {
    ExchangeState& state = link_.State();
    if (!*state.ChannelOpen || *state.ExchangeBusy) {
        return;
    }
    _F_TxRx_mapping* record = link_.Record();
    if (record == nullptr) {
        return;
    }
    // Taking the link for the poll keeps a nested wait step from starting it again.
    *state.ExchangeBusy = true;
    if (link_.Channel() != 0) {
        TOrv_GPRS* table = link_.Table();
        // Other channels post only into an empty table on a live link; each status request uses
        // one unit of StatusBudget.
        if (table != nullptr && !link_.LinkDown() && table->InProgress() == 0) {
            if (!*state.StatusPending && Host().TimerRuns()) {
                if (*state.StatusBudget >= 1) {
                    --*state.StatusBudget;
                    uint32_t ip = 0;
                    TOrv_RTU().GetIP(link_.ModuleIp().c_str(), &ip);
                    table->WriteO(payload::kStatus.data(), payload::kStatus.size(), ip, 1);
                    *state.StatusPending = true;
                }
            } else {
                CollectStatus();
            }
        }
    } else {
        // Before the link is started, channel 0 sends link start at once; after that it sends
        // status only while the host's timer runs.
        const bool idle = record->Sts == 0 && !*state.StatusPending;
        if (idle && (!*state.LinkStarted || Host().TimerRuns())) {
            TOrv_RTU rtu;
            const auto& request = *state.LinkStarted
                                      ? std::span<const uint8_t>(payload::kStatus)
                                      : std::span<const uint8_t>(payload::kLinkStart);
            record->ReplyLen = 0;
            // The request is framed into the record by MakeQuillRS and flagged TXRX_RQ_RS, and
            // port 0's done event is set when the port has one.
            record->RequestLen = rtu.MakeQuillRS(record->Request, request.data(),
                                                 static_cast<uint16_t>(request.size()));
            record->Rq = TXRX_RQ_RS;
            if (EventBase* done = link_.Port().DoneEvent(0)) {
                done->Set();
            }
            *state.StatusPending = true;
        } else if (!idle) {
            CollectStatus();
        }
    }
    *state.ExchangeBusy = false;
}

} // namespace vx

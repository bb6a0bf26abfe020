/*
 * Packs program rows into 25-byte big-endian records, reads them back and formats module error
 * texts; ModuleLink carries every request to the module over one of two channels. Channel 0 places
 * a framed request in the channel record and signals the engine through the shared event. Any
 * other channel posts into the UDP table and polls it for replies. Both paths share the record
 * with the engine's thread, clearing and re-reading its status word and reply length around each
 * exchange, and both wait in WaitStep slices that let the host handle its messages. PrepareAccess
 * must succeed before Payload is used: it gathers three identity replies, derives a key from them
 * and builds the five password-bearing payloads.
 */
#include "editor/operations/request_set.h"

#include "common/framing/gprs.h"
#include "common/platform/event.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vx {

namespace {

// Big-endian: 0x1234 becomes 0x12, 0x34; PutLong likewise puts the top byte first.
void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void PutLong(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

uint16_t GetWord(const uint8_t* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

uint32_t GetLong(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

bool StartsWith(std::span<const uint8_t> reply, const std::array<uint8_t, 3>& prefix) {
    return reply.size() >= 3 && std::equal(prefix.begin(), prefix.end(), reply.begin());
}

// An RS exchange the engine never completes (its threads gone) must not hang the editor.
constexpr auto kRsGiveUp = std::chrono::seconds(120);

} // namespace

// Layout: byte 0 is the row code 0x73, the line and function are 16-bit words at 1 and 3, and five
// 32-bit fields sit at 5, 9, 13, 17 and 21, giving 1 + 4 + 20 = 25 bytes.
std::array<uint8_t, payload::kRowRecord> BuildRowRecord(const EncodedRow& row) {
    std::array<uint8_t, payload::kRowRecord> record{};
    record[0] = payload::kRow;
    PutWord(&record[1], row.line);
    PutWord(&record[3], row.function);
    PutLong(&record[5], row.condition);
    PutLong(&record[9], row.paramX);
    PutLong(&record[13], row.paramY);
    PutLong(&record[17], row.result);
    PutLong(&record[21], row.errorFlag);
    return record;
}

bool ParseRowRecord(std::span<const uint8_t> bytes, EncodedRow& row) {
    // Both the exact size and the leading row code are required; on failure row is left untouched.
    if (bytes.size() != payload::kRowRecord || bytes[0] != payload::kRow) {
        return false;
    }
    row.line = GetWord(&bytes[1]);
    row.function = GetWord(&bytes[3]);
    row.condition = GetLong(&bytes[5]);
    row.paramX = GetLong(&bytes[9]);
    row.paramY = GetLong(&bytes[13]);
    row.result = GetLong(&bytes[17]);
    row.errorFlag = GetLong(&bytes[21]);
    return true;
}

std::array<uint8_t, payload::kRowRecord> EndOfProgram(uint16_t rows, bool locked) {
    EncodedRow end;
    // The record after the last row carries the row count as its line and the empty function code.
    end.line = rows;
    end.function = payload::kEmptyFunction;
    end.condition = locked ? 0xFFFFFFFFu : 0;
    return BuildRowRecord(end);
}

bool IsErrorReply(std::span<const uint8_t> reply) {
    return reply.size() == 2 && (reply[0] & 0x80) != 0;
}

std::string ErrorKey(int16_t result) {
    char key[8];
    // Only the low byte counts: -160 (0xFF60) gives "ERR60".
    std::snprintf(key, sizeof key, "ERR%02X", static_cast<unsigned>(result) & 0xFFu);
    return key;
}

std::string UnexpectedDataText(std::span<const uint8_t> reply) {
    std::string text = "unexpected data ";
    char byte[4];
    // The dump stops at 100 bytes, at most 300 characters after the prefix.
    for (size_t i = 0; i < reply.size() && i < 100; ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", reply[i]);
        text += byte;
    }
    return text;
}

void ExchangeHost::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ModuleLink::ModuleLink(ExchangeHost& host, ExchangeState state, ChannelPort& port)
    : host_(host), state_(state), port_(port) {}

void ModuleLink::SetModule(std::string ip, std::string password) {
    ip_ = std::move(ip);
    password_ = std::move(password);
}

_F_TxRx_mapping* ModuleLink::Record() {
    return port_.Record(Channel());
}

TOrv_GPRS* ModuleLink::Table() {
    const _F_TxRx_mapping* record = Record();
    return record == nullptr ? nullptr : port_.Table(Channel());
}

std::span<const uint8_t> ModuleLink::Reply() {
    const _F_TxRx_mapping* record = Record();
    if (record == nullptr) {
        return {};
    }
    // The length comes from another thread (or process): never trust it past the buffer.
    const size_t length =
        static_cast<size_t>(std::clamp<int32_t>(record->ReplyLen, 0, sizeof record->Reply));
    return {record->Reply, length};
}

bool ModuleLink::LinkDown() {
    const _F_TxRx_mapping* record = Record();
    // With socket mode set this is always false, whatever the record holds.
    return (record == nullptr || record->PppUp == 0) && !*state_.SocketUdp;
}

void ModuleLink::Trace(std::string_view format, int value) {
    std::string text(format);
    // Only the first "%d" is replaced; text without one is logged unchanged.
    if (const size_t at = text.find("%d"); at != std::string::npos) {
        text.replace(at, 2, std::to_string(value));
    }
    host_.TraceLog(text.c_str());
}

// The completion event is one auto-reset event shared with the engine's modem thread: a
// wait on it would take the request signal meant for that thread. The step therefore
// watches what the engine writes (the status word, the table) in short slices, with the
// window's messages handled between them, for at most one wait slice.
bool ModuleLink::StepDone() {
    // A missing record counts as done, so WaitStep returns at once instead of waiting out its
    // slice.
    const _F_TxRx_mapping* record = Record();
    if (record == nullptr) {
        return true;
    }
    // Serial channel: done once the status is reply or ready, read atomically because the engine's
    // thread writes it.
    if (Channel() == 0) {
        const uint16_t sts = __atomic_load_n(&record->Sts, __ATOMIC_ACQUIRE);
        return sts == TXRX_STS_REPLY || sts == TXRX_STS_READY;
    }
    const TOrv_GPRS* table = Table();
    // UDP channel: done on a ready entry, a time-out, or when nothing is in progress.
    return table == nullptr || table->Ready() != 0 || table->TimeOuts() != 0 ||
           table->InProgress() == 0;
}

void ModuleLink::WaitStep() {
    // Messages are handled once per step, before the wait, so the window keeps responding between
    // slices.
    host_.ProcessMessages();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitSliceMs);
    while (!StepDone() && std::chrono::steady_clock::now() < deadline) {
        host_.Pause(kPauseMs);
    }
}

int16_t ModuleLink::SendRequest(const uint8_t* data, uint16_t length, bool wait) {
    // A closed channel or a missing record fails as lost before anything is sent.
    if (!*state_.ChannelOpen || Record() == nullptr) {
        return kResultLost;
    }
    const int16_t sent = Channel() == 0 ? SendRS(data, length) : SendUDP(data, length, wait);
    if (sent < 0) {
        return sent;
    }
    _F_TxRx_mapping* record = Record();
    // Clears the status the engine left, so a later StepDone on this record does not see this
    // completion.
    record->Sts = 0;
    const std::span<const uint8_t> reply = Reply();
    if (IsErrorReply(reply)) {
        // The error code is in the second byte, shifted negative: 0x60 becomes 0x60 - 256 = -160,
        // which is kResultAccessFailure.
        return static_cast<int16_t>(reply[1] - 256);
    }
    // Otherwise the result is the reply length; a UDP post without wait sets ReplyLen to 1, so it
    // returns 1.
    return static_cast<int16_t>(reply.size());
}

int16_t ModuleLink::SendRS(const uint8_t* data, uint16_t length) {
    _F_TxRx_mapping* record = Record();
    // A request whose serial frame would not fit the record's buffer is refused before the record
    // is touched.
    if (TOrv_RTU::MaxRSFrame(length) > sizeof record->Request) {
        return kResultAccessFailure;
    }
    // Status and reply length are cleared before the request code is set, so a stale reply cannot
    // pass for this one.
    record->Sts = 0;
    record->ReplyLen = 0;
    record->RequestLen = rtu_.MakeQuillRS(record->Request, data, length);
    record->Rq = TXRX_RQ_RS;
    if (EventBase* done = port_.DoneEvent(Channel())) {
        done->Set();
    }
    const auto giveUp = std::chrono::steady_clock::now() + kRsGiveUp;
    while (__atomic_load_n(&record->Sts, __ATOMIC_ACQUIRE) != TXRX_STS_READY &&
           __atomic_load_n(&record->Sts, __ATOMIC_ACQUIRE) != TXRX_STS_REPLY) {
        // Gives up when the channel closes, the record's Form drops to 0, or 120 s pass. It then
        // withdraws the request and clears the status and length.
        if (!*state_.ChannelOpen || record->Form == 0 ||
            std::chrono::steady_clock::now() > giveUp) {
            record->Rq = 0;
            record->Sts = 0;
            record->ReplyLen = 0;
            return kResultTimeout;
        }
        WaitStep();
    }
    // Ready without a reply is reported as a time-out.
    if (record->Sts == TXRX_STS_READY) {
        record->Sts = 0;
        record->ReplyLen = 0;
        return kResultTimeout;
    }
    // SendRequest takes the length from the record, not this 1.
    return 1;
}

int16_t ModuleLink::SendUDP(const uint8_t* data, uint16_t length, bool wait) {
    _F_TxRx_mapping* record = Record();
    TOrv_GPRS* table = Table();
    if (table == nullptr) {
        return kResultLost;
    }
    uint32_t ip = 0;
    rtu_.GetIP(ip_.c_str(), &ip);
    const uint16_t id = table->WriteO(data, length, ip, 1);
    // Set before the wait test, so a caller that does not wait sees length 1 as success.
    record->ReplyLen = 1;
    if (!wait) {
        return 1;
    }
    record->ReplyLen = 0;
    if (id == 0) {
        // Not posted (table full): neither a reply nor a time-out would ever come.
        return kResultTimeout;
    }
    for (;;) {
        const int16_t n = PollReply(record->Reply);
        if (n >= 1) {
            record->ReplyLen = n;
            return 1;
        }
        // Any time-out in the table clears the table and the status, dropping other outstanding
        // entries too.
        if (table->TimeOuts() != 0) {
            host_.TraceLog("Timeouts!");
            table->Clear();
            record->Sts = 0;
            return kResultTimeout;
        }
        if (n == -2 && table->InProgress() == 0 && table->Ready() == 0) {
            // Nothing outstanding any more: the table was cleared under the request.
            return kResultTimeout;
        }
        WaitStep();
    }
}

int16_t ModuleLink::PollReply(uint8_t* reply, uint32_t* tag) {
    TOrv_GPRS* table = Table();
    if (table == nullptr) {
        return -2;
    }
    uint32_t replyTag = 0;
    // The table's poll calls WaitStep while it waits and sends its messages to TraceLog.
    const int n = table->PollReply(
        reply, &replyTag, [this] { WaitStep(); },
        [this](const char* text) { host_.TraceLog(text); });
    if (tag != nullptr) {
        *tag = replyTag;
    }
    _F_TxRx_mapping* record = Record();
    // ReplyLen is set only when the caller passed the record's own buffer; polling into another
    // buffer leaves the record alone.
    if (n >= 1 && record != nullptr && reply == record->Reply) {
        record->ReplyLen = n;
    }
    return static_cast<int16_t>(n);
}

void ModuleLink::TakeIdentity(std::span<const uint8_t> reply) {
    const auto text = [&](size_t offset) { return reinterpret_cast<const char*>(&reply[offset]); };
    // Identity replies are told apart by exact length and three-byte prefix: 8 bytes for the
    // configuration ID, 12 for the serial number, 22 for the date.
    if (reply.size() == 8 && StartsWith(reply, payload::kConfigId)) {
        // Two hex digits at offset 5 give key byte 0; for the serial, two hex digits at offset 9
        // give byte 3.
        key_[0] = static_cast<uint8_t>(rtu_.FromHex(text(5), 2));
        host_.TraceLog("Configuration ID retrieved");
        marks_[0] = true;
    } else if (reply.size() == 12 && StartsWith(reply, payload::kSerial)) {
        key_[3] = static_cast<uint8_t>(rtu_.FromHex(text(9), 2));
        host_.TraceLog("Serial number retrieved");
        marks_[1] = true;
    } else if (reply.size() == 22 && StartsWith(reply, payload::kConfigDate)) {
        // Decimal pairs at offsets 11, 17 and 14 give key bytes 1, 2 and 4, the last two scaled by
        // 4 and 10 mod 256: a pair of 99 at offset 17 gives 396 % 256 = 140.
        key_[1] = static_cast<uint8_t>(rtu_.FromDec(text(11), 2) % 256);
        key_[2] = static_cast<uint8_t>(4 * rtu_.FromDec(text(17), 2) % 256);
        key_[4] = static_cast<uint8_t>(10 * rtu_.FromDec(text(14), 2) % 256);
        host_.TraceLog("Configuration date retrieved");
        marks_[2] = true;
    }
}

int16_t ModuleLink::PrepareAccess(const std::array<uint8_t, 3>& prefix) {
    std::array<uint8_t, kPasswordMax + 1> secret{};
    // Passwords longer than 32 bytes are cut. p counts one more byte, so the zero after the text
    // is encoded too: "abcde" gives p = 6.
    const size_t plain = std::min(password_.size(), kPasswordMax);
    std::memcpy(secret.data(), password_.data(), plain);
    const size_t p = plain + 1;
    // Clears the table first, so replies left from earlier exchanges are not taken as identity
    // replies.
    if (TOrv_GPRS* table = Table()) {
        table->Clear();
    }
    // Marks and key start empty, so parts from an earlier attempt cannot count.
    marks_ = {};
    key_ = {};

    const bool rs = Channel() == 0;
    // Each query runs only if the previous one succeeded. On the serial channel its reply is in
    // the record right away; on UDP the three are posted without waiting and collected below.
    int16_t result = SendRequest(payload::kConfigId, false);
    host_.TraceLog("Asking for configuration ID");
    if (rs && result > 0) {
        TakeIdentity(Reply());
    }
    if (result > 0) {
        result = SendRequest(payload::kSerial, false);
        host_.TraceLog("Asking for serial number");
        if (rs && result > 0) {
            TakeIdentity(Reply());
        }
    }
    if (result > 0) {
        result = SendRequest(payload::kConfigDate, false);
        host_.TraceLog("Asking for configuration date");
        if (rs && result > 0) {
            TakeIdentity(Reply());
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "Modem=%d, lr=%d", Channel(), result);
    host_.TraceLog(text);

    if (!rs && result > 0) {
        _F_TxRx_mapping* record = Record();
        int16_t n = 0;
        // Polls until PollReply turns negative, taking each identity reply in whatever order it
        // arrives; a lost link or a table time-out ends the loop with that result.
        while ((n = PollReply(record->Reply)) >= 0) {
            if (LinkDown()) {
                result = kResultLost;
                break;
            }
            if (TOrv_GPRS* table = Table(); table != nullptr && table->TimeOuts() != 0) {
                result = kResultTimeout;
                break;
            }
            if (n >= 1) {
                TakeIdentity({record->Reply, size_t(n)});
            }
        }
    }
    // All three identity parts are needed; a missing one turns success into kResultNoParameters.
    if (result > 0 && !(marks_[0] && marks_[1] && marks_[2])) {
        result = kResultNoParameters;
    }
    if (result <= 0) {
        return result;
    }

    // Runs upward, so each byte is mixed with the next byte's unchanged value; byte 4 serves only
    // as a mixer.
    for (size_t i = 0; i < 4; ++i) {
        key_[i] = static_cast<uint8_t>(key_[i] ^ key_[i + 1]);
    }
    for (size_t j = 0; j < p; ++j) {
        // Each secret byte also gets 11 times its index: j = 5 uses key byte 1 and 55.
        secret[j] = static_cast<uint8_t>(secret[j] ^ key_[j % 4] ^ static_cast<uint8_t>(11 * j));
    }
    // Stop and Run share a prefix and differ only in their fourth byte, 0 and 1. The clearing
    // payload's fourth byte is its mask, 0 until SetSpaceMask sets it.
    const std::array<const std::array<uint8_t, 3>*, BufferCount> prefixes = {
        &prefix, &payload::kConfirm, &payload::kRunStop, &payload::kRunStop, &payload::kClear};
    for (size_t b = 0; b < BufferCount; ++b) {
        auto& buffer = buffers_[b];
        buffer.fill(0);
        std::copy(prefixes[b]->begin(), prefixes[b]->end(), buffer.begin());
        // The secret follows the prefix at byte 3, or at byte 4 for the three payloads with a
        // fourth control byte; at most 4 + 33 = 37 of the 64 bytes are used.
        const size_t prefixLength = b == Stop || b == Run || b == ClearSpaces ? 4 : 3;
        if (b == Run) {
            buffer[3] = 1;
        }
        std::copy(secret.begin(), secret.begin() + static_cast<std::ptrdiff_t>(p),
                  buffer.begin() + static_cast<std::ptrdiff_t>(prefixLength));
    }
    // The result is p + 3 plus 0 to 7 from rand, capped at 35: p = 6 gives 9 to 16, and a 32-byte
    // password (p = 33) always gives 35.
    const int length = static_cast<int>(p) + 3 + std::rand() % 8;
    return static_cast<int16_t>(std::min(length, 35));
}

} // namespace vx

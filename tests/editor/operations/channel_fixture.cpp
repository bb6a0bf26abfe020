/*
 * Implements the test doubles declared alongside: a scripted module that answers protocol requests
 * from its own fields, a host that records everything it is asked to show, and a channel whose
 * background thread plays the engine. The thread takes requests either from the shared record
 * (channel 0, RS frames decoded by the RTU reader) or from the exchange table's outgoing queue
 * (other channels). It hands each request to ScriptedModule::Answer, writes the reply back and
 * then sets the done event. Answer keeps state across calls: row writes fill a pending program,
 * and only a confirmation with the right password copies it into the program.
 */
#include "tests/editor/operations/channel_fixture.h"

#include "common/framing/rtu.h"
#include "editor/operations/operation_texts.h"
#include "editor/window/lang_tables.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vx::test {

namespace {

// Identity replies: configuration id "A5", serial "3C", date with 13 / 12 / 26.
const Bytes kConfigIdReply = {0x71, 0x01, 0x02, '0', '0', 'A', '5', 0x00};
const Bytes kSerialReply = {0x71, 0x01, 0x00, '0', '0', '0', '0', '0', '0', '3', 'C', 0x00};
const Bytes kDateReply = {0x71, 0x01, 0x03, '2', '0', '2', '6', '-', '0', '1', '-',
                          '1',  '3',  ' ',  '1', '2', ':', '2', '6', ':', '0', '0'};

// True when bytes begins with every byte of start; a request shorter than the prefix never
// matches, so std::equal never reads past its end.
bool Starts(const Bytes& bytes, std::initializer_list<uint8_t> start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// Linear search of one language table. An unknown key and a key whose text is empty both yield an
// empty string, which Text treats as "try the next table".
std::string Lookup(std::span<const LangDefault> table, std::string_view key) {
    for (const LangDefault& entry : table) {
        if (key == entry.key) {
            return entry.text;
        }
    }
    return {};
}

} // namespace

// The first four key bytes are each XORed with their successor; the loop runs upward, so k[i+1] is
// still unchanged when it is read, and k[4] only feeds k[3]. Every password byte, plus one
// terminating zero, is then XORed with k[j % 4] and with 11*j truncated to a byte. For j = 1 the
// mask is k[1] ^ 11; for j = 24, 264 truncates to 8.
Bytes ScriptedModule::Expected() const {
    std::array<uint8_t, 5> k = {0xA5, 13, uint8_t(4 * 26), 0x3C, uint8_t(10 * 12)};
    for (size_t i = 0; i < 4; ++i) {
        k[i] ^= k[i + 1];
    }
    // The zero terminator is part of the expected bytes, so a request must carry it too.
    Bytes secret(password.begin(), password.end());
    secret.push_back(0);
    for (size_t j = 0; j < secret.size(); ++j) {
        secret[j] ^= uint8_t(k[j % 4] ^ uint8_t(11 * j));
    }
    return secret;
}

// Every request, answered or not, is appended to received first, so tests see what was sent even
// when the module is silent. Checks run in the order written and the first match wins; anything
// unmatched gets {0xF1, 0x01}.
Bytes ScriptedModule::Answer(const Bytes& request) {
    received.push_back(request);
    if (silent || request.empty()) {
        return {};
    }
    // Passes only if the whole expected sequence fits at offset, matches byte for byte and is
    // followed by nothing but zeros. For a 5-character password the expected part is 6 bytes, so
    // at offset 3 the request needs at least 9 bytes.
    const auto passwordAt = [&](size_t offset) {
        const Bytes expected = Expected();
        if (request.size() < offset + expected.size()) {
            return false;
        }
        if (!std::equal(expected.begin(), expected.end(), request.begin() + long(offset))) {
            return false;
        }
        return std::all_of(request.begin() + long(offset + expected.size()), request.end(),
                           [](uint8_t b) { return b == 0; });
    };
    // Any 9-byte request starting with 0x42 gets this fixed reply, before any 0x71 request is
    // considered.
    if (request.size() == 9 && request[0] == 0x42) {
        return {0x01, 0x27};
    }
    if (request == Bytes{0x71, 0x01, 0x02}) {
        // With badIdentity the last byte is dropped, so the reply is one byte short.
        return badIdentity ? Bytes(kConfigIdReply.begin(), kConfigIdReply.end() - 1)
                           : kConfigIdReply;
    }
    if (request == Bytes{0x71, 0x01, 0x00}) {
        return kSerialReply;
    }
    if (request == Bytes{0x71, 0x01, 0x03}) {
        return kDateReply;
    }
    if (request == Bytes{0x71, 0x00, 0x80}) {
        return request;
    }
    if (request == Bytes{0x71, 0x01, 0x0E}) {
        // The running flag is followed by the program's row count as two bytes, high byte first;
        // 300 rows give 0x01, 0x2C.
        return {0x71,
                0x01,
                0x0E,
                uint8_t(running ? 1 : 0),
                uint8_t(program.size() >> 8),
                uint8_t(program.size())};
    }
    // An injected accessError wins over the password check; a wrong password gets error 0x15.
    if (Starts(request, {0x71, 0x00, 0x05})) {
        if (accessError != 0) {
            return {0xF1, accessError};
        }
        return passwordAt(3) ? Bytes{0x71, 0x00, 0x05} : Bytes{0xF1, 0x15};
    }
    // Precedence is silent rejection, then confirmError, then the password check. Only a passing
    // confirmation replaces program with pending and sets confirmed.
    if (Starts(request, {0x71, 0x00, 0x06})) {
        if (rejectConfirmSilently) {
            return {};
        }
        if (confirmError != 0) {
            return {0xF1, confirmError};
        }
        if (!passwordAt(3)) {
            return {0xF1, 0x15};
        }
        program = pending;
        confirmed = true;
        return {0x71, 0x00, 0x06};
    }
    // The size check keeps request[3] readable; the flag sits at byte 3, so the password starts at
    // 4.
    if (Starts(request, {0x71, 0x00, 0x07}) && request.size() >= 4) {
        if (!passwordAt(4)) {
            return {0xF1, 0x15};
        }
        running = request[3] != 0;
        return {0x71, 0x00, 0x07};
    }
    // Same layout as the run request; byte 3 is kept in lastMask.
    if (Starts(request, {0x71, 0x00, 0x08}) && request.size() >= 4) {
        if (!passwordAt(4)) {
            return {0xF1, 0x15};
        }
        lastMask = request[3];
        return {0x71, 0x00, 0x08};
    }
    // A locked module refuses every row read. silentAfterRows counts answered reads: with 2, the
    // third and later reads get no reply.
    if (request.size() == 3 && request[0] == 0x73) {
        if (locked) {
            return {0xF3, 0x63};
        }
        if (silentAfterRows >= 0 && rowAnswers >= silentAfterRows) {
            return {};
        }
        ++rowAnswers;
        // Row number is big-endian in bytes 1 and 2.
        const uint16_t row = uint16_t((request[1] << 8) | request[2]);
        std::array<uint8_t, 25> record{};
        // Rows past the program, or equal to emptyRow, get a record holding only the row number
        // and 0xFF, 0xFF in bytes 3 and 4.
        if (row < program.size() && row != emptyRow) {
            record = program[row];
        } else {
            record[0] = 0x73;
            record[1] = request[1];
            record[2] = request[2];
            record[3] = record[4] = 0xFF;
        }
        return Bytes(record.begin(), record.end());
    }
    // A record with 0xFF in both bytes 3 and 4 is a header: byte 5 sets locked, and bytes 1–2 give
    // the row count that pending is resized to. Any other record is stored at its row, growing
    // pending as needed. The reply echoes the first three bytes.
    if (request.size() == 25 && request[0] == 0x73) {
        std::array<uint8_t, 25> record;
        std::copy(request.begin(), request.end(), record.begin());
        if (record[3] == 0xFF && record[4] == 0xFF) {
            locked = record[5] == 0xFF;
            pending.resize(size_t((record[1] << 8) | record[2]));
        } else {
            const size_t row = size_t((record[1] << 8) | record[2]);
            if (pending.size() <= row) {
                pending.resize(row + 1);
            }
            pending[row] = record;
        }
        return {0x73, request[1], request[2]};
    }
    return {0xF1, 0x01};
}

// Searches the four language tables in this order and falls back to OperationDefault; the first
// non-empty text wins.
std::string RecordingHost::Text(std::string_view key) const {
    for (auto table : {PrgDefaults(), ErrDefaults(), MnuDefaults(), BtnDefaults()}) {
        if (std::string text = Lookup(table, key); !text.empty()) {
            return text;
        }
    }
    return OperationDefault(key);
}

// The record is zeroed and given Form 1 before the thread starts, because Serve reads it at once.
// The module is held by reference, so it must outlive the channel.
ScriptedChannel::ScriptedChannel(int index, ScriptedModule& module, int attemptMs)
    : index_(index), module_(module), record_(std::make_unique<_F_TxRx_mapping>()),
      table_(64, 1536, attemptMs, 3) {
    std::memset(record_.get(), 0, sizeof(_F_TxRx_mapping));
    record_->Form = 1;
    thread_ = std::thread([this] { Serve(); });
}

// Serve checks stop_ once per pass, so join waits for the current pass, including any 30 ms wait,
// to finish.
ScriptedChannel::~ScriptedChannel() {
    stop_ = true;
    thread_.join();
}

// Only the channel's own index gets the record; any other index gets nullptr.
_F_TxRx_mapping* ScriptedChannel::Record(int index) {
    return index == index_ ? record_.get() : nullptr;
}

// Channel 0 never gets a table, even when asked for index 0.
TOrv_GPRS* ScriptedChannel::Table(int index) {
    return index == index_ && index_ != 0 ? &table_ : nullptr;
}

bool ScriptedChannel::Create(uint32_t, int) {
    ++creates;
    return true;
}

bool ScriptedChannel::Close(uint32_t, int) {
    ++closes;
    return true;
}

// Every factor is kept in multipliers in call order and also applied to the table.
void ScriptedChannel::SetTimeoutMul(double factor, int) {
    multipliers.push_back(factor);
    table_.TimeoutMultiplier = factor;
}

void ScriptedChannel::Serve() {
    std::vector<uint8_t> buffer(4096);
    while (!stop_) {
        if (index_ == 0) {
            volatile uint16_t* rq = &record_->Rq;
            // A pending request is signalled by Rq == TXRX_RQ_RS. The frame is decoded into
            // buffer, and a negative decoded length counts as an empty request, which Answer
            // leaves unanswered.
            if (*rq == TXRX_RQ_RS) {
                TOrv_RTU rtu;
                Bytes frame(record_->Request, record_->Request + record_->RequestLen);
                const int n = rtu.ReadQuillRS(buffer.data(), frame.data(), uint16_t(frame.size()),
                                              buffer.size());
                // Busy is set and Rq is cleared before Answer runs, so the same request is not
                // served twice.
                record_->Sts = TXRX_STS_BUSY;
                record_->Rq = 0;
                const Bytes answer =
                    module_.Answer(Bytes(buffer.begin(), buffer.begin() + std::max(n, 0)));
                // With no answer the thread waits 30 ms, then reports READY with length 0;
                // otherwise the answer is copied to Reply and reported as REPLY. Either way done_
                // is set.
                if (answer.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    record_->ReplyLen = 0;
                    record_->Sts = TXRX_STS_READY;
                } else {
                    std::copy(answer.begin(), answer.end(), record_->Reply);
                    record_->ReplyLen = int32_t(answer.size());
                    record_->Sts = TXRX_STS_REPLY;
                }
                done_.Set();
            }
        } else {
            // Tick advances the table first; then all queued outgoing requests are drained, each
            // with its tag and id.
            table_.Tick();
            std::vector<std::tuple<Bytes, uint32_t, uint16_t>> batch;
            uint16_t length = 0;
            uint32_t tag = 0;
            uint16_t id = 0;
            while (table_.NextOut(buffer.data(), &length, &tag, &id)) {
                batch.emplace_back(Bytes(buffer.begin(), buffer.begin() + length), tag, id);
            }
            // reverse answers a batch last-first, so replies come back out of request order.
            if (reverse) {
                std::reverse(batch.begin(), batch.end());
            }
            for (auto& [request, replyTag, replyId] : batch) {
                const Bytes answer = module_.Answer(request);
                // An empty answer writes nothing, so that request gets no reply in the table;
                // done_ is set only if something was taken from the queue.
                if (!answer.empty()) {
                    table_.WriteI(answer.data(), uint16_t(answer.size()), replyTag, replyId, 1);
                }
            }
            if (!batch.empty()) {
                done_.Set();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vx::test

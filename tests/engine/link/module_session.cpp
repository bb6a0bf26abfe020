/*
 * Drives a module through an exchange table in the way an editor would. Pipeline keeps at most 20
 * requests posted, lets the caller's wait function run between passes, and hands each reply to a
 * checker until all are answered; it fails after 40 s, on any table timeout or when the checker
 * refuses a reply. Ask sends a single request. Access reads three identity replies, derives a key,
 * scrambles the password into an access message and stores a matching confirm message. WriteRows
 * sends that confirm message after the rows, so it expects Access to have run first. fBytes adds
 * up request and reply sizes.
 */
#include "module_session.h"

#include <chrono>
#include <map>

namespace vx::test {

namespace {

constexpr int InFlight = 20;
constexpr auto Limit = std::chrono::seconds(40);

int Digits(const uint8_t* p, int base) {
    // Characters from 'A' upward map through their low nibble plus 9, so both 'A' and 'a' give 10;
    // in base 16, "3F" gives 3*16 + 15 = 63, and in base 10, "42" gives 42.
    auto value = [&](uint8_t c) { return c >= 'A' ? (c & 0x0F) + 9 : c - '0'; };
    return value(p[0]) * base + value(p[1]);
}

} // namespace

ModuleSession::ModuleSession(TOrv_GPRS& table, uint32_t module,
                             std::function<void(int sliceMs)> wait)
    : fTable(table), fModule(module), fWait(std::move(wait)) {}

bool ModuleSession::Pipeline(const std::vector<std::vector<uint8_t>>& payloads,
                             const std::function<bool(const uint8_t*, uint16_t)>& take) {
    std::vector<uint8_t> buffer(fTable.BufferSize());
    size_t posted = 0;
    size_t answered = 0;
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (answered < payloads.size()) {
        // Any timeout in the table fails the whole pipeline, even if other replies are still
        // coming.
        if (std::chrono::steady_clock::now() > end || fTable.TimeOuts() != 0) {
            return false;
        }
        while (posted < payloads.size() && fTable.InProgress() + fTable.Ready() < InFlight) {
            const auto& p = payloads[posted];
            if (fTable.WriteO(p.data(), uint16_t(p.size()), fModule, 1) == 0) {
                break;
            }
            fBytes += p.size();
            ++posted;
        }
        fWait(5);
        uint16_t length = 0, id = 0, kind = 0;
        uint32_t tag = 0;
        while (fTable.NextIn(buffer.data(), &length, &tag, &id, &kind)) {
            // The slot is cleared before the checker runs, so it is freed even when the checker
            // refuses.
            fTable.Clear(id, kind);
            fBytes += length;
            ++answered;
            if (!take(buffer.data(), length)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<uint8_t> ModuleSession::Ask(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> reply;
    // If the pipeline fails before a reply arrives, the result is empty.
    Pipeline({payload}, [&](const uint8_t* p, uint16_t n) {
        reply.assign(p, p + n);
        return true;
    });
    return reply;
}

bool ModuleSession::Access(const std::string& password) {
    // Clears the table first, so replies left over from earlier exchanges cannot be taken as
    // answers here.
    fTable.Clear();
    const auto id = Ask({0x71, 0x01, 0x02});
    const auto serial = Ask({0x71, 0x01, 0x00});
    const auto date = Ask({0x71, 0x01, 0x03});
    // The length checks come first because the digit fields read up to byte 18 of the date, byte
    // 10 of the serial and byte 6 of the id.
    if (id.size() != 8 || serial.size() != 12 || date.size() != 22) {
        return false;
    }
    uint8_t k[5] = {uint8_t(Digits(&id[5], 16)), uint8_t(Digits(&date[11], 10)),
                    uint8_t(4 * Digits(&date[17], 10)), uint8_t(Digits(&serial[9], 16)),
                    uint8_t(10 * Digits(&date[14], 10))};
    // Chained XOR: each of the first four key bytes takes in the next one, so k[4] affects the
    // result only through k[3].
    for (int i = 0; i < 4; ++i) {
        k[i] ^= k[i + 1];
    }
    std::vector<uint8_t> scrambled(password.begin(), password.end());
    // The terminating zero is scrambled as well, so the access message is one byte longer than the
    // password.
    scrambled.push_back(0);
    for (size_t j = 0; j < scrambled.size(); ++j) {
        // Byte j is XORed with k[j % 4] and with the low byte of 11*j; for j = 3, that is k[3] and
        // 33.
        scrambled[j] ^= uint8_t(k[j % 4] ^ uint8_t(11 * j));
    }
    std::vector<uint8_t> access{0x71, 0x00, 0x05};
    access.insert(access.end(), scrambled.begin(), scrambled.end());
    fConfirm = {0x71, 0x00, 0x06};
    fConfirm.insert(fConfirm.end(), scrambled.begin(), scrambled.end());
    // Success only when the reply is exactly the three header bytes.
    return Ask(access) == std::vector<uint8_t>{0x71, 0x00, 0x05};
}

bool ModuleSession::ReadRows(int count, std::vector<Row>& rows) {
    std::vector<std::vector<uint8_t>> payloads;
    for (int r = 0; r < count; ++r) {
        payloads.push_back({0x73, uint8_t(r >> 8), uint8_t(r)});
    }
    rows.assign(size_t(count), Row{});
    return Pipeline(payloads, [&](const uint8_t* p, uint16_t n) {
        // The row index comes from reply bytes 1 and 2, so replies may arrive in any order; a
        // wrong length, a wrong first byte or an index past the count fails the read.
        const size_t row = size_t(p[1] << 8 | p[2]);
        if (n != 25 || p[0] != 0x73 || row >= rows.size()) {
            return false;
        }
        std::copy(p, p + 25, rows[row].begin());
        return true;
    });
}

bool ModuleSession::WriteRows(const std::vector<Row>& rows) {
    std::vector<std::vector<uint8_t>> payloads;
    for (const Row& row : rows) {
        payloads.emplace_back(row.begin(), row.end());
    }
    // After the rows comes an end marker, headed by the row count and two 0xFF bytes; for 1024
    // rows, it starts 0x73, 0x04, 0x00, 0xFF, 0xFF.
    std::vector<uint8_t> end(25, 0);
    end[0] = 0x73;
    end[1] = uint8_t(rows.size() >> 8);
    end[2] = uint8_t(rows.size());
    end[3] = 0xFF;
    end[4] = 0xFF;
    payloads.push_back(end);
    const bool written =
        Pipeline(payloads, [](const uint8_t* p, uint16_t n) { return n == 3 && p[0] == 0x73; });
    // The confirm message is sent only if every write was acknowledged.
    return written && Ask(fConfirm) == std::vector<uint8_t>{0x71, 0x00, 0x06};
}

} // namespace vx::test

/*
 * Produces the module's answers to request payloads. Handle checks the link-start rule and
 * dispatches on the first byte: 0x71 goes to Services, 0x73 to Rows. Every path returns a Result
 * holding the reply and whether persistent state changed. Session state lives between requests:
 * access_ is granted by a correct password request, and write_ with pending_ tracks a program
 * write. In that write, rows arrive in order, then an end record, and a password-bearing
 * confirmation copies them into state_. Error replies set the high bit of the function byte and
 * carry a ModuleError code.
 */
#include "tools/vxsim/module.h"

#include "tools/vxsim/access_key.h"
#include "tools/vxsim/rs_link.h"

#include <algorithm>

namespace vx::sim {
namespace {

// Password bytes behind the prefix: P = password + terminating zero, at least 1, at most 32
// (L is at most 35).
constexpr size_t kMinScrambled = 1;
constexpr size_t kMaxScrambled = 32;

// Big-endian: the first byte is the most significant.
uint16_t Be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(Be16(p)) << 16) | Be16(p + 2);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

Module::Result Reply(std::vector<uint8_t> bytes, bool changed = false) {
    return {std::move(bytes), changed};
}

Module::Result Error(uint8_t function, uint8_t code) {
    return {ErrorReply(function, code), false};
}

} // namespace

// For example, ErrorReply(0x73, kAccessFailure) gives {0xF3, 0x60}.
std::vector<uint8_t> ErrorReply(uint8_t function, uint8_t code) {
    return {uint8_t(function | 0x80), code};
}

Module::Module(ModuleState state) : state_(std::move(state)) {}

void Module::ResetWrite() {
    write_ = Write::Idle;
    pending_.clear();
    pendingLock_ = false;
}

Module::Result Module::Handle(std::span<const uint8_t> payload, bool linkStartFrame) {
    // An empty payload gets an empty reply, which means nothing is answered.
    if (payload.empty()) {
        return {};
    }
    // Only a frame marked as link start may carry the link start, and it may carry nothing else.
    if (linkStartFrame || IsLinkStart(payload)) {
        // A link-start payload in an ordinary frame, and any other payload in a link-start frame,
        // are both answered as unknown commands.
        if (linkStartFrame && IsLinkStart(payload)) {
            return Reply({0x01, 0x27});
        }
        return Error(payload[0], kUnknownCommand);
    }
    switch (payload[0]) {
    case 0x71:
        return Services(payload);
    case 0x73:
        return Rows(payload);
    default:
        return Error(payload[0], kUnknownCommand);
    }
}

Module::Result Module::Services(std::span<const uint8_t> p) {
    if (p.size() < 3) {
        return Error(0x71, kBadLength);
    }
    const uint16_t sub = Be16(&p[1]);
    // Subfunctions without arguments accept exactly the 3-byte request; anything longer is
    // answered with kBadLength.
    const auto fixed = [&](std::vector<uint8_t> reply) {
        return p.size() == 3 ? Reply(std::move(reply)) : Error(0x71, kBadLength);
    };
    switch (sub) {
    case 0x0080:
        // The session is closed only by a well-formed request; a longer one gets the length error
        // from fixed and changes nothing.
        if (p.size() == 3) {
            access_ = false;
            ResetWrite();
        }
        return fixed({0x71, 0x00, 0x80});
    case 0x010E: {
        std::vector<uint8_t> reply = {0x71, 0x01, 0x0E, uint8_t(state_.running ? 1 : 0)};
        // The program's row count is sent as 16 bits.
        Put16(reply, uint16_t(state_.program.size()));
        return fixed(std::move(reply));
    }
    case 0x0100: {
        std::vector<uint8_t> reply = {0x71, 0x01, 0x00};
        reply.insert(reply.end(), state_.serial.begin(), state_.serial.end());
        // The serial is followed by a terminating zero, but the date reply below has none.
        reply.push_back(0);
        return fixed(std::move(reply));
    }
    case 0x0102: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // configId goes out as two ASCII hexadecimal digits between zero bytes; 0x3C, for example,
        // is sent as 00 00 '3' 'C' 00.
        return fixed({0x71, 0x01, 0x02, 0x00, 0x00, uint8_t(kHex[state_.configId >> 4]),
                      uint8_t(kHex[state_.configId & 15]), 0x00});
    }
    case 0x0103: {
        std::vector<uint8_t> reply = {0x71, 0x01, 0x03};
        reply.insert(reply.end(), state_.date.begin(), state_.date.end());
        return fixed(std::move(reply));
    }
    // Subfunctions 0x05 and 0x06 have the scrambled password right after the 3-byte header; 0x07
    // and 0x08 carry one argument byte before it.
    case 0x0005:
    case 0x0006:
        return PasswordBearing(p, 3);
    case 0x0007:
    case 0x0008:
        return PasswordBearing(p, 4);
    default:
        return Error(0x71, kUnknownSubfunction);
    }
}

bool Module::PasswordOk(std::span<const uint8_t> scrambled) const {
    return PasswordMatches(scrambled, state_.password, AccessKey(state_));
}

Module::Result Module::PasswordBearing(std::span<const uint8_t> p, size_t prefix) {
    // With a 3-byte prefix, a request must be 4 to 35 bytes long; with 4, it must be 5 to 36.
    if (p.size() < prefix + kMinScrambled || p.size() > prefix + kMaxScrambled) {
        return Error(0x71, kBadLength);
    }
    const uint8_t sub = p[2];
    // The run switch must be 0 or 1; this is checked before the password, so a bad value never
    // counts as a password attempt.
    if (sub == 0x07 && p[3] > 1) {
        return Error(0x71, kBadValue);
    }
    if (!PasswordOk(p.subspan(prefix))) {
        // Only a failed 0x05 revokes access; a wrong password on the other subfunctions leaves
        // access as it was.
        if (sub == 0x05) {
            access_ = false;
        }
        return Error(0x71, kWrongPassword);
    }
    switch (sub) {
    case 0x05:
        access_ = true;
        // Granting access also abandons any program write in progress.
        ResetWrite();
        return Reply({0x71, 0x00, 0x05});
    case 0x06:
        // The written program replaces the module's program only now, all at once. A repeated
        // confirmation (its first reply was lost) is acknowledged again.
        if (write_ == Write::Committed) {
            return Reply({0x71, 0x00, 0x06});
        }
        if (write_ != Write::Ended) {
            return Error(0x71, kIncompleteProgram);
        }
        // pending_ is kept after the copy so that a resent end record can still be matched in
        // WriteRow.
        state_.program = pending_;
        state_.readLock = pendingLock_;
        write_ = Write::Committed;
        return Reply({0x71, 0x00, 0x06}, true);
    case 0x07:
        state_.running = p[3] == 1;
        return Reply({0x71, 0x00, 0x07}, true);
    default: // 0x08
        for (const Space space : kSpaces) {
            // Each set mask bit clears one whole space; several spaces can be cleared at once, and
            // bits no space uses are ignored.
            if (p[3] & SpaceMaskBit(space)) {
                auto& words = state_.SpaceWordsOf(space);
                std::fill(words.begin(), words.end(), uint16_t(0));
            }
        }
        return Reply({0x71, 0x00, 0x08}, true);
    }
}

Module::Result Module::Rows(std::span<const uint8_t> p) {
    if (p.size() == 3) {
        return ReadRow(p);
    }
    // 25 bytes = 1 function byte + 2 row bytes + 2 function-code bytes + five 4-byte words.
    if (p.size() == 25) {
        return WriteRow(p);
    }
    return Error(0x73, kBadLength);
}

Module::Result Module::ReadRow(std::span<const uint8_t> p) {
    if (!access_) {
        return Error(0x73, kAccessFailure);
    }
    const uint16_t row = Be16(&p[1]);
    // The row number is checked before the read lock, so a bad row is reported as such even on a
    // locked module.
    if (row >= kMaxRows) {
        return Error(0x73, kBadRowNumber);
    }
    if (state_.readLock) {
        return Error(0x73, kReadLocked);
    }
    const ProgramRow stored = row < state_.program.size() ? state_.program[row] : ProgramRow{};
    std::vector<uint8_t> reply = {0x73};
    Put16(reply, row);
    Put16(reply, stored.function);
    for (const uint32_t word : stored.words) {
        // Words of an empty-function row read back as zero, whatever is stored.
        Put32(reply, stored.function == kEmptyFunction ? 0 : word);
    }
    return Reply(std::move(reply));
}

Module::Result Module::WriteRow(std::span<const uint8_t> p) {
    if (!access_) {
        return Error(0x73, kAccessFailure);
    }
    const uint16_t row = Be16(&p[1]);
    ProgramRow record;
    record.function = Be16(&p[3]);
    for (size_t i = 0; i < record.words.size(); ++i) {
        record.words[i] = Be32(&p[5 + 4 * i]);
    }
    const std::vector<uint8_t> ack = {0x73, uint8_t(row >> 8), uint8_t(row)};

    if (record.function == kEmptyFunction) {
        // End of program: the row number is the number of rows written.
        const bool lock = record.words[0] == 0xFFFFFFFF;
        if (write_ == Write::Ended || write_ == Write::Committed) {
            // A repeated end record, even after the commit, is acknowledged only when it carries
            // the same row count and lock; any other is answered with kIncompleteProgram.
            const bool same = row == pending_.size() && lock == pendingLock_;
            return same ? Reply(ack) : Error(0x73, kIncompleteProgram);
        }
        // The end record's row must equal the number of rows written: after rows 0, 1 and 2 it
        // must carry row 3.
        if (row != pending_.size()) {
            return Error(0x73, kIncompleteProgram);
        }
        write_ = Write::Ended;
        pendingLock_ = lock;
        return Reply(ack);
    }
    if (row >= kMaxRows) {
        return Error(0x73, kBadRowNumber);
    }
    if (record.function >= kFunctionCount) {
        return Error(0x73, kBadInstruction);
    }
    // After an end record or a commit, only row 0 is accepted, and it discards the pending rows; a
    // committed program already lives in state_.
    if (write_ == Write::Ended || write_ == Write::Committed) {
        // Only row 0 starts another program after an end record.
        if (row != 0) {
            return Error(0x73, kBadRowNumber);
        }
        ResetWrite();
    }
    // Rows come in order; a row already stored may come again (a resent request).
    if (row > pending_.size()) {
        return Error(0x73, kBadRowNumber);
    }
    write_ = Write::Collecting;
    if (row == pending_.size()) {
        pending_.push_back(record);
    } else {
        pending_[row] = record;
    }
    return Reply(ack);
}

} // namespace vx::sim

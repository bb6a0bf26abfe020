/*
 * Builds and reads the RS serial frames. A frame is the start marker 0x7C, then type 0x27, a flag,
 * a big-endian payload length, the payload and a CRC-16 over type through payload (seeded 0xFFFF,
 * low byte first), all byte-stuffed after the marker. BuildRsFrame writes a whole frame at once.
 * RsReader undoes it one byte at a time, folding each logical byte into a running CRC as it
 * arrives, and reports each whole frame, CRC mismatch or broken frame as an RsEvent.
 */
#include "tools/vxsim/rs_link.h"

#include "tools/vxsim/crc16.h"

#include <algorithm>
#include <array>

namespace vx::sim {
namespace {

constexpr uint8_t kStart = 0x7C;
constexpr uint8_t kType = 0x27;
constexpr uint8_t kEscape = 0x5E;
constexpr std::array<uint8_t, 9> kLinkStart = {0x42, 0x63, 0x83, 0x62, 0x63,
                                               0x81, 0x50, 0xCF, 0x63};

// 0x2B, the escape and the start marker go out as the escape followed by the value XOR 0x20, so
// 0x7C is sent as 5E 5C and the reader XORs it back.
void PutStuffed(std::vector<uint8_t>& out, uint8_t value) {
    if (value == 0x2B || value == kEscape || value == kStart) {
        out.push_back(kEscape);
        out.push_back(uint8_t(value ^ 0x20));
    } else {
        out.push_back(value);
    }
}

uint16_t Fold(uint16_t crc, uint8_t value) {
    return Crc16(&value, 1, crc);
}

} // namespace

bool IsLinkStart(std::span<const uint8_t> payload) {
    return std::ranges::equal(payload, kLinkStart);
}

std::vector<uint8_t> BuildRsFrame(std::span<const uint8_t> payload, bool corruptCrc) {
    // The flag is 0 only for the link-start payload; every other frame carries 1.
    std::vector<uint8_t> logical = {kType, uint8_t(IsLinkStart(payload) ? 0 : 1),
                                    uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    logical.insert(logical.end(), payload.begin(), payload.end());
    uint16_t crc = Crc16(logical.data(), logical.size(), 0xFFFF);
    if (corruptCrc) {
        // Inverting every bit guarantees a mismatch while leaving length and payload intact.
        crc = uint16_t(~crc);
    }
    logical.push_back(uint8_t(crc));
    logical.push_back(uint8_t(crc >> 8));

    std::vector<uint8_t> frame = {kStart};
    for (const uint8_t value : logical) {
        PutStuffed(frame, value);
    }
    return frame;
}

// raw_ starts with the marker, so a reported frame shows every byte seen for it.
void RsReader::Start() {
    state_ = State::Type;
    escaped_ = false;
    payload_.clear();
    raw_.assign(1, kStart);
    crc_ = 0xFFFF;
}

// Hands back the bytes taken so far as Malformed and goes back to hunting for the next marker.
std::optional<RsEvent> RsReader::Fail() {
    RsEvent event;
    event.kind = RsEvent::Kind::Malformed;
    event.raw = std::move(raw_);
    raw_.clear();
    state_ = State::Hunt;
    escaped_ = false;
    return event;
}

std::optional<RsEvent> RsReader::Feed(uint8_t byte) {
    if (byte == kStart && !escaped_) {
        // A start marker inside a frame means the frame was cut short.
        std::optional<RsEvent> torn;
        // In Hunt there is nothing to report, so a marker there only starts a frame.
        if (state_ != State::Hunt) {
            torn = Fail();
        }
        Start();
        return torn;
    }
    if (state_ == State::Hunt) {
        return std::nullopt;
    }
    raw_.push_back(byte);
    // Type and flag are never escaped; a stray escape there is a broken frame.
    if (state_ == State::Type) {
        if (byte != kType) {
            return Fail();
        }
        crc_ = Fold(crc_, byte);
        state_ = State::Flag;
        return std::nullopt;
    }
    // Only flags 0 and 1 are accepted; the event keeps the flag so the caller can recognise a
    // link-start frame.
    if (state_ == State::Flag) {
        if (byte > 1) {
            return Fail();
        }
        flag_ = byte;
        crc_ = Fold(crc_, byte);
        state_ = State::LengthHigh;
        return std::nullopt;
    }
    if (escaped_) {
        escaped_ = false;
        return Logical(uint8_t(byte ^ 0x20));
    }
    if (byte == kEscape) {
        escaped_ = true;
        return std::nullopt;
    }
    return Logical(byte);
}

std::optional<RsEvent> RsReader::Logical(uint8_t value) {
    switch (state_) {
    case State::LengthHigh:
        length_ = size_t(value) << 8;
        crc_ = Fold(crc_, value);
        state_ = State::LengthLow;
        return std::nullopt;
    case State::LengthLow:
        length_ |= value;
        crc_ = Fold(crc_, value);
        // Checked before any payload byte is stored, so an oversize length costs no memory.
        if (length_ > kMaxPayload) {
            return Fail();
        }
        // A zero-length frame goes straight to the CRC bytes.
        state_ = length_ == 0 ? State::CrcLow : State::Payload;
        return std::nullopt;
    case State::Payload:
        payload_.push_back(value);
        crc_ = Fold(crc_, value);
        if (payload_.size() == length_) {
            state_ = State::CrcLow;
        }
        return std::nullopt;
    case State::CrcLow:
        // The received CRC bytes are not folded into crc_; the low byte comes first, as
        // BuildRsFrame writes it.
        received_ = value;
        state_ = State::CrcHigh;
        return std::nullopt;
    case State::CrcHigh: {
        received_ = uint16_t(received_ | (value << 8));
        RsEvent event;
        // A mismatch still hands over the payload and raw bytes; the caller decides what to do
        // with them.
        event.kind = received_ == crc_ ? RsEvent::Kind::Frame : RsEvent::Kind::BadCrc;
        event.flag = flag_;
        event.payload = std::move(payload_);
        event.raw = std::move(raw_);
        payload_.clear();
        raw_.clear();
        state_ = State::Hunt;
        return event;
    }
    case State::Hunt:
    case State::Type:
    case State::Flag:
        break;
    }
    return std::nullopt;
}

} // namespace vx::sim
